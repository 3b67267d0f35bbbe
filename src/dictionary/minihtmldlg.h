// The mini dictionary popup: a small borderless window with a web view and a row of word
// buttons, shown beside the pointer by the reader's hover look-up and stepped through the
// look-up history by the frame. The buttons only write the word mailbox; the frame's
// heartbeat carries the words out.
#pragma once

#include <QDialog>
#include <string>

#include "dictionary/explorer1.h"

class CButtonST;

class CMiniHtmlDlg : public QDialog {
  Q_OBJECT

 public:
  // Button control ids.
  static constexpr int IDC_PREVIOUS = 1094;
  static constexpr int IDC_NEXT = 1126;
  static constexpr int IDC_SAVE = 1129;
  static constexpr int IDC_DELETE = 1130;
  static constexpr int IDC_EXIT = 1131;

  explicit CMiniHtmlDlg(QWidget* parent = nullptr);
  ~CMiniHtmlDlg() override;

  // Creates the window's contents (once); the window stays hidden.
  bool Create();
  void OnInitDialog();
  CButtonST* Button(int id) const;
  // Shows that the word was not found, in place of whatever page was there.
  void ShowNotFound(const std::string& word);
  // The five buttons' clicks.
  void OnPreviousWord();
  void OnNextWord();
  void OnSaveWord();
  void OnDeleteWord();
  void OnExit();

  CExplorer1* m_wndBrowser = nullptr;
  // The row the buttons sit on: opaque, in the palette's button colour, so that the window
  // behind (the reader, in the reader's own colour) never seems to show through it.
  QWidget* m_wndButtonRow = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CButtonST* m_buttons[5] = {};
};

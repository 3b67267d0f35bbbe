// Small popup windows of the frame: the playlist search box (in use) and four dialogs no
// flow of the program opens.
#pragma once

#include <QDialog>

#include "platform/window_timers.h"

class QLineEdit;
class QTextEdit;

// The playlist search box: a borderless popup with one edit; the frame reads its text.
class CSearchDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSearchDlg(QWidget* owner = nullptr);
  // The edit's change notice: the frame reads the text itself once a second.
  void OnChangeSearchEdit() {}
  QLineEdit* m_editSearch;
};

// A small window with a read-only rich text.
class CMessageDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMessageDlg(QWidget* parent = nullptr);
  // Would stretch the text to the window's height; nothing connects it.
  void OnSize(int cx, int cy);
  QTextEdit* m_richText;
};

// A desktop alert that counts five ticks of its timer 100 and then stops it.
class CMyPopupDlg : public QDialog, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CMyPopupDlg(QWidget* parent = nullptr);
  bool OnInitDialog();
  int m_nTicks = 0;

 protected:
  void OnTimer(int id) override;
};

class CMySucessAlertDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMySucessAlertDlg(QWidget* parent = nullptr);
};

// A small transparent child window: an icon and "Sorry!\nNO Data!".
class CMyPopDict : public QWidget {
  Q_OBJECT

 public:
  explicit CMyPopDict(QWidget* parent = nullptr);
};

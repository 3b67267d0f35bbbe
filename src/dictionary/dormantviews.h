// View classes the frame can create by identifier (422, 32892, 32912) though nothing in the
// program asks for them, and four more dictionary windows nothing creates: a list view, a
// link-click listener, a translation form and a word-list page view.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "dictionary/dictionary_host.h"
#include "platform/view.h"
#include "platform/window_timers.h"

class QComboBox;
class QListWidget;
class QLabel;
class CExplorer1;

// Form 422: a combo box over one or two browsers.
class CDictionaryFormView : public platform::View {
  Q_OBJECT

 public:
  explicit CDictionaryFormView(QWidget* parent = nullptr);
  void Layout(int cx, int cy);

  CExplorer1* m_wndBrowser1 = nullptr;  // control 1001
  CExplorer1* m_wndBrowser2 = nullptr;  // control 1002
  QComboBox* m_wndCombo = nullptr;      // control 1096
  bool m_bSplit = false;

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

// Form 314: two lists side by side, one fifth and four fifths of the width.
class CDictView : public platform::View {
  Q_OBJECT

 public:
  explicit CDictView(QWidget* parent = nullptr);
  void Layout(int cx, int cy);

  QListWidget* m_wndList1 = nullptr;  // control 1012
  QListWidget* m_wndList2 = nullptr;  // control 1013

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

// Listens to clicks in a browser's page: the text of the link (the nearest "a" element up
// from the clicked element) becomes m_strLinkText. An injected page script reports it as a
// console message.
class SDocEvtHandler : public QObject {
  Q_OBJECT

 public:
  explicit SDocEvtHandler(QObject* parent = nullptr) : QObject(parent) {}
  void Attach(CExplorer1* browser);
  // A console message of the page; the script's reports carry kLinkPrefix.
  void OnConsoleMessage(const QString& message);
  static constexpr const char* kLinkPrefix = "qm-link-click:";

  std::string m_strLinkText;

 signals:
  void linkClicked();
};

class CEscapeDutyView : public platform::View {
  Q_OBJECT

 public:
  explicit CEscapeDutyView(QWidget* parent = nullptr);
  CExplorer1* m_wndBrowser = nullptr;
};

class CHelpView : public platform::View {
  Q_OBJECT

 public:
  explicit CHelpView(QWidget* parent = nullptr);
  CExplorer1* m_wndBrowser = nullptr;
};

// Form 315: one static text.
class CTranslationView : public platform::View {
  Q_OBJECT

 public:
  explicit CTranslationView(QWidget* parent = nullptr);
  QLabel* m_wndText = nullptr;
};

// An HTML view: a double-click copies the page's selection and looks it up through the
// frame's clipboard look-up.
class CWordView : public platform::View, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CWordView(QWidget* parent = nullptr);
  // The frame's side; without it the copied text is not looked up.
  void SetHost(std::unique_ptr<DictionaryHost> host) { m_pHost = std::move(host); }
  void OnDoubleClick();  // timer 100 in 200 ms
  void OnCopyLookupTick();  // 100
  void OnCopyAgainTick();   // 200
  // Writes AppData/word/word.html from header.html and wordlist.data; false when a file
  // cannot be read or written.
  bool BuildWordListPage();

  CExplorer1* m_wndBrowser = nullptr;
  std::string m_strText;

 protected:
  void OnTimer(int id) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::unique_ptr<DictionaryHost> m_pHost;
};

// The page body of a word list (one word a line): rows of at most ten cells.
std::string BuildWordListRows(const std::string& header, const std::string& wordList);

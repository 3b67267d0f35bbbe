// The in-app browser view (view 503): web pages with a toolbar of its own (address box,
// navigation, find, five translator pages) and an address history file, the most recent
// address first. A double click on a word copies the selection through the page's own copy
// action and looks it up in the dictionary pane.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dictionary/explorer1.h"
#include "library/browser_host.h"
#include "platform/command.h"
#include "platform/window_timers.h"

class CNavigateToolBar;
class QComboBox;
class QLineEdit;

class CMyHtmlView : public CExplorer1, public platform::CommandTarget, public platform::WindowTimers {
  Q_OBJECT

 public:
  static constexpr unsigned kToolBarId = 133;
  static constexpr unsigned kAddressBoxId = 32834;

  explicit CMyHtmlView(QWidget* parent = nullptr);
  ~CMyHtmlView() override;
  // The frame's side; without it the copied text is not looked up.
  void SetHost(std::unique_ptr<BrowserHost> host) { m_pHost = std::move(host); }

  void OnAddressEnter();  // 32834: opens the box's text and records it
  void OnGoBack();        // 32841
  void OnGoForward();     // 32842
  void OnStopLoading();   // 32843
  void OnRefreshPage();   // 32844
  void OnGoHomePage();    // 32845: the BrowserHome page of the host file
  void OnFindInPage();    // 32846: the find bar over the page's own text search
  void OnTranslatorShortcut(unsigned command);  // 32801, 32799, 32800, 32850, 32851
  // Rewrites the history file with the address; the address box lists what it lists.
  void SaveAddressHistory(const std::string& address);
  // The history file below the program folder.
  static std::string HistoryFile();
  void OnTimer(int id) override;  // 100: copy and look up; 200: the second pass

  CNavigateToolBar* m_wndToolBar = nullptr;
  QComboBox* m_wndAddressCombo = nullptr;
  QLineEdit* m_wndFindEdit = nullptr;
  std::vector<std::string> m_arrHistoryLines;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The first showing opens the BrowserHome page, unless a page was asked for already.
  void showEvent(QShowEvent* e) override;

 private:
  void AddToAddressBox(const std::string& address);
  // The address box shows the page's address, unless the learner is typing another.
  void ShowAddress(const QUrl& url);
  void CopyAndLookUp();
  void AdjustLayout();
  std::unique_ptr<BrowserHost> m_pHost;
};

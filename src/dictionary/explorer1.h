// The program's one web view. HTML views derive from it; dialogs and forms hold one.
//
// Navigate() takes an address or an absolute file path (shown as a file URL); a fresh load
// of a rewritten page file shows the new content. The hooks are virtual: a navigation the
// page asks for can be vetoed (OnBeforeNavigate2), a link that wants a new window loads in
// this view unless OnNewWindow3 does otherwise, and title changes and finished loads are
// reported. Script errors and console messages are never shown.
//
// The page itself comes from the web library (platform/web_view.h), which is loaded with the
// first page of the program, not with the first view: a view asks for its page when it is
// first shown or given something to show. Until the library is there the view says that the
// page is on its way; what it was given meanwhile shows once the page is made. A library
// that cannot be loaded is said in the view, and once to the learner.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web_view.h"

class QLabel;

namespace platform {
class WebEngine;
class WebLibrary;
}  // namespace platform

class CExplorer1 : public QWidget, private platform::WebViewClient {
  Q_OBJECT

 public:
  explicit CExplorer1(QWidget* parent = nullptr);
  ~CExplorer1() override;

  // Creates the view as a child of parent at rect with the control id; the class and window
  // names are kept for the callers' sake and not used.
  bool Create(const char* className, const char* windowName, bool visible, const QRect& rect, QWidget* parent,
              int id);

  // Shows the address (an absolute path goes as a file URL). The optional values (flags,
  // target frame, post data, headers) are accepted and ignored. An empty address does
  // nothing.
  void Navigate(const std::string& address, const void* flags = nullptr, const void* targetFrame = nullptr,
                const void* postData = nullptr, const void* headers = nullptr);
  // Navigate, once the view is first shown; at once when it is visible now. A Navigate, a
  // load or a text given to the view before that replaces it. The address counts as the last
  // one handed over from now on.
  void NavigateWhenShown(const std::string& address);
  // Starts the web engine now, out of sight (the web library loaded first where it is not),
  // with the address kept by NavigateWhenShown loaded in a hidden page of its own, so that
  // the view's first show finds the engine and its renderer process running. Nothing when the
  // view has asked for its page already.
  void PreloadWhenShown();
  // Shows `waiting` on a page of its own at once, and loads the address in its place from
  // there: the page shown before never stands under a new request, however long the host
  // takes, and the waiting page leaves no step in the history. Every such address is a fresh
  // load, also one that differs from the page shown in its fragment alone. Anything but an
  // http or https address goes as Navigate takes it.
  void NavigateWaiting(const std::string& address, const QString& waiting);
  // From now on a page that cannot be loaded is replaced by a page of the program's own, in
  // Chinese: the heading, why (LoadErrorReason) and the address, in place of the web
  // engine's page in English.
  void ShowOwnErrorPages(const QString& heading);
  // Why a load failed, in a few words for the learner.
  static QString LoadErrorReason(platform::WebLoadError error, int code);
  // True once the engine has started and the page PreloadWhenShown made has loaded, or the
  // view's own page has loaded: the web engine's start is behind.
  bool IsWarm() const { return m_bWarm || m_bPageShown; }
  // The address shown (or being loaded), as text.
  std::string LocationURL() const;
  // The address last handed to Navigate (a path as given), empty before the first.
  const std::string& LastAddress() const { return m_strLastAddress; }

  void GoBack();
  void GoForward();
  void Stop();
  void Refresh();
  void Copy();
  void Find(const QString& text);

  // True once the view has asked for its page (it is made, or waits for the web library).
  bool HasPage() const { return m_bPageMade; }
  // True once the page is made and shows in the view.
  bool HasView() const { return m_pView != nullptr; }
  // The address shown or being loaded (also while the page waits for the library); empty
  // before the view was given one. The page's title, empty without a page.
  QUrl url() const;
  QString title() const;
  void load(const QUrl& url);
  void setHtml(const QString& html, const QUrl& baseUrl = QUrl());
  // A script run in the page's own world once each of its documents is ready; one given
  // before the page is made runs in it from its first document on.
  void AddDocumentScript(const QString& name, const QString& source);
  // Runs the script in the page; nothing without a page.
  void RunJavaScript(const QString& script);
  // The page's text once the page has it (empty without a page).
  void ToPlainText(std::function<void(const QString&)> done);
  // What the view says in place of its page: that it is on its way, or why it cannot come;
  // empty once the page shows.
  QString NoticeText() const;
  // The web library this view takes its page from (the program's own unless set, before the
  // view asks for its page).
  void SetWebLibrary(platform::WebLibrary* library) { m_pLibrary = library; }

  // Until its page has loaded for the first time, a page of the program's own (a local HTML
  // file, or text) given to the view shows at once in a plain text view in its place, without
  // its scripts, links or pictures: a word's entry needs no web engine, which takes seconds to
  // start on a busy machine. The page is asked for once that has been drawn, and takes its
  // place when it has loaded. Off unless set.
  void SetPlainStandIn(bool on) { m_bStandInAllowed = on; }
  bool ShowsStandIn() const;
  QString StandInText() const;  // what the stand-in shows, as plain text

  // Hooks. OnBeforeNavigate2 returns false to veto a navigation the page starts.
  virtual bool OnBeforeNavigate2(const QUrl& url, bool mainFrame);
  virtual void OnNewWindow3(const QUrl& url);
  virtual void OnTitleChange(const QString& title);
  virtual void OnDocumentComplete(const QUrl& url, bool ok);
  virtual void OnConsoleMessage(const QString& message);

 signals:
  void documentComplete(bool ok);
  // What the view was last given now shows: drawn in the stand-in, or loaded by the page.
  void contentShown();
  // Every console message of the page, for helpers that listen to an injected script.
  void consoleMessage(const QString& message);
  void loadStarted();
  // After documentComplete; the page's input widget (focusProxy()) is known by then.
  void loadFinished(bool ok);
  void urlChanged(const QUrl& url);
  void titleChanged(const QString& title);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // platform::WebViewClient
  bool AcceptNavigation(const QUrl& url, bool mainFrame) override;
  void NewWindowAsked(const QUrl& url) override;
  void ConsoleMessage(const QString& message) override;
  void LoadStarted() override;
  void LoadFinished(bool ok) override;
  void LoadFailed(const QUrl& url, platform::WebLoadError error, int code) override;
  void TitleChanged(const QString& title) override;
  void UrlChanged(const QUrl& url) override;

  // Asks for the page: at once where the library is loaded, else once it is; where the
  // stand-in has something new to draw, once it has drawn it.
  void MakePage();
  void RequestPage();
  // The stand-in shows the HTML (true), or goes for what it cannot show (false).
  bool ShowInStandIn(const QString& html);
  void DropStandIn();
  void OnWebEngine(platform::WebEngine* engine);
  void HandOverToPage();
  void ShowNotice(const QString& text);

  std::string m_strLastAddress;
  std::string m_strWhenShown;  // the address NavigateWhenShown keeps for the first show
  bool m_bPageMade = false;
  platform::WebLibrary* m_pLibrary;
  platform::WebView* m_pView = nullptr;
  platform::WebView* m_pMadeView = nullptr;  // made, and given what waits at the next turn
  QLabel* m_pNotice = nullptr;
  bool m_bWarmAsked = false;
  bool m_bWarm = false;
  bool m_bStandInAllowed = false;
  bool m_bPageShown = false;         // the page has loaded once: no stand-in from then on
  bool m_bStandInFresh = false;      // the stand-in has content it has not drawn yet
  bool m_bPageWaits = false;         // the page is asked for once the stand-in has drawn
  class QTextBrowser* m_pStandIn = nullptr;
  QPointer<QObject> m_pWarmPage;  // the hidden page PreloadWhenShown starts the engine with
  // What the view was given before its page was made: the last address or text, and the
  // scripts, handed to the page when it comes.
  enum class Given { Nothing, Address, Html };
  Given m_given = Given::Nothing;
  QUrl m_givenUrl;
  QString m_givenHtml;
  std::vector<std::pair<QString, QString>> m_scripts;
  QString m_errorHeading;  // non-empty: a failed load shows the program's own page
  int m_nLoadsStarted = 0;
};

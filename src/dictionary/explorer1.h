// The program's one web view. HTML views derive from it; dialogs and forms hold one.
//
// Navigate() takes an address or an absolute file path (shown as a file URL); a fresh load
// of a rewritten page file shows the new content. The hooks are virtual: a navigation the
// page asks for can be vetoed (OnBeforeNavigate2), a link that wants a new window loads in
// this view unless OnNewWindow3 does otherwise, and title changes and finished loads are
// reported. Script errors and console messages are never shown.
//
// The web engine (its browser threads and helper processes) starts with the first page of
// the program, not with the first view: a view makes its page when it is first shown or
// navigated, or when its page is asked for. Use the accessors below rather than
// QWebEngineView's, which would make a page without the hooks.
#pragma once

#include <QUrl>
#include <QWebEngineView>
#include <string>

class CExplorer1 : public QWebEngineView {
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
  // Starts the web engine now, out of sight, with the address kept by NavigateWhenShown loaded
  // in a hidden page of its own, so that the view's first show finds the engine and its
  // renderer process running. Nothing when the view has a page already.
  void PreloadWhenShown();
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

  // The view's page with the hooks, made on first use (this starts the web engine).
  QWebEnginePage* page() const;
  // True once the view has made its page.
  bool HasPage() const { return m_bPageMade; }
  // QWebEngineView's own, through the hooked page; a view without a page reports an empty
  // address and title without making one.
  QUrl url() const;
  QString title() const;
  void load(const QUrl& url);
  void setHtml(const QString& html, const QUrl& baseUrl = QUrl());

  // Hooks. OnBeforeNavigate2 returns false to veto a navigation the page starts.
  virtual bool OnBeforeNavigate2(const QUrl& url, bool mainFrame);
  virtual void OnNewWindow3(const QUrl& url);
  virtual void OnTitleChange(const QString& title);
  virtual void OnDocumentComplete(const QUrl& url, bool ok);
  virtual void OnConsoleMessage(const QString& message);

 signals:
  void documentComplete(bool ok);
  // Every console message of the page, for helpers that listen to an injected script.
  void consoleMessage(const QString& message);

 protected:
  // Called once, right after the view has made its page.
  virtual void OnPageMade() {}
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void MakePage() const;
  std::string m_strLastAddress;
  std::string m_strWhenShown;  // the address NavigateWhenShown keeps for the first show
  mutable bool m_bPageMade = false;
  QWebEnginePage* m_pWarmPage = nullptr;  // the page PreloadWhenShown starts the engine with
};

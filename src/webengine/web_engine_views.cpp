// The web views of the program over Qt WebEngine, built into a shared library of its own
// (libquillmere_web.so) that the program loads when its first page is to be shown
// (platform/web_library.h). This folder includes nothing of the program but the interface it
// implements (platform/web_view.h).
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/web_view.h"

namespace {

using platform::WebAction;
using platform::WebViewClient;

// The page of a view: hands navigation requests, new windows and console messages to the
// view's client. Script errors and alerts are never shown.
class HookedPage : public QWebEnginePage {
 public:
  HookedPage(QObject* parent, WebViewClient* client) : QWebEnginePage(parent), m_client(client) {}
  void Forget() { m_client = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return !m_client || m_client->AcceptNavigation(url, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override {
    // A page that lives only until it knows its address, which goes to the client.
    auto* scratch = new QWebEnginePage(this);
    connect(scratch, &QWebEnginePage::urlChanged, this, [this, scratch](const QUrl& url) {
      if (url.isEmpty()) return;
      scratch->deleteLater();
      if (m_client) m_client->NewWindowAsked(url);
    });
    return scratch;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    if (m_client) m_client->ConsoleMessage(message);
  }
  void javaScriptAlert(const QUrl&, const QString&) override {}

 private:
  WebViewClient* m_client;
};

// The engine's network error numbers (net::ERR_*) that tell the learner something apart.
constexpr int kAborted = -3;  // a load ended by another
constexpr int kTimedOut = -7;
constexpr int kConnectionClosed = -100;
constexpr int kConnectionReset = -101;
constexpr int kConnectionRefused = -102;
constexpr int kNameNotResolved = -105;
constexpr int kInternetDisconnected = -106;
constexpr int kConnectionTimedOut = -118;
constexpr int kNameResolutionFailed = -137;
constexpr int kEmptyResponse = -324;

platform::WebLoadError ConnectionErrorOf(int code) {
  using platform::WebLoadError;
  switch (code) {
    case kConnectionRefused: return WebLoadError::Refused;
    case kConnectionTimedOut:
    case kTimedOut: return WebLoadError::TimedOut;
    case kInternetDisconnected: return WebLoadError::Offline;
    case kConnectionClosed:
    case kConnectionReset:
    case kEmptyResponse: return WebLoadError::Dropped;
    default: return WebLoadError::Connection;
  }
}

platform::WebLoadError ErrorOf(const QWebEngineLoadingInfo& info) {
  // The engine counts a host name that did not resolve among the connection errors.
  if (info.errorCode() == kNameNotResolved || info.errorCode() == kNameResolutionFailed)
    return platform::WebLoadError::HostNotFound;
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::DnsErrorDomain: return platform::WebLoadError::HostNotFound;
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain: return ConnectionErrorOf(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain: return platform::WebLoadError::Certificate;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return platform::WebLoadError::HttpStatus;
    default: return platform::WebLoadError::Other;
  }
}

class View final : public QWebEngineView, public platform::WebView {
 public:
  View(QWidget* parent, WebViewClient* client) : QWebEngineView(parent), m_page(new HookedPage(this, client)) {
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    setPage(m_page);
    connect(this, &QWebEngineView::loadStarted, this, [client] { client->LoadStarted(); });
    connect(this, &QWebEngineView::loadFinished, this, [client](bool ok) { client->LoadFinished(ok); });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [client](const QWebEngineLoadingInfo& info) {
      // A load replaced by another one ends as stopped (or aborted): nothing failed.
      if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == kAborted) return;
      client->LoadFailed(info.url(), ErrorOf(info), info.errorCode());
    });
    connect(this, &QWebEngineView::titleChanged, this, [client](const QString& t) { client->TitleChanged(t); });
    connect(this, &QWebEngineView::urlChanged, this, [client](const QUrl& u) { client->UrlChanged(u); });
  }
  ~View() override {
    // The client hears nothing of the view's and the page's ends.
    disconnect(this, nullptr, this, nullptr);
    m_page->Forget();
  }

  QWidget* Widget() override { return this; }
  void SetEngineErrorPages(bool shown) override {
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, shown);
  }
  QWidget* InputWidget() override { return focusProxy(); }
  void Load(const QUrl& url) override { load(url); }
  void SetHtml(const QString& html, const QUrl& baseUrl) override { setHtml(html, baseUrl); }
  QUrl Url() const override { return url(); }
  QString Title() const override { return title(); }
  void Trigger(WebAction action) override {
    switch (action) {
      case WebAction::Back: return m_page->triggerAction(QWebEnginePage::Back);
      case WebAction::Forward: return m_page->triggerAction(QWebEnginePage::Forward);
      case WebAction::Stop: return m_page->triggerAction(QWebEnginePage::Stop);
      case WebAction::Reload: return m_page->triggerAction(QWebEnginePage::Reload);
      case WebAction::ReloadBypassingCache: return m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
      case WebAction::Copy: return m_page->triggerAction(QWebEnginePage::Copy);
    }
  }
  void FindText(const QString& text) override { m_page->findText(text); }
  void AddDocumentScript(const QString& name, const QString& source) override {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(source);
    m_page->scripts().insert(script);
  }
  void RunJavaScript(const QString& script) override { m_page->runJavaScript(script); }
  void ToPlainText(std::function<void(const QString&)> done) override { m_page->toPlainText(done); }

 private:
  HookedPage* m_page;
};

class Engine final : public platform::WebEngine {
 public:
  void StartContext() override {
    // The default profile brings the engine's context up: the browser's threads, its network
    // service and its helper processes.
    QWebEngineProfile::defaultProfile();
  }

  platform::WebView* MakeView(QWidget* parent, WebViewClient* client) override {
    CancelDownloads();
    return new View(parent, client);
  }

  QObject* StartHidden(QObject* owner, const QUrl& url, std::function<void(bool)> loaded) override {
    CancelDownloads();
    auto* page = new QWebEnginePage(owner);
    page->setVisible(false);
    if (loaded) QObject::connect(page, &QWebEnginePage::loadFinished, page, std::move(loaded));
    // The first load starts the renderer process and the engine's storage: a step of the UI
    // thread of its own.
    QTimer::singleShot(0, page, [page, url] { page->load(url); });
    return page;
  }

  void ComposeThroughGl(QWidget* window) override {
    // One pixel drawn through GL, under every other child: showing it switches the window;
    // the switch outlives it.
    auto* probe = new QQuickWidget(window);
    probe->setAttribute(Qt::WA_TransparentForMouseEvents);
    probe->setFocusPolicy(Qt::NoFocus);
    probe->setGeometry(0, 0, 1, 1);
    probe->lower();
    probe->show();
    QTimer::singleShot(50, probe, [probe] { probe->deleteLater(); });
  }

 private:
  // A download a page offers is saved nowhere: what the program downloads, its own rules catch
  // as navigations first.
  void CancelDownloads() {
    if (m_downloadsWatched) return;
    m_downloadsWatched = true;
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
  }
  bool m_downloadsWatched = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT platform::WebEngine* QuillmereWebEngine(int interfaceVersion, bool softwareRendering) {
  if (interfaceVersion != platform::kWebInterfaceVersion) return nullptr;
  static Engine engine;
  // Before the first Qt Quick window (the views draw through one): software where the program
  // found no GPU, else GL, which the web engine needs to share its pictures with the views.
  static const bool prepared = [softwareRendering] {
    QQuickWindow::setGraphicsApi(softwareRendering ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    return true;
  }();
  (void)prepared;
  return &engine;
}

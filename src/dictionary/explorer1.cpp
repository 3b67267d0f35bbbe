#include "dictionary/explorer1.h"

#include <QPalette>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QTimer>
#include <QWebEngineSettings>
#include <utility>

#include "platform/shared_gl.h"

namespace {

// The page of a CExplorer1: hands navigation requests, new windows and console messages to
// the view's hooks.
class ExplorerPage : public QWebEnginePage {
 public:
  ExplorerPage(CExplorer1* view) : QWebEnginePage(view), m_view(view) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return m_view->OnBeforeNavigate2(url, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override {
    // A page that lives only until it knows its address, which goes to the view's hook.
    auto* scratch = new QWebEnginePage(this);
    connect(scratch, &QWebEnginePage::urlChanged, this, [this, scratch](const QUrl& url) {
      if (url.isEmpty()) return;
      scratch->deleteLater();
      m_view->OnNewWindow3(url);
    });
    return scratch;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    emit m_view->consoleMessage(message);
    m_view->OnConsoleMessage(message);
  }
  void javaScriptAlert(const QUrl&, const QString&) override {}

 private:
  CExplorer1* m_view;
};

}  // namespace

CExplorer1::CExplorer1(QWidget* parent) : QWebEngineView(parent) {
  // What an empty page shows, while the view has no page.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  // The view's signals follow whichever page it gets later.
  connect(this, &QWebEngineView::titleChanged, this, [this](const QString& t) { OnTitleChange(t); });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    OnDocumentComplete(url(), ok);
    emit documentComplete(ok);
  });
}

CExplorer1::~CExplorer1() = default;

void CExplorer1::MakePage() const {
  if (m_bPageMade) return;
  m_bPageMade = true;
  // The web engine starts here, with the first page a view is asked for; that page brings
  // the GL context the views share.
  platform::MakeSharedGlContext();
  auto* self = const_cast<CExplorer1*>(this);
  auto* page = new ExplorerPage(self);
  page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  self->setPage(page);
  self->OnPageMade();
}

QWebEnginePage* CExplorer1::page() const {
  MakePage();
  return QWebEngineView::page();
}

QUrl CExplorer1::url() const { return m_bPageMade ? QWebEngineView::url() : QUrl(); }

QString CExplorer1::title() const { return m_bPageMade ? QWebEngineView::title() : QString(); }

// Whatever the view is given to show replaces the address kept for its first show: that
// address would load after it and cover it (a look-up that opens the dictionary pane on its
// not-found text would show the word page instead, which other look-ups rewrite meanwhile).
void CExplorer1::load(const QUrl& url) {
  m_strWhenShown.clear();
  MakePage();
  QWebEngineView::load(url);
}

void CExplorer1::setHtml(const QString& html, const QUrl& baseUrl) {
  m_strWhenShown.clear();
  MakePage();
  QWebEngineView::setHtml(html, baseUrl);
}

void CExplorer1::showEvent(QShowEvent* e) {
  // A view given nothing to show yet stays a plain white area: a page would start the web
  // engine for nothing, and with a GPU bring a widget drawn through GL, after which its whole
  // window is composed through GL (a practice window's caret blink then costs a full
  // composition). The page comes with the first address or text.
  if (!m_bPageMade && m_strWhenShown.empty()) {
    QWidget::showEvent(e);
    return;
  }
  // A shown view has a page to show: its own, with the hooks, before the base class would
  // make a plain one.
  MakePage();
  QWebEngineView::showEvent(e);
  // The kept address loads once the showing is done: a Navigate that comes with the showing
  // (a look-up opens the pane and shows its word) replaces it before it starts.
  if (!m_strWhenShown.empty())
    QTimer::singleShot(0, this, [this] {
      if (!m_strWhenShown.empty()) Navigate(std::exchange(m_strWhenShown, std::string()));
    });
}

// The base class tells its page that it was hidden or closed, making a page to tell when
// there is none: a view that never had one has nothing to tell.
void CExplorer1::hideEvent(QHideEvent* e) {
  if (m_bPageMade)
    QWebEngineView::hideEvent(e);
  else
    QWidget::hideEvent(e);
}

void CExplorer1::closeEvent(QCloseEvent* e) {
  if (m_bPageMade)
    QWebEngineView::closeEvent(e);
  else
    QWidget::closeEvent(e);
}

void CExplorer1::NavigateWhenShown(const std::string& address) {
  if (address.empty()) return;
  if (isVisible()) {
    Navigate(address);
    return;
  }
  m_strWhenShown = address;
  m_strLastAddress = address;
}

void CExplorer1::PreloadWhenShown() {
  if (m_bPageMade || m_pWarmPage) return;
  // A page of the view's own would put the web engine's GL widget into the window now: Qt
  // would re-make the whole top-level window under the learner's eyes, and compose it
  // through GL from then on. A page of its own, never shown, starts the engine and the
  // renderer process that the view's page shares once it is shown.
  platform::MakeSharedGlContext();
  m_pWarmPage = new QWebEnginePage(this);
  m_pWarmPage->setVisible(false);
  const QString a = QString::fromStdString(m_strWhenShown);
  m_pWarmPage->load(a.isEmpty() ? QUrl("about:blank") : a.startsWith('/') ? QUrl::fromLocalFile(a) : QUrl(a));
}

bool CExplorer1::Create(const char*, const char*, bool visible, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setGeometry(rect);
  setProperty("controlId", id);
  setVisible(visible);
  return true;
}

void CExplorer1::Navigate(const std::string& address, const void*, const void*, const void*, const void*) {
  if (address.empty()) return;
  const QString a = QString::fromStdString(address);
  const QUrl target = a.startsWith('/') ? QUrl::fromLocalFile(a) : QUrl(a, QUrl::TolerantMode);
  if (!target.isValid()) return;
  m_strLastAddress = address;
  m_strWhenShown.clear();
  // The same address again is a fresh load: a rewritten page file shows its new content.
  if (target == url()) {
    page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    return;
  }
  load(target);
}

std::string CExplorer1::LocationURL() const {
  const QUrl u = url();
  return (u.isLocalFile() ? u.toLocalFile() : u.toString()).toStdString();
}

// Without a page nothing was loaded: there is nothing to go back to, stop, reload, copy or
// find, and no reason to start the web engine.
void CExplorer1::GoBack() {
  if (m_bPageMade) page()->triggerAction(QWebEnginePage::Back);
}
void CExplorer1::GoForward() {
  if (m_bPageMade) page()->triggerAction(QWebEnginePage::Forward);
}
void CExplorer1::Stop() {
  if (m_bPageMade) page()->triggerAction(QWebEnginePage::Stop);
}
void CExplorer1::Refresh() {
  if (m_bPageMade) page()->triggerAction(QWebEnginePage::Reload);
}
void CExplorer1::Copy() {
  if (m_bPageMade) page()->triggerAction(QWebEnginePage::Copy);
}
void CExplorer1::Find(const QString& text) {
  if (m_bPageMade) page()->findText(text);
}

bool CExplorer1::OnBeforeNavigate2(const QUrl&, bool) { return true; }
void CExplorer1::OnNewWindow3(const QUrl& url) { Navigate(url.toString().toStdString()); }
void CExplorer1::OnTitleChange(const QString&) {}
void CExplorer1::OnDocumentComplete(const QUrl&, bool) {}
void CExplorer1::OnConsoleMessage(const QString&) {}

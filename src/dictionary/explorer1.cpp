#include "dictionary/explorer1.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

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
  setPage(new ExplorerPage(this));
  page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  connect(this, &QWebEngineView::titleChanged, this, [this](const QString& t) { OnTitleChange(t); });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    OnDocumentComplete(url(), ok);
    emit documentComplete(ok);
  });
}

CExplorer1::~CExplorer1() = default;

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

void CExplorer1::GoBack() { page()->triggerAction(QWebEnginePage::Back); }
void CExplorer1::GoForward() { page()->triggerAction(QWebEnginePage::Forward); }
void CExplorer1::Stop() { page()->triggerAction(QWebEnginePage::Stop); }
void CExplorer1::Refresh() { page()->triggerAction(QWebEnginePage::Reload); }
void CExplorer1::Copy() { page()->triggerAction(QWebEnginePage::Copy); }
void CExplorer1::Find(const QString& text) { page()->findText(text); }

bool CExplorer1::OnBeforeNavigate2(const QUrl&, bool) { return true; }
void CExplorer1::OnNewWindow3(const QUrl& url) { Navigate(url.toString().toStdString()); }
void CExplorer1::OnTitleChange(const QString&) {}
void CExplorer1::OnDocumentComplete(const QUrl&, bool) {}
void CExplorer1::OnConsoleMessage(const QString&) {}

#include "dictionary/explorer1.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "platform/web_library.h"

namespace {
// A library that could not be loaded is told to the learner once a run; each view then says
// so where its page would be.
bool g_bLibraryProblemPosted = false;

// The stand-in shows a page file of at most this size (a word's entry is a few KiB): Qt lays
// such a page out on the UI thread, which a page made to be costly would hold.
constexpr qint64 kStandInLargest = 64 << 10;
// Should the stand-in not be drawn (a view of no size), the page is asked for after this.
constexpr int kStandInDrawWaitMs = 300;

// A page of the program's own as plain rich text: nothing is fetched for it (pictures, style
// sheets) and its links lead nowhere; the page that replaces it has them.
class PlainPage : public QTextBrowser {
 public:
  explicit PlainPage(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
  }
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The HTML of a page file, decoded as its own charset says (the program writes a Japanese
// entry's page in GB2312); empty where there is none to show (no such file, too large).
QString PageFileHtml(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kStandInLargest) return {};
  const QByteArray bytes = file.read(kStandInLargest);
  const QByteArray head = bytes.left(1024).toLower();
  if (head.contains("charset=gb"))
    return QString::fromStdString(platform::Gb18030ToUtf8(std::string_view(bytes.constData(), bytes.size())));
  return QString::fromUtf8(bytes);
}

}  // namespace

CExplorer1::CExplorer1(QWidget* parent) : QWidget(parent), m_pLibrary(&platform::WebLibrary::Program()) {
  // What the view shows while it has no page.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

CExplorer1::~CExplorer1() {
  // The page goes first, while this view can still hear it go (it says nothing of it).
  if (m_pView) delete m_pView->Widget();
  if (m_pMadeView) delete m_pMadeView->Widget();
  m_pView = m_pMadeView = nullptr;
}

void CExplorer1::MakePage() {
  if (m_bPageMade) return;
  m_bPageMade = true;
  // What the stand-in was given shows first: the engine's start (on this thread) waits till
  // it has been drawn.
  if (m_bStandInFresh && isVisible()) {
    m_bPageWaits = true;
    QTimer::singleShot(kStandInDrawWaitMs, this, [this] {
      if (m_bPageWaits) RequestPage();
    });
    return;
  }
  RequestPage();
}

void CExplorer1::RequestPage() {
  m_bPageWaits = false;
  // What held the engine's start back for this view's entry is drawn.
  m_pLibrary->ResumeSteps();
  // The view says why it is still blank only where the wait is long enough to be seen.
  if (!m_pLibrary->Engine() && !m_pLibrary->HasFailed() && !ShowsStandIn())
    ShowNotice(QStringLiteral("正在打开网页……"));
  m_pLibrary->WithEngine(this, [this](platform::WebEngine* engine) { OnWebEngine(engine); });
}

bool CExplorer1::ShowsStandIn() const { return m_pStandIn && !m_pStandIn->isHidden(); }

QString CExplorer1::StandInText() const { return ShowsStandIn() ? m_pStandIn->toPlainText() : QString(); }

bool CExplorer1::ShowInStandIn(const QString& html) {
  if (!m_bStandInAllowed || m_bPageShown || html.isEmpty()) {
    DropStandIn();
    return false;
  }
  if (!m_pStandIn) {
    m_pStandIn = new PlainPage(this);
    m_pStandIn->viewport()->installEventFilter(this);
  }
  m_pStandIn->setGeometry(rect());
  m_pStandIn->setHtml(html);
  m_pStandIn->show();
  m_pStandIn->raise();
  m_bStandInFresh = true;
  return true;
}

void CExplorer1::DropStandIn() {
  m_bStandInFresh = false;
  if (!m_pStandIn) return;
  m_pStandIn->hide();
  m_pStandIn->deleteLater();
  m_pStandIn = nullptr;
  if (m_bPageWaits)
    RequestPage();
  else if (m_bPageMade && !m_pView && !m_pLibrary->HasFailed())
    ShowNotice(QStringLiteral("正在打开网页……"));  // what comes next needs the page
}

bool CExplorer1::eventFilter(QObject* watched, QEvent* event) {
  if (m_pStandIn && watched == m_pStandIn->viewport() && event->type() == QEvent::Paint && m_bStandInFresh) {
    m_bStandInFresh = false;
    // Once the stand-in's paint is done and on its way to the screen.
    QTimer::singleShot(0, this, [this] {
      if (!ShowsStandIn()) return;
      emit contentShown();
      if (m_bPageWaits) RequestPage();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void CExplorer1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (m_pStandIn) m_pStandIn->setGeometry(rect());
}

void CExplorer1::OnWebEngine(platform::WebEngine* engine) {
  if (!engine) {
    const std::string& problem = m_pLibrary->Problem();
    ShowNotice(QString::fromStdString(problem));
    if (!std::exchange(g_bLibraryProblemPosted, true)) theApp.PostUserMessageCode(1, problem, 15);
    return;
  }
  if (m_pView || m_pMadeView) return;
  m_pMadeView = engine->MakeView(this, this);
  QWidget* page = m_pMadeView->Widget();
  layout()->addWidget(page);
  // Below whatever the owner placed over the view (a browser's bars).
  page->lower();
  delete std::exchange(m_pNotice, nullptr);
  setFocusProxy(page);
  // Its first load (the renderer's work for the view, the engine's storage) is a step of the
  // UI thread of its own; what the view is given till then waits for it.
  QTimer::singleShot(0, this, [this] { HandOverToPage(); });
}

void CExplorer1::HandOverToPage() {
  if (!m_pMadeView) return;
  m_pView = std::exchange(m_pMadeView, nullptr);
  if (!m_errorHeading.isEmpty()) m_pView->SetEngineErrorPages(false);
  for (const auto& [name, source] : std::exchange(m_scripts, {})) m_pView->AddDocumentScript(name, source);
  switch (std::exchange(m_given, Given::Nothing)) {
    case Given::Address: m_pView->Load(m_givenUrl); break;
    case Given::Html: m_pView->SetHtml(std::exchange(m_givenHtml, QString()), m_givenUrl); break;
    case Given::Nothing: break;
  }
}

void CExplorer1::ShowNotice(const QString& text) {
  if (!m_pNotice) {
    m_pNotice = new QLabel(this);
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setWordWrap(true);
    m_pNotice->setMargin(12);
    QPalette grey = m_pNotice->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 110));
    m_pNotice->setPalette(grey);
    layout()->addWidget(m_pNotice);
    m_pNotice->lower();
  }
  m_pNotice->setText(text);
}

QString CExplorer1::NoticeText() const { return m_pNotice ? m_pNotice->text() : QString(); }

QUrl CExplorer1::url() const {
  if (m_pView) return m_pView->Url();
  return m_given == Given::Address ? m_givenUrl : QUrl();
}

QString CExplorer1::title() const { return m_pView ? m_pView->Title() : QString(); }

// Whatever the view is given to show replaces the address kept for its first show: that
// address would load after it and cover it (a look-up that opens the dictionary pane on its
// not-found text would show the word page instead, which other look-ups rewrite meanwhile).
void CExplorer1::load(const QUrl& url) {
  m_strWhenShown.clear();
  if (m_bStandInAllowed && !m_bPageShown) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    ShowInStandIn(path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                          path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
                      ? PageFileHtml(path)
                      : QString());
  }
  if (m_pView) return m_pView->Load(url);
  m_given = Given::Address;
  m_givenUrl = url;
  MakePage();
}

void CExplorer1::setHtml(const QString& html, const QUrl& baseUrl) {
  m_strWhenShown.clear();
  if (m_bStandInAllowed && !m_bPageShown) ShowInStandIn(html);
  if (m_pView) return m_pView->SetHtml(html, baseUrl);
  m_given = Given::Html;
  m_givenHtml = html;
  m_givenUrl = baseUrl;
  MakePage();
}

void CExplorer1::AddDocumentScript(const QString& name, const QString& source) {
  if (m_pView)
    m_pView->AddDocumentScript(name, source);
  else
    m_scripts.emplace_back(name, source);
}

void CExplorer1::RunJavaScript(const QString& script) {
  if (m_pView) m_pView->RunJavaScript(script);
}

void CExplorer1::ToPlainText(std::function<void(const QString&)> done) {
  if (m_pView)
    m_pView->ToPlainText(std::move(done));
  else if (done)
    done(QString());
}

void CExplorer1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A view given nothing to show yet stays a plain white area: a page would start the web
  // engine for nothing, and with a GPU bring a widget drawn through GL, after which its whole
  // window is composed through GL (a practice window's caret blink then costs a full
  // composition). The page comes with the first address or text.
  if (!m_bPageMade && m_strWhenShown.empty()) return;
  MakePage();
  // The kept address loads once the showing is done: a Navigate that comes with the showing
  // (a look-up opens the pane and shows its word) replaces it before it starts.
  if (!m_strWhenShown.empty())
    QTimer::singleShot(0, this, [this] {
      if (!m_strWhenShown.empty()) Navigate(std::exchange(m_strWhenShown, std::string()));
    });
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
  if (m_bPageMade || std::exchange(m_bWarmAsked, true)) return;
  m_pLibrary->WithEngine(this, [this](platform::WebEngine* engine) {
    // A view that asked for its page meanwhile starts the engine itself.
    if (!engine || m_bPageMade) return;
    // A page of the view's own would put the web engine's GL widget into the window now: Qt
    // would re-make the whole top-level window under the learner's eyes, and compose it
    // through GL from then on. A page of its own, never shown, starts the renderer process
    // that the view's page shares once it is shown.
    const QString a = QString::fromStdString(m_strWhenShown);
    m_pWarmPage = engine->StartHidden(
        this, a.isEmpty() ? QUrl("about:blank") : a.startsWith('/') ? QUrl::fromLocalFile(a) : QUrl(a),
        [this](bool) { m_bWarm = true; });
  });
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
  if (m_pView && target == url()) {
    m_pView->Trigger(platform::WebAction::ReloadBypassingCache);
    return;
  }
  load(target);
}

// ---- Waiting and error pages ------------------------------------------------------------

namespace {
// A page of one or two lines of grey text, for what the view says in place of a web page.
QString NoticePage(const QString& title, const QString& body, const QString& script = QString()) {
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
         QStringLiteral("</title></head><body style=\"margin:0;font-family:sans-serif;color:#6e6e6e;font-size:15px\">"
                        "<div style=\"padding:20px 16px;word-wrap:break-word\">") +
         body + QStringLiteral("</div>") + script + QStringLiteral("</body></html>");
}

// Text for a JavaScript string between double quotes: every character that could end the
// string or the script is escaped (an encoded address holds none but the quote and '\').
QString ScriptString(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == '"' || c == '\\' || c == '\'' || c == '<' || c == '>' || c.unicode() < 0x20)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}
}  // namespace

void CExplorer1::NavigateWaiting(const std::string& address, const QString& waiting) {
  const QUrl target(QString::fromStdString(address), QUrl::TolerantMode);
  if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
    return Navigate(address);
  // The waiting page commits at once (it is text of its own) and hands its place in the
  // history to the address: the page before it is gone from view while the host answers.
  const QString script = QStringLiteral("<script>location.replace(\"") +
                         ScriptString(QString::fromLatin1(target.toEncoded())) + QStringLiteral("\");</script>");
  setHtml(NoticePage(waiting, waiting.toHtmlEscaped(), script));
  m_strLastAddress = address;
}

void CExplorer1::ShowOwnErrorPages(const QString& heading) {
  m_errorHeading = heading;
  if (m_pView) m_pView->SetEngineErrorPages(false);
}

QString CExplorer1::LoadErrorReason(platform::WebLoadError error, int code) {
  using platform::WebLoadError;
  switch (error) {
    case WebLoadError::HostNotFound: return QStringLiteral("找不到这个网站的服务器，请检查网址和网络连接。");
    case WebLoadError::Certificate: return QStringLiteral("网站的安全证书有问题，网页没有打开。");
    case WebLoadError::HttpStatus:
      if (code == 404 || code == 410) return QStringLiteral("网站上没有这个网页（HTTP %1）。").arg(code);
      return QStringLiteral("网站服务器出错（HTTP %1），请稍后再试。").arg(code);
    case WebLoadError::Refused: return QStringLiteral("网站服务器拒绝连接，请稍后再试。");
    case WebLoadError::TimedOut: return QStringLiteral("网站服务器没有应答（连接超时），请稍后再试。");
    case WebLoadError::Offline: return QStringLiteral("电脑没有联网，请检查网络连接。");
    case WebLoadError::Dropped: return QStringLiteral("网站服务器中断了连接，请稍后再试。");
    case WebLoadError::Connection: return QStringLiteral("无法连接到网站服务器，请检查网络连接后再试。");
    case WebLoadError::Other: break;
  }
  return QStringLiteral("网页打开失败（错误 %1）。").arg(code);
}

void CExplorer1::LoadFailed(const QUrl& url, platform::WebLoadError error, int code) {
  if (m_errorHeading.isEmpty() || !m_pView) return;
  const QString page = NoticePage(m_errorHeading, QStringLiteral("<b>") + m_errorHeading.toHtmlEscaped() +
                                                      QStringLiteral("</b><p>") + LoadErrorReason(error, code).toHtmlEscaped() +
                                                      QStringLiteral("</p><p style=\"font-size:12px;color:#999\">") +
                                                      url.toDisplayString().toHtmlEscaped() + QStringLiteral("</p>"));
  if (error != platform::WebLoadError::HttpStatus) return m_pView->SetHtml(page, QUrl());
  // An error status that came with a page of the site's own (a dictionary's "no such word")
  // shows that page; an empty one, or none, is replaced (unless another load began meanwhile).
  m_pView->ToPlainText([view = QPointer<CExplorer1>(this), load = m_nLoadsStarted, url, page](const QString& text) {
    if (!view || !view->m_pView || view->m_nLoadsStarted != load) return;
    if (view->m_pView->Url() != url || text.trimmed().isEmpty()) view->m_pView->SetHtml(page, QUrl());
  });
}

std::string CExplorer1::LocationURL() const {
  const QUrl u = url();
  return (u.isLocalFile() ? u.toLocalFile() : u.toString()).toStdString();
}

// Without a page nothing was loaded: there is nothing to go back to, stop, reload, copy or
// find, and no reason to start the web engine.
void CExplorer1::GoBack() {
  if (m_pView) m_pView->Trigger(platform::WebAction::Back);
}
void CExplorer1::GoForward() {
  if (m_pView) m_pView->Trigger(platform::WebAction::Forward);
}
void CExplorer1::Stop() {
  if (m_pView) m_pView->Trigger(platform::WebAction::Stop);
}
void CExplorer1::Refresh() {
  if (m_pView) m_pView->Trigger(platform::WebAction::Reload);
}
void CExplorer1::Copy() {
  if (m_pView) m_pView->Trigger(platform::WebAction::Copy);
}
void CExplorer1::Find(const QString& text) {
  if (m_pView) m_pView->FindText(text);
}

// ---- What the page tells ----------------------------------------------------------------

bool CExplorer1::AcceptNavigation(const QUrl& url, bool mainFrame) { return OnBeforeNavigate2(url, mainFrame); }
void CExplorer1::NewWindowAsked(const QUrl& url) { OnNewWindow3(url); }
void CExplorer1::ConsoleMessage(const QString& message) {
  emit consoleMessage(message);
  OnConsoleMessage(message);
}
void CExplorer1::LoadStarted() {
  ++m_nLoadsStarted;
  emit loadStarted();
}
void CExplorer1::LoadFinished(bool ok) {
  // The page's own widget (which takes the mouse and keys) exists once a page has shown.
  if (QWidget* input = m_pView ? m_pView->InputWidget() : nullptr) setFocusProxy(input);
  OnDocumentComplete(url(), ok);
  emit documentComplete(ok);
  emit loadFinished(ok);
  // The page has loaded what it was given: it takes the stand-in's place for good.
  if (m_pView && !std::exchange(m_bPageShown, true)) {
    const bool replaced = ShowsStandIn();
    DropStandIn();
    if (!replaced) emit contentShown();
  } else if (m_pView) {
    emit contentShown();
  }
}
void CExplorer1::TitleChanged(const QString& title) {
  OnTitleChange(title);
  emit titleChanged(title);
}
void CExplorer1::UrlChanged(const QUrl& url) { emit urlChanged(url); }

bool CExplorer1::OnBeforeNavigate2(const QUrl&, bool) { return true; }
void CExplorer1::OnNewWindow3(const QUrl& url) { Navigate(url.toString(QUrl::FullyEncoded).toStdString()); }
void CExplorer1::OnTitleChange(const QString&) {}
void CExplorer1::OnDocumentComplete(const QUrl&, bool) {}
void CExplorer1::OnConsoleMessage(const QString&) {}

/*
 * Holds the application object's shared services: document commands, the recent-file list, desktop
 * file-type registration, user messages and the write queue. Opening a document leads to the
 * recent list and then to the frame's title. Posted messages go into one slot or a backlog behind
 * it, and TakeMessageToShow hands them out one at a time. The settings and the write queue are
 * made on first use, and calls to the frame are skipped while none is installed.
 */
#include "core/quillmere.h"

#include <algorithm>
#include <utility>
#include <QCoreApplication>
#include <QWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include "core/command_ids.h"
#include "core/frame_services.h"
#include "core/quillmeredoc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/queued_call.h"
#include "platform/shell.h"

CQuillmereApp theApp;

namespace {
constexpr int kRecentFileCount = 4;
constexpr const char* kMimeType = "application/x-quillmere-document";
constexpr const char* kDocumentFilter = "Quillmere Files (*.Quillmere)";

std::string XdgDataHome() {
  QString loc = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return loc.toStdString();
}

// Writes the file only when its content differs, so start-up does not rewrite it each time.
bool WriteIfChanged(const std::string& path, const std::string& content) {
  // A file that cannot be read counts as changed and is written. False therefore means either
  // unchanged or not written.
  auto old = platform::ReadFileBytes(path);
  if (old && *old == content) return false;
  platform::MakeDirectories(platform::FolderOf(path));
  return platform::WriteFileAtomic(path, content);
}
}  // namespace

CQuillmereApp::CQuillmereApp() {
  AddCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  AddCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  AddCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  // The window pointer is read when the command runs, so the main window may be set long after
  // this constructor.
  AddCommand(ID_APP_EXIT, [this] {
    if (m_pMainWnd) m_pMainWnd->close();
  });
}
CQuillmereApp::~CQuillmereApp() = default;

void CQuillmereApp::ResetState() {
  // Assigning through the base reference replaces the AppState part alone; members the class
  // declares itself keep their values unless they are reset below.
  static_cast<AppState&>(*this) = AppState{};
  m_bMsgEndOfWrite = false;
  m_msgBacklog.clear();
  m_msgTurnEnd = {};
  m_queryBlock.reset();
  m_pDb = nullptr;
}

void CQuillmereApp::OnAppAbout() {
  if (!platform::ShellOpen(m_strHelpHtml)) PostUserMessageCode(1, "无法打开帮助文件！", 5);
}

void CQuillmereApp::OnFileNew() {
  if (!m_pDocument) return;
  m_pDocument->OnNewDocument();
  if (m_pFrameServices) m_pFrameServices->OnUpdateFrameTitle();
}

void CQuillmereApp::OnFileOpen() {
  std::string path = platform::ChooseFileToOpen(m_pMainWnd, kDocumentFilter);
  if (!path.empty()) OpenDocumentFile(path);
}

bool CQuillmereApp::OpenDocumentFile(const std::string& path) {
  // A failed open returns before the recent list and the title are touched.
  if (!m_pDocument || !m_pDocument->OnOpenDocument(path)) return false;
  AddToRecentFileList(path);
  if (m_pFrameServices) m_pFrameServices->OnUpdateFrameTitle();
  return true;
}

QSettings& CQuillmereApp::Profile() {
  if (!m_profile)
    m_profile = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QString::fromUtf8(kProfileKey), QString::fromUtf8(kAppTitle));
  return *m_profile;
}

std::vector<std::string> CQuillmereApp::RecentFiles() {
  std::vector<std::string> files;
  QSettings& p = Profile();
  // Entries are numbered from 1, newest first; empty ones are skipped, so a gap in the stored list
  // closes up.
  for (int i = 1; i <= kRecentFileCount; ++i) {
    QString f = p.value(QString("Recent File List/File%1").arg(i)).toString();
    if (!f.isEmpty()) files.push_back(f.toStdString());
  }
  return files;
}

void CQuillmereApp::AddToRecentFileList(const std::string& path) {
  std::vector<std::string> files = RecentFiles();
  // Erasing first moves a known path to the front instead of listing it twice: with A, B, C, D
  // stored, opening C gives C, A, B, D, and opening E gives E, A, B, C.
  std::erase(files, path);
  files.insert(files.begin(), path);
  if (files.size() > static_cast<size_t>(kRecentFileCount)) files.resize(kRecentFileCount);
  QSettings& p = Profile();
  // The whole group goes first, so no old entry outlives a shorter list.
  p.remove("Recent File List");
  for (size_t i = 0; i < files.size(); ++i)
    p.setValue(QString("Recent File List/File%1").arg(i + 1), QString::fromStdString(files[i]));
}

void CQuillmereApp::RegisterShellFileTypes() {
  std::string data = XdgDataHome();
  if (data.empty()) return;
  std::string exe = platform::ExecutablePath();
  std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + std::string(kMimeType) + "\">\n"
      "    <comment>Quillmere.Document</comment>\n"
      "    <glob pattern=\"*.Quillmere\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // The quotes keep a program path with spaces in one piece, and the desktop puts the chosen file
  // in place of %f. The MIME type must match the one declared in the XML above, which ties the
  // file pattern to this entry.
  std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillmere\n"
      "Exec=\"" + exe + "\" %f\n"
      "MimeType=" + std::string(kMimeType) + ";\n"
      "NoDisplay=true\n";
  bool mimeChanged = WriteIfChanged(platform::JoinPath(data, "mime/packages/quillmere.xml"), mime);
  WriteIfChanged(platform::JoinPath(data, "applications/quillmere.desktop"), desktop);
  // The MIME database is rebuilt only after its package file was rewritten; a change to the
  // desktop entry alone does not start the tool.
  if (mimeChanged) {
    QString tool = QStandardPaths::findExecutable("update-mime-database");
    if (!tool.isEmpty())
      platform::StartDetachedProgram(tool.toStdString(), {platform::JoinPath(data, "mime")});
  }
}

void CQuillmereApp::PostUserMessageCode(int kind, const std::string& text, int seconds) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    // The queue belongs to the UI thread; a worker's post is carried over to it.
    platform::QueueCall(app, [this, kind, text, seconds] { PostUserMessageCode(kind, text, seconds); });
    return;
  }
  // Without a frame nothing is shown, and nothing waits its turn either.
  const bool endOfWrite = m_pFrameServices && m_writes && m_writes->Reporting();
  // A waiting end-of-write message must not be overwritten. An ordinary one may be: the newer post
  // takes its slot.
  const bool slotMustShow = m_bMsgEndOfWrite && m_strMsgText.size() > 1;
  // A post also queues while others wait, which keeps the order, and while an end-of-write message
  // still has its turn on screen.
  if (slotMustShow || !m_msgBacklog.empty() || std::chrono::steady_clock::now() < m_msgTurnEnd) {
    // Only the last waiting text is compared, so A, A queues once but A, B, A keeps all three.
    const std::string& last = m_msgBacklog.empty() ? m_strMsgText : m_msgBacklog.back().text;
    if (text != last) m_msgBacklog.push_back({kind, text, seconds, endOfWrite});
  } else {
    m_strMsgText = text;
    m_nMsgKind = kind;
    m_nMsgSeconds = seconds;
    m_bMsgEndOfWrite = endOfWrite;
  }
  // Runs even for a text dropped as a repeat, so the record and the frame hear of every post.
  NoteSaid(text);
  if (m_pFrameServices) m_pFrameServices->OnUserMessagePosted(kind, text);
}

void CQuillmereApp::NoteSaid(const std::string& text) {
  if (text.size() <= 1) return;  // a blank slot is no message
  m_said.push_back(text);
  // The oldest text falls out beyond the limit, while m_nSaid goes on counting.
  if (m_said.size() > kMessagesKept) m_said.pop_front();
  ++m_nSaid;
}

std::optional<CQuillmereApp::UserMessage> CQuillmereApp::TakeMessageToShow() {
  const auto now = std::chrono::steady_clock::now();
  if (now < m_msgTurnEnd) return std::nullopt;
  // The slot goes before the backlog, because backlog entries were posted after it.
  if (m_strMsgText.size() <= 1 && !m_msgBacklog.empty()) {
    const UserMessage next = std::move(m_msgBacklog.front());
    m_msgBacklog.pop_front();
    m_strMsgText = next.text;
    m_nMsgKind = next.kind;
    m_nMsgSeconds = next.seconds;
    m_bMsgEndOfWrite = next.endOfWrite;
  }
  if (m_strMsgText.size() <= 1) return std::nullopt;
  // Emptying the slot here keeps the next call from showing the same message again.
  UserMessage shown{m_nMsgKind, std::exchange(m_strMsgText, std::string()), m_nMsgSeconds, m_bMsgEndOfWrite};
  m_bMsgEndOfWrite = false;
  // Only an end-of-write message holds back its successors, for its own duration or the fixed
  // limit, whichever is shorter.
  if (shown.endOfWrite) m_msgTurnEnd = now + std::chrono::seconds(std::min(shown.seconds, kEndOfWriteTurnSeconds));
  return shown;
}

platform::WriteQueue& CQuillmereApp::Writes() {
  if (!m_writes) {
    m_writes = std::make_unique<platform::WriteQueue>();
    // A report changes what commands may do (a save done, another offered again).
    m_writes->SetAfterEachReport([this] {
      if (m_pFrameServices) m_pFrameServices->RequestCommandUIUpdate();
    });
    m_writes->SetAfterEachQueue([this] {
      if (m_pFrameServices) m_pFrameServices->OnWriteQueued();
    });
  }
  return *m_writes;
}

bool CQuillmereApp::WritesPending() const { return m_writes && !m_writes->Idle(); }

bool CQuillmereApp::AfterWritesTo(const std::string& path, std::function<void()> then) {
  // On false, `then` is neither run nor kept; the caller has to carry on itself.
  if (!m_writes || !m_writes->Writes(path)) return false;
  m_writes->AfterWrites(path, std::move(then));
  return true;
}

std::string CQuillmereApp::WriteUnderWay() const { return m_writes ? m_writes->UnderWay() : std::string(); }

// A later call to Writes() makes a new queue with its callbacks set again.
void CQuillmereApp::EndWrites() { m_writes.reset(); }

void CQuillmereApp::PostUserMessage(const std::string& text, const std::string& kind, int milliseconds) {
  // Any kind other than "error" and "warning" becomes 3. Milliseconds are cut to whole seconds:
  // 5000 gives 5, 900 gives 0.
  int code = kind == "error" ? 1 : kind == "warning" ? 2 : 3;
  PostUserMessageCode(code, text, milliseconds / 1000);
}

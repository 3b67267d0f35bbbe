// The playlist pane's periphery: the word-frequency index job, talk downloads handed to the
// downloader, the queue commands, and the dialogue-text and LRC exports.
#include <QClipboard>
#include <QGuiApplication>

#include "controls/progressdlg.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "core/shared_types.h"
#include "library/catalogue.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "library/study_export.h"
#include "library/talk_downloads.h"
#include "library/word_index.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/text_codec.h"
#include "platform/window_messages.h"

using platform::TrimAscii;

namespace {
constexpr const char* kTalkVideoHostKey = "TalkVideoHost";
constexpr const char* kTalkPodcastHostKey = "TalkPodcastHost";

// Any number other than 1 or 2 gives the normal quality, so an unexpected value still yields a
// usable download or queue address.
talkdl::Quality QualityOf(int q) {
  return q == 1 ? talkdl::Quality::P480 : q == 2 ? talkdl::Quality::Light : talkdl::Quality::Normal;
}
}  // namespace

void CPlayListPane::RegisterPeripheryCommands() {
  AddCommand(ID_DOWNLOAD_NORMAL, [this] { OnDownloadNormal(); });
  AddCommand(ID_DOWNLOAD_480P, [this] { OnDownload480p(); });
  AddCommand(ID_DOWNLOAD_LIGHT, [this] { OnDownloadLight(); });
  AddCommand(ID_QUEUE_NORMAL, [this] { OnQueueNormal(); });
  AddCommand(ID_QUEUE_480P, [this] { OnQueue480p(); });
  AddCommand(ID_QUEUE_LIGHT, [this] { OnQueueLight(); });
  // Without a host in the host file the commands are not offered.
  for (unsigned id : {ID_DOWNLOAD_NORMAL, ID_DOWNLOAD_480P, ID_DOWNLOAD_LIGHT})
    AddUpdate(id, [](platform::CmdUI& ui) { ui.Enable(!platform::HostValue(kTalkVideoHostKey).empty()); });
  // Queueing depends on the podcast host and downloading on the video host, so one group can be
  // greyed while the other works. Both lambdas read the host afresh at each update.
  for (unsigned id : {ID_QUEUE_NORMAL, ID_QUEUE_480P, ID_QUEUE_LIGHT})
    AddUpdate(id, [](platform::CmdUI& ui) { ui.Enable(!platform::HostValue(kTalkPodcastHostKey).empty()); });
  AddCommand(ID_EXPORT_LOCAL_TEXT, [this] { OnExportLocalText(); });
  AddCommand(ID_EXPORT_LOCAL_LRC, [this] { OnExportLocalLrc(); });
  AddCommand(ID_EXPORT_TALK_TEXT, [this] { OnExportCatalogueText(); });
  AddCommand(ID_EXPORT_TALK_LRC, [this] { OnExportCatalogueLrc(); });
}

// ---- Word-frequency index -------------------------------------------------------------------

bool CPlayListPane::IsWordFrequencyRunning() const { return m_pWordJob && !m_pWordJob->Finished(); }

// The order matters: the job is told to stop, its destruction waits for the worker, and the
// progress window is closed last, once no report can reach it. With no job the call does nothing.
void CPlayListPane::StopWordFrequency() {
  if (!m_pWordJob) return;
  m_pWordJob->Stop();
  m_pWordJob.reset();  // waits for the worker
  m_wordProgress.Stop();
}

void CPlayListPane::ComputeWordFrequency() {
  if (IsWordFrequencyRunning()) return;
  CQuillmereApp& a = theApp;
  // A finished job stays in m_pWordJob until the next start or stop. It is dropped before the
  // progress list is cleared, because its step callback appends to that list.
  m_pWordJob.reset();
  m_arrWordProgress.clear();
  // The length of the Latin text picks the word book: 2 or more takes the English one, 0 or 1 the
  // Japanese one.
  const std::string book = platform::Gb18030Length(a.m_strLatinText) > 1 ? a.m_strEngWordBook : a.m_strJpWordBook;
  WordIndexReport report;
  // Each callback passes the number from Begin back to the window, which ties its calls to this
  // run. The callbacks also hold a bare pointer to the pane, so the pane must stop the job before
  // it goes away.
  const std::uint64_t job = m_wordProgress.Begin();
  report.begin = [this, job](int files) { m_wordProgress.Show(job, files); };
  report.step = [this, job](int position, const std::string& text) {
    m_arrWordProgress.push_back(text);
    m_wordProgress.Step(job, position, text);
  };
  report.error = [](const std::string& text) { theApp.PostUserMessage(text, "error", 5000); };
  report.end = [this, job](int) { m_wordProgress.End(job); };
  m_pWordJob = std::make_unique<CWordFrequencyJob>(ToUtf8(a.m_strTalkInfoDb), a.m_strPlaylistDir, ToUtf8(book), this,
                                                   std::move(report));
  m_pWordJob->start(nullptr);
}

// ---- Talk downloads -------------------------------------------------------------------------

void CPlayListPane::OnDownloadNormal() { DownloadSelected(0); }
void CPlayListPane::OnDownload480p() { DownloadSelected(1); }
void CPlayListPane::OnDownloadLight() { DownloadSelected(2); }

// Gathers the selected rows in tree order, turns their labels into media names and puts one list
// on the clipboard for the downloader. A selected row that the walk over visible rows does not
// reach is left out.
void CPlayListPane::DownloadSelected(int quality) {
  const std::string host = platform::HostValue(kTalkVideoHostKey);
  // The menu already greys the command without a host, but the handlers are public and can be
  // called directly, so the host is tested again.
  if (host.empty()) return;
  std::vector<std::string> names;
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i; i = m_wndTree->NextVisible(i))
    if (i->isSelected()) names.push_back(talkdl::MediaNameOfLabel(ItemLabel(i)));
  m_strDownloadList = talkdl::BuildDownloadList(host, names, QualityOf(quality));
  if (m_strDownloadList.empty()) {
    // The learner's clipboard is not given up for nothing.
    theApp.PostUserMessageCode(1, "请选择要下载的视频！", 5);
    return;
  }
  // Plain text between our own two programs: UTF-8. The program keeps the clipboard while it
  // runs; the downloader takes the entries and clears it.
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(m_strDownloadList));
  // The list is on the clipboard before the downloader starts, so a fresh one finds it there. If
  // one is already running, nothing is started and the list still waits on the clipboard.
  StartDownloader();
}

void CPlayListPane::StartDownloader() {
  CQuillmereApp& a = theApp;
  // A host's answer is final. Without one, running processes are searched by the bare file name,
  // so the folder in m_strDownloaderExe plays no part in the test.
  if (m_pHost) {
    if (m_pHost->IsDownloaderRunning()) return;
  } else if (platform::IsProcessRunning(platform::FileNameOf(a.m_strDownloaderExe))) {
    return;
  }
  platform::StartDetachedProgram(a.m_strDownloaderExe);
}

// ---- Queue commands -------------------------------------------------------------------------

std::string CPlayListPane::MakePodcastUrl(const std::string& mediaName) const {
  return talkdl::PodcastUrl(platform::HostValue(kTalkPodcastHostKey), mediaName);
}

void CPlayListPane::OnQueueNormal() { QueueSelected(0); }
void CPlayListPane::OnQueue480p() { QueueSelected(1); }
void CPlayListPane::OnQueueLight() { QueueSelected(2); }

// Queues one talk only: the walk ends at the first selected row, so with several selected the
// topmost counts. The media address is kept in m_strQueuedMedia, while the frame is sent the row's
// place in the tree.
void CPlayListPane::QueueSelected(int quality) {
  QTreeWidgetItem* item = nullptr;
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i && !item; i = m_wndTree->NextVisible(i))
    if (i->isSelected()) item = i;
  if (!item) return;
  const std::string name = talkdl::MediaNameOfLabel(ItemLabel(item));
  const std::string address = talkdl::QueueAddress(platform::HostValue(kTalkPodcastHostKey), name, QualityOf(quality));
  if (address.empty()) return;
  m_strQueuedMedia = address;
  std::string path;
  // Climbs from the row to its root, putting each text in front. For a row "c" under "b" under "a"
  // the path grows from "/c" to "/b/c" to "/a/b/c", and the command becomes "playlist+/a/b/c".
  for (QTreeWidgetItem* i = item; i; i = i->parent()) path = "/" + CViewTree::ItemText(i) + path;
  // The limit of 199 covers the nine characters of "playlist+" too, which leaves 190 for the path;
  // a longer path loses its end, not its start.
  const std::string command = platform::Gb18030Prefix("playlist+" + path, 199);
  const std::string argument = platform::Gb18030Prefix(CViewTree::ItemText(item), 199);
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_FRAME_COMMAND, command, argument);
}

// ---- Exports --------------------------------------------------------------------------------

std::string CPlayListPane::FormatLrcTime(const std::string& milliseconds) {
  return studyexport::FormatLrcTime(milliseconds);
}

namespace {
// Only the two failures named here produce a message; with any other result the export ends
// silently.
void ReportExport(studyexport::ExportResult result, const std::string& target) {
  using studyexport::ExportResult;
  if (result == ExportResult::OpenFailed) theApp.PostUserMessage("打开数据文件失败!", "error", 5000);
  if (result == ExportResult::WriteFailed) theApp.PostUserMessage("写入文件[" + target + "]失败！", "error", 5000);
}

void ReportFolderFailure(const std::string& folder) {
  theApp.PostUserMessage("创建目录[" + folder + "]失败！\n" + "请手动创建目录。", "error", 5000);
}

// Every missing folder on the way to the target's folder, starting with the export folder.
bool MakeFoldersTo(const std::string& exportFolder, const std::string& target) {
  const std::string folder = platform::FolderOf(target);
  std::string path = exportFolder;
  // CreateFolder returns false for a folder that already exists, so the directory test has to come
  // first. It also makes one level only: the parent of the export folder must exist.
  if (!CPlayListPane::IsDirectory(path) && !CPlayListPane::CreateFolder(path)) {
    ReportFolderFailure(path);
    return false;
  }
  // A target lying directly in the export folder needs nothing more. The walk below relies on the
  // target's folder beginning with the export folder's path.
  if (folder.size() <= exportFolder.size()) return true;
  std::size_t at = exportFolder.size();
  while (at < folder.size()) {
    // The search starts one past the current separator, or it would find the same one again and
    // never advance. For "/x/lrc" and "/x/lrc/a/b" the position goes from 6 to 8 to 10, making
    // "/x/lrc/a" and then "/x/lrc/a/b".
    std::size_t next = folder.find('/', at + 1);
    if (next == std::string::npos) next = folder.size();
    path = folder.substr(0, next);
    if (!CPlayListPane::IsDirectory(path) && !CPlayListPane::CreateFolder(path)) {
      ReportFolderFailure(path);
      return false;
    }
    at = next;
  }
  return true;
}
}  // namespace

void CPlayListPane::ExportDialogueText(const std::string& databasePath, const std::string& textPath) {
  ReportExport(studyexport::ExportDialogueText(ToUtf8(databasePath), textPath), textPath);
}

void CPlayListPane::ExportLrc(const std::string& databasePath, const std::string& lrcPath) {
  ReportExport(studyexport::ExportLrc(ToUtf8(databasePath), lrcPath), lrcPath);
}

// Walks everything below the item, depth first, and appends the scripts that exist beside the leaf
// files. The item itself is not examined, and the list is not cleared here, so the caller must
// empty it first.
void CPlayListPane::CollectFolderScripts(QTreeWidgetItem* item) {
  for (int c = 0; c < item->childCount(); ++c) {
    QTreeWidgetItem* child = item->child(c);
    if (child->childCount() == 0) {
      const std::string path = ItemFilePath(child);
      if (!path.empty()) {
        const std::string script = platform::ReplaceExtension(path, ".script");
        if (platform::FileExists(script)) m_arrExportScripts.push_back(script);
      }
    }
    CollectFolderScripts(child);
  }
}

void CPlayListPane::OnExportLocalText() { ExportLocal(false); }
void CPlayListPane::OnExportLocalLrc() { ExportLocal(true); }
void CPlayListPane::OnExportCatalogueText() { ExportCatalogue(false); }
void CPlayListPane::OnExportCatalogueLrc() { ExportCatalogue(true); }

// Works in two passes: it first gathers scripts from the selected files and folders, then writes
// one export for each. A selected folder stands for all the files below it, whether or not they
// are selected.
void CPlayListPane::ExportLocal(bool lrc) {
  CQuillmereApp& a = theApp;
  const std::string folder = lrc ? a.m_strLrcExportDir : a.m_strTxtExportDir;
  m_arrExportScripts.clear();
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i; i = m_wndTree->NextVisible(i)) {
    if (!i->isSelected()) continue;
    if (i->childCount() > 0) {
      CollectFolderScripts(i);
      continue;
    }
    const std::string path = ItemFilePath(i);
    if (path.empty()) continue;
    const std::string script = platform::ReplaceExtension(path, ".script");
    if (platform::FileExists(script)) m_arrExportScripts.push_back(script);
  }
  for (const std::string& script : m_arrExportScripts) {
    // The script may have vanished since it was gathered. That costs one message, and the
    // remaining scripts are still exported.
    if (!platform::FileExists(script)) {
      a.PostUserMessage("字幕文件不存在！", "error", 5000);
      continue;
    }
    // Only the file name is carried over, so "/media/a/talk.script" becomes "talk.lrc" or
    // "talk.txt" directly in the export folder, without its source folders.
    const std::string target = platform::JoinPath(
        folder, platform::ReplaceAll(platform::FileNameOf(script), ".script", lrc ? ".lrc" : ".txt"));
    if (!MakeFoldersTo(folder, target)) continue;
    if (lrc)
      ExportLrc(script, target);
    else
      ExportDialogueText(script, target);
  }
  // This depends on scripts having been found, not on their having been written: the folder also
  // opens after a failed write, which has had its own message.
  if (!m_arrExportScripts.empty())
    platform::ShellOpen(folder);
  else
    a.PostUserMessageCode(1,
                          lrc ? "没有发现任何Script字幕文件，不能导出Lrc文件！"
                              : "没有发现任何Script字幕文件，不能导出对白文本！",
                          5);
}

void CPlayListPane::ExportCatalogue(bool lrc) {
  CQuillmereApp& a = theApp;
  const std::string folder = lrc ? a.m_strLrcExportDir : a.m_strTxtExportDir;
  // Unlike the local export, the folder is made and opened before any row is looked at, so it
  // opens even when nothing is selected. If it cannot be made, nothing is exported.
  if (!IsDirectory(folder) && !CreateFolder(folder)) {
    ReportFolderFailure(folder);
    return;
  }
  platform::ShellOpen(folder);
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i; i = m_wndTree->NextVisible(i)) {
    if (!i->isSelected()) continue;
    const std::string name = talkdl::MediaNameOfLabel(ItemLabel(i));
    if (name.empty()) continue;  // a label naming no media file has nothing to export
    const std::string mediaPath = platform::JoinPath(a.m_strPlaylistDir, name);
    const std::string ext = lrc ? ".lrc" : ".txt";
    // Both media endings are replaced in turn, so "x.mp4" and "x.mp3" each give "x.lrc" or
    // "x.txt"; a name with neither ending keeps its own.
    const std::string target =
        platform::JoinPath(folder, platform::ReplaceAll(platform::ReplaceAll(name, ".mp4", ext), ".mp3", ext));
    const std::string script = catalogue::ScriptPathOfMedia(mediaPath);
    if (!platform::FileExists(script)) {
      a.PostUserMessage("字幕文件不存在！", "error", 5000);
      continue;
    }
    if (lrc)
      ExportLrc(script, target);
    else
      ExportDialogueText(script, target);
  }
}

// The mailboxes the heartbeat polls, and the command files through which the frame talks to
// the downloader: one line at a time, the command file first and then its empty marker; the
// next line goes out only when the downloader has removed both.
#include <QCursor>
#include <filesystem>
#include <system_error>

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "player/netaddressdlg.h"
#include "subtitles/reader_text.h"

namespace {

constexpr const char* kDownloaderName = "OrvelSoftDownloader";

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

}  // namespace

// ---- Mailboxes ----------------------------------------------------------------------------

void CMainFrame::PollCommandMailboxes() {
  CQuillmereApp& a = theApp;
  if (a.m_strNetPlayMailbox == "OrvelEnglishPlayNetFile:") {
    a.m_strNetPlayMailbox.clear();
    m_strLocalFile.clear();
    PlayNetFileFromMailbox();
    // A file that could not be played ends this pass.
    if (m_strLocalFile.empty()) return;
  }
  if (a.m_strNetPlayMailbox == "OnOpenNetmedia:") {
    a.m_strNetPlayMailbox.clear();
    ShowNetAddressStrip();
  }
  if (a.m_strSubtitleMailbox == "OrvelEnglishGetNetSubtitles:") {
    a.m_strSubtitleMailbox.clear();
    a.PostUserMessageCode(3, "有" + std::to_string(a.m_arrFetchList.size()) + "个视频需要获取字幕......", 5);
    if (!a.m_arrFetchList.empty()) {
      m_nBatchIndex = 0;
      SetTimer(3300, 1000);
    }
  }
  PollWordMailbox();
  if (platform::Gb18030Length(a.m_strCommandMailbox) > 1) {
    std::string line = a.m_strCommandMailbox;
    DispatchCommand(line, line);
    a.m_strCommandMailbox.clear();
  }
}

void CMainFrame::PlayNetFileFromMailbox() {
  CQuillmereApp& a = theApp;
  // The download may have taken its own name since its record was read.
  CatchUpWithPlayedDownload();
  // The downloaded file by its exact name: a name that merely contains it is another file.
  const std::string name = platform::FileNameOf(platform::TrimAscii(a.m_strMediaFile));
  // The playlist becomes the media of the cache folder, and the download (an unfinished
  // sound file is no media by its name).
  a.m_arrLocalPlaylist.clear();
  for (const auto& e : platform::ListDirectory(a.m_strCacheDir)) {
    if (e.isDirectory) continue;
    int kind = a.GetMediaKind(e.name);
    if (kind == 1 || kind == 2 || e.name == name) a.m_arrLocalPlaylist.push_back(platform::JoinPath(a.m_strCacheDir, e.name));
  }
  int index = -1;
  for (std::size_t i = 0; i < a.m_arrLocalPlaylist.size(); ++i)
    if (platform::FileNameOf(a.m_arrLocalPlaylist[i]) == name) {
      index = static_cast<int>(i);
      break;
    }
  if (index < 0) {
    a.PostUserMessageCode(1, "播放文件不存在！", 5);
    return;
  }
  a.m_nLocalPlayIndex = index;
  a.m_strDataFile.clear();
  a.m_strPlayingDownload = "true";
  a.m_nPausedTime = 0;
  const std::string path = a.m_arrLocalPlaylist[static_cast<std::size_t>(index)];
  MakeReaderViewActive();
  if (!platform::FileExists(path)) {
    a.PostUserMessageCode(1, "播放文件不存在！", 5);
    return;
  }
  a.m_strMediaFile.clear();
  a.m_strMediaName.clear();
  a.m_strDataFile.clear();
  ShowPane(m_wndPlayFromPanPane, false);
  ShowPane(m_wndPlayListPane, false);
  m_strLocalFile = path;
  a.m_strFetchMediaFile = path;
  LoadMediaSubtitles(path);
  a.ForgetPracticeOfOldMedia();
}

void CMainFrame::ShowNetAddressStrip() {
  if (!m_dlgNetAddress) return;
  m_dlgNetAddress->ShowAt(theApp.m_nScreenCx, QCursor::pos().y());
}

void CMainFrame::PollWordMailbox() {
  CQuillmereApp& a = theApp;
  std::string& box = a.m_strWordMailbox;
  auto& history = a.m_arrLookupHistory;
  int& pos = a.m_nLookupHistoryIndex;
  const int size = static_cast<int>(history.size());
  if (box == "OnBnClickedButtonPreword:") {
    box.clear();
    if (pos <= 0) pos = size;
    if (pos > 0) {
      --pos;
      ShowLookedUpWord(history[static_cast<std::size_t>(pos)]);
    }
  } else if (box == "OnBnClickedButtonNextword:") {
    box.clear();
    if (pos >= size - 1) pos = -1;
    if (pos < size - 1) {
      ++pos;
      ShowLookedUpWord(history[static_cast<std::size_t>(pos)]);
    }
  } else if (box == "OnBnClickedButtonSaveword:") {
    box.clear();
    if (m_wndDetailWordPane) m_wndDetailWordPane->AddCurrentWord();
  } else if (box == "OnBnClickedButtonDelword:") {
    box.clear();
    if (m_wndDetailWordPane) m_wndDetailWordPane->DeleteCurrentWord();
  }
}

void CMainFrame::ShowLookedUpWord(const std::string& word) {
  CQuillmereApp& a = theApp;
  LookupWord(word);
  // Only a hit wrote the page: "false" (no dictionary) would show an older word's page.
  if (a.m_strLookupFound == "true") {
    NavigateMiniPopup(a.m_strWordHtmlFile);
    return;
  }
  // The word percent-encoded as UTF-8; without an online dictionary the pop-up says that
  // the word was not found rather than keep the previous word's page.
  const std::string online = platform::Gb18030Length(a.m_strLatinText) > 1 ? reader::EnglishDictionaryUrl(word)
                                                                           : reader::JapaneseDictionaryUrl(word);
  if (online.empty())
    ShowMiniPopupNotFound(word);
  else
    NavigateMiniPopup(online);
}

// ---- Downloader command exchange ------------------------------------------------------------

std::vector<int> CMainFrame::OwnDownloaderProcesses() const {
  const std::string own = CanonicalPath(theApp.m_strDownloaderExe);
  std::vector<int> pids;
  for (int pid : platform::FindProcessesByName(kDownloaderName)) {
    std::string exe = platform::ProcessExecutablePath(pid);
    if (!exe.empty() && CanonicalPath(exe) == own) pids.push_back(pid);  // empty: another user's
  }
  return pids;
}

bool CMainFrame::IsDownloaderRunning() const { return !OwnDownloaderProcesses().empty(); }

void CMainFrame::StartDownloaderIfNeeded() {
  CQuillmereApp& a = theApp;
  if (IsDownloaderRunning()) return;
  // The line this frame wrote last, still there: the downloader ended before it took it. It
  // goes out again first; other files there are an earlier run's.
  if (!m_strDownloaderCommand.empty() &&
      platform::ReadFileBytes(a.m_strDownloaderCommandFile) == platform::Utf8ToGb18030(m_strDownloaderCommand))
    m_arrDownloaderQueue.insert(m_arrDownloaderQueue.begin(), m_strDownloaderCommand);
  platform::RemoveFile(a.m_strDownloaderCommandFile);
  platform::RemoveFile(a.m_strDownloaderCommandMark);
  // The queue waits for the downloader either way; a downloader that cannot be started is
  // reported, or the learner would wait for a download that never begins.
  if (!platform::StartDetachedProgram(a.m_strDownloaderExe))
    a.PostUserMessageCode(1, "下载程序无法启动！请检查软件的Downloader文件夹。", 5);
}

void CMainFrame::SendCommandToDownloader(const std::string& line) {
  StartDownloaderIfNeeded();
  m_arrDownloaderQueue.push_back(line);
}

void CMainFrame::WriteDownloaderCommand() {
  CQuillmereApp& a = theApp;
  if (m_arrDownloaderQueue.empty()) return;
  if (platform::FileExists(a.m_strDownloaderCommandFile) || platform::FileExists(a.m_strDownloaderCommandMark))
    return;
  m_strDownloaderCommand.clear();
  std::string* next = nullptr;
  for (std::string& queued : m_arrDownloaderQueue) {
    m_strDownloaderCommand = queued;
    if (platform::Gb18030Length(queued) > 1) {
      next = &queued;
      break;
    }
  }
  if (!next) m_arrDownloaderQueue.clear();
  // The command file is complete before the marker exists. A line that could not be handed
  // over stays queued for the next second (a command file without its marker would block
  // the exchange for good, so it goes too).
  if (!platform::WriteFileAtomic(a.m_strDownloaderCommandFile, platform::Utf8ToGb18030(m_strDownloaderCommand)))
    return;
  if (!platform::WriteFileAtomic(a.m_strDownloaderCommandMark, "")) {
    platform::RemoveFile(a.m_strDownloaderCommandFile);
    return;
  }
  if (next) next->clear();
}

void CMainFrame::ReadDownloaderCommand() {
  CQuillmereApp& a = theApp;
  // The reply folder is looked into again only after the downloader changed an entry there
  // (or while a reply found earlier is still waiting to be read).
  if (m_replyFolderWatch.TakeChanged(platform::FolderOf(a.m_strDownloaderReplyFile))) m_bReplyMayBeThere = true;
  if (!m_bReplyMayBeThere) return;
  if (!platform::FileExists(a.m_strDownloaderReplyFile)) {
    m_bReplyMayBeThere = false;
    return;
  }
  auto bytes = platform::ReadFileBytes(a.m_strDownloaderReplyFile);
  if (!bytes) return;  // left for the next second
  std::string text = platform::Gb18030ToUtf8(*bytes);
  m_strDownloaderReply = text.substr(0, text.find('\n'));
  platform::RemoveFile(a.m_strDownloaderReplyFile);
  // A download line the downloader refused never produces progress: the download-and-play
  // watch would wait for ever.
  if (m_strDownloaderReply.find(" refused") != std::string::npos && IsTimerRunning(1400)) {
    KillTimer(1400);
    ShowPlayStatusText("下载失败");
    a.PostUserMessageCode(1, "下载失败！下载程序不接受这个网络地址。", 5);
  }
}

// Playing a network file while the downloader still fetches it: the downloader's progress
// records, the download text, how much of the file is ready, whether playback may go on,
// buffering, and the two download modes.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/line_table.h"

namespace {

constexpr const char* kZeroDownloadText = "速度:0000 KB/s 进度:0000%";

// A record's number: the file name before ".data", all digits; -1 for anything else.
long long RecordNumber(const std::string& name) {
  if (!platform::EndsWith(name, ".data") || name.size() <= 5) return -1;
  std::string digits = name.substr(0, name.size() - 5);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoll(digits.c_str());
}

std::uint64_t ParseUnsigned(const std::string& line) {
  long long v = platform::ParseLeadingInt(line);
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// The percent field, already cut to its first five characters, as a whole number: "45.67" is
// 45, "9.5" is 9, "100" is 100. Only decimal text from 0 to 100 is a percent; "nan", "inf",
// "1e30" or a half-written field mean the record is not complete yet.
std::optional<int> ParsePercentField(const std::string& field) {
  const std::size_t dot = field.find('.');
  const std::string whole = field.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : field.substr(dot + 1);
  auto digitsOnly = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || !digitsOnly(whole) || !digitsOnly(fraction)) return std::nullopt;
  const int value = std::atoi(whole.c_str());  // at most five digits: no overflow
  if (value > 100) return std::nullopt;
  return value;
}

// What the downloader's cause word (a record's line 13) says, in a few words; empty for a cause
// the frame does not know.
std::string CausePhrase(const std::string& cause) {
  static const std::pair<const char*, const char*> kPhrases[] = {
      {"disk-full", "磁盘空间已满"},
      {"cannot-write", "无法写入下载的文件"},
      {"not-found", "服务器上没有这个文件"},
      {"broken-off", "服务器中断了传输"},
      {"stalled", "服务器停止了响应"},
      {"no-connection", "无法连接服务器"},
      {"changed", "服务器上的文件在下载时一再改变"},
  };
  for (const auto& [word, phrase] : kPhrases)
    if (cause == word) return phrase;
  // "http-403": another status, named by its number.
  if (cause.size() == 8 && platform::StartsWith(cause, "http-") &&
      cause.find_first_not_of("0123456789", 5) == std::string::npos && cause[5] >= '1' && cause[5] <= '5')
    return "服务器拒绝了请求（HTTP " + cause.substr(5) + "）";
  return {};
}

// The word to the learner on a failed download: before its file was played ("下载失败！..."),
// or of the file being played ("下载未完成：...").
std::string FailureText(const std::string& cause, bool played) {
  const std::string phrase = CausePhrase(cause);
  const std::string check = "请检查网络地址和网络连接";
  if (played) return "下载未完成：" + (phrase.empty() ? check : phrase) + "。";
  if (phrase.empty()) return "下载失败！" + check + "。";
  if (cause == "no-connection") return "下载失败！" + phrase + "，" + check + "。";
  return "下载失败！" + phrase + "。";
}

}  // namespace

std::string CMainFrame::FindDownloaderDataFile() {
  CQuillmereApp& a = theApp;
  // The choice depends on the records' names alone: it stands until an entry of the folder
  // changes.
  if (!m_recordFolderWatch.TakeChanged(a.m_strDownloaderDataDir)) return m_strRecordFound;
  m_strRecordFound = ScanDownloaderDataFolder();
  return m_strRecordFound;
}

std::string CMainFrame::ScanDownloaderDataFolder() {
  CQuillmereApp& a = theApp;
  // Records are read from the record folder itself: anything in a sub-folder is not one.
  long long smallest = -1;
  std::size_t records = 0;
  for (const auto& e : platform::ListDirectory(a.m_strDownloaderDataDir)) {
    if (e.isDirectory) continue;
    long long n = RecordNumber(e.name);
    if (n < 0) continue;
    ++records;
    if (n < 10000000 && (smallest < 0 || n < smallest)) smallest = n;
  }
  // A record is read only while a later one exists: the last may still be written.
  if (records < 2 || smallest < 0) return {};
  return a.m_strDownloaderDataDir + std::to_string(smallest) + ".data";
}

void CMainFrame::UpdateDownloadProgress() {
  CQuillmereApp& a = theApp;
  const std::string path = FindDownloaderDataFile();
  a.m_strDownloaderDataFile = path;
  auto show = [&](const std::string& text) {
    SetStatusElementText(ID_STATUS_DOWNLOAD, text);
    a.m_strDownloadText = text;
  };
  if (path.empty() || !platform::FileExists(path)) {
    if (++m_nMissingRecordTicks > 5) m_nDlActive = 0;
    show(kZeroDownloadText);
    return;
  }
  m_nMissingRecordTicks = 0;
  if (m_nStaleRecordTicks >= 0) {
    --m_nStaleRecordTicks;
    platform::RemoveFile(path);
    return;
  }
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) return;  // not readable now: read again at the next heartbeat
  m_arrDlRecordLines.clear();
  const std::string text = platform::Gb18030ToUtf8(*bytes);
  for (std::string_view line : subtitles::SplitLines(text)) m_arrDlRecordLines.push_back(platform::TrimAscii(line));
  const auto& l = m_arrDlRecordLines;
  if (l.size() < 10) return;  // incomplete: read again at the next heartbeat
  const std::optional<int> percent = ParsePercentField(l[4].substr(0, 5));
  if (!percent) return;  // incomplete: read again at the next heartbeat

  m_strDlFilePath = l[0];
  a.m_nDownloadKind = a.GetMediaKind(a.MediaPathOfUnfinished(m_strDlFilePath));
  a.m_strDlField1 = l[1];
  a.m_nDownloadFileSize = ParseUnsigned(l[1]);
  a.m_strDlField4 = l[4].substr(0, 5);
  a.m_nDownloadPercent = *percent;
  a.m_strDlField5 = l[5];
  m_nDlState = static_cast<int>(platform::ParseLeadingInt(l[7]));
  m_nDlActive = static_cast<int>(platform::ParseLeadingInt(l[8]));
  m_strDlTaskId = l[9];
  m_strDlCause = l.size() > 12 ? l[12] : std::string();

  m_nReadyBytes = 0;
  for (std::size_t i = 10; i + 1 < l.size(); ++i) {
    std::uint64_t x = ParseUnsigned(l[i]);
    if (x < ParseUnsigned(l[i + 1])) {
      m_nReadyBytes = x;
      break;
    }
  }

  const long long speed = std::max(0LL, platform::ParseLeadingInt(l[5])) / 1024;
  std::string info = "速度:" + std::to_string(speed) + " KB/s 进度:";
  // Only a whole file counts as complete: the percent reads 100 once every byte is there,
  // and a download that fails short of it is still watched, and reported.
  if (a.m_nDownloadPercent >= 100) {
    info = "速度:0 KB/s 进度:100%";
    a.m_strPlayingDownload.clear();
  } else {
    info += a.m_strDlField4 + "%";
  }
  if (m_nDlActive == 0) {
    if (++m_nDlIdleTicks >= 10) info = kZeroDownloadText;
  } else {
    m_nDlIdleTicks = 0;
  }
  show(info);
  platform::RemoveFile(path);

  const bool played = !m_strPlayedTaskId.empty() && m_strDlTaskId == m_strPlayedTaskId;
  if (played) FollowPlayedDownload(m_strDlFilePath);
  // A transfer that broke off or stalled is tried again: said once each time, while the
  // learner waits for the download.
  const bool retrying = m_nDlState == kDlTaskRetrying;
  if (retrying && !m_bDlRetrying && (IsTimerRunning(1400) || (played && !a.m_strPlayingDownload.empty()))) {
    const std::string phrase = CausePhrase(m_strDlCause);
    a.PostUserMessageCode(2, (phrase.empty() ? std::string("网络连接中断") : phrase) + "，正在重新连接......", 5);
  }
  m_bDlRetrying = retrying;
  // A failed download of the file being played ends its watch, with a word to the learner.
  if (m_nDlState == kDlTaskFailed && !a.m_strPlayingDownload.empty() && played) ReportDownloadFailure();
}

void CMainFrame::FollowPlayedDownload(const std::string& path) {
  CQuillmereApp& a = theApp;
  const std::string old = m_strPlayedDownloadPath;
  if (old.empty() || path.empty() || path == old || !platform::FileExists(path)) return;
  m_strPlayedDownloadPath = path;
  auto follow = [&](std::string& name) {
    if (name != old) return false;
    name = path;
    return true;
  };
  if (follow(a.m_strMediaFile)) {
    a.m_strMediaName = platform::FileNameOf(path);
    if (CQuillmereDoc* doc = a.GetDocument()) doc->SetTitle(a.m_strMediaName);
    OnUpdateFrameTitle();
  }
  follow(a.m_strFetchMediaFile);
  follow(m_strLocalFile);
  follow(m_strFailedDownloadPath);
  for (std::string& entry : a.m_arrLocalPlaylist) follow(entry);
  // The play history reopens the file by the name it has now: the unfinished one is gone. The
  // old entry goes only once the new one is saved.
  const std::string oldKey = platform::FileNameOf(old);
  a.LoadKeyTable(a.m_strHistoryTable, oldKey);
  if (a.m_arrHistoryRows.size() >= 6 && a.m_arrHistoryRows[1] == old &&
      a.SaveKeyRecord(a.m_strHistoryTable, platform::FileNameOf(path), path))
    a.DeleteKeyRecord(a.m_strHistoryTable, oldKey);
}

void CMainFrame::CatchUpWithPlayedDownload() {
  if (m_strPlayedTaskId.empty() || m_strPlayedDownloadPath.empty() || platform::FileExists(m_strPlayedDownloadPath))
    return;
  CQuillmereApp& a = theApp;
  std::vector<long long> numbers;
  for (const auto& e : platform::ListDirectory(a.m_strDownloaderDataDir))
    if (!e.isDirectory && RecordNumber(e.name) >= 0) numbers.push_back(RecordNumber(e.name));
  std::sort(numbers.rbegin(), numbers.rend());
  for (long long n : numbers) {
    auto bytes = platform::ReadFileBytes(a.m_strDownloaderDataDir + std::to_string(n) + ".data");
    if (!bytes) continue;
    const std::string text = platform::Gb18030ToUtf8(*bytes);
    std::vector<std::string> lines;
    for (std::string_view line : subtitles::SplitLines(text)) {
      lines.push_back(platform::TrimAscii(line));
      if (lines.size() == 10) break;
    }
    if (lines.size() < 10 || lines[9] != m_strPlayedTaskId) continue;
    FollowPlayedDownload(lines[0]);
    return;
  }
}

void CMainFrame::ReportDownloadFailure() {
  CQuillmereApp& a = theApp;
  KillTimer(1400);
  KillTimer(1500);
  if (m_strFailedTaskId == m_strDlTaskId) return;
  m_strFailedTaskId = m_strDlTaskId;
  const bool played = !m_strPlayedTaskId.empty() && m_strDlTaskId == m_strPlayedTaskId;
  a.m_strPlayingDownload.clear();
  a.m_bNetBuffering = 0;
  if (a.m_strPlayState == "OnBuffering") a.m_strPlayState = "OnPause";
  // The downloader names the cause; the learner is told it, and a file being played is no
  // longer taken for whole: it plays what arrived and stops there.
  if (played) m_strFailedDownloadPath = m_strPlayedDownloadPath;
  m_strDownloadFailureText = FailureText(m_strDlCause, played);
  ShowPlayStatusText(played ? "下载未完成" : "下载失败");
  a.PostUserMessageCode(1, m_strDownloadFailureText, 5);
}

void CMainFrame::StopAtEndOfFailedDownload() {
  CQuillmereApp& a = theApp;
  if (m_pPlayer && m_pPlayer->GetState() == 3) m_pPlayer->Pause();
  a.m_strPlayState = "OnPause";
  ShowPlayStatusText("下载未完成");
  a.PostUserMessageCode(1, m_strDownloadFailureText, 5);
}

std::uint64_t CMainFrame::GetBufferMargin() {
  CQuillmereApp& a = theApp;
  if (a.m_nMediaLength <= 10000) return 20971520;
  return a.m_nDownloadFileSize / 60;
}

bool CMainFrame::CanPlayTo(long long t) {
  CQuillmereApp& a = theApp;
  if (m_pPlayer && m_pPlayer->GetTime() < 3000) return true;
  if (!m_pPlayer || m_pPlayer->GetLength() < 1000) return true;
  if (a.m_strDlField4 == "100") return true;
  if (a.m_nMediaLength > 1000 && static_cast<std::uint64_t>(t) + 15000 > static_cast<std::uint64_t>(a.m_nMediaLength))
    return true;
  const std::uint64_t needed =
      a.m_nMediaLength > 0 ? a.m_nDownloadFileSize * static_cast<std::uint64_t>(std::max(0LL, t)) /
                                 static_cast<std::uint64_t>(a.m_nMediaLength)
                           : 0;
  return m_nReadyBytes >= needed + GetBufferMargin();
}

void CMainFrame::EnterBuffering() {
  theApp.m_strPlayState = "OnBuffering";
  if (m_pPlayer && m_pPlayer->GetState() == 3) m_pPlayer->Pause();
  ShowPlayStatusText("正在缓冲...");
}

void CMainFrame::RestartPlayback() { ReopenCurrentMedia(); }

void CMainFrame::OnDownloaderPlay() { theApp.m_strPlayWhileDownload = "true"; }

void CMainFrame::OnDownloadDownload() {
  KillTimer(1400);
  theApp.m_strPlayWhileDownload.clear();
}

void CMainFrame::RegisterHubCommands() {
  AddCommand(ID_DOWNLOADER_PLAY, [this] { OnDownloaderPlay(); });
  AddUpdate(ID_DOWNLOADER_PLAY,
            [](platform::CmdUI& ui) { ui.SetCheck(platform::Gb18030Length(theApp.m_strPlayWhileDownload) > 1); });
  AddCommand(ID_DOWNLOAD_DOWNLOAD, [this] { OnDownloadDownload(); });
  AddUpdate(ID_DOWNLOAD_DOWNLOAD, [](platform::CmdUI& ui) { ui.SetCheck(theApp.m_strPlayWhileDownload.empty()); });
}

// The frame's subtitle-package fetch (single and batch) and its update check.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QMetaObject>

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "net/package_store.h"
#include "net/updatedlg.h"
#include "platform/hosts.h"
#include "platform/paths.h"

std::string CMainFrame::PackageUrl(const std::string& key) {
  const std::string host = platform::HostValue("PackageHost");
  if (host.empty() || key.empty()) return {};
  std::string url = "http://" + host + "/subtitles/tmpfoldername/tmpfilename.jpg";
  url.replace(url.find("tmpfoldername"), 13, key.substr(0, 1));
  url.replace(url.find("tmpfilename"), 11, key);
  return url;
}

void CMainFrame::FetchSubtitles() {
  CQuillmereApp& a = theApp;
  const std::string script = a.ScriptPathForMedia(a.m_strFetchMediaFile);
  if (platform::FileExists(script)) {
    a.m_strDataFile = script;
    return;
  }
  // A new single fetch ends the one before: the package file is about to be reused.
  if (m_dlgUpdate) m_dlgUpdate->CancelFetch(false);
  a.m_strPackageKey = m_fileSha1.HashFileHead(a.m_strFetchMediaFile, a.m_strSha1File, a.m_strSha1File2);
  // The store answers first, from a worker (a package may be large); OnStoreAnswer goes on
  // to the host when it has none.
  if (m_wndDetailWordPane && m_dlgUpdate && !a.m_strPackageKey.empty()) {
    FetchJob job;
    job.media = a.m_strFetchMediaFile;
    job.key = a.m_strPackageKey;
    job.packageFile = a.m_strTmpPackage;
    job.target = script;
    m_dlgUpdate->StartStoreLookUp(job, a.m_strSubtitleDir, a.m_strSubtitleStore);
    return;
  }
  FetchSubtitlesFromHost();
}

void CMainFrame::FetchSubtitlesFromHost() {
  CQuillmereApp& a = theApp;
  a.m_strSubtitlePackageUrl = PackageUrl(a.m_strPackageKey);
  if (CheckSubtitleUrl() == 1) {
    a.m_strPackageReady.clear();
    m_nPackageWaitTicks = 0;
    SetTimer(2600, 1000);
  }
}

int CMainFrame::CheckSubtitleUrl() {
  CQuillmereApp& a = theApp;
  // An empty key or host sends nothing: there is no package.
  if (a.m_strSubtitlePackageUrl.empty() || !m_dlgUpdate) {
    // Answered like a host's "no package": after the caller's step, on the UI thread.
    FetchJob none;
    none.media = a.m_strFetchMediaFile;
    QMetaObject::invokeMethod(this, [this, none] { OnNoPackage(none); }, Qt::QueuedConnection);
    return 0;
  }
  m_dlgUpdate->DownloadSubtitlePackage();
  return 1;
}

int CMainFrame::CheckSubtitleUrlQuiet(const std::string& url) {
  CQuillmereApp& a = theApp;
  if (url.empty() || !m_dlgUpdate) return 0;
  FetchJob job;
  job.batch = true;
  job.media = m_strBatchMedia;
  job.key = m_strBatchPackageKey;
  job.packageFile = BatchPackageFile(a.m_strTmpPackage);
  job.target = a.ScriptPathForMedia(job.media);
  job.url = url;
  m_dlgUpdate->StartFetch(job);
  return 1;
}

void CMainFrame::FetchNextBatchSubtitles(const std::string& mediaPath) {
  CQuillmereApp& a = theApp;
  m_strBatchMedia = mediaPath;
  m_strBatchPackageKey = m_fileSha1.HashFileHead(mediaPath, a.m_strSha1File, a.m_strSha1File2);
  if (m_wndDetailWordPane && m_dlgUpdate && !m_strBatchPackageKey.empty()) {
    FetchJob job;
    job.batch = true;
    job.media = mediaPath;
    job.key = m_strBatchPackageKey;
    job.packageFile = BatchPackageFile(a.m_strTmpPackage);
    job.target = a.ScriptPathForMedia(mediaPath);
    m_dlgUpdate->StartStoreLookUp(job, a.m_strSubtitleDir, a.m_strSubtitleStore);
    return;
  }
  FetchBatchSubtitlesFromHost(mediaPath);
}

void CMainFrame::FetchBatchSubtitlesFromHost(const std::string& mediaPath) {
  CQuillmereApp& a = theApp;
  a.m_strSubtitlePackageUrl = PackageUrl(m_strBatchPackageKey);
  if (CheckSubtitleUrlQuiet(a.m_strSubtitlePackageUrl) == 1) {
    if (m_dlgUpdate) m_dlgUpdate->m_strBatchPackageReady.clear();
    m_nBatchWaitTicks = 0;
    SetTimer(3400, 1000);
    return;
  }
  FetchJob none;
  none.batch = true;
  none.media = mediaPath;
  QMetaObject::invokeMethod(this, [this, none] { OnNoPackage(none); }, Qt::QueuedConnection);
}

void CMainFrame::OnStoreAnswer(const FetchJob& job, bool found) {
  CQuillmereApp& a = theApp;
  a.m_strTmpScript = found ? job.target : std::string();
  if (job.batch) {
    if (!found) return FetchBatchSubtitlesFromHost(job.media);
    ++m_nBatchIndex;
    SetTimer(3300, 1000);
    return;
  }
  if (!WantsPackage(job)) return;  // another media is being opened or plays by now
  if (!found) return FetchSubtitlesFromHost();
  if (IsTimerRunning(2300))
    a.m_strDataFile = job.target;  // the open's wait loads it
  else
    LoadLateLesson(job.target);
}

void CMainFrame::OnNoPackage(const FetchJob& job) {
  CQuillmereApp& a = theApp;
  if (job.batch) {
    KillTimer(3400);
    a.PostUserMessageCode(1, a.FileNameFromPath(job.media) + "----没有匹配到字幕！", 5);
    ++m_nBatchIndex;
    SetTimer(3300, 3000);
    return;
  }
  KillTimer(2600);
  if (!WantsPackage(job)) return;  // another media is being opened or plays by now
  a.PostUserMessageCode(1, "没有匹配到字幕文件！", 3);
  a.m_strDataFile = a.m_strBlankScript;
  a.m_strMediaFile = a.m_strFetchMediaFile;
  a.m_nSubtitleMode = 1;
  a.m_bSubtitlesLoaded = 0;
}

void CMainFrame::OnPackageFailed(const FetchJob& job, bool messageShown) {
  CQuillmereApp& a = theApp;
  if (!job.batch && !WantsPackage(job)) {  // the learner has left its media
    KillTimer(2600);
    return;
  }
  if (!messageShown) a.PostUserMessageCode(1, "下载字幕文件失败！", 5);
  if (job.batch) {
    KillTimer(3400);
    ++m_nBatchIndex;
    SetTimer(3300, 3000);
    return;
  }
  KillTimer(2600);
  if (job.media == a.m_strFetchMediaFile && !(platform::FileExists(a.m_strDataFile))) a.m_strDataFile = a.m_strBlankScript;
}

bool CMainFrame::WantsPackage(const FetchJob& job) const {
  const CQuillmereApp& a = theApp;
  return job.media == a.m_strFetchMediaFile && (IsTimerRunning(2300) || a.m_strMediaFile == job.media);
}

void CMainFrame::OnPackagePlaced(const FetchJob& job) {
  if (IsTimerRunning(2300) || !WantsPackage(job)) return;  // the open's wait loads it
  LoadLateLesson(job.target);
}

void CMainFrame::LoadLateLesson(const std::string& lesson) {
  CQuillmereApp& a = theApp;
  a.m_strDataFile = lesson;
  a.m_bSubtitlesLoaded = 1;
  // Read off the window's thread (once the write worker is through with the file); the overlay
  // and the word come when its lines do.
  LoadCurrentSubtitles([this, lesson] {
    CQuillmereApp& a = theApp;
    if (a.m_strDataFile != lesson) return;  // refused, and said so
    // The overlay for the playing media, as at an open (after its first picture, if still to come).
    if (LessonOverlayDue()) SetTimer(200, 0);
    a.PostUserMessageCode(3, "字幕文件下载完成，已显示字幕。", 5);
  });
}

// ---- Update check -----------------------------------------------------------------------------

std::string CMainFrame::ResolveServerAddress() {
  const std::string host = platform::HostValue("UpdateHost");
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
  char text[INET_ADDRSTRLEN] = {};
  const bool ok = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(res);
  return ok && text[0] ? std::string(text) : std::string("Not available");
}

void CMainFrame::OnUpdateSoft() { SetTimer(1800, 1000); }

bool CMainFrame::CheckForUpdate() {
  if (m_dlgUpdate) m_dlgUpdate->StartManualUpdateCheck();
  return false;
}

void CMainFrame::OnManualUpdateResult(int result) {
  CQuillmereApp& a = theApp;
  switch (result) {
    case CUpdateDlg::kNotConnected: a.PostUserMessage("您的电脑没有联网，不能更新！", "error", 5000); break;
    case CUpdateDlg::kNoAddress: a.PostUserMessage("获取服务器IP失败，请稍后再更新！", "error", 5000); break;
    case CUpdateDlg::kNoProductId: a.PostUserMessage("获取产品ID失败，不能更新！", "error", 5000); break;
    case CUpdateDlg::kServerError: a.PostUserMessage("无法建立与服务器连接，不能更新！", "error", 5000); break;
    case CUpdateDlg::kNoUpdate: a.PostUserMessageCode(3, "您的软件不需要更新。", 5); break;
    case CUpdateDlg::kUpdate:
      a.PostUserMessageCode(3, "检测到软件有可更新项，正在更新......", 5);
      SendCommandToDownloader("OrvelSoftUpdate: ");  // started hidden first when not running
      break;
    // No answer, a refused connection or a reply broken off: the learner who asked is told,
    // rather than left waiting for a word that never comes.
    case CUpdateDlg::kRequestFailed: a.PostUserMessage("无法连接到更新服务器，请稍后再更新！", "error", 5000); break;
    default: break;
  }
}

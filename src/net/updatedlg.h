// The hidden worker window: network work runs on worker threads that only post
// WM_DOWNLOAD_PROGRESS here; this window decides on the UI thread when a download is complete,
// and its timer 500 unpacks a subtitle package beside its media.
//
// A subtitle fetch is a job fixed at its start {id, media, key, package file, target}: one
// single job (opening a media) and one batch job at most; a new job of a kind cancels the old.
// A job first asks the package store on a worker; when the store has no package, the next job
// of the kind tests that the package exists on the host, then downloads it into a ".part"
// file that is renamed when complete. Each worker owns a copy of its request and a cancel flag.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/shared_types.h"
#include "platform/window_messages.h"
#include "platform/window_timers.h"


struct DownloadRequest {
  std::string url;
  std::string localPath;
};

struct FetchJob {
  int id = 0;
  bool batch = false;
  std::string media;
  std::string key;
  std::string packageFile;
  std::string target;  // the media's .script
  std::string url;
};

// The longest a package download may take, however steadily its bytes trickle in.
constexpr int kPackageDownloadLimitMinutes = 2;

// Time-outs of the requests (tests shorten them).
struct NetTimeouts {
  int connectMs = 10000;
  int checkMs = 15000;
  int stallMs = 30000;
  int downloadMs = kPackageDownloadLimitMinutes * 60 * 1000;
};

class CUpdateDlg : public QObject, public platform::WindowTimers, public platform::WindowMessageTarget {
  Q_OBJECT

 public:
  CUpdateDlg();
  ~CUpdateDlg() override;

  // ---- Subtitle packages ----
  // Looks the job's media up in the package store on a worker, which unpacks its package
  // into the job's target; a running job of the same kind is cancelled. The store's messages
  // are shown and the answer goes to onStoreAnswer, on the user-interface thread.
  int StartStoreLookUp(FetchJob job, const std::string& subtitleDir, const std::string& mainStore);
  // Starts the job's existence test and download on a worker; a running job of the same
  // kind is cancelled. Returns the job's id.
  int StartFetch(FetchJob job);
  // Ends the running job of a kind: it reports nothing more and its package is not unpacked,
  // neither later nor by an unpacking already under way.
  void CancelFetch(bool batch);
  // Whether the single job is still under way: looking in the stores, asking the host,
  // downloading, or its package waiting to be unpacked or being unpacked.
  bool FetchUnderWay() const;
  // The single fetch of theApp's current package (URL m_strSubtitlePackageUrl, media
  // m_strFetchMediaFile, key m_strPackageKey, into m_strTmpPackage); kind 14.
  int DownloadSubtitlePackage();
  // A plain download on a worker (no existence test); returns 1.
  int StartDownload(const std::string& url, const std::string& localPath);

  // WM_DOWNLOAD_PROGRESS: a code (1..100, both values equal) or bytes received so far and the
  // reply's Content-Length. Returns 0.
  int OnDownloadProgress(std::intptr_t wParam, std::intptr_t lParam);
  // Starts unpacking the completed jobs' packages on workers (timer 500); each result comes
  // back as a message.
  void UnpackCompletedPackages();

  int ExtractPackage(const std::string& packagePath);
  int UnzipTempPackage();
  static std::int64_t GetFileSize(const std::string& path);

  // ---- Update checks ----
  // The automatic check at start-up: resolves the update host (the address lands in
  // theApp.m_strServerIp) and compares the description's size with m_strLocalUpdateSize.
  int StartUpdateCheck(const std::string& ignored1, const std::string& ignored2);
  // The manual check; its outcome comes back to onManualUpdateResult on the UI thread.
  int StartManualUpdateCheck();
  enum ManualResult { kNotConnected = 1, kNoAddress, kNoProductId, kServerError, kNoUpdate, kUpdate, kRequestFailed };

  // ---- Rules of the replies ----
  // A status whose text begins with "40", "41" or "50".
  static bool IsRefusedStatus(long status);
  // Whether a package exists by its check reply.
  static bool PackageReplyExists(long status, const std::string& contentLength);
  // Equal sizes (after trimming) mean no update.
  static bool UpdateSizesDiffer(const std::string& contentLength, const std::string& localSize);
  // "Agent" and the milliseconds since boot.
  static std::string MakeUserAgent();

  // What a worker reports; it runs on the calling thread (tests call it directly).
  using Report = std::function<void(const std::string& what, std::int64_t w, std::int64_t l)>;
  static void RunFetch(const FetchJob& job, bool checkFirst, const NetTimeouts& t, const std::atomic<bool>& cancel,
                       const Report& report);

  NetTimeouts m_timeouts;
  int m_nKind = 0;
  std::string m_strRelayKeyword;
  std::string m_strExtractTarget;
  // The batch job's ready flag ("true" once its package is unpacked); the single job's is
  // theApp.m_strPackageReady.
  std::string m_strBatchPackageReady;
  FetchJob m_readySingle;  // the jobs whose packages were unpacked last
  FetchJob m_readyBatch;
  std::vector<std::pair<std::int64_t, std::int64_t>> m_arrProgress;  // reports seen (tests read them)

  // Answers handled by the frame. found: the store's package made the job's target.
  std::function<void(const FetchJob&, bool found)> onStoreAnswer;
  std::function<void(const FetchJob&)> onNoPackage;
  // messageShown: a more precise message than the download failure is already queued.
  std::function<void(const FetchJob&, bool messageShown)> onFailed;
  std::function<void(int result)> onManualUpdateResult;
  // The single job's package is placed beside its media only while this answers true (the
  // frame: the media is being opened or plays); one no longer wanted is dropped unplaced and
  // says nothing. Unset: always.
  std::function<bool(const FetchJob&)> isWanted;
  // The single job's package is placed beside its media (theApp.m_strPackageReady is set).
  std::function<void(const FetchJob&)> onPlaced;

 protected:
  void OnTimer(int id) override;
  void OnWindowMessage(const platform::WindowMessage& message) override;
  bool event(QEvent* e) override;

 private:
  struct Mailbox {
    std::mutex mutex;
    QObject* target = nullptr;
  };
  // Posts to the window while it lives; workers hold the mailbox, never the window.
  static void Post(const std::shared_ptr<Mailbox>& box, int jobId, const std::string& what, std::int64_t w, std::int64_t l);
  void Relay(const std::string& keyword);
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;
  struct Completed {
    FetchJob job;
    CancelFlag cancel;
  };
  const FetchJob* JobById(int id) const;
  void Unpack(const Completed& done);
  void OnUnpacked(int jobId, int result);

  std::shared_ptr<Mailbox> m_mailbox;
  int m_nNextJobId = 1;
  FetchJob m_single;
  FetchJob m_batch;
  CancelFlag m_cancelSingle;
  CancelFlag m_cancelBatch;
  int m_nMessageJob = 0;
  std::vector<Completed> m_completed;
  std::map<int, FetchJob> m_unpacking;  // by job id, while a worker unpacks
};

/*
 * Runs subtitle fetches, package-store look-ups and update checks on detached threads and applies
 * their answers on the window's own thread. A fetch goes through StartFilling into RunFetch, whose
 * reports travel by Post to OnWindowMessage; a report of two equal values above 100 queues the
 * job, timer 500 hands it to Unpack, and a second worker's answer ends in OnUnpacked. Threads
 * share the mailbox, whose mutex guards the window pointer, and one cancel flag per job, which is
 * set under the same mutex as the placing of files. A job's slot has to be cancelled before a new
 * job and its flag go in.
 */
#include "net/updatedlg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QWidget>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/quillmere.h"
#include "core/shared_types.h"
#include "net/archive.h"
#include "net/archive_reader.h"
#include "net/package_store.h"
#include "platform/hosts.h"
#include "platform/http.h"
#include "platform/paths.h"

namespace {

// A backward search from position 0 can match at the start alone, so a long string is not scanned.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// A worker puts a finished file in place (the downloaded package, the unpacked .script) only
// while its job is not cancelled, and cancelling waits for a put under way: once a job is
// cancelled, none of its files appears any more.
std::mutex g_putMutex;

// put runs with the lock held, so it must be short and must not call Cancel or this function
// again: the mutex is not recursive. One mutex serves all jobs, so a slow put of one job also
// delays cancelling another, which happens on the window's thread.
bool PutUnlessCancelled(const std::atomic<bool>& cancel, const std::function<bool()>& put) {
  std::lock_guard<std::mutex> lock(g_putMutex);
  return !cancel && put();
}

// The gate holds a share of the flag, so the flag stays valid after the window has dropped its own
// share or has gone.
SubtitlePackageStore::PutGate GateOf(const std::shared_ptr<std::atomic<bool>>& cancel) {
  return [cancel](const std::function<bool()>& put) { return PutUnlessCancelled(*cancel, put); };
}

// A null flag means that no job of the kind was started or that it was cancelled before.
void Cancel(const std::shared_ptr<std::atomic<bool>>& flag) {
  if (!flag) return;
  // Without the lock, a put that had already read the flag as false could still rename its file
  // after this call returned.
  std::lock_guard<std::mutex> lock(g_putMutex);
  *flag = true;
}

// The first IPv4 address of a host name, "" when it has none.
std::string ResolveIpv4(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  // AF_INET makes the cast to sockaddr_in below valid; SOCK_STREAM keeps the resolver from listing
  // the same address once per socket type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  const bool ok = inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(res);
  // The fallback text has no dot, and both update checks test for a dot, so they treat it as no
  // address.
  return ok ? std::string(text) : std::string("Not available");
}

// With port 8080 and code 7 the part after the address is ":8080/update/7/update.data"; with no
// port set the colon goes too, and the scheme's default port applies.
std::string UpdateUrl(const std::string& ip, const std::string& code) {
  const std::string port = platform::HostValue("UpdatePort");
  return "http://" + ip + (port.empty() ? "" : ":" + port) + "/update/" + code + "/update.data";
}

// Unpacks every entry of the package under its stored name into the package's folder; 0 when
// the package cannot be opened.
int UnpackBeside(const std::string& package) {
  ArchiveHandle h = OpenArchive(package.c_str(), nullptr);
  if (!h) return 0;
  // ExtractEntry below gets the stored name alone, so the folder has to be set on the handle
  // before the loop.
  SetExtractBaseDir(h, platform::FolderOf(package).c_str());
  ArchiveEntry e;
  // Index -1 asks about the archive itself: the index that comes back is the number of entries,
  // not a position.
  GetArchiveEntry(h, -1, &e);
  const int count = e.index;
  for (int i = 0; i < count; ++i) {
    GetArchiveEntry(h, i, &e);
    ExtractEntry(h, i, e.name);
  }
  CloseArchive(h);
  return 1;
}

}  // namespace

CUpdateDlg::CUpdateDlg() : m_mailbox(std::make_shared<Mailbox>()) { m_mailbox->target = this; }

// The threads are detached and not joined, so closing the window does not wait for a request.
// Taking the mailbox mutex lets a Post under way finish before the pointer is cleared. That mutex
// is released before Cancel takes the other one, and Cancel may wait for a file being put in
// place.
CUpdateDlg::~CUpdateDlg() {
  // Workers still running post nowhere from now on, and stop at their next progress call.
  {
    std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->target = nullptr;
  }
  Cancel(m_cancelSingle);
  Cancel(m_cancelBatch);
}

bool CUpdateDlg::event(QEvent* e) { return HandleWindowMessageEvent(e) || QObject::event(e); }

void CUpdateDlg::Post(const std::shared_ptr<Mailbox>& box, int jobId, const std::string& what, std::int64_t w,
                      std::int64_t l) {
  // The lock covers both the test and the posting; otherwise the window could be destroyed between
  // them. A job id of 0 marks a message that belongs to no fetch.
  std::lock_guard<std::mutex> lock(box->mutex);
  if (!box->target) return;
  platform::WindowMessage m;
  m.id = WM_DOWNLOAD_PROGRESS;
  m.text1 = std::to_string(jobId);
  m.text2 = what;
  m.wParam = static_cast<std::intptr_t>(w);
  m.lParam = static_cast<std::intptr_t>(l);
  platform::PostWindowMessage(box->target, std::move(m));
}

// ---- Rules ------------------------------------------------------------------------------------

bool CUpdateDlg::IsRefusedStatus(long status) {
  // The test works on the digits as text: 404, 416 and 503 are refused, while 200, 302 and 429
  // pass.
  const std::string s = std::to_string(status);
  return StartsWith(s, "40") || StartsWith(s, "41") || StartsWith(s, "50");
}

// A reply without a length passes here, since "" differs from the placeholder's size; RunFetch
// demands a length later, from the download's own reply.
bool CUpdateDlg::PackageReplyExists(long status, const std::string& contentLength) {
  if (IsRefusedStatus(status)) return false;
  return platform::TrimBlanks(contentLength) != "26808";  // the host's placeholder
}

// The sizes are compared as text and only the header is trimmed, so localSize must come without
// blanks. Two empty texts count as equal, which means no update.
bool CUpdateDlg::UpdateSizesDiffer(const std::string& contentLength, const std::string& localSize) {
  return platform::TrimBlanks(contentLength) != localSize;
}

std::string CUpdateDlg::MakeUserAgent() {
  // The boot clock also counts time spent suspended. For example, 12 s and 345678901 ns give 12 *
  // 1000 + 345, so "Agent12345".
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const long ms = static_cast<long>(static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
  char agent[40];
  std::snprintf(agent, sizeof agent, "Agent%ld", ms);
  return agent;
}

// ---- Workers ----------------------------------------------------------------------------------

void CUpdateDlg::RunFetch(const FetchJob& job, bool checkFirst, const NetTimeouts& t, const std::atomic<bool>& cancel,
                          const Report& report) {
  // A job that is not cancelled ends in exactly one final report: "nopackage", "failed", or
  // "progress" with two equal values. Callers rely on that report to free the job's slot or to
  // start unpacking.
  if (job.url.empty() || !platform::IsConnectedFor(job.url)) return report("nopackage", 0, 0);
  if (checkFirst) {
    platform::HttpRequest check;
    check.url = job.url;
    check.userAgent = "OrvelSoft";
    check.headers = {"Pragma: no-cache", "Cache-Control: no-cache"};
    check.connectTimeoutMs = t.connectMs;
    check.totalTimeoutMs = t.checkMs;
    check.stallTimeoutMs = 0;
    const platform::HttpReply r = platform::HttpCheck(check, &cancel);
    // A cancelled check can look like a failed transfer, so this test comes before the one that
    // would report "nopackage".
    if (cancel) return;
    if (!r.transferred || !PackageReplyExists(r.status, r.contentLength)) return report("nopackage", 0, 0);
  }

  platform::HttpRequest get;
  get.url = job.url;
  get.userAgent = MakeUserAgent();
  get.headers = {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"};
  get.connectTimeoutMs = t.connectMs;
  get.stallTimeoutMs = t.stallMs;
  get.totalTimeoutMs = t.downloadMs;
  std::int64_t length = -1;
  // The whole header must be a number: "5000" gives 5000, while "50ab" or a missing header gives
  // -1, meaning unknown. An unknown length is reported as 0, which cannot equal the bytes
  // received.
  get.onHead = [&length](const platform::HttpReply& head) {
    const std::string cl = platform::TrimBlanks(head.contentLength);
    char* end = nullptr;
    const long long v = head.hasContentLength && !cl.empty() ? std::strtoll(cl.c_str(), &end, 10) : -1;
    length = (end && *end == '\0') ? v : -1;
  };
  // The partial file lies in the package's own folder, so the rename at the end stays within one
  // directory and puts the finished file in place in one step.
  const std::string part = job.packageFile + ".part";
  platform::MakeDirectories(platform::FolderOf(part));
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return report("failed", 0, 0);
  std::uint64_t total = 0;
  bool writeFailed = false;
  const platform::HttpReply r = platform::HttpGet(
      get,
      [&](const char* data, std::size_t n) {
        // With an item size of 1 the result counts bytes, so a short write, as on a full disk,
        // shows up here.
        if (std::fwrite(data, 1, n, f) != n) {
          writeFailed = true;
          return false;
        }
        // Counts up to 100 stay unreported because OnDownloadProgress reads such values as codes.
        // With a length of 5000, a total of 60 is silent, 1500 is reported as 1500 of 5000, and
        // 5000 waits for the report after the rename.
        total += n;
        // The limit is applied to the bytes received, so it also holds when the reply declares no
        // length or too small a one.
        if (total > archive::kMaxPackageBytes) return false;
        // The complete report goes out once the file is closed.
        if (total > 100 && static_cast<std::int64_t>(total) != length) report("progress", static_cast<std::int64_t>(total), length < 0 ? 0 : length);
        return true;
      },
      &cancel);
  // Closing flushes buffered bytes and can itself fail, so its result counts towards success. It
  // is a statement of its own because a short-circuited condition could skip it and leave the file
  // open.
  const bool closed = std::fclose(f) == 0;
  const std::string cl = platform::TrimBlanks(r.contentLength);
  char* end = nullptr;
  const long long declared = cl.empty() ? -1 : std::strtoll(cl.c_str(), &end, 10);
  // Success needs a declared length that matches the bytes exactly: 4999 bytes of a declared 5000
  // fail. The lower bound of 100 matches OnDownloadProgress, which would not take a smaller equal
  // pair for a finished download.
  const bool ok = !cancel && closed && !writeFailed && r.transferred && r.status >= 200 && r.status < 300 &&
                  r.hasContentLength && end && *end == '\0' && declared > 100 &&
                  static_cast<std::uint64_t>(declared) <= archive::kMaxPackageBytes &&
                  total == static_cast<std::uint64_t>(declared);
  std::error_code ec;
  // A cancel that arrives after ok was computed is still caught, because the gate reads the flag
  // again under the lock. The partial file is removed in either case, but a cancelled job reports
  // nothing.
  if (!ok || !PutUnlessCancelled(cancel, [&] { return ::rename(part.c_str(), job.packageFile.c_str()) == 0; })) {
    std::filesystem::remove(part, ec);
    if (!cancel) report("failed", 0, 0);
    return;
  }
  report("progress", static_cast<std::int64_t>(total), static_cast<std::int64_t>(total));
}

namespace {
// Starts a worker that fills a package file once the write worker has read the package the
// store saves from that file (CDetailWordPane::SavePackageFileToStore): a package is never
// saved under another media's key.
void StartFilling(const std::string& packageFile, const std::function<void()>& start) {
  // A false answer means nothing was waited for, so start runs here at once. Otherwise it may run
  // after the caller has returned, so it must hold copies and not refer to the window.
  if (!theApp.AfterWritesTo(packageFile, start)) start();
}
}  // namespace

int CUpdateDlg::StartFetch(FetchJob job) {
  job.id = m_nNextJobId++;
  // Each job gets a new flag. Resetting the old one to false would revive a worker that still
  // holds it. CancelFetch then empties the slot, so the new flag and job can be stored only after
  // it.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  CancelFetch(job.batch);  // the job it replaces, with whatever of it is still to unpack
  (job.batch ? m_cancelBatch : m_cancelSingle) = cancel;
  (job.batch ? m_batch : m_single) = job;
  // Kind 14 is what lets OnDownloadProgress set timer 500 when the download completes.
  m_nKind = 14;
  auto box = m_mailbox;
  const NetTimeouts t = m_timeouts;
  StartFilling(job.packageFile, [=] {
    std::thread([box, job, t, cancel] {
      RunFetch(job, true, t, *cancel, [&](const std::string& what, std::int64_t w, std::int64_t l) {
        // This test merely saves a useless message: if the job is cancelled after it, JobById no
        // longer finds the id and the message is dropped.
        if (!*cancel) Post(box, job.id, what, w, l);
      });
    }).detach();
  });
  return job.id;
}

void CUpdateDlg::CancelFetch(bool batch) {
  auto& cancel = batch ? m_cancelBatch : m_cancelSingle;
  Cancel(cancel);
  // Only the window's share is dropped; the worker keeps its own and still reads true from it.
  cancel.reset();
  (batch ? m_batch : m_single) = FetchJob{};
  // A package downloaded but not unpacked yet goes too: its file is about to be reused. One
  // being unpacked is never put in place (its flag is set) and its answer is not heard.
  std::erase_if(m_completed, [batch](const Completed& done) { return done.job.batch == batch; });
  std::erase_if(m_unpacking, [batch](const auto& entry) { return entry.second.batch == batch; });
}

bool CUpdateDlg::FetchUnderWay() const {
  // Id 0 marks an empty slot. The job stays in the slot while it waits for the timer and moves to
  // m_unpacking when its worker starts; batch jobs do not count.
  if (m_single.id != 0) return true;
  for (const Completed& done : m_completed)
    if (!done.job.batch) return true;
  for (const auto& [id, job] : m_unpacking)
    if (!job.batch) return true;
  return false;
}

int CUpdateDlg::StartStoreLookUp(FetchJob job, const std::string& subtitleDir, const std::string& mainStore) {
  job.id = m_nNextJobId++;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  CancelFetch(job.batch);
  (job.batch ? m_cancelBatch : m_cancelSingle) = cancel;
  (job.batch ? m_batch : m_single) = job;
  auto box = m_mailbox;
  // The worker gets its own copy of the store object, so the caller's strings need not outlive
  // this call.
  const SubtitlePackageStore store(subtitleDir, mainStore);
  // The stores are read and a package unpacked off the user-interface thread, like a download.
  StartFilling(job.packageFile, [=] {
    std::thread([box, job, store, cancel] {
      const auto found = store.Look(job.media, job.key, job.target, job.packageFile, GateOf(cancel));
      // Two facts share one number: 1 for a broken package, 2 for a missing media, 3 for both.
      // OnWindowMessage takes the bits apart again.
      const std::int64_t shown = (found.brokenPackage ? 1 : 0) | (found.mediaMissing ? 2 : 0);
      if (!*cancel) Post(box, job.id, "stored", found.key.empty() ? 0 : 1, shown);
    }).detach();
  });
  return job.id;
}

int CUpdateDlg::StartDownload(const std::string& url, const std::string& localPath) {
  FetchJob job;
  job.id = m_nNextJobId++;
  job.url = url;
  job.packageFile = localPath;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The address and the package file come from the arguments, but media, key and target come from
  // theApp, so those fields must describe the wanted media before the call.
  CancelFetch(false);
  m_cancelSingle = cancel;
  CQuillmereApp& a = theApp;
  job.media = a.m_strFetchMediaFile;
  job.key = a.m_strPackageKey;
  job.target = a.ScriptPathForMedia(job.media);
  m_single = job;
  auto box = m_mailbox;
  const NetTimeouts t = m_timeouts;
  StartFilling(job.packageFile, [=] {
    std::thread([box, job, t, cancel] {
      RunFetch(job, false, t, *cancel, [&](const std::string& what, std::int64_t w, std::int64_t l) {
        if (!*cancel) Post(box, job.id, what, w, l);
      });
    }).detach();
  });
  return 1;
}

int CUpdateDlg::DownloadSubtitlePackage() {
  CQuillmereApp& a = theApp;
  FetchJob job;
  job.media = a.m_strFetchMediaFile;
  job.key = a.m_strPackageKey;
  job.packageFile = a.m_strTmpPackage;
  job.target = a.ScriptPathForMedia(job.media);
  job.url = a.m_strSubtitlePackageUrl;
  StartFetch(job);
  m_nKind = 14;
  return 1;
}

// ---- Messages ---------------------------------------------------------------------------------

const FetchJob* CUpdateDlg::JobById(int id) const {
  // The test for 0 is needed because an empty slot has id 0, and so does a message whose text is
  // not a number.
  if (id != 0 && m_single.id == id) return &m_single;
  if (id != 0 && m_batch.id == id) return &m_batch;
  return nullptr;
}

void CUpdateDlg::OnWindowMessage(const platform::WindowMessage& message) {
  if (message.id != WM_DOWNLOAD_PROGRESS) return;
  const int id = std::atoi(message.text1.c_str());
  CQuillmereApp& a = theApp;
  // Here the first text is an address, not a job id, so this case must be settled before the id is
  // looked up.
  if (message.text2 == "serverip") {
    a.m_strServerIp = message.text1.find('.') != std::string::npos ? message.text1 : std::string();
    return;
  }
  if (message.text2 == "update") {
    a.PostUserMessageCode(3, "检测到有新版本软件可用，如果您想更新软件，请点击[配置]页里面的[更新软件]按钮。", 5);
    return;
  }
  if (message.text2 == "manual") {
    if (onManualUpdateResult) onManualUpdateResult(static_cast<int>(message.wParam));
    return;
  }
  // Unpack has already emptied the job's slot, so JobById would not find it; OnUnpacked looks in
  // m_unpacking instead.
  if (message.text2 == "unpacked") return OnUnpacked(id, static_cast<int>(message.wParam));
  const FetchJob* job = JobById(id);
  if (!job) return;  // a job replaced or cancelled since
  // The copy outlives the slot, which is emptied before the callbacks run so that a callback can
  // start the next job of the kind there.
  const FetchJob copy = *job;
  if (message.text2 == "stored") {
    (copy.batch ? m_batch : m_single) = FetchJob{};
    SubtitlePackageStore::Found found;
    found.brokenPackage = (message.lParam & 1) != 0;
    found.mediaMissing = (message.lParam & 2) != 0;
    SubtitlePackageStore::Report(found);
    if (onStoreAnswer) onStoreAnswer(copy, message.wParam == 1);
    return;
  }
  if (message.text2 == "nopackage" || message.text2 == "failed") {
    (copy.batch ? m_batch : m_single) = FetchJob{};
    if (message.text2 == "nopackage" && onNoPackage) onNoPackage(copy);
    if (message.text2 == "failed" && onFailed) onFailed(copy, false);
    return;
  }
  // OnDownloadProgress gets only two numbers, so the job is passed through this member. It is 0
  // outside this call, and a pair passed in directly then completes no job.
  m_nMessageJob = id;
  m_arrProgress.emplace_back(message.wParam, message.lParam);
  OnDownloadProgress(message.wParam, message.lParam);
  m_nMessageJob = 0;
}

void CUpdateDlg::Relay(const std::string& keyword) {
  m_strRelayKeyword = keyword;
  if (theApp.m_pMainWnd)
    platform::PostWindowMessage(theApp.m_pMainWnd, WM_FRAME_COMMAND, keyword, keyword);
}

int CUpdateDlg::OnDownloadProgress(std::intptr_t wParam, std::intptr_t lParam) {
  CQuillmereApp& a = theApp;
  const std::string& mode = a.m_strUpdateMode;
  if (wParam == 1) {
    if (mode == "Auto") Relay("AutoOrvelSoftUpdate:");
    if (mode == "Manual") Relay("ManualOrvelSoftUpdate:");
  }
  if (wParam == 2 && mode == "Manual") Relay("ManualOrvelSoftNoUpdate:");
  if (wParam == 5 && mode == "Manual") Relay("ManualOrvelSoftNotConnected:");
  if (wParam == 6 && mode == "Manual") Relay("ManualOrvelSoftNetException:");
  if (wParam == 7 && mode == "Manual") Relay("ManualOrvelSoftNoPrdID:");
  if (wParam == 14) {
    StartDownload(a.m_strSubtitlePackageUrl, a.m_strTmpPackage);
    m_nKind = 14;
  }
  // 5000 of 5000 completes a download and 1500 of 5000 does not; the pair 14 and 14 is equal too,
  // but stays a code because it is not above 100.
  if (wParam == lParam && static_cast<std::uintptr_t>(wParam) > 100) {
    if (const FetchJob* job = JobById(m_nMessageJob))
      m_completed.push_back({*job, job->batch ? m_cancelBatch : m_cancelSingle});
    if (m_nKind == 14) SetTimer(500, 1000);
  }
  return 0;
}

// ---- Finishing --------------------------------------------------------------------------------

void CUpdateDlg::OnTimer(int id) {
  if (id != 500) return;
  // The timer is used for one shot; the next completed download sets it again.
  KillTimer(500);
  UnpackCompletedPackages();
}

void CUpdateDlg::UnpackCompletedPackages() {
  std::vector<Completed> done;
  // Unpack can call back into code that starts or cancels a fetch, and that erases from
  // m_completed. Looping over a local list keeps the iteration valid.
  done.swap(m_completed);
  for (const Completed& d : done) Unpack(d);
}

void CUpdateDlg::Unpack(const Completed& done) {
  CQuillmereApp& a = theApp;
  const FetchJob& job = done.job;
  (job.batch ? m_batch : m_single) = FetchJob{};
  // The learner has left its media: nobody would see its lines.
  if (!job.batch && isWanted && !isWanted(job)) return;
  // Nothing has been shown to the user at this point, so onFailed gets false; for a missing media
  // the message is queued first and it gets true.
  if (!platform::FileExists(job.packageFile)) {
    if (onFailed) onFailed(job, false);
    return;
  }
  if (!platform::FileExists(job.media)) {
    a.PostUserMessageCode(1, "视频文件不存在！", 5);
    a.m_strTmpScript.clear();
    if (onFailed) onFailed(job, true);
    return;
  }
  // A package may be large or hostile: it is unpacked off the UI thread.
  m_unpacking[job.id] = job;
  // The job was entered in m_unpacking before the thread starts, so the worker's answer finds it
  // unless it has been cancelled.
  auto box = m_mailbox;
  // The worker reads the flag through the pointer, so a completed job without one gets a flag that
  // stays false.
  auto cancel = done.cancel ? done.cancel : std::make_shared<std::atomic<bool>>(false);
  std::thread([box, job, cancel] {
    const auto r = SubtitlePackageStore::UnpackPackage(job.packageFile, job.target, GateOf(cancel));
    if (!*cancel) Post(box, job.id, "unpacked", static_cast<std::int64_t>(r), 0);
  }).detach();
}

void CUpdateDlg::OnUnpacked(int jobId, int result) {
  CQuillmereApp& a = theApp;
  const auto it = m_unpacking.find(jobId);
  if (it == m_unpacking.end()) return;  // cancelled since
  // The job is copied because erasing the entry invalidates the iterator.
  const FetchJob job = it->second;
  m_unpacking.erase(it);
  const auto r = static_cast<SubtitlePackageStore::Unpack>(result);
  if (r != SubtitlePackageStore::Unpack::Done) {
    // Only a broken package has its own message here; for Failed, onFailed gets false and can tell
    // the user itself.
    const bool broken = r == SubtitlePackageStore::Unpack::Broken;
    if (broken) a.PostUserMessageCode(1, "字幕库文件已经破损!", 5);
    if (onFailed) onFailed(job, broken);
    return;
  }
  a.m_strTmpScript = job.target;
  if (job.batch) {
    // The batch job is recorded before its ready flag is set, and it leaves the current subtitle
    // file and onPlaced alone.
    m_readyBatch = job;
    m_strBatchPackageReady = "true";
    return;
  }
  m_readySingle = job;
  // Only while its media is being opened does the package make the current subtitle file.
  if (a.m_strFetchMediaFile == job.media) a.m_strDataFile = job.target;
  a.m_strPackageReady = "true";
  if (onPlaced) onPlaced(job);
}

int CUpdateDlg::ExtractPackage(const std::string& packagePath) {
  if (!platform::FileExists(packagePath)) return 0;
  // The package's folder is where its stored names land; the package itself stays.
  m_strExtractTarget = platform::ReplaceExtension(packagePath, ".script");
  // An earlier .script is removed before unpacking: for "clip.data" that is "clip.script". The
  // comparison keeps a package that itself ends in ".script" from being deleted.
  if (m_strExtractTarget != packagePath) platform::RemoveFile(m_strExtractTarget);
  return UnpackBeside(packagePath);
}

int CUpdateDlg::UnzipTempPackage() {
  const std::string& package = theApp.m_strTmpPackage;
  if (!platform::FileExists(package)) return 0;
  return UnpackBeside(package);
}

std::int64_t CUpdateDlg::GetFileSize(const std::string& path) {
  const auto size = platform::FileSize(path);
  // A missing file and an empty one both give 0, so a caller that must tell them apart checks for
  // the file first, as StartManualUpdateCheck does.
  return size ? static_cast<std::int64_t>(*size) : 0;
}

// ---- Update checks ----------------------------------------------------------------------------

int CUpdateDlg::StartUpdateCheck(const std::string&, const std::string&) {
  CQuillmereApp& a = theApp;
  // What the thread needs from theApp is copied here, on the calling thread, and the worker does
  // not touch theApp.
  const std::string host = platform::HostValue("UpdateHost");
  const std::string code = a.m_strLanguageCode;
  const std::string localSize = a.m_strLocalUpdateSize;
  const NetTimeouts t = m_timeouts;
  auto box = m_mailbox;
  std::thread([box, host, code, localSize, t] {
    std::string ip = ResolveIpv4(host);
    if (ip.find('.') == std::string::npos) ip.clear();
    {
      // The address itself travels in the first text.
      std::lock_guard<std::mutex> lock(box->mutex);
      // The address is posted even when it is empty, which clears the stored one, and it goes out
      // before the size check so that a failed check does not hold it back.
      if (box->target) {
        platform::WindowMessage m;
        m.id = WM_DOWNLOAD_PROGRESS;
        m.text1 = ip;
        m.text2 = "serverip";
        platform::PostWindowMessage(box->target, std::move(m));
      }
    }
    const std::string url = UpdateUrl(ip, code);
    if (ip.empty() || code.empty() || !platform::IsConnectedFor(url)) return;
    platform::HttpRequest check;
    check.url = url;
    check.userAgent = "OrvelSoft";
    check.headers = {"Pragma: no-cache", "Cache-Control: no-cache"};
    check.connectTimeoutMs = t.connectMs;
    check.totalTimeoutMs = t.checkMs;
    check.stallTimeoutMs = 0;
    const platform::HttpReply r = platform::HttpCheck(check);
    // The automatic check stays silent on failure; only a differing size produces a message.
    if (!r.transferred || IsRefusedStatus(r.status)) return;
    if (UpdateSizesDiffer(r.contentLength, localSize)) Post(box, 0, "update", 0, 0);
  }).detach();
  return 1;
}

int CUpdateDlg::StartManualUpdateCheck() {
  CQuillmereApp& a = theApp;
  const std::string host = platform::HostValue("UpdateHost");
  const std::string code = a.m_strLanguageCode;
  const std::string prdFile = a.m_strProductIdFile;
  std::string localSize;
  // Without a local file the size stays empty, so a reply with any declared length counts as an
  // update.
  if (platform::FileExists(a.m_strUpdateData)) localSize = std::to_string(GetFileSize(a.m_strUpdateData));
  const NetTimeouts t = m_timeouts;
  auto box = m_mailbox;
  std::thread([box, host, code, prdFile, localSize, t] {
    auto result = [&](int r) { Post(box, 0, "manual", r, r); };
    // The address: connected, when the host itself is loopback or an interface is up.
    const std::string ip = ResolveIpv4(host);
    // The connection is tested before the address, so being offline is not reported as a failed
    // name look-up. An unresolved host is tested by its name.
    if (!platform::IsConnectedFor("http://" + (ip.empty() ? host : ip) + "/")) return result(kNotConnected);
    if (ip.find('.') == std::string::npos) return result(kNoAddress);
    if (code.empty()) return result(kNoProductId);
    // The code is written before the request, so the file is there even when the server cannot be
    // reached.
    platform::WriteFileAtomic(prdFile, code + "\r\n");
    platform::HttpRequest check;
    check.url = UpdateUrl(ip, code);
    check.userAgent = "OrvelSoft";
    check.headers = {"Pragma: no-cache", "Cache-Control: no-cache"};
    check.connectTimeoutMs = t.connectMs;
    check.totalTimeoutMs = t.checkMs;
    check.stallTimeoutMs = 0;
    const platform::HttpReply r = platform::HttpCheck(check);
    // The status means something only after a completed transfer, so this test comes first and
    // keeps a failed request apart from a server's refusal.
    if (!r.transferred) return result(kRequestFailed);
    if (IsRefusedStatus(r.status)) return result(kServerError);
    result(UpdateSizesDiffer(r.contentLength, localSize) ? kUpdate : kNoUpdate);
  }).detach();
  return 1;
}

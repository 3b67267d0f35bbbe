#include "downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

#include "platform/paths.h"
#include "platform/player_presence.h"
#include "platform/text_codec.h"
#include "task_file.h"

namespace qmdl {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer that moves less than one byte a second for this long is broken off and retried.
// QUILLMERE_STALL_SECONDS may shorten it (tests of a stalling host wait for the retry, not for
// the full window).
constexpr long kLowSpeedSeconds = 30;
long LowSpeedSeconds() {
  static const long seconds = [] {
    const char* v = std::getenv("QUILLMERE_STALL_SECONDS");
    const long long n = v ? platform::ParseLeadingInt(v) : 0;
    return n >= 1 && n < kLowSpeedSeconds ? static_cast<long>(n) : kLowSpeedSeconds;
  }();
  return seconds;
}
// Consecutive failed attempts that bring no byte past the furthest one the file ever reached
// before a task counts as failed: a server that always breaks off at the same byte sends
// bytes on every attempt, but never new ones.
constexpr int kMaxAttemptsWithoutProgress = 3;
constexpr auto kRetryDelay = std::chrono::seconds(2);
constexpr auto kRecordInterval = std::chrono::milliseconds(1000);
// Records keep coming this long after the last task settled, so the player, which reads a
// record only once a later one exists, also sees the final state.
constexpr auto kReportAfterSettle = std::chrono::seconds(20);
// A byte within this time counts as "receiving" in the record.
constexpr auto kActiveWindow = std::chrono::seconds(3);
// Unread records beyond this many are dropped oldest first: the player reads one record a
// second, so a backlog would only show it stale progress.
constexpr std::size_t kMaxUnreadRecords = 5;
// The player never picks a record numbered 10000000 or more.
constexpr std::uint64_t kLastRecordNumber = 9999999;

std::uint64_t NowMillisSinceEpoch() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Number of a record file name "<digits>.data", or 0 when the name is not one.
std::uint64_t RecordNumberOf(const std::string& name) {
  if (!platform::EndsWith(name, ".data") || name.size() <= 5) return 0;
  const std::string digits = name.substr(0, name.size() - 5);
  if (digits.size() > 9) return 0;
  std::uint64_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  return n;
}

bool IsTransientHttpStatus(long status) { return status == 408 || status == 429 || status >= 500; }

// A command file without its marker is being written, or its player ended between its two
// writes; once this program has seen it alone this long, by its own clock, it is the latter
// and the player never finishes it. File times say nothing here: a file system of another
// machine keeps that machine's clock. The window holds for a player on a busy machine; with
// no player on the folder at all the command is dropped at once.
constexpr auto kLoneCommandLimit = std::chrono::seconds(30);

// The command file as a file: a new file at that name is a new command.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

struct Downloader::Task {
  Downloader* owner = nullptr;
  std::string id;
  std::string address;
  std::string folder;
  std::string placeholder;
  // The update description: a new version takes the old one's place once whole, as the
  // program reads it whole. A media never replaces a file: a second one of a name gets its own.
  bool replaceExisting = false;
  std::string name;     // the name the whole file gets, once known
  std::string partial;  // the unfinished file this task writes, once made or found
  std::string path;     // the whole file under its own name, once placed
  Validators validators;  // of the body the unfinished file holds
  // A whole file of the address there already: the server is asked whether its body is still
  // the same, and if so the task takes that file instead of making a copy.
  std::optional<FoundWhole> whole;
  bool wholeProven = false;  // the answer proved it
  bool wholeRefuted = false;  // the server answered the question for another body: not asked again
  TaskState state = TaskState::Queued;
  std::uint64_t total = 0;  // 0 while unknown
  std::uint64_t done = 0;   // bytes in the file from its start
  bool complete = false;
  std::string error;
  std::string cause;  // a cause:: word
  Clock::time_point created{};
  Clock::time_point attemptStarted{};
  Clock::time_point lastData{};
  Clock::time_point retryAt{};
  int attemptsWithoutProgress = 0;
  int anewInARow = 0;  // attempts in a row that met another body than the one held
  std::uint64_t furthest = 0;  // the furthest byte any attempt has brought the file to
  std::uint64_t bytesSinceRecord = 0;
  std::uint64_t speed = 0;

  // The attempt under way.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  int fd = -1;
  std::uint64_t held = 0;  // bytes of the unfinished file before the attempt
  bool anew = false;       // the body is fetched again, into a new file (until it is made)
  bool otherBody = false;  // this attempt met another body than the one held
  bool gotData = false;
  bool bodyStarted = false;
  int diskErrno = 0;       // the file could not be made or written: why
  long status = 0;
  std::string contentDisposition;
  std::string contentRange;
  long long contentLength = -1;
  Validators answerValidators;
  std::uint64_t skipLeft = 0;  // held bytes the answer sends again, still to pass over
  bool compareHeld = false;    // ... comparing each with the file's
  std::vector<char> compareBuffer;
  std::uint64_t writeOffset = 0;
  char curlError[CURL_ERROR_SIZE] = {};
};

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* task = static_cast<Downloader::Task*>(user);
  const size_t n = size * count;
  const std::string line = platform::TrimAscii(std::string_view(data, n));
  if (platform::StartsWith(line, "HTTP/")) {
    // A new response (after a redirect, or a 100 Continue): forget the previous headers.
    task->status = 0;
    const std::size_t sp = line.find(' ');
    if (sp != std::string::npos) task->status = static_cast<long>(platform::ParseLeadingInt(line.substr(sp + 1)));
    task->contentDisposition.clear();
    task->contentRange.clear();
    task->contentLength = -1;
    task->answerValidators = {};
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  const std::string key = platform::AsciiLower(platform::TrimAscii(line.substr(0, colon)));
  const std::string value = platform::TrimAscii(line.substr(colon + 1));
  if (key == "content-disposition") {
    task->contentDisposition = value;
  } else if (key == "content-range") {
    task->contentRange = value;
  } else if (key == "content-length") {
    task->contentLength = platform::ParseLeadingInt(value);
  } else if (key == "etag") {
    task->answerValidators.etag = StrongETag(value);
  } else if (key == "last-modified") {
    task->answerValidators.lastModified = DateValue(value);
  }
  return n;
}

// The name of a file the server does not name: the last segment of the address, else the
// player's stand-in name, else a fixed one.
std::string UnnamedFileName(const Downloader::Task& t) {
  std::string name = NameFromAddress(t.address, false);
  if (name.empty()) name = SanitizeFileName(t.placeholder);
  return name.empty() ? std::string("download.bin") : name;
}

// A name with room for the unfinished file's ending, its note file's and a number.
std::string FittedName(std::string name) {
  return FitFileName(std::move(name),
                     kMaxFileNameBytes - kPartialSuffix.size() - kNoteFileSuffix.size() - sizeof(" (1000)"));
}

// Whether the attempt's held bytes match the ones the answer sends again.
bool SameAsHeld(Downloader::Task& t, const char* data, std::size_t n) {
  t.compareBuffer.resize(n);
  const std::uint64_t at = t.held - t.skipLeft;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(t.fd, t.compareBuffer.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return std::memcmp(t.compareBuffer.data(), data, n) == 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* task = static_cast<Downloader::Task*>(user);
  const size_t n = size * count;
  if (!task->bodyStarted && !task->owner->BeginBody(*task)) return 0;
  if (task->fd < 0) return 0;
  size_t off = 0;
  if (task->skipLeft > 0) {
    // The held bytes again: the file already has them, and is never written over.
    off = static_cast<size_t>(std::min<std::uint64_t>(n, task->skipLeft));
    if (task->compareHeld && !SameAsHeld(*task, data, off)) {
      task->otherBody = task->anew = true;
      return 0;
    }
    task->skipLeft -= off;
  }
  // Bytes past the end of the body the head named: the head did not tell the truth about the
  // body, which is fetched again into a new file rather than taken as whole.
  if (task->total > 0 && task->writeOffset + (n - off) > task->total) {
    task->otherBody = task->anew = true;
    return 0;
  }
  while (off < n) {
    const ssize_t w = ::pwrite(task->fd, data + off, n - off, static_cast<off_t>(task->writeOffset));
    if (w < 0) {
      if (errno == EINTR) continue;
      task->diskErrno = errno;
      return 0;
    }
    off += static_cast<size_t>(w);
    task->writeOffset += static_cast<std::uint64_t>(w);
  }
  task->done = task->writeOffset;
  task->bytesSinceRecord += n;
  task->gotData = true;
  task->lastData = std::chrono::steady_clock::now();
  return n;
}

std::string CauseOfDiskError(int error) {
  return std::string(error == ENOSPC || error == EDQUOT || error == EFBIG ? cause::kDiskFull : cause::kCannotWrite);
}

std::string CauseOfHttpStatus(long status) {
  if (status == 404 || status == 410) return std::string(cause::kNotFound);
  return std::string(cause::kHttpPrefix) + std::to_string(status);
}

std::string CauseOfTransferError(CURLcode result, long status) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return std::string(cause::kNoConnection);
    case CURLE_OPERATION_TIMEDOUT:
      // No answer at all, or an answer that stopped coming.
      return std::string(status == 0 ? cause::kNoConnection : cause::kStalled);
    case CURLE_TOO_MANY_REDIRECTS:
      // The host sends the request round in a circle: named by its last answer.
      return CauseOfHttpStatus(status);
    default:
      return std::string(cause::kBrokenOff);
  }
}

}  // namespace

Downloader::Downloader(std::string programFolder) : m_programFolder(platform::WithTrailingSlash(programFolder)) {
  m_commandDir = m_programFolder + "AppData/CommandExchange/Player2Downloader/";
  m_replyDir = m_programFolder + "AppData/CommandExchange/Downloader2Player/";
  m_recordDir = m_programFolder + "AppData/DataExchange/DownloaderData/";
  m_tempDir = m_programFolder + "AppData/Temp/";
  m_runStamp = std::to_string(NowMillisSinceEpoch());
}

Downloader::~Downloader() { Shutdown(); }

bool Downloader::Start(std::string* error) {
  for (const std::string& dir : {m_commandDir, m_replyDir, m_recordDir, m_tempDir}) {
    if (!platform::MakeDirectories(dir)) {
      if (error) *error = "cannot make folder " + dir;
      return false;
    }
  }
  // Records of an earlier run would be read as this run's progress.
  RemoveAllRecords();
  m_multi = curl_multi_init();
  if (!m_multi) {
    if (error) *error = "cannot start the HTTP engine";
    return false;
  }
  return true;
}

void Downloader::Shutdown() {
  for (auto& t : m_tasks) AbortTransfer(*t);
  if (m_multi) {
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
  }
}

void Downloader::Step(int waitMs) {
  PollCommand();
  Schedule();
  if (m_multi) {
    auto* multi = static_cast<CURLM*>(m_multi);
    int running = 0;
    curl_multi_perform(multi, &running);
    FinishTransfers();
    if (waitMs > 0) {
      curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
      curl_multi_perform(multi, &running);
      FinishTransfers();
    }
  }
  Schedule();
  MaybeWriteRecord();
}

// ---- commands -------------------------------------------------------------------------------

void Downloader::PollCommand() {
  const std::string commandFile = m_commandDir + "command.data";
  const std::string markerFile = m_commandDir + "commandcopy.data";
  // The player writes the command completely before it creates the marker.
  if (!platform::FileExists(markerFile)) {
    // Left alone, a command whose marker never comes would keep this program running and
    // stop every later command of the player, which waits until the file is gone.
    if (LoneCommandExpired(commandFile)) {
      if (platform::RemoveFile(commandFile)) {
        m_loneCommand.reset();
        std::cerr << "OrvelSoftDownloader: dropped a command file without its marker (its player ended while "
                     "writing it)\n";
      } else {
        m_loneCommand->stuck = true;
        std::cerr << "OrvelSoftDownloader: cannot remove a command file without its marker\n";
      }
    }
    return;
  }
  m_loneCommand.reset();
  std::string text;
  if (auto bytes = platform::ReadFileBytes(commandFile)) text = platform::Gb18030ToUtf8(*bytes);
  // Both go, command first: the player writes the next command only when neither is left.
  platform::RemoveFile(commandFile);
  platform::RemoveFile(markerFile);
  HandleCommand(ParseCommand(std::move(text)));
}

void Downloader::HandleCommand(const Command& cmd) {
  switch (cmd.kind) {
    case CommandKind::Empty:
      return;
    case CommandKind::Refused:
      Reply(std::string(kReply) + " refused: " + cmd.reason);
      std::cerr << "OrvelSoftDownloader: command refused: " << cmd.reason << "\n";
      return;
    case CommandKind::DownloadAndPlay: {
      std::string folder = cmd.cacheFolder;
      if (!platform::StartsWith(folder, "/")) folder = m_programFolder + folder;
      const std::string id = AddDownload(cmd.address, folder, cmd.placeholder);
      // A task that could not even begin has already replied with its failure.
      if (m_tasks.back()->state != TaskState::Failed) Reply(std::string(kReply) + " accepted: " + id);
      return;
    }
    case CommandKind::StopAll:
      StopAll();
      Reply(std::string(kReply) + " stopped");
      return;
    case CommandKind::DeleteOldTasks:
      DeleteOldTasks();
      Reply(std::string(kReply) + " deleted");
      return;
    case CommandKind::Restart:
      RestartTasks();
      Reply(std::string(kReply) + " restarted");
      return;
    case CommandKind::ShowWindow:
      m_showRequested = true;
      return;
    case CommandKind::Update: {
      // The update description is fetched into AppData/CommonData/update.data and listed as a
      // task; nothing is installed. Without an update host there is nothing to do.
      const std::string address = UpdateDescriptionUrl(m_programFolder);
      if (address.empty()) {
        Reply(std::string(kReply) + " update: nothing to do");
        return;
      }
      const std::string id = AddDownload(address, m_programFolder + "AppData/CommonData/", "", true);
      if (m_tasks.back()->state != TaskState::Failed) Reply(std::string(kReply) + " update: " + id);
      return;
    }
  }
}

void Downloader::Reply(const std::string& text) {
  const std::string temp = m_tempDir + "downloaderreply.tmp";
  if (platform::WriteFileAtomic(m_replyDir + "command.data", platform::Utf8ToGb18030(text), temp)) {
    platform::WriteFileAtomic(m_replyDir + "commandcopy.data", "", temp);
  }
}

bool Downloader::TakeShowRequest() {
  const bool requested = m_showRequested;
  m_showRequested = false;
  return requested;
}

bool Downloader::HasDownloadLeft() const {
  for (const auto& t : m_tasks)
    if (t->state == TaskState::Queued || t->state == TaskState::Downloading || t->state == TaskState::Retrying)
      return true;
  return false;
}

bool Downloader::LoneCommandExpired(const std::string& commandFile) {
  const auto identity = FileIdentity(commandFile);
  if (!identity) {
    m_loneCommand.reset();
    return false;
  }
  const auto now = Clock::now();
  if (!m_loneCommand || m_loneCommand->identity != *identity) m_loneCommand = LoneCommand{*identity, now};
  if (m_loneCommand->stuck) return false;
  if (now - m_loneCommand->firstSeen > kLoneCommandLimit) return true;
  // With no player on the folder nobody will finish it. A player holds its presence from
  // before its first command and writes no command while another lies there, so a file that
  // was there before the presence was found free is an ended player's.
  return !platform::PlayerPresence::IsHeld(m_programFolder) && FileIdentity(commandFile) == identity;
}

bool Downloader::CommandWaiting() const {
  if (platform::FileExists(m_commandDir + "commandcopy.data")) return true;
  // A command file alone waits for its marker until it is dropped, unless it cannot be.
  const auto identity = FileIdentity(m_commandDir + "command.data");
  return identity && !(m_loneCommand && m_loneCommand->identity == *identity && m_loneCommand->stuck);
}

// ---- tasks ----------------------------------------------------------------------------------

std::string Downloader::AddDownload(std::string address, std::string folder, std::string placeholder,
                                    bool replaceExisting) {
  auto task = std::make_unique<Task>();
  task->owner = this;
  // Two tasks never write the same file: an earlier task of the same address and folder
  // goes, and the new one goes on with its unfinished file. A finished one's file is whole:
  // the new task fetches the body again (it may have changed), into a file of its own.
  for (std::size_t i = 0; i < m_tasks.size();) {
    Task& old = *m_tasks[i];
    if (old.address == address && old.folder == folder) {
      AbortTransfer(old);
      if (!old.complete && !old.partial.empty()) {
        task->name = old.name;
        task->partial = old.partial;
        task->validators = old.validators;
        task->total = old.total;
      }
      m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Unique across runs: the player compares it with the task it last played.
  task->id = m_runStamp + "-" + std::to_string(m_nextTaskSerial++);
  task->address = std::move(address);
  task->folder = std::move(folder);
  task->placeholder = std::move(placeholder);
  task->replaceExisting = replaceExisting;
  task->created = Clock::now();
  if (task->name.empty()) task->name = FittedName(NameFromAddress(task->address));
  const std::string id = task->id;
  m_tasks.push_back(std::move(task));
  m_reportUntil = Clock::now() + kReportAfterSettle;
  Task& added = *m_tasks.back();
  if (!platform::MakeDirectories(added.folder)) {
    added.cause = std::string(cause::kCannotWrite);
    MarkFinal(added, TaskState::Failed, "cannot make folder " + added.folder);
  }
  return id;
}

Downloader::Task* Downloader::CurrentTask() {
  for (auto& t : m_tasks) {
    if (t->state == TaskState::Downloading || t->state == TaskState::Retrying) return t.get();
  }
  return nullptr;
}

std::vector<std::string> Downloader::PartialsOfOthers(const Task& task) const {
  std::vector<std::string> busy;
  for (const auto& t : m_tasks)
    if (t.get() != &task && !t->partial.empty()) busy.push_back(t->partial);
  return busy;
}

void Downloader::AdoptPartial(Task& t) {
  // An unfinished file an earlier download of this address left (the downloader ended, the
  // server broke off): gone on with when the server proves its body the same.
  const auto found = FindResumablePartial(t.folder, t.name, t.address, PartialsOfOthers(t));
  if (!found) return;
  t.partial = found->path;
  t.validators = found->note.validators;
  t.total = found->note.total;
}

void Downloader::Schedule() {
  const auto now = Clock::now();
  Task* current = CurrentTask();
  if (!current) {
    // One transfer at a time, oldest first.
    for (auto& t : m_tasks) {
      if (t->state == TaskState::Queued) {
        current = t.get();
        break;
      }
    }
    if (!current) return;
    StartTransfer(*current);
    return;
  }
  if (current->state == TaskState::Retrying && current->easy == nullptr && now >= current->retryAt) {
    StartTransfer(*current);
  }
}

void Downloader::StartTransfer(Task& t) {
  AbortTransfer(t);
  if (t.partial.empty() && !t.anew && !t.name.empty()) AdoptPartial(t);
  t.held = 0;
  if (!t.anew && !t.partial.empty()) {
    if (auto size = platform::FileSize(t.partial)) {
      t.held = *size;
    } else {
      t.partial.clear();  // gone: the body goes into a new file
    }
  }
  t.done = t.held;
  // With no unfinished file to go on with, a whole file of the address may hold the body.
  t.whole.reset();
  t.wholeProven = false;
  if (t.partial.empty() && !t.replaceExisting && !t.wholeRefuted && !t.name.empty()) t.whole = FindWholeOfAddress(t.folder, t.name, t.address);
  t.gotData = false;
  t.otherBody = false;
  t.bodyStarted = false;
  t.diskErrno = 0;
  t.status = 0;
  t.contentDisposition.clear();
  t.contentRange.clear();
  t.contentLength = -1;
  t.answerValidators = {};
  t.skipLeft = 0;
  t.compareHeld = false;
  t.curlError[0] = '\0';

  CURL* easy = curl_easy_init();
  if (!easy) {
    FailOrRetry(t, "cannot start a transfer", true, std::string(cause::kNoConnection));
    return;
  }
  curl_easy_setopt(easy, CURLOPT_URL, t.address.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "OrvelSoftDownloader");
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.curlError);
  // The rest of the held body is asked for only with the proof that it is the same body
  // (If-Range: a changed one comes whole). Without a validator the whole body is asked for and
  // compared with the held bytes as it comes. The answer is judged here, not by libcurl.
  const std::string range = std::to_string(t.held) + "-";
  if (t.held > 0 && !t.validators.Empty()) {
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    t.headers = curl_slist_append(t.headers, ("If-Range: " + IfRangeValue(t.validators)).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
  } else if (t.whole) {
    // A 304 proves the whole file's body the one the server has.
    const Validators& v = t.whole->note.validators;
    const std::string condition = v.etag.empty() ? "If-Modified-Since: " + v.lastModified : "If-None-Match: " + v.etag;
    t.headers = curl_slist_append(t.headers, condition.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
  }
  if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    FailOrRetry(t, "cannot start a transfer", true, std::string(cause::kNoConnection));
    return;
  }
  t.easy = easy;
  t.state = TaskState::Downloading;
  t.attemptStarted = Clock::now();
  t.lastData = Clock::time_point{};
}

bool Downloader::BeginBody(Task& t) {
  t.bodyStarted = true;
  if (t.status != 200 && t.status != 206) return false;
  if (t.name.empty()) {
    std::string name = NameFromContentDisposition(t.contentDisposition);
    t.name = FittedName(name.empty() ? UnnamedFileName(t) : name);
    // The name is known only now: an earlier unfinished file of it is judged by this answer,
    // and so is a whole file of the address.
    if (t.partial.empty() && !t.anew) {
      AdoptPartial(t);
      if (!t.partial.empty()) t.held = t.done = platform::FileSize(t.partial).value_or(0);
    }
    if (t.partial.empty() && !t.replaceExisting && !t.wholeRefuted) t.whole = FindWholeOfAddress(t.folder, t.name, t.address);
  }
  // The whole file there holds this very body: it is taken, and nothing is written.
  if (t.whole && t.partial.empty() && t.status == 200 &&
      ProvesSameBody(t.whole->note.validators, t.whole->note.total, t.answerValidators, t.contentLength)) {
    t.wholeProven = true;
    return false;
  }
  const Answer answer{t.status, t.contentRange, t.contentLength, t.answerValidators};
  const Judgement j = JudgeAnswer(t.held, t.validators, t.total, answer);
  switch (j.placement) {
    case Placement::Refuse:
    case Placement::Whole:
      return false;
    case Placement::Anew:
      t.otherBody = t.anew = true;
      return false;
    case Placement::FromStart:
      if (!OpenNewFile(t)) return false;
      t.validators = t.answerValidators;
      t.writeOffset = 0;
      break;
    case Placement::Append:
    case Placement::SkipHeld:
    case Placement::CompareHeld:
      t.fd = ::open(t.partial.c_str(), O_RDWR | O_CLOEXEC);
      if (t.fd < 0) {
        t.diskErrno = errno;
        return false;
      }
      // Bytes that compare equal earn the answer's validators for the next attempt.
      if (t.validators.Empty()) t.validators = t.answerValidators;
      t.writeOffset = t.held;
      t.skipLeft = j.placement == Placement::Append ? 0 : t.held;
      t.compareHeld = j.placement == Placement::CompareHeld;
      break;
  }
  t.total = j.total;
  t.done = t.writeOffset;
  if (t.validators.Empty()) {
    DropResumeNote(t.partial, t.fd);
  } else {
    WriteResumeNote(t.partial, t.fd, ResumeNote{t.address, t.total, t.validators});
  }
  return true;
}

bool Downloader::OpenNewFile(Task& t) {
  // The task's own empty file, made by an attempt that brought nothing, is used again.
  if (!t.anew && !t.partial.empty() && t.held == 0) {
    t.fd = ::open(t.partial.c_str(), O_RDWR | O_CLOEXEC);
    if (t.fd >= 0) return true;
  }
  // A body fetched anew replaces the unfinished file of the old one, which can never be
  // completed; the new one takes its name where it can. A player reading the old one keeps
  // what it holds open (it is not cut), and finds the new one by the name it had.
  if (t.anew && !t.partial.empty()) RemovePartial(t.partial);
  std::string made;
  t.fd = CreatePartial(t.folder, t.name, t.replaceExisting, PartialsOfOthers(t), &made);
  if (t.fd < 0) {
    t.diskErrno = errno;
    return false;
  }
  t.partial = made;
  t.anew = false;
  t.furthest = 0;  // progress is counted anew for the new body
  return true;
}

void Downloader::AbortTransfer(Task& t) {
  if (t.easy) {
    if (m_multi) curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.headers) {
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }
  if (t.fd >= 0) {
    ::close(t.fd);
    t.fd = -1;
  }
}

void Downloader::FinishTransfers() {
  auto* multi = static_cast<CURLM*>(m_multi);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Task* task = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&task));
    const CURLcode result = msg->data.result;
    if (task) OnTransferDone(*task, static_cast<int>(result));
  }
}

void Downloader::OnTransferDone(Task& t, int curlResult) {
  const auto result = static_cast<CURLcode>(curlResult);
  const std::string curlText = t.curlError[0] ? std::string(t.curlError) : std::string(curl_easy_strerror(result));
  AbortTransfer(t);
  if (result == CURLE_OK && !t.bodyStarted && (t.status == 200 || t.status == 206)) {
    // An empty body still makes its (empty) file.
    BeginBody(t);
    AbortTransfer(t);
  }

  if (t.wholeProven || (t.status == 304 && t.whole && !t.bodyStarted)) {
    // A 304 carrying another tag than the one asked with proves nothing: the body is fetched
    // again at once, unconditionally.
    if (t.wholeProven || !ValidatorsDisagree(t.whole->note.validators, t.answerValidators)) {
      TakeWhole(t);
      return;
    }
    t.wholeRefuted = true;
    t.whole.reset();
    t.otherBody = true;
  }
  if (t.diskErrno != 0) {
    t.cause = CauseOfDiskError(t.diskErrno);
    MarkFinal(t, TaskState::Failed, "cannot write " + (t.partial.empty() ? t.folder : t.partial) + ": " +
                                         std::strerror(t.diskErrno));
    return;
  }
  if (t.status == 416 && t.held > 0) {
    const Answer answer{t.status, t.contentRange, t.contentLength, t.answerValidators};
    if (JudgeAnswer(t.held, t.validators, t.total, answer).placement == Placement::Whole) {
      t.total = t.done = t.held;
      Complete(t);
      return;
    }
    t.otherBody = t.anew = true;
  }
  if (t.otherBody) {
    // Another body than the one held, or not the part asked for: fetched again at once, into
    // a new file. A server that never answers the same twice ends the task.
    if (++t.anewInARow >= kMaxAttemptsWithoutProgress) {
      t.cause = std::string(cause::kChanged);
      MarkFinal(t, TaskState::Failed, "the file changed on the server at every attempt");
      return;
    }
    t.state = TaskState::Retrying;
    t.retryAt = Clock::now();
    return;
  }
  t.anewInARow = 0;
  if (t.status >= 400) {
    FailOrRetry(t, "HTTP " + std::to_string(t.status), IsTransientHttpStatus(t.status), CauseOfHttpStatus(t.status));
    return;
  }
  if (result == CURLE_OK && (t.status == 200 || t.status == 206)) {
    if (t.skipLeft > 0 || (t.total > 0 && t.done < t.total)) {
      FailOrRetry(t, "the transfer ended early", true, std::string(cause::kBrokenOff));
      return;
    }
    t.total = t.done;
    Complete(t);
    return;
  }
  if (result == CURLE_OK) {
    FailOrRetry(t, "unexpected HTTP status " + std::to_string(t.status), false, CauseOfHttpStatus(t.status));
    return;
  }
  // A circle of redirects comes round again at every attempt.
  FailOrRetry(t, curlText, result != CURLE_TOO_MANY_REDIRECTS, CauseOfTransferError(result, t.status));
}

void Downloader::Complete(Task& t) {
  std::string placed;
  if (t.partial.empty()) {
    errno = ENOENT;
  } else if (t.replaceExisting) {
    const std::string target = platform::JoinPath(t.folder, t.name);
    if (ReplaceWithComplete(t.partial, target)) placed = target;
  } else {
    placed = PlaceComplete(t.partial, t.name, ResumeNote{t.address, t.total, t.validators}, [this, &t](const std::string& path) {
      // The record names the whole file before the unfinished name goes: the player follows
      // it from one to the other without a moment when neither is there.
      t.path = path;
      t.complete = true;
      t.state = TaskState::Completed;
      WriteRecordNow(t);
    });
  }
  if (placed.empty()) {
    t.complete = false;
    t.path.clear();
    t.cause = std::string(cause::kCannotWrite);
    MarkFinal(t, TaskState::Failed, "cannot give " + t.partial + " its name: " + std::strerror(errno));
    return;
  }
  t.path = placed;
  t.partial.clear();
  t.complete = true;
  t.cause.clear();
  MarkFinal(t, TaskState::Completed, {});
  WriteRecordNow(t);
}

void Downloader::TakeWhole(Task& t) {
  t.path = t.whole->path;
  t.total = t.done = t.whole->note.total;
  t.complete = true;
  t.cause.clear();
  MarkFinal(t, TaskState::Completed, {});
  WriteRecordNow(t);
}

void Downloader::FailOrRetry(Task& t, const std::string& reason, bool transient, std::string why) {
  const bool progressed = t.gotData && t.done > t.furthest;
  if (t.done > t.furthest) t.furthest = t.done;
  t.attemptsWithoutProgress = progressed ? 1 : t.attemptsWithoutProgress + 1;
  t.error = reason;
  t.cause = std::move(why);
  if (!transient || t.attemptsWithoutProgress >= kMaxAttemptsWithoutProgress) {
    MarkFinal(t, TaskState::Failed, reason);
    return;
  }
  t.state = TaskState::Retrying;
  t.retryAt = Clock::now() + kRetryDelay;
}

void Downloader::MarkFinal(Task& t, TaskState state, const std::string& error) {
  AbortTransfer(t);
  t.state = state;
  t.error = error;
  t.attemptsWithoutProgress = 0;
  t.anewInARow = 0;
  m_reportUntil = Clock::now() + kReportAfterSettle;
  if (state == TaskState::Failed) {
    Reply(std::string(kReply) + " failed: " + t.id + " " + error);
    std::cerr << "OrvelSoftDownloader: " << t.address << ": " << error << "\n";
  }
}

void Downloader::StopAll() {
  for (auto& t : m_tasks) {
    if (t->state == TaskState::Completed || t->state == TaskState::Stopped) continue;
    AbortTransfer(*t);
    t->state = TaskState::Stopped;
  }
  m_reportUntil = Clock::now() + kReportAfterSettle;
}

void Downloader::DeleteOldTasks() {
  // Every task but the newest goes; its file stays. Sending it twice changes nothing more.
  if (m_tasks.size() <= 1) return;
  for (std::size_t i = 0; i + 1 < m_tasks.size(); ++i) AbortTransfer(*m_tasks[i]);
  m_tasks.erase(m_tasks.begin(), m_tasks.end() - 1);
  m_reportUntil = Clock::now() + kReportAfterSettle;
}

void Downloader::RestartTasks() {
  // A transfer that has stalled starts again where its file ends; one that moves goes on (a
  // new connection would only cost it its pace). Failed tasks are tried again; stopped and
  // finished ones stay as they are.
  const auto now = Clock::now();
  for (auto& t : m_tasks) {
    if (t->state == TaskState::Downloading) {
      if (now - std::max(t->attemptStarted, t->lastData) < kActiveWindow) continue;
      AbortTransfer(*t);
      t->state = TaskState::Retrying;
      t->retryAt = now;
      t->attemptsWithoutProgress = 0;
    } else if (t->state == TaskState::Retrying) {
      t->retryAt = now;
      t->attemptsWithoutProgress = 0;
    } else if (t->state == TaskState::Failed) {
      t->state = TaskState::Queued;
      t->attemptsWithoutProgress = 0;
      t->error.clear();
      t->cause.clear();
    }
  }
  m_reportUntil = now + kReportAfterSettle;
}

std::vector<TaskView> Downloader::Tasks() const {
  std::vector<TaskView> views;
  for (const auto& t : m_tasks) {
    TaskView v;
    v.name = t->name.empty() ? t->address : t->name;
    v.state = t->state;
    v.total = t->total;
    v.done = t->done;
    v.speed = t->speed;
    v.complete = t->complete;
    v.error = t->error;
    views.push_back(std::move(v));
  }
  return views;
}

// ---- progress records -----------------------------------------------------------------------

void Downloader::MaybeWriteRecord() {
  const auto now = Clock::now();
  if (now - m_lastRecord < kRecordInterval) return;
  if (m_tasks.empty()) return;
  Task* task = CurrentTask();
  if (!task) {
    if (now > m_reportUntil) return;
    task = m_tasks.back().get();
  }
  const auto sinceLast = m_lastRecord == Clock::time_point{} ? kRecordInterval
                                                              : std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastRecord);
  m_lastRecord = now;
  const auto ms = std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(sinceLast).count());
  for (auto& t : m_tasks) {
    t->speed = t->bytesSinceRecord * 1000 / static_cast<std::uint64_t>(ms);
    t->bytesSinceRecord = 0;
  }
  WriteRecord(*task, now);
}

void Downloader::WriteRecord(Task& t, Clock::time_point now) {
  RecordFields f;
  // The file that holds the bytes: the whole one, else the unfinished one; before either
  // exists, the name the file will get (from the address, else the name given if the server
  // gives none).
  if (!t.path.empty()) {
    f.path = t.path;
  } else if (!t.partial.empty()) {
    f.path = t.partial;
  } else {
    f.path = platform::JoinPath(t.folder, t.name.empty() ? UnnamedFileName(t) : t.name);
  }
  f.total = t.total;
  f.done = t.done;
  f.complete = t.complete;
  f.speed = t.state == TaskState::Downloading ? t.speed : 0;
  f.elapsedSeconds = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - t.created).count());
  f.state = t.state;
  f.active = t.state == TaskState::Downloading && now - t.lastData < kActiveWindow;
  f.taskId = t.id;
  if (t.state == TaskState::Failed || t.state == TaskState::Retrying) f.cause = t.cause;

  if (m_nextRecord > kLastRecordNumber) {
    RemoveAllRecords();
    m_nextRecord = 1;
  }
  // Written outside the record folder and renamed in: the player lists every file below
  // that folder, and any other file there would be taken for a record.
  const std::string finalPath = m_recordDir + std::to_string(m_nextRecord) + ".data";
  if (platform::WriteFileAtomic(finalPath, platform::Utf8ToGb18030(FormatRecord(f)), m_tempDir + "downloaderrecord.tmp")) {
    ++m_nextRecord;
    PruneRecords();
  }
}

void Downloader::WriteRecordNow(Task& t) {
  const auto now = Clock::now();
  m_lastRecord = now;
  WriteRecord(t, now);
}

void Downloader::PruneRecords() {
  std::vector<std::uint64_t> numbers;
  for (const auto& e : platform::ListDirectory(m_recordDir)) {
    if (e.isDirectory) continue;
    if (const std::uint64_t n = RecordNumberOf(e.name)) numbers.push_back(n);
  }
  if (numbers.size() <= kMaxUnreadRecords) return;
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i + kMaxUnreadRecords < numbers.size(); ++i) {
    platform::RemoveFile(m_recordDir + std::to_string(numbers[i]) + ".data");
  }
}

void Downloader::RemoveAllRecords() {
  for (const auto& e : platform::ListDirectory(m_recordDir)) {
    if (!e.isDirectory && RecordNumberOf(e.name) > 0) platform::RemoveFile(m_recordDir + e.name);
  }
  // "0.data" is never written, but an earlier writer may have left one.
  platform::RemoveFile(m_recordDir + "0.data");
}

}  // namespace qmdl

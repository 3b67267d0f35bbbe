// Shared by the downloader's tests: a throttled media server on 127.0.0.1, and one
// downloader process on a fresh program folder with the player's side of the exchange.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/raw_responder.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/player_presence.h"
#include "platform/text_codec.h"
#include "protocol.h"

extern char** environ;

namespace dltest {

using namespace std::chrono_literals;

// How the downloader process finds a display.
enum class DisplayKind { Offscreen, None, X11 };

inline const std::string kProgram = QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader";

// `size` bytes of noise; another seed makes another media.
inline std::string MakeMedia(std::size_t size, std::uint32_t seed = 2463534242u) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x & 0xff);
  }
  return bytes;
}

// Serves one media file under /media/<any name>, in 16 KB pieces with a pause after each,
// honouring "Range: bytes=N-"; it can break the first response off after a number of bytes.
class MediaServer {
 public:
  explicit MediaServer(std::string media, int port = 0) : m_media(std::move(media)) {
    m_server.Get(R"(/media/.+)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ranges.push_back(req.get_header_value("Range"));
      }
      // One body for the server's life: a resume may ask for the rest of it.
      res.set_header("ETag", "\"media\"");
      res.set_content_provider(m_media.size(), "video/mp4",
                               [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (m_stopping) return false;
                                 std::size_t n = std::min<std::size_t>(16384, length);
                                 const long long dropAt = m_dropAt.load();
                                 if (dropAt >= 0 && offset + n > static_cast<std::size_t>(dropAt)) {
                                   if (static_cast<std::size_t>(dropAt) > offset) sink.write(m_media.data() + offset, dropAt - offset);
                                   m_dropAt = -1;  // once
                                   return false;
                                 }
                                 sink.write(m_media.data() + offset, n);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs.load()));
                                 return true;
                               });
    });
    m_server.Get("/missing.mp4", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not here</html>", "text/html");
    });
    if (port == 0) {
      m_port = m_server.bind_to_any_port("127.0.0.1");
    } else {
      m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~MediaServer() { Stop(); }
  void Stop() {
    if (m_thread.joinable()) {
      m_stopping = true;  // responses under way break off too
      m_server.stop();
      m_thread.join();
    }
  }
  int Port() const { return m_port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::vector<std::string> Ranges() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ranges;
  }
  void SetPauseMs(int ms) { m_pauseMs = ms; }
  void DropFirstResponseAt(long long bytes) { m_dropAt = bytes; }

 private:
  std::string m_media;
  httplib::Server m_server;
  int m_port = -1;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_ranges;
  std::atomic<int> m_pauseMs{100};
  std::atomic<long long> m_dropAt{-1};
  std::atomic<bool> m_stopping{false};
};

// How a media host answers one request: as a good host (its entity tag, a range honoured
// only while If-Range matches it), or as the broken hosts a learner meets.
struct Reply {
  enum class Kind { Serve, NotFound, StallAfterHead, RedirectToItself };
  Kind kind = Kind::Serve;
  std::string body;            // the media as the host has it now
  std::string etag;            // with its quotes; empty: the host sends none
  std::string lastModified;    // empty: the host sends none
  bool honourRange = true;     // false: every answer is the whole body, 200
  // A request whose If-None-Match names the tag (or, without one, whose If-Modified-Since is
  // the date) gets 304; false: every answer is the body.
  bool honourConditional = true;
  std::size_t cutAt = std::string::npos;    // the connection closes once the body has reached this byte
  std::size_t stallAt = std::string::npos;  // the body stops at this byte until the client leaves
  // A host that lies in its head: a 206 whose Content-Range starts at this byte whatever was
  // asked (its body from where it was asked), a Content-Length this much larger than the body it
  // sends, and this many bytes sent after the body its Content-Range names (counted in its length).
  std::size_t partFrom = std::string::npos;
  std::size_t lengthExcess = 0;
  std::size_t junkAfter = 0;
};

// What a request asked for.
struct Asked {
  std::string range;    // "bytes=N-", empty when none
  std::string ifRange;  // empty when none
  std::string ifNoneMatch;
  std::string ifModifiedSince;
};

inline std::string HeaderValue(const std::string& head, const std::string& name) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string key = "\r\n" + name + ":";
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = head.find("\r\n", start);
  return platform::TrimAscii(head.substr(start, end - start));
}

// A media host on 127.0.0.1 that answers each request by a script (by its index), in 16 KB
// pieces with a short pause after each, writing its heads by hand.
class Origin {
 public:
  explicit Origin(std::function<Reply(int index)> script)
      : m_script(std::move(script)), m_raw([this](int fd, int index) { Answer(fd, index); }) {}
  ~Origin() { m_stopping = true; }
  std::string Url(const std::string& path) const { return m_raw.Url(path); }
  std::vector<Asked> Requests() {
    std::lock_guard<std::mutex> lock(m_raw.mutex);
    std::vector<Asked> asked;
    for (const std::string& head : m_raw.requests)
      asked.push_back({HeaderValue(head, "Range"), HeaderValue(head, "If-Range"), HeaderValue(head, "If-None-Match"),
                       HeaderValue(head, "If-Modified-Since")});
    return asked;
  }
  void SetPauseMs(int ms) { m_pauseMs = ms; }

 private:
  void Answer(int fd, int index) {
    std::string head;
    {
      std::lock_guard<std::mutex> lock(m_raw.mutex);
      head = m_raw.requests.back();
    }
    const Reply r = m_script(index);
    using Raw = qmtest::RawResponder;
    if (r.kind == Reply::Kind::RedirectToItself) {
      const std::size_t sp = head.find(' ');
      const std::string target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
      Raw::Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (r.kind == Reply::Kind::NotFound) {
      Raw::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot here\n");
      return;
    }
    std::string validators;
    if (!r.etag.empty()) validators += "ETag: " + r.etag + "\r\n";
    if (!r.lastModified.empty()) validators += "Last-Modified: " + r.lastModified + "\r\n";
    const std::string ifNoneMatch = HeaderValue(head, "If-None-Match");
    const std::string ifModifiedSince = HeaderValue(head, "If-Modified-Since");
    if (r.honourConditional && (r.etag.empty() ? !r.lastModified.empty() && ifModifiedSince == r.lastModified
                                               : ifNoneMatch == r.etag)) {
      Raw::Send(fd, "HTTP/1.1 304 Not Modified\r\n" + validators + "Connection: close\r\n\r\n");
      return;
    }
    const std::size_t size = r.body.size();
    const std::string range = HeaderValue(head, "Range");
    const std::string ifRange = HeaderValue(head, "If-Range");
    std::size_t from = 0;
    std::string status = "200 OK";
    std::string extra;
    if (r.honourRange && range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == r.etag)) {
      from = std::stoull(range.substr(6));
      if (from >= size) {
        Raw::Send(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      status = "206 Partial Content";
      extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
    }
    if (r.partFrom != std::string::npos) {
      // The part named is not the part sent: the body runs on from where it was asked.
      status = "206 Partial Content";
      extra = "Content-Range: bytes " + std::to_string(r.partFrom) + "-" + std::to_string(size - 1) + "/" +
              std::to_string(size) + "\r\n";
    }
    extra += validators;
    if (!Raw::Send(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(size - from + r.lengthExcess + r.junkAfter) + "\r\n" + extra +
                           "Connection: close\r\n\r\n"))
      return;
    if (r.kind == Reply::Kind::StallAfterHead) {
      WaitForClientToLeave(fd);
      return;
    }
    for (std::size_t at = from; at < size;) {
      if (at >= r.stallAt) {
        WaitForClientToLeave(fd);
        return;
      }
      const std::size_t end = std::min({size, at + 16384, r.cutAt, r.stallAt});
      if (end <= at || !Raw::Send(fd, r.body.substr(at, end - at))) return;
      at = end;
      if (at >= r.cutAt) return;  // closed in the middle of the body
      std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs.load()));
    }
    if (r.junkAfter > 0) Raw::Send(fd, std::string(r.junkAfter, 'j'));
  }
  // Holds the connection without a byte until the client closes it (or the host goes).
  void WaitForClientToLeave(int fd) {
    char byte;
    while (!m_stopping) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
    }
  }

  std::function<Reply(int)> m_script;
  std::atomic<int> m_pauseMs{20};
  std::atomic<bool> m_stopping{false};
  qmtest::RawResponder m_raw;  // last: it stops answering before the rest goes
};

struct Record {
  std::uint64_t number = 0;
  std::vector<std::string> lines;
  const std::string& Line(std::size_t oneBased) const { return lines.at(oneBased - 1); }
  std::uint64_t Number(std::size_t oneBased) const { return std::stoull(Line(oneBased)); }
};

// The lines of a record's text, each without its '\n'.
inline std::vector<std::string> RecordLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Waits up to 5 s (times the tests' time scale) for a child process to end, killing it after
// that; its exit code, or -1 when it did not exit by itself.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  if (qmtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000))
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// One downloader process on a fresh program folder, and the player's side of the exchange:
// the run stands for a player on that folder (which keeps the downloader from ending) until
// LeavePlayer.
class DownloaderRun {
 public:
  // keepLog: the downloader's standard error goes to Log() instead of the test's output.
  // stallSeconds: how long a transfer that moves no byte lasts before it is tried again (0: the
  // downloader's own time), so that a test of a stalling host waits for the retry it shows.
  explicit DownloaderRun(DisplayKind display = DisplayKind::Offscreen, bool keepLog = false, int stallSeconds = 0)
      : m_home(qmtest::MakeTempDir("dlhome")), m_stallSeconds(stallSeconds),
        m_player(platform::PlayerPresence::Hold(m_home)) {
    if (keepLog) m_logFile = m_home + "downloader.log";
    m_pid = Spawn(display);
  }
  // The player ends.
  void LeavePlayer() { m_player.reset(); }
  // Waits for the downloader to end by itself; its exit code, -1 when it was still running
  // after `timeout` (times the tests' time scale; it is killed then).
  int WaitForOwnExit(std::chrono::milliseconds timeout) {
    int status = 0;
    const bool ended = qmtest::WaitFor(
        [&] {
          Collect();
          return waitpid(m_pid, &status, WNOHANG) == m_pid;
        },
        static_cast<int>(timeout.count()), 50);
    if (ended) {
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Terminate();
    return -1;
  }
  ~DownloaderRun() {
    if (m_pid > 0) Terminate();
  }

  pid_t Spawn(DisplayKind display) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (kv.rfind("QUILLMERE_HOME=", 0) == 0 || kv.rfind("QUILLMERE_STALL_SECONDS=", 0) == 0 ||
          kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0)
        continue;
      if (kv.rfind("DISPLAY=", 0) == 0 && display != DisplayKind::X11) continue;
      env.push_back(kv);
    }
    env.push_back("QUILLMERE_HOME=" + m_home);
    if (m_stallSeconds > 0) env.push_back("QUILLMERE_STALL_SECONDS=" + std::to_string(m_stallSeconds));
    if (display == DisplayKind::Offscreen) env.push_back("QT_QPA_PLATFORM=offscreen");
    if (display == DisplayKind::X11) env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = kProgram;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!m_logFile.empty())
      posix_spawn_file_actions_addopen(&actions, 2, m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // SIGTERM; returns the exit status (-1 when it had to be killed).
  int Terminate() {
    kill(m_pid, SIGTERM);
    const int code = WaitForExit(m_pid);
    m_pid = -1;
    return code;
  }
  bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

  std::string Home() const { return m_home; }
  std::string Log() const { return m_logFile.empty() ? std::string() : qmtest::ReadFile(m_logFile); }
  std::string CommandFile() const { return m_home + "AppData/CommandExchange/Player2Downloader/command.data"; }
  std::string MarkerFile() const { return m_home + "AppData/CommandExchange/Player2Downloader/commandcopy.data"; }
  std::string ReplyFile() const { return m_home + "AppData/CommandExchange/Downloader2Player/command.data"; }
  std::string RecordDir() const { return m_home + "AppData/DataExchange/DownloaderData/"; }

  // As the player writes a command: only when both files of the previous one are gone, the
  // command (GB18030, no line end) first, then the empty marker.
  void Send(const std::string& utf8Command) {
    ASSERT_TRUE(WaitFor([&] { return CommandConsumed(); }, 5s)) << "previous command not taken";
    platform::MakeDirectories(platform::FolderOf(CommandFile()));
    qmtest::WriteFile(CommandFile(), platform::Utf8ToGb18030(utf8Command));
    qmtest::WriteFile(MarkerFile(), "");
  }
  bool CommandConsumed() const { return !platform::PathExists(CommandFile()) && !platform::PathExists(MarkerFile()); }
  std::string Reply() const {
    auto bytes = platform::ReadFileBytes(ReplyFile());
    return bytes ? platform::Gb18030ToUtf8(*bytes) : std::string();
  }

  // Takes every record present (a reader that keeps up), noting anything else that shows up
  // in the record folder.
  void Collect() {
    for (const auto& e : platform::ListDirectory(RecordDir())) {
      static const std::regex kRecordName(R"(([1-9][0-9]*)\.data)");
      std::smatch m;
      if (e.isDirectory || !std::regex_match(e.name, m, kRecordName)) {
        m_strayEntries.push_back(e.name);
        continue;
      }
      auto bytes = platform::ReadFileBytes(RecordDir() + e.name);
      if (!bytes) continue;
      Record r;
      r.number = std::stoull(m[1]);
      r.lines = RecordLines(platform::Gb18030ToUtf8(*bytes));
      platform::RemoveFile(RecordDir() + e.name);
      m_records.push_back(std::move(r));
    }
  }

  // Waits until done() holds, up to `timeout` times the tests' time scale, taking records
  // meanwhile. The event loop runs: this process may own the clipboard the downloader reads.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return qmtest::RunUntil(
        [&] {
          Collect();
          return done();
        },
        static_cast<int>(timeout.count()));
  }
  // Lets `time` pass (not scaled: what must not happen within it), taking records meanwhile.
  void Idle(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      qmtest::ProcessEvents(0);
      Collect();
      std::this_thread::sleep_for(50ms);
    }
  }
  // Waits for a record that satisfies pred.
  bool WaitForRecord(const std::function<bool(const Record&)>& pred, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return std::any_of(m_records.begin(), m_records.end(), pred); }, timeout);
  }

  std::vector<Record>& Records() { return m_records; }
  const std::vector<std::string>& StrayEntries() const { return m_strayEntries; }

 private:
  std::string m_home;
  int m_stallSeconds = 0;
  std::string m_logFile;
  std::unique_ptr<platform::PlayerPresence> m_player;
  pid_t m_pid = -1;
  std::vector<Record> m_records;
  std::vector<std::string> m_strayEntries;
};

inline std::string DownloadLine(const std::string& address, const std::string& cacheFolder) {
  return "OrvelSoftDlAndPlay:    " + address + "    " + cacheFolder + "    vavevivez.or4";
}

// The player's reading of the segment list: the first line from 11 on that is lower than
// the line after it gives the ready bytes.
inline std::uint64_t ReadyBytesAsPlayerReadsThem(const Record& r) {
  for (std::size_t i = 11; i < r.lines.size(); ++i) {
    const std::uint64_t a = r.Number(i);
    const std::uint64_t b = r.Number(i + 1);
    if (a < b) return a;
  }
  return 0;
}

inline bool IsState(const Record& r, qmdl::TaskState s) {
  return r.lines.size() >= 12 && r.Line(8) == std::to_string(static_cast<int>(s));
}

// The cause a record names (line 13), empty when it names none.
inline std::string CauseOf(const Record& r) { return r.lines.size() >= 13 ? r.Line(13) : std::string(); }

}  // namespace dltest

// The downloader program, driven as the player drives it: command and marker files in,
// media files and numbered progress records out, against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "protocol.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kProgram = QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader";

std::string MakeMedia(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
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

struct Record {
  std::uint64_t number = 0;
  std::vector<std::string> lines;
  const std::string& Line(std::size_t oneBased) const { return lines.at(oneBased - 1); }
  std::uint64_t Number(std::size_t oneBased) const { return std::stoull(Line(oneBased)); }
};

// One downloader process on a fresh program folder, and the player's side of the exchange.
class DownloaderRun {
 public:
  explicit DownloaderRun(bool withDisplay = true) : m_home(qmtest::MakeTempDir("dlhome")) {
    m_pid = Spawn(withDisplay);
  }
  ~DownloaderRun() {
    if (m_pid > 0) Terminate();
  }

  pid_t Spawn(bool withDisplay) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (kv.rfind("QUILLMERE_HOME=", 0) == 0 || kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0 ||
          kv.rfind("WAYLAND_DISPLAY=", 0) == 0)
        continue;
      env.push_back(kv);
    }
    env.push_back("QUILLMERE_HOME=" + m_home);
    if (withDisplay) env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = kProgram;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
  }

  // SIGTERM; returns the exit status (-1 when it had to be killed).
  int Terminate() {
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -1;
  }
  bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

  std::string Home() const { return m_home; }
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
      std::string text = platform::Gb18030ToUtf8(*bytes);
      std::size_t start = 0;
      while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
          r.lines.push_back(text.substr(start));
          break;
        }
        r.lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
      }
      platform::RemoveFile(RecordDir() + e.name);
      m_records.push_back(std::move(r));
    }
  }

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      Collect();
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    Collect();
    return done();
  }
  // Waits for a record that satisfies pred.
  bool WaitForRecord(const std::function<bool(const Record&)>& pred, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return std::any_of(m_records.begin(), m_records.end(), pred); }, timeout);
  }

  std::vector<Record>& Records() { return m_records; }
  const std::vector<std::string>& StrayEntries() const { return m_strayEntries; }

 private:
  std::string m_home;
  pid_t m_pid = -1;
  std::vector<Record> m_records;
  std::vector<std::string> m_strayEntries;
};

std::string DownloadLine(const std::string& address, const std::string& cacheFolder) {
  return "OrvelSoftDlAndPlay:    " + address + "    " + cacheFolder + "    vavevivez.or4";
}

// The player's reading of the segment list: the first line from 11 on that is lower than
// the line after it gives the ready bytes.
std::uint64_t ReadyBytesAsPlayerReadsThem(const Record& r) {
  for (std::size_t i = 11; i < r.lines.size(); ++i) {
    const std::uint64_t a = r.Number(i);
    const std::uint64_t b = r.Number(i + 1);
    if (a < b) return a;
  }
  return 0;
}

bool IsState(const Record& r, qmdl::TaskState s) {
  return r.lines.size() >= 12 && r.Line(8) == std::to_string(static_cast<int>(s));
}

// ---- protocol rules -------------------------------------------------------------------------

TEST(DownloaderProtocol, ParsesCommandsAndRefusesWhatTheFieldsCannotCarry) {
  struct Case {
    std::string text;
    qmdl::CommandKind kind;
    std::string address;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"", qmdl::CommandKind::Empty, "", ""},
      {"  \r\n", qmdl::CommandKind::Empty, "", ""},
      {"OrvelSoftDlAndPlay:    http://h/a.mp4    /p/CacheFolder    vavevivez.or4", qmdl::CommandKind::DownloadAndPlay,
       "http://h/a.mp4", "/p/CacheFolder"},
      {"OrvelSoftDlAndPlay:    https://h/x?f=1&h=2    /p/my cache    vavevivez.or4", qmdl::CommandKind::DownloadAndPlay,
       "https://h/x?f=1&h=2", "/p/my cache"},
      // Blanks inside the address: the four-blank fields cannot carry it.
      {"OrvelSoftDlAndPlay:    http://h/a b.mp4    /p/CacheFolder    vavevivez.or4", qmdl::CommandKind::Refused, "", ""},
      {"OrvelSoftDlAndPlay:    http://h/a    b.mp4    /p/CacheFolder    vavevivez.or4", qmdl::CommandKind::Refused, "", ""},
      {"OrvelSoftDlAndPlay:    file:///etc/passwd    /p/CacheFolder    vavevivez.or4", qmdl::CommandKind::Refused, "", ""},
      {"OrvelSoftDlAndPlay:    http://h/a.mp4    /p/CacheFolder", qmdl::CommandKind::Refused, "", ""},
      {"OrvelSoftDlAndPlay: http://h/a.mp4 /p/CacheFolder vavevivez.or4", qmdl::CommandKind::Refused, "", ""},
      {"StopAllDownloadTask: ", qmdl::CommandKind::StopAll, "", ""},
      {"Delete0N1DownloaderTask: ", qmdl::CommandKind::DeleteOldTasks, "", ""},
      {"RestartOrvelSoftDownloader: ", qmdl::CommandKind::Restart, "", ""},
      {"ShowOrvelSoftDownloader: ", qmdl::CommandKind::ShowWindow, "", ""},
      {"OrvelSoftUpdate: ", qmdl::CommandKind::Update, "", ""},
      {"stopalldownloadtask: ", qmdl::CommandKind::Refused, "", ""},
  };
  for (const Case& c : cases) {
    const qmdl::Command cmd = qmdl::ParseCommand(c.text);
    EXPECT_EQ(cmd.kind, c.kind) << c.text;
    EXPECT_EQ(cmd.address, c.address) << c.text;
    EXPECT_EQ(cmd.cacheFolder, c.folder) << c.text;
    if (c.kind == qmdl::CommandKind::Refused) {
      EXPECT_FALSE(cmd.reason.empty()) << c.text;
    }
  }
}

TEST(DownloaderProtocol, NamesComeFromTheAddressOrTheServerAndStayInTheFolder) {
  EXPECT_EQ(qmdl::NameFromAddress("http://h/talks/a%20b.mp4?x=1#f"), "a b.mp4");
  EXPECT_EQ(qmdl::NameFromAddress("http://h/talks/%E6%BC%94%E8%AE%B2.mp3"), "演讲.mp3");
  EXPECT_EQ(qmdl::NameFromAddress("http://h/talks/..%2F..%2Fevil.mp4"), "evil.mp4");
  EXPECT_EQ(qmdl::NameFromAddress("http://h/download?id=3"), "");
  EXPECT_EQ(qmdl::NameFromAddress("http://h/file/abc"), "");
  EXPECT_EQ(qmdl::NameFromAddress("http://h/file/abc", false), "abc");
  EXPECT_EQ(qmdl::NameFromAddress("http://h"), "");

  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=\"a b.mp4\""), "a b.mp4");
  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=plain.mp3; size=3"), "plain.mp3");
  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=\"x.mp4\"; filename*=UTF-8''%E6%BC%94.mp4"), "演.mp4");
  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=\"../../etc/x.mp4\""), "x.mp4");
  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=\"..\""), "");
  EXPECT_EQ(qmdl::NameFromContentDisposition("inline"), "");
  // GB18030 bytes from an older server are read as such.
  EXPECT_EQ(qmdl::NameFromContentDisposition("attachment; filename=\"" + platform::Utf8ToGb18030("演讲.mp4") + "\""),
            "演讲.mp4");
}

TEST(DownloaderProtocol, PercentHasTwoDecimalsAndIsExactly100OnlyWhenComplete) {
  struct Case {
    std::uint64_t done, total;
    bool complete;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, false, "0.00"},      {5, 0, false, "0.00"},     {0, 1000, false, "0.00"},   {95, 1000, false, "9.50"},
      {4567, 10000, false, "45.67"}, {9999, 10000, false, "99.99"}, {10000, 10000, false, "99.99"},
      {10000, 10000, true, "100"}, {3, 0, true, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(qmdl::FormatPercent(c.done, c.total, c.complete), c.text) << c.done << "/" << c.total;
}

TEST(DownloaderProtocol, RecordSegmentListGivesTheReadyBytesThePlayerComputes) {
  for (const auto& [done, total, complete] : {std::tuple{0ull, 0ull, false}, std::tuple{5000ull, 0ull, false},
                                              std::tuple{5000ull, 9000ull, false}, std::tuple{9000ull, 9000ull, true}}) {
    qmdl::RecordFields f;
    f.path = "/p/CacheFolder/a.mp4";
    f.done = done;
    f.total = total;
    f.complete = complete;
    f.taskId = "1-1";
    Record r;
    const std::string text = qmdl::FormatRecord(f);
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      r.lines.push_back(text.substr(start, nl - start));
    ASSERT_EQ(r.lines.size(), 12u);
    EXPECT_EQ(ReadyBytesAsPlayerReadsThem(r), done);
  }
}

TEST(DownloaderProtocol, ClipboardEntriesGiveTheirAddresses) {
  const auto addresses =
      qmdl::ParseClipboardEntries("OrvelSoftDL:http://h/talks/a.mp4  OrvelSoftDL:http://h/talks/b.mp4  OrvelSoftDL:bad  ");
  EXPECT_EQ(addresses, (std::vector<std::string>{"http://h/talks/a.mp4", "http://h/talks/b.mp4"}));
  EXPECT_TRUE(qmdl::ParseClipboardEntries("").empty());
}

// ---- the program ----------------------------------------------------------------------------

TEST(DownloaderProgram, DownloadsUnderTheRealNameWithRecordsEachSecond) {
  const std::string media = MakeMedia(400 * 1024);
  MediaServer server(media);
  DownloaderRun run;
  const std::string cache = run.Home() + "缓存 Folder";
  const std::string target = cache + "/talk one演.mp4";
  // Another media of the same name from before: replaced, never continued.
  qmtest::WriteFile(target, std::string(5000, 'x'));
  run.Send("ShowOrvelSoftDownloader: ");
  run.Send(DownloadLine(server.Url("/media/talk%20one%E6%BC%94.mp4"), cache));

  ASSERT_TRUE(run.WaitFor([&] { return run.CommandConsumed(); }, 3s));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100"; }, 20s));
  // One more second: the player reads a record only once a later one exists.
  ASSERT_TRUE(run.WaitFor([&] { return run.Records().size() >= 2 && run.Records().back().Line(5) == "100" &&
                                       run.Records()[run.Records().size() - 2].Line(5) == "100"; },
                          5s));

  EXPECT_EQ(qmtest::ReadFile(target), media);
  EXPECT_EQ(server.Ranges(), std::vector<std::string>{""});
  EXPECT_TRUE(run.StrayEntries().empty()) << run.StrayEntries().front();
  EXPECT_NE(run.Reply().find("accepted"), std::string::npos) << run.Reply();

  const auto& records = run.Records();
  ASSERT_GE(records.size(), 4u);
  std::uint64_t lastNumber = 0;
  double lastPercent = -1;
  std::size_t partial = 0;
  const std::regex kPercent(R"(([0-9]|[1-9][0-9])\.[0-9]{2}|100)");
  for (const Record& r : records) {
    ASSERT_EQ(r.lines.size(), 12u);
    EXPECT_GT(r.number, lastNumber);
    lastNumber = r.number;
    EXPECT_EQ(r.Line(1), target);
    EXPECT_EQ(r.Line(10), records.front().Line(10));
    EXPECT_TRUE(std::regex_match(r.Line(5), kPercent)) << r.Line(5);
    const double percent = std::stod(r.Line(5));
    EXPECT_GE(percent, lastPercent);
    lastPercent = percent;
    if (r.Line(5) != "100") {
      EXPECT_LE(r.Number(3), media.size());
      if (r.Number(3) > 0) {
        ++partial;
        EXPECT_EQ(r.Number(2), media.size());
        EXPECT_EQ(ReadyBytesAsPlayerReadsThem(r), r.Number(3));
      }
    }
  }
  EXPECT_GE(partial, 2u) << "records while the file grows";
  const Record& last = records.back();
  EXPECT_EQ(last.Number(2), media.size());
  EXPECT_EQ(last.Number(3), media.size());
  EXPECT_TRUE(IsState(last, qmdl::TaskState::Completed));
  EXPECT_EQ(last.Line(9), "0");
  EXPECT_EQ(ReadyBytesAsPlayerReadsThem(last), media.size());

  EXPECT_TRUE(platform::IsProcessRunning("OrvelSoftDownloader"));
  EXPECT_EQ(run.Terminate(), 0);
  EXPECT_FALSE(platform::PathExists(run.Home() + "AppData/Temp/downloaderrecord.tmp"));
}

TEST(DownloaderProgram, EmptyAndRefusedCommandsAreConsumedAndStartNothingEvenWithoutDisplay) {
  DownloaderRun run(/*withDisplay=*/false);
  const std::string cache = run.Home() + "CacheFolder";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"OrvelSoftDlAndPlay:    http://127.0.0.1:9/a b.mp4    " + cache + "    vavevivez.or4", "refused"},
      {"OrvelSoftDlAndPlay:    http://127.0.0.1:9/a.mp4    " + cache, "refused"},
      {"NoSuchCommand: ", "refused"},
      {"ShowOrvelSoftDownloader: ", ""},
      {"OrvelSoftUpdate: ", "update"},
  };
  for (const auto& [command, reply] : cases) {
    platform::RemoveFile(run.ReplyFile());
    run.Send(command);
    ASSERT_TRUE(run.WaitFor([&] { return run.CommandConsumed(); }, 3s)) << command;
    if (!reply.empty()) {
      ASSERT_TRUE(run.WaitFor([&] { return run.Reply().find(reply) != std::string::npos; }, 3s)) << command;
    }
  }
  run.WaitFor([] { return false; }, 1500ms);
  EXPECT_TRUE(run.Records().empty());
  EXPECT_FALSE(platform::PathExists(cache));
  EXPECT_TRUE(run.Alive());
}

TEST(DownloaderProgram, MissingFileAndRefusedConnectionEndInAFailedRecord) {
  MediaServer server(MakeMedia(1000));
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";

  run.Send(DownloadLine(server.Url("/missing.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return IsState(r, qmdl::TaskState::Failed); }, 10s));
  const Record failed404 = *std::find_if(run.Records().begin(), run.Records().end(),
                                         [](const Record& r) { return IsState(r, qmdl::TaskState::Failed); });
  EXPECT_EQ(failed404.Line(9), "0");
  EXPECT_EQ(failed404.Line(6), "0");
  EXPECT_EQ(failed404.Line(5), "0.00");
  EXPECT_NE(run.Reply().find("HTTP 404"), std::string::npos) << run.Reply();
  EXPECT_FALSE(platform::FileExists(cache + "/missing.mp4")) << "an error page is not media";

  // Nobody reads for a while: only the latest few records wait, not a stale backlog.
  std::this_thread::sleep_for(8s);
  std::vector<std::uint64_t> waiting;
  for (const auto& e : platform::ListDirectory(run.RecordDir())) waiting.push_back(std::stoull(e.name));
  EXPECT_LE(waiting.size(), 5u);
  EXPECT_GE(waiting.size(), 2u);

  // A port nobody listens on: a few attempts, then failed, not retrying for ever.
  const int closedPort = [] {
    MediaServer probe(MakeMedia(1));
    return probe.Port();
  }();
  run.Records().clear();
  run.Send(DownloadLine("http://127.0.0.1:" + std::to_string(closedPort) + "/media/gone.mp4", cache));
  ASSERT_TRUE(run.WaitForRecord(
      [](const Record& r) { return IsState(r, qmdl::TaskState::Failed) && r.Line(1).find("gone.mp4") != std::string::npos; },
      20s));
  EXPECT_NE(run.Reply().find("failed"), std::string::npos) << run.Reply();
}

TEST(DownloaderProgram, ServerStoppingMidFileFailsClearlyAndRestartResumesWithRange) {
  const std::string media = MakeMedia(400 * 1024);
  auto server = std::make_unique<MediaServer>(media);
  const int port = server->Port();
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server->Url("/media/lecture.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 3 && r.Number(3) >= 100 * 1024; }, 15s));
  server.reset();  // the server goes away in the middle of the file

  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return IsState(r, qmdl::TaskState::Failed); }, 20s));
  const std::uint64_t partial = platform::FileSize(cache + "/lecture.mp4").value_or(0);
  ASSERT_GT(partial, 0u);
  ASSERT_LT(partial, media.size());
  EXPECT_EQ(media.compare(0, partial, qmtest::ReadFile(cache + "/lecture.mp4")), 0);

  MediaServer again(media, port);
  ASSERT_EQ(again.Port(), port);
  again.SetPauseMs(10);
  run.Send("RestartOrvelSoftDownloader: ");
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100"; }, 20s));
  EXPECT_EQ(qmtest::ReadFile(cache + "/lecture.mp4"), media);
  ASSERT_FALSE(again.Ranges().empty());
  EXPECT_EQ(again.Ranges().front(), "bytes=" + std::to_string(partial) + "-");
}

TEST(DownloaderProgram, BrokenConnectionAndRestartDuringTransferBothResumeWithoutLoss) {
  const std::string media = MakeMedia(400 * 1024);
  MediaServer server(media);
  server.SetPauseMs(250);
  server.DropFirstResponseAt(120 * 1024 + 77);
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server.Url("/media/drama.mp4"), cache));
  // After the resumed transfer is under way, a restart request breaks it off once more.
  ASSERT_TRUE(run.WaitFor([&] { return server.Ranges().size() >= 2; }, 15s));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 3 && r.Number(3) >= 160 * 1024; }, 15s));
  run.Send("RestartOrvelSoftDownloader: ");
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100"; }, 20s));

  EXPECT_EQ(qmtest::ReadFile(cache + "/drama.mp4"), media);
  const auto ranges = server.Ranges();
  ASSERT_GE(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_EQ(ranges[1], "bytes=" + std::to_string(120 * 1024 + 77) + "-");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(ranges[2], m, std::regex(R"(bytes=([0-9]+)-)"))) << ranges[2];
  EXPECT_GE(std::stoull(m[1]), 160u * 1024);
  // One task throughout.
  for (const Record& r : run.Records()) EXPECT_EQ(r.Line(10), run.Records().front().Line(10));
}

TEST(DownloaderProgram, StopThenNewTaskThenDeleteTwiceKeepsOnlyTheNewTask) {
  const std::string media = MakeMedia(400 * 1024);
  MediaServer server(media);
  server.SetPauseMs(200);
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server.Url("/media/first.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 3 && r.Number(3) > 0; }, 15s));
  const std::string firstTask = run.Records().back().Line(10);

  // What the player sends when it starts a download-and-play and switches to it.
  run.Send("StopAllDownloadTask: ");
  server.SetPauseMs(20);
  run.Send(DownloadLine(server.Url("/media/second.mp4"), cache));
  run.Send("Delete0N1DownloaderTask: ");
  run.Send("Delete0N1DownloaderTask: ");
  ASSERT_TRUE(run.WaitFor([&] { return run.CommandConsumed() && run.Reply().find("deleted") != std::string::npos; }, 5s));
  const std::uint64_t firstSize = platform::FileSize(cache + "/first.mp4").value_or(0);

  ASSERT_TRUE(run.WaitForRecord(
      [](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100" && r.Line(1).find("second.mp4") != std::string::npos; },
      20s));
  EXPECT_EQ(qmtest::ReadFile(cache + "/second.mp4"), media);
  // The stopped, deleted task neither came back nor lost its file.
  EXPECT_EQ(platform::FileSize(cache + "/first.mp4").value_or(0), firstSize);
  EXPECT_GT(firstSize, 0u);
  const auto lastSecond = std::find_if(run.Records().rbegin(), run.Records().rend(),
                                       [](const Record& r) { return r.Line(1).find("second.mp4") != std::string::npos; });
  ASSERT_NE(lastSecond, run.Records().rend());
  EXPECT_NE(lastSecond->Line(10), firstTask);
  for (auto it = run.Records().rbegin(); it != lastSecond; ++it) EXPECT_EQ(it->Line(10), lastSecond->Line(10));
}

TEST(DownloaderProgram, ASecondInstanceRefusesToStart) {
  DownloaderRun run;
  ASSERT_TRUE(run.WaitFor([&] { return platform::DirectoryExists(run.RecordDir()); }, 5s));
  const pid_t second = run.Spawn(true);
  ASSERT_GT(second, 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = waitpid(second, &status, WNOHANG) == second;
    if (!ended) std::this_thread::sleep_for(50ms);
  }
  if (!ended) {
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_TRUE(run.Alive());
}

}  // namespace

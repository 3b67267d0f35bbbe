// Subtitle packages end to end against a package host started on 127.0.0.1: the store, the
// download worker and the frame's single and batch fetch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/hub_support.h"
#include "common/fault_support.h"
#include "common/raw_responder.h"
#include "common/refused_calls.h"
#include "dictionary/detailwordpane.h"
#include "net/archive_reader.h"
#include "net/archive_writer.h"
#include "net/fingerprint.h"
#include "net/net_support.h"
#include "net/package_store.h"
#include "net/updatedlg.h"
#include "platform/database.h"
#include "platform/http.h"

namespace {

using nettest::PackageOf;

// A package: a ZIP archive holding the given .script bytes.
std::string MakePackage(const std::string& script, const char* name = "x.script") { return PackageOf({{name, script}}); }

// The bytes of an SQLite file made by the statements.
std::string SqliteFile(const std::string& sql) {
  const std::string path = qmtest::MakeTempDir("db") + "made.db";
  {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    EXPECT_TRUE(db && db->ExecScript(sql)) << sql;
  }
  return qmtest::ReadFile(path);
}

// A course database as the reader reads it, holding the text as its one line; the same text
// gives the same bytes.
std::string Db(const std::string& text) {
  static std::map<std::string, std::string> made;
  auto it = made.find(text);
  if (it != made.end()) return it->second;
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return made[text] = SqliteFile(
             "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
             " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);"
             "insert into tablename values (0, 0, 1000, 0, 4, 0, 0, '" + quoted + "', '');");
}

// The lines of a course database's lesson table, in order.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select fgntxt from tablename order by rowid;") : std::nullopt;
  for (std::size_t i = 0; t && i < t->RowCount(); ++i) lines.push_back(t->Text(i, 0));
  return lines;
}

std::string Head(int seed) {
  std::string s(1500, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) & 0xFF);
  return s;
}

// The package host: paths to replies; every request's path and headers are kept.
struct PackageHost {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::string> paths;
  std::vector<httplib::Headers> headers;
  std::map<std::string, std::pair<int, std::string>> replies;  // path -> status, body
  std::map<std::string, std::string> lengthOverride;            // path -> Content-Length text
  std::map<std::string, int> pauseMs;                           // path -> pause after each 1 KiB
  std::atomic<int> pauseNow{-1};  // when set, the pause of every piece still to come

  PackageHost() {
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::pair<int, std::string> reply{404, "missing"};
      std::string length;
      int pause = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(req.path);
        headers.push_back(req.headers);
        auto it = replies.find(req.path);
        if (it != replies.end()) reply = it->second;
        auto lo = lengthOverride.find(req.path);
        if (lo != lengthOverride.end()) length = lo->second;
        auto pa = pauseMs.find(req.path);
        if (pa != pauseMs.end()) pause = pa->second;
      }
      if (pause > 0) {
        const std::string body = reply.second;
        res.status = reply.first;
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [this, body, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   const std::size_t n = std::min<std::size_t>(1024, length);
                                   sink.write(body.data() + offset, n);
                                   const int now = pauseNow.load();
                                   std::this_thread::sleep_for(std::chrono::milliseconds(now >= 0 ? now : pause));
                                   return true;
                                 });
        return;
      }
      res.status = reply.first;
      if (length == "none") {
        const std::string body = reply.second;
        res.set_chunked_content_provider("application/octet-stream", [body](size_t, httplib::DataSink& sink) {
          sink.write(body.data(), body.size());
          sink.done();
          return true;
        });
        return;
      }
      res.set_content(reply.second, "application/octet-stream");
      if (!length.empty()) res.set_header("Content-Length", length);
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~PackageHost() {
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  static std::string PackagePath(const std::string& key) { return "/subtitles/" + key.substr(0, 1) + "/" + key + ".jpg"; }
  std::size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return paths.size();
  }
  // What a path serves from now on; the handlers read it on the server's threads.
  void Reply(const std::string& path, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    replies[path] = {status, std::move(body)};
  }
  void LengthOverride(const std::string& path, const std::string& length) {
    std::lock_guard<std::mutex> lock(mutex);
    lengthOverride[path] = length;
  }
  // The headers of every request so far, in order.
  std::vector<httplib::Headers> Headers() {
    std::lock_guard<std::mutex> lock(mutex);
    return headers;
  }
  void PauseMs(const std::string& path, int ms) {
    std::lock_guard<std::mutex> lock(mutex);
    pauseMs[path] = ms;
  }
};

TEST(PackageReplyRules, StatusContentLengthAndUpdateSizes) {
  for (long s : {404L, 410L, 503L, 400L, 419L, 500L, 509L}) EXPECT_FALSE(CUpdateDlg::PackageReplyExists(s, "")) << s;
  for (long s : {200L, 302L, 420L, 510L}) EXPECT_TRUE(CUpdateDlg::PackageReplyExists(s, "1234")) << s;
  EXPECT_FALSE(CUpdateDlg::PackageReplyExists(200, "26808"));
  EXPECT_FALSE(CUpdateDlg::PackageReplyExists(200, "  26808 "));
  EXPECT_TRUE(CUpdateDlg::PackageReplyExists(200, "26809"));
  EXPECT_TRUE(CUpdateDlg::PackageReplyExists(200, ""));
  EXPECT_FALSE(CUpdateDlg::UpdateSizesDiffer(" 1234 ", "1234"));
  EXPECT_FALSE(CUpdateDlg::UpdateSizesDiffer("", ""));
  EXPECT_TRUE(CUpdateDlg::UpdateSizesDiffer("1234", ""));
  EXPECT_TRUE(CUpdateDlg::UpdateSizesDiffer("1235", "1234"));
  EXPECT_NE(CUpdateDlg::MakeUserAgent().rfind("Agent", 0), std::string::npos);
}

struct WorkerTest : ::testing::Test {
  std::string dir = qmtest::MakeTempDir("worker");
  PackageHost host;
  std::string package = MakePackage(Noise(60000));
  static std::string Noise(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
  }
  FetchJob Job(const std::string& path) {
    FetchJob job;
    job.url = host.Url(path);
    job.packageFile = dir + "tmpjpg.jpg";
    return job;
  }
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> Run(const FetchJob& job, int downloadMs = 60000) {
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> reports;
    std::atomic<bool> cancel{false};
    NetTimeouts t;
    t.connectMs = 2000;
    t.checkMs = 2000;
    t.stallMs = 2000;
    t.downloadMs = downloadMs;
    CUpdateDlg::RunFetch(job, true, t, cancel,
                         [&](const std::string& what, std::int64_t w, std::int64_t l) { reports.emplace_back(what, w, l); });
    return reports;
  }
};

TEST_F(WorkerTest, APackageArrivesWholeWithReportsOfAtMost16KiB) {
  host.Reply("/p.jpg", 200, package);
  const auto reports = Run(Job("/p.jpg"));
  ASSERT_FALSE(reports.empty());
  std::int64_t last = 0;
  for (const auto& [what, w, l] : reports) {
    EXPECT_EQ(what, "progress");
    EXPECT_GT(w, 100);
    EXPECT_LE(w - last, 16384);
    EXPECT_EQ(l, static_cast<std::int64_t>(package.size()));
    last = w;
  }
  EXPECT_EQ(std::get<1>(reports.back()), std::get<2>(reports.back()));
  EXPECT_EQ(qmtest::ReadFile(dir + "tmpjpg.jpg"), package);
  EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg.part"));
  // The check and the download: GET both times, no Accept-Encoding, no cache.
  const std::vector<httplib::Headers> headers = host.Headers();
  ASSERT_EQ(headers.size(), 2u);
  const auto& get = headers[1];
  EXPECT_EQ(get.count("Accept-Encoding"), 0u);
  EXPECT_EQ(get.find("Accept")->second, "*/*");
  EXPECT_EQ(get.find("Pragma")->second, "no-cache");
  EXPECT_EQ(get.find("User-Agent")->second.rfind("Agent", 0), 0u);
  EXPECT_EQ(headers[0].find("User-Agent")->second, "OrvelSoft");
}

TEST_F(WorkerTest, RefusedMissingShortAndBrokenRepliesLeaveNoPackage) {
  host.Reply("/404.jpg", 404, package);
  host.Reply("/ph.jpg", 200, std::string(26808, 'p'));
  host.Reply("/nolen.jpg", 200, package);
  host.LengthOverride("/nolen.jpg", "none");
  host.Reply("/small.jpg", 200, std::string(100, 'x'));
  struct Case {
    const char* path;
    const char* answer;
  };
  for (Case c : {Case{"/404.jpg", "nopackage"}, Case{"/ph.jpg", "nopackage"}, Case{"/nolen.jpg", "failed"},
                 Case{"/small.jpg", "failed"}}) {
    SCOPED_TRACE(c.path);
    const auto reports = Run(Job(c.path));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::get<0>(reports.back()), c.answer);
    EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg"));
    EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg.part"));
  }
  // A host that is not there.
  FetchJob gone = Job("/x.jpg");
  gone.url = "http://127.0.0.1:1/x.jpg";
  EXPECT_EQ(std::get<0>(Run(gone).back()), "nopackage");
}

TEST_F(WorkerTest, DroppedStalledAndBlankLengthRepliesOverARawSocket) {
  const std::string body = Noise(5000);
  // 0: the check answers with a placeholder length written with blanks around it.
  // 1, 2: the check passes; the download is dropped after 1000 bytes.
  // 3, 4: the check passes; the download stalls after 1000 bytes.
  // 5, 6: the check passes; the download answers 500 with a whole body.
  qmtest::RawResponder raw([&](int fd, int index) {
    const std::string status = index == 6 ? "500 Internal Server Error" : "200 OK";
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::string(index == 0 ? "  26808 " : "5000") +
                             "\r\nConnection: close\r\n\r\n";
    qmtest::RawResponder::Send(fd, head);
    if (index == 0) return;
    qmtest::RawResponder::Send(fd, index >= 5 ? body : body.substr(0, 1000));
    if (index == 4) std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  });
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> reports;
  FetchJob job = Job("/p.jpg");
  job.url = raw.Url("/subtitles/a/aaaa.jpg");
  EXPECT_EQ(std::get<0>(Run(job).back()), "nopackage");
  EXPECT_EQ(std::get<0>(Run(job).back()), "failed");  // dropped
  EXPECT_EQ(std::get<0>(Run(job).back()), "failed");  // stalled past the time-out
  EXPECT_EQ(std::get<0>(Run(job).back()), "failed");  // an error page is no package
  EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg"));
  EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg.part"));

  // The exact requests: a check and a download, GET, no Accept-Encoding.
  std::lock_guard<std::mutex> lock(raw.mutex);
  ASSERT_GE(raw.requests.size(), 3u);
  const std::string& check = raw.requests[0];
  EXPECT_EQ(check.rfind("GET /subtitles/a/aaaa.jpg HTTP/1.1\r\n", 0), 0u) << check;
  EXPECT_NE(check.find("\r\nUser-Agent: OrvelSoft\r\n"), std::string::npos) << check;
  const std::string& get = raw.requests[2];
  EXPECT_EQ(get.rfind("GET /subtitles/a/aaaa.jpg HTTP/1.1\r\n", 0), 0u) << get;
  EXPECT_NE(get.find("\r\nUser-Agent: Agent"), std::string::npos) << get;
  EXPECT_NE(get.find("\r\nAccept: */*\r\n"), std::string::npos) << get;
  EXPECT_NE(get.find("\r\nPragma: no-cache\r\n"), std::string::npos) << get;
  EXPECT_EQ(get.find("Accept-Encoding"), std::string::npos) << get;
}

// A package that trickles in, a byte now and then, never stalls; the download's overall limit
// ends it all the same.
TEST_F(WorkerTest, ATricklingDownloadEndsAtItsOverallLimit) {
  qmtest::RawResponder raw([](int fd, int index) {
    qmtest::RawResponder::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n");
    if (index == 0) {
      qmtest::RawResponder::Send(fd, "x");  // the check stops at the first byte
      return;
    }
    for (int i = 0; i < 3000 && qmtest::RawResponder::Send(fd, "y"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  FetchJob job = Job("/p.jpg");
  job.url = raw.Url("/subtitles/a/aaaa.jpg");
  const auto start = std::chrono::steady_clock::now();
  const auto reports = Run(job, 1500);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(std::get<0>(reports.back()), "failed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * qmtest::TimeScale());
  EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg"));
  EXPECT_FALSE(platform::PathExists(dir + "tmpjpg.jpg.part"));
}

// The worker window's answers to its message: codes and progress reports.
TEST(UpdateDlgMessages, CodesRelayByUpdateModeAndOnlyACompleteReportSetsTheTimer) {
  qmtest::ResetApp();
  CUpdateDlg dlg;
  struct Case {
    const char* mode;
    std::intptr_t code;
    const char* relayed;
  };
  const Case cases[] = {
      {"", 1, ""},
      {"", 5, ""},
      {"Auto", 1, "AutoOrvelSoftUpdate:"},
      {"Manual", 1, "ManualOrvelSoftUpdate:"},
      {"Auto", 2, ""},
      {"Manual", 2, "ManualOrvelSoftNoUpdate:"},
      {"Manual", 5, "ManualOrvelSoftNotConnected:"},
      {"Manual", 6, "ManualOrvelSoftNetException:"},
      {"Manual", 7, "ManualOrvelSoftNoPrdID:"},
      {"Auto", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.code));
    theApp.m_strUpdateMode = c.mode;
    dlg.m_strRelayKeyword.clear();
    dlg.m_nKind = 14;
    EXPECT_EQ(dlg.OnDownloadProgress(c.code, c.code), 0);
    EXPECT_EQ(dlg.m_strRelayKeyword, c.relayed);
    EXPECT_FALSE(dlg.IsTimerRunning(500));  // a code never completes a download
  }
  dlg.OnDownloadProgress(16384, 40000);
  EXPECT_FALSE(dlg.IsTimerRunning(500));
  dlg.OnDownloadProgress(100, 100);
  EXPECT_FALSE(dlg.IsTimerRunning(500));
  dlg.OnDownloadProgress(40000, 40000);
  EXPECT_TRUE(dlg.IsTimerRunning(500));
  EXPECT_EQ(dlg.TimerInterval(500), 1000);
}

// Unpacking a package under its stored names: below the package's own folder, never outside.
TEST(UpdateDlgPackages, ExtractPackageUnpacksBesideThePackageUnderStoredNames) {
  qmtest::ResetApp();
  const std::string dir = qmtest::MakeTempDir("extract");
  const std::string package = dir + "pkg/update.jpg";
  {
    platform::MakeDirectories(dir + "pkg");
    ArchiveHandle w = CreateArchive(package.c_str(), nullptr);
    AddMemoryToArchive(w, "docs/readme.txt", "read me", 7);
    AddMemoryToArchive(w, "../escape.txt", "out", 3);
    CloseWriteArchive(w);
  }
  qmtest::WriteFile(dir + "pkg/update.script", "old");
  CUpdateDlg dlg;
  EXPECT_EQ(dlg.ExtractPackage(dir + "pkg/missing.jpg"), 0);
  EXPECT_EQ(dlg.ExtractPackage(package), 1);
  EXPECT_EQ(qmtest::ReadFile(dir + "pkg/docs/readme.txt"), "read me");
  EXPECT_FALSE(platform::PathExists(dir + "escape.txt"));
  EXPECT_FALSE(platform::PathExists(dir + "pkg/update.script"));  // the extract target goes first
  EXPECT_TRUE(platform::FileExists(package));                      // the package itself stays
  EXPECT_EQ(CUpdateDlg::GetFileSize(dir + "pkg/docs/readme.txt"), 7);
  EXPECT_EQ(CUpdateDlg::GetFileSize(dir + "pkg/nothing"), 0);
  theApp.m_strTmpPackage = package;
  platform::RemoveFile(dir + "pkg/docs/readme.txt");
  EXPECT_EQ(dlg.UnzipTempPackage(), 1);
  EXPECT_EQ(qmtest::ReadFile(dir + "pkg/docs/readme.txt"), "read me");
}

// A package of n empty stored entries whose central records all point at one local header,
// so that it stays small on disk; past 65535 entries the zip64 end records carry the count.
std::string ManyEntryPackage(std::uint32_t n) {
  std::string out;
  auto u16 = [&](unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto u64 = [&](std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  };
  // Local header: version, flags, method (stored), time, date, CRC, sizes, name and extra lengths.
  u32(0x04034B50), u16(20), u16(0), u16(0), u16(0), u16(0x21), u32(0), u32(0), u32(0), u16(4), u16(0);
  out += "0000";
  const std::uint64_t dirStart = out.size();
  for (std::uint32_t i = 0; i < n; ++i) {
    u32(0x02014B50), u16(20), u16(20), u16(0), u16(0), u16(0), u16(0x21), u32(0), u32(0), u32(0);
    u16(4), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0);  // lengths, disk, attributes, offset
    for (std::uint32_t k = 0, v = i; k < 4; ++k, v /= 36) out += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
  }
  const std::uint64_t dirSize = out.size() - dirStart;
  const std::uint64_t zip64End = out.size();
  u32(0x06064B50), u64(44), u16(45), u16(45), u32(0), u32(0), u64(n), u64(n), u64(dirSize), u64(dirStart);
  u32(0x07064B50), u32(0), u64(zip64End), u32(1);
  const unsigned count = n > 0xFFFF ? 0xFFFF : n;
  u32(0x06054B50), u16(0), u16(0), u16(count), u16(count), u32(static_cast<std::uint32_t>(dirSize));
  u32(static_cast<std::uint32_t>(dirStart)), u16(0);
  return out;
}

// What a folder holds, by name.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : platform::ListDirectory(folder)) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  return names;
}

// A course database whose rows cannot be read: its long line's overflow pages are cut.
std::string CutLesson() {
  std::string bytes = Db("a line long enough to need pages of its own " + std::string(20000, 'o'));
  std::fill(bytes.begin() + 3 * 4096, bytes.begin() + 4 * 4096, '\0');
  return bytes;
}

// Hostile packages: only a file entry that is a course database ever reaches the media's
// .script (the first one in the package, whoever unpacks it); nothing else is made at the
// target or beside it, and a package of absurdly many entries is refused before it is walked.
TEST(PackageUnpack, OnlyACourseDatabaseEverReachesTheTarget) {
  using Unpack = SubtitlePackageStore::Unpack;
  const std::string dir = qmtest::MakeTempDir("unpack");
  const std::string package = dir + "tmpjpg.jpg";
  const std::string target = dir + "talk.script";
  const std::string first = Db("first"), last = Db("last");
  const std::string header("SQLite format 3\0", 16);
  struct Case {
    const char* what;
    std::string package;
    Unpack result;
    std::string kept;  // what the target holds
  };
  const Case cases[] = {
      {"a directory entry first", PackageOf({{"talk.script/", ""}, {"talk.script", first}}), Unpack::Done, first},
      {"a directory entry only", PackageOf({{"talk.script/", ""}}), Unpack::Broken, ""},
      {"a directory after the database", PackageOf({{"a.script", first}, {"talk.script/", ""}}), Unpack::Done, first},
      {"no course database", PackageOf({{"readme.txt", "hello"}, {"x.script", "SQLite format 2"}}), Unpack::Broken, ""},
      {"an SQLite header and zeros", PackageOf({{"talk.script", header + std::string(4080, '\0')}}), Unpack::Broken, ""},
      {"an SQLite header and text", PackageOf({{"talk.script", header + std::string(5000, 't')}}), Unpack::Broken, ""},
      {"an SQLite file without the lesson table", PackageOf({{"talk.script", SqliteFile("create table words (w text);")}}),
       Unpack::Broken, ""},
      {"a lesson whose rows cannot be read", PackageOf({{"talk.script", CutLesson()}}), Unpack::Broken, ""},
      {"text, then two databases", PackageOf({{"a.txt", "text"}, {"a.script", first}, {"b.script", last}}), Unpack::Done,
       first},
      {"no archive", "not a zip archive at all", Unpack::Broken, ""},
      {"one entry too many", ManyEntryPackage(SubtitlePackageStore::kMaxPackageEntries + 1), Unpack::Broken, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(target);
    qmtest::WriteFile(package, c.package);
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(package, target), c.result);
    if (c.result == Unpack::Done) {
      EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(c.kept));
      EXPECT_EQ(Listing(dir), (std::vector<std::string>{"talk.script", "tmpjpg.jpg"}));
    } else {
      EXPECT_EQ(Listing(dir), std::vector<std::string>{"tmpjpg.jpg"});  // nothing at the target, no leftovers
    }
  }

  // An empty folder an earlier unpacking left at the target gives way to the database.
  platform::MakeDirectories(target);
  qmtest::WriteFile(package, PackageOf({{"talk.script", first}}));
  EXPECT_EQ(SubtitlePackageStore::UnpackPackage(package, target), Unpack::Done);
  EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(first));

  // 70,000 tiny entries: refused at once, nothing written.
  platform::RemoveFile(target);
  qmtest::WriteFile(package, ManyEntryPackage(70000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SubtitlePackageStore::UnpackPackage(package, target), Unpack::Broken);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * qmtest::TimeScale());
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"tmpjpg.jpg"});
}

// Two unpackings of one media started together (the single and the batch fetch of the same
// media): both find no .script at their start; the first to finish puts its database in
// place, the program writes into it, and the later one leaves it as it is. The same with
// the hidden named file of file systems without unnamed ones.
TEST(PackageUnpack, TwoUnpackingsOfOneMediaNeverReplaceEachOther) {
  using Unpack = SubtitlePackageStore::Unpack;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "hidden named files");
    SubtitlePackageStore::UseUnnamedFiles(unnamed);
    const std::string dir = qmtest::MakeTempDir("twice");
    const std::string target = dir + "talk.script";
    qmtest::WriteFile(dir + "first.jpg", PackageOf({{"talk.script", Db("first")}}));
    qmtest::WriteFile(dir + "second.jpg", PackageOf({{"talk.script", Db("second")}}));
    std::atomic<int> ready{0};
    std::atomic<bool> rowWritten{false};
    auto waitUntil = [](const std::function<bool()>& done) {
      while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Each holds its complete file until both are that far; the second until the row is in.
    Unpack firstResult = Unpack::Failed, secondResult = Unpack::Failed;
    std::thread firstUnpack([&] {
      firstResult = SubtitlePackageStore::UnpackPackage(dir + "first.jpg", target, [&](const std::function<bool()>& put) {
        ++ready;
        waitUntil([&] { return ready == 2; });
        return put();
      });
    });
    std::thread secondUnpack([&] {
      secondResult = SubtitlePackageStore::UnpackPackage(dir + "second.jpg", target, [&](const std::function<bool()>& put) {
        ++ready;
        waitUntil([&] { return rowWritten.load(); });
        return put();
      });
    });
    firstUnpack.join();
    EXPECT_EQ(firstResult, Unpack::Done);
    {
      auto db = platform::Database::Open(target, platform::DbOpen::ReadWrite);
      EXPECT_TRUE(db && db->Exec("insert into tablename values (1, 1000, 2000, 6, 7, 0, 0, 'learner', '');"));
    }
    rowWritten = true;
    secondUnpack.join();
    EXPECT_EQ(secondResult, Unpack::Done);  // the media has its .script: the one already there
    EXPECT_EQ(Lines(target), (std::vector<std::string>{"first", "learner"}));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"first.jpg", "second.jpg", "talk.script"}));
  }
  SubtitlePackageStore::UseUnnamedFiles(true);
}

// A program that ends or is killed while it unpacks (the unpacking's file complete, about to
// be put in place): nothing is left beside the media after an end; after a kill nothing is
// either, or the hidden named file of file systems without unnamed ones, which the media's
// next unpacking clears.
TEST(PackageUnpack, NothingIsLeftBesideTheMediaByAProgramEndedMidUnpack) {
  struct Case {
    bool unnamed;
    bool killed;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.unnamed ? "unnamed file, " : "hidden named file, ") + (c.killed ? "killed" : "ended"));
    SubtitlePackageStore::UseUnnamedFiles(c.unnamed);
    const std::string dir = qmtest::MakeTempDir("ended");
    const std::string package = dir + "tmpjpg.jpg";
    const std::string target = dir + "talk.script";
    qmtest::WriteFile(package, PackageOf({{"talk.script", Db("course")}}));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      SubtitlePackageStore::UnpackPackage(package, target, [&](const std::function<bool()>&) {
        if (::write(ready[1], "r", 1) != 1) ::_exit(2);
        if (!c.killed) std::exit(0);  // the program ends, its unpacking still under way
        for (;;) ::pause();
        return false;
      });
      ::_exit(3);
    }
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    char got = 0;
    EXPECT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    if (c.killed) ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(c.killed ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.unnamed || !c.killed)
      EXPECT_EQ(Listing(dir), std::vector<std::string>{"tmpjpg.jpg"});
    else
      EXPECT_EQ(Listing(dir).size(), 2u);  // the hidden file the killed unpacking was filling
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(package, target), SubtitlePackageStore::Unpack::Done);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"talk.script", "tmpjpg.jpg"}));
  }
  SubtitlePackageStore::UseUnnamedFiles(true);
}

struct StoreTest : ::testing::Test {
  std::string dir = qmtest::MakeTempDir("store");
  std::string subs = dir + "SubTitles/";
  SubtitlePackageStore store{subs, subs + "OrvelSoftSub.data"};
  std::string key = std::string(40, 'a');
  std::string pkg = dir + "tmpjpg.jpg";
};

TEST_F(StoreTest, FirstSaveMakesTheSchemaAndASecondSaveKeepsTheFirstPackage) {
  const std::string first = MakePackage("first");  // its times are those of this moment
  qmtest::WriteFile(pkg, first);
  ASSERT_TRUE(store.Save("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", pkg));
  auto db = platform::Database::Open(store.MainStore(), platform::DbOpen::ReadOnly);
  auto t = db->Query("select sql from sqlite_master where name = 'tablename';");
  ASSERT_TRUE(t && t->RowCount() == 1);
  EXPECT_EQ(t->Text(0, 0), "CREATE TABLE tablename( strkeyword varchar(200) primary key,  DATA blob )");
  qmtest::WriteFile(pkg, MakePackage("second"));
  store.Save(key, pkg);
  ASSERT_TRUE(SubtitlePackageStore::ExtractFromStore(store.MainStore(), key, dir + "out.jpg"));
  EXPECT_EQ(qmtest::ReadFile(dir + "out.jpg"), first);
  EXPECT_FALSE(SubtitlePackageStore::ExtractFromStore(store.MainStore(), std::string(40, 'b'), dir + "none.jpg"));
  EXPECT_FALSE(platform::PathExists(dir + "none.jpg"));
}

TEST_F(StoreTest, LookUpsSearchEveryStoreInOrderSkipBadOnesAndReplaceBrokenPackages) {
  // Stores made by hand: a sub-folder store, a backup copy, and a file that is no database.
  auto makeStore = [&](const std::string& path, const std::string& script) {
    qmtest::WriteFile(pkg, MakePackage(script));
    SubtitlePackageStore other{subs, path};
    ASSERT_TRUE(other.Save(key, pkg));
  };
  qmtest::WriteFile(subs + "0broken.data", "this is not a database");
  makeStore(subs + "a/extra.data", Db("from a/extra"));
  makeStore(subs + "b.data.bak", Db("from b.data.bak"));
  EXPECT_TRUE(store.HasKey(key));
  EXPECT_FALSE(store.HasKey(std::string(40, 'c')));
  const std::string media = dir + "m/talk.mp4";
  qmtest::WriteFile(media, "media");
  std::string target;
  EXPECT_EQ(store.Load(media, key, pkg, &target), key);
  EXPECT_EQ(target, dir + "m/talk.script");
  EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(Db("from a/extra")));
  // An existing .script is never replaced by a package.
  EXPECT_EQ(store.Load(media, key, pkg, &target), key);
  EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(Db("from a/extra")));
  // Of a package holding two databases the store takes the first, as the download does.
  const std::string other = dir + "m/other.mp4";
  qmtest::WriteFile(other, "other media");
  const std::string twoKey(40, 'd');
  qmtest::WriteFile(pkg, PackageOf({{"a.script", Db("first of two")}, {"b.script", Db("second of two")}}));
  ASSERT_TRUE(store.Save(twoKey, pkg));
  std::string otherTarget;
  EXPECT_EQ(store.Load(other, twoKey, pkg, &otherTarget), twoKey);
  EXPECT_EQ(qmtest::ReadFile(otherTarget), nettest::Placed(Db("first of two")));

  // A broken package in the main store: reported, removed, and the next store answers.
  std::filesystem::remove_all(subs + "a");
  std::filesystem::remove(subs + "b.data.bak");
  qmtest::WriteFile(pkg, "not a zip, long enough to be a package body");
  ASSERT_TRUE(store.Save(key, pkg));
  makeStore(subs + "z.data", Db("from z"));
  platform::RemoveFile(target);
  theApp.m_strMsgText.clear();
  EXPECT_EQ(store.Load(media, key, pkg, &target), key);
  EXPECT_EQ(theApp.m_strMsgText, "字幕库文件已经破损！");
  EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(Db("from z")));
  EXPECT_FALSE(SubtitlePackageStore::StoreHolds(store.MainStore(), key));

  // A main store SQLite calls corrupt is moved aside and made afresh on the next save.
  std::string corrupt(8192, '\0');
  std::memcpy(corrupt.data(), "SQLite format 3", 16);
  qmtest::WriteFile(store.MainStore(), corrupt);
  qmtest::WriteFile(pkg, MakePackage("fresh"));
  EXPECT_TRUE(store.Save(key, pkg));
  EXPECT_TRUE(platform::FileExists(subs + "OrvelSoftSub.corrupt"));
}

// Lessons kept on FAT or exFAT (no unnamed files, no second name for a file, on FAT through
// FUSE no modes either): a stored package still reaches the media, the store keeps it, nothing
// is called damaged, and a .script that is there first is never replaced. A placement that
// fails for another reason leaves the package in the store and says nothing of damage. On
// the mounted file systems where the machine allows, and through stand-ins that fail the
// calls those file systems refuse.
TEST_F(StoreTest, PackagesReachMediaOnFileSystemsWithoutLinksOrModes) {
  using Kind = qmtest::MountedFileSystem::Kind;
  using Unpack = SubtitlePackageStore::Unpack;
  struct Case {
    const char* what;
    std::optional<Kind> mount;
    qmtest::Refusals refusals;
    bool placed = true;
  };
  const Case cases[] = {
      {"FAT through FUSE", Kind::Fat, {}},
      {"exFAT through FUSE", Kind::Exfat, {}},
      {"stand-in for FAT through FUSE", {}, {.link = EPERM, .chmod = ENOSYS, .renameNoReplace = EINVAL}},
      {"stand-in for exFAT", {}, {.link = EPERM}},
      {"stand-in for a file system refusing modes", {}, {.chmod = EPERM}},
      {"a placement failing otherwise", {}, {.link = EIO}, false},
  };
  qmtest::WriteFile(pkg, MakePackage(Db("course")));
  ASSERT_TRUE(store.Save(key, pkg));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<qmtest::MountedFileSystem> fs;
    std::string media = qmtest::MakeTempDir("nolinks") + "talk.mp4";
    if (c.mount) {
      fs = std::make_unique<qmtest::MountedFileSystem>(*c.mount, 16 << 20);
      if (!fs->Mounted()) {
        std::cout << "skipped (" << c.what << "): not mounted here: " << fs->WhyNot() << "\n";
        continue;
      }
      media = fs->Folder() + "talk.mp4";
    }
    const std::string dir = platform::FolderOf(media);
    const std::string target = dir + "talk.script";
    qmtest::WriteFile(media, "media");
    SubtitlePackageStore::UseUnnamedFiles(c.mount.has_value());  // FAT and exFAT have none
    qmtest::RefusedCalls refused(c.refusals);
    theApp.m_strMsgText.clear();
    const auto found = store.Look(media, key, target, pkg);
    EXPECT_FALSE(found.brokenPackage);
    EXPECT_TRUE(theApp.m_strMsgText.empty()) << theApp.m_strMsgText;
    EXPECT_TRUE(SubtitlePackageStore::StoreHolds(store.MainStore(), key)) << "the stored package was removed";
    if (!c.placed) {
      EXPECT_EQ(found.target, "");
      EXPECT_EQ(Listing(dir), std::vector<std::string>{"talk.mp4"});
      continue;
    }
    EXPECT_EQ(found.key, key);
    EXPECT_EQ(found.target, target);
    EXPECT_EQ(Lines(target), std::vector<std::string>{"course"});
    // Another unpacking puts the .script in place while this one fills its file: it stays.
    platform::RemoveFile(target);
    const std::string there = Db("there first");
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(pkg, target,
                                                  [&](const std::function<bool()>& put) {
                                                    qmtest::WriteFile(target, there);
                                                    return put();
                                                  }),
              Unpack::Done);
    EXPECT_EQ(qmtest::ReadFile(target), there);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"talk.mp4", "talk.script"}));
  }
  SubtitlePackageStore::UseUnnamedFiles(true);
}

// Where the file system has no unnamed files, the hidden file an unpacking fills has a short
// name of its own: a media's .script whose name has the longest length a folder takes (255
// bytes) is made as any other.
TEST(PackageUnpack, TheHiddenFileFitsBesideTheLongestNames) {
  std::string chinese;
  while (chinese.size() < 246) chinese += "词";  // 82 characters of 3 bytes
  const std::string names[] = {std::string(248, 'a') + ".script", chinese + "ab.script"};
  SubtitlePackageStore::UseUnnamedFiles(false);
  for (const std::string& name : names) {
    ASSERT_EQ(name.size(), 255u);
    const std::string dir = qmtest::MakeTempDir("longname");
    qmtest::WriteFile(dir + "tmpjpg.jpg", MakePackage(Db("long")));
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(dir + "tmpjpg.jpg", dir + name), SubtitlePackageStore::Unpack::Done);
    EXPECT_EQ(Lines(dir + name), std::vector<std::string>{"long"});
    EXPECT_EQ(Listing(dir).size(), 2u);  // the package and the .script, nothing left beside them
  }
  SubtitlePackageStore::UseUnnamedFiles(true);
}

// The frame opening media against the package host.
struct FetchFlowTest : hubtest::HubTest {
  PackageHost host;
  void SetUp() override {
    hubtest::HubTest::SetUp();
    qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini", "PackageHost=127.0.0.1:" + std::to_string(host.port) + "\n");
    frame->m_dlgUpdate->m_timeouts = NetTimeouts{2000, 2000, 2000};
  }
  std::string KeyOf(const std::string& media) {
    return CFileSha1().HashFileHead(media, home + "k1.data", home + "k2.data");
  }
  void Open(const std::string& media) {
    theApp.m_strFetchMediaFile = media;
    theApp.m_strDataFile.clear();
    frame->LoadMediaSubtitles(media);
  }
};

TEST_F(FetchFlowTest, AMediaPlaysWithItsFetchedScriptAndACopyElsewhereLoadsFromTheStore) {
  const std::string media = Media("talk.mp4", Head(1));
  const std::string key = KeyOf(media);
  const std::string script = Db("course database bytes " + std::string(3000, 'c'));
  const std::string package = MakePackage(script);
  host.Reply(PackageHost::PackagePath(key), 200, package);

  Open(media);
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strPackageReady == "true"; }));
  const std::string target = home + "Media/talk.script";
  EXPECT_EQ(theApp.m_strDataFile, target);
  EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(script));
  frame->OnOpenMediaTick();
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(media)));
  frame->OnPackageWaitTick();
  EXPECT_TRUE(theApp.m_strPackageReady.empty());
  ASSERT_TRUE(qmtest::WaitForWrites());  // the package goes into the store on the write worker
  ASSERT_TRUE(SubtitlePackageStore::ExtractFromStore(theApp.m_strSubtitleStore, key, home + "back.jpg"));
  EXPECT_EQ(qmtest::ReadFile(home + "back.jpg"), package);

  // The same media renamed in another folder: from the store, no request. The store is read
  // and the package unpacked on a worker: the answer comes as the window's events run.
  const std::size_t requests = host.Requests();
  const std::string copy = home + "Other/renamed.avi";
  qmtest::WriteFile(copy, Head(1) + "another tail");
  Open(copy);
  EXPECT_TRUE(theApp.m_strDataFile.empty());
  ASSERT_TRUE(qmtest::RunUntil([] { return !theApp.m_strDataFile.empty(); }));
  EXPECT_EQ(theApp.m_strDataFile, home + "Other/renamed.script");
  EXPECT_EQ(qmtest::ReadFile(home + "Other/renamed.script"), nettest::Placed(script));
  EXPECT_EQ(host.Requests(), requests);
}

TEST_F(FetchFlowTest, NoPackageOrThePlaceholderGiveTheBlankDatabase) {
  const std::string a = Media("a.mp4", Head(2));
  const std::string b = Media("b.mp4", Head(3));
  host.Reply(PackageHost::PackagePath(KeyOf(b)), 200, std::string(26808, 'p'));
  for (const std::string& media : {a, b}) {
    SCOPED_TRACE(media);
    qmtest::SaidWatch said;
    Open(media);
    ASSERT_TRUE(said.WaitFor("没有匹配到字幕文件！"));
    EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
    EXPECT_EQ(theApp.m_nSubtitleMode, 1);
    EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0);
    EXPECT_FALSE(platform::PathExists(platform::ReplaceExtension(media, ".script")));
  }
}

TEST_F(FetchFlowTest, ABatchShowsItsMessagesInOrderAndNeverTouchesTheOpenMedia) {
  const std::string stored = Media("one.mp4", Head(4));
  const std::string missing = Media("two.mp4", Head(5));
  const std::string fetched = Media("three.mp4", Head(6));
  qmtest::WriteFile(home + "pkg.jpg", MakePackage(Db("stored script")));
  SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore).Save(KeyOf(stored), home + "pkg.jpg");
  host.Reply(PackageHost::PackagePath(KeyOf(fetched)), 200, MakePackage(Db("fetched script " + std::string(2000, 'f'))));
  theApp.m_arrFetchList = {stored, missing, fetched};
  theApp.m_strFetchMediaFile = home + "Media/open.mp4";
  theApp.m_strDataFile = home + "Media/open.script";

  qmtest::SaidWatch said;
  auto step = [&] { frame->OnBatchStepTick(); };
  frame->m_nBatchIndex = 0;
  step();
  ASSERT_TRUE(qmtest::RunUntil([&] { return frame->IsTimerRunning(3300); }));  // the store answered
  frame->KillTimer(3300);
  step();
  ASSERT_TRUE(said.WaitFor("two.mp4----没有匹配到字幕！"));
  frame->KillTimer(3300);
  step();
  ASSERT_TRUE(qmtest::RunUntil([&] { return frame->m_dlgUpdate->m_strBatchPackageReady == "true" || frame->m_nBatchIndex == 3; }));
  if (frame->m_nBatchIndex < 3) frame->OnBatchPackageWaitTick();
  frame->KillTimer(3300);
  step();
  EXPECT_EQ(said.Said(), (std::vector<std::string>{"正在处理第1个视频/共3个视频。", "正在处理第2个视频/共3个视频。",
                                                "two.mp4----没有匹配到字幕！", "正在处理第3个视频/共3个视频。",
                                                "全部字幕处理完成。"}));
  EXPECT_EQ(qmtest::ReadFile(home + "Media/one.script"), nettest::Placed(Db("stored script")));
  EXPECT_EQ(qmtest::ReadFile(home + "Media/three.script"), nettest::Placed(Db("fetched script " + std::string(2000, 'f'))));
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_TRUE(SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore).HasKey(KeyOf(fetched)));
  // The open media's subtitle file is the batch's business in no way.
  EXPECT_EQ(theApp.m_strDataFile, home + "Media/open.script");
}

// Another media opened while a package downloads ends that fetch: nothing is placed beside
// the media left (nobody would see its lines), the other media's own file stays, and nothing
// is said of the fetch.
TEST_F(FetchFlowTest, AMediaOpenedMidDownloadEndsTheFetchOfTheOneLeft) {
  const std::string slow = Media("slow.mp4", Head(7));
  const std::string other = Media("other.mp4", Head(8));
  qmtest::WriteFile(home + "Media/other.script", Db("other's own"));
  const std::string package = MakePackage(Db("slow's script " + std::string(100000, 'q')));
  const std::string path = PackageHost::PackagePath(KeyOf(slow));
  // The package comes in pieces with pauses, so the other media opens while it downloads.
  host.Reply(path, 200, package);
  host.PauseMs(path, 10);
  Open(slow);
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->m_dlgUpdate->m_arrProgress.empty(); }));
  qmtest::SaidWatch said;
  Open(other);
  EXPECT_EQ(theApp.m_strDataFile, home + "Media/other.script");
  EXPECT_FALSE(frame->m_dlgUpdate->FetchUnderWay());
  host.pauseNow = 0;  // the rest of the package would arrive at once
  EXPECT_TRUE(qmtest::RunUntil([&] { return !frame->IsTimerRunning(2600); }));
  qmtest::ProcessEvents(1500);
  EXPECT_EQ(theApp.m_strDataFile, home + "Media/other.script");
  EXPECT_EQ(qmtest::ReadFile(home + "Media/other.script"), Db("other's own"));
  EXPECT_FALSE(platform::PathExists(home + "Media/slow.script"));
  EXPECT_TRUE(theApp.m_strPackageReady.empty());
  EXPECT_EQ(said.Said(), std::vector<std::string>{});
  ASSERT_TRUE(qmtest::WaitForWrites());
  SubtitlePackageStore store(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore);
  EXPECT_FALSE(store.HasKey(KeyOf(slow)));
  EXPECT_FALSE(store.HasKey(KeyOf(other)));
}

// A package slower than the open's wait: the media plays with the blank lesson meanwhile and
// nothing claims the download failed; the package's lines are shown when it comes while the
// same media plays (one message, its overlay handed to the player), and placed nowhere once
// another media plays.
TEST_F(FetchFlowTest, ALatePackageShowsItsLinesWhileItsMediaPlaysWithOneMessage) {
  struct Case {
    const char* name;
    bool moveOn;  // another media plays (opened by another path) when the package comes
  } cases[] = {{"same media", false}, {"another media", true}};
  int seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string media = Media(std::string("late") + std::to_string(seed) + ".mp4", Head(seed));
    const std::string path = PackageHost::PackagePath(KeyOf(media));
    const std::string target = platform::ReplaceExtension(media, ".script");
    ++seed;
    host.Reply(path, 200, MakePackage(Db("late line " + std::string(60000, 'l'))));
    host.pauseNow = -1;
    host.PauseMs(path, 200);
    std::vector<std::string> said;
    qmtest::SaidWatch watch;
    auto heard = [&] { said = watch.Said(); };
    player.calls.clear();
    Open(media);
    ASSERT_TRUE(qmtest::RunUntil([&] {
      heard();
      return !frame->m_dlgUpdate->m_arrProgress.empty();
    }));
    // The wait runs out while the package downloads: the media opens with the blank lesson.
    frame->m_nSubtitleWaitTicks = 10;
    while (frame->IsTimerRunning(2300)) frame->OnOpenMediaTick();
    heard();
    EXPECT_NE(theApp.m_strDataFile, target);
    EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(media)));
    EXPECT_TRUE(frame->m_dlgUpdate->FetchUnderWay());
    if (c.moveOn) theApp.m_strMediaFile = home + "Media/elsewhere.mp4";

    host.pauseNow = 0;  // the rest comes at once
    ASSERT_TRUE(qmtest::RunUntil([&] {
      heard();
      return !frame->m_dlgUpdate->FetchUnderWay() && !frame->IsTimerRunning(2600);
    }));
    if (c.moveOn) {
      qmtest::ProcessEvents(1500);
      heard();
      EXPECT_EQ(said, std::vector<std::string>{});
      EXPECT_FALSE(platform::PathExists(target));
      EXPECT_NE(theApp.m_strDataFile, target);
      continue;
    }
    EXPECT_EQ(said, std::vector<std::string>{"字幕文件下载完成，已显示字幕。"});
    EXPECT_EQ(theApp.m_strDataFile, target);
    ASSERT_EQ(theApp.m_nLineCount, 1);
    EXPECT_EQ(std::string(theApp.m_arrForeignLines[0]).substr(0, 9), "late line");
    EXPECT_TRUE(qmtest::RunUntil([&] { return player.Called("ShowSubtitleMode 25"); }));
    ASSERT_TRUE(qmtest::WaitForWrites());  // and kept in the store for the next time
    EXPECT_TRUE(SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore).HasKey(KeyOf(media)));
  }
}

// A host that stalls the existence test past the open's wait: the media plays meanwhile, and
// the one thing said is the fetch's end.
TEST_F(FetchFlowTest, AStallingHostGivesOneMessage) {
  qmtest::RawResponder stalling([](int fd, int) {
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  });
  qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini", "PackageHost=127.0.0.1:" + std::to_string(stalling.port) + "\n");
  const std::string media = Media("stalled.mp4", Head(50));
  std::vector<std::string> said;
  qmtest::SaidWatch watch;
  auto heard = [&] { said = watch.Said(); };
  Open(media);
  ASSERT_TRUE(qmtest::RunUntil([&] { return stalling.Requests() == 1; }));
  frame->m_nSubtitleWaitTicks = 10;
  while (frame->IsTimerRunning(2300)) frame->OnOpenMediaTick();
  heard();
  EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(media)));
  ASSERT_TRUE(qmtest::RunUntil([&] {
    heard();
    return !frame->m_dlgUpdate->FetchUnderWay();
  }));
  qmtest::ProcessEvents(1500);
  heard();
  EXPECT_EQ(said, std::vector<std::string>{"没有匹配到字幕文件！"});
  EXPECT_EQ(theApp.m_strMediaFile, media);
  EXPECT_FALSE(platform::PathExists(platform::ReplaceExtension(media, ".script")));
}

TEST_F(FetchFlowTest, ANewFetchEndsTheOneBefore) {
  const std::string slow = Media("slow.mp4", Head(9));
  const std::string next = Media("next.mp4", Head(10));
  const std::string path = PackageHost::PackagePath(KeyOf(slow));
  host.Reply(path, 200, MakePackage(std::string(100000, 'q')));
  host.PauseMs(path, 10);
  Open(slow);
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->m_dlgUpdate->m_arrProgress.empty(); }));
  qmtest::SaidWatch said;
  Open(next);  // no package for this one
  ASSERT_TRUE(said.WaitFor("没有匹配到字幕文件！"));
  qmtest::ProcessEvents(2500);
  EXPECT_FALSE(platform::PathExists(home + "Media/slow.script"));
  EXPECT_TRUE(theApp.m_strPackageReady.empty());
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
}

// A directory entry first gives its database all the same; a package of a directory alone,
// or of an SQLite header and zeros, is broken and leaves nothing, so the media's next
// package still unpacks.
TEST_F(FetchFlowTest, BrokenEntriesNeverBlockAMediasSubtitles) {
  const std::string course = Db("the course " + std::string(2000, 'd'));
  const std::string headerOnly = std::string("SQLite format 3\0", 16) + std::string(4080, '\0');
  const std::pair<const char*, std::string> cases[] = {{"dir", PackageOf({{"dir.script/", ""}})},
                                                       {"header", PackageOf({{"header.script", headerOnly}})}};
  int seed = 20;
  for (const auto& [name, broken] : cases) {
    SCOPED_TRACE(name);
    const std::string media = Media(std::string(name) + ".mp4", Head(seed++));
    const std::string path = PackageHost::PackagePath(KeyOf(media));
    const std::string target = home + "Media/" + name + ".script";
    host.Reply(path, 200, broken);
    qmtest::SaidWatch said;
    Open(media);
    ASSERT_TRUE(said.WaitFor("字幕库文件已经破损!"));
    EXPECT_FALSE(platform::PathExists(target));

    host.Reply(path, 200, PackageOf({{"x/", ""}, {"x/talk.script", course}}));
    theApp.m_strPackageReady.clear();
    Open(media);
    ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strPackageReady == "true"; }));
    EXPECT_EQ(theApp.m_strDataFile, target);
    EXPECT_EQ(qmtest::ReadFile(target), nettest::Placed(course));
  }
}

// The frame's two-minute backstop ends a download still under way: after it says the
// download failed, the package never turns up beside the media.
TEST_F(FetchFlowTest, TheBackstopEndsTheDownloadAndALatePackageIsNeverUnpacked) {
  const std::string media = Media("late.mp4", Head(14));
  const std::string path = PackageHost::PackagePath(KeyOf(media));
  host.Reply(path, 200, MakePackage(Db(std::string(60000, 'l'))));
  host.PauseMs(path, 200);
  Open(media);
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->m_dlgUpdate->m_arrProgress.empty(); }));
  ASSERT_TRUE(frame->IsTimerRunning(2600));
  frame->m_nPackageWaitTicks = CMainFrame::kPackageWaitTickLimit - 1;
  frame->OnPackageWaitTick();
  EXPECT_EQ(theApp.m_strMsgText, "下载字幕文件失败！");
  EXPECT_FALSE(frame->IsTimerRunning(2600));
  host.pauseNow = 0;  // the rest of the package would arrive at once
  qmtest::ProcessEvents(3000);
  EXPECT_FALSE(platform::PathExists(home + "Media/late.script"));
  EXPECT_TRUE(theApp.m_strPackageReady.empty());
}

}  // namespace

namespace {

// A package that is no archive: the worker window says so, and the media plays with the blank
// database at once; a failed download says it failed.
TEST_F(FetchFlowTest, ABrokenOrFailedPackageEndsTheWaitAtOnce) {
  const std::string broken = Media("broken.mp4", Head(11));
  host.Reply(PackageHost::PackagePath(KeyOf(broken)), 200, std::string(5000, 'z'));
  qmtest::SaidWatch said;
  Open(broken);
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strDataFile == theApp.m_strBlankScript; }));
  EXPECT_EQ(said.Last(), "字幕库文件已经破损!");
  EXPECT_FALSE(frame->IsTimerRunning(2600));
  EXPECT_FALSE(platform::PathExists(home + "Media/broken.script"));

  const std::string failing = Media("failing.mp4", Head(12));
  const std::string path = PackageHost::PackagePath(KeyOf(failing));
  host.Reply(path, 200, std::string(5000, 'z'));
  host.LengthOverride(path, "none");  // no Content-Length
  said.Clear();
  Open(failing);
  ASSERT_TRUE(said.WaitFor("下载字幕文件失败！"));
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
}

}  // namespace

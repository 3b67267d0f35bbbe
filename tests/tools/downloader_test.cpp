// The downloader program, driven as the player drives it: command and marker files in,
// media files and numbered progress records out, against a real HTTP server on 127.0.0.1.
#include "downloader_fixture.h"

#include <sys/stat.h>

#include <ctime>

#include "common/local_http_server.h"
#include "common/raw_responder.h"
#include "platform/process.h"

namespace {

using namespace dltest;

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
    const std::string text = qmdl::FormatRecord(f);
    EXPECT_TRUE(platform::EndsWith(text, "\n"));
    Record r;
    r.lines = RecordLines(text);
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
  server.SetPauseMs(1000);  // slow until the records of a growing file are in, whatever the machine's speed
  DownloaderRun run;
  const std::string cache = run.Home() + "缓存 Folder";
  const std::string target = cache + "/talk one演.mp4";
  // Another media of the same name from before: replaced, never continued.
  qmtest::WriteFile(target, std::string(5000, 'x'));
  run.Send("ShowOrvelSoftDownloader: ");
  run.Send(DownloadLine(server.Url("/media/talk%20one%E6%BC%94.mp4"), cache));

  ASSERT_TRUE(run.WaitFor([&] { return run.CommandConsumed(); }, 3s));
  ASSERT_TRUE(run.WaitFor([&] {
    return std::count_if(run.Records().begin(), run.Records().end(), [&](const Record& r) {
             return r.lines.size() >= 3 && r.Number(3) > 0 && r.Number(3) < media.size();
           }) >= 2;
  }, 20s));
  server.SetPauseMs(10);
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
  DownloaderRun run(DisplayKind::None);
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
  run.Idle(1500ms);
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

// A server that always breaks off at the same byte (and ignores the range asked for) sends
// bytes on every attempt, but never new ones: after a few attempts the task fails, its
// record showing how far it got.
TEST(DownloaderProgram, AServerBreakingOffAtTheSameByteEndsInAFailedRecord) {
  const std::string media = MakeMedia(64 * 1024);
  constexpr std::size_t kBreak = 20000;
  qmtest::RawResponder server([&](int fd, int) {
    qmtest::RawResponder::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(media.size()) +
                                       "\r\nConnection: close\r\n\r\n" + media.substr(0, kBreak));
  });
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server.Url("/media/cut.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return IsState(r, qmdl::TaskState::Failed); }, 30s))
      << server.Requests() << " attempts";
  const Record& record = *std::find_if(run.Records().begin(), run.Records().end(),
                                       [](const Record& r) { return IsState(r, qmdl::TaskState::Failed); });
  EXPECT_EQ(record.Number(2), media.size());
  EXPECT_EQ(record.Number(3), kBreak);
  EXPECT_LE(server.Requests(), 5);
  EXPECT_NE(run.Reply().find("failed"), std::string::npos) << run.Reply();
  EXPECT_EQ(qmtest::ReadFile(cache + "/cut.mp4"), media.substr(0, kBreak));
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

// Once no player runs on its folder and no download is left, the downloader ends by itself,
// so that it is not found still running at the player's next start. A download under way
// first runs to its end; with its player there, an idle downloader waits for commands.
TEST(DownloaderProgram, EndsByItselfOnceThePlayerHasGoneAndNoDownloadIsLeft) {
  const std::string media = MakeMedia(300 * 1024);
  MediaServer server(media);
  DownloaderRun run;
  run.Idle(2500ms);
  ASSERT_TRUE(run.Alive()) << "an idle downloader ended while its player runs";
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server.Url("/media/talk.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 3 && r.Number(3) > 0; }, 10s));
  run.LeavePlayer();
  EXPECT_EQ(run.WaitForOwnExit(20s), 0);
  EXPECT_EQ(qmtest::ReadFile(cache + "/talk.mp4"), media) << "the download was cut off";
}

// A player that could not take its presence lock (here a folder stands where the lock file
// goes) is not taken for gone: the idle downloader stays, takes every command however long it
// waited for it, and keeps a command whose marker is late instead of dropping it as an ended
// player's.
TEST(DownloaderProgram, APlayerWithoutItsLockIsNotTakenForGone) {
  DownloaderRun run;
  ASSERT_TRUE(run.WaitFor([&] { return platform::DirectoryExists(run.RecordDir()); }, 5s));
  run.LeavePlayer();
  const std::string lock = platform::PlayerPresenceFile(run.Home());
  ASSERT_TRUE(platform::RemoveFile(lock));
  ASSERT_TRUE(platform::MakeDirectories(lock));
  ASSERT_FALSE(platform::PlayerPresence::Hold(run.Home()));
  for (int i = 0; i < 3; ++i) {
    // Longer than the downloader's look for its player each second.
    run.Idle(1500ms);
    ASSERT_TRUE(run.Alive()) << "the downloader ended after " << i << " commands";
    run.Send("StopAllDownloadTask: ");
    EXPECT_TRUE(run.WaitFor([&] { return run.CommandConsumed(); }, 5s));
  }
  qmtest::WriteFile(run.CommandFile(), "StopAllDownloadTask: ");
  run.Idle(1500ms);
  EXPECT_TRUE(platform::FileExists(run.CommandFile())) << "a command without its marker yet was dropped";
  qmtest::WriteFile(run.MarkerFile(), "");
  EXPECT_TRUE(run.WaitFor([&] { return run.CommandConsumed(); }, 5s));
  EXPECT_TRUE(run.Alive());
}

TEST(DownloaderProgram, ASecondInstanceRefusesToStart) {
  DownloaderRun run;
  ASSERT_TRUE(run.WaitFor([&] { return platform::DirectoryExists(run.RecordDir()); }, 5s));
  const pid_t second = run.Spawn(DisplayKind::Offscreen);
  ASSERT_GT(second, 0);
  // It ends by itself, with an error code.
  EXPECT_GT(WaitForExit(second), 0);
  EXPECT_TRUE(run.Alive());
}

}  // namespace

// The update command fetches the update description of the learning language from the update
// host into AppData/CommonData/update.data; it installs nothing.
TEST(DownloaderProgram, UpdateFetchesTheDescriptionFromTheUpdateHost) {
  std::atomic<int> requests{0};
  qmtest::LocalHttpServer host([&](httplib::Server& s) {
    s.Get("/update/0000/update.data", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("version 2\nnotes\n", "application/octet-stream");
    });
  });
  const int port = host.Port();
  DownloaderRun run;
  qmtest::WriteFile(run.Home() + "AppData/CommonData/update.data", "an older, longer description\n");
  qmtest::WriteFile(run.Home() + "AppData/CommonData/PrdID.data", "0000\r\n");
  qmtest::WriteFile(run.Home() + "AppData/CommonData/Hosts.ini",
                    "UpdateHost=127.0.0.1\nUpdatePort=" + std::to_string(port) + "\n");
  run.Send("OrvelSoftUpdate: ");
  ASSERT_TRUE(run.WaitFor([&] { return run.Reply().find(" update: ") != std::string::npos; }, 5s));
  EXPECT_EQ(run.Reply().find("nothing to do"), std::string::npos);
  ASSERT_TRUE(run.WaitFor(
      [&] { return qmtest::ReadFile(run.Home() + "AppData/CommonData/update.data") == "version 2\nnotes\n"; }, 10s));
  EXPECT_EQ(requests.load(), 1);
  EXPECT_EQ(qmdl::UpdateDescriptionUrl(run.Home()),
            "http://127.0.0.1:" + std::to_string(port) + "/update/0000/update.data");
  platform::RemoveFile(run.Home() + "AppData/CommonData/PrdID.data");
  EXPECT_EQ(qmdl::UpdateDescriptionUrl(run.Home()), "");
}

// ---- the age of a command ------------------------------------------------------------------

// A command file is aged by the downloader's own clock from the moment it first saw it without
// its marker, never by the file's time (a network file system keeps another machine's clock):
// a marker that comes within 30 s carries the command out whatever the file time says; a
// command whose marker never comes goes after that with a line in the log, neither carried out
// nor blocking the player's next command. Once its player has gone, a lone command has nobody
// to finish it: it goes at once and the downloader ends within a few seconds. All cases run
// side by side, each with a downloader of its own.
TEST(DownloaderProgram, ACommandIsAgedByTheDownloadersOwnClock) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    std::chrono::seconds fileTime;     // the command file's time, from now
    std::chrono::milliseconds marker;  // when the marker comes; negative: never
    bool playerLeaves = false;
  };
  const Case cases[] = {
      {"file time an hour ahead", 1h, 300ms},
      {"file time an hour behind", -1h, 300ms},
      {"file time ten seconds behind", -10s, 300ms},
      {"marker eight seconds late", 0s, 8s},
      {"no marker", 0s, -1ms},
      {"no marker, the player gone", 0s, -1ms, true},
  };
  std::vector<std::unique_ptr<DownloaderRun>> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    runs.push_back(std::make_unique<DownloaderRun>(DisplayKind::None, /*keepLog=*/true));
    DownloaderRun& run = *runs.back();
    ASSERT_TRUE(qmtest::RunUntil([&] { return platform::DirectoryExists(run.RecordDir()); }, 5000)) << cases[i].what;
  }
  const auto written = Clock::now();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DownloaderRun& run = *runs[i];
    qmtest::WriteFile(run.CommandFile(), "StopAllDownloadTask: ");
    const std::time_t at = std::time(nullptr) + cases[i].fileTime.count();
    const timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, run.CommandFile().c_str(), times, 0), 0);
    if (cases[i].playerLeaves) run.LeavePlayer();
  }
  // The markers, each at its time.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].marker < 0ms) continue;
    qmtest::RunUntil([&] { return Clock::now() - written >= cases[i].marker; }, 20000);
    qmtest::WriteFile(runs[i]->MarkerFile(), "");
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].marker < 0ms) continue;
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    EXPECT_TRUE(qmtest::RunUntil([&] { return run.Reply().find("stopped") != std::string::npos; }, 10000))
        << "the command was not carried out\n" << run.Log();
    EXPECT_TRUE(run.CommandConsumed());
  }
  // The orphaned one: gone, and its downloader ended, long before the window is over.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].playerLeaves) continue;
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    EXPECT_EQ(run.WaitForOwnExit(10s), 0) << "still running " << (Clock::now() - written) / 1s << " s after the command";
    EXPECT_FALSE(platform::PathExists(run.CommandFile()));
    EXPECT_NE(run.Log().find("without its marker"), std::string::npos) << run.Log();
    EXPECT_TRUE(run.Reply().empty()) << "the lone command was carried out";
  }
  // The other lone commands: still there well within the window, gone after it.
  if (Clock::now() - written < 25s) {
    qmtest::RunUntil([&] { return Clock::now() - written >= 25s; }, 30000);
    for (std::size_t i = 0; i < std::size(cases) && Clock::now() - written < 29s; ++i) {
      if (cases[i].marker < 0ms && !cases[i].playerLeaves) {
        EXPECT_TRUE(platform::PathExists(runs[i]->CommandFile())) << cases[i].what << ": dropped before its time";
      }
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].marker >= 0ms || cases[i].playerLeaves) continue;
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    ASSERT_TRUE(qmtest::RunUntil(
        [&] { return run.CommandConsumed() && run.Log().find("without its marker") != std::string::npos; }, 30000))
        << run.Log();
    EXPECT_TRUE(run.Reply().empty()) << "the lone command was carried out";
    // The player's next command goes through.
    qmtest::WriteFile(run.CommandFile(), "StopAllDownloadTask: ");
    qmtest::WriteFile(run.MarkerFile(), "");
    EXPECT_TRUE(qmtest::RunUntil([&] { return run.Reply().find("stopped") != std::string::npos; }, 10000));
  }
}

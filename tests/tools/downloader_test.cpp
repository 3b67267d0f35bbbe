// The downloader program, driven as the player drives it: command and marker files in,
// media files and numbered progress records out, against a real HTTP server on 127.0.0.1.
#include "downloader_fixture.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "common/fault_support.h"
#include "common/local_http_server.h"
#include "common/raw_responder.h"
#include "common/refused_calls.h"
#include "platform/process.h"
#include "task_file.h"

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
    ASSERT_EQ(r.lines.size(), 13u);
    EXPECT_EQ(ReadyBytesAsPlayerReadsThem(r), done);
  }
}

// Where an answer's body may go, given what the file already holds: after the held bytes only
// when the host proves it the same body; a whole body again never cuts the held bytes.
TEST(DownloaderProtocol, AnAnswerGoesOnAfterTheHeldBytesOnlyWhenProvenTheSameBody) {
  using P = qmdl::Placement;
  const qmdl::Validators tag{"\"v1\"", ""};
  const qmdl::Validators otherTag{"\"v2\"", ""};
  const qmdl::Validators date{"", "Tue, 01 Apr 2025 08:00:00 GMT"};
  const qmdl::Validators none;
  struct Case {
    const char* what;
    std::uint64_t held;
    qmdl::Validators ours;
    std::uint64_t ourTotal;
    qmdl::Answer answer;
    P placement;
    std::uint64_t total;
  };
  const Case cases[] = {
      {"first answer", 0, none, 0, {200, "", 1000, tag}, P::FromStart, 1000},
      {"first answer, size unknown", 0, none, 0, {200, "", -1, none}, P::FromStart, 0},
      {"the rest, proven", 400, tag, 1000, {206, "bytes 400-999/1000", 600, tag}, P::Append, 1000},
      {"the rest, by date", 400, date, 1000, {206, "bytes 400-999/1000", 600, none}, P::Append, 1000},
      {"another part", 400, tag, 1000, {206, "bytes 0-999/1000", 1000, tag}, P::Anew, 1000},
      {"the rest of another size", 400, tag, 1000, {206, "bytes 400-1199/1200", 800, tag}, P::Anew, 1200},
      {"the rest under another tag", 400, tag, 1000, {206, "bytes 400-999/1000", 600, otherTag}, P::Anew, 1000},
      {"a part nobody could prove", 400, none, 1000, {206, "bytes 400-999/1000", 600, none}, P::Anew, 1000},
      {"a part past the end", 400, tag, 1000, {206, "bytes 1000-1000/1000", 1, tag}, P::Refuse, 1000},
      {"whole again, same tag", 400, tag, 1000, {200, "", 1000, tag}, P::SkipHeld, 1000},
      {"whole again, other tag", 400, tag, 1000, {200, "", 1000, otherTag}, P::Anew, 1000},
      {"whole again, same size, no tag", 400, tag, 1000, {200, "", 1000, none}, P::CompareHeld, 1000},
      {"whole again, nothing known", 400, none, 0, {200, "", -1, none}, P::CompareHeld, 0},
      {"whole again, other size", 400, tag, 1000, {200, "", 103, tag}, P::Anew, 103},
      {"whole again, shorter than held", 400, none, 0, {200, "", 300, none}, P::Anew, 300},
      {"nothing past the end, proven", 1000, tag, 1000, {416, "bytes */1000", 0, none}, P::Whole, 1000},
      {"nothing past the end, another size", 1000, tag, 1000, {416, "bytes */1200", 0, none}, P::Anew, 0},
      {"nothing past the end, unproven", 1000, none, 0, {416, "bytes */1000", 0, none}, P::Anew, 0},
      {"an error page", 400, tag, 1000, {404, "", 20, none}, P::Refuse, 0},
      {"a held file longer than its body", 1200, tag, 1000, {200, "", 1000, tag}, P::Anew, 0},
  };
  for (const Case& c : cases) {
    const qmdl::Judgement j = qmdl::JudgeAnswer(c.held, c.ours, c.ourTotal, c.answer);
    EXPECT_EQ(j.placement, c.placement) << c.what;
    EXPECT_EQ(j.total, c.total) << c.what;
  }
}

TEST(DownloaderProtocol, NamesOfAFurtherFileAndTheNoteOfAnUnfinishedOne) {
  EXPECT_EQ(qmdl::NumberedName("talk.mp4", 0), "talk.mp4");
  EXPECT_EQ(qmdl::NumberedName("talk.mp4", 1), "talk (1).mp4");
  EXPECT_EQ(qmdl::NumberedName("演讲 one.mp3", 12), "演讲 one (12).mp3");
  EXPECT_EQ(qmdl::NumberedName("readme", 2), "readme (2)");
  const std::string longName = std::string(300, 'a') + "演.mp4";
  const std::string fitted = qmdl::FitFileName(longName, 236);
  EXPECT_LE(fitted.size(), 236u);
  EXPECT_TRUE(platform::EndsWith(fitted, ".mp4"));
  EXPECT_EQ(qmdl::FitFileName(std::string(120, 'b') + std::string(30, ' ') + "演演演.mp4", 152),
            std::string(120, 'b') + ".mp4");
  EXPECT_EQ(qmdl::FitFileName("short.mp4", 236), "short.mp4");

  EXPECT_EQ(qmdl::StrongETag(" \"abc-1\" "), "\"abc-1\"");
  EXPECT_EQ(qmdl::StrongETag("W/\"abc\""), "");
  EXPECT_EQ(qmdl::StrongETag("abc"), "");
  EXPECT_EQ(qmdl::StrongETag("\"a\r\nX: y\""), "");
  EXPECT_EQ(qmdl::DateValue("Tue, 01 Apr 2025 08:00:00 GMT"), "Tue, 01 Apr 2025 08:00:00 GMT");
  EXPECT_EQ(qmdl::DateValue("a\r\nX: y"), "");

  const qmdl::ResumeNote note{"http://h/talks/a.mp4", 5246835, {"\"v1\"", "Tue, 01 Apr 2025 08:00:00 GMT"}};
  const auto back = qmdl::ParseResumeNote(qmdl::FormatResumeNote(note));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->address, note.address);
  EXPECT_EQ(back->total, note.total);
  EXPECT_EQ(back->validators.etag, note.validators.etag);
  EXPECT_EQ(back->validators.lastModified, note.validators.lastModified);
  for (const char* bad : {"", "http://h/a.mp4\n5\n\n\n", "file:///a\n5\n\"v\"\n\n", "http://h/a.mp4\nx\n\"v\"\n\n",
                          "http://h/a.mp4\n5\nv\n\n", "http://h/a.mp4\n5\n\"v\"\n\nmore\n", "http://h/a.mp4\n5\n\"v\"\n"}) {
    EXPECT_FALSE(qmdl::ParseResumeNote(bad)) << bad;
  }
}

TEST(DownloaderProtocol, ClipboardEntriesGiveTheirAddresses) {
  const auto addresses =
      qmdl::ParseClipboardEntries("OrvelSoftDL:http://h/talks/a.mp4  OrvelSoftDL:http://h/talks/b.mp4  OrvelSoftDL:bad  ");
  EXPECT_EQ(addresses, (std::vector<std::string>{"http://h/talks/a.mp4", "http://h/talks/b.mp4"}));
  EXPECT_TRUE(qmdl::ParseClipboardEntries("").empty());
}

// ---- the files of a download -----------------------------------------------------------------

// Where the file system keeps no extended attributes, the note of an unfinished file stands in
// a note file beside it: written whole, read back by a later download, gone with the file. A
// note file that is not one the downloader wrote for that file (cut short, another address,
// too large, not a plain file, left from an earlier file of the name) only loses the resume.
TEST(DownloaderFiles, WithoutExtendedAttributesTheNoteStandsBesideTheFile) {
  const std::string folder = qmtest::MakeTempDir("dlnote");
  const std::string address = "http://127.0.0.1:9/media/talk.mp4";
  const qmdl::ResumeNote note{address, 5000, {"\"v1\"", "Tue, 01 Apr 2025 08:00:00 GMT"}};
  qmtest::RefusedCalls noAttributes({.xattr = ENOTSUP});

  std::string partial;
  int fd = qmdl::CreatePartial(folder, "talk.mp4", false, {}, &partial);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(platform::WriteAll(fd, std::string(1200, 'a')));
  ASSERT_TRUE(qmdl::WriteResumeNote(partial, fd, note));
  ::close(fd);
  const std::string noteFile = qmdl::NoteFileOf(partial);
  EXPECT_EQ(qmtest::ReadFile(noteFile), qmdl::FormatResumeNote(note));
  auto found = qmdl::FindResumablePartial(folder, "talk.mp4", address, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, partial);
  EXPECT_EQ(found->note.validators.etag, "\"v1\"");
  EXPECT_EQ(found->note.total, 5000u);
  EXPECT_FALSE(qmdl::FindResumablePartial(folder, "talk.mp4", "http://127.0.0.1:9/other/talk.mp4", {}));

  const std::string text = qmdl::FormatResumeNote(note);
  const std::string victim = folder + "victim";
  qmtest::WriteFile(victim, text);
  struct Hostile {
    const char* what;
    std::function<void()> make;
  };
  const Hostile hostile[] = {
      {"cut short", [&] { qmtest::WriteFile(noteFile, text.substr(0, text.size() - 9)); }},
      {"another address", [&] { qmtest::WriteFile(noteFile, qmdl::FormatResumeNote({"http://h/x.mp4", 5000, note.validators})); }},
      {"no validator", [&] { qmtest::WriteFile(noteFile, address + "\n5000\n\n\n"); }},
      {"far too large", [&] { qmtest::WriteFile(noteFile, text + std::string(20000, '\n')); }},
      {"a folder", [&] { platform::MakeDirectories(noteFile); }},
      {"a pipe nobody writes", [&] { ASSERT_EQ(::mkfifo(noteFile.c_str(), 0600), 0); }},
      {"a link to a note", [&] { ASSERT_EQ(::symlink(victim.c_str(), noteFile.c_str()), 0); }},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    std::filesystem::remove_all(noteFile);
    h.make();
    EXPECT_FALSE(qmdl::FindResumablePartial(folder, "talk.mp4", address, {}));
  }
  // Whatever stands at the note's name is never written through: the note goes in its place.
  fd = ::open(partial.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(qmdl::WriteResumeNote(partial, fd, note));
  EXPECT_EQ(qmtest::ReadFile(victim), text);
  EXPECT_TRUE(qmdl::FindResumablePartial(folder, "talk.mp4", address, {}));
  // A body no validator names keeps no note.
  qmdl::DropResumeNote(partial, fd);
  ::close(fd);
  EXPECT_FALSE(platform::PathExists(noteFile));
  EXPECT_FALSE(qmdl::FindResumablePartial(folder, "talk.mp4", address, {}));

  // Gone with its file, and a note left beside a free name never names the next file made there.
  qmtest::WriteFile(noteFile, text);
  qmdl::RemovePartial(partial);
  EXPECT_FALSE(platform::PathExists(partial));
  EXPECT_FALSE(platform::PathExists(noteFile));
  qmtest::WriteFile(noteFile, text);
  fd = qmdl::CreatePartial(folder, "talk.mp4", false, {}, &partial);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(partial, folder + "talk.mp4.downloading");
  EXPECT_FALSE(qmdl::FindResumablePartial(folder, "talk.mp4", address, {}));
  ASSERT_TRUE(qmdl::WriteResumeNote(partial, fd, note));
  ::close(fd);
  EXPECT_EQ(qmdl::PlaceComplete(partial, "talk.mp4", note, {}), folder + "talk.mp4");
  EXPECT_FALSE(platform::PathExists(noteFile));
  EXPECT_FALSE(platform::PathExists(partial));
}

// ---- the program ----------------------------------------------------------------------------

TEST(DownloaderProgram, DownloadsUnderTheRealNameWithRecordsEachSecond) {
  const std::string media = MakeMedia(400 * 1024);
  MediaServer server(media);
  server.SetPauseMs(1000);  // slow until the records of a growing file are in, whatever the machine's speed
  DownloaderRun run;
  const std::string cache = run.Home() + "缓存 Folder";
  const std::string earlier = cache + "/talk one演.mp4";
  const std::string target = cache + "/talk one演 (1).mp4";
  // Another media of the same name from before: neither continued nor replaced.
  qmtest::WriteFile(earlier, std::string(5000, 'x'));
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
  EXPECT_EQ(qmtest::ReadFile(earlier), std::string(5000, 'x'));
  EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(target)));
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
    ASSERT_EQ(r.lines.size(), 13u);
    EXPECT_GT(r.number, lastNumber);
    lastNumber = r.number;
    // The bytes stand in a file of their own until the whole media is there.
    if (r.Number(2) > 0) {
      EXPECT_EQ(r.Line(1), r.Line(5) == "100" ? target : qmdl::PartialPathOf(target));
    }
    EXPECT_EQ(CauseOf(r), "");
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
  EXPECT_EQ(CauseOf(failed404), "not-found");
  EXPECT_NE(run.Reply().find("HTTP 404"), std::string::npos) << run.Reply();
  EXPECT_FALSE(platform::FileExists(cache + "/missing.mp4")) << "an error page is not media";
  EXPECT_FALSE(platform::FileExists(qmdl::PartialPathOf(cache + "/missing.mp4")));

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
      [](const Record& r) {
        return IsState(r, qmdl::TaskState::Failed) && r.Line(1).find("gone.mp4") != std::string::npos &&
               CauseOf(r) == "no-connection";
      },
      20s));
  EXPECT_NE(run.Reply().find("failed"), std::string::npos) << run.Reply();
}

// ---- what a download leaves in its folder --------------------------------------------------

// Fault table: a download cut off never leaves a half file under the media's own name. The
// bytes wait in the unfinished file of their own, which a later download of the same address
// goes on with once the host proves the body the same (If-Range with its entity tag, a 206
// from the held end), and which takes the media's name only whole; on a stick whose file
// system keeps no extended attributes too. Cases run side by side.
TEST(DownloaderProgram, AHalfFileNeverStandsUnderTheMediasName) {
  enum class Cut { HostBreaksOff, DownloaderEnds, DiskFills };
  struct Case {
    const char* what;
    Cut cut;
    bool fatStick = false;
  };
  const Case cases[] = {
      {"the host breaks off at the same byte every time", Cut::HostBreaksOff},
      {"the downloader ends in the middle", Cut::DownloaderEnds},
      {"the disk fills", Cut::DiskFills},
      {"the downloader ends in the middle, on a FAT stick", Cut::DownloaderEnds, true},
  };
  const std::string media = MakeMedia(200 * 1024);
  constexpr std::size_t kCut = 40000;
  qmtest::FullDisk disk(96 * 1024);
  qmtest::MountedFileSystem stick(qmtest::MountedFileSystem::Kind::Fat, 4 << 20);
  struct Run {
    bool skipped = false;
    std::atomic<bool> healed{false};
    std::unique_ptr<Origin> origin;
    std::unique_ptr<DownloaderRun> run;
    std::string cache;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    auto r = std::make_unique<Run>();
    Run& rr = *r;
    rr.origin = std::make_unique<Origin>([&media, &rr, cut = c.cut](int) {
      Reply reply{Reply::Kind::Serve, media, "\"v1\""};
      if (rr.healed) return reply;
      if (cut == Cut::HostBreaksOff) reply.cutAt = kCut;
      if (cut == Cut::DownloaderEnds) reply.stallAt = kCut;
      return reply;
    });
    if (c.fatStick && !stick.Mounted()) {
      std::cout << "skipped (" << c.what << "): not mounted here: " << stick.WhyNot() << "\n";
      rr.skipped = true;
      runs.push_back(std::move(r));
      continue;
    }
    if (c.cut == Cut::DiskFills) {
      rr.cache = disk.Folder() + "CacheFolder";
      // Without a small file system of its own the downloader starts under the file-size limit.
      ASSERT_TRUE(disk.Within([&] { rr.run = std::make_unique<DownloaderRun>(); })) << "no full disk here";
    } else {
      rr.run = std::make_unique<DownloaderRun>();
      rr.cache = (c.fatStick ? stick.Folder() : rr.run->Home()) + "CacheFolder";
    }
    rr.run->Send(DownloadLine(rr.origin->Url("/media/talk.mp4"), rr.cache));
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    Run& r = *runs[i];
    if (r.skipped) continue;
    const std::string whole = r.cache + "/talk.mp4";
    if (cases[i].cut == Cut::DownloaderEnds) {
      ASSERT_TRUE(r.run->WaitFor([&] { return platform::FileSize(qmdl::PartialPathOf(whole)).value_or(0) == kCut; }, 20s));
      EXPECT_EQ(r.run->Terminate(), 0);
    } else {
      ASSERT_TRUE(r.run->WaitForRecord([](const Record& rec) { return IsState(rec, qmdl::TaskState::Failed); }, 40s));
      const Record& failed = *std::find_if(r.run->Records().begin(), r.run->Records().end(),
                                           [](const Record& rec) { return IsState(rec, qmdl::TaskState::Failed); });
      EXPECT_EQ(CauseOf(failed), cases[i].cut == Cut::DiskFills ? "disk-full" : "broken-off");
      EXPECT_EQ(failed.Line(1), qmdl::PartialPathOf(whole));
      EXPECT_NE(failed.Line(5), "100");
    }
    EXPECT_FALSE(platform::PathExists(whole)) << "a half file under the media's name";
    const std::string held = qmtest::ReadFile(qmdl::PartialPathOf(whole));
    EXPECT_GT(held.size(), 0u);
    EXPECT_LT(held.size(), media.size());
    EXPECT_EQ(media.compare(0, held.size(), held), 0);
  }
  // A later download of the address, by a new downloader, goes on where the file ends.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].cut == Cut::DiskFills || runs[i]->skipped) continue;
    SCOPED_TRACE(cases[i].what);
    Run& r = *runs[i];
    const std::string whole = r.cache + "/talk.mp4";
    const std::size_t held = platform::FileSize(qmdl::PartialPathOf(whole)).value_or(0);
    r.healed = true;
    const std::size_t asked = r.origin->Requests().size();
    DownloaderRun later;
    later.Send(DownloadLine(r.origin->Url("/media/talk.mp4"), r.cache));
    ASSERT_TRUE(later.WaitForRecord([](const Record& rec) { return rec.lines.size() >= 5 && rec.Line(5) == "100"; }, 20s));
    EXPECT_EQ(qmtest::ReadFile(whole), media);
    EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(whole)));
    EXPECT_FALSE(platform::PathExists(qmdl::NoteFileOf(qmdl::PartialPathOf(whole))));
    const auto requests = r.origin->Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(held) + "-");
    EXPECT_EQ(requests.back().ifRange, "\"v1\"");
  }
}

// Fault table: a complete lesson is never cut, replaced or continued by another download of
// the same file name; the newcomer gets a name of its own once whole ("talk (1).mp4"), and
// keeps its unfinished file to itself when it breaks off.
TEST(DownloaderProgram, ACompleteLessonIsNeverCutByAnotherOfTheSameName) {
  struct Case {
    const char* what;
    std::vector<std::string> there;  // complete lessons in the folder beforehand
    bool breaksOff;
    std::string expected;            // the newcomer's name
  };
  const Case cases[] = {
      {"the newcomer breaks off", {"talk.mp4"}, true, "talk (1).mp4"},
      {"the newcomer completes", {"talk.mp4"}, false, "talk (1).mp4"},
      {"two of the name are there", {"talk.mp4", "talk (1).mp4"}, false, "talk (2).mp4"},
  };
  const std::string lesson = MakeMedia(300 * 1024, 7);
  const std::string newcomer = MakeMedia(120 * 1024, 8);
  std::vector<std::unique_ptr<Origin>> origins;
  std::vector<std::unique_ptr<DownloaderRun>> runs;
  for (const Case& c : cases) {
    origins.push_back(std::make_unique<Origin>([&newcomer, breaks = c.breaksOff](int) {
      Reply reply{Reply::Kind::Serve, newcomer, "\"n\""};
      if (breaks) reply.cutAt = 50000;
      return reply;
    }));
    runs.push_back(std::make_unique<DownloaderRun>());
    const std::string cache = runs.back()->Home() + "CacheFolder";
    for (const std::string& name : c.there) qmtest::WriteFile(cache + "/" + name, lesson);
    runs.back()->Send(DownloadLine(origins.back()->Url("/other/host/talk.mp4"), cache));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    const std::string cache = run.Home() + "CacheFolder/";
    ASSERT_TRUE(run.WaitForRecord(
        [](const Record& r) { return IsState(r, qmdl::TaskState::Failed) || IsState(r, qmdl::TaskState::Completed); },
        40s));
    for (const std::string& name : cases[i].there) EXPECT_EQ(qmtest::ReadFile(cache + name), lesson) << name;
    const std::string mine = cache + cases[i].expected;
    if (cases[i].breaksOff) {
      EXPECT_FALSE(platform::PathExists(mine));
      EXPECT_EQ(qmtest::ReadFile(qmdl::PartialPathOf(mine)), newcomer.substr(0, 50000));
    } else {
      EXPECT_EQ(qmtest::ReadFile(mine), newcomer);
      EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(mine)));
      EXPECT_EQ(run.Records().back().Line(1), mine);
    }
  }
}

// Fault table: the same address again where the whole file of its body stands. When the host
// proves the body the same (a 304 to the tag or the date it is asked with, or the whole body
// again under the same tag and length) the task takes that file and makes no copy; another body,
// or a file of the name changed since it was fetched, gets a name of its own and the file there
// stays as it is. Each case with its own downloader, side by side.
TEST(DownloaderProgram, TheSameBodyAgainTakesTheWholeFileInsteadOfACopy) {
  struct Case {
    const char* what;
    bool etag;                // false: the host names its versions by date alone
    bool honourConditional;
    bool changedBody;         // the host has another body of the same size the second time
    bool fileChanged;         // the learner's file of the name was written since
    bool taken;
  };
  const Case cases[] = {
      {"a 304 to the tag", true, true, false, false, true},
      {"a 304 to the date", false, true, false, false, true},
      {"the whole body again, same tag and length", true, false, false, false, true},
      {"another body at the address", true, true, true, false, false},
      {"the file changed since", true, true, false, true, false},
  };
  const std::string first = MakeMedia(90000, 31);
  const std::string second = MakeMedia(90000, 32);
  struct Run {
    std::atomic<bool> changed{false};
    std::unique_ptr<Origin> origin;
    std::unique_ptr<DownloaderRun> run;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    auto r = std::make_unique<Run>();
    Run& rr = *r;
    rr.origin = std::make_unique<Origin>([&, c](int) {
      const bool other = c.changedBody && rr.changed;
      Reply reply{Reply::Kind::Serve, other ? second : first, !c.etag ? "" : other ? "\"v2\"" : "\"v1\""};
      reply.lastModified = other ? "Wed, 02 Apr 2025 08:00:00 GMT" : "Tue, 01 Apr 2025 08:00:00 GMT";
      reply.honourConditional = c.honourConditional;
      return reply;
    });
    rr.run = std::make_unique<DownloaderRun>();
    rr.run->Send(DownloadLine(rr.origin->Url("/media/talk.mp4"), rr.run->Home() + "CacheFolder"));
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Run& r = *runs[i];
    const std::string cache = r.run->Home() + "CacheFolder/";
    std::string earlierTask;
    auto completed = [&] {
      return std::find_if(r.run->Records().begin(), r.run->Records().end(), [&](const Record& rec) {
        return IsState(rec, qmdl::TaskState::Completed) && rec.Line(10) != earlierTask;
      });
    };
    ASSERT_TRUE(r.run->WaitFor([&] { return completed() != r.run->Records().end(); }, 20s));
    earlierTask = completed()->Line(10);
    ASSERT_EQ(qmtest::ReadFile(cache + "talk.mp4"), first);
    std::string learners = first;
    if (c.fileChanged) {
      // Written over in place, as an editor or a copy over it does: the same size, other bytes.
      learners.replace(0, 5, "edit!");
      const int fd = ::open((cache + "talk.mp4").c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, learners.data(), 5, 0), 5);
      const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
      ASSERT_EQ(::futimens(fd, later), 0);
      ::close(fd);
    }
    r.changed = true;
    const std::size_t asked = r.origin->Requests().size();
    r.run->Send(DownloadLine(r.origin->Url("/media/talk.mp4"), cache));
    ASSERT_TRUE(r.run->WaitFor([&] { return completed() != r.run->Records().end(); }, 20s));
    const Record done = *completed();
    EXPECT_EQ(done.Line(5), "100");
    EXPECT_EQ(qmtest::ReadFile(cache + "talk.mp4"), learners) << "the file there was written over";
    if (c.taken) {
      EXPECT_EQ(done.Line(1), cache + "talk.mp4");
      EXPECT_FALSE(platform::PathExists(cache + "talk (1).mp4")) << "a copy of the same body";
      EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(cache + "talk (1).mp4")));
      EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(cache + "talk.mp4")));
    } else {
      EXPECT_EQ(done.Line(1), cache + "talk (1).mp4");
      EXPECT_EQ(qmtest::ReadFile(cache + "talk (1).mp4"), c.changedBody ? second : first);
    }
    const auto requests = r.origin->Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    if (!c.fileChanged) {
      // The host is asked whether the body it has is still the one the file holds.
      EXPECT_EQ(requests.back().ifNoneMatch, c.etag ? "\"v1\"" : "");
      EXPECT_EQ(requests.back().ifModifiedSince, c.etag ? "" : "Tue, 01 Apr 2025 08:00:00 GMT");
    }
  }
}

// Fault table: a changed body at the same address is fetched whole and never spliced onto the
// earlier one: after the earlier task finished (a longer version, one of the same size, the
// update description, which replaces its old version once whole), and while the earlier body
// was still unfinished (a host that names its versions, and one that names none: the held
// bytes are compared as they come again). Each case with its own downloader, side by side.
TEST(DownloaderProgram, AChangedFileIsNeverSplicedOntoTheEarlierOne) {
  enum class When { AfterFinish, Update, Unfinished };
  struct Case {
    const char* what;
    When when;
    std::size_t newSize;
    bool etags;
  };
  const Case cases[] = {
      {"a longer version after the first finished", When::AfterFinish, 144, true},
      {"a version of the same size after the first finished", When::AfterFinish, 103, true},
      {"a longer update description", When::Update, 144, true},
      {"a shorter update description", When::Update, 60, false},
      {"changed while unfinished, versions named", When::Unfinished, 200 * 1024, true},
      {"changed while unfinished, versions not named", When::Unfinished, 200 * 1024, false},
  };
  struct Run {
    std::string before, after;
    std::atomic<bool> changed{false};
    std::unique_ptr<Origin> origin;
    std::unique_ptr<DownloaderRun> run;
  };
  std::vector<std::unique_ptr<Run>> runs;
  auto firstLine = [](Run& r, const Case& c) {
    if (c.when == When::Update) return std::string("OrvelSoftUpdate: ");
    return DownloadLine(r.origin->Url("/media/talk.mp4"), r.run->Home() + "CacheFolder");
  };
  for (const Case& c : cases) {
    auto r = std::make_unique<Run>();
    Run& rr = *r;
    const std::size_t oldSize = c.when == When::Unfinished ? 200 * 1024 : 103;
    rr.before = MakeMedia(oldSize, 11);
    rr.after = MakeMedia(c.newSize, 12);
    rr.origin = std::make_unique<Origin>([&rr, c](int) {
      Reply reply{Reply::Kind::Serve, rr.changed ? rr.after : rr.before, !c.etags ? "" : rr.changed ? "\"v2\"" : "\"v1\""};
      // The first version breaks off half-way, after which the host has the new one.
      if (c.when == When::Unfinished && !rr.changed) {
        reply.cutAt = 60000;
        rr.changed = true;
      }
      return reply;
    });
    rr.run = std::make_unique<DownloaderRun>();
    if (c.when == When::Update) {
      qmtest::WriteFile(rr.run->Home() + "AppData/CommonData/PrdID.data", "0000\r\n");
      const std::string url = rr.origin->Url("/");
      qmtest::WriteFile(rr.run->Home() + "AppData/CommonData/Hosts.ini",
                        "UpdateHost=127.0.0.1\nUpdatePort=" + url.substr(17, url.size() - 18) + "\n");
    }
    rr.run->Send(firstLine(rr, c));
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    Run& r = *runs[i];
    const bool update = cases[i].when == When::Update;
    const std::string first = update ? r.run->Home() + "AppData/CommonData/update.data" : r.run->Home() + "CacheFolder/talk.mp4";
    std::string earlierTask;
    auto completeRecords = [&] {
      return std::count_if(r.run->Records().begin(), r.run->Records().end(), [&](const Record& rec) {
        return IsState(rec, qmdl::TaskState::Completed) && rec.Line(10) != earlierTask;
      });
    };
    if (cases[i].when != When::Unfinished) {
      ASSERT_TRUE(r.run->WaitFor([&] { return completeRecords() > 0; }, 20s));
      EXPECT_EQ(qmtest::ReadFile(first), r.before);
      earlierTask = r.run->Records().back().Line(10);
      r.changed = true;
      r.run->Send(firstLine(r, cases[i]));
    }
    ASSERT_TRUE(r.run->WaitFor([&] { return completeRecords() > 0; }, 30s));
    const std::string second =
        cases[i].when == When::AfterFinish ? r.run->Home() + "CacheFolder/talk (1).mp4" : first;
    EXPECT_EQ(qmtest::ReadFile(second), r.after) << "spliced or short";
    if (cases[i].when == When::AfterFinish) {
      EXPECT_EQ(qmtest::ReadFile(first), r.before);
    }
    EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(second)));
    EXPECT_FALSE(platform::PathExists(qmdl::PartialPathOf(first)));
  }
}

// Fault table: a host whose head does not tell the truth about its body. Whatever it claims,
// the file under the media's name is the media, or there is none and the task says it failed.
TEST(DownloaderProgram, AHostThatLiesInItsHeadNeverPassesForWhole) {
  struct Case {
    const char* what;
    std::function<Reply(int index, const std::string& media)> script;
    std::string cause;  // empty: the download completes
  };
  const Case cases[] = {
      {"a redirect to itself", [](int, const std::string& m) { return Reply{Reply::Kind::RedirectToItself, m}; },
       "http-302"},
      {"a 206 of another part to a request for the whole",
       [](int, const std::string& m) {
         Reply r{Reply::Kind::Serve, m, "\"v1\""};
         r.partFrom = 5000;
         return r;
       },
       "changed"},
      {"a Content-Length larger than the body",
       [](int index, const std::string& m) {
         Reply r{Reply::Kind::Serve, m, "\"v1\""};
         if (index == 0) r.lengthExcess = 5000;
         return r;
       },
       ""},
      {"more bytes than the Content-Range names",
       [](int index, const std::string& m) {
         Reply r{Reply::Kind::Serve, m, "\"v1\""};
         if (index == 0) r.cutAt = 40000;
         if (index == 1) r.junkAfter = 5000;
         return r;
       },
       ""},
  };
  const std::string media = MakeMedia(120 * 1024, 41);
  std::vector<std::unique_ptr<Origin>> origins;
  std::vector<std::unique_ptr<DownloaderRun>> runs;
  for (const Case& c : cases) {
    origins.push_back(std::make_unique<Origin>([&media, &c](int index) { return c.script(index, media); }));
    runs.push_back(std::make_unique<DownloaderRun>());
    runs.back()->Send(DownloadLine(origins.back()->Url("/media/talk.mp4"), runs.back()->Home() + "CacheFolder"));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    const std::string whole = run.Home() + "CacheFolder/talk.mp4";
    ASSERT_TRUE(run.WaitForRecord(
        [](const Record& r) { return IsState(r, qmdl::TaskState::Failed) || IsState(r, qmdl::TaskState::Completed); },
        40s));
    const Record& end = *std::find_if(run.Records().begin(), run.Records().end(), [](const Record& r) {
      return IsState(r, qmdl::TaskState::Failed) || IsState(r, qmdl::TaskState::Completed);
    });
    if (cases[i].cause.empty()) {
      EXPECT_TRUE(IsState(end, qmdl::TaskState::Completed)) << CauseOf(end);
      const std::string got = qmtest::ReadFile(whole);
      EXPECT_EQ(got.size(), media.size());
      EXPECT_TRUE(got == media) << "the file is not the media";
    } else {
      EXPECT_TRUE(IsState(end, qmdl::TaskState::Failed));
      EXPECT_EQ(CauseOf(end), cases[i].cause);
      EXPECT_NE(end.Line(5), "100");
      EXPECT_FALSE(platform::PathExists(whole));
    }
  }
}

// Fault table: a host that ignores Range answers the reconnection after a stall with the whole
// body (200); the file the player reads is never cut back: the held bytes are passed over
// (proven the same by the entity tag) or compared as they come again, and the rest follows
// them. A restart asked for while the transfer moves leaves it alone.
TEST(DownloaderProgram, AHostIgnoringRangeNeverCutsThePlayingFile) {
  struct Case {
    const char* what;
    bool etag;
    bool stalls;  // false: the restart comes while bytes arrive
  };
  const Case cases[] = {
      {"the whole body again, its tag the same", true, true},
      {"the whole body again, no tag", false, true},
      {"a restart while the transfer moves", true, false},
  };
  const std::string media = MakeMedia(400 * 1024, 21);
  constexpr std::size_t kStall = 96 * 1024;
  std::vector<std::unique_ptr<Origin>> origins;
  std::vector<std::unique_ptr<DownloaderRun>> runs;
  for (const Case& c : cases) {
    origins.push_back(std::make_unique<Origin>([&media, c](int index) {
      Reply reply{Reply::Kind::Serve, media, c.etag ? "\"v1\"" : ""};
      reply.honourRange = false;
      if (index == 0 && c.stalls) reply.stallAt = kStall;
      return reply;
    }));
    if (!c.stalls) origins.back()->SetPauseMs(250);
    runs.push_back(std::make_unique<DownloaderRun>());
    runs.back()->Send(DownloadLine(origins.back()->Url("/media/talk.mp4"), runs.back()->Home() + "CacheFolder"));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    DownloaderRun& run = *runs[i];
    Origin& origin = *origins[i];
    const std::string whole = run.Home() + "CacheFolder/talk.mp4";
    // The player's view: the unfinished file held open, which must only ever grow.
    int fd = -1;
    std::uint64_t seen = 0;
    bool shrank = false;
    auto watch = [&] {
      if (fd < 0) fd = ::open(qmdl::PartialPathOf(whole).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0) {
        shrank = shrank || static_cast<std::uint64_t>(st.st_size) < seen;
        seen = std::max<std::uint64_t>(seen, static_cast<std::uint64_t>(st.st_size));
      }
    };
    if (cases[i].stalls) {
      // Stalled: no byte for the downloader's activity window, as the player sees it.
      ASSERT_TRUE(run.WaitForRecord(
          [&](const Record& r) { watch(); return r.lines.size() >= 9 && r.Number(3) == kStall && r.Line(9) == "0"; }, 20s));
    } else {
      ASSERT_TRUE(run.WaitForRecord([&](const Record& r) { watch(); return r.lines.size() >= 9 && r.Number(3) > 0 && r.Line(9) == "1"; }, 20s));
    }
    run.Send("RestartOrvelSoftDownloader: ");
    ASSERT_TRUE(run.WaitForRecord([&](const Record& r) { watch(); return r.lines.size() >= 5 && r.Line(5) == "100"; }, 30s));
    watch();
    EXPECT_FALSE(shrank) << "the file being played was cut back";
    EXPECT_EQ(qmtest::ReadFile(whole), media);
    if (fd >= 0) {
      // What the player holds open is the whole media too.
      EXPECT_EQ(platform::ReadAll(fd).value_or(""), media);
      ::close(fd);
    }
    const auto requests = origin.Requests();
    if (!cases[i].stalls) {
      EXPECT_EQ(requests.size(), 1u) << "a moving transfer was broken off";
      continue;
    }
    ASSERT_EQ(requests.size(), 2u);
    // The reconnection asks for the rest only with the tag that proves it the same body.
    EXPECT_EQ(requests[1].range, cases[i].etag ? "bytes=" + std::to_string(kStall) + "-" : "");
    EXPECT_EQ(requests[1].ifRange, cases[i].etag ? "\"v1\"" : "");
  }
}

// After its first stall the transfer is tried again, and the record says why while it waits.
TEST(DownloaderProgram, AHostStallingAfterItsHeadIsToldApartAndTriedAgain) {
  Origin origin([](int) { return Reply{Reply::Kind::StallAfterHead, MakeMedia(50000), "\"v1\""}; });
  DownloaderRun run(DisplayKind::Offscreen, false, /*stallSeconds=*/2);
  run.Send(DownloadLine(origin.Url("/media/talk.mp4"), run.Home() + "CacheFolder"));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return IsState(r, qmdl::TaskState::Retrying); }, 90s));
  const Record& retrying = *std::find_if(run.Records().begin(), run.Records().end(),
                                         [](const Record& r) { return IsState(r, qmdl::TaskState::Retrying); });
  EXPECT_EQ(CauseOf(retrying), "stalled");
  EXPECT_EQ(retrying.Line(9), "0");
  EXPECT_FALSE(platform::PathExists(run.Home() + "CacheFolder/talk.mp4"));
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
  const std::string partial = qmdl::PartialPathOf(cache + "/lecture.mp4");
  const std::uint64_t held = platform::FileSize(partial).value_or(0);
  ASSERT_GT(held, 0u);
  ASSERT_LT(held, media.size());
  EXPECT_EQ(media.compare(0, held, qmtest::ReadFile(partial)), 0);
  EXPECT_FALSE(platform::PathExists(cache + "/lecture.mp4"));

  MediaServer again(media, port);
  ASSERT_EQ(again.Port(), port);
  again.SetPauseMs(10);
  run.Send("RestartOrvelSoftDownloader: ");
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100"; }, 20s));
  EXPECT_EQ(qmtest::ReadFile(cache + "/lecture.mp4"), media);
  EXPECT_FALSE(platform::PathExists(partial));
  ASSERT_FALSE(again.Ranges().empty());
  EXPECT_EQ(again.Ranges().front(), "bytes=" + std::to_string(held) + "-");
}

TEST(DownloaderProgram, BrokenConnectionResumesWithoutLossAndOneTaskThroughout) {
  const std::string media = MakeMedia(400 * 1024);
  MediaServer server(media);
  server.SetPauseMs(100);
  server.DropFirstResponseAt(120 * 1024 + 77);
  DownloaderRun run;
  const std::string cache = run.Home() + "CacheFolder";
  run.Send(DownloadLine(server.Url("/media/drama.mp4"), cache));
  ASSERT_TRUE(run.WaitForRecord([](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100"; }, 30s));

  EXPECT_EQ(qmtest::ReadFile(cache + "/drama.mp4"), media);
  EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"", "bytes=" + std::to_string(120 * 1024 + 77) + "-"}));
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
  const std::uint64_t firstSize = platform::FileSize(qmdl::PartialPathOf(cache + "/first.mp4")).value_or(0);

  ASSERT_TRUE(run.WaitForRecord(
      [](const Record& r) { return r.lines.size() >= 5 && r.Line(5) == "100" && r.Line(1).find("second.mp4") != std::string::npos; },
      20s));
  EXPECT_EQ(qmtest::ReadFile(cache + "/second.mp4"), media);
  // The stopped, deleted task neither came back nor lost its unfinished file.
  EXPECT_EQ(platform::FileSize(qmdl::PartialPathOf(cache + "/first.mp4")).value_or(0), firstSize);
  EXPECT_FALSE(platform::PathExists(cache + "/first.mp4"));
  EXPECT_GT(firstSize, 0u);
  const auto lastSecond = std::find_if(run.Records().rbegin(), run.Records().rend(),
                                       [](const Record& r) { return r.Line(1).find("second.mp4") != std::string::npos; });
  ASSERT_NE(lastSecond, run.Records().rend());
  EXPECT_NE(lastSecond->Line(10), firstTask);
  for (auto it = run.Records().rbegin(); it != lastSecond; ++it) EXPECT_EQ(it->Line(10), lastSecond->Line(10));
}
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

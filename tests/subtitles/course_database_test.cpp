// The course subtitle database: reading it into the line table, the lesson tables, and saving
// the time offset into it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/fault_support.h"
#include "common/refused_calls.h"
#include "common/slow_medium.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "subtitle_test_support.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

using namespace subtitles;
using subtest::kSchema;
using subtest::MakeCourse;
using subtest::Row;

namespace {

std::vector<std::pair<long long, long long>> StoredTimes(const std::string& path) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db->Query("select starttime, endtime from tablename order by rowid");
  std::vector<std::pair<long long, long long>> out;
  for (size_t i = 0; i < t->RowCount(); ++i)
    out.emplace_back(std::stoll(t->Text(i, 0)), std::stoll(t->Text(i, 1)));
  return out;
}

}  // namespace

// Some tools store a line's text as a blob of the same GB18030 bytes: it is the same text.
TEST(CourseDatabase, TextStoredAsABlobReadsAsText) {
  std::string dir = subtest::FreshAppState();
  std::string path = MakeCourse(dir + "blob.script", {});
  {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWrite);
    ASSERT_TRUE(db->Exec("insert into tablename values (1, 0, 1500, 0, 0, 0, 0, ?, ?)",
                         {platform::SqlBlob{"Hello there.\n"}, platform::SqlBlob{platform::Utf8ToGb18030("你好。")}}));
  }
  LoadSubtitlesIntoLineTable(path);
  ASSERT_EQ(theApp.m_nLineCount, 1);
  EXPECT_EQ(theApp.m_arrForeignLines[0], "Hello there.\n");
  EXPECT_EQ(theApp.m_arrChineseLines[0], "你好。");
}

TEST(CourseDatabase, ReadsRowsWithTheStoredTextConventions) {
  std::string dir = subtest::FreshAppState("*********");  // .script is read in every language
  std::string path = MakeCourse(dir + "talk.script",
                                {
                                    {1, 0, 1500, "\n", "tmpchntxt"},  // an empty first row keeps its text line
                                    {2, 1500, 3000, "It*s <i>fine</i>\n", "这*是<i>好</i>的\n"},
                                    {3, 3000, 4500, "a—b 0000,,x\\Ny{\\r}\n", "tmpchntxt "},
                                    {4, 4500, 6000, "no line break", "tmpchntxt\n"},
                                    {5, 6000, 7000, "Windows\r\nline\r\n", "中文\r\n"},
                                });
  chmod(path.c_str(), 0444);  // a read-only course file loads all the same
  std::string before = qmtest::ReadFile(path);

  SubtitleLoadResult r = LoadSubtitlesIntoLineTable(path);
  const CQuillmereApp& a = theApp;
  ASSERT_EQ(a.m_nLineCount, 5);
  ASSERT_EQ(a.m_aLines.size(), 5u);
  ASSERT_EQ(a.m_nLineShift.size(), 5u);
  EXPECT_EQ(a.m_arrForeignLines[0], "\n");
  EXPECT_EQ(a.m_arrForeignLines[1], "It's ---fine----\n");
  EXPECT_EQ(a.m_arrForeignLines[2], "a--b ------x--y----\n");
  EXPECT_EQ(a.m_arrForeignLines[3], "no line break\n");
  // A break inside the line keeps its place, one line feed a byte; the closing one is one.
  EXPECT_EQ(a.m_arrForeignLines[4], "Windows\n\nline\n");
  EXPECT_EQ(a.m_arrForeignStored[4], "Windows\r\nline\r\n");  // kept as stored
  EXPECT_EQ(a.m_arrChineseLines[0], "");
  EXPECT_EQ(a.m_arrChineseLines[1], "这'是好的\n");
  EXPECT_EQ(a.m_arrChineseLines[2], "tmpchntxt ");  // not the placeholder
  EXPECT_EQ(a.m_arrChineseLines[3], "");
  EXPECT_EQ(a.m_aLines[1].linecnt, 2);
  EXPECT_EQ(a.m_aLines[1].starttime, 1500);
  EXPECT_EQ(a.m_aLines[1].endtime, 3000);
  EXPECT_EQ(a.m_aLines[1].chnstartpos, 5);
  EXPECT_EQ(a.m_aLines[1].chntxtlen, 6);

  // Only the end is trimmed: the empty first row stays text line 0.
  EXPECT_TRUE(r.readerRan && r.showText && r.applyTextFormat && r.startPositionTimer);
  EXPECT_EQ(r.viewText, "\nIt's ---fine----\na--b ------x--y----\nno line break\nWindows\n\nline");
  EXPECT_EQ(a.m_strSubtitlesLoaded, "true");
  EXPECT_EQ(qmtest::ReadFile(path), before);
  chmod(path.c_str(), 0644);
}

TEST(CourseDatabase, EmptyMissingAndBrokenDatabases) {
  std::string dir = subtest::FreshAppState("0000");
  // The shipped blank database: no rows, "No Subtitle!", and it stays the data file.
  std::string blank = std::string(QM_PROGRAM_DIR) + "/AppData/CommonData/Blank.script";
  theApp.m_strDataFile = blank;
  SubtitleLoadResult r = LoadSubtitlesIntoLineTable(blank);
  EXPECT_EQ(r.viewText, "No Subtitle!");
  EXPECT_TRUE(r.noSubtitle && r.showText);
  EXPECT_EQ(theApp.m_nLineCount, 0);
  EXPECT_EQ(theApp.m_strDataFile, blank);
  EXPECT_EQ(theApp.m_strSubtitlesLoaded, "true");

  // No tablename at all, or one without the columns read (the query cannot be prepared):
  // loads as empty, without a message.
  qmtest::MakeDatabase(dir + "other.script", "create table x (a);");
  qmtest::MakeDatabase(dir + "columns.script",
                       "create table tablename (linecnt integer, fgntxt text);"
                       "insert into tablename values (1, 'A line without its times.');");
  for (const char* name : {"other.script", "columns.script"}) {
    SCOPED_TRACE(name);
    theApp.m_strMsgText.clear();
    theApp.m_strSubtitlesLoaded.clear();
    r = LoadSubtitlesIntoLineTable(dir + name);
    EXPECT_EQ(r.viewText, "No Subtitle!");
    EXPECT_TRUE(r.noSubtitle && r.showText);
    EXPECT_EQ(theApp.m_nLineCount, 0);
    EXPECT_EQ(theApp.m_strSubtitlesLoaded, "true");
    EXPECT_EQ(theApp.m_strMsgText, "");
  }

  // A missing file: the message, an empty table, and the media without subtitles: nothing of
  // the lesson before stays in the view, and the blank database is the data file.
  MakeCourse(dir + "a.script", {{1, 0, 1000, "Some line of text\n", "中文\n"}});
  LoadSubtitlesIntoLineTable(dir + "a.script");
  ASSERT_EQ(theApp.m_nLineCount, 1);
  theApp.m_bSubtitlesLoaded = 1;
  r = LoadSubtitlesIntoLineTable(dir + "missing.script");
  EXPECT_TRUE(r.readerRan && r.showText && r.noSubtitle);
  EXPECT_EQ(r.viewText, "No Subtitle!");
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0);
  EXPECT_EQ(theApp.m_nLineCount, 0);
  EXPECT_TRUE(theApp.m_arrForeignLines.empty());
  EXPECT_EQ(theApp.m_strMsgText, "打开播放数据文件失败!");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_FALSE(platform::FileExists(dir + "missing.script"));

  // A file of that name that is not a database at all (or a damaged one) is an open failure
  // too, not a lesson without lines; the file stays as it was.
  const std::string notDatabases[] = {"1\n00:00:01,000 --> 00:00:02,000\nNot a database\n",
                                      std::string("SQLite format 3\0", 16) + std::string(200, 'x')};
  for (const std::string& bytes : notDatabases) {
    LoadSubtitlesIntoLineTable(dir + "a.script");
    theApp.m_strMsgText.clear();
    qmtest::WriteFile(dir + "fake.script", bytes);
    r = LoadSubtitlesIntoLineTable(dir + "fake.script");
    EXPECT_TRUE(r.noSubtitle);
    EXPECT_EQ(theApp.m_nLineCount, 0);
    EXPECT_EQ(theApp.m_strMsgText, "打开播放数据文件失败!");
    EXPECT_EQ(qmtest::ReadFile(dir + "fake.script"), bytes);
  }
}

TEST(CourseDatabase, MoreThan3000RowsAreAllRead) {
  std::string dir = subtest::FreshAppState("0000");
  std::vector<Row> rows;
  std::vector<std::string> texts;
  for (int i = 0; i < 3100; ++i) texts.push_back("Row " + std::to_string(i) + "\n");
  for (int i = 0; i < 3100; ++i) rows.push_back({i + 1, i * 1000, i * 1000 + 900, texts[i].c_str(), "中\n"});
  LoadSubtitlesIntoLineTable(MakeCourse(dir + "big.script", rows));
  ASSERT_EQ(theApp.m_nLineCount, 3100);
  EXPECT_EQ(theApp.m_arrForeignLines[3099], "Row 3099\n");
  EXPECT_EQ(theApp.m_aLines[3099].starttime, 3099000);
  EXPECT_EQ(theApp.m_nLineShift.size(), 3100u);
}

TEST(LessonTables, WordsAreBoundAndOccurrencesSplit) {
  std::string dir = subtest::FreshAppState("0000");
  std::string lesson = dir + "lesson.script";
  qmtest::MakeDatabase(lesson, std::string(kSchema) +
                                   "create table wordlist (stroriginalword text, occurrences text);"
                                   "create table phaselist (stroriginalphase text, occurrences text);");
  {
    auto db = platform::Database::Open(lesson, platform::DbOpen::ReadWrite);
    db->Exec("insert into wordlist values (?, ?)", {std::string("it's"), std::string(" (it's:0:3)(It's:4:0) ")});
    db->Exec("insert into wordlist values (?, ?)", {std::string("勉強"), std::string("(勉強:2:5)(x)()")});
    db->Exec("insert into wordlist values (?, ?)", {std::string("cat"), std::string("(cat:12:7)(cat:13:0)(cat:12:7)")});
    db->Exec("insert into phaselist values (?, ?)", {std::string("look up"), std::string("(look up:1:2)")});
    db->Exec("insert into phaselist values (?, ?)", {std::string("a: b"), std::string("(a: b:3:9)(broken")});
  }
  std::string before = qmtest::ReadFile(lesson);

  std::string book = dir + "book.script";
  qmtest::MakeDatabase(book, "create table tablename (stroriginalword text);");
  {
    auto db = platform::Database::Open(book, platform::DbOpen::ReadWrite);
    for (const char* w : {" it's ", "x", "勉強", "x' or '1'='1", "cat"}) db->Exec("insert into tablename values (?)", {std::string(w)});
  }
  auto words = ReadBookWords(book);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (StringArray{"it's", "勉強", "x' or '1'='1", "cat"}));

  // A lesson of thirteen lines: the groups name lines 0 to 12.
  auto forms = ReadWordOccurrences(lesson, *words, 13);
  ASSERT_TRUE(forms);
  // The quote in a word is data, never SQL: the injection-shaped word finds nothing. A group
  // past the lesson's last line, and one at a place already read, are dropped.
  EXPECT_EQ(*forms, (StringArray{"it's:0:3", "It's:4:0", "勉強:2:5", "cat:12:7"}));
  auto phrases = ReadPhraseOccurrences(lesson, 13);
  ASSERT_TRUE(phrases);
  EXPECT_EQ(*phrases, (StringArray{"look up:1:2", "a: b:3:9"}));
  EXPECT_EQ(qmtest::ReadFile(lesson), before);

  reader::Occurrence g;
  EXPECT_FALSE(reader::ParseOccurrence("a: b:3:9", &g));  // " b:3" is not a line number
  ASSERT_TRUE(reader::ParseOccurrence("cat:12:7", &g));
  EXPECT_EQ(g.text, "cat");
  EXPECT_EQ(g.line, 12);
  EXPECT_EQ(g.offset, 7);

  // A lesson without the tables gives nothing; a missing file cannot be opened.
  std::string plain = MakeCourse(dir + "plain.script", {});
  EXPECT_EQ(ReadWordOccurrences(plain, *words, 13)->size(), 0u);
  EXPECT_EQ(ReadPhraseOccurrences(plain, 13)->size(), 0u);
  EXPECT_FALSE(ReadWordOccurrences(dir + "none.script", *words, 13));
  EXPECT_FALSE(ReadBookWords(dir + "none.script"));
  EXPECT_FALSE(platform::FileExists(dir + "none.script"));
}

// A long occurrence cell (a word that occurs on every line of a long lesson) splits in one pass;
// bench/ measures the time, here the groups must all come out in order.
TEST(LessonTables, LongOccurrenceCellSplitsEveryGroup) {
  std::string cell;
  const int groups = 60000;
  for (int i = 0; i < groups; ++i) cell += " (word:" + std::to_string(i) + ":3) ";
  StringArray out;
  SplitOccurrenceGroups(cell, out);
  ASSERT_EQ(out.size(), static_cast<size_t>(groups));
  EXPECT_EQ(out.front(), "word:0:3");
  EXPECT_EQ(out.back(), "word:" + std::to_string(groups - 1) + ":3");
}

TEST(SubtitleOffset, ShiftingShowsTheNegatedOffset) {
  subtest::FreshAppState("0000");
  ShiftSubtitleOffset(-kOffsetStepMs);
  ShiftSubtitleOffset(-kOffsetStepMs);
  ShiftSubtitleOffset(-kOffsetStepMs);
  EXPECT_EQ(theApp.m_nSubtitleOffset, -600);
  EXPECT_EQ(theApp.m_strOffsetText, "600");
  ShiftSubtitleOffset(+600);
  EXPECT_EQ(theApp.m_strOffsetText, "0");
}

namespace {
// The save of an offset into a file, and of the data file's offset by the command, waited for.
std::optional<OffsetSaveResult> Save(const std::string& path, int offsetMs) {
  return qmtest::AwaitReport<OffsetSaveResult>([&](auto done) { SaveSubtitleOffset(path, offsetMs, done); });
}
std::optional<OffsetSaveResult> SaveByCommand() {
  return qmtest::AwaitReport<OffsetSaveResult>([](auto done) { SaveScriptChange(done); });
}
}  // namespace

TEST(SubtitleOffset, SaveShiftsEveryRowOnceByRowIdentity) {
  std::string dir = subtest::FreshAppState("0000");
  // linecnt does not follow the row order: rows are found by identity, not by number.
  std::string path = MakeCourse(dir + "talk.script", {{1, 12000, 13000, "One\n", "一\n"},
                                                      {7, 14000, 15000, "Two\n", "二\n"},
                                                      {2, 16000, 17000, "Three\n", "三\n"},
                                                      {5, 300, 900, "Four\n", "四\n"},
                                                      {5, 20000, 21000, "Five\n", "五\n"}});
  theApp.m_strDataFile = path;
  LoadSubtitlesIntoLineTable(path);
  theApp.m_bSubtitlesLoaded = 1;
  EXPECT_FALSE(CanSaveSubtitleOffset());  // no offset yet
  theApp.m_nSubtitleOffset = -600;
  ASSERT_TRUE(CanSaveSubtitleOffset());

  EXPECT_EQ(SaveByCommand(), OffsetSaveResult::Saved);
  EXPECT_EQ(theApp.m_strMsgText, "成功更新字幕文件。");
  EXPECT_EQ(theApp.m_nMsgKind, 3);
  std::vector<std::pair<long long, long long>> shifted = {
      {11400, 12400}, {13400, 14400}, {15400, 16400}, {-300, 300}, {19400, 20400}};
  EXPECT_EQ(StoredTimes(path), shifted);
  // The table and the offset stay as they were: the screen keeps its timing.
  EXPECT_EQ(theApp.m_aLines[0].starttime, 12000);
  EXPECT_EQ(theApp.m_nSubtitleOffset, -600);

  // Saving again changes nothing; the command is off until the offset changes.
  EXPECT_FALSE(CanSaveSubtitleOffset());
  EXPECT_EQ(SaveByCommand(), OffsetSaveResult::AlreadySaved);
  EXPECT_EQ(StoredTimes(path), shifted);

  // A further shift saves only the difference.
  theApp.m_nSubtitleOffset = -800;
  EXPECT_EQ(SaveByCommand(), OffsetSaveResult::Saved);
  EXPECT_EQ(StoredTimes(path)[0], (std::pair<long long, long long>{11200, 12200}));

  // Reloading the file brings the shifted times; the next save starts from them.
  LoadSubtitlesIntoLineTable(path);
  EXPECT_EQ(theApp.m_aLines[0].starttime, 11200);
  EXPECT_EQ(SavedSubtitleOffset(path), 0);
}

TEST(SubtitleOffset, FailuresAreReportedAndChangeNothing) {
  std::string dir = subtest::FreshAppState("0000");
  // An update that fails half-way (here the table's own unique start times refuse the third
  // row's new time, which the fourth row still holds; a course file's triggers and checks never
  // run) rolls all back.
  std::string path = dir + "talk.script";
  qmtest::MakeDatabase(path,
                       "create table tablename (linecnt integer, starttime integer unique, endtime integer,"
                       " fgnstartpos integer, fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text,"
                       " chntxt text);"
                       "insert into tablename values (1, 1000, 2000, 0, 0, 5, 6, 'One', ''),"
                       " (2, 3000, 4000, 0, 0, 5, 6, 'Two', ''), (3, 5000, 6000, 0, 0, 5, 6, 'Three', ''),"
                       " (4, 5200, 7000, 0, 0, 5, 6, 'Four', '');");
  EXPECT_EQ(Save(path, 200), OffsetSaveResult::WriteFailed);
  EXPECT_EQ(theApp.m_strMsgText, "更新字幕文件失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(StoredTimes(path),
            (std::vector<std::pair<long long, long long>>{{1000, 2000}, {3000, 4000}, {5000, 6000}, {5200, 7000}}));
  // The failed save is not remembered: a later save still writes the whole offset.
  EXPECT_EQ(SavedSubtitleOffset(path), 0);

  // A database without the line table.
  qmtest::MakeDatabase(dir + "other.script", "create table x (a);");
  EXPECT_EQ(Save(dir + "other.script", 200), OffsetSaveResult::WriteFailed);

  // A file that cannot be opened is not created.
  EXPECT_EQ(Save(dir + "gone.script", 200), OffsetSaveResult::OpenFailed);
  EXPECT_EQ(theApp.m_strMsgText, "打开字幕文件失败！");
  EXPECT_FALSE(platform::FileExists(dir + "gone.script"));

  // The save command on a data file that is missing.
  theApp.m_strDataFile = dir + "gone.script";
  theApp.m_nSubtitleOffset = 400;
  EXPECT_EQ(SaveByCommand(), OffsetSaveResult::MissingFile);
  EXPECT_EQ(theApp.m_strMsgText, "字幕文件不存在！");

  // Saving is off for a text subtitle file.
  theApp.m_strDataFile = dir + "talk.srt";
  theApp.m_bSubtitlesLoaded = 1;
  EXPECT_FALSE(CanSaveSubtitleOffset());
}

// A save its limits stop says so in its own words, never that the file could not be opened,
// and leaves the file as it was: the work the file makes (its thread's CPU time, here cut to a
// millisecond, which 20,000 rows' updates outlast), or the time its medium takes (writes of
// 5 ms each, the wait cut to far less than the save's writes take). The medium's own cost is
// never the file's work: a medium whose every read and write costs the saving thread as much
// system time as a FUSE file system does, with two other threads busy beside it, lets the save
// end well within a work limit its system time alone outlasts several times.
TEST(SubtitleOffset, ASaveItsLimitsStopSaysWhichAndChangesNothing) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::chrono::milliseconds cpu, wait;
    qmtest::MediumDelays delays;
    OffsetSaveResult result;
    std::string said;  // what the learner is told
  };
  const std::string dir = subtest::FreshAppState("0000");
  const std::string path = dir + "long.script";
  qmtest::MakeDatabase(path, std::string(kSchema) +
                                 "insert into tablename select x, x * 1000, x * 1000 + 900, 0, 0, 0, 0, 'Line ' || x,"
                                 " '行' from (with recursive c(x) as (select 1 union all select x + 1 from c limit 20000)"
                                 " select x from c);");
  // What the save's own work costs in this build on this machine, and how many writes it makes:
  // the system-time case's work limit is set well above that work, and the medium's system
  // time well above the limit, however slow the build or busy the machine.
  std::chrono::milliseconds work{0};
  long long saveWrites = 1;
  {
    const std::string probe = dir + "probe.script";
    std::filesystem::copy_file(path, probe);
    platform::SetForeignWriteLimits(std::chrono::hours(1), std::chrono::hours(1));
    qmtest::SlowMedium medium(dir, {});
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    EXPECT_EQ(WriteSubtitleOffset(probe, 100), OffsetSaveResult::Saved);
    getrusage(RUSAGE_THREAD, &after);
    const auto ms = [](const timeval& t) { return std::chrono::milliseconds(t.tv_sec * 1000 + t.tv_usec / 1000); };
    work = ms(after.ru_utime) - ms(before.ru_utime);
    saveWrites = std::max(1LL, medium.Writes());
    platform::SetForeignWriteLimits();
    std::filesystem::remove(probe);
  }
  const auto cpu = std::max<std::chrono::milliseconds>(500ms * qmtest::TimeScale(), 3 * work);
  const auto kernel = std::max<std::chrono::microseconds>(2ms * qmtest::TimeScale(), std::chrono::microseconds(3 * cpu) / saveWrites);
  const Case cases[] = {
      {"its work", 1ms, platform::kForeignWriteWait, {}, OffsetSaveResult::StoppedByWork,
       platform::StoppedWriteText(platform::StopReason::Work, "字幕文件")},
      {"its medium", platform::kForeignWriteTime, 200ms * qmtest::TimeScale(), {.write = 5ms},
       OffsetSaveResult::StoppedByWait, platform::StoppedWriteText(platform::StopReason::Wait, "字幕文件")},
      // Last: it changes the file.
      {"its medium's system time", cpu, platform::kForeignWriteWait, {.kernel = kernel}, OffsetSaveResult::Saved,
       "成功更新字幕文件。"},
  };
  const std::string before = qmtest::ReadFile(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetForeignWriteLimits(c.cpu, c.wait);
    long long writes = 0;
    {
      qmtest::SlowMedium medium(dir, c.delays);
      std::atomic<bool> stop{false};
      std::vector<std::thread> busy;
      for (int i = 0; i < 2; ++i)
        busy.emplace_back([&stop] {
          volatile unsigned x = 0;
          while (!stop)
            for (int k = 0; k < 10000; ++k) x = x * 33 + k;
        });
      EXPECT_EQ(Save(path, -600), c.result);
      stop = true;
      for (auto& t : busy) t.join();
      writes = medium.Writes();
    }
    platform::SetForeignWriteLimits();
    EXPECT_EQ(theApp.m_strMsgText, c.said);
    EXPECT_EQ(theApp.m_nMsgKind, c.result == OffsetSaveResult::Saved ? 3 : 1);
    if (c.result == OffsetSaveResult::Saved) {
      // Its writes alone cost the thread more system time than the limit.
      EXPECT_GT(writes * c.delays.kernel, 2 * c.cpu) << writes << " writes";
      EXPECT_EQ(StoredTimes(path).front(), (std::pair<long long, long long>{400, 1300}));
    } else {
      EXPECT_EQ(qmtest::ReadFile(path), before);
    }
    EXPECT_FALSE(platform::PathExists(path + "-journal"));
  }
}

// A save queued for a lesson writes into that file or none: a file put in the lesson's place
// before the save runs (a fetched package, a copy from another program) keeps its own times,
// and the learner is told.
TEST(SubtitleOffset, ASaveNeverShiftsAFileThatTookTheLessonsPlace) {
  const std::string dir = subtest::FreshAppState("0000");
  const std::string path = MakeCourse(dir + "talk.script", {{1, 12000, 13000, "One\n", "一\n"}});
  const std::string other = MakeCourse(dir + "other.script", {{1, 30000, 31000, "Other\n", "别\n"}});
  // The worker is held until the file has been replaced.
  std::atomic<bool> release{false};
  theApp.Writes().Queue(path, "", [&release] { while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
                        [] {});
  std::optional<OffsetSaveResult> result;
  SaveSubtitleOffset(path, -600, [&](OffsetSaveResult r) { result = r; });
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  const std::string replaced = qmtest::ReadFile(path);
  release = true;
  ASSERT_TRUE(qmtest::RunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, OffsetSaveResult::Replaced);
  EXPECT_EQ(theApp.m_strMsgText, kLessonReplacedText);
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(qmtest::ReadFile(path), replaced);
  // The file the learner saves into next is this one, as loaded.
  theApp.m_strDataFile = path;
  LoadSubtitlesIntoLineTable(path);
  EXPECT_EQ(Save(path, -600), OffsetSaveResult::Saved);
  EXPECT_EQ(StoredTimes(path).front(), (std::pair<long long, long long>{29400, 30400}));
}

// A lesson in log (WAL) mode beside its media: where the file system lets SQLite keep its log,
// the save is made and nothing stays beside the media; on FAT, which refuses to size SQLite's
// index file, the save fails with its message and leaves no empty log or index file behind
// either (they would make every later open of the lesson fail). On a FAT file system where
// the machine can mount one, and through a stand-in that refuses the call as FAT does.
TEST(SubtitleOffset, ALessonInLogModeLeavesNothingBesideItsMedia) {
  using Kind = qmtest::MountedFileSystem::Kind;
  struct Case {
    const char* what;
    std::optional<Kind> mount;
    qmtest::Refusals refusals;
    OffsetSaveResult result;
    long long firstStart;
  };
  const Case cases[] = {
      {"a disk that keeps the log", {}, {}, OffsetSaveResult::Saved, 11400},
      {"FAT through FUSE", Kind::Fat, {}, OffsetSaveResult::OpenFailed, 12000},
      {"stand-in for FAT through FUSE", {}, {.cut = EPERM}, OffsetSaveResult::OpenFailed, 12000},
  };
  const std::string made = subtest::FreshAppState("0000") + "made.script";
  MakeCourse(made, {{1, 12000, 13000, "One\n", "一\n"}, {2, 14000, 15000, "Two\n", "二\n"}});
  {
    auto db = platform::Database::Open(made, platform::DbOpen::ReadWrite);
    ASSERT_TRUE(db && db->ExecScript("PRAGMA journal_mode=WAL;"));
  }
  ASSERT_FALSE(platform::PathExists(made + "-wal"));
  const std::string lesson = qmtest::ReadFile(made);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<qmtest::MountedFileSystem> fs;
    std::string dir = qmtest::MakeTempDir("logmode");
    if (c.mount) {
      fs = std::make_unique<qmtest::MountedFileSystem>(*c.mount, 16 << 20);
      if (!fs->Mounted()) {
        std::cout << "skipped (" << c.what << "): not mounted here: " << fs->WhyNot() << "\n";
        continue;
      }
      dir = fs->Folder();
    }
    qmtest::WriteFile(dir + "talk.mp4", "media");
    qmtest::WriteFile(dir + "talk.script", lesson);
    {
      qmtest::RefusedCalls refused(c.refusals);
      EXPECT_EQ(Save(dir + "talk.script", -600), c.result);
    }
    std::vector<std::string> beside;
    for (const auto& e : platform::ListDirectory(dir)) beside.push_back(e.name);
    EXPECT_EQ(beside, (std::vector<std::string>{"talk.mp4", "talk.script"}));
    // Read as the reader reads it (a file in log mode without its log, read whole).
    LoadSubtitlesIntoLineTable(dir + "talk.script");
    ASSERT_EQ(theApp.m_nLineCount, 2);
    EXPECT_EQ(theApp.m_aLines[0].starttime, c.firstStart);
  }
}

// Course databases someone else wrote, as packages bring them and as a learner opens them:
// whatever the file carries besides rows (triggers, views, generated columns, a table far
// larger than a lesson), the unpacking places only the program's own copy of its rows, and
// the open, the offset save and the word marks end with the lesson or a clear refusal. Nothing
// of a foreign schema runs on the program's writes (lessons, new-word books, the package
// store), the word and phrase lists are read bounded, and a lesson that cannot be read whole
// is not opened. A store look-up whose job is cancelled stops in the middle of its work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "dictionary/word_lists.h"

#include "common/test_support.h"
#include "core/quillmere.h"
#include "net/net_support.h"
#include "net/package_store.h"
#include "platform/allocator.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "subtitles/course_copy.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

namespace {

constexpr const char* kLines =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);";
constexpr const char* kRows =
    "insert into tablename values (1, 1000, 2500, 0, 0, 0, 0, 'Hello there.' || char(10), 'x');"
    "insert into tablename values (2, 2500, 4000, 0, 0, 0, 0, 'It*s a fine day.' || char(10), 'tmpchntxt');"
    "insert into tablename values (3, 4000, 6000, 0, 0, 0, 0, 'See you soon.' || char(10), 'y');";
constexpr const char* kWords =
    "create table wordlist (stroriginalword text, strwordpos text);"
    "insert into wordlist values ('fine', '(fine:1:7)');";
constexpr const char* kPhrases =
    "create table phaselist (stroriginalphase text, strphasepos text);"
    "insert into phaselist values ('see you', '(see you:2:0)');";

std::string Join(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

std::string SqliteFile(const std::string& path, const std::string& sql) {
  {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    EXPECT_TRUE(db && db->ExecScript(sql)) << sql;
  }
  return qmtest::ReadFile(path);
}

std::string PackageOf(const std::string& script) { return nettest::PackageOf({{"talk.script", script}}); }

// The names of the schema's objects, "type name" each.
std::vector<std::string> Schema(const std::string& path) {
  std::vector<std::string> out;
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select type || ' ' || name from sqlite_master order by name;") : std::nullopt;
  for (std::size_t i = 0; t && i < t->RowCount(); ++i) out.push_back(t->Text(i, 0));
  return out;
}

long long Count(const std::string& path, const std::string& table) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select count(*) from " + table + ";") : std::nullopt;
  return t ? std::stoll(t->Text(0, 0)) : -1;
}

std::string Message() {
  std::string m = theApp.m_strMsgText;
  theApp.m_strMsgText.clear();
  return m;
}

// One call of a built-in function over texts near the cell limit: seconds of work in a single
// step of SQLite's virtual machine. It is 0 for every value here, so a CHECK of it being
// positive would also refuse the program's write if it ran.
std::string Costly(const std::string& column) {
  return "instr(hex(zeroblob(500000)) || " + column + ", hex(zeroblob(250000)) || 'x')";
}

// A lesson of n lines.
std::string LessonSql(int n) {
  return std::string(kLines) +
         "insert into tablename select x - 1, x * 1000, x * 1000 + 900, 0, 0, 0, 0, 'Line ' || x || char(10), 'y'"
         " from (with recursive c(x) as (select 1 union all select x + 1 from c limit " +
         std::to_string(n) + ") select x from c);";
}

// Makes the file with SQLite's checks off, so that a costly CHECK costs nothing here, then
// gives schema objects the SQL text they show the program (an index on a costly expression
// would take that work for every row at its creation).
void MakeFile(const std::string& path, const std::string& sql,
              const std::vector<std::pair<std::string, std::string>>& rewrites = {}) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db && db->ExecScript("PRAGMA ignore_check_constraints=ON;" + sql)) << sql;
  if (rewrites.empty()) return;
  ASSERT_TRUE(db->ExecScript("PRAGMA writable_schema=ON;"));
  for (const auto& [name, text] : rewrites)
    ASSERT_TRUE(db->Exec("update sqlite_master set sql = ? where name = ?;", {text, name}));
  ASSERT_TRUE(db->ExecScript("PRAGMA writable_schema=OFF;"));
}

// Runs the step and prints its wall time and the peak resident memory above the process's
// resident size before it (the kernel's peak is reset first through clear_refs), giving the
// time in *ms. The figures are for the record (bench/course_bench.cpp has them as rows); a
// case asserts only a generous bound on the time.
std::string Measured(const char* name, const std::function<std::string()>& step, double* ms) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before = platform::ProcessStatusKiB("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  std::string outcome = step();
  *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ figures  ] %-44s %9.1f ms  peak %+7.1f MiB\n", name, *ms,
              static_cast<double>(platform::ProcessStatusKiB("VmHWM:") - before) / 1024.0);
  return outcome;
}

// A lesson of 300 lines of 8 KB (9 MB with its indexes) carrying a thousand plain indexes on
// its start time, as some tool could leave it: each line the offset save writes would be a
// thousand index writes.
std::string IndexedLessonSql(const std::string& index) {
  std::string sql = "begin;" + std::string(kLines) +
                    "insert into tablename select x - 1, x * 1000, x * 1000 + 900, 0, 0, 0, 0,"
                    " 'Line ' || x || ' ' || hex(zeroblob(8000)) || char(10), 'y'"
                    " from (with recursive c(x) as (select 1 union all select x + 1 from c limit 300) select x from c);";
  for (int i = 0; i < 1000; ++i) sql += "create index i" + std::to_string(i) + " on tablename (" + index + ");";
  return sql + "commit;";
}

// A new-word book of 200 words (4 MB with its indexes) carrying a thousand plain indexes
// beside its own unique word.
std::string IndexedBookSql() {
  std::string sql = "begin; create table tablename (stroriginalword text unique);"
                    "insert into tablename select 'word' || x from (with recursive c(x) as"
                    " (select 1 union all select x + 1 from c limit 200) select x from c);";
  for (int i = 0; i < 1000; ++i) sql += "create index i" + std::to_string(i) + " on tablename (stroriginalword);";
  return sql + "commit;";
}


// The offset save through the write worker, waited for.
std::optional<subtitles::OffsetSaveResult> SaveOffset(const std::string& path, int offsetMs) {
  return qmtest::AwaitReport<subtitles::OffsetSaveResult>(
      [&](auto done) { subtitles::SaveSubtitleOffset(path, offsetMs, done); });
}

std::string Saved(std::optional<subtitles::OffsetSaveResult> saved) {
  if (!saved) return "no report";
  switch (*saved) {
    case subtitles::OffsetSaveResult::Saved: return "saved";
    case subtitles::OffsetSaveResult::AlreadySaved: return "already saved";
    case subtitles::OffsetSaveResult::MissingFile: return "missing";
    case subtitles::OffsetSaveResult::OpenFailed: return "open failed";
    case subtitles::OffsetSaveResult::WriteFailed: return "write failed";
    case subtitles::OffsetSaveResult::TooLong: return "too long";
    case subtitles::OffsetSaveResult::StoppedByWork: return "stopped by its work";
    case subtitles::OffsetSaveResult::StoppedByWait: return "stopped by its wait";
    case subtitles::OffsetSaveResult::Cancelled: return "cancelled";
    case subtitles::OffsetSaveResult::Replaced: return "replaced";
  }
  return "?";
}

std::string FirstStart(const std::string& path) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select starttime from tablename order by rowid limit 1;") : std::nullopt;
  return t && t->RowCount() ? t->Text(0, 0) : "-";
}

// The offset save's outcome, its message and whether the file is as it was.
std::string SaveAndCompare(const std::string& path) {
  const std::string before = qmtest::ReadFile(path);
  const auto r = SaveOffset(path, -600);
  return Saved(r) + " " + Message() + (qmtest::ReadFile(path) == before ? ", unchanged" : ", changed");
}

// The root page of the lesson table made an interior page whose right-most child is itself:
// a walk of the table goes round until SQLite's depth limit calls it damaged.
void LoopTheLessonTable(const std::string& path) {
  std::string bytes = qmtest::ReadFile(path);
  const std::size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  long long root = 0;
  {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
    root = std::stoll(db->Query("select rootpage from sqlite_master where name = 'tablename';")->Text(0, 0));
  }
  const std::size_t header = static_cast<std::size_t>(root - 1) * pageSize + (root == 1 ? 100 : 0);
  ASSERT_EQ(bytes.at(header), 0x05) << "the lesson table's root is no interior page";
  for (int i = 0; i < 4; ++i) bytes[header + 8 + i] = static_cast<char>((root >> (8 * (3 - i))) & 0xFF);
  qmtest::WriteFile(path, bytes);
}

}  // namespace

// Each row is a hostile file made here and the learner's step on it, timed. A CHECK
// constraint never runs on the program's writes; a table with an index on an expression or a
// partial index is not written into, nor is a row written that would keep up plain indexes the
// program never makes (the save or the import fails with its message, the file unchanged,
// in far less than the two seconds a write may hold the learner's window); the
// word and phrase lists are read for at most 100,000 groups, none at a (line, offset) already
// read; a lesson whose rows cannot all be read is refused whole; a lesson in log mode leaves
// nothing beside the media.
TEST(HostileCourse, NothingOfAForeignSchemaRunsAndReadsAreBounded) {
  using Unpack = SubtitlePackageStore::Unpack;
  const std::string checked = "create table tablename (linecnt integer, starttime integer, endtime integer,"
                              " fgnstartpos integer, fgntxtlen integer, chnstartpos integer, chntxtlen integer,"
                              " fgntxt text, chntxt text, check (" + Costly("fgntxt") + " > 0));"
                              "insert into tablename select x - 1, x * 1000, x * 1000 + 900, 0, 0, 0, 0, 'Line', 'y'"
                              " from (with recursive c(x) as (select 1 union all select x + 1 from c limit 20)"
                              " select x from c);";
  const std::string book = "create table tablename (stroriginalword text unique);"
                           "insert into tablename values ('apple');";
  const std::string store = std::string(SubtitlePackageStore::kCreateTable) +
                            "insert into tablename values ('old', x'00');";
  // A one-line lesson whose phrase list holds 2.9 million groups in 40 rows of 800 KB (32 MB).
  const std::string sameGroups =
      LessonSql(1) +
      "create table phaselist (stroriginalphase text, strphasepos text);"
      "insert into phaselist select 'Hello', replace(hex(zeroblob(72727)), '00', '(Hello:0:0)') from "
      "(with recursive c(x) as (select 1 union all select x + 1 from c limit 40) select x from c);";
  // The same, each group at an offset of its own (in 80 rows, each under the cell limit).
  const std::string distinctGroups =
      LessonSql(1) +
      "create table phaselist (stroriginalphase text, strphasepos text);"
      "insert into phaselist select 'Hello', (select group_concat('(Hello:0:' || (r * 36364 + i) || ')', '') from "
      "(with recursive g(i) as (select 0 union all select i + 1 from g limit 36364) select i from g)) from "
      "(with recursive c(r) as (select 0 union all select r + 1 from c limit 80) select r from c);";

  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> make;
    std::function<std::string(const std::string& dir)> step;
    std::string expected;
    // A bound on the step's time (times the time scale), for a step the learner's window
    // waits for; zero: none.
    std::chrono::milliseconds bound{0};
  };
  // Many times what such a step takes (bench/course_bench.cpp has the figures), and the two
  // seconds a write may hold the window.
  constexpr std::chrono::milliseconds kWindowHeld{2000};
  const std::vector<Case> cases = {
      {"lesson: CHECK on the offset save",
       [&](const std::string& dir) { MakeFile(dir + "talk.script", checked); },
       [](const std::string& dir) {
         const auto r = SaveOffset(dir + "talk.script", -600);
         return Saved(r) + ", first line at " + FirstStart(dir + "talk.script");
       },
       "saved, first line at 400"},
      {"lesson: expression index on the offset save",
       [](const std::string& dir) {
         MakeFile(dir + "talk.script", LessonSql(20) + "create index costly on tablename (starttime + 0);",
                  {{"costly", "create index costly on tablename (" + Costly("starttime") + ")"}});
       },
       [](const std::string& dir) { return SaveAndCompare(dir + "talk.script"); },
       "write failed 更新字幕文件失败！, unchanged"},
      {"lesson: partial index on the offset save",
       [](const std::string& dir) {
         MakeFile(dir + "talk.script", LessonSql(20) + "create index costly on tablename (starttime) where endtime > 0;",
                  {{"costly", "create index costly on tablename (starttime) where " + Costly("fgntxt") + " >= 0"}});
       },
       [](const std::string& dir) { return SaveAndCompare(dir + "talk.script"); },
       "write failed 更新字幕文件失败！, unchanged"},
      {"lesson: 1,000 plain indexes, offset save",
       [](const std::string& dir) { MakeFile(dir + "talk.script", IndexedLessonSql("starttime")); },
       [](const std::string& dir) { return SaveAndCompare(dir + "talk.script"); },
       "write failed 更新字幕文件失败！, unchanged", kWindowHeld},
      // Indexes the save does not keep up (on the line number) cost it nothing: it is made.
      {"lesson: 1,000 indexes the save leaves alone",
       [](const std::string& dir) { MakeFile(dir + "talk.script", IndexedLessonSql("linecnt")); },
       [](const std::string& dir) {
         const auto r = SaveOffset(dir + "talk.script", -600);
         return Saved(r) + ", first line at " + FirstStart(dir + "talk.script");
       },
       "saved, first line at 400", kWindowHeld},
      {"book: 1,000 plain indexes, import of 300",
       [](const std::string& dir) { MakeFile(dir + "book.script", IndexedBookSql()); },
       [](const std::string& dir) {
         vocab::Strings lines;
         for (int i = 0; i < 300; ++i) lines.push_back("new" + std::to_string(i));
         const std::string before = qmtest::ReadFile(dir + "book.script");
         const auto r = vocab::ImportIntoBook(dir + "book.script", lines);
         return std::string(r.outcome == vocab::ImportOutcome::Failed ? "failed" : "not failed") + ", " +
                std::to_string(r.inserted) + " words" +
                (qmtest::ReadFile(dir + "book.script") == before ? ", unchanged" : ", changed");
       },
       "failed, 0 words, unchanged", kWindowHeld},
      {"book: CHECK on the word's save",
       [&](const std::string& dir) {
         MakeFile(dir + "book.script", "create table tablename (stroriginalword text unique, check (" +
                                           Costly("stroriginalword") + " > 0));"
                                           "insert into tablename values ('apple');");
       },
       [](const std::string& dir) {
         const auto r = dict::SaveToBook(dir + "book.script", "fine");
         return std::to_string(static_cast<int>(r)) + " " + std::to_string(Count(dir + "book.script", "tablename"));
       },
       std::to_string(static_cast<int>(dict::BookResult::Saved)) + " 2"},
      {"book: expression index on the word's save",
       [&](const std::string& dir) {
         MakeFile(dir + "book.script", book + "create index costly on tablename (length(stroriginalword));",
                  {{"costly", "create index costly on tablename (" + Costly("stroriginalword") + ")"}});
       },
       [](const std::string& dir) {
         const std::string before = qmtest::ReadFile(dir + "book.script");
         const auto r = dict::SaveToBook(dir + "book.script", "fine");
         return std::to_string(static_cast<int>(r)) + (qmtest::ReadFile(dir + "book.script") == before ? " unchanged" : " changed");
       },
       std::to_string(static_cast<int>(dict::BookResult::Failed)) + " unchanged"},
      // A book this SQLite cannot read (a view of a newer syntax) is checked for damage before
      // it is set aside: the check computes no CHECK constraint either, and finds it sound.
      {"book: CHECK in a book whose schema is unreadable",
       [&](const std::string& dir) {
         MakeFile(dir + "book.script",
                  "create table tablename (stroriginalword text unique, check (" + Costly("stroriginalword") +
                      " > 0));"
                      "insert into tablename values ('apple');"
                      "create view later as select 1;",
                  {{"later", "create view later as select 1 newer syntax"}});
       },
       [](const std::string& dir) {
         const std::string before = qmtest::ReadFile(dir + "book.script");
         const auto r = dict::SaveToBook(dir + "book.script", "fine");
         return std::to_string(static_cast<int>(r)) + (qmtest::ReadFile(dir + "book.script") == before ? " unchanged" : " changed");
       },
       std::to_string(static_cast<int>(dict::BookResult::NotOpened)) + " unchanged"},
      {"store: CHECK on a package's save",
       [&](const std::string& dir) {
         platform::MakeDirectories(dir + "SubTitles/");
         MakeFile(dir + "SubTitles/OrvelSoftSub.data",
                  "create table tablename( strkeyword varchar(200) primary key,  DATA blob, check (" +
                      Costly("strkeyword") + " > 0));");
         qmtest::WriteFile(dir + "package.zip", PackageOf(SqliteFile(dir + "lesson.db", LessonSql(3))));
       },
       [](const std::string& dir) {
         SubtitlePackageStore s(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
         return std::string(s.Save(std::string(40, 'a'), dir + "package.zip") ? "stored" : "not stored");
       },
       "stored"},
      {"store: expression index on a package's save",
       [&](const std::string& dir) {
         platform::MakeDirectories(dir + "SubTitles/");
         MakeFile(dir + "SubTitles/OrvelSoftSub.data", store + "create index costly on tablename (length(DATA));",
                  {{"costly", "create index costly on tablename (" + Costly("strkeyword") + ")"}});
         qmtest::WriteFile(dir + "package.zip", PackageOf(SqliteFile(dir + "lesson.db", LessonSql(3))));
       },
       [](const std::string& dir) {
         const std::string before = qmtest::ReadFile(dir + "SubTitles/OrvelSoftSub.data");
         SubtitlePackageStore s(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
         const bool saved = s.Save(std::string(40, 'a'), dir + "package.zip");
         return std::string(saved ? "stored" : "not stored") +
                (qmtest::ReadFile(dir + "SubTitles/OrvelSoftSub.data") == before ? ", unchanged" : ", changed");
       },
       "not stored, unchanged"},
      {"lists: 2.9 M same groups, by package",
       [&](const std::string& dir) {
         qmtest::WriteFile(dir + "package.zip", PackageOf(SqliteFile(dir + "lesson.db", sameGroups)));
       },
       [](const std::string& dir) {
         if (SubtitlePackageStore::UnpackPackage(dir + "package.zip", dir + "talk.script") != Unpack::Done)
           return std::string("not unpacked");
         const auto groups = subtitles::ReadPhraseOccurrences(dir + "talk.script", 1);
         return groups ? std::to_string(groups->size()) + " groups" : std::string("not read");
       },
       "1 groups"},
      {"lists: 2.9 M same groups, by hand",
       [&](const std::string& dir) { SqliteFile(dir + "talk.script", sameGroups); },
       [](const std::string& dir) {
         const auto groups = subtitles::ReadPhraseOccurrences(dir + "talk.script", 1);
         return groups ? std::to_string(groups->size()) + " groups" : std::string("not read");
       },
       "1 groups"},
      {"lists: 2.9 M groups at offsets of their own, by hand",
       [&](const std::string& dir) { SqliteFile(dir + "talk.script", distinctGroups); },
       [](const std::string& dir) {
         const auto groups = subtitles::ReadPhraseOccurrences(dir + "talk.script", 1);
         return groups ? std::to_string(groups->size()) + " groups, last " + groups->back() : std::string("not read");
       },
       std::to_string(subtitles::kMaxListGroups) + " groups, last Hello:0:" +
           std::to_string(subtitles::kMaxListGroups - 1)},
      {"read: looping B-tree",
       [](const std::string& dir) {
         SqliteFile(dir + "talk.script",
                    "PRAGMA page_size=1024;" + std::string(kLines) +
                        "insert into tablename select x - 1, x * 1000, x * 1000 + 900, 0, 0, 0, 0,"
                        " 'Line ' || x || ' ' || hex(zeroblob(40)) || char(10), 'y' from (with recursive c(x) as"
                        " (select 1 union all select x + 1 from c limit 300) select x from c);");
         LoopTheLessonTable(dir + "talk.script");
       },
       [](const std::string& dir) {
         Message();
         subtitles::LoadSubtitlesIntoLineTable(dir + "talk.script");
         return Message() + " " + std::to_string(theApp.m_nLineCount) + " lines";
       },
       "打开播放数据文件失败! 0 lines"},
      {"read: a 2 MiB cell",
       [](const std::string& dir) {
         SqliteFile(dir + "talk.script",
                    LessonSql(2) + "insert into tablename values (2, 5000, 6000, 0, 0, 0, 0, hex(zeroblob(1048576)), 'y');");
       },
       [](const std::string& dir) {
         Message();
         subtitles::LoadSubtitlesIntoLineTable(dir + "talk.script");
         return Message() + " " + std::to_string(theApp.m_nLineCount) + " lines";
       },
       "打开播放数据文件失败! 0 lines"},
      {"read: a lesson in log mode",
       [](const std::string& dir) {
         SqliteFile(dir + "talk.script", "PRAGMA journal_mode=WAL;" + LessonSql(3) +
                                             "create table phaselist (stroriginalphase text, strphasepos text);"
                                             "insert into phaselist values ('line', '(Line:2:0)');");
       },
       [](const std::string& dir) {
         subtitles::LoadSubtitlesIntoLineTable(dir + "talk.script");
         const auto groups = subtitles::ReadPhraseOccurrences(dir + "talk.script", theApp.m_arrForeignLines.size());
         std::string left;
         for (const auto& e : platform::ListDirectory(dir)) left += " " + e.name;
         return std::to_string(theApp.m_nLineCount) + " lines, " + std::to_string(groups ? groups->size() : 0) +
                " groups, beside:" + left;
       },
       "3 lines, 1 groups, beside: talk.script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ResetApp();
    theApp.m_strLanguageCode = "0000";
    const std::string dir = qmtest::MakeTempDir("hostile");
    c.make(dir);
    if (HasFatalFailure()) return;
    platform::RemoveFile(dir + "lesson.db");
    double ms = 0;
    EXPECT_EQ(Measured(c.name, [&] { return c.step(dir); }, &ms), c.expected);
    if (c.bound.count() > 0) {
      EXPECT_LT(ms, static_cast<double>(c.bound.count()) * qmtest::TimeScale());
    }
  }
  // The lessons refused whole by hand are no lessons by package either.
  for (const char* name : {"read: looping B-tree", "read: a 2 MiB cell"}) {
    SCOPED_TRACE(name);
    const std::string dir = qmtest::MakeTempDir("hostile");
    for (const Case& c : cases)
      if (std::string(c.name) == name) c.make(dir);
    qmtest::WriteFile(dir + "package.zip", PackageOf(qmtest::ReadFile(dir + "talk.script")));
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(dir + "package.zip", dir + "media.script"), Unpack::Broken);
    EXPECT_FALSE(platform::PathExists(dir + "media.script"));
  }
}

// Each row is one course database made here, unpacked from a package and opened directly.
TEST(HostileCourse, EveryCaseEndsWithTheLessonOrARefusal) {
  using Unpack = SubtitlePackageStore::Unpack;
  struct Case {
    const char* name;
    std::string sql;
    Unpack unpack;                 // what the unpacking gives
    const char* loadMessage;       // "" when the lesson loads its three lines
    std::optional<StringArray> words;  // what the word marks read of the lesson's word list
    std::optional<subtitles::OffsetSaveResult> save;  // nullopt: the save is never offered
  };
  const std::string fill =
      "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'a', 'b' from "
      "(with recursive c(x) as (select 1 union all select x + 1 from c limit 100001) select x from c);";
  const std::vector<Case> cases = {
      // Triggers that would fill the disk, and one without end, on the offset save.
      {"trigger",
       Join({kLines, kRows, kWords, kPhrases,
             "create table junk (b blob);"
             "create trigger fill after update on tablename begin insert into junk values (zeroblob(50000000)); end;"
             "create trigger again after insert on junk begin insert into junk values (zeroblob(1000)); end;"}),
       Unpack::Done, "", StringArray{"fine:1:7"}, subtitles::OffsetSaveResult::Saved},
      // A word list that never ends.
      {"recursive view",
       Join({kLines, kRows, kPhrases,
             "create view wordlist as with recursive c(x) as (select 1 union all select x + 1 from c) "
             "select 'fine' as stroriginalword, '(fine:1:7)' as strwordpos from c;"}),
       Unpack::Broken, "", std::nullopt, subtitles::OffsetSaveResult::Saved},
      // A text computed at every read from a huge blob.
      {"generated column",
       Join({"create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
             " fgntxtlen integer, chnstartpos integer, chntxtlen integer, chntxt text,"
             " fgntxt blob as (zeroblob(400000000)));"
             "insert into tablename (linecnt, starttime, endtime) values (1, 0, 1000);",
             kWords, kPhrases}),
       // The lesson is refused: no line is there to mark.
       Unpack::Broken, "打开播放数据文件失败!", StringArray{}, subtitles::OffsetSaveResult::OpenFailed},
      // Plain rows, one more than any lesson may hold.
      {"large table", Join({kLines, fill.c_str(), kWords, kPhrases}), Unpack::Broken, subtitles::kLessonTooLongText,
       StringArray{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ResetApp();
    const std::string dir = qmtest::MakeTempDir("hostile");
    theApp.m_strLanguageCode = "0000";
    const std::string script = SqliteFile(dir + "brought.script", c.sql);
    const std::string size = std::to_string(script.size());

    // From a package: only our own schema reaches the media, with the package's rows.
    qmtest::WriteFile(dir + "package.zip", PackageOf(script));
    const std::string target = dir + "talk.script";
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(dir + "package.zip", target), c.unpack);
    if (c.unpack == Unpack::Done) {
      EXPECT_EQ(Schema(target), (std::vector<std::string>{"table phaselist", "table tablename", "table wordlist"}));
      subtitles::LoadSubtitlesIntoLineTable(target);
      EXPECT_EQ(theApp.m_nLineCount, 3);
    } else {
      EXPECT_FALSE(platform::PathExists(target));
    }

    // Opened directly by the learner.
    const std::string path = dir + "brought.script";
    Message();
    const subtitles::SubtitleLoadResult r = subtitles::LoadSubtitlesIntoLineTable(path);
    EXPECT_EQ(Message(), c.loadMessage);
    EXPECT_EQ(theApp.m_nLineCount, *c.loadMessage ? 0 : 3);
    EXPECT_EQ(r.noSubtitle, *c.loadMessage != '\0');

    EXPECT_EQ(subtitles::ReadWordOccurrences(path, {"fine"}, theApp.m_arrForeignLines.size()), c.words);
    EXPECT_TRUE(subtitles::ReadPhraseOccurrences(path, theApp.m_arrForeignLines.size()).has_value());

    if (c.save) {
      EXPECT_EQ(SaveOffset(path, -600), c.save);
      // Nothing of the file's own ran: it holds what it held, and takes no more room.
      if (c.save == subtitles::OffsetSaveResult::Saved) {
        EXPECT_EQ(Count(path, "tablename"), 3);
      }
      if (Count(path, "junk") >= 0) {
        EXPECT_EQ(Count(path, "junk"), 0);
      }
      EXPECT_EQ(std::to_string(qmtest::ReadFile(path).size()), size);
    }
  }
}

// A store look-up cancelled while it copies a lesson out of a stored package stops there: the
// job is asked a few times, not once for every thousand steps of the whole lesson, and nothing
// is placed beside the media.
TEST(HostileCourse, CancelledStoreLookUpStopsInTheMiddleOfItsWork) {
  qmtest::ResetApp();
  const std::string dir = qmtest::MakeTempDir("hostile");
  const std::string lesson = SqliteFile(
      dir + "big.script",
      Join({kLines,
            "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'some text of a line', 'b' from "
            "(with recursive c(x) as (select 1 union all select x + 1 from c limit 50000) select x from c);"}));
  const std::string key(40, 'a');
  const std::string package = dir + "package.zip";
  qmtest::WriteFile(package, PackageOf(lesson));
  platform::MakeDirectories(dir + "SubTitles/");
  SubtitlePackageStore store(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
  ASSERT_TRUE(store.Save(key, package));
  qmtest::WriteFile(dir + "talk.mp4", "media");

  int asked = 0;
  int askedAfterCancel = 0;
  const SubtitlePackageStore::PutGate gate = [&](const std::function<bool()>& put) {
    ++asked;
    if (asked > 3) {
      ++askedAfterCancel;
      return false;
    }
    return put();
  };
  const auto found = store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg", gate);
  EXPECT_TRUE(found.key.empty());
  EXPECT_FALSE(platform::PathExists(dir + "talk.script"));
  EXPECT_GE(askedAfterCancel, 1);
  EXPECT_LE(askedAfterCancel, 4);
  // Not cancelled, the same look-up copies the whole lesson.
  const auto whole = store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg");
  EXPECT_EQ(whole.key, key);
  EXPECT_EQ(Count(dir + "talk.script", "tablename"), 50000);
}

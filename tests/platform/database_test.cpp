#include "platform/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <thread>
#include <vector>

#include "common/fault_support.h"
#include "common/slow_medium.h"
#include "common/test_support.h"
#include "platform/paths.h"

using namespace platform;

namespace {
// The raw bytes SQLite holds for the first row of a one-column query.
std::string RawText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string out;
  if (sqlite3_step(st) == SQLITE_ROW)
    out.assign(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}
}  // namespace

TEST(Database, BindsValuesAndKeepsTextAsGb18030OnDisk) {
  std::string path = qmtest::MakeTempDir("db") + "a.script";
  auto db = Database::Open(path, DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("create table t (k text, v integer, b blob)"));
  std::string hostile = "it's'); drop table t; --";
  ASSERT_TRUE(db->Exec("insert into t values (?, ?, ?)", {hostile, 7LL, SqlBlob{std::string("\0\x01", 2)}}));
  ASSERT_TRUE(db->Exec("insert into t values (?, ?, ?)", {std::string("你好"), nullptr, nullptr}));

  auto rows = db->Query("select k, v, b from t where k = ?", {std::string("你好")});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->RowCount(), 1u);
  EXPECT_EQ(rows->Text(0, 0), "你好");
  EXPECT_EQ(rows->Cell(0, 1), nullptr);  // NULL
  rows = db->Query("select k, b from t where v = 7");
  EXPECT_EQ(rows->Text(0, 0), hostile);
  EXPECT_EQ(rows->Text(0, 1), std::string("\0\x01", 2));  // blobs pass unchanged
  db.reset();
  EXPECT_EQ(RawText(path, "select k from t where v is null"), "\xC4\xE3\xBA\xC3");
}

TEST(Database, OpenModesNeverCreateUnlessAskedAndReportErrors) {
  std::string dir = qmtest::MakeTempDir("db");
  std::string error;
  EXPECT_FALSE(Database::Open(dir + "missing.script", DbOpen::ReadOnly, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Database::Open(dir + "missing.script", DbOpen::ReadWrite));
  EXPECT_TRUE(qmtest::ReadFile(dir + "missing.script").empty());

  qmtest::MakeDatabase(dir + "ro.script", "create table t (x); insert into t values (1);");
  auto db = Database::Open(dir + "ro.script", DbOpen::ReadOnly);
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->Exec("insert into t values (2)"));
  EXPECT_NE(db->LastCode(), 0);
  EXPECT_FALSE(db->LastError().empty());
  EXPECT_FALSE(db->Query("select nothing from nowhere"));
}

TEST(Database, TransactionRollsBackWhenAStepFails) {
  std::string path = qmtest::MakeTempDir("db") + "tx.script";
  auto db = Database::Open(path, DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db->Exec("create table t (x integer primary key)"));
  ASSERT_TRUE(db->Exec("insert into t values (1)"));
  bool committed = db->Transaction([&] {
    return db->Exec("delete from t") && db->Exec("insert into t values (2)") && db->Exec("insert into t values (2)");
  });
  EXPECT_FALSE(committed);
  EXPECT_EQ(db->Query("select x from t")->Text(0, 0), "1");
  EXPECT_TRUE(db->Transaction([&] { return db->Exec("insert into t values (3)"); }));
  EXPECT_EQ(db->Query("select count(*) from t")->Text(0, 0), "2");
}

// Only a file that is damaged (or no database) counts as damaged: a sound one whose schema this
// SQLite cannot parse, as a newer SQLite may write, is not, although SQLite calls both corrupt.
TEST(Database, OnlyRealDamageCountsAsDamaged) {
  const std::string dir = qmtest::MakeTempDir("damage");
  const std::string book = "create table tablename (stroriginalword text unique);"
                           "insert into tablename values ('apple'), ('pear');";
  const std::string newerView =
      "PRAGMA writable_schema=ON; insert into sqlite_master values "
      "('view', 'recent', 'recent', 0, 'CREATE VIEW recent AS SELECT * FROM tablename GROUP BY ALL');";
  auto damagePage = [](const std::string& path, std::size_t page) {
    std::string bytes = qmtest::ReadFile(path);
    for (std::size_t i = (page - 1) * 4096 + 8; i < page * 4096 && i < bytes.size(); ++i) bytes[i] = '\x5a';
    qmtest::WriteFile(path, bytes);
  };
  std::string header(4096, '\0');
  std::memcpy(header.data(), "SQLite format 3", 16);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool damaged;
  } cases[] = {
      {"sound", [&](const std::string& p) { qmtest::MakeDatabase(p, book); }, false},
      {"a view of newer syntax", [&](const std::string& p) { qmtest::MakeDatabase(p, book + newerView); }, false},
      {"a text file", [](const std::string& p) { qmtest::WriteFile(p, "apple\r\npear\r\n"); }, true},
      {"a header and zeros", [&](const std::string& p) { qmtest::WriteFile(p, header); }, true},
      {"a damaged table page beside a view of newer syntax",
       [&](const std::string& p) {
         qmtest::MakeDatabase(p, book + newerView);
         damagePage(p, 2);
       },
       true},
      {"a table whose definition was cut",
       [&](const std::string& p) {
         qmtest::MakeDatabase(p, book + "PRAGMA writable_schema=ON; update sqlite_master set sql = "
                                        "substr(sql, 1, 20) where name = 'tablename';");
       },
       true},
      {"missing", [](const std::string&) {}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir + std::to_string(++n) + ".script";
    c.make(path);
    EXPECT_EQ(IsDamagedDatabase(path), c.damaged) << c.name;
  }
}

// A write into a file someone else wrote never keeps up an index the program does not make:
// the program's own tables carry at most one, made by a UNIQUE or PRIMARY KEY constraint on
// one column. A row deleted costs no index write, and an update is refused only for a column
// such an index covers.
TEST(Database, AForeignWriteKeepsUpNoIndexTheProgramDoesNotMake) {
  const std::string dir = qmtest::MakeTempDir("indexes");
  struct Case {
    const char* name;
    const char* schema;
    bool insert, updateA, updateB;
  } cases[] = {
      {"no index", "create table t (a text, b text);", true, true, true},
      {"a unique word, as a book has it", "create table t (a text unique, b text);", true, true, true},
      {"a primary key, as the package store has it", "create table t (a varchar(200) primary key, b text);", true, true,
       true},
      {"a plain index", "create table t (a text, b text); create index i on t (a);", false, false, true},
      {"a unique word and a plain index", "create table t (a text unique, b text); create index i on t (b);", false,
       false, false},
      {"two unique constraints", "create table t (a text unique, b text unique);", false, false, false},
      {"a key of two columns", "create table t (a text, b text, primary key (a, b));", false, false, false},
      {"a thousand plain indexes on another table", "create table t (a text, b text); create table u (c);", true, true,
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + std::to_string(++n) + ".script";
    std::string sql = "begin;" + std::string(c.schema) + "insert into t (a, b) values ('x', 'y');";
    if (std::strstr(c.schema, "table u"))
      for (int i = 0; i < 1000; ++i) sql += "create index u" + std::to_string(i) + " on u (c);";
    sql += "commit;";
    qmtest::MakeDatabase(path, sql);
    auto db = Database::OpenForeign(path, DbOpen::ReadWrite);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->Exec("insert into t (a, b) values ('p', 'q');"), c.insert);
    EXPECT_EQ(db->Exec("update t set a = a || '1';"), c.updateA);
    EXPECT_EQ(db->Exec("update t set b = b || '1';"), c.updateB);
    EXPECT_TRUE(db->Exec("delete from t where b like 'y%';"));
  }
}

// Works on the CPU for `d` of the calling thread's own (user) time.
static void Work(std::chrono::nanoseconds d) {
  auto cpu = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec);
  };
  const auto end = cpu() + d;
  volatile unsigned x = 0;
  while (cpu() < end)
    for (int i = 0; i < 10000; ++i) x = x * 33 + i;
}

namespace {
// Threads that keep a core each busy while they live, as the media engine's decoder and the
// other workers do beside a save.
class BusyThreads {
 public:
  explicit BusyThreads(int n) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile unsigned x = 0;
        while (!stop_)
          for (int k = 0; k < 10000; ++k) x = x * 33 + k;
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Whether the table holds no row.
bool Empty(const std::string& path) {
  auto check = Database::Open(path, DbOpen::ReadOnly);
  return check && check->Query("select count(*) from t;")->Text(0, 0) == "0";
}
}  // namespace

// An operation given one time limit ends once its own thread has worked that long, however
// cheap each of its statements is; its transaction is rolled back and says it was stopped by
// its work. Time it spent waiting counts not, nor does the work other threads of the program
// did meanwhile (two of them busy the whole time, as a playing video's decoder is).
TEST(Database, AForeignOperationEndsWithinItsOneTimeLimit) {
  const std::string path = qmtest::MakeTempDir("limit") + "book.script";
  qmtest::MakeDatabase(path, "create table t (x integer);");
  ForeignGuard guard;
  guard.operationLimit = std::chrono::milliseconds(500) * qmtest::TimeScale();
  const auto pastTheLimit = guard.operationLimit + std::chrono::milliseconds(100);
  auto db = Database::OpenForeign(path, DbOpen::ReadWrite, guard);
  ASSERT_TRUE(db);
  int inserted = 0;
  const bool committed = db->Transaction([&] {
    for (int i = 0; i < 3; ++i) {
      if (!db->Exec("insert into t values (?);", {static_cast<long long>(i)})) return false;
      ++inserted;
    }
    // A wait past the limit ends nothing, while other threads work past it; work of its own
    // past it does: the next statement is refused before it begins.
    {
      BusyThreads others(2);
      std::this_thread::sleep_for(pastTheLimit * 2);
    }
    if (!db->Exec("insert into t values (3);")) return false;
    ++inserted;
    Work(pastTheLimit);
    return db->Exec("insert into t values (4);");
  });
  EXPECT_FALSE(committed);
  EXPECT_EQ(inserted, 4);
  EXPECT_TRUE(db->Interrupted());
  EXPECT_EQ(db->Stopped(), StopReason::Work);
  db.reset();
  EXPECT_TRUE(Empty(path));
  // Without such a limit the same work ends nothing.
  db = Database::OpenForeign(path, DbOpen::ReadWrite);
  Work(pastTheLimit);
  EXPECT_TRUE(db->Exec("insert into t values (5);"));
}

// The bound on the clock ends what the CPU limit does not: an operation that waits (slow reads
// and writes, a lock) past it stops at its next statement, rolled back, saying it was the wait.
TEST(Database, AForeignOperationEndsWithinItsWaitOnTheClock) {
  const std::string path = qmtest::MakeTempDir("limit") + "book.script";
  qmtest::MakeDatabase(path, "create table t (x integer);");
  ForeignGuard guard = ForeignWriteGuard();
  EXPECT_EQ(guard.operationWait, kForeignWriteWait);
  guard.operationWait = std::chrono::milliseconds(300) * qmtest::TimeScale();
  auto db = Database::OpenForeign(path, DbOpen::ReadWrite, guard);
  ASSERT_TRUE(db);
  const bool committed = db->Transaction([&] {
    if (!db->Exec("insert into t values (1);")) return false;
    std::this_thread::sleep_for(guard.operationWait + std::chrono::milliseconds(100));
    return db->Exec("insert into t values (2);");
  });
  EXPECT_FALSE(committed);
  EXPECT_EQ(db->Stopped(), StopReason::Wait);
  db.reset();
  EXPECT_TRUE(Empty(path));
}

// A statement is bound by the work of its own thread: a read that mostly waits (a slow medium,
// two other threads busy beside it, as on a loaded machine) runs to its end however long past
// the statement's work limit it takes on the clock, while a statement that works past the
// limit stops, said to be its work. The clock is a backstop far beyond: a statement that
// waits past it stops, said to be the wait.
TEST(Database, AStatementIsBoundByItsOwnThreadsWorkTheClockAFarBackstop) {
  using namespace std::chrono_literals;
  const std::string dir = qmtest::MakeTempDir("statement");
  const std::string path = dir + "lesson.script";
  // About 750 pages, each read 2 ms late: far longer on the clock than the work limit.
  qmtest::MakeDatabase(path, "create table t (x); insert into t select randomblob(900) from"
                             " (with recursive c(n) as (select 1 union all select n + 1 from c limit 3000) select n from c);");
  const auto limit = 200ms * qmtest::TimeScale();
  struct Case {
    const char* what;
    std::chrono::milliseconds work, clock;
    const char* sql;
    bool ends;
    StopReason why;
  };
  const Case cases[] = {
      {"a slow read on a busy machine", limit, 60000ms, "select count(x), sum(length(x)) from t;", true, StopReason::None},
      {"its own work", limit, 60000ms,
       "with recursive c(n) as (select 1 union all select n + 1 from c limit 1000000000) select count(*) from c;",
       false, StopReason::Work},
      {"a wait past the clock's backstop", 60000ms, limit, "select count(x), sum(length(x)) from t;", false,
       StopReason::Wait},
  };
  BusyThreads others(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::SlowMedium medium(dir, {.read = 2ms});
    ForeignGuard guard;
    guard.timeLimit = c.work;
    guard.clockLimit = c.clock;
    guard.workBudget = 1LL << 40;
    auto db = Database::OpenForeign(path, DbOpen::ReadOnly, guard);
    ASSERT_TRUE(db);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(db->Query(c.sql).has_value(), c.ends);
    EXPECT_EQ(db->Stopped(), c.why);
    if (c.ends) EXPECT_GT(std::chrono::steady_clock::now() - start, limit);
  }
}

// A journal beside a file larger than any write of the program's needs is set aside whole
// under a name of its own (never over an earlier one), not rolled back; one within the bound is
// rolled back. A journal of a write under way (a connection holds the file) is never moved, and
// a write-ahead log is set aside the same way.
TEST(Database, AJournalLargerThanAnyWriteNeedsIsSetAsideWholeAndKept) {
  const std::string dir = qmtest::MakeTempDir("journal");
  const std::string path = dir + "talk.script";
  qmtest::MakeDatabase(path, "create table t (x integer, y);"
                             "insert into t select n, randomblob(500) from (with recursive c(n) as (select 1"
                             " union all select n + 1 from c limit 300) select n from c);");
  const auto sum = [&] {
    auto db = Database::Open(path, DbOpen::ReadOnly);
    return db ? db->Query("select sum(x) from t;")->Text(0, 0) : std::string("none");
  };
  const std::string before = sum();
  std::vector<std::string> journals;
  for (const char* aside : {"talk.script-journal.aside", "talk.script-journal.aside2"}) {
    ASSERT_TRUE(qmtest::KillMidSave(path, "update t set x = x + 1000;"));
    const std::string journal = qmtest::ReadFile(path + "-journal");
    const RestoredJournal r = RestoreCutWrite(path, journal.size() - 1);
    EXPECT_EQ(r.what, JournalRestore::SetAside);
    EXPECT_EQ(r.aside, dir + aside);
    EXPECT_FALSE(PathExists(path + "-journal"));
    journals.push_back(journal);
  }
  EXPECT_EQ(qmtest::ReadFile(dir + "talk.script-journal.aside"), journals[0]);
  EXPECT_EQ(qmtest::ReadFile(dir + "talk.script-journal.aside2"), journals[1]);

  // Within the bound: rolled back. With both journals set aside put back in turn, the last
  // first, the file is as its last whole write left it.
  for (const char* aside : {"talk.script-journal.aside2", "talk.script-journal.aside"}) {
    std::rename((dir + aside).c_str(), (path + "-journal").c_str());
    EXPECT_EQ(RestoreCutWrite(path, journals[0].size() + journals[1].size()).what, JournalRestore::RolledBack);
    EXPECT_FALSE(HasJournal(path));
  }
  EXPECT_EQ(sum(), before);

  // A write under way: its journal stays where it is.
  auto writer = Database::Open(path, DbOpen::ReadWrite);
  ASSERT_TRUE(writer && writer->Exec("BEGIN IMMEDIATE;") && writer->Exec("update t set x = x + 1;"));
  ASSERT_TRUE(HasJournal(path));
  EXPECT_EQ(SetAsideJournal(path), "");
  EXPECT_EQ(RestoreCutWrite(path, 1).what, JournalRestore::Kept);
  EXPECT_TRUE(HasJournal(path));
  EXPECT_TRUE(writer->Exec("ROLLBACK;"));
  writer.reset();

  // A log, for a file in log mode.
  qmtest::WriteFile(path + "-wal", "a log");
  EXPECT_EQ(SetAsideJournal(path, "-wal"), path + "-wal.aside");
  EXPECT_EQ(qmtest::ReadFile(path + "-wal.aside"), "a log");
  EXPECT_EQ(SetAsideJournal(path, "-wal"), "");  // nothing left to move
}

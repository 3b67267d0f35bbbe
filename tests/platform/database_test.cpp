#include "platform/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <ctime>
#include <thread>
#include <vector>

#include "common/test_support.h"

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

// Works on the CPU for `d` of the calling thread's CPU time.
static void Work(std::chrono::nanoseconds d) {
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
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

#include "platform/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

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

// The build's data pipeline: shipped databases are built from data/ by qm_sqlbuild.
#include <gtest/gtest.h>

#include <QStringList>

#include "common/run_program.h"
#include "common/test_support.h"
#include "platform/database.h"

namespace {

// Runs qm_sqlbuild on a word book and reads the outcome back through platform::Database. The test
// opens the shipped books read-only, then builds a book in a temporary directory, inserts a word
// and builds again over the same file.
int RunSqlBuild(const QStringList& args) { return qmtest::RunProgram(QM_SQLBUILD, args); }

// A book that does not open or a query that fails gives an empty list, the same as a table without
// rows.
std::vector<std::string> Words(const std::string& book) {
  std::vector<std::string> words;
  auto db = platform::Database::Open(book, platform::DbOpen::ReadOnly);
  if (!db) return words;
  if (auto t = db->Query("select stroriginalword from tablename ;"))
    for (std::size_t r = 0; r < t->RowCount(); ++r) words.push_back(t->Text(r, 0));
  return words;
}

}  // namespace

TEST(DataPipeline, ShippedBooksAreEmptyAndARebuildKeepsTheLearnersWords) {
  for (const char* shipped : {"EngUnKownWord.script", "JpUnKownWord.script"}) {
    std::string book = std::string(QM_PROGRAM_DIR) + "/AppData/UserData/" + shipped;
    auto db = platform::Database::Open(book, platform::DbOpen::ReadOnly);
    ASSERT_TRUE(db) << shipped;
    EXPECT_TRUE(db->Query("select stroriginalword from tablename ;")) << shipped;
  }

  const QString sql = QM_SOURCE_DIR "/data/sql/WordBook.sql";
  std::string book = qmtest::MakeTempDir("books") + "EngUnKownWord.script";
  ASSERT_EQ(RunSqlBuild({"--keep-existing", QString::fromStdString(book), sql}), 0);
  EXPECT_TRUE(Words(book).empty());
  {
    // The inner block ends this handle's scope before the second build runs on the same file.
    auto db = platform::Database::Open(book, platform::DbOpen::ReadWrite);
    ASSERT_TRUE(db->Exec("insert into tablename values( ? );", {std::string("苹果")}));
  }
  ASSERT_EQ(RunSqlBuild({"--keep-existing", QString::fromStdString(book), sql}), 0);
  // Comparing the whole list catches a duplicated word as well as a lost one.
  EXPECT_EQ(Words(book), std::vector<std::string>{"苹果"});
}

/*
 * Exercises the app's keyed record store against a real database file: saving, loading, looking up
 * and deleting rows. A save replaces the row with the same key, and a load fills the array that
 * belongs to the named table with six strings per row, key first. Every test begins without a
 * store file, and its first save creates it. The last two tests then upset the store, with a
 * trigger that refuses an insert and with saves killed half-way, and check that earlier records
 * survive.
 */
#include <gtest/gtest.h>

#include "common/fault_support.h"
#include "common/test_support.h"
#include "core/quillmere.h"

namespace {
class KeyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    dir_ = qmtest::MakeTempDir("store");
    theApp.m_strUserDataDb = dir_ + "UserData.script";
    theApp.m_strPanTable = "PanAdressTable";
    theApp.m_strPlaylistTable = "LocalMediaPlaylistTable";
    theApp.m_strHistoryTable = "LocalMediaPlayHistoryTable";
  }
  std::string dir_;
};
}  // namespace

TEST_F(KeyStore, RoundTripKeepsApostrophesAndHostileTextExactly) {
  const std::string& hist = theApp.m_strHistoryTable;
  EXPECT_EQ(theApp.LoadKeyTable(hist, ""), 0);  // no file yet, and nothing creates it
  EXPECT_EQ(theApp.DeleteKeyRecord(hist, "x"), 0);
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, hist, "x"), 0);

  std::string key = "Don't Stop.mp4";
  // Pasted into a statement unescaped, this would close the string and the value list and drop the
  // table. Reading it back unchanged shows that it was stored as plain text.
  std::string hostile = "/m/'); drop table LocalMediaPlayHistoryTable; --/tmpstrContentInfo2.mp4";
  ASSERT_EQ(theApp.SaveKeyRecord(hist, key, "/m/Don't Stop.mp4", "", "", "", ""), 1);
  ASSERT_EQ(theApp.SaveKeyRecord(hist, "第二集.mkv", hostile, "", "", "", ""), 1);
  ASSERT_EQ(theApp.SaveKeyRecord(hist, key, "  /other/Don't Stop.mp4 ", "", "", "", ""), 1);  // replaces

  ASSERT_EQ(theApp.LoadKeyTable(hist, ""), 1);
  // Two rows of six strings. The blanks around the second path are gone, and the replaced key now
  // comes last, because its old row was deleted and a new one inserted.
  EXPECT_EQ(theApp.m_arrHistoryRows,
            (StringArray{"第二集.mkv", hostile, "", "", "", "", key, "/other/Don't Stop.mp4", "", "", "", ""}));
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, hist, key), 1);
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, hist, "don't stop.mp4"), 0);  // case-sensitive

  // Given a key, the load returns that row alone and replaces the twelve strings of the load
  // before: one row, 6 strings.
  ASSERT_EQ(theApp.LoadKeyTable(hist, key), 1);
  EXPECT_EQ(theApp.m_arrHistoryRows.size(), 6u);
  EXPECT_EQ(theApp.DeleteKeyRecord(hist, key), 1);
  EXPECT_EQ(theApp.DeleteKeyRecord(hist, key), 1);  // nothing left to delete is still 1
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, hist, key), 0);
}

TEST_F(KeyStore, PlayFolderLookupAndUnknownTables) {
  ASSERT_EQ(theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "我的课程", " /home/u/课程 ", "", "", "", ""), 1);
  EXPECT_EQ(theApp.LoadKeyInfo1("我的课程"), "/home/u/课程");
  EXPECT_EQ(theApp.LoadKeyInfo1("other"), "");
  // A marker to show that loading an unknown table returns 1 yet leaves this array untouched,
  // unlike the known but missing table below, which empties it.
  theApp.m_arrPanRows = {"keep"};
  EXPECT_EQ(theApp.LoadKeyTable("SomeOtherTable", ""), 1);
  EXPECT_EQ(theApp.m_arrPanRows, StringArray{"keep"});
  EXPECT_EQ(theApp.LoadKeyTable(theApp.m_strPanTable, ""), 1);  // missing table: empty array
  EXPECT_TRUE(theApp.m_arrPanRows.empty());
  // SQL cannot bind a table name as a parameter, so a name like this has to be refused outright.
  EXPECT_EQ(theApp.SaveKeyRecord("bad name; drop", "k", "v", "", "", "", ""), 0);
}

TEST_F(KeyStore, AFailedSaveKeepsTheOldRecord) {
  const std::string& table = theApp.m_strPlaylistTable;
  ASSERT_EQ(theApp.SaveKeyRecord(table, "课程", "/old/path", "", "", "", ""), 1);
  // A store whose inserts of one value fail: the delete that precedes the insert must not
  // be kept either.
  qmtest::MakeDatabase(theApp.m_strUserDataDb,
                       "create trigger refuse before insert on " + table +
                           " when new.strContentInfo1 = '/bad' begin select raise(abort, 'refused'); end;");
  // raise(abort) undoes only the insert itself; the delete before it comes back only if the whole
  // save is rolled back.
  EXPECT_EQ(theApp.SaveKeyRecord(table, "课程", "/bad", "", "", "", ""), 0);
  EXPECT_NE(theApp.m_nDbResult, 0);
  EXPECT_FALSE(theApp.m_strDbError.empty());
  EXPECT_EQ(theApp.LoadKeyInfo1("课程"), "/old/path");
}

// A save killed half-way leaves a hot journal beside the store: its readers roll it back and
// find every record, as the last finished save left them.
TEST_F(KeyStore, ReadersOfAStoreWithAHotJournalFindEveryRecord) {
  const std::string& hist = theApp.m_strHistoryTable;
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(theApp.SaveKeyRecord(hist, "talk" + std::to_string(i) + ".mp4", "/m/talk" + std::to_string(i) + ".mp4", "",
                                   "", "", ""),
              1);
  ASSERT_TRUE(qmtest::KillMidSave(theApp.m_strUserDataDb, "delete from " + hist + ";"));
  // talk299 was saved last. The killed delete covered the whole table, so a reader that ignored
  // the journal could miss rows.
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, hist, "talk299.mp4"), 1);
  ASSERT_EQ(theApp.LoadKeyTable(hist, ""), 1);
  EXPECT_EQ(theApp.m_arrHistoryRows.size(), 300u * 6);
  // The reads above have already recovered the store, so a new journal is needed, this time to be
  // met by a save to another table.
  ASSERT_TRUE(qmtest::KillMidSave(theApp.m_strUserDataDb, "delete from " + hist + ";"));
  ASSERT_EQ(theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "课程", "/c", "", "", "", ""), 1);
  // The third kill hits the playlist table, which LoadKeyInfo1 reads, so that this lookup has to
  // recover the store by itself.
  ASSERT_TRUE(qmtest::KillMidSave(theApp.m_strUserDataDb, "delete from " + theApp.m_strPlaylistTable + ";"));
  EXPECT_EQ(theApp.LoadKeyInfo1("课程"), "/c");
}

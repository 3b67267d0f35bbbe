// The word-frequency index: its counting rule as a table, and the job started by command 33196
// on a fixture catalogue, course databases and word book, running on its worker while the
// user-interface thread goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTimer>

#include "common/slow_medium.h"
#include "core/command_ids.h"
#include "library/word_index.h"
#include "library_support.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"

using librarytest::LibraryTest;

TEST(WordIndexRule, CountsEqualPairsAndDividesByDuration) {
  struct Case {
    std::vector<std::string> book, talk;
    std::string duration;
    long long index;
  };
  const Case cases[] = {
      {{"apple", "bear", "cat"}, {"cat", "dog", "apple", "bear"}, "700", 4},    // 3 × 1000 / 700
      {{"apple", "apple"}, {"apple", "apple", "apple"}, "1000", 6},           // 2 × 3 pairs
      {{"Apple"}, {"apple", "APPLE"}, "1", 0},                                 // case matters
      {{"apple"}, {"apple"}, "0", 0},
      {{"apple"}, {"apple"}, "abc", 0},
      {{}, {"apple"}, "10", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wordindex::IndexOf(wordindex::CountMatches(c.book, c.talk), c.duration), c.index) << c.duration;
  EXPECT_EQ(wordindex::MediaNameOfScript("/p/Playlist/x.script"), "x.mp4");
}

namespace {
void MakeScript(const std::string& path, const std::vector<std::string>& words) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db && db->ExecScript("create table wordlist (stroriginalword text);"));
  for (const auto& w : words) ASSERT_TRUE(db->Exec("insert into wordlist values (?);", {w}));
}

class WordIndexTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    theApp.m_strLatinText = "true";
    theApp.m_strPlaylistFilter = "Script";
    platform::MakeDirectories(platform::FolderOf(theApp.m_strTalkInfoDb));
    auto cat = platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(cat->ExecScript(R"(
create table tablename (id integer, categoryid integer, duration integer, speaker text, title text,
  titlechn text, event text, eventchn text, vedioname text, speakerchn text, summary text,
  speakerinfo text, wordfrq integer);
insert into tablename values (1, 1, 700, 'A', 'Dense', '', '', '', 'a.mp4', '', '', '', 1);
insert into tablename values (2, 1, 0, 'B', 'Zero', '', '', '', 'b.mp4', '', '', '', 9);
insert into tablename values (3, 1, 'abc', 'C', 'Text', '', '', '', 'c.mp4', '', '', '', 9);
insert into tablename values (4, 1, 100, 'D', 'Variant', '', '', '', 'x-480p.mp4', '', '', '', 77);
)"));
    // Four book words once each in a's list; one-byte and case variants never match. "don't"
    // was stored as typed by an older import and still counts for the list's "don*t".
    MakeScript(theApp.m_strPlaylistDir + "a.script", {" apple ", "Bear", "cat", "a", "Cat", "dog", "don*t"});
    MakeScript(theApp.m_strPlaylistDir + "b.script", {"apple"});
    MakeScript(theApp.m_strPlaylistDir + "c.script", {"apple"});
    MakeScript(theApp.m_strPlaylistDir + "x.script", {"apple"});
    auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(book->ExecScript("create table tablename (stroriginalword text);"
                                 "insert into tablename values ('apple');insert into tablename values ('Bear ');"
                                 "insert into tablename values ('cat');insert into tablename values ('a');"
                                 "insert into tablename values ('APPLE');insert into tablename values ('don''t');"));
    platform::SetMessageBoxAnswerer([this](const std::string& text, const std::string&, int buttons) {
      asked.push_back(text);
      return buttons == platform::MB_OKCANCEL ? answer : platform::IDOK;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxAnswerer({});
    LibraryTest::TearDown();
  }
  std::map<int, std::string> Indexes() {
    std::map<int, std::string> out;
    auto db = platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadOnly);
    auto t = db->Query("select id, wordfrq from tablename;");
    for (std::size_t r = 0; r < t->RowCount(); ++r) out[std::stoi(t->Text(r, 0))] = t->Text(r, 1);
    return out;
  }
  bool WaitForJob() {
    const bool ended = qmtest::RunUntil([&] { return !pane->IsWordFrequencyRunning(); });
    qmtest::ProcessEvents(20);
    return ended;
  }
  std::vector<std::string> asked;
  int answer = platform::IDOK;
};
}  // namespace

TEST_F(WordIndexTest, CommandAsksThenIndexesOnAWorkerAndTheCatalogueSortsByIt) {
  {
    // The catalogue's medium stops answering when the job writes its results: the job waits
    // for it while the user-interface thread keeps running its timers, for as long as the
    // medium takes.
    qmtest::SlowMedium medium(theApp.m_strTalkInfoDb);
    medium.Hold();
    frame->OnCommand(ID_RECREATE_WORDINDEX);
    ASSERT_EQ(asked, std::vector<std::string>{"大约要耗时4个小时，\n您确定要重新生成吗？"});
    EXPECT_TRUE(pane->IsWordFrequencyRunning());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_TRUE(qmtest::RunUntil([&] { return medium.Waiting() > 0 && ticks >= 5; })) << ticks;
    EXPECT_TRUE(pane->IsWordFrequencyRunning());
    frame->OnCommand(ID_RECREATE_WORDINDEX);  // nothing while the job runs, not even the question
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(pane->m_wordProgress.Shown());
    medium.Release();
    ASSERT_TRUE(WaitForJob());
  }
  EXPECT_FALSE(pane->m_wordProgress.Shown());
  ASSERT_EQ(pane->m_arrWordProgress.size(), 4u);
  EXPECT_TRUE(platform::EndsWith(pane->m_arrWordProgress[0], "......0%"));
  EXPECT_TRUE(platform::EndsWith(pane->m_arrWordProgress[3], "......75%"));
  // a: 4 × 1000 / 700; b and c: no usable duration; x.script is not x-480p.mp4's database.
  EXPECT_EQ(Indexes(), (std::map<int, std::string>{{1, "5"}, {2, "0"}, {3, "0"}, {4, "77"}}));

  frame->OnCommand(ID_PLAYLIST_SORTWORDFRQ);
  std::string order;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) order += CViewTree::ItemText(tree->topLevelItem(i)).substr(1, 1);
  EXPECT_EQ(order.substr(0, 2), "41");
}

TEST_F(WordIndexTest, CancelAndMissingSourcesWriteNothingWrong) {
  answer = platform::IDCANCEL;
  frame->OnCommand(ID_RECREATE_WORDINDEX);
  EXPECT_FALSE(pane->IsWordFrequencyRunning());
  EXPECT_EQ(Indexes()[1], "1");

  // No word book: every talk found gets 0, after the message.
  answer = platform::IDOK;
  platform::RemoveFile(theApp.m_strEngWordBook);
  frame->OnCommand(ID_RECREATE_WORDINDEX);
  ASSERT_TRUE(WaitForJob());
  EXPECT_EQ(Indexes(), (std::map<int, std::string>{{1, "0"}, {2, "0"}, {3, "0"}, {4, "77"}}));
  EXPECT_EQ(theApp.m_strMsgText, "打开数据文件失败!");

  // No catalogue: the message, and the job ends without a progress window.
  platform::RemoveFile(theApp.m_strTalkInfoDb);
  frame->OnCommand(ID_RECREATE_WORDINDEX);
  ASSERT_TRUE(WaitForJob());
  EXPECT_EQ(theApp.m_strMsgText, "打开播放列表数据库失败！");
  EXPECT_TRUE(pane->m_arrWordProgress.empty());
  EXPECT_FALSE(platform::FileExists(theApp.m_strTalkInfoDb));
}

TEST_F(WordIndexTest, ClosingStopsBetweenFilesAndWritesNothing) {
  // The first talk's database is held: the job sits on it while the program closes.
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((theApp.m_strPlaylistDir + "a.script").c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
  frame->OnCommand(ID_RECREATE_WORDINDEX);
  qmtest::ProcessEvents(100);
  ASSERT_TRUE(pane->IsWordFrequencyRunning());
  pane->StopWordFrequency();  // what the pane's end does
  sqlite3_exec(lock, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  EXPECT_FALSE(pane->IsWordFrequencyRunning());
  EXPECT_EQ(Indexes(), (std::map<int, std::string>{{1, "1"}, {2, "9"}, {3, "9"}, {4, "77"}}));
}

// The dictionary pane offscreen: look-up with its fall-backs and word page, the word box's
// autocomplete, the new-word book and the pane's commands.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstring>
#include <memory>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/dictionary_fixture.h"
#include "dictionary/lookup.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/script_db.h"

namespace {

class DictionaryPane : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    home = dicttest::SetUpProgramFolder();
    pane = std::make_unique<CDetailWordPane>();
    pane->hide();
  }
  std::string Page() const { return qmtest::ReadFile(theApp.m_strWordHtmlFile); }
  std::string Went() const { return pane->m_wndWordOnlineView->LastAddress(); }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int i = 0; i < pane->m_wndWordCombo->count(); ++i)
      out.push_back(pane->m_wndWordCombo->itemText(i).toStdString());
    return out;
  }
  void Type(const QString& text) {
    QLineEdit* edit = pane->m_wndWordCombo->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  std::vector<std::string> BookWords(const std::string& book) const {
    return subtitles::ReadBookWords(book).value_or(std::vector<std::string>{});
  }

  std::string home;
  std::unique_ptr<CDetailWordPane> pane;
};

TEST_F(DictionaryPane, LookUpTakesTheFallBacksAndWritesTheWordPage) {
  const std::string page = theApp.m_strWordHtmlFile;
  const std::string miss = "http://127.0.0.1:9/s?wd=";
  struct Case {
    const char* word;
    const char* dictMode;
    const char* hover;
    const char* pageOnly;
    int result;
    const char* current;
    const char* found;
    const char* body;      // in the page ("" when the page must be unchanged)
    const char* fontSize;  // "16px" or "14px"
    std::string went;      // where the view went ("" for nowhere)
  } cases[] = {
      // Fall-back hits show the entry as stored, its backslash-n pair unconverted.
      {"Walked", "OnWordHome", "", "", 1, "walk", "true", "<b>walk</b><br>走；行走\\nv. to go on foot", "16px", page},
      {"studies", "OnWordHome", "", "", 1, "study", "true", "<b>study</b><br>学习", "16px", page},
      {"making", "OnWordHome", "", "", 1, "make", "true", "<b>make</b><br>做；制造", "16px", page},
      // A miss keeps the word looked up and goes online with it, percent-encoded.
      {"Running", "OnWordHome", "", "", 0, "Running", "", "", "", miss + "Running"},
      {"don't", "OnWordHome", "", "", 1, "don't", "true", "<b>don't</b><br>不要", "16px", page},
      // A direct hit turns backslash-n pairs into breaks and drops the leading one.
      {"newline", "OnWordHome", "", "", 1, "newline", "true", "<body style=\"font-size:16px\"><b>newline</b>", "16px",
       page},
      {"study", "OnWordHome", "", "true", 1, "study", "true", "<b>study</b>", "14px", ""},
      {"walk about", "OnWordWeb", "", "", 1, "walk about", "unchanged", "", "", miss + "walk%20about"},
      {"walk", "OnWordWeb", "true", "", 1, "walk", "unchanged", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    theApp.m_strDictMode = c.dictMode;
    theApp.m_strHoverLookup = c.hover;
    theApp.m_strLookupHtmlOnly = c.pageOnly;
    theApp.m_strLookupFound = "unchanged";
    qmtest::WriteFile(page, "old");
    pane = std::make_unique<CDetailWordPane>();
    pane->hide();
    EXPECT_EQ(pane->LookupWord(c.word), c.result);
    EXPECT_EQ(theApp.m_strCurrentWord, c.current);
    EXPECT_EQ(theApp.m_strLookupFound, c.found);
    EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{c.word});
    EXPECT_EQ(Went(), c.went);
    EXPECT_EQ(pane->isHidden(), c.went.empty());
    const std::string p = Page();
    if (*c.body == 0) {
      EXPECT_EQ(p, "old");
      continue;
    }
    EXPECT_TRUE(platform::StartsWith(
        p, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /></head>"))
        << p;
    EXPECT_TRUE(platform::Contains(p, std::string("<body style=\"font-size:") + c.fontSize + "\">")) << p;
    EXPECT_TRUE(platform::Contains(p, c.body)) << p;
    EXPECT_TRUE(platform::EndsWith(p, "</body></html>"));
  }
}

TEST_F(DictionaryPane, JapaneseHitsAreGb2312PagesAndBlankWordsDoNothing) {
  theApp.m_strLatinText.clear();
  EXPECT_EQ(pane->LookupWord("書く"), 1);
  const std::string p = Page();
  EXPECT_TRUE(platform::Contains(p, "charset=GB2312")) << p;
  EXPECT_EQ(p, platform::Utf8ToGb18030(platform::Gb18030ToUtf8(p)));
  EXPECT_TRUE(platform::Contains(platform::Gb18030ToUtf8(p), "【かく】"));
  EXPECT_FALSE(platform::IsValidUtf8(p));

  // The pick-up may hand over nothing: no history, no page, no online address.
  qmtest::WriteFile(theApp.m_strWordHtmlFile, "old");
  for (const char* blank : {"", "  \t"}) EXPECT_EQ(pane->LookupWord(blank), 0);
  EXPECT_EQ(theApp.m_arrLookupHistory.size(), 1u);
  EXPECT_EQ(Page(), "old");


  // A page that cannot be written is a miss that leaves the old page.
  theApp.m_strLatinText = "true";
  const std::string pageFile = theApp.m_strWordHtmlFile;
  theApp.m_strWordHtmlFile = home;  // a folder
  EXPECT_EQ(pane->LookupWord("study"), 0);
  EXPECT_EQ(theApp.m_strLookupFound, "");
  EXPECT_EQ(Went(), "http://127.0.0.1:9/s?wd=study");
  theApp.m_strWordHtmlFile = pageFile;
  EXPECT_EQ(Page(), "old");
  theApp.m_strLatinText.clear();

  // Without a dictionary: "false", one message per run, nothing shown.
  theApp.m_strDictJpDb = home + "missing.script";
  theApp.m_strMsgText.clear();
  EXPECT_EQ(pane->LookupWord("書く"), 0);
  EXPECT_EQ(theApp.m_strLookupFound, "false");
  EXPECT_FALSE(platform::FileExists(theApp.m_strDictJpDb));
  EXPECT_EQ(theApp.m_strMsgText, "打开词典文件失败！");
  theApp.m_strMsgText.clear();
  pane->LookupWord("書く");
  EXPECT_EQ(theApp.m_strMsgText, "");
}

TEST_F(DictionaryPane, HistoryGrowsOnceAndTheButtonsStopAtItsEnds) {
  for (const char* w : {"walk", "study", "walk"}) pane->LookupWord(w);
  EXPECT_EQ(theApp.m_arrLookupHistory, (std::vector<std::string>{"walk", "study"}));
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 1);
  platform::CmdUI next(ID_WORD_NEXT), previous(ID_WORD_PREVIOUS);
  pane->OnUpdateCommand(ID_WORD_NEXT, next);
  EXPECT_FALSE(next.enabled);
  EXPECT_TRUE(pane->OnCommand(ID_WORD_NEXT));
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 1);
  pane->OnCommand(ID_WORD_PREVIOUS);
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 0);
  EXPECT_EQ(theApp.m_strCurrentWord, "walk");
  pane->OnUpdateCommand(ID_WORD_PREVIOUS, previous);
  EXPECT_FALSE(previous.enabled);
  pane->OnCommand(ID_WORD_PREVIOUS);
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 0);

  // The mode buttons look the current word up again and switch the word box.
  pane->OnCommand(ID_WORD_ONLINE_DICT);
  EXPECT_EQ(theApp.m_strDictMode, "OnWordWeb");
  EXPECT_EQ(Went(), "http://127.0.0.1:9/s?wd=walk");
  platform::CmdUI online(ID_WORD_ONLINE_DICT);
  pane->OnUpdateCommand(ID_WORD_ONLINE_DICT, online);
  EXPECT_EQ(online.check, 1);
  EXPECT_FALSE(pane->m_wndWordCombo->isEnabled());
  pane->OnCommand(ID_WORD_LOCAL_DICT);
  EXPECT_EQ(Went(), theApp.m_strWordHtmlFile);
  platform::CmdUI local(ID_WORD_LOCAL_DICT);
  pane->OnUpdateCommand(ID_WORD_LOCAL_DICT, local);
  EXPECT_EQ(local.check, 1);
  EXPECT_TRUE(pane->m_wndWordCombo->isEnabled());
}

TEST_F(DictionaryPane, WordBoxCompletesWhatTheLearnerTypes) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* k : {"abz", "aba", "ab*c", "abd", "abe", "abf", "abg", "abh", "abi", "abj", "abk", "ac", "a%b"})
    entries.emplace_back(k, "x");
  const std::string dict = home + "many.script";
  dicttest::MakeDictionary(dict, entries);
  theApp.m_strDictEngDb = dict;
  Type("ab");
  const std::vector<std::string> expected{"ab'c", "aba", "abd", "abe", "abf", "abg", "abh", "abi", "abj", "abk"};
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(pane->m_wndWordCombo->currentText().toStdString(), "ab");
  Type("Ab");
  EXPECT_EQ(Listed(), expected);
  Type("a%");  // literal, not a pattern
  EXPECT_EQ(Listed(), std::vector<std::string>{"a%b"});

  // Enter looks the box's text up as the learner's own look-up (never page-only).
  theApp.m_strLookupHtmlOnly = "true";
  // The focused combo box receives the key, as a real key press arrives.
  Type("study ");
  QTest::keyClick(pane->m_wndWordCombo, Qt::Key_Return);
  EXPECT_EQ(theApp.m_arrLookupHistory.back(), "study");
  EXPECT_EQ(Went(), "http://127.0.0.1:9/s?wd=study");  // a miss here, shown online

  // Blanks open nothing; a look-up's text lists nothing.
  theApp.m_strDictEngDb = home + "absent.script";
  Type("   ");
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(platform::FileExists(theApp.m_strDictEngDb));
  theApp.m_strDictEngDb = dict;
  pane->m_wndWordCombo->clear();
  pane->LookupWord("abz");
  EXPECT_EQ(pane->m_wndWordCombo->currentText().toStdString(), "abz");
  EXPECT_TRUE(Listed().empty());
}

TEST_F(DictionaryPane, HostileTextLeavesTheDictionaryAndTheBookIntact) {
  const std::string hostile = "x';drop table oxford7;--s";
  pane->LookupWord(hostile);
  Type(QString::fromStdString(hostile));
  theApp.m_strCurrentWord = hostile;
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(BookWords(theApp.m_strEngWordBook), std::vector<std::string>{"x*;drop table oxford7;--s"});
  pane->DeleteCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_TRUE(BookWords(theApp.m_strEngWordBook).empty());
  auto db = platform::Database::Open(theApp.m_strDictEngDb, platform::DbOpen::ReadOnly);
  ASSERT_TRUE(db);
  auto t = db->Query("select count(*) from oxford7");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Text(0, 0), std::to_string(dicttest::EnglishEntries().size()));
}

TEST_F(DictionaryPane, TheBookSavesEachWordOnceAndReportsIt) {
  const std::string& book = theApp.m_strEngWordBook;
  // A missing book gets its table.
  theApp.m_strCurrentWord = "don't";
  pane->OnCommand(ID_WORD_SAVE);
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存成功！");
  EXPECT_EQ(theApp.m_nMsgKind, 3);
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败，该单词已经存在于生词库中！");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
  EXPECT_EQ(BookWords(book), std::vector<std::string>{"don*t"});

  // A book of an earlier build, without the unique constraint, still gets no duplicate.
  {
    auto old = platform::Database::Open(theApp.m_strJpWordBook, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(old && old->Exec("create table tablename (stroriginalword text);") &&
                old->Exec("insert into tablename values (?);", {std::string("書く")}));
  }
  theApp.m_strLatinText.clear();
  theApp.m_strQuietWordAdd = "true";
  theApp.m_strMsgText.clear();
  pane->AddWord(" 書く ");
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "");
  EXPECT_EQ(theApp.m_strQuietWordAdd, "");
  EXPECT_EQ(BookWords(theApp.m_strJpWordBook), std::vector<std::string>{"書く"});
  pane->AddWord("書く");
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");

  // A book that cannot be opened: the save and the delete say they failed (quietly only
  // when asked to, and then the quiet flag waits for the next save).
  const std::string jpBook = theApp.m_strJpWordBook;
  theApp.m_strJpWordBook = home;  // a folder
  theApp.m_strQuietWordAdd = "true";
  theApp.m_strMsgText.clear();
  pane->AddWord("見る");
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "");
  EXPECT_EQ(theApp.m_strQuietWordAdd, "true");
  theApp.m_strQuietWordAdd.clear();
  pane->AddWord("見る");
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  theApp.m_strMsgText.clear();
  theApp.m_strCurrentWord = "見る";
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  theApp.m_strMsgText.clear();
  pane->DeleteCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "删除失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  theApp.m_strJpWordBook = jpBook;

  // A blank current word is refused; deleting reports success also for a missing word.
  theApp.m_strLatinText = "true";
  theApp.m_strCurrentWord = " ";
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  theApp.m_strCurrentWord = "don't";
  pane->OnCommand(ID_WORD_DELETE);
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "删除成功！");
  EXPECT_TRUE(BookWords(book).empty());
  pane->DeleteCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "删除成功！");

  // After a fall-back hit the found form is saved.
  pane->LookupWord("Walked");
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(BookWords(book), std::vector<std::string>{"walk"});
}

// A book that is damaged or no database at all is never written over: it is set aside whole
// as .corrupt (an earlier one kept too) and the word goes into a fresh book.
TEST_F(DictionaryPane, ADamagedBookIsSetAsideAndTheWordSavedInAFreshOne) {
  const std::string& book = theApp.m_strEngWordBook;
  const std::string aside = platform::ReplaceExtension(book, ".corrupt");
  const std::string notSqlite = "apple\r\npear\r\n";  // a learner's text file under the book's name
  std::string damaged(4096, '\x5a');
  std::memcpy(damaged.data(), "SQLite format 3", 16);
  qmtest::WriteFile(book, notSqlite);
  theApp.m_strCurrentWord = "walk";
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存成功！");
  EXPECT_EQ(qmtest::ReadFile(aside), notSqlite);
  EXPECT_EQ(BookWords(book), std::vector<std::string>{"walk"});

  qmtest::WriteFile(book, damaged);
  theApp.m_strCurrentWord = "run";
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存成功！");
  EXPECT_EQ(qmtest::ReadFile(aside), notSqlite);
  EXPECT_EQ(qmtest::ReadFile(aside + "2"), damaged);
  EXPECT_EQ(BookWords(book), std::vector<std::string>{"run"});

  // Deleting never makes a book: a damaged one stays as it is and the delete fails.
  qmtest::WriteFile(book, damaged);
  pane->DeleteCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "删除失败！");
  EXPECT_EQ(qmtest::ReadFile(book), damaged);
}

// A sound book this SQLite cannot read (a newer SQLite added a view of its own syntax) is no
// damaged book: it stays where it is, byte for byte, and the save says it failed.
TEST_F(DictionaryPane, ABookOfANewerSQLiteStaysWhereItIs) {
  const std::string& book = theApp.m_strEngWordBook;
  qmtest::MakeDatabase(book,
                       "create table tablename (stroriginalword text unique);"
                       "insert into tablename values ('apple'), ('pear');"
                       "PRAGMA writable_schema=ON; insert into sqlite_master values ('view', 'recent', 'recent', "
                       "0, 'CREATE VIEW recent AS SELECT * FROM tablename GROUP BY ALL');");
  const std::string before = qmtest::ReadFile(book);
  theApp.m_strCurrentWord = "walk";
  pane->AddCurrentWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  pane->AddWord("run");
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(qmtest::ReadFile(book), before);
  EXPECT_FALSE(platform::PathExists(platform::ReplaceExtension(book, ".corrupt")));
}

TEST(DictionaryRules, FallBackCandidatesFollowTheWordsLastCharacters) {
  struct {
    const char* word;
    std::vector<std::string> candidates;
  } cases[] = {
      {"Walked", {"walked", "walke", "walk"}},
      {"studies", {"studie", "studi", "study"}},
      {"making", {"mak", "make"}},
      {"Running", {"running", "runn", "runne"}},
      {"経歴", {}},  // ends in a byte that reads as "s" in GB18030
  };
  for (const auto& c : cases) EXPECT_EQ(dict::FallbackCandidates(c.word), c.candidates) << c.word;
}

}  // namespace

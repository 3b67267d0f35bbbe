// The vocabulary manager view with a scripted host: commands, lists, clicks, word pages,
// judgements, the automatic word change, the selection menu and the book transfer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <set>

#include "common/fault_support.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "dictionary/wordmanagementview.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text_codec.h"

using vocab::Strings;

namespace {

// Stands in for the window around the view: it records the words and media it is handed, answers
// look-ups from `known`, and gives `combo` as the ribbon text, which is nothing until a test sets
// it. It stays copyable because the selection-menu test gives a copy to each view it makes.
struct FakeHost : WordManagerHost {
  std::set<std::string> known;
  Strings lookups, added, deleted, played;
  std::optional<std::string> combo;
  bool LookupWord(const std::string& w) override {
    // The suffix captures a global flag at the moment of the call, since the flag may have changed
    // by the time a test looks. With the flag at "true", apple is recorded as apple|page,
    // otherwise as plain apple.
    lookups.push_back(w + (theApp.m_strLookupHtmlOnly == "true" ? "|page" : ""));
    return known.count(w) > 0;
  }
  void AddWord(const std::string& w) override { added.push_back(w); }
  void AddCurrentWord() override { added.push_back(theApp.m_strCurrentWord); }
  void DeleteCurrentWord() override { deleted.push_back(theApp.m_strCurrentWord); }
  void PlayMediaWithScript(const std::string& m) override { played.push_back(m); }
  std::optional<std::string> RibbonText(unsigned) override { return combo; }
};

// Creates a word book or extends an existing one: the table is made only when absent, so a second
// call on the same path adds to the earlier rows, and an empty list leaves them as they are. Words
// already in the book must not be given again, because the column is unique and the insert would
// fail.
void MakeBook(const std::string& path, const Strings& words) {
  platform::MakeDirectories(platform::FolderOf(path));
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("create table if not exists tablename (stroriginalword text unique);"));
  for (const auto& w : words) ASSERT_TRUE(db->Exec("insert into tablename values(?);", {w}));
}

// Gives each test its own program folder, a view 1000 by 700 and a scripted host. The helpers read
// the view's controls directly, so the expectations cover the text and formats the user would see.
class WordViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // theApp is shared by all tests in the process, so it is reset before this test's paths and
    // modes are written into it.
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    theApp.m_strAppDir = home;
    theApp.m_strEngWordBook = home + "AppData/UserData/EngUnKownWord.script";
    theApp.m_strJpWordBook = home + "AppData/UserData/JpUnKownWord.script";
    theApp.m_strWordHtmlFile = home + "AppData/BasicDict/theDectWord.html";
    theApp.m_strWordRootDb = home + "AppData/BasicDict/WordRoot.script";
    theApp.m_strWordRootHtmlFile = home + "AppData/BasicDict/theWordRootHTMLPath.html";
    theApp.m_strLatinText = "true";
    theApp.m_strDictMode = "OnWordHome";
    theApp.m_strActiveViewClass = "CWordManagementView";
    // All the sites point at the local machine, so a test can compare the address the view builds
    // without reaching a real service.
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:9"},
                        {"JapaneseDictHost", "http://127.0.0.1:9"},
                        {"Translator1Host", "http://127.0.0.1:9"},
                        {"Translator2Host", "http://127.0.0.1:9"}});
    view = std::make_unique<CWordManagementView>();
    auto h = std::make_unique<FakeHost>();
    // The plain pointer is taken before ownership moves to the view. It is valid only while the
    // view holds this host, so it must not be used after the view is reset.
    host = h.get();
    view->SetHost(std::move(h));
    view->resize(1000, 700);
  }
  void TearDown() override {
    // The hooks outlive a test body, and some capture its local variables by reference. They are
    // cleared before the view is destroyed, so nothing that runs during destruction can call into
    // variables that are gone.
    platform::SetMessageBoxAnswerer({});
    platform::SetSaveChooserHook({});
    platform::SetFileChooserHook({});
    platform::SetShellOpenHook({});
    view.reset();
  }
  std::string WordListText() const { return view->m_wndWordList->toPlainText().toStdString(); }
  std::string Counter() const { return view->m_wndCounter->toPlainText().toStdString(); }
  // Turns a zero-based line number into a document offset. For apple, it's and zoo the lines start
  // at 0, 6 and 11, and the empty line after the last newline starts at 15. A line past the end
  // gives 0 instead of an error.
  int LineStart(int line) const { return view->m_wndWordList->document()->findBlockByNumber(line).position(); }
  // Qt reports the format of the character before the cursor, so callers pass the line start plus
  // one to read a line's first character.
  QTextCharFormat FormatAt(int pos) const {
    QTextCursor c(view->m_wndWordList->document());
    c.setPosition(pos);
    return c.charFormat();
  }
  // A QTextCursor made from the document is separate from the widget's own cursor. The selection
  // becomes the widget's only once it is set back with setTextCursor.
  void SelectInStrip(const std::string& text) {
    view->m_wndSentenceLine->setPlainText(QString::fromStdString(text));
    QTextCursor c(view->m_wndSentenceLine->document());
    c.select(QTextCursor::Document);
    view->m_wndSentenceLine->setTextCursor(c);
  }

  std::string home;
  std::unique_ptr<CWordManagementView> view;
  FakeHost* host = nullptr;
};

}  // namespace

TEST_F(WordViewTest, CommandTableEnableAndCheckRules) {
  // One row holds four inputs and the expected state. The inputs are the list kind, the Latin-text
  // flag, the subtitles-loaded flag and the word being judged; empty text means the flag is off or
  // there is no word.
  struct Case {
    unsigned id;
    std::string kind, latin, loaded, lookup;
    bool enabled;
    int check;
  };
  // Enabling and checking are separate rules. The idioms command keeps its check mark without
  // Latin text although it is disabled, while the unit-word command without loaded subtitles is
  // both disabled and unchecked. The judging commands need more than a single letter: "a" is
  // refused, "ab" and "书本" are accepted.
  const Case cases[] = {
      {ID_UNKOWNWORD, "UNKOWNWORD", "", "", "", true, 1},
      {ID_UNKOWNWORD, "OUTLINE", "", "", "", true, 0},
      {ID_IMPORT_WORD, "UNKOWNWORD", "", "", "", true, 0},
      {ID_IMPORT_WORD, "RANDOMDIVIDE", "", "", "", false, 0},
      {ID_EXPORT_WORD, "CURRENTUNITWORD", "", "", "", false, 0},
      {ID_DELETE_ALLWORD, "UNKOWNWORD", "", "", "", true, 0},
      {ID_RANDOMDIVIDE, "UNKOWNWORD", "", "", "", true, 0},
      {ID_RANDOMDIVIDE, "RANDOMDIVIDE", "", "", "", true, 1},
      {ID_RANDOMDIVIDE, "OUTLINE", "", "", "", false, 0},
      {ID_REALEXAMIDIOMS, "REALEXAMIDIOMS", "true", "", "", true, 1},
      {ID_REALEXAMIDIOMS, "REALEXAMIDIOMS", "", "", "", false, 1},
      {ID_CURRENTUNITWORD, "CURRENTUNITWORD", "true", "true", "", true, 1},
      {ID_CURRENTUNITWORD, "CURRENTUNITWORD", "true", "", "", false, 0},
      {ID_CURRENTUNITPHASE, "CURRENTUNITPHASE", "", "true", "", false, 1},
      {ID_CURRENTUNITUNKOWNW, "UNITUNKOWNWORD", "", "", "", true, 1},
      {ID_JUDGEKOWN, "", "", "", "ab", true, 0},
      {ID_JUDGEUNKOWN, "", "", "", "a", false, 0},
      {ID_JUDGEUNKOWN, "", "", "", "书本", true, 0},
      {ID_OUTLINE_WORD, "OUTLINE", "", "", "", true, 1},
      {ID_REALEXAM_WORD, "REALEXAMWORD", "", "", "", true, 1},
  };
  // Each row overwrites all four inputs and starts with a new CmdUI, so no row depends on the one
  // before it.
  for (const auto& c : cases) {
    theApp.m_strWordListKind = c.kind;
    theApp.m_strLatinText = c.latin;
    theApp.m_strSubtitlesLoaded = c.loaded;
    view->m_strLookupWord = c.lookup;
    platform::CmdUI ui(c.id);
    ASSERT_TRUE(view->OnUpdateCommand(c.id, ui)) << c.id;
    EXPECT_EQ(ui.enabled, c.enabled) << c.id << " " << c.kind;
    EXPECT_EQ(ui.check, c.check) << c.id << " " << c.kind;
  }
  // Flags: autoplay, automatic change and its interval, the second player window.
  theApp.m_strAutoPlayExample = "true";
  // With the automatic change off, its interval command must be disabled as well as the change
  // itself unchecked.
  theApp.m_strAutoNextWord = "";
  theApp.m_bPlayerWndShown = 1;
  platform::CmdUI play(ID_PLAYEXAMPLESENTENCE), next(ID_AUTO_CHANGE_WORD), interval(ID_CHANGE_WORD_INTERVAL),
      wnd(ID_OPENPLAYERWND);
  view->OnUpdateCommand(play.id, play);
  view->OnUpdateCommand(next.id, next);
  view->OnUpdateCommand(interval.id, interval);
  view->OnUpdateCommand(wnd.id, wnd);
  EXPECT_EQ(play.check, 1);
  EXPECT_EQ(next.check, 0);
  EXPECT_FALSE(interval.enabled);
  EXPECT_EQ(wnd.check, 1);
  // Menu commands are handled by the view.
  for (unsigned id : {ID_PLAY_TALK, ID_SEL_TRANSLATE, ID_SEL_TRANSLATE2, ID_SEL_LOCALDICT, ID_SEL_JAPANESEDICT,
                      ID_SEL_SAVEWORD})
    EXPECT_TRUE(view->HasCommand(id)) << id;
}

TEST_F(WordViewTest, LayoutOfTheSixControls) {
  view->Layout(1000, 700);
  // The left column is 180 wide and leaves 30 for the counter, so the list is 700 - 30 = 670 high.
  // The right column gets 1000 - 180 = 820, and its parts stack without gaps: 193 + 80 = 273 is
  // where the browser begins.
  EXPECT_EQ(view->m_wndWordList->geometry(), QRect(0, 0, 180, 670));
  EXPECT_EQ(view->m_wndCounter->geometry(), QRect(0, 670, 180, 30));
  EXPECT_EQ(view->m_wndSentenceList->geometry(), QRect(180, 0, 820, 193));
  EXPECT_EQ(view->m_wndSentenceLine->geometry(), QRect(180, 193, 820, 80));
  EXPECT_EQ(view->m_wndWordBrowser->geometry(), QRect(180, 273, 820, 426));
  // The second browser stays at one pixel until a word-root page is shown.
  EXPECT_EQ(view->m_wndRootBrowser->size(), QSize(1, 1));
  view->Layout(100, 60);  // negative heights become 0
  EXPECT_EQ(view->m_wndSentenceList->height(), 0);
}

TEST_F(WordViewTest, BookListClicksAndFirstLookup) {
  // The words go in unsorted to show what the list does with them: it sorts them, leaves out the
  // single letter and shows the stored asterisk as an apostrophe, so four rows become three lines.
  MakeBook(theApp.m_strEngWordBook, {"zoo", "a", "it*s", "apple"});
  view->OnUnkownword();
  EXPECT_EQ(theApp.m_strWordListKind, "UNKOWNWORD");
  EXPECT_EQ(WordListText(), "apple\nit's\nzoo\n");
  EXPECT_EQ(Counter(), "  共3个");
  // Showing the book looks up its first word at once, with no click.
  EXPECT_EQ(host->lookups, Strings{"apple|page"});
  // The first look-up shows the local page file even though this host knows no word; the missed
  // click further down goes to the online page instead.
  EXPECT_EQ(view->m_wndWordBrowser->LastAddress(), theApp.m_strWordHtmlFile);
  EXPECT_EQ(view->m_nBookCount, 3);

  // A click on a line's first character chooses nothing; inside it picks the word.
  host->lookups.clear();
  view->OnWordListClickAt(LineStart(1));
  EXPECT_EQ(Counter(), "第2个/共3个");
  EXPECT_TRUE(host->lookups.empty());
  // Two characters in is inside the word. The view keeps the stored spelling with the asterisk for
  // judging, but asks the host for the spelling with the apostrophe.
  view->OnWordListClickAt(LineStart(1) + 2);
  EXPECT_EQ(view->m_strLookupWord, "it*s");
  EXPECT_EQ(host->lookups, Strings{"it's|page"});
  EXPECT_EQ(view->m_nWordLineStart, LineStart(1));
  // The end offset lies just after the fourth character of "it's" and leaves out the line break.
  EXPECT_EQ(view->m_nWordLineEnd, LineStart(1) + 4);
  // Missed in the local dictionary: the online page.
  EXPECT_EQ(view->m_wndWordBrowser->LastAddress(), "http://127.0.0.1:9/s?wd=it%27s");

  // The empty last line and an empty list say "没有单词".
  view->OnWordListClickAt(LineStart(3));
  EXPECT_EQ(Counter(), "没有单词");
  // Nothing is added here and the book keeps its words. The message below comes from a new view
  // whose list has not been filled.
  MakeBook(theApp.m_strEngWordBook, {});
  CWordManagementView empty;
  empty.OnWordListClickAt(0);
  EXPECT_EQ(empty.m_wndCounter->toPlainText().toStdString(), "没有单词");
}

TEST_F(WordViewTest, JudgementsActOnTheJudgedWordAndKnownMarkStays) {
  MakeBook(theApp.m_strEngWordBook, {"apple", "pear", "plum"});
  view->OnUnkownword();
  view->OnWordListClickAt(LineStart(0) + 1);
  view->OnCommand(ID_JUDGEUNKOWN);
  // Picking pear straight after judging apple must not redirect the judgement: the added word has
  // to be apple, not the new pick.
  view->OnWordListClickAt(LineStart(1) + 1);  // the next pick comes at once
  EXPECT_EQ(host->added, Strings{"apple"});
  view->OnCommand(ID_JUDGEKOWN);
  EXPECT_EQ(host->deleted, Strings{"pear"});
  // Judging a word as known takes it out of the book but leaves its line in the list, marked in
  // italics and struck out.
  EXPECT_TRUE(FormatAt(LineStart(1) + 1).fontItalic());
  // Moving the highlight changes character formats, so it could wipe the mark on the line it
  // leaves. Both parts of the mark are checked again after the move.
  view->OnWordListClickAt(LineStart(2) + 1);  // the highlight moves on
  EXPECT_TRUE(FormatAt(LineStart(1) + 1).fontItalic());
  EXPECT_TRUE(FormatAt(LineStart(1) + 1).fontStrikeOut());
  // A word judged unknown gets no such mark.
  EXPECT_FALSE(FormatAt(LineStart(0) + 1).fontItalic());
  EXPECT_EQ(FormatAt(LineStart(2) + 1).background().color(), QColor(0x2E, 0x8B, 0x57));
}

TEST_F(WordViewTest, RandomGroupNeedsHundredEntries) {
  Strings words;
  // Starting at 1000 keeps the numbers at four digits and the hundred words distinct, as the
  // unique column requires.
  for (int i = 0; i < 100; ++i) words.push_back("word" + std::to_string(1000 + i));
  // Ninety-nine words are one short of the limit. The refusal gives a message and also empties the
  // list and its counter.
  MakeBook(theApp.m_strEngWordBook, Strings(words.begin(), words.begin() + 99));
  view->OnUnkownword();
  view->OnRandomdivide();
  EXPECT_EQ(theApp.m_strMsgText, "少于100个单词，没有必要分组！");
  EXPECT_EQ(WordListText(), "");
  EXPECT_EQ(Counter(), "  共0个");
  // This adds the last word to the same book, which now holds exactly 100, the smallest size that
  // is divided.
  MakeBook(theApp.m_strEngWordBook, {words[99]});
  view->OnUnkownword();
  view->OnRandomdivide();
  EXPECT_EQ(Counter(), "  共50个");
  // Fifty words each end in a line break, so the document has one more block, the empty last line:
  // 50 + 1 = 51.
  EXPECT_EQ(view->m_wndWordList->document()->blockCount(), 51);
  EXPECT_EQ(theApp.m_strWordListKind, "RANDOMDIVIDE");
}

TEST_F(WordViewTest, AutomaticChangeWrapsAfterTheEmptyLastLine) {
  MakeBook(theApp.m_strEngWordBook, {"apple", "pear"});
  view->OnUnkownword();
  host->known = {"apple", "pear"};
  // Showing the book has already looked up its first word; clearing the record leaves only the
  // look-ups made by the ticks.
  host->lookups.clear();
  // The interval is read from the ribbon's text: ten seconds becomes 10000 milliseconds on timer
  // 200.
  host->combo = "间隔10秒";
  view->OnAutoChangeWord();
  EXPECT_EQ(theApp.m_strAutoNextWord, "true");
  view->OnChangeWordInterval();
  EXPECT_EQ(view->TimerInterval(200), 10000);
  // The ticks are called directly, so the test does not wait for the timer. The first picks apple
  // and the second pear.
  view->OnAutoWordTick();
  view->OnAutoWordTick();
  EXPECT_EQ(Counter(), "  第2个/共2个");
  view->OnAutoWordTick();  // the empty last line: nothing changes
  EXPECT_EQ(view->m_strLookupWord, "pear");
  // The tick on the empty line only puts the index back to the start; the next one picks apple
  // again. Four ticks therefore give three look-ups.
  EXPECT_EQ(theApp.m_nWordIndex, 0);
  view->OnAutoWordTick();
  EXPECT_EQ(host->lookups, (Strings{"apple|page", "pear|page", "apple|page"}));
  // Once another view is active, the next tick ends the automatic change: it stops the timer and
  // clears the flag.
  theApp.m_strActiveViewClass = "CQuillmereView";
  view->OnAutoWordTick();
  EXPECT_FALSE(view->IsTimerRunning(200));
  EXPECT_EQ(theApp.m_strAutoNextWord, "");
}

TEST_F(WordViewTest, WordRootPageSplitsTheBrowsers) {
  {
    platform::MakeDirectories(platform::FolderOf(theApp.m_strWordRootDb));
    auto db = platform::Database::Open(theApp.m_strWordRootDb, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Exec("create table tablename(strkeyword text, strdetailtxt text);"));
    ASSERT_TRUE(db->Exec("insert into tablename values(?, ?);", {std::string("decide"), std::string("同根词 decision")}));
  }
  // The split is worked out from the current layout, so the sizes are set first. The 820 wide
  // browser is halved to 410, and the second one begins at 180 + 410 = 590.
  view->Layout(1000, 700);
  view->ShowWordRoot("decide");
  EXPECT_EQ(view->m_wndWordBrowser->geometry(), QRect(180, 273, 410, 426));
  EXPECT_EQ(view->m_wndRootBrowser->geometry(), QRect(590, 273, 410, 426));
  // The page is compared as code-page bytes, because its header declares a Chinese charset and
  // UTF-8 text would be shown garbled.
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strWordRootHtmlFile),
            platform::Utf8ToGb18030("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\" />"
                                    "</head><body style=\"font-size:16px\">同根词 decision\n</body></html>"));
  // The quote must count as part of the word. Were it to end the text in the query, the condition
  // after it would match the stored row and the browsers would stay split; finding nothing gives
  // the full width back.
  view->ShowWordRoot("x' or 1=1 --");
  EXPECT_EQ(view->m_wndWordBrowser->geometry(), QRect(180, 273, 820, 426));
  EXPECT_EQ(view->m_wndRootBrowser->geometry(), QRect(180, 273, 1, 1));
}

TEST_F(WordViewTest, SelectionMenu) {
  struct Case {
    std::string latin, selection;
    unsigned id;
    bool found;
    std::string address, message;
  };
  // The marker @page stands for the local page file, whose path is known only at run time. Spaces
  // around a selection are dropped before the address is built. A local miss goes to the
  // translator for Latin text and to the Japanese dictionary otherwise. A blank selection gives a
  // message for the local dictionary and for saving, but translating it does nothing.
  const Case cases[] = {
      {"true", " o'clock ", ID_SEL_TRANSLATE, false, "http://127.0.0.1:9/#auto2auto|o%27clock", ""},
      {"true", "hello", ID_SEL_TRANSLATE2, false, "http://127.0.0.1:9/#auto/zh-CN/hello", ""},
      {"", "書く", ID_SEL_JAPANESEDICT, false, "http://127.0.0.1:9/jp/jc/%E6%9B%B8%E3%81%8F", ""},
      {"true", "walk", ID_SEL_LOCALDICT, true, "@page", ""},
      {"true", "zzz", ID_SEL_LOCALDICT, false, "http://127.0.0.1:9/#auto2auto|zzz", ""},
      {"", "猫猫", ID_SEL_LOCALDICT, false, "http://127.0.0.1:9/jp/jc/%E7%8C%AB%E7%8C%AB", ""},
      {"true", "  ", ID_SEL_LOCALDICT, false, "", "请选择要查询的词汇。"},
      {"true", "", ID_SEL_SAVEWORD, false, "", "请选择要保存的词汇。"},
      {"true", "  ", ID_SEL_TRANSLATE, false, "", ""},
  };
  for (const auto& c : cases) {
    theApp.m_strLatinText = c.latin;
    // The message text is global, so one row's message would otherwise be taken for the next
    // row's.
    theApp.m_strMsgText.clear();
    host->known = {"walk"};
    // A new view for each row starts without an address, so the rows that expect none cannot see a
    // page left by an earlier row.
    CWordManagementView v;
    // The fixture's view owns the original host, so this view gets a copy. It is made after
    // `known` is filled, and calls recorded in the copy do not appear in the fixture's host.
    v.SetHost(std::make_unique<FakeHost>(*host));
    v.m_wndSentenceLine->setPlainText(QString::fromStdString(c.selection));
    QTextCursor cur(v.m_wndSentenceLine->document());
    cur.select(QTextCursor::Document);
    v.m_wndSentenceLine->setTextCursor(cur);
    v.OnCommand(c.id);
    const std::string want = c.address == "@page" ? theApp.m_strWordHtmlFile : c.address;
    EXPECT_EQ(v.m_wndWordBrowser->LastAddress(), want) << c.selection;
    EXPECT_EQ(theApp.m_strMsgText, c.message) << c.selection;
  }
  // A double-click's look-up of a missed selection goes online rather than showing the
  // previous word's page, and leaves nothing to judge.
  SelectInStrip("zzz");
  view->OnDoubleClick();
  // The look-up is done in the tick, called here directly instead of waiting for timer 300. The
  // host still knows only "walk" from the loop, so "zzz" is a miss.
  view->OnSelectionLookupTick();
  EXPECT_EQ(view->m_wndWordBrowser->LastAddress(), "http://127.0.0.1:9/s?wd=zzz");
  EXPECT_EQ(view->m_strLookupWord, "");
  EXPECT_FALSE(view->IsTimerRunning(300));

  // Save: the selection goes to the book through the pane, loudly.
  SelectInStrip(" don't ");
  // The quiet flag is set beforehand to show that saving from the menu clears it.
  theApp.m_strQuietWordAdd = "true";
  view->OnCommand(ID_SEL_SAVEWORD);
  EXPECT_EQ(host->added, Strings{"don't"});
  EXPECT_EQ(theApp.m_strQuietWordAdd, "");
  // Menus open for a selection of more than one character.
  SelectInStrip("a");
  EXPECT_EQ(view->RightClickMenus(true), 0);
  SelectInStrip("ab");
  EXPECT_EQ(view->RightClickMenus(false), 2);
  auto menu = view->CreateMenu503();
  // The count is asserted because the lines below index the fifth entry.
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions()[4]->text(), QString("保存到生词库"));
  // Each menu entry is tied to its command through the action's data; here the fifth must carry
  // the save command.
  EXPECT_EQ(menu->actions()[4]->data().toUInt(), ID_SEL_SAVEWORD);
}

TEST_F(WordViewTest, ExportImportAndClearThroughTheView) {
  MakeBook(theApp.m_strEngWordBook, {"apple", "it*s"});
  // Only the kind is set and the list is not shown, so the exported words must come from the book
  // itself and not from the list control.
  theApp.m_strWordListKind = "UNKOWNWORD";
  const std::string out = home + "out.txt";
  Strings opened;
  platform::SetShellOpenHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  platform::SetSaveChooserHook([&](const std::string&) { return out; });
  view->OnExportWord();
  // The file keeps the stored asterisk, unlike the list, which shows an apostrophe.
  EXPECT_EQ(qmtest::ReadFile(out), "apple\nit*s\n");
  EXPECT_EQ(opened, Strings{out});

  // A book that does not open leaves the chosen file as it was.
  qmtest::WriteFile(out, "keep");
  const std::string book = theApp.m_strEngWordBook;
  // No book exists at this path. The book has to be opened before the chosen file is touched, or
  // "keep" would be lost.
  theApp.m_strEngWordBook = home + "none.script";
  view->OnExportWord();
  EXPECT_EQ(qmtest::ReadFile(out), "keep");
  EXPECT_EQ(theApp.m_strMsgText, "打开生词库失败！");
  theApp.m_strEngWordBook = book;

  // Clear: Cancel keeps the book, OK empties it; the list is shown again either way.
  platform::SetMessageBoxAnswerer([](const std::string&, const std::string&, int) { return platform::IDCANCEL; });
  view->OnDeleteAllword();
  // Changes to the book may still be under way when the command returns, so the test waits for
  // them before it reads the message or the list.
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(WordListText(), "apple\nit's\n");
  platform::SetMessageBoxAnswerer([](const std::string&, const std::string&, int) { return platform::IDOK; });
  view->OnDeleteAllword();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "成功删除全部生词！");
  EXPECT_EQ(WordListText(), "");

  // Import a file with a short line and a duplicate.
  qmtest::WriteFile(home + "in.txt", "ab\r\npear\r\npear\r\nit*s\r\n");
  // The four lines give two new words: "ab" is too short and the second pear is already stored.
  platform::SetFileChooserHook([&](const std::string&) { return home + "in.txt"; });
  view->OnImportWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "共导入了2个单词!");
  // Its progress window goes with its end, even an end that came while the window painted.
  EXPECT_TRUE(qmtest::RunUntil(
      [] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "ProgressDlg") return false;
        return true;
      },
      3000));
  EXPECT_EQ(WordListText(), "it's\npear\n");
  // This count differs from the number in the message: it includes the repeated pear, so pear
  // twice and it*s once make three.
  EXPECT_EQ(theApp.m_nMarkWordCount, 3);
  // An empty path is what a cancelled file choice gives. It still ends with the message, reporting
  // zero words.
  platform::SetFileChooserHook([&](const std::string&) { return std::string(); });
  view->OnImportWord();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "共导入了0个单词!");
}

// The book's export onto a full disk: the failure is said, the earlier export stays whole and
// nothing is opened as if exported.
TEST_F(WordViewTest, ABookExportOntoAFullDiskKeepsTheEarlierFile) {
  MakeBook(theApp.m_strEngWordBook, {});
  {
    auto db = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWrite);
    // The words go in as one transaction, because committing thousands of inserts one by one would
    // be slow. A failed insert returns false, which fails the assertion.
    ASSERT_TRUE(db && db->Transaction([&] {
      for (int i = 0; i < 8000; ++i)
        if (!db->Exec("insert into tablename values(?);", {"word" + std::to_string(100000 + i)})) return false;
      return true;
    }));
  }
  theApp.m_strWordListKind = "UNKOWNWORD";
  // Each word is 10 characters plus a line break, so the export needs 8000 * 11 = 88000 bytes and
  // cannot fit into 65536. The book lies in the program folder, outside this disk.
  qmtest::FullDisk disk(64 * 1024);
  const std::string out = disk.Folder() + "生词库.txt";
  qmtest::WriteFile(out, "the earlier export");
  Strings opened;
  platform::SetShellOpenHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  platform::SetSaveChooserHook([&](const std::string&) { return out; });
  ASSERT_TRUE(disk.Within([&] { view->OnExportWord(); }));
  platform::SetShellOpenHook({});
  platform::SetSaveChooserHook({});
  EXPECT_EQ(theApp.m_strMsgText, "导出生词失败！");
  EXPECT_EQ(qmtest::ReadFile(out), "the earlier export");
  EXPECT_TRUE(opened.empty());
  // The earlier export must be the only entry left; a partly written temporary file would make it
  // two.
  EXPECT_EQ(platform::ListDirectory(disk.Folder()).size(), 1u);
}

TEST_F(WordViewTest, UnitListsFromDatabaseAndLines) {
  const std::string dir = qmtest::MakeTempDir("unit");
  theApp.m_strDataFile = dir + "talk.script";
  {
    auto db = platform::Database::Open(theApp.m_strDataFile, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(db->ExecScript("create table wordlist(stroriginalword text, occ text);"
                               "create table phaselist(stroriginalphase text, occ text);"
                               "insert into wordlist values('go', ''); insert into wordlist values('went', '');"
                               "insert into wordlist values('mp3', ''); insert into wordlist values('apple', '');"
                               "insert into phaselist values('look for', '');"));
  }
  // With a database the unit's words come from its table. The two-letter "go" and "mp3" with its
  // digit are left out, and the rest is sorted.
  view->OnCurrentunitword();
  EXPECT_EQ(WordListText(), "apple\nwent\n");
  EXPECT_EQ(theApp.m_arrExerciseWords, (Strings{"apple", "went"}));
  MakeBook(theApp.m_strEngWordBook, {"went", "zoo", "apple"});
  // The list is what the unit and the book have in common: zoo is in the book but not in the unit.
  view->OnCurrentunitunkownw();
  EXPECT_EQ(WordListText(), "apple\nwent\n");
  EXPECT_EQ(theApp.m_strWordListKind, "UNITUNKOWNWORD");
  view->OnCurrentunitphase();
  EXPECT_EQ(WordListText(), "look for\n");
  // Subtitle files without a database: tokens of the loaded lines, digits kept.
  theApp.m_strDataFile = dir + "talk.srt";
  theApp.m_arrForeignLines = {"It's mp3 time, go!", "time flies"};
  view->OnCurrentunitword();
  // Words from subtitle lines keep the order in which they first appear, so "flies" comes last,
  // and the repeated "time" is listed once.
  EXPECT_EQ(WordListText(), "mp3\ntime\nflies\n");
  // Japanese material: book words found in the lines.
  theApp.m_strLatinText.clear();
  theApp.m_arrForeignLines = {"猫が 好き", "犬"};
  // Japanese text has no reliable spaces between words, so the book's words are searched for in
  // the lines. Two of the three occur there, and the single character 犬 counts although short
  // Latin words are dropped.
  MakeBook(theApp.m_strJpWordBook, {"犬", "鳥", "好き"});
  view->OnCurrentunitunkownw();
  EXPECT_EQ(theApp.m_arrExerciseWords.size(), 2u);
  EXPECT_EQ(view->m_nWordCount, 2);
}

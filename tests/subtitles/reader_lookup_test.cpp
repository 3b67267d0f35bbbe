// Word and phrase marks from the lesson tables, look-up from the text and the bilingual view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTextEdit>

#include "common/test_support.h"
#include "platform/database.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/showchndlg.h"

using readertest::FakeHost;

namespace {

void MakeTables(const std::string& path, const std::string& table, const std::string& keyColumn,
                const std::vector<std::pair<std::string, std::string>>& rows) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("create table " + table + " (" + keyColumn + " text, occurrences text)"));
  for (const auto& [key, value] : rows) ASSERT_TRUE(db->Exec("insert into " + table + " values (?, ?)", {key, value}));
}

class ReaderLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    dir = qmtest::MakeTempDir("reader");
    theApp.m_strLatinText = "true";
    qmtest::WriteHosts({{"Translator1Host", "http://127.0.0.1:1/"},
                        {"Translator2Host", "http://127.0.0.1:2"},
                        {"JapaneseDictHost", "http://127.0.0.1:3"}});
    theApp.m_strEngWordBook = dir + "EngUnKownWord.script";
    theApp.m_strDataFile = dir + "talk.script";
    {
      auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWriteCreate);
      ASSERT_TRUE(book->Exec("create table tablename (stroriginalword text)"));
      for (const char* w : {"cat", "dog", "lesson's", "x", "absent"})
        ASSERT_TRUE(book->Exec("insert into tablename values (?)", {std::string(w)}));
    }
    // Offsets are GB18030 bytes: 我爱 take 4 bytes, U+1D11E takes 4.
    MakeTables(theApp.m_strDataFile, "wordlist", "stroriginalword",
               {{"cat", "(cat:1:4)"}, {"dog", " (dog:1:16) (dog:2:5) "}, {"lesson's", "(lesson:4:17)"}});
    MakeTables(theApp.m_strDataFile, "phaselist", "stroriginalphase",
               {{"cat and", "(cat and:1:4)"}, {"music notes", "(Music \xF0\x9D\x84\x9E notes:3:0)"}});
    view.resize(800, 400);
    view.SetHost(&host);
    view.CreateChineseStrip();
    readertest::ShowLesson(view, readertest::Lesson());
    view.StartFollowing();
  }
  int LineStart(int line) {
    int s = 0, l = 0;
    EXPECT_TRUE(view.GetLineRange(line, &s, &l));
    return s;
  }
  // Background of the character at document position p.
  QColor Back(int p) {
    QTextCursor c(view.TextControl()->document());
    c.setPosition(p + 1);
    return c.charFormat().background().color();
  }
  bool Marked(int p, COLORREF colour) { return Back(p) == reader::ToQColor(colour, Qt::black); }
  void SelectText(const QString& text) {
    const int at = static_cast<int>(view.TextControl()->document()->toPlainText().indexOf(text));
    ASSERT_GE(at, 0);
    view.Select(at, at + static_cast<int>(text.size()));
  }

  std::string dir;
  FakeHost host;
  CQuillmereView view;
};

TEST_F(ReaderLookup, NewWordMarksLandOnTheWordsAfterDoubleByteCharacters) {
  for (unsigned layout : {ID_SCRIPT_SCRIPT, ID_SCRIPT_PARA}) {
    view.OnCommand(layout);
    ASSERT_TRUE(view.OnCommand(ID_MARK_WORDS));
    ASSERT_TRUE(view.m_bWordMarks);
    const int l1 = LineStart(1), l2 = LineStart(2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(Marked(l1 + 2 + k, reader::kSeaGreen)) << "cat " << k;   // after 我爱
      EXPECT_TRUE(Marked(l1 + 12 + k, reader::kSeaGreen)) << "dog " << k;  // after U+1D11E
      EXPECT_TRUE(Marked(l2 + 5 + k, reader::kSeaGreen)) << "(dog) " << k;
    }
    EXPECT_FALSE(Marked(l1 + 11, reader::kSeaGreen));
    EXPECT_FALSE(Marked(l1 + 5, reader::kSeaGreen));
    EXPECT_FALSE(Marked(l2 + 4, reader::kSeaGreen));
    EXPECT_TRUE(Marked(LineStart(4) + 17, reader::kSeaGreen));  // a book word with an apostrophe
    // Every occurrence is remembered with its line, in book order.
    const std::vector<std::string> pairs = {"1", "cat", "1", "dog", "2", "dog", "4", "lesson"};
    EXPECT_EQ(view.m_arrMarkedLines, pairs);
    bool enabled = false, checked = false;
    view.OnUpdateCommand(ID_MARK_WORDS, enabled, checked);
    EXPECT_TRUE(enabled && checked);
    ASSERT_TRUE(view.OnCommand(ID_MARK_WORDS));  // a second use removes the marks
    EXPECT_FALSE(view.m_bWordMarks);
    EXPECT_FALSE(Marked(l1 + 2, reader::kSeaGreen));
  }
}

TEST_F(ReaderLookup, ANewTextDoesNotTakeTheFormatUnderTheCaret) {
  const int l1 = LineStart(1);
  // A hovered word's highlight under the caret, then another layout.
  theApp.m_strPlayState = "OnPause";
  view.HighlightWord(l1 + 2, l1 + 5);
  view.OnCommand(ID_SCRIPT_PARA);
  EXPECT_FALSE(Marked(LineStart(0), reader::kOrange));
  EXPECT_FALSE(Marked(LineStart(4), reader::kOrange));
  // A new-word mark under the caret, then the lesson loaded again.
  view.OnCommand(ID_SCRIPT_SCRIPT);
  view.OnCommand(ID_MARK_WORDS);
  view.Select(l1 + 2, l1 + 5);  // the marked "cat"
  readertest::ShowLesson(view, readertest::Lesson());
  EXPECT_FALSE(Marked(0, reader::kSeaGreen));
  EXPECT_FALSE(Marked(l1 + 2, reader::kSeaGreen));
}

TEST_F(ReaderLookup, MarksReplaceARepeatHighlightAndOutlastTheNextFollowStep) {
  theApp.m_strSkipBlank.clear();
  const int l1 = LineStart(1);
  view.HighlightRange(l1, l1 + 6);
  view.OnCommand(ID_MARK_WORDS);
  EXPECT_FALSE(Marked(l1, reader::kOrange));
  EXPECT_TRUE(Marked(l1 + 2, reader::kSeaGreen));
  host.time = 4500;  // line 1 plays: no highlight is left for the follow step to undo
  view.OnTimer(300);
  EXPECT_TRUE(Marked(l1 + 2, reader::kSeaGreen));
}

TEST_F(ReaderLookup, MarkingReportsAMissingBookAndSkipsBadGroups) {
  theApp.m_strEngWordBook = dir + "missing.script";
  view.OnCommand(ID_MARK_WORDS);
  EXPECT_EQ(theApp.m_strMsgText, "打开数据文件失败!");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_TRUE(view.m_bWordMarks);
  // Groups outside the table or without fields mark nothing and break nothing.
  for (const char* g : {"cat:99:0", "cat:1:400", "nonsense", "cat:-1:2"}) view.MarkWordForms(g);
  EXPECT_EQ(view.m_nMarkCount, 0);
}

TEST_F(ReaderLookup, AutomaticLookUpShowsTheFirstMarkedWordOfTheLine) {
  theApp.m_strSkipBlank.clear();
  view.OnCommand(ID_MARK_WORDS);
  view.OnCommand(ID_AUTO_LOOKUP_MARKED);
  host.time = 4500;
  view.OnTimer(300);
  host.time = 4600;
  view.OnTimer(300);
  EXPECT_EQ(host.lookups, std::vector<std::string>{"cat"});
  EXPECT_TRUE(host.Called("ShowWordPane"));
}

TEST_F(ReaderLookup, HoverLooksUpCleanedWordsAndWholePhrases) {
  view.show();
  view.OnCommand(ID_MARK_PHRASES);
  ASSERT_EQ(view.m_nMarkCount, 2);
  view.OnCommand(ID_CLICK_GETWORD);
  QTextEdit* edit = view.TextControl();
  auto hoverAt = [&](int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPoint global = edit->viewport()->mapToGlobal(edit->cursorRect(c).center() + QPoint(2, 0));
    view.SetCursorProvider([global] { return global; });
    view.m_nIdleTicks = 1;
    view.m_bHoverPopupShown = 0;
    view.OnTimer(1200);
  };
  // "(dog)," is looked up as dog, and only dog is highlighted.
  const int l2 = LineStart(2);
  hoverAt(l2 + 6);
  ASSERT_EQ(host.lookups, std::vector<std::string>{"dog"});
  EXPECT_EQ(view.m_nHoverStart, l2 + 5);
  EXPECT_EQ(view.m_nHoverEnd, l2 + 8);
  EXPECT_TRUE(Marked(l2 + 5, reader::kOrange));
  EXPECT_FALSE(Marked(l2 + 4, reader::kOrange));
  EXPECT_FALSE(Marked(l2 + 8, reader::kOrange));
  EXPECT_TRUE(host.Called("ShowPopup"));
  EXPECT_TRUE(theApp.m_strQuietWordAdd.empty());  // a later save elsewhere still reports
  // The same word again looks nothing up until the mouse moves.
  hoverAt(l2 + 6);
  EXPECT_EQ(host.lookups.size(), 1u);
  // A recorded phrase is looked up whole; its range is measured in document units.
  view.OnMouseMove(QPoint(1, 1));
  const int l3 = LineStart(3);
  hoverAt(l3 + 1);
  ASSERT_EQ(host.lookups.back(), "Music \xF0\x9D\x84\x9E notes");
  EXPECT_EQ(view.m_nHoverEnd - view.m_nHoverStart, 14);
  EXPECT_TRUE(Marked(l3 + 13, reader::kOrange));
  EXPECT_FALSE(Marked(l3 + 14, reader::kOrange));
  // The pop-up hides once the cursor is outside it, and the word gets its format back.
  view.SetCursorProvider([] { return QPoint(-1000, -1000); });
  view.OnTimer(700);
  EXPECT_TRUE(host.Called("HidePopup"));
  EXPECT_FALSE(Marked(l3 + 13, reader::kOrange));
}

TEST_F(ReaderLookup, DoubleClickAndMenuLookUpsReachTheDictionary) {
  // A double click on every pixel column of a word's last letter and of the comma after it
  // looks the word up: the right half of the letter too, where the caret place nearest the
  // pointer is the comma's.
  view.show();
  QTextEdit* edit = view.TextControl();
  const int comma = static_cast<int>(edit->toPlainText().indexOf(QStringLiteral("there,"))) + 5;
  const int from = qmtest::MiddleOfCharacter(edit, comma - 1).x() - 1;
  const int to = qmtest::MiddleOfCharacter(edit, comma).x() + 1;
  ASSERT_LT(from + 3, to);
  for (int x = from; x <= to; ++x) {
    host.lookups.clear();
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(x, qmtest::MiddleOfCharacter(edit, comma).y()));
    EXPECT_EQ(view.SelectedText(), "there") << x;
    view.OnTimer(100);
    EXPECT_EQ(host.lookups, std::vector<std::string>{"there"}) << x;
  }
  EXPECT_TRUE(host.Called("DockWordPane"));

  SelectText(QStringLiteral("cat"));
  view.OnCommand(ID_LOCAL_DICTIONARY);
  EXPECT_EQ(host.lookups.back(), "cat");
  EXPECT_EQ(theApp.m_strCurrentWord, "cat");
  EXPECT_TRUE(host.Called("WordBox cat"));

  view.OnCommand(ID_SAVE_TO_WORDBOOK);
  EXPECT_TRUE(host.Called("AddWord cat"));

  // Releasing the button over a phrase opens the menu once; "a b" is no phrase.
  SelectText(QStringLiteral("e (d"));
  view.OnLeftButtonDown();
  view.OnLeftButtonUp();
  EXPECT_EQ(view.m_strPhrasePopupArmed, "true");
  SelectText(QStringLiteral("there, my"));
  view.OnLeftButtonDown();
  view.OnLeftButtonUp();
  EXPECT_EQ(view.m_strPhrasePopupArmed, "false");
  EXPECT_EQ(view.m_strLastPhrase, "there, my");
  QMenu* menu = view.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  view.Select(0, 0);
  view.OnCommand(ID_SAVE_TO_WORDBOOK);
  EXPECT_EQ(theApp.m_strMsgText, "请选择要保存的词汇。");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
}

// The word a learner double-clicks is the word looked up (and so the word "+" saves), while
// its line plays (line 0, which the follow step once reselected on every tick, included) and
// when the follow step moves to the next line before the look-up.
TEST_F(ReaderLookup, TheDoubleClickedWordIsLookedUpWhateverTheFollowStepSelects) {
  theApp.m_strPlayStarted = "true";
  theApp.m_strPlayState = "OnPlay";
  view.show();
  QTextEdit* edit = view.TextControl();
  struct Case {
    const char* word;
    int playingAt;  // player time at the double click
    int lookUpAt;   // player time at the follow ticks before timer 100
  };
  const Case cases[] = {
      {"friend", 1500, 2000},  // line 0 plays throughout
      {"there", 2500, 4500},   // line 0, then line 1 starts before the look-up
      {"Last", 5000, 7500},    // a word of another line while line 1 plays, then line 2
  };
  for (const Case& c : cases) {
    host.lookups.clear();
    view.StartFollowing();
    host.time = c.playingAt;
    view.OnTimer(300);
    const int at = static_cast<int>(edit->toPlainText().indexOf(QString::fromUtf8(c.word)));
    ASSERT_GE(at, 0);
    QTextCursor a(edit->document());
    a.setPosition(at + 1);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, edit->cursorRect(a).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.SelectedText(), c.word);
    ASSERT_TRUE(view.IsTimerRunning(100));
    for (int t : {c.playingAt + 100, c.lookUpAt}) {
      host.time = t;
      view.OnTimer(300);
    }
    if (c.lookUpAt == c.playingAt + 500) {
      EXPECT_EQ(view.SelectedText(), c.word);  // line 0 is left alone
    }
    view.OnTimer(100);
    EXPECT_EQ(host.lookups, std::vector<std::string>{c.word}) << c.word;
  }
}

// The release that ends a double click tells the host that a look-up follows, so the pane's
// first showing can start in the 200 ms before it; other releases do not.
TEST_F(ReaderLookup, TheReleaseEndingADoubleClickPreparesThePane) {
  view.show();
  QTextEdit* edit = view.TextControl();
  QTextCursor c(edit->document());
  c.setPosition(static_cast<int>(edit->toPlainText().indexOf("friend")) + 1);
  const QPoint at = edit->cursorRect(c).center();
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.prepared, 0);
  QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.prepared, 0);  // the button is still down
  QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.prepared, 1);
  view.OnTimer(100);
  EXPECT_EQ(host.lookups, std::vector<std::string>{"friend"});
  // A release after the look-up has run prepares nothing.
  QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.prepared, 1);
}

TEST_F(ReaderLookup, JapaneseDoubleClickAndHoverPickTheWordTheDictionaryKnows) {
  theApp.m_strLatinText.clear();
  host.dictionary = {"私", "は", "学生", "です", "昨日", "ご飯", "を", "食べる"};
  readertest::ShowLesson(view, {{0, 4000, "私は学生です。", ""},
                                {4000, 8000, "昨日ご飯を食べました。", ""},
                                {8000, 9000, "OK, thanks", ""}});
  theApp.m_strPlayState = "OnPause";
  view.show();
  QTextEdit* edit = view.TextControl();
  auto pointAt = [&](int position) { return qmtest::MiddleOfCharacter(edit, position); };
  auto doubleClickAt = [&](int position) {
    QMouseEvent e(QEvent::MouseButtonDblClick, pointAt(position), edit->viewport()->mapToGlobal(pointAt(position)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->viewport(), &e);
    const std::string selected = view.SelectedText();
    view.OnTimer(100);
    return selected;
  };
  const int l1 = LineStart(1);
  struct Case {
    int position;
    const char* selected;
    const char* looked;
  };
  const Case cases[] = {
      {2, "学生", "学生"},        {3, "学生", "学生"},          {1, "は", "は"},
      {l1 + 5, "食べました", "食べる"}, {l1 + 7, "食べました", "食べる"}, {l1 + 9, "食べました", "食べる"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doubleClickAt(c.position), c.selected) << c.position;
    EXPECT_EQ(host.lookups.back(), c.looked) << c.position;
  }
  // Latin text in the same lesson takes the Latin word.
  const std::size_t before = host.lookups.size();
  EXPECT_EQ(doubleClickAt(LineStart(2) + 6), "thanks");
  ASSERT_EQ(host.lookups.size(), before + 1);
  EXPECT_EQ(host.lookups.back(), "thanks");
  // A mark means the word it stands against, as the dictionary cuts it in Japanese; a blank
  // means nothing, and nothing is looked up.
  EXPECT_EQ(doubleClickAt(LineStart(2) + 2), "OK");
  EXPECT_EQ(host.lookups.back(), "OK");
  EXPECT_EQ(doubleClickAt(6), "です");
  EXPECT_EQ(host.lookups.back(), "です");
  const std::size_t looked = host.lookups.size();
  EXPECT_EQ(doubleClickAt(LineStart(2) + 3), "");
  EXPECT_EQ(host.lookups.size(), looked);

  // Resting on the verb highlights it as it stands and looks up its dictionary form.
  theApp.m_strHoverLookup = "true";
  view.SetCursorProvider([&] { return edit->viewport()->mapToGlobal(pointAt(l1 + 6)); });
  view.m_nIdleTicks = 1;
  view.OnTimer(1200);
  EXPECT_EQ(host.lookups.back(), "食べる");
  EXPECT_EQ(view.m_nHoverStart, l1 + 5);
  EXPECT_EQ(view.m_nHoverEnd, l1 + 10);
  EXPECT_TRUE(Marked(l1 + 5, reader::kOrange));
  EXPECT_TRUE(Marked(l1 + 9, reader::kOrange));
  EXPECT_FALSE(Marked(l1 + 4, reader::kOrange));
  EXPECT_FALSE(Marked(l1 + 10, reader::kOrange));
}

TEST_F(ReaderLookup, OnlinePagesGetPercentEncodedTextAndPauseThePlayer) {
  view.OnCommand(ID_SHOWCHN);
  view.OnCommand(ID_SHOWCHN);
  theApp.m_strShowChinese = "true";
  host.time = 1500;
  view.OnTimer(300);
  ASSERT_FALSE(view.ChineseStrip()->isHidden());
  SelectText(QStringLiteral("我爱cat and"));
  view.OnCommand(ID_TRANSLATE_BAIDU);
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_EQ(host.urls[0], "http://127.0.0.1:1/#auto2auto|%E6%88%91%E7%88%B1cat%20and");
  EXPECT_EQ(theApp.m_strDictMode, "OnWordWeb");
  EXPECT_TRUE(host.Called("FramePause"));
  EXPECT_TRUE(host.Called("frametimer 500 200"));
  EXPECT_TRUE(view.ChineseStrip()->isHidden());

  SelectText(QStringLiteral("Hello there,"));
  view.OnCommand(ID_JAPANESE_DICTIONARY);
  EXPECT_EQ(host.urls.back(), "http://127.0.0.1:3/jp/jc/Hello%20there%2C");
  // The ribbon's download-mode button keeps its number: the reader leaves it to the frame.
  bool enabled = false, checked = false;
  EXPECT_FALSE(view.OnUpdateCommand(ID_DOWNLOAD_DOWNLOAD, enabled, checked));
  EXPECT_FALSE(view.OnCommand(ID_DOWNLOAD_DOWNLOAD));
  EXPECT_EQ(host.urls.size(), 2u);
  view.OnCommand(ID_TRANSLATE_GOOGLE_FULL);
  EXPECT_EQ(host.urls.back(), "http://127.0.0.1:2/?hl=zh-CN&tab=wT#en/zh-CN/Hello%20there%2C");

  // An empty selection only switches the mode.
  theApp.m_strDictMode = "OnWordHome";
  view.Select(3, 3);
  view.OnCommand(ID_TRANSLATE_GOOGLE);
  EXPECT_EQ(theApp.m_strDictMode, "OnWordWeb");
  EXPECT_EQ(host.urls.size(), 3u);
}

TEST_F(ReaderLookup, VocabularyListMarksWholeWordsAnyCase) {
  readertest::ShowLesson(view, {{0, 1000, "Dog, the dog dogs DOG", ""}, {2000, 3000, "hotdog cat", ""}});
  // Book: cat, dog, lesson's, absent (x is too short).
  view.OnCommand(ID_MARKLIST_MYWORD);
  EXPECT_EQ(theApp.m_strMarkList, "MYWORD");
  EXPECT_EQ(theApp.m_nMarkWordCount, 4);
  EXPECT_FALSE(Marked(0, reader::kDarkOrange));  // within the first five characters
  EXPECT_TRUE(Marked(9, reader::kDarkOrange));
  EXPECT_FALSE(Marked(13, reader::kDarkOrange));  // dogs
  EXPECT_TRUE(Marked(18, reader::kDarkOrange));
  EXPECT_FALSE(Marked(25, reader::kDarkOrange));  // hotdog
  EXPECT_TRUE(Marked(29, reader::kDarkOrange));
  bool enabled = true, checked = false;
  theApp.m_strScriptOpened = "true";
  view.OnUpdateCommand(ID_MARKLIST_MYWORD, enabled, checked);
  EXPECT_TRUE(checked);
  view.OnCommand(ID_MARKLIST_MYWORD);
  EXPECT_TRUE(theApp.m_strMarkList.empty());
  EXPECT_FALSE(Marked(9, reader::kDarkOrange));
  // A list with no words leaves a count of 0 and divides by nothing.
  view.OnCommand(ID_MARKLIST_GRE);
  EXPECT_EQ(theApp.m_nMarkWordCount, 0);
}

// The bilingual view over the small lesson, its text built.
class ReaderBilingual : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    readertest::FillTable(readertest::Lesson());
    view.SetHost(&host);
    view.resize(600, 300);
    view.FillBilingualText();
  }
  FakeHost host;
  CDoubleLangFormView view;
};

// The playing line moves only when the reader's following moves on: the highlight steps once
// and waits to be woken (the frame wakes it when following moves on and whenever its player is
// told to move; showing the view wakes it).
TEST_F(ReaderBilingual, TheHighlightStepsOncePerWake) {
  view.show();
  EXPECT_TRUE(view.IsTimerRunning(100));  // the new text's first highlight
  view.OnTimer(100);
  EXPECT_TRUE(view.IsTimerSuspended(100));
  theApp.m_nCurrentLine = 2;
  view.WakeHighlight();
  EXPECT_TRUE(view.IsTimerRunning(100));
  view.OnTimer(100);
  int s = 0, e = 0;
  ASSERT_TRUE(view.EntryRange(2, &s, &e));
  EXPECT_EQ(view.TextControl()->textCursor().selectionStart(), s);
  EXPECT_TRUE(view.IsTimerSuspended(100));
  view.hide();
  view.show();
  EXPECT_TRUE(view.IsTimerRunning(100));
}

TEST_F(ReaderBilingual, EntriesAreNumberedAndThePlayingOneIsHighlighted) {
  const QString text = view.TextControl()->toPlainText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("1.Hello there, my friend.\n  你好，我的朋友。\n2.我爱cat")));
  EXPECT_TRUE(view.IsTimerRunning(100));
  for (int line : {0, 2, 3}) {
    theApp.m_nCurrentLine = line;
    view.OnTimer(100);
    int s = 0, e = 0;
    ASSERT_TRUE(view.EntryRange(line, &s, &e));
    const QTextCursor sel = view.TextControl()->textCursor();
    EXPECT_EQ(sel.selectionStart(), s) << line;
    EXPECT_EQ(sel.selectionEnd(), e) << line;
    EXPECT_TRUE(text.mid(s).startsWith(QString::number(line + 1) + '.')) << line;
  }
  // A double click looks the selected word up and opens the dictionary.
  QTextCursor c(view.TextControl()->document());
  c.setPosition(2);
  c.setPosition(7, QTextCursor::KeepAnchor);
  view.TextControl()->setTextCursor(c);
  // The double click's release tells the host that a look-up follows.
  view.show();
  // A character of the word (a blank beside it means no word).
  auto middleOf = [&](int position) { return qmtest::MiddleOfCharacter(view.TextControl(), position); };
  const QPoint at = middleOf(4);
  QTest::mouseDClick(view.TextControl()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(view.TextControl()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.prepared, 1);
  view.TextControl()->setTextCursor(c);
  view.OnTimer(200);
  EXPECT_EQ(host.lookups, std::vector<std::string>{"Hello"});
  EXPECT_TRUE(host.Called("OpenDict"));

  // A double click on the comma after a word looks the word up, not the comma; on a blank,
  // nothing.
  QTest::mouseDClick(view.TextControl()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     middleOf(static_cast<int>(text.indexOf(','))));
  ASSERT_TRUE(view.IsTimerRunning(200));
  view.OnTimer(200);
  EXPECT_EQ(host.lookups.back(), "there");
  QTest::mouseDClick(view.TextControl()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     middleOf(static_cast<int>(text.indexOf(',')) + 1));
  EXPECT_FALSE(view.IsTimerRunning(200));
}

}  // namespace

// Sentence dictation: the sentence builders, the live check, the jump and the play count,
// and the vocabulary manager's commands that open the practice windows.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextEdit>

#include "core/command_ids.h"
#include "dictionary/explorer1.h"
#include "dictionary/wordmanagementview.h"
#include "platform/paths.h"
#include "practice/dictation_rules.h"
#include "practice/exercise_fixture.h"
#include "practice/exercisedlg.h"
#include "practice/exercisesentencedlg.h"
#include "practice/exerhistorydlg.h"

using namespace exercisetest;

namespace {

// The exact lengths matter: the merge cases below use it to build lines of a known number of bytes
// that fall just past the cutting limits.
std::string Repeat(char c, int n) { return std::string(n, c); }

// Each row feeds whole lines in and lists the sentences they should merge into. Every joined line
// brings a blank in front of it, so expected texts start with one, and an empty line still adds
// its own: "", "\"" and "x." give two blanks before the quote. A line without end punctuation
// waits for the next; what is still waiting after the last line is dropped.
TEST(DictationRules, MergedSentences) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> sentences;
  };
  // The lengths are picked around the cuts. 70 + 31 letters give 101, and the next line decides:
  // 31 bytes without a full stop starts a new sentence, the same line with one is still joined. 70
  // + 11 give 81, and there a next line of 52 bytes is kept apart although it ends a sentence.
  const std::string l70 = Repeat('a', 70), l31 = Repeat('b', 30) + "c", l51 = Repeat('d', 51);
  const std::vector<Case> cases = {
      {"end punctuation", {"One.", "Two!", "and", "three?"}, {" One.", " Two!", " and three?"}},
      {"comma before a closing quote", {"He said, \"go,\"", "then left."}, {" He said, \"go,\" then left."}},
      {"closing quote", {"\"Go.\"", "\"Now\""}, {" \"Go.\"", " \"Now\""}},
      {"trailing lines form none", {"Done.", "no end", "still none"}, {" Done."}},
      {"empty line and lone quote end nothing", {"", "\"", "x."}, {"  \" x."}},
      // 101 bytes with a following 31-byte line without end punctuation: cut.
      {"long candidate, long next", {l70, l31, l31, "tail."}, {" " + l70 + " " + l31, " " + l31 + " tail."}},
      {"long candidate, next ends a sentence", {l70, l31, l31 + "."}, {" " + l70 + " " + l31 + " " + l31 + "."}},
      {"over 80 and next over 50", {l70, Repeat('e', 11), l51 + "."}, {" " + l70 + " " + Repeat('e', 11), " " + l51 + "."}},
  };
  for (const Case& c : cases) {
    // The three inputs run in parallel, one entry per line. Only the foreign texts are compared in
    // this loop; the times and the Chinese side are checked after it.
    std::vector<SubtitleLine> table(c.lines.size());
    for (size_t i = 0; i < table.size(); ++i) table[i].starttime = int(i) * 10, table[i].endtime = int(i) * 10 + 5;
    StringArray chinese(c.lines.size(), "中");
    auto got = practice::BuildMergedSentences(c.lines, chinese, table);
    std::vector<std::string> texts;
    for (const auto& s : got) texts.push_back(s.foreign);
    EXPECT_EQ(texts, c.sentences) << c.name;
  }
  // Times: the first line's start and the last line's end.
  std::vector<SubtitleLine> table(3);
  table[0].starttime = 100, table[1].endtime = 900, table[2].starttime = 1000, table[2].endtime = 1500;
  // The line break inside "a\nb" vanishes without leaving a blank, giving " ab c.", while the
  // Chinese lines are joined with a leading blank just like the foreign ones.
  auto s = practice::BuildMergedSentences({"a\nb", "c.", "d."}, {"一", "二", "三"}, table);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].foreign, " ab c.");
  EXPECT_EQ(s[0].chinese, " 一 二");
  EXPECT_EQ(s[0].start, 100);
  EXPECT_EQ(s[0].end, 900);
  // One sentence per foreign line: a Chinese list that is shorter and a time table that is longer
  // do not change the count.
  EXPECT_EQ(practice::BuildLineSentences({"x", "y"}, {"一"}, table).size(), 2u);
}

TEST(DictationRules, LiveCheck) {
  // Positions count UTF-16 units, as a text box does, not bytes or characters: in the row with the
  // emoji it takes units 1 and 2, so the letter after it is marked at 3.
  struct Mark {
    int start, length;
    bool right;
  };
  // Besides the marks, each row gives the text as corrected: case follows the target, and a
  // separator replaces what was typed last in its place, so "Hello " becomes "Hello,". In the
  // paste row only the final x turns into the full stop; the x standing at the blank of "Go now."
  // stays. Completion depends on length alone, so a wrong text as long as the target is complete.
  struct Case {
    const char* name;
    std::string target, typed, text;
    std::vector<Mark> marks;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"right letters", "Hello, world.", "Hel", "Hel", {{0, 1, true}, {1, 1, true}, {2, 1, true}}, false},
      {"a wrong letter", "Hello, world.", "Hex", "Hex", {{0, 1, true}, {1, 1, true}, {2, 1, false}}, false},
      {"case put right", "hello", "hE", "he", {{0, 1, true}, {1, 1, true}}, false},
      {"a separator put in", "Hello, world.", "Hello ", "Hello,", {{3, 1, true}, {4, 1, true}, {5, 1, true}}, false},
      {"only the last three", "abcdef", "xbcde", "xbcde", {{2, 1, true}, {3, 1, true}, {4, 1, true}}, false},
      {"Chinese in place", "我们走", "我门", "我门", {{0, 1, true}, {1, 1, false}}, false},
      {"outside the BMP covers two", "a\xF0\x9F\x8E\x89" "b", "a\xF0\x9F\x8E\x89" "c", "a\xF0\x9F\x8E\x89" "c",
       {{0, 1, true}, {1, 2, true}, {3, 1, false}}, true},
      {"typed past the end", "ab", "abcd", "abcd", {{1, 1, true}, {2, 1, false}, {3, 1, false}}, true},
      {"a paste as long as the target", "Go now.", "xxxxxxx", "xxxxxx.", {{4, 1, false}, {5, 1, false}, {6, 1, true}}, true},
  };
  for (const Case& c : cases) {
    auto r = practice::CheckTypedText(c.target, c.typed);
    EXPECT_EQ(r.text, c.text) << c.name;
    {
      // The fatal check guards the indexing below, since a result with fewer marks would be read
      // past its end. It also ends the whole test, so later rows do not run.
      ASSERT_EQ(r.marks.size(), c.marks.size()) << c.name;
      for (size_t i = 0; i < c.marks.size(); ++i) {
        EXPECT_EQ(r.marks[i].start, c.marks[i].start) << c.name << " " << i;
        EXPECT_EQ(r.marks[i].length, c.marks[i].length) << c.name << " " << i;
        EXPECT_EQ(r.marks[i].right, c.marks[i].right) << c.name << " " << i;
      }
    }
    EXPECT_EQ(r.complete, c.complete) << c.name;
  }
  EXPECT_EQ(practice::CheckTypedText("abc", "").typedLength, 0);
}

// The number is the caret position, and a word counts only when the target has a separator right
// there. In "Hello, world." position 12 is the full stop, so the letters back to the blank give
// "world"; position 3 is a letter, so there is no word yet.
TEST(DictationRules, WordAtCaretAndJumps) {
  const std::vector<std::tuple<std::string, int, std::string>> words = {
      {"Hello, world.", 5, "Hello"},
      {"Hello, world.", 12, "world"},
      {"Hello, world.", 3, ""},     // inside a word
      {"Hello, world", 12, ""},     // nothing after the last word
      {"a,bc.", 4, ",bc"},          // a separator other than a blank stays
      {"don't go", 5, "don't"},     // the apostrophe does not end a word
  };
  for (const auto& [target, l, word] : words) EXPECT_EQ(practice::CurrentWordAtCaret(target, l), word) << target << l;

  using J = practice::JumpChoice;
  // The learner types numbers from 1 while the index starts at 0, so with five sentences "5" gives
  // 4 and "6" is out of range. Empty text, text that is no number and "0" all mean the next
  // sentence.
  const std::vector<std::tuple<std::string, J::Kind, int>> jumps = {
      {"", J::Next, 0}, {"abc", J::Next, 0}, {"0", J::Next, 0}, {" 3", J::To, 2},
      {"5", J::To, 4},  {"6", J::OutOfRange, 0}, {"-1", J::OutOfRange, 0},
  };
  for (const auto& [text, kind, index] : jumps) {
    auto j = practice::ParseJump(text, 5);
    EXPECT_EQ(j.kind, kind) << text;
    // The index has a meaning only for a jump to a sentence, so the other kinds leave it
    // unchecked.
    if (kind == J::To) EXPECT_EQ(j.index, index) << text;
  }
}

// A dictation window over three lines with a player the test drives by hand. Each line ends with
// punctuation, so merged and line-by-line dictation give the same three sentences.
class DictationDlgTest : public ExerciseTest {
 protected:
  // The lesson lines are set once the base fixture is ready and before any dictation starts. The
  // window takes over the player; the raw pointer kept here is valid only while the window holds
  // it.
  void SetUp() override {
    ExerciseTest::SetUp();
    SetLines({{10000, 12000, "Go now.", "走"}, {20000, 21000, "Hello, world.", "你好"}, {30000, 31000, "Bye.", "再见"}});
    dlg = std::make_unique<CExerciseSentenceDlg>();
    auto p = std::make_unique<ScriptedPracticePlayer>();
    player = p.get();
    dlg->SetPlayer(std::move(p));
    dlg->resize(1200, 800);
  }
  // The window goes before the base fixture cleans up, and the player it owns goes with it, so
  // nothing may use the player pointer after this.
  void TearDown() override {
    dlg.reset();
    ExerciseTest::TearDown();
  }
  // Replaces the whole text instead of adding to it, so each call passes everything typed so far.
  // The change signal of the box starts the check, as real typing would.
  void Type(const std::string& text) { dlg->m_editTyping->setPlainText(QString::fromStdString(text)); }
  // Qt reports the format of the character before the cursor, so the cursor is put one place after
  // the character wanted.
  QColor BackgroundAt(QTextEdit* box, int pos) {
    QTextCursor c(box->document());
    c.setPosition(pos + 1);
    return c.charFormat().background().color();
  }
  std::unique_ptr<CExerciseSentenceDlg> dlg;
  ScriptedPracticePlayer* player = nullptr;
};

TEST_F(DictationDlgTest, TypingIsCheckedAndCompletionMovesOn) {
  dlg->StartDictation();
  ASSERT_EQ(dlg->m_nSentenceCount, 3);
  EXPECT_EQ(dlg->m_editCounter->text().toStdString(), "第1句/共3句");
  // Playback starts a quarter of a second before the sentence, at 9750.
  EXPECT_EQ(player->time, 10000 - 250);
  dlg->m_comboReference->setEditText("显示双语");
  // The tick handlers read the combo's current text; calling them directly spares the test from
  // waiting for a timer.
  dlg->OnReferenceTick();
  EXPECT_EQ(dlg->m_editReference->toPlainText().toStdString(), "Go now.\n走");
  Type("gx");
  EXPECT_EQ(dlg->m_editTyping->toPlainText().toStdString(), "Gx");  // the capital put right
  EXPECT_EQ(BackgroundAt(dlg->m_editTyping, 0), QColor(0, 0, 255));
  EXPECT_EQ(BackgroundAt(dlg->m_editTyping, 1), QColor(255, 0, 0));
  // The reference shows how far the typing has got, not whether it is right: position 1 is blue
  // although the x typed there is wrong, and position 2, not yet reached, keeps the plain grey.
  EXPECT_EQ(BackgroundAt(dlg->m_editReference, 1), QColor(0, 0, 255));
  EXPECT_EQ(BackgroundAt(dlg->m_editReference, 2), QColor(238, 238, 238));
  // The word just completed is looked up online (online mode).
  Type("Go");
  // With "Go" typed the caret stands at the blank of "Go now.", which completes the word.
  EXPECT_NE(dlg->m_wndBrowser->LastAddress().find("Go"), std::string::npos);
  // A paste as long as the sentence moves on at once.
  Type("1234567");
  // Seven characters match the length of "Go now.", so being wrong in all of them does not hold
  // the learner back.
  EXPECT_EQ(dlg->m_nCurrent, 1);
  EXPECT_TRUE(dlg->m_editTyping->toPlainText().isEmpty());
  EXPECT_EQ(player->time, 20000 - 250);
  // Past the last sentence: the completion message and the player stops.
  dlg->m_editJump->setText("3");
  dlg->OnJump();
  EXPECT_EQ(dlg->m_nCurrent, 2);
  Type("Bye.");
  // The list holds every box so far, so this also proves that finishing the first sentence and
  // jumping showed none.
  EXPECT_EQ(boxes, (std::vector<std::string>{"所有练习已经完成。"}));
  EXPECT_EQ(theApp.m_strMsgText, "所有练习已经完成。");
  EXPECT_EQ(player->state, 5);
}

TEST_F(DictationDlgTest, JumpsPlayCountsAndCombos) {
  dlg->StartDictationByLine();
  // An out-of-range number only tells the range.
  dlg->m_editJump->setText("4");
  dlg->OnJump();
  // The range starts at 0, not 1, because 0 is accepted as "next".
  EXPECT_EQ(boxes, (std::vector<std::string>{"输入的数字应在[0,3]之间"}));
  EXPECT_EQ(dlg->m_nCurrent, 0);
  // 0 goes on to the next sentence.
  dlg->m_editJump->setText("0");
  dlg->OnJump();
  EXPECT_EQ(dlg->m_nCurrent, 1);

  // "播放2次": the sentence plays twice, then pauses.
  dlg->m_comboPlayTimes->setEditText("播放2次");
  dlg->OnPlayTimesTick();
  EXPECT_EQ(dlg->m_nPlaysLeft, 2);
  // A sentence counts as played 100 ms after its subtitle end, here at 21100. The first tick there
  // seeks back to 19750 and keeps playing; the second uses up the last play, pauses and stops the
  // watch timer.
  const std::int64_t end = 21000 + 100;
  player->time = end;
  dlg->OnSentenceWatchTick();
  EXPECT_EQ(player->time, 20000 - 250);
  EXPECT_EQ(player->state, 3);
  player->time = end;
  dlg->OnSentenceWatchTick();
  EXPECT_EQ(player->state, 4);
  EXPECT_FALSE(dlg->IsTimerRunning(CExerciseSentenceDlg::kTimerSentenceWatch));

  // Unknown combo texts go back to the defaults.
  dlg->m_comboPlayTimes->setEditText("播放9次");
  dlg->OnPlayTimesTick();
  EXPECT_EQ(dlg->m_comboPlayTimes->currentText().toStdString(), "循环播放");
  // Looping is held as a play count of 100.
  EXPECT_EQ(dlg->m_nPlayTimes, 100);
  dlg->m_comboReference->setEditText("abc");
  dlg->OnReferenceTick();
  EXPECT_EQ(dlg->m_comboReference->currentText().toStdString(), "不显示");
  EXPECT_EQ(dlg->m_nReferenceMode, 1);

  // Pause (Ctrl+Space in the typing box) and resume: the sentence again from its start.
  QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
  // The event is delivered before the call returns, so its effects can be checked at once.
  QApplication::sendEvent(dlg->m_editTyping, &ctrlSpace);
  EXPECT_EQ(dlg->m_bPaused, 1);
  EXPECT_EQ(player->state, 4);
  // Paused, the sentence's watch sleeps; resumed, it watches again.
  EXPECT_FALSE(dlg->IsTimerRunning(CExerciseSentenceDlg::kTimerSentenceWatch));
  dlg->OnPlayPause();
  EXPECT_EQ(dlg->m_bPaused, 0);
  EXPECT_EQ(player->time, 20000 - 250);
  EXPECT_TRUE(dlg->IsTimerRunning(CExerciseSentenceDlg::kTimerSentenceWatch));
  // A pause from outside the window's steps ends the watch at its next tick.
  player->state = 4;
  dlg->OnSentenceWatchTick();
  EXPECT_FALSE(dlg->IsTimerRunning(CExerciseSentenceDlg::kTimerSentenceWatch));
}

// The only line has no end punctuation, so no sentence is built. The learner gets the message and
// the player is not touched.
TEST_F(ExerciseTest, NoSentencesNoDictation) {
  SetLines({{0, 1, "no end", ""}});
  CExerciseSentenceDlg dlg;
  auto p = std::make_unique<ScriptedPracticePlayer>();
  auto* player = p.get();
  dlg.SetPlayer(std::move(p));
  dlg.StartDictation();
  EXPECT_EQ(theApp.m_strMsgText, "没有相关练习！");
  EXPECT_TRUE(player->calls().empty());
}

TEST_F(ExerciseTest, TheViewsCommandsOpenThePracticeWindows) {
  CWordManagementView view;
  platform::CmdUI ui(ID_EXERCISE_COLLEGE4);
  // An empty value here disables the dictation command; "true" enables all four commands tested
  // below.
  theApp.m_strLatinText.clear();
  ASSERT_TRUE(view.OnUpdateCommand(ID_EXERCISE_COLLEGE4, ui));
  EXPECT_FALSE(ui.enabled);
  theApp.m_strLatinText = "true";
  struct Rule {
    unsigned id;
    int checkedForWord, checkedForSentence;
  };
  // The check mark follows the current exercise kind: only the command of that kind carries it,
  // and the generate and history commands are unchecked under both.
  for (const Rule& r : {Rule{ID_GENERATEEXERCISE, 0, 0}, Rule{ID_EXER_LISTENINGSENTENCE, 1, 0},
                        Rule{ID_EXERCISE_COLLEGE4, 0, 1}, Rule{ID_CHECKHISTORY, 0, 0}}) {
    for (const char* kind : {"ListeningWord", "ListeningSentence"}) {
      theApp.m_strExerciseKind = kind;
      // A fresh object for each query keeps a check mark from the previous one out of the result.
      platform::CmdUI u(r.id);
      ASSERT_TRUE(view.OnUpdateCommand(r.id, u)) << r.id;
      EXPECT_TRUE(u.enabled) << r.id;
      EXPECT_EQ(u.check, std::string(kind) == "ListeningWord" ? r.checkedForWord : r.checkedForSentence) << r.id;
    }
  }

  SetLines({{0, 1, "Go now.", "走"}});
  ASSERT_TRUE(view.OnCommand(ID_EXERCISE_COLLEGE4));
  EXPECT_EQ(theApp.m_strExerciseKind, "ListeningSentence");
  ASSERT_TRUE(view.m_dlgSentenceExercise);
  EXPECT_EQ(theApp.m_strSentenceExerciseShown, "true");
  EXPECT_TRUE(view.m_dlgSentenceExercise->isVisible());
  EXPECT_EQ(view.m_dlgSentenceExercise->windowTitle().toStdString(), "整句听写练习");
  view.m_dlgSentenceExercise->close();

  MakeBook({"walk"});
  theApp.m_strDataFile = home + "Media/talk.srt";
  theApp.m_arrExerciseWords = {"walk"};
  // The word exercise needs its parts to agree: "walk" is in the book, among the exercise words
  // and in the second line.
  SetLines({{0, 900, "Hello.", ""}, {1000, 1900, "I walk.", ""}});
  ASSERT_TRUE(view.OnCommand(ID_EXER_LISTENINGSENTENCE));
  EXPECT_EQ(theApp.m_strExerciseKind, "ListeningWord");
  ASSERT_TRUE(view.m_dlgExercise);
  EXPECT_TRUE(view.m_dlgExercise->isVisible());
  EXPECT_EQ(view.m_dlgExercise->windowTitle().toStdString(), "单词练习");
  EXPECT_TRUE(theApp.m_strMsgText.empty());
  CExerciseDlg* first = view.m_dlgExercise.get();
  ASSERT_TRUE(view.OnCommand(ID_GENERATEEXERCISE));
  EXPECT_EQ(view.m_dlgExercise.get(), first);  // created once
  EXPECT_TRUE(view.m_dlgExercise->isVisible());
  view.m_dlgExercise->close();

  ASSERT_TRUE(view.OnCommand(ID_CHECKHISTORY));
  ASSERT_TRUE(view.m_dlgHistory);
  EXPECT_TRUE(view.m_dlgHistory->isVisible());
  EXPECT_EQ(view.m_dlgHistory->windowTitle().toStdString(), "做题履历");
  view.m_dlgHistory->close();
}

// Without a question no practice window opens, and one still open from an earlier exercise
// closes: the learner reads "没有相关练习！" in the frame, never an empty window.
TEST_F(ExerciseTest, NoQuestionNoWindow) {
  // One view serves all rows, so a window opened by one row is still there for the next. That
  // makes the order count: the second row must close the word window of the first, and the last
  // row the dictation window of the fourth.
  CWordManagementView view;
  theApp.m_strDataFile = home + "Media/talk.srt";
  theApp.m_arrExerciseWords = {"walk"};
  struct Case {
    const char* what;
    std::vector<std::string> book;
    std::vector<Line> lines;
    unsigned command;
    bool opens;
  };
  const Case cases[] = {
      {"words: a book word of the lesson", {"walk"}, {{0, 900, "Hello.", ""}, {1000, 1900, "I walk.", ""}},
       ID_EXER_LISTENINGSENTENCE, true},
      {"words: an empty book", {}, {{0, 900, "Hello.", ""}, {1000, 1900, "I walk.", ""}}, ID_GENERATEEXERCISE, false},
      {"words: book words not in the lesson", {"river"}, {{0, 900, "Hello.", ""}, {1000, 1900, "I walk.", ""}},
       ID_GENERATEEXERCISE, false},
      {"dictation: a sentence", {}, {{0, 1000, "Go now.", "走"}}, ID_EXERCISE_COLLEGE4, true},
      {"dictation: none", {}, {{0, 1, "no end", ""}}, ID_EXERCISE_COLLEGE4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The book of the previous row must be gone, or a row with an empty book could still find
    // "walk" in it.
    platform::RemoveFile(theApp.m_strEngWordBook);
    MakeBook(c.book);
    SetLines(c.lines);
    theApp.m_strExerciseReady.clear();  // as a new media leaves them
    theApp.m_strDictationReady.clear();
    theApp.m_strMsgText.clear();
    // The command counts as handled even when no window opens; only the window and the message
    // tell the two outcomes apart.
    ASSERT_TRUE(view.OnCommand(c.command));
    QWidget* w = c.command == ID_EXERCISE_COLLEGE4 ? static_cast<QWidget*>(view.m_dlgSentenceExercise.get())
                                                   : static_cast<QWidget*>(view.m_dlgExercise.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->isVisible(), c.opens);
    EXPECT_EQ(theApp.m_strMsgText, c.opens ? "" : "没有相关练习！");
  }
  // Each row looks only at its own window, so this final pass over all top-level windows catches
  // one left open by the other kind of exercise.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

}  // namespace

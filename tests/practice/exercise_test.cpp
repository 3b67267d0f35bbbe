// The word exercise: generation from the book and the lesson, the window with a scripted
// player, the hand-in and the history on a real practice database.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <tuple>

#include "controls/colorbutton.h"
#include "dictionary/explorer1.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "practice/exercise_fixture.h"
#include "practice/exercisedlg.h"
#include "practice/exerhistorydlg.h"
#include "practice/practice_host.h"
#include "practice/practice_lookup.h"
#include "subtitles/reader_text.h"

using namespace exercisetest;

namespace {

class ExerciseDlgTest : public ExerciseTest {
 protected:
  void SetUp() override {
    ExerciseTest::SetUp();
    dlg = std::make_unique<CExerciseDlg>();
    auto p = std::make_unique<ScriptedPracticePlayer>();
    player = p.get();
    dlg->SetPlayer(std::move(p));
    dlg->resize(1200, 800);
    dlg->m_clock = [] { return QDateTime(QDate(2014, 10, 5), QTime(9, 5, 7)); };
  }
  void TearDown() override {
    dlg.reset();
    ExerciseTest::TearDown();
  }
  // n questions "word<k>" without generation.
  void GiveQuestions(int n) {
    dlg->m_questions.clear();
    for (int k = 0; k < n; ++k)
      dlg->m_questions.push_back({"word" + std::to_string(k), " a (      ) line", " 一行", 1000 * (k + 1), 1000 * (k + 1) + 500});
    dlg->m_strAnswers.assign(n, "");
    dlg->StartExercise();
  }
  void Type(const std::string& text) { dlg->m_editAnswer->setText(QString::fromStdString(text)); }
  std::vector<std::string> Keywords() const {
    std::vector<std::string> k;
    for (const auto& q : dlg->m_questions) k.push_back(q.keyword);
    return k;
  }
  std::unique_ptr<CExerciseDlg> dlg;
  ScriptedPracticePlayer* player = nullptr;
};

// The lesson's lines: a keyword only in the first line, one in the first line and a later
// one, one found only in lower case, one
// inside a longer word, parentheses, an apostrophe, Chinese and a character outside the BMP.
void LessonLines() {
  SetLines({{0, 900, "Hello there, my river", "你好"},
            {1000, 1900, "I walk to school (every day).", "我(每天)走路上学"},
            {2000, 2900, "The river is wide.", "河很宽"},
            {3000, 3900, "See you on monday.", "星期一见"},
            {4000, 4900, "The art of the start.", "开始的艺术"},
            {5000, 5900, "I don't know.", "我不知道"},
            {6000, 6900, "He went home.", "他回家了"},
            {7000, 7900, "She \xF0\x9F\x8E\x89 goes there.", "她去那里"},
            {8000, 8900, "They are going.", "他们要去"}});
}

TEST_F(ExerciseDlgTest, GenerationFromTheLessonMakesTheQuestionsTheRulesAllow) {
  LessonLines();
  MakeBook({"walk", "river", "monday", "art", "don*t", "go", "a", "bank", "my"});
  MakeLesson({{"walk", "(walk:1:2)"},
              {"river", "(river:0:5)"},
              {"my", "(my:0:3)"},
              {"monday", "(Monday:3:0)"},
              {"art", "(art:4:0)"},
              {"don*t", "(don*t:5:2)"},
              {"go", "(went:6:2) (gone) (goes:7:1) (going:8"},
              {"a", "(a:1:1)"}});
  dlg->GenerateExercise();

  EXPECT_EQ(Keywords(), (std::vector<std::string>{"walk", "river", "art", "don't", "went", "goes"}));
  EXPECT_EQ(theApp.m_nMarkWordCount, 9);  // walk river my Monday art don*t went "" goes
  const auto& q = dlg->m_questions;
  EXPECT_EQ(q[0].cloze, " I (      ) to school  every day .");
  EXPECT_EQ(q[0].chinese, " 我 每天 走路上学");
  EXPECT_EQ(q[0].start, 1000);
  // The first line's word is asked where it comes next.
  EXPECT_EQ(q[1].cloze, " The (      ) is wide.");
  EXPECT_EQ(q[2].cloze, " The (      ) of the start.");  // not inside a longer word
  EXPECT_EQ(q[3].cloze, " I (      ) know.");
  EXPECT_EQ(q[5].cloze, " She \xF0\x9F\x8E\x89 (      ) there.");
  EXPECT_EQ(dlg->m_nQuestionCount, 6);
  EXPECT_TRUE(theApp.m_strMsgText.empty());

  // A form no line holds as written (only "monday") gets no row, nor one only in line 0 (a
  // row's 0 means no line); one also found later keeps its later lines.
  auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadOnly);
  EXPECT_FALSE(db->Query("select * from EXERCISE where strkeyword = 'Monday';")->RowCount());
  EXPECT_FALSE(db->Query("select * from EXERCISE where strkeyword = 'my';")->RowCount());
  auto river = db->Query("select ikeyline1, ikeyline2 from EXERCISE where strkeyword = 'river';");
  ASSERT_EQ(river->RowCount(), 1u);
  EXPECT_EQ(river->Text(0, 0), "2");
  EXPECT_EQ(river->Text(0, 1), "0");
  auto rows = db->Query("select ikeyline1, ikeyline2 from EXERCISE where strkeyword = 'walk';");
  ASSERT_EQ(rows->RowCount(), 1u);
  EXPECT_EQ(rows->Text(0, 0), "1");
  EXPECT_EQ(rows->Text(0, 1), "0");
}

TEST_F(ExerciseDlgTest, WithoutQuestionsTheLearnerIsToldAndStaleRowsAreSkipped) {
  // A previous generation of a longer media left a row for line 50.
  {
    auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadWrite);
    ASSERT_TRUE(db->Exec("insert into EXERCISE values('walk', 50, 0, 0, 0, 0, 0);"));
  }
  // "walk" in the first line too: asked in the next line that holds it; "Hello" only there.
  SetLines({{0, 900, "Hello, I walk.", ""}, {1000, 1900, "I walk.", ""}});
  // No book: no table is rebuilt, the old one is read.
  theApp.m_strDataFile = home + "Media/talk.srt";
  dlg->GenerateExercise();
  EXPECT_TRUE(dlg->m_questions.empty());
  EXPECT_EQ(theApp.m_strMsgText, "没有相关练习！");
  EXPECT_EQ(theApp.m_nMsgKind, 2);

  // English material without a lesson: the book's words that are words of the unit.
  MakeBook({"walk", "run"});
  theApp.m_arrExerciseWords = {"walk"};
  dlg->GenerateExercise();
  EXPECT_EQ(Keywords(), (std::vector<std::string>{"walk"}));
  // Other material: the unit's words, first line holding each.
  theApp.m_arrExerciseWords = {"Hello", "walk"};
  dlg->GenerateExerciseFromWordList();
  EXPECT_EQ(Keywords(), (std::vector<std::string>{"walk"}));
}

TEST_F(ExerciseDlgTest, ManyLinesAndMatchesAreSizedByContent) {
  std::vector<Line> lines;
  for (int i = 0; i < 3500; ++i)
    lines.push_back({i * 1000, i * 1000 + 900, (i >= 10 && i % 20 == 10) ? "a needle here" : "hay and straw", ""});
  SetLines(lines);
  dlg->BuildSearchText();
  const auto found = dlg->FindKeywordLines("needle");
  ASSERT_EQ(found.size(), 175u);
  EXPECT_EQ(found.front(), 10);
  EXPECT_EQ(found.back(), 3490);
  MakeBook({"needle"});
  theApp.m_arrExerciseWords = {"needle"};
  theApp.m_strDataFile.clear();
  dlg->BuildExerciseTable();
  auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadOnly);
  auto row = db->Query("select * from EXERCISE;");
  ASSERT_EQ(row->RowCount(), 1u);
  EXPECT_EQ(row->rows[0], (std::vector<std::optional<std::string>>{"needle", "10", "30", "50", "70", "90", "110"}));
}

TEST_F(ExerciseDlgTest, TheSearchTextIsBuiltOncePerMedia) {
  MakeBook({"walk"});
  theApp.m_arrExerciseWords = {"walk"};
  SetLines({{0, 1, "x", ""}, {0, 1, "I walk.", ""}});
  dlg->GenerateExercise();
  ASSERT_EQ(dlg->m_questions.size(), 1u);
  // The same media again: the lines kept from the first build.
  SetLines({{0, 1, "x", ""}, {0, 1, "y", ""}, {0, 1, "We walk.", ""}});
  dlg->GenerateExercise();
  EXPECT_EQ(dlg->m_lines.lineTexts.size(), 2u);
  // A new media clears the flag: built again.
  theApp.m_strExerciseReady.clear();
  dlg->GenerateExercise();
  EXPECT_EQ(dlg->m_lines.lineTexts.size(), 3u);
  EXPECT_EQ(dlg->m_questions.at(0).cloze, " We (      ).");
}

TEST_F(ExerciseDlgTest, WholeWordSearchCases) {
  SetLines({{0, 1, "abc abc", ""},
            {0, 1, "Walking walk WALK walk-in", ""},
            {0, 1, "x\xF0\x9F\x8E\x89walk \xE4\xB8\xADwalk", ""},
            {0, 1, "ice-cream and 'em", ""}});
  dlg->BuildSearchText();
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      // A symbol is no letter, a Chinese character is: only the first "walk" of line 2.
      {"walk", {1, 1, 1, 2}},
      {"ice-cream", {3}},
      {"cream", {3}},
      {"'em", {3}},
      {"abc", {0}},  // the first one lies before the fifth character
      {"", {}},
  };
  for (const auto& [keyword, lines] : cases) EXPECT_EQ(dlg->FindKeywordLines(keyword), lines) << keyword;
}

// The blank stands where the keyword stands as a whole word, as written, in the first line
// that holds it so; other material (Japanese) blanks it wherever it occurs.
TEST_F(ExerciseDlgTest, ClozeCases) {
  struct Case {
    const char* word;
    std::vector<std::string> lines;  // line 0 asks nothing
    bool japanese;
    const char* cloze;  // nullptr: no question
  };
  const Case cases[] = {
      {"and", {"Title", "For man holds in his mortal hands the power to abolish poverty and all forms."}, false,
       " For man holds in his mortal hands the power to abolish poverty (      ) all forms."},
      {"nation", {"Title", "Nation after Nation.", "Let every nation know"}, false, " Let every (      ) know"},
      {"nation", {"Title", "One Nation to another nation, nation-wide."}, false,
       " One Nation to another (      ), (      )-wide."},
      {"Nation", {"Title", "Let every nation know"}, false, nullptr},
      {"art", {"Title", "The start."}, false, nullptr},
      {"don*t", {"Title", "I don't know what don'ts are."}, false, " I (      ) know what don'ts are."},
      {"walk", {"Title", "\xE4\xB8\xADwalk walk walker"}, false, " \xE4\xB8\xADwalk (      ) walker"},
      {"walk", {"Title", "walk", "I walk."}, false, " (      )"},
      {"\xE9\xA3\x9F\xE3\x81\xB9", {"Title", "\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94\xE3\x82\x92\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\xBE\xE3\x81\x99"},
       true, " \xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94\xE3\x82\x92(      )\xE3\x81\xBE\xE3\x81\x99"},
  };
  theApp.m_strDataFile = home + "Media/talk.srt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<Line> lines;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      lines.push_back({static_cast<int>(i) * 1000, static_cast<int>(i) * 1000 + 900, c.lines[i], ""});
    SetLines(lines);
    theApp.m_strExerciseReady.clear();  // a new media
    platform::RemoveFile(theApp.m_strEngWordBook);
    MakeBook({c.word});
    theApp.m_arrExerciseWords = {c.word};
    if (c.japanese)
      dlg->GenerateExerciseFromWordList();
    else
      dlg->GenerateExercise();
    if (!c.cloze) {
      EXPECT_TRUE(dlg->m_questions.empty());
      continue;
    }
    ASSERT_EQ(dlg->m_questions.size(), 1u);
    EXPECT_EQ(dlg->m_questions[0].keyword, practice::ShownKeyword(c.word));
    EXPECT_EQ(dlg->m_questions[0].cloze, c.cloze);
  }
}

TEST(ExerciseRules, WholeWordsAsWritten) {
  const std::vector<std::tuple<std::string, std::string, std::vector<std::size_t>>> cases = {
      {"hands and sand, and", "and", {6, 16}},
      {"And and AND", "and", {4}},
      {"\xE4\xB8\xAD" "and and", "and", {7}},        // a Chinese character is a letter
      {"\xF0\x9F\x8E\x89" "and", "and", {4}},       // a symbol is not
      {"\xFF" "and\xE4", "and", {1}},                // broken sequences are no letters
      {"\xB8" "and" "\xB8\xB8\xB8\xB8", "and", {1}},  // nor are stray continuation bytes
      {"don't don'ts", "don't", {0}},
      {"aaa", "aa", {}},
      {"x", "", {}},
  };
  for (const auto& [text, keyword, at] : cases) EXPECT_EQ(practice::WholeWordsAsWritten(text, keyword), at) << text;
}

TEST(ExerciseRules, ProgressTexts) {
  EXPECT_EQ(practice::ProgressText(1, 4, false), "正在载入习题......25%");
  EXPECT_EQ(practice::ProgressText(200, 200, false), "正在载入习题......100%");
  EXPECT_EQ(practice::ProgressText(2, 201, false), "数据量较大，程序可能暂时没有反应，请不要关闭程序......0%");
  EXPECT_EQ(practice::ProgressText(50, 101, true), "数据量较大，程序可能暂时没有反应，请不要关闭程序......49%");
}

TEST_F(ExerciseDlgTest, TheWindowOpensOnQuestionOneAndPlaysItOnceShown) {
  GiveQuestions(3);
  // Started while hidden: question 1 stands in the box, current, and nothing plays yet.
  EXPECT_EQ(dlg->m_editQuestion->toPlainText().toStdString(), " a (      ) line\n 一行\n");
  EXPECT_EQ(dlg->m_nSelectedButton, CExerciseDlg::IDC_QUESTION_FIRST);
  EXPECT_EQ(dlg->m_btnQuestions[0]->FaceColor(), RGB(0, 0, 255));
  EXPECT_FALSE(dlg->m_btnPrev->isEnabled());
  EXPECT_TRUE(dlg->m_btnNext->isEnabled());
  EXPECT_FALSE(dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch));
  EXPECT_EQ(std::count(player->calls().begin(), player->calls().end(), "Play"), 0);
  // On screen, its stretch plays.
  dlg->PlayFirstQuestion();
  EXPECT_EQ(std::count(player->calls().begin(), player->calls().end(), "Play"), 1);
  EXPECT_TRUE(dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch));
  // The window manager's maximize (a resize) on screen lays the window out again: the media
  // is not opened again under the playing question, and nothing plays a second time.
  const auto opens = [&] {
    return std::count_if(player->calls().begin(), player->calls().end(),
                         [](const std::string& c) { return c.rfind("OpenFile", 0) == 0; });
  };
  const auto opened = opens();
  dlg->show();
  QResizeEvent resized(QSize(900, 700), dlg->size());
  QApplication::sendEvent(dlg.get(), &resized);
  EXPECT_EQ(std::count(player->calls().begin(), player->calls().end(), "Play"), 1);
  EXPECT_EQ(opens(), opened);
  EXPECT_TRUE(dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch));
  EXPECT_EQ(dlg->m_wndVideo->width(), (dlg->width() - 20) / 2);
  dlg->hide();
  // An answer typed at once is question 1's.
  Type("word0");
  dlg->OnAnswerEnter();
  EXPECT_EQ(dlg->m_strAnswers[0], "word0");
}

TEST_F(ExerciseDlgTest, AnswersAndNavigation) {
  GiveQuestions(3);
  dlg->ShowQuestion(CExerciseDlg::IDC_QUESTION_FIRST);
  // One character is not stored; the next Enter moves on all the same.
  Type("a");
  dlg->OnAnswerEnter();
  EXPECT_EQ(dlg->m_strAnswers[0], "");
  EXPECT_EQ(dlg->m_nCurrent, 1);
  Type("  word1 ");
  dlg->OnAnswerEnter();
  EXPECT_EQ(dlg->m_strAnswers[1], "word1");
  // Enter on the last question goes back to the first.
  Type("word2");
  dlg->OnAnswerEnter();
  EXPECT_EQ(dlg->m_strAnswers[2], "word2");
  EXPECT_EQ(dlg->m_nCurrent, 0);
  EXPECT_EQ(dlg->m_btnQuestions[2]->FaceColor(), RGB(0, 119, 0));
  EXPECT_EQ(dlg->m_btnQuestions[0]->FaceColor(), RGB(0, 0, 255));
  // Previous at the first and next at the last do not wrap.
  dlg->OnPrevQuestion();
  EXPECT_EQ(dlg->m_nCurrent, 0);
  EXPECT_FALSE(dlg->m_btnPrev->isEnabled());
  dlg->OnNextQuestion();
  dlg->OnNextQuestion();
  dlg->OnNextQuestion();
  EXPECT_EQ(dlg->m_nCurrent, 2);
  EXPECT_FALSE(dlg->m_btnNext->isEnabled());
  // A question button drops what was typed.
  Type("typed");
  dlg->OnQuestionButton(CExerciseDlg::IDC_QUESTION_FIRST);
  EXPECT_EQ(dlg->m_strAnswers[2], "word2");
  EXPECT_EQ(dlg->m_nCurrent, 0);
  EXPECT_TRUE(dlg->m_editAnswer->text().isEmpty());
}

TEST_F(ExerciseDlgTest, SixtyButtonsAndTheQuestionsStretch) {
  GiveQuestions(75);
  EXPECT_EQ(dlg->m_nQuestionCount, 60);
  int shown = 0;
  for (auto* b : dlg->m_btnQuestions) shown += b->isVisibleTo(dlg.get());
  EXPECT_EQ(shown, 60);
  EXPECT_EQ(dlg->m_btnQuestions[59]->geometry(), QRect(10 + 40 * 19, 10 + 40 * 2, 30, 30));
  dlg->ShowQuestion(CExerciseDlg::IDC_QUESTION_FIRST + 74);  // no button, no question: the first stays
  EXPECT_EQ(dlg->m_nSelectedButton, CExerciseDlg::IDC_QUESTION_FIRST);

  theApp.m_nSubtitleOffset = 30;
  player->slowStart = true;  // the first seek after Play is dropped
  dlg->ShowQuestion(CExerciseDlg::IDC_QUESTION_FIRST + 2);  // 3000 .. 3500 ms
  const std::int64_t start = 3000 - 250 + 30, end = 3500 + 250 + 30;
  EXPECT_EQ(dlg->m_nPlayEnd, end);
  EXPECT_EQ(dlg->TimerInterval(CExerciseDlg::kTimerPlayWatch), 100);
  EXPECT_EQ(dlg->m_editQuestion->toPlainText().toStdString(), " a (      ) line\n 一行\n");
  player->state = 3;  // the engine is playing now: the seek is given again
  dlg->OnPlayWatchTick();
  EXPECT_EQ(player->time, start);
  player->time = end - 1;
  dlg->OnPlayWatchTick();
  EXPECT_EQ(player->state, 3);
  player->time = end;
  dlg->OnPlayWatchTick();
  EXPECT_EQ(player->state, 4);
  EXPECT_FALSE(dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch));
  // The close box stops the player; Esc does not close.
  dlg->show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dlg.get(), &esc);
  EXPECT_TRUE(dlg->isVisible());
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(player->state, 5);
}

TEST_F(ExerciseDlgTest, HandInMarksShowsTheScoreAndWritesOneHistoryRow) {
  GiveQuestions(7);
  dlg->m_questions[0].keyword = "don't";
  dlg->m_strAnswers = {"don't", "word1", "word2", "WORD3", "", "wrong", ""};
  dlg->OnHandIn();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(dlg->m_nRightCount, 3);
  EXPECT_EQ(dlg->m_editFeedback->toPlainText().toStdString(), "当前共有7题,您答对了其中的3题,您的答题正确率是：42%  。");
  EXPECT_FALSE(dlg->m_btnHandIn->isEnabled());
  EXPECT_EQ(dlg->m_btnQuestions[3]->FaceColor(), RGB(255, 0, 0));  // case differs: wrong
  EXPECT_EQ(dlg->m_btnQuestions[1]->FaceColor(), RGB(0, 119, 0));

  // After the hand-in each question shows its answer and the verdict.
  const std::vector<std::pair<int, std::string>> feedback = {
      {1, "正确答案是：word1，您提交的答案是：( word1 )，答对了！"},
      {4, "正确答案是：word4，您提交的答案是：( 空白 )，答错了！"},
      {5, "正确答案是：word5，您提交的答案是：( wrong )，答错了！"},
  };
  for (const auto& [k, line] : feedback) {
    dlg->ShowQuestion(CExerciseDlg::IDC_QUESTION_FIRST + k);
    EXPECT_EQ(dlg->m_editFeedback->toPlainText().toStdString(), line);
    EXPECT_EQ(dlg->m_editQuestion->toPlainText().toStdString(), " a (word" + std::to_string(k) + ") line\n 一行\n");
    EXPECT_NE(dlg->m_wndBrowser->LastAddress().find("word" + std::to_string(k)), std::string::npos);
  }
  EXPECT_FALSE(dlg->m_editAnswer->isEnabled());

  auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadOnly);
  auto row = db->Query("select * from EXERCISEHISTORY;");
  ASSERT_EQ(row->RowCount(), 1u);
  EXPECT_EQ(row->rows[0], (std::vector<std::optional<std::string>>{"1", "2014-10-5  9:5:7", "talk.mp4",
                                                                    theApp.m_strMediaFile, "", " a (      ) line",
                                                                    " 一行", "don*t", "don*t", "42", "7", "", ""}));
}

TEST_F(ExerciseDlgTest, AHandInWithoutQuestionsWritesNothing) {
  GiveQuestions(0);
  dlg->OnHandIn();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_TRUE(theApp.m_strExerciseSubmitted.empty());
  auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadOnly);
  EXPECT_EQ(db->Query("select * from EXERCISEHISTORY;")->RowCount(), 0u);
}

class HistoryTest : public ExerciseTest {};

TEST_F(HistoryTest, RowsAreKeyedListedAndDeleted) {
  auto add = [](const std::string& media, int score) {
    practice::HistoryRecord r;
    r.time = "2014-10-5  9:5:7";
    r.mediaName = media;
    r.score = score;
    r.count = 10;
    EXPECT_TRUE(practice::AddHistoryRow(theApp.m_strExerciseDb, r));
  };
  // Twelve rows: keys are numbers, so the tenth and later keep counting.
  for (int i = 0; i < 10; ++i) add("b.mp4", i);
  add("a's talk.mp4", 50);
  add("c.mp4", 60);
  auto db = platform::Database::Open(theApp.m_strExerciseDb, platform::DbOpen::ReadOnly);
  EXPECT_EQ(db->Query("select max(linecnt), count(distinct linecnt) from EXERCISEHISTORY;")->rows[0],
            (std::vector<std::optional<std::string>>{"12", "12"}));
  EXPECT_EQ(db->Query("select strvedioname from EXERCISEHISTORY where linecnt = 11;")->Text(0, 0), "a*s talk.mp4");

  CExerHistoryDlg dlg;
  dlg.LoadHistory();
  ASSERT_EQ(dlg.m_list->topLevelItemCount(), 12);
  EXPECT_EQ(dlg.m_list->topLevelItem(0)->text(1).toStdString(), "a's talk.mp4");
  EXPECT_EQ(dlg.m_list->topLevelItem(0)->text(4).toStdString(), "50");
  EXPECT_EQ(dlg.m_list->topLevelItem(0)->text(2).toStdString(), "2014-10-5  9:5:7");
  EXPECT_EQ(dlg.m_list->topLevelItem(1)->text(1).toStdString(), "b.mp4");
  EXPECT_EQ(dlg.m_list->topLevelItem(11)->text(1).toStdString(), "c.mp4");

  // Two selected rows go, exactly those.
  dlg.m_list->topLevelItem(0)->setSelected(true);
  dlg.m_list->topLevelItem(11)->setSelected(true);
  dlg.OnDeleteHistory();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(dlg.m_list->topLevelItemCount(), 10);
  EXPECT_EQ(db->Query("select count(*) from EXERCISEHISTORY where linecnt in (11, 12);")->Text(0, 0), "0");
  // Nothing selected: nothing happens.
  dlg.OnDeleteHistory();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(dlg.m_list->topLevelItemCount(), 10);
}

TEST_F(HistoryTest, AMissingTableIsCreatedAndAMissingFileListsNothing) {
  qmtest::MakeDatabase(theApp.m_strExerciseDb + ".other", "create table EXERCISE(strkeyword text);");
  theApp.m_strExerciseDb += ".other";
  practice::HistoryRecord r;
  r.mediaName = "m.mp4";
  r.count = 1;
  EXPECT_TRUE(practice::AddHistoryRow(theApp.m_strExerciseDb, r));
  auto rows = practice::LoadHistoryRows(theApp.m_strExerciseDb);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "1");
  EXPECT_TRUE(practice::LoadHistoryRows(home + "missing.script").empty());

  // A table whose keys are text: the next key still follows the largest number.
  std::string sql =
      "create table EXERCISEHISTORY(linecnt text, strtime text, strvedioname text, strvediopath text, strlervel text, "
      "strengtxt text, strchntxt text, stranswer text, strmyanswer text, strscore text, exernum text, tmpstr1 text, "
      "tmpstr2 text);";
  for (int i = 1; i <= 10; ++i)
    sql += "insert into EXERCISEHISTORY values('" + std::to_string(i) + "','','m','','','','','','','0','1','','');";
  qmtest::MakeDatabase(home + "old.script", sql);
  EXPECT_TRUE(practice::AddHistoryRow(home + "old.script", r));
  auto keys = practice::LoadHistoryRows(home + "old.script");
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys.back().key, "11");  // the last row the query returned goes to the bottom
  EXPECT_FALSE(platform::FileExists(home + "missing.script"));
}

// The practice windows look words up through their host: in the local mode the word page
// when the host's dictionary pane has the word, the online dictionary after a miss or when
// there is no host; a selection is looked up for its page alone.
TEST_F(ExerciseTest, LookUpsGoThroughTheHost) {
  struct ScriptedHost : PracticeHost {
    std::vector<std::string> asked;
    bool LookupWord(const std::string& word) override {
      asked.push_back(word);
      return word == "apple";
    }
    IFramePlayer* MainPlayer() override { return nullptr; }
    ISecondPlayer* SecondPlayer() override { return nullptr; }
    void ShowPlayerPane() override {}
  } host;
  theApp.m_strDictMode = "OnWordHome";
  CExplorer1 browser;
  struct {
    PracticeHost* host;
    const char* word;
    bool japanese;
    std::string went;
  } cases[] = {{&host, "apple", false, theApp.m_strWordHtmlFile},
               {&host, "pear", false, reader::EnglishDictionaryUrl("pear")},
               {&host, "pear", true, reader::JapaneseDictionaryUrl("pear")},
               {nullptr, "apple", false, reader::EnglishDictionaryUrl("apple")}};
  for (const auto& c : cases) {
    practice::LookUpInto(c.host, &browser, c.word, c.japanese);
    EXPECT_EQ(browser.LastAddress(), c.went) << c.word;
  }
  practice::LookUpPageInto(&host, &browser, "pear");
  EXPECT_EQ(browser.LastAddress(), theApp.m_strWordHtmlFile);
  EXPECT_EQ(host.asked, (std::vector<std::string>{"apple", "pear", "pear", "pear"}));
}

}  // namespace

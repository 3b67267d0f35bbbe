// The whole program on a real X server: a spoken talk with its course database and a book
// of new words; the tab "词汇管理" opens the word exercise, whose first question plays its
// stretch in the real engine and pauses, then the hand-in, the history and the dictation.
// Both windows show the talk's picture in their video area, and no subtitle on it although a
// subtitle file of the talk lies beside it (it would give the answer away).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/wordmanagementview.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "player/playerpane.h"
#include "player/vlcplayer.h"
#include "practice/exercisedlg.h"
#include "practice/exercisesentencedlg.h"
#include "practice/exerhistorydlg.h"
#include "practice/practice_player.h"

#include "app/program_x11.h"

namespace {

using qmtest::RunUntil;

using x11test::SelectTab;

// The talk's picture: one plain colour, on which a subtitle's white letters stand out.
bool IsPicture(QRgb c) { return std::abs(qRed(c) - 0x30) < 40 && std::abs(qGreen(c) - 0x50) < 40 && std::abs(qBlue(c) - 0xa0) < 40; }
bool IsWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

double Share(const QImage& image, bool (*pick)(QRgb)) {
  long hits = 0, total = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2, ++total)
      if (pick(image.pixel(x, y))) ++hits;
  return total ? static_cast<double>(hits) / total : 0;
}

// The video area as the learner sees it: the talk's picture and not a letter on it, and no
// window of the engine's own anywhere.
void ExpectCleanVideo(CVideoSurface* area, const char* name) {
  SCOPED_TRACE(name);
  QImage shown;
  RunUntil([&] {
    shown = qmtest::GrabScreenArea(area);
    return Share(shown, IsPicture) > 0.3;
  }, 5000);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) shown.save(QString::fromUtf8(dir) + "/" + name + "-video.png");
  EXPECT_GT(Share(shown, IsPicture), 0.3) << "the talk's picture is not in the video area";
  EXPECT_LT(Share(shown, IsWhite), 0.0005) << "a subtitle shows on the video";
  EXPECT_FALSE(qmtest::EngineWindowShown()) << "the engine opened a window of its own";
}

void Screenshot(QWidget* w, const std::string& name) {
  const char* dir = std::getenv("QM_SCREENSHOT_DIR");
  if (dir) w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

struct CourseLine {
  int start, end;
  const char* foreign;
  const char* chinese;
};
const CourseLine kLines[] = {
    {300, 1300, "Hello there.", "你好。"},
    {1500, 3300, "This is the second sentence.", "这是第二句。"},
    {3500, 5200, "Thank you for listening.", "谢谢收听。"},
    {5400, 6000, "Goodbye now.", "再见。"},
    {6100, 6800, "See you.", "回头见。"},
};

// A spoken talk over a test picture, its course database with a word list, and a book.
bool MakeTalk(const std::string& dir, const std::string& home) {
  platform::MakeDirectories(dir);
  const std::string speech = dir + "speech.wav";
  const std::string cmd = "espeak-ng -s 150 -w '" + speech +
                          "' 'Hello there. This is the second sentence. Thank you for listening.' && "
                          "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x3050a0:size=320x240:rate=25:duration=7 -i '" +
                          speech + "' -af apad -t 7 -c:v mpeg4 -q:v 5 -c:a mp2 '" + dir + "talk.mkv'";
  if (std::system(cmd.c_str()) != 0) return false;
  // The subtitle file of the same talk beside it, which an engine searching beside the media
  // would find by itself.
  qmtest::WriteFile(dir + "talk.srt", "1\n00:00:00,000 --> 00:00:07,000\nTHIS IS THE SECOND SENTENCE\n\n");
  auto course = platform::Database::Open(dir + "talk.script", platform::DbOpen::ReadWriteCreate);
  if (!course) return false;
  course->Exec(
      "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer, "
      "fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);");
  course->Exec("create table wordlist (stroriginalword text, strforms text);");
  int k = 0;
  for (const CourseLine& l : kLines) {
    course->Exec("insert into tablename values(?, ?, ?, 0, 0, 0, 0, ?, ?);",
                 {static_cast<long long>(k++), static_cast<long long>(l.start), static_cast<long long>(l.end),
                  std::string(l.foreign), std::string(l.chinese)});
  }
  course->Exec("insert into wordlist values('second', '(second:1:12)');");
  course->Exec("insert into wordlist values('listen', '(listening:2:14)');");
  auto book = platform::Database::Open(home + "AppData/UserData/EngUnKownWord.script", platform::DbOpen::ReadWriteCreate);
  if (!book) return false;
  book->Exec("create table if not exists tablename (stroriginalword text unique);");
  book->Exec("insert or ignore into tablename values('second');");
  book->Exec("insert or ignore into tablename values('listen');");
  return true;
}

}  // namespace

TEST(ExerciseOnX11, WordExerciseHistoryAndDictation) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  frame->resize(1400, 900);
  qmtest::ProcessEvents(300);
  // The shipped practice database, as the build lays it out.
  qmtest::WriteFile(theApp.m_strExerciseDb,
                    qmtest::ReadFile(std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/ClissifiedWord.script"));
  ASSERT_TRUE(MakeTalk(home + "media/", home));
  frame->OnDropFiles({home + "media/talk.mkv"});
  ASSERT_TRUE(RunUntil([&] { return theApp.m_strPlayStarted == "true" && theApp.m_nLineCount == 5; }, 15000))
      << theApp.m_strMsgText;
  if (auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)) pane->m_dlgPlayer.m_player.Stop();

  // The learner clicks the tab: the vocabulary manager takes the client area.
  ASSERT_TRUE(x11test::ClickTab(frame, "词汇管理"));
  auto* view = qobject_cast<CWordManagementView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(frame->FindView(IDV_WORD_MANAGEMENT), view);
  Screenshot(frame, "vocabulary-tab");
  ASSERT_TRUE(frame->ExecuteCommand(ID_EXER_LISTENINGSENTENCE));
  ASSERT_TRUE(view->m_dlgExercise);
  CExerciseDlg* dlg = view->m_dlgExercise.get();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(RunUntil([&] { return dlg->isMaximized(); }, 3000));
  ASSERT_EQ(dlg->m_nQuestionCount, 2) << theApp.m_strMsgText;
  EXPECT_EQ(dlg->m_questions[0].cloze, " This is the (      ) sentence.");
  EXPECT_EQ(dlg->m_questions[1].keyword, "listening");

  // The window opens on question 1, which plays its stretch in the video window and pauses
  // at its end.
  EXPECT_TRUE(dlg->m_editQuestion->toPlainText().startsWith(" This is the (      ) sentence.\n"))
      << dlg->m_editQuestion->toPlainText().toStdString();
  EXPECT_EQ(dlg->m_nSelectedButton, CExerciseDlg::IDC_QUESTION_FIRST);
  const std::int64_t start = 1500 - 250, end = 3300 + 250;
  ASSERT_TRUE(RunUntil([&] { return dlg->Player().GetState() == kVlcPlaying && dlg->Player().GetTime() > start; }, 8000));
  EXPECT_LT(dlg->Player().GetTime(), end);
  ExpectCleanVideo(dlg->m_wndVideo, "exercise");
  Screenshot(dlg, "exercise-question");
  ASSERT_TRUE(RunUntil([&] { return !dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch); }, 8000));
  EXPECT_TRUE(RunUntil([&] { return dlg->Player().GetState() == kVlcPaused; }, 2000));
  EXPECT_GE(dlg->Player().GetTime(), end - 100);
  EXPECT_LT(dlg->Player().GetTime(), end + 1000);
  // Paused there, the picture rests and the window's engine lets its video go; the question
  // played again brings the engine's picture back.
  auto* practicePlayer = dynamic_cast<CPracticeVlcPlayer*>(&dlg->Player());
  ASSERT_TRUE(practicePlayer);
  CVlcPlayer& engine = practicePlayer->Engine();
  const auto hasVideoOutput = [&engine] { return engine.HasVideoOutput(); };
  EXPECT_TRUE(RunUntil([&] { return engine.IsVideoOff() && !hasVideoOutput(); }, 5000));
  EXPECT_TRUE(dlg->m_wndVideo->IsResting());
  ExpectCleanVideo(dlg->m_wndVideo, "exercise-resting");
  // A new size while it rests: the engine takes its video up again and draws the paused
  // picture at that size, then rests again without it.
  dlg->showNormal();
  dlg->resize(dlg->size() - QSize(40, 40));
  EXPECT_TRUE(RunUntil(hasVideoOutput, 5000)) << "the engine's video did not come back";
  ExpectCleanVideo(dlg->m_wndVideo, "exercise-resized-at-rest");
  EXPECT_TRUE(RunUntil([&] { return engine.IsVideoOff() && dlg->m_wndVideo->IsResting(); }, 8000));
  ExpectCleanVideo(dlg->m_wndVideo, "exercise-resting-again");
  dlg->OnQuestionButton(CExerciseDlg::IDC_QUESTION_FIRST);
  ASSERT_TRUE(RunUntil([&] { return dlg->Player().GetState() == kVlcPlaying && dlg->Player().GetTime() > start; }, 8000));
  EXPECT_TRUE(RunUntil(hasVideoOutput, 5000)) << "the engine's video did not come back";
  ExpectCleanVideo(dlg->m_wndVideo, "exercise-replayed");
  ASSERT_TRUE(RunUntil([&] { return !dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch); }, 8000));

  // One right answer of two, handed in.
  dlg->m_editAnswer->setText("second");
  dlg->OnAnswerEnter();
  dlg->OnHandIn();
  EXPECT_EQ(dlg->m_editFeedback->toPlainText().toStdString(), "当前共有2题,您答对了其中的1题,您的答题正确率是：50%  。");
  Screenshot(dlg, "exercise-handed-in");
  dlg->close();

  ASSERT_TRUE(frame->ExecuteCommand(ID_CHECKHISTORY));
  ASSERT_TRUE(view->m_dlgHistory);
  // The list waits for the hand-in's row, written by the write worker.
  ASSERT_TRUE(RunUntil([&] { return view->m_dlgHistory->m_list->topLevelItemCount() == 1; }));
  EXPECT_EQ(view->m_dlgHistory->m_list->topLevelItem(0)->text(1).toStdString(), "talk.mkv");
  EXPECT_EQ(view->m_dlgHistory->m_list->topLevelItem(0)->text(4).toStdString(), "50");
  Screenshot(view->m_dlgHistory.get(), "exercise-history");
  view->m_dlgHistory->close();

  // Opened a second time: the window is laid out again as it shows, and question 1 plays
  // again to its end in the video area (a settling resize used to open the media anew under
  // it and leave the video black).
  ASSERT_TRUE(frame->ExecuteCommand(ID_EXER_LISTENINGSENTENCE));
  ASSERT_EQ(view->m_dlgExercise.get(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  ASSERT_TRUE(RunUntil([&] { return dlg->Player().GetState() == kVlcPlaying && dlg->Player().GetTime() > start; }, 8000));
  // A window manager settles the window's size while the question plays.
  const QSize before = dlg->size();
  dlg->showNormal();
  dlg->resize(before - QSize(60, 60));
  EXPECT_TRUE(RunUntil([&] { return dlg->size() != before; }, 3000));
  ExpectCleanVideo(dlg->m_wndVideo, "exercise-again");
  ASSERT_TRUE(RunUntil([&] { return !dlg->IsTimerRunning(CExerciseDlg::kTimerPlayWatch); }, 8000));
  EXPECT_GE(dlg->Player().GetTime(), end - 100);
  dlg->close();

  // The dictation: the first sentence plays, typing is marked as it happens.
  ASSERT_TRUE(frame->ExecuteCommand(ID_EXERCISE_COLLEGE4));
  ASSERT_TRUE(view->m_dlgSentenceExercise);
  CExerciseSentenceDlg* dict = view->m_dlgSentenceExercise.get();
  EXPECT_TRUE(dict->isVisible());
  EXPECT_EQ(dict->m_nSentenceCount, 5);
  EXPECT_EQ(dict->m_strTarget, "Hello there.");
  ASSERT_TRUE(RunUntil([&] { return dict->Player().GetState() == kVlcPlaying; }, 8000));
  dict->m_editTyping->setFocus();
  for (const char* key : {"h", "e", "l", "l", "p"}) dict->m_editTyping->insertPlainText(key);
  EXPECT_EQ(dict->m_editTyping->toPlainText().toStdString(), "Hellp");
  QTextCursor c(dict->m_editTyping->document());
  c.setPosition(5);
  EXPECT_EQ(c.charFormat().background().color(), QColor(255, 0, 0));
  ExpectCleanVideo(dict->m_wndVideo, "dictation");
  Screenshot(dict, "dictation-typing");
  dict->close();
  EXPECT_EQ(dict->Player().GetState(), kVlcStopped);

  // What the checks above would see of a subtitle: a player handed the file beside the media
  // puts white letters on the same picture.
  {
    QWidget window;
    window.setGeometry(0, 0, 640, 480);
    auto* area = new CVideoSurface(&window);
    area->setGeometry(0, 0, 640, 480);
    window.show();
    qmtest::ProcessEvents(300);
    CVlcPlayer player;
    player.SetHwnd(area);
    ASSERT_TRUE(player.OpenFile(home + "media/talk.mkv"));
    player.Play();
    ASSERT_TRUE(RunUntil([&] { return player.GetState() == kVlcPlaying; }, 8000));
    ASSERT_TRUE(player.SetSubtitleFile(home + "media/talk.srt"));
    ASSERT_TRUE(RunUntil([&] { return player.GetState() == kVlcPlaying && player.GetTime() > 1500; }, 8000));
    EXPECT_TRUE(RunUntil([&] { return Share(qmtest::GrabScreenArea(area), IsWhite) > 0.002; }, 5000))
        << "the subtitle would not be seen";
    player.Stop();
  }

  x11test::StopProgram();
}

// The frame's playback commands over the real player of its player pane, and the opening of
// a media file together with its subtitles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSlider>
#include <QTabBar>
#include <QTextEdit>
#include <memory>

#include "app/mainfrm.h"
#include "app/mycaptionbar.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "platform/shell.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"
#include "player/media_fixture.h"
#include "player/player_ids.h"
#include "player/playermenu.h"
#include "player/playerpane.h"
#include "player/purewmpdialog.h"
#include "subtitles/ass_writer.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"

using qmtest::GetTestMedia;
using qmtest::WaitFor;

namespace {

constexpr const char* kCourseSchema =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);";

// A course database with two lines.
void MakeCourse(const std::string& path) {
  qmtest::MakeDatabase(path, std::string(kCourseSchema) +
                                 "insert into tablename values (1, 0, 1500, 0, 0, 0, 0, 'First course line\n', '第一\n');"
                                 "insert into tablename values (2, 1500, 3500, 0, 0, 0, 0, 'Second course line\n',"
                                 " '第二\n');");
}

// A course database of twenty lines of 30 s over the ten minutes of the long test video.
void MakeLongCourse(const std::string& path) {
  std::string sql = kCourseSchema;
  for (int i = 0; i < 20; ++i)
    sql += "insert into tablename values (" + std::to_string(i + 1) + ", " + std::to_string(i * 30000) + ", " +
           std::to_string(i * 30000 + 29000) + ", 0, 0, 0, 0, 'Line " + std::to_string(i + 1) + " of the talk\n', '第" +
           std::to_string(i + 1) + "句\n');";
  qmtest::MakeDatabase(path, sql);
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetTestMedia().ok) << "ffmpeg could not make the test media";
    ASSERT_FALSE(qmtest::GetLongTestMedia().empty()) << "ffmpeg could not make the long test media";
    qmtest::ResetApp();
    CVlcPlayer::ProcessOptions() = {"--aout=alsa", "--alsa-audio-device=null", "--vout=dummy"};
    savedPicker = CPlayerMenu::s_pickSubtitleFile;
    DestroyPureWmpDialog();  // the second player is made anew with the quiet options
    home = qmtest::UseFreshProgramFolder();
    frame = std::make_unique<CMainFrame>();
    theApp.m_pMainWnd = frame.get();
    ASSERT_TRUE(frame->OnCreate());
    ASSERT_NE(frame->Player(), nullptr);
    engine = frame->Player()->Engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->IsValid());
    theApp.m_strLanguageCode = "0000";
  }
  void TearDown() override {
    if (engine) engine->Stop();
    if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Stop();
    theApp.m_pMainWnd = nullptr;
    frame.reset();
    DestroyPureWmpDialog();
    CVlcPlayer::ProcessOptions().clear();
    CPlayerMenu::s_pickSubtitleFile = savedPicker;
  }
  std::string State() const { return frame->m_wndStatusBar->Text(ID_STATUS_STATE); }
  // A copy of a test video in the program folder, so that a test may take it away.
  std::string CopyOfVideo(const std::string& name, const std::string& source = GetTestMedia().video) {
    std::string path = home + "media/" + name;
    qmtest::WriteFile(path, qmtest::ReadFile(source));
    return path;
  }
  // The video of tests that pause, seek or press keys while it plays: long enough that a slow
  // engine never reaches its end first.
  static const std::string& LongVideo() { return qmtest::GetLongTestMedia(); }
  bool EnginePlaying() { return WaitFor([&] { return engine->GetState() == kVlcPlaying && engine->GetTime() > 200; }); }
  CPlayerDlg& Dlg() { return static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer; }
  // The learner's click on a ribbon tab.
  void SelectTab(const char* name) {
    platform::RibbonBar* r = frame->m_wndRibbonBar;
    for (int i = 0; i < r->GetCategoryCount(); ++i)
      if (r->GetCategoryName(i) == name) return r->TabBar()->setCurrentIndex(i);
    FAIL() << name;
  }
  // A visit to "词汇管理" and back to "主页": the frame reopens the media.
  void VisitTheWordsTab() {
    SelectTab("词汇管理");
    EXPECT_EQ(theApp.m_strActiveViewClass, "CWordManagementView");
    SelectTab("主页");
  }
  // A lesson from the playlist, opened as a click in the playlist opens it.
  void PlayFromPlaylist(const std::string& media) {
    theApp.m_arrLocalPlaylist = {media};
    theApp.m_nLocalPlayIndex = 0;
    frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
  }
  // The media opened and playing, the frame's steps after the opening done.
  bool LessonPlaying() {
    return qmtest::RunUntil(
        [&] {
          return engine->GetState() == kVlcPlaying && theApp.m_strPlayState == "OnPlay" && !frame->LessonStarting() && !frame->IsTimerRunning(200) && !frame->IsTimerRunning(400) &&
                 !frame->IsTimerRunning(500) && !subtitles::OverlayWriteUnderWay();
        },
        20000);
  }

  std::string home;
  std::unique_ptr<CMainFrame> frame;
  CVlcPlayer* engine = nullptr;
  decltype(CPlayerMenu::s_pickSubtitleFile) savedPicker;
};

}  // namespace

TEST_F(Playback, TheFramesPlayersAreThePaneAndTheSecondWindow) {
  EXPECT_EQ(frame->m_wndPlayerPane, frame->m_wndPlayerPaneDock);
  EXPECT_EQ(engine, &Dlg().m_player);
  ASSERT_NE(theApp.m_pPureWmpDlg, nullptr);
  EXPECT_TRUE(theApp.m_pPureWmpDlg->isHidden());
  EXPECT_TRUE(frame->m_wndPlayerPaneDock->isHidden());
  EXPECT_EQ(theApp.m_nListenRepeat, 1);
  // The reader is view 501 and talks to the frame.
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Host(), static_cast<ReaderHost*>(frame.get()));
}

TEST_F(Playback, PlayPauseAndStopDriveThePlayerAndShowTheirState) {
  theApp.m_strMediaFile = LongVideo();
  ASSERT_TRUE(frame->Player()->OpenFile(LongVideo()));
  EXPECT_FALSE(frame->Commands().Update(ID_MEDIA_PLAY).enabled);  // nothing started yet

  frame->OnMediaPlay();
  EXPECT_EQ(State(), "播放中");
  EXPECT_EQ(theApp.m_strPlayStatusText, "播放中");
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(theApp.m_strPlayStarted, "true");
  EXPECT_TRUE(frame->IsTimerRunning(300));
  ASSERT_TRUE(EnginePlaying());
  EXPECT_FALSE(frame->Commands().Update(ID_MEDIA_PLAY).enabled);
  EXPECT_TRUE(frame->Commands().Update(ID_MEDIA_PAUSE).enabled);
  theApp.m_strClickRead = "true";  // click-to-read owns playback
  EXPECT_FALSE(frame->Commands().Update(ID_MEDIA_PAUSE).enabled);
  theApp.m_strClickRead.clear();

  ASSERT_TRUE(frame->ExecuteCommand(ID_MEDIA_PAUSE));
  EXPECT_EQ(State(), "暂停");
  EXPECT_EQ(theApp.m_strPlayState, "OnPause");
  EXPECT_GT(theApp.m_nPausedTime, 0);
  EXPECT_TRUE(WaitFor([&] { return engine->GetState() == kVlcPaused; }));
  EXPECT_TRUE(frame->IsTimerRunning(300));  // pause leaves the progress timer running
  EXPECT_TRUE(frame->Commands().Update(ID_MEDIA_PLAY).enabled);

  frame->OnMediaPlay();  // resumes where the engine paused
  ASSERT_TRUE(WaitFor([&] { return engine->GetState() == kVlcPlaying; }));
  EXPECT_GE(engine->GetTime(), theApp.m_nPausedTime - 100);

  ASSERT_TRUE(frame->ExecuteCommand(ID_MEDIA_STOP));
  EXPECT_EQ(State(), "停止");
  EXPECT_EQ(theApp.m_strPlayState, "OnStop");
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE), "00:00/00:00");
  EXPECT_FALSE(frame->IsTimerRunning(300));
  EXPECT_TRUE(WaitFor([&] { return engine->GetState() != kVlcPlaying; }));
}

TEST_F(Playback, RateItemsSetTheRateAndTickOneItemUntilTheNextMedia) {
  const unsigned items[] = {ID_RATE_FAST5, ID_RATE_FAST4, ID_RATE_FAST3, ID_RATE_FAST2, ID_RATE_FAST1, ID_MEDIA_NORMAL,
                            ID_RATE_SLOW1, ID_RATE_SLOW2, ID_RATE_SLOW3, ID_RATE_SLOW4, ID_RATE_SLOW5};
  struct Case {
    unsigned id;
    float rate;
    int step;
  } cases[] = {{ID_RATE_SLOW3, 0.7f, -3}, {ID_RATE_FAST5, 2.0f, 5}, {ID_RATE_FAST1, 1.2f, 1},
               {ID_RATE_SLOW5, 0.5f, -5}, {ID_MEDIA_NORMAL, 1.0f, 0}, {ID_RATE_FAST2, 1.4f, 2}};
  std::string media = CopyOfVideo("rate.mkv", LongVideo());
  theApp.m_strMediaFile = media;
  ASSERT_TRUE(frame->Player()->OpenFile(media));
  EXPECT_FALSE(frame->Commands().Update(ID_MEDIA_RATE).enabled);  // only while playing
  frame->OnMediaPlay();
  ASSERT_TRUE(EnginePlaying());
  EXPECT_TRUE(frame->Commands().Update(ID_MEDIA_RATE).enabled);
  for (const Case& c : cases) {
    ASSERT_TRUE(frame->ExecuteCommand(c.id)) << c.id;
    EXPECT_FLOAT_EQ(frame->m_fRate, c.rate) << c.id;
    EXPECT_EQ(frame->m_nRateStep, c.step) << c.id;
    EXPECT_FLOAT_EQ(engine->GetRate(), c.rate) << c.id;
    for (unsigned item : items)
      EXPECT_EQ(frame->Commands().Update(item).check, item == c.id ? 1 : 0) << c.id << " item " << item;
  }
  // Opening the media again starts it at normal speed, and the menu says so.
  frame->ReopenCurrentMedia();
  ASSERT_TRUE(EnginePlaying());
  EXPECT_FLOAT_EQ(engine->GetRate(), 1.0f);
  EXPECT_EQ(frame->m_nRateStep, 0);
  EXPECT_EQ(frame->Commands().Update(ID_MEDIA_NORMAL).check, 1);
  EXPECT_EQ(frame->Commands().Update(ID_RATE_FAST2).check, 0);
}

TEST_F(Playback, VolumeGoesToBothPlayersInOneRange) {
  CVlcPlayer& second = theApp.m_pPureWmpDlg->m_player;
  ASSERT_TRUE(engine->OpenFile(LongVideo()));
  ASSERT_TRUE(second.OpenFile(LongVideo()));
  engine->Play();
  second.Play();
  ASSERT_TRUE(EnginePlaying());
  ASSERT_TRUE(WaitFor([&] { return second.GetState() == kVlcPlaying; }));

  // The learner's slider.
  frame->m_pVolumeSlider->setValue(40);
  ASSERT_TRUE(frame->ExecuteCommand(ID_STATUS_VOLUME_SLIDER));
  EXPECT_EQ(theApp.m_nVolume, 40);
  EXPECT_TRUE(WaitFor([&] { return engine->GetVolume() == 40 && second.GetVolume() == 40; }, 3000))
      << engine->GetVolume() << " " << second.GetVolume();

  // The volume button re-applies the stored volume and moves the slider; out-of-range stored
  // values are brought into the range first.
  struct Case {
    int stored, applied;
  } cases[] = {{70, 70}, {250, 100}, {-5, 0}};
  for (const Case& c : cases) {
    theApp.m_nVolume = c.stored;
    ASSERT_TRUE(frame->ExecuteCommand(ID_STATUS_VOLUME));
    EXPECT_EQ(theApp.m_nVolume, c.applied);
    EXPECT_EQ(frame->m_pVolumeSlider->value(), c.applied);
    EXPECT_TRUE(WaitFor([&] { return engine->GetVolume() == c.applied && second.GetVolume() == c.applied; }, 3000))
        << c.stored << ": " << engine->GetVolume() << " " << second.GetVolume();
  }
}

TEST_F(Playback, KeysOnTheFocusedPlayerWindowActOnce) {
  theApp.m_strMediaFile = LongVideo();
  ASSERT_TRUE(frame->Player()->OpenFile(LongVideo()));
  frame->OnMediaPlay();
  ASSERT_TRUE(EnginePlaying());
  frame->show();
  frame->m_wndPlayerPaneDock->show();
  QApplication::setActiveWindow(frame.get());
  Dlg().setFocus();
  ASSERT_EQ(QApplication::focusWidget(), &Dlg());
  auto press = [&](int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&Dlg(), &e);
    qmtest::ProcessEvents(100);
  };

  // Space pauses, and stays paused: the window and the frame do not both toggle.
  press(Qt::Key_Space);
  EXPECT_EQ(theApp.m_strPlayState, "OnPause");
  EXPECT_TRUE(WaitFor([&] { return engine->GetState() == kVlcPaused; }));
  qmtest::ProcessEvents(300);
  EXPECT_EQ(engine->GetState(), kVlcPaused);
  press(Qt::Key_Space);
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  ASSERT_TRUE(WaitFor([&] { return engine->GetState() == kVlcPlaying; }));
}

TEST(PlaybackSeek, SeekTargetsForLocalAndDownloadingMedia) {
  struct Case {
    const char* what;
    long long length;
    int position;
    bool downloading;
    unsigned long long size, ready;
    bool seeks;
    long long target;
  } cases[] = {
      {"local, end", 60000, 10000, false, 0, 0, true, 60000},
      {"local, start", 60000, 0, false, 0, 0, true, 0},
      {"local, middle", 60000, 2500, false, 0, 0, true, 15000},
      {"local, slider below zero clamps", 60000, -40, false, 0, 0, true, 0},
      {"local, slider past the end clamps", 60000, 12000, false, 0, 0, true, 60000},
      // size 30000 bytes: reserve 1000 bytes
      {"download, requested part ready", 60000, 5000, true, 30000, 20000, true, 30000},
      {"download, beyond the ready part lands 1/30 short", 60000, 9000, true, 30000, 16000, true, 30000},
      {"download, ready exactly target + reserve", 60000, 5000, true, 30000, 16000, true, 30000},
      {"download, ready at the reserve does nothing", 60000, 9000, true, 30000, 1000, false, 0},
      {"download, ready below the reserve does nothing", 60000, 9000, true, 30000, 10, false, 0},
      {"download, nothing ready", 60000, 100, true, 30000, 0, false, 0},
      {"download, size unknown", 60000, 100, true, 0, 0, false, 0},
      {"download, ready reported past the size stays in the media", 60000, 10000, true, 30000, 90000, true, 60000},
      {"download, huge file does not wrap", 3600000, 10000, true, 18000000000000000000ull,
       18000000000000000000ull / 2, true, 1680000},
  };
  for (const Case& c : cases) {
    long long ms = -1;
    bool seeks = CMainFrame::SeekTargetTime(c.length, c.position, c.downloading, c.size, c.ready, &ms);
    EXPECT_EQ(seeks, c.seeks) << c.what;
    if (c.seeks) {
      EXPECT_EQ(ms, c.target) << c.what;
    }
  }
}

TEST_F(Playback, TheProgressSliderSeeksTheMainPlayer) {
  theApp.m_strMediaFile = LongVideo();
  ASSERT_TRUE(frame->Player()->OpenFile(LongVideo()));
  frame->OnMediaPlay();
  ASSERT_TRUE(EnginePlaying());
  frame->OnMediaPause();
  ASSERT_TRUE(WaitFor([&] { return engine->GetState() == kVlcPaused; }));

  theApp.m_nMediaLength = engine->GetLength();
  ASSERT_GT(theApp.m_nMediaLength, 3000);
  frame->m_pProgressSlider->setValue(7500);
  frame->OnSeekSlider();
  const long long want = theApp.m_nMediaLength * 3 / 4;
  EXPECT_TRUE(WaitFor([&] { return std::llabs(engine->GetTime() - want) < 300; }, 3000)) << engine->GetTime();

  // A media shorter than a second cannot be sought: a warning instead.
  theApp.m_nMediaLength = 999;
  frame->m_pProgressSlider->setValue(0);
  frame->OnSeekSlider();
  EXPECT_TRUE(frame->IsCaptionBarVisible());
  EXPECT_EQ(frame->m_wndCaptionBar->Text().toStdString(), "当前状态不支持拖放！");
  qmtest::ProcessEvents(200);
  EXPECT_GT(engine->GetTime(), 1000);
}

// A lesson played in a loop ("单个循环") is restarted by the progress tick in its last two
// seconds: stopped, opened again with its subtitles, and played once the engine has it. A
// pause in the lesson's last 300 ms takes wherever it falls in that restart, and the status
// bar then says where the lesson stands.
TEST_F(Playback, APauseAtTheEndOfALoopingLessonTakes) {
  const std::string media = CopyOfVideo("lesson.mkv");
  qmtest::MakeDatabase(home + "media/lesson.script",
                       std::string(kCourseSchema) +
                           "insert into tablename values (1, 0, 2000, 0, 0, 0, 0, 'First line\n', '第一\n');"
                           "insert into tablename values (2, 2000, 4000, 0, 0, 0, 0, 'Last line\n', '最后\n');");
  theApp.m_arrLocalPlaylist = {media};
  theApp.m_nLocalPlayIndex = 0;
  theApp.m_nPlayOrder = 3;
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
  auto playing = [&] {
    return engine->GetState() == kVlcPlaying && theApp.m_strPlayState == "OnPlay" && !frame->LessonStarting();
  };
  auto paused = [&] {
    const int s = engine->GetState();
    return (s == kVlcPaused || s == kVlcEnded) && !frame->IsTimerRunning(610);
  };
  auto text = [&](unsigned id) { return frame->m_wndStatusBar->Text(id); };
  enum When { BeforeTheRestart, AsTheRestartBegins, WhileTheLessonReopens };
  struct Case {
    const char* what;
    When when;
    bool newLoop;  // the lesson stands at the start of its next loop
  };
  const Case cases[] = {
      {"before the restart", BeforeTheRestart, false},
      {"as the restart begins", AsTheRestartBegins, true},
      {"while the lesson reopens", WhileTheLessonReopens, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (theApp.m_strPlayState != "OnPlay") frame->OnMediaPlay();
    ASSERT_TRUE(qmtest::RunUntil(playing, 20000));
    const long long length = engine->GetLength();
    ASSERT_GT(length, 3000);
    engine->SetTime(length - 300);
    ASSERT_TRUE(WaitFor([&] { return engine->GetTime() >= length - 300; }));
    if (c.when != BeforeTheRestart) frame->OnProgressTick();  // the tick due now restarts the lesson
    const std::string lengthShown = "/" + CMainFrame::FormatPlayTime(length);
    if (c.when == WhileTheLessonReopens) {
      ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->IsTimerRunning(2300); }, 5000));
    }
    ASSERT_TRUE(frame->ExecuteCommand(ID_MEDIA_PAUSE));
    EXPECT_EQ(State(), "暂停");
    if (c.when == BeforeTheRestart) {
      // At once, whether or not a progress tick or the reader's follow step has come since the
      // seek: the length and the line where the lesson paused.
      EXPECT_TRUE(platform::EndsWith(text(ID_STATUSBAR_PROGRESS_PANE), lengthShown)) << text(ID_STATUSBAR_PROGRESS_PANE);
      EXPECT_EQ(text(ID_STATUS_SENTENCE), "第2句/共2句");
    }

    ASSERT_TRUE(qmtest::RunUntil(paused, 20000)) << engine->GetState();
    // Progress ticks and the first-frame wait come and go: the lesson stays paused.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1500) {
      qmtest::ProcessEvents(20);
      ASSERT_NE(engine->GetState(), kVlcPlaying) << held.elapsed() << " ms after the pause took";
    }
    EXPECT_EQ(theApp.m_strPlayState, "OnPause");
    EXPECT_EQ(State(), "暂停");
    const int at = theApp.m_nPausedTime;
    if (c.newLoop) {
      EXPECT_LT(at, 1000);
    } else {
      EXPECT_GE(at, length - 300);
    }
    // Paused, the engine's own time; at its end (it got there before the pause), the pause's.
    const long long now = engine->GetState() == kVlcPaused ? engine->GetTime() : at;
    const std::string shown = now >= 1000 ? CMainFrame::FormatPlayTime(now) : "00:00";
    EXPECT_EQ(text(ID_STATUSBAR_PROGRESS_PANE), shown + lengthShown);
    EXPECT_EQ(text(ID_STATUS_SENTENCE), c.newLoop ? "第1句/共2句" : "第2句/共2句");
  }
}

TEST(PlaybackTime, FormatPlayTime) {
  struct Case {
    long long ms;
    const char* text;
  } cases[] = {{0, "00:00"},        {999, "00:00"},         {65400, "01:05"}, {599999, "09:59"},
               {600000, "10:00"},   {3723000, "62:03"},     {-5000, "00:00"}, {6000000000LL, "100000:00"}};
  for (const Case& c : cases) EXPECT_EQ(CMainFrame::FormatPlayTime(c.ms), c.text) << c.ms;
}

TEST_F(Playback, ReopeningAVanishedFileSaysSoAndDoesNotClaimToPlay) {
  std::string media = CopyOfVideo("gone.mkv", LongVideo());
  theApp.m_strMediaFile = media;
  theApp.m_nPausedTime = 1500;
  theApp.m_bRestartAllowed = 1;
  theApp.m_strDownloaderExe = home + "Downloader/none";

  ASSERT_TRUE(frame->ExecuteCommand(ID_RESET_PLAYER));  // reset: stop, one restart request, reopen
  EXPECT_EQ(frame->m_arrDownloaderQueue, std::vector<std::string>{"RestartOrvelSoftDownloader: "});
  EXPECT_EQ(State(), "播放中");
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_TRUE(frame->IsTimerRunning(400));
  // The frame's timer repeats a seek the opening engine lost: its event loop runs meanwhile.
  ASSERT_TRUE(qmtest::RunUntil([&] { return engine->GetState() == kVlcPlaying && engine->GetTime() >= 1400; }, 20000))
      << engine->GetTime();

  platform::RemoveFile(media);
  theApp.m_strMsgText.clear();
  frame->KillTimer(400);
  frame->ReopenCurrentMedia();
  EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(theApp.m_nMsgSeconds, 5);
  EXPECT_NE(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(State(), "停止");
  EXPECT_FALSE(frame->IsTimerRunning(400));
  qmtest::ProcessEvents(300);
  EXPECT_NE(engine->GetState(), kVlcPlaying);
}

TEST_F(Playback, PlayMediaWithScriptOpensTheMediaAndShowsItsCourseLines) {
  std::string media = CopyOfVideo("lesson.mp4");
  MakeCourse(home + "media/lesson.script");
  theApp.m_strPlayStarted = "true";
  frame->m_nFirstFrameTicks = CMainFrame::kFirstFrameTickLimit - 1;  // left by an earlier media
  frame->PlayMediaWithScript(media);

  EXPECT_EQ(frame->m_nFirstFrameTicks, 0);  // this media gets the whole wait for its first frame
  EXPECT_TRUE(frame->IsTimerRunning(600));
  EXPECT_EQ(theApp.m_strMediaFile, media);
  EXPECT_EQ(theApp.m_strDataFile, home + "media/lesson.script");
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  EXPECT_EQ(theApp.m_strScriptOpened, "true");
  EXPECT_EQ(theApp.m_strActiveViewClass, "CQuillmereView");
  ASSERT_EQ(theApp.m_nLineCount, 2);
  EXPECT_EQ(theApp.m_arrForeignLines[1], "Second course line\n");
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("First course line"), -1);
  EXPECT_TRUE(reader->IsTimerRunning(300));  // following playback
  EXPECT_EQ(theApp.m_bSubtitlesLoaded, 1);     // which the reader's follow step waits for
  EXPECT_TRUE(EnginePlaying());
  EXPECT_FALSE(frame->m_wndPlayerPaneDock->isHidden());  // a video brings the player up

  // Without a course database beside it the media goes to the shell with a message.
  std::string bare = CopyOfVideo("bare.mp4");
  std::vector<std::string> opened;
  platform::SetShellOpenHook([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  theApp.m_strPlayStarted = "true";
  frame->PlayMediaWithScript(bare);
  platform::SetShellOpenHook({});
  EXPECT_EQ(opened, std::vector<std::string>{bare});
  EXPECT_EQ(theApp.m_strMsgText, "  没有相匹配的字幕文件！");
  EXPECT_EQ(theApp.m_strDataFile, home + "media/lesson.script");
}

TEST_F(Playback, LoadCurrentSubtitlesReadsAnSrtBesideTheMediaIntoTheReader) {
  std::string media = CopyOfVideo("film.mkv");
  std::string srt = home + "media/film.srt";
  qmtest::WriteFile(srt,
                    "1\n00:00:00,500 --> 00:00:01,800\nThe first spoken line\n\n"
                    "2\n00:00:02,000 --> 00:00:03,500\nAnd the second one\n\n");
  theApp.m_strMediaFile = media;
  theApp.m_strDataFile = srt;
  frame->SwitchView(IDV_SPEECH);
  frame->LoadCurrentSubtitles();
  ASSERT_TRUE(qmtest::WaitForLessonOpen());

  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(theApp.m_strActiveViewClass, "CQuillmereView");
  ASSERT_EQ(theApp.m_nLineCount, 2);
  EXPECT_EQ(theApp.m_aLines[1].starttime, 2000);
  EXPECT_EQ(theApp.m_arrForeignLines[0], "The first spoken line\n");
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("And the second one"), -1);
  EXPECT_TRUE(reader->TextControl()->isReadOnly());
  EXPECT_EQ(theApp.m_strScriptOpened, "true");
  EXPECT_EQ(theApp.m_strChnStripCreated, "true");
  EXPECT_NE(reader->ChineseStrip(), nullptr);
  EXPECT_TRUE(reader->IsTimerRunning(300));
}

TEST_F(Playback, LoadingACourseDatabaseFromThePlayerMenuShowsItsLinesAndItsOverlay) {
  std::string media = CopyOfVideo("menu.mkv");
  std::string script = home + "media/chosen.script";
  MakeCourse(script);
  theApp.m_strMediaFile = media;
  ASSERT_TRUE(engine->OpenFile(media));
  engine->Play();
  ASSERT_TRUE(EnginePlaying());
  std::string startFolder;
  CPlayerMenu::s_pickSubtitleFile = [&](QWidget*, const std::string& start) {
    startFolder = start;
    return script;
  };
  const int tracksBefore = engine->GetSubtitleCount();
  CPlayerMenu::OnCommand(&Dlg(), player_ids::ID_PLAYER_LOAD_SUBTITLE);
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  ASSERT_TRUE(qmtest::WaitForOverlay());  // the bilingual overlay goes to the player once written

  EXPECT_EQ(platform::JoinPath(startFolder, "menu.mkv"), media);
  EXPECT_EQ(theApp.m_strDataFile, script);
  EXPECT_EQ(theApp.m_nSubtitleMode, 25);
  ASSERT_EQ(theApp.m_nLineCount, 2);
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("Second course line"), -1);
  // The overlay is written from the chosen lines and handed to the player.
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileBoth).find("First course line"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return engine->GetSubtitleCount() > tracksBefore; }, 3000));
}

// The bilingual view the learner chose stays through every restart of a looping lesson and
// every reopen of its media (a visit to "词汇管理" reopens it on the way back), filled anew
// with the lesson's lines, its command checked; given again, the command brings the reader
// back and its check goes.
TEST_F(Playback, TheChosenBilingualViewStaysThroughLoopsAndReopens) {
  const std::string media = CopyOfVideo("lesson.mkv");
  MakeCourse(home + "media/lesson.script");
  theApp.m_nPlayOrder = 3;  // "单个循环"
  PlayFromPlaylist(media);
  ASSERT_TRUE(LessonPlaying());
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(frame->ExecuteCommand(ID_BILINGUAL_VIEW));
  auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->FindView(IDV_BILINGUAL));
  ASSERT_NE(bilingual, nullptr);
  ASSERT_EQ(frame->ClientView(), bilingual);

  auto restartTheLoop = [&] {
    const long long length = engine->GetLength();
    ASSERT_GT(length, 3000);
    engine->SetTime(length - 300);
    ASSERT_TRUE(WaitFor([&] { return engine->GetTime() >= length - 1000; }));
    frame->OnProgressTick();  // the tick in the lesson's last two seconds restarts it
    EXPECT_TRUE(frame->IsTimerRunning(2300));
  };
  auto visitTheWordsTab = [&] { VisitTheWordsTab(); };
  const struct {
    const char* what;
    std::function<void()> act;
    bool loadsTheLines;  // the lesson's subtitles are loaded again
  } cases[] = {{"a loop restart", restartTheLoop, true}, {"a visit to 词汇管理", visitTheWordsTab, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.loadsTheLines) bilingual->TextControl()->clear();  // shown afterwards: the view's own fill
    c.act();
    ASSERT_TRUE(LessonPlaying());
    EXPECT_EQ(frame->ClientView(), bilingual);
    EXPECT_EQ(frame->GetActiveView(), bilingual);
    EXPECT_TRUE(reader->isHidden());
    EXPECT_EQ(theApp.m_strActiveViewClass, "CQuillmereView");
    EXPECT_TRUE(bilingual->TextControl()->toPlainText().startsWith("1.First course line"))
        << bilingual->TextControl()->toPlainText().toStdString();
    const platform::CmdUI ui = frame->Commands().Update(ID_BILINGUAL_VIEW);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.check, 1);
  }

  // The command given again: the reader, unchecked, and it stays so through the next loop.
  ASSERT_TRUE(frame->ExecuteCommand(ID_BILINGUAL_VIEW));
  EXPECT_EQ(frame->ClientView(), reader);
  EXPECT_EQ(frame->Commands().Update(ID_BILINGUAL_VIEW).check, 0);
  restartTheLoop();
  ASSERT_TRUE(LessonPlaying());
  EXPECT_EQ(frame->ClientView(), reader);
  EXPECT_EQ(frame->Commands().Update(ID_BILINGUAL_VIEW).check, 0);
}

// The engine draws only the subtitles the program hands it, the same at the first open and
// after a reopen: a course lesson's overlay (never the subtitle file of the media's name that
// lies beside it as well), and for a video whose file beside it the reader refused (a Japanese
// .srt in English mode: "No Subtitle!"), nothing at all.
TEST_F(Playback, TheEngineDrawsOnlyTheSubtitlesItIsHanded) {
  const std::string lesson = CopyOfVideo("lesson.mkv", LongVideo());
  MakeCourse(home + "media/lesson.script");
  qmtest::WriteFile(home + "media/lesson.srt", "1\n00:00:00,000 --> 00:09:00,000\nA file the engine may not take\n\n");
  const std::string film = CopyOfVideo("film.mkv", LongVideo());
  qmtest::WriteFile(home + "media/film.srt",
                    "1\n00:00:00,000 --> 00:05:00,000\nこれは日本語の字幕です。\n\n"
                    "2\n00:05:00,000 --> 00:09:00,000\n二行目の字幕です。\n\n");
  // The subtitle tracks the engine has (its "Disable" entry aside) and the one it draws.
  auto tracks = [&] {
    int n = 0;
    for (const VlcTrack& t : engine->GetSubtitleTracks()) n += t.id >= 0 ? 1 : 0;
    return n;
  };
  auto drawsTheOnlyTrack = [&] {
    for (const VlcTrack& t : engine->GetSubtitleTracks())
      if (t.id >= 0) return tracks() == 1 && engine->GetSubtitleId() == t.id;
    return false;
  };
  auto reopenFromTheWordsTab = [&] { VisitTheWordsTab(); };
  const struct {
    const char* what;
    std::string media;
    std::function<void()> reopen;
    bool overlay;  // the program hands the lesson's overlay
  } cases[] = {
      {"a course lesson", lesson, reopenFromTheWordsTab, true},
      {"a refused file beside a video", film, [&] { frame->ReopenCurrentMedia(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFromPlaylist(c.media);
    for (const char* when : {"first open", "reopen"}) {
      SCOPED_TRACE(when);
      if (std::string(when) == "reopen") c.reopen();
      ASSERT_TRUE(LessonPlaying());
      // A second of playing: a file the engine found itself would show by then.
      const long long from = engine->GetTime();
      ASSERT_TRUE(WaitFor([&] { return engine->GetTime() > from + 1000; }));
      if (c.overlay) {
        EXPECT_TRUE(WaitFor([&] { return drawsTheOnlyTrack(); }, 5000))
            << tracks() << " tracks, drawing " << engine->GetSubtitleId();
      } else {
        EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0);
        EXPECT_EQ(tracks(), 0);
        EXPECT_EQ(engine->GetSubtitleId(), -1);
      }
    }
  }
}

// A lesson opened after the learner shifted the subtitles of the one before (and did not save
// the shift) runs at its stored times: the "偏移量" edit shows 0, and the overlay the player
// gets is written without the old shift.
TEST_F(Playback, ANewLessonShowsTheOffsetInForce) {
  const std::string first = CopyOfVideo("first.mkv", LongVideo());
  MakeCourse(home + "media/first.script");
  const std::string second = CopyOfVideo("second.mkv", LongVideo());
  MakeCourse(home + "media/second.script");
  const std::string bare = CopyOfVideo("bare.mkv", LongVideo());
  qmtest::WriteFile(home + "media/bare.srt", "1\n00:00:01,000 --> 00:00:02,000\nこれは日本語です。\n\n");
  auto box = [&] { return frame->RibbonText(ID_SCRIPT_DIFF_NEW).value_or("(none)"); };
  const struct {
    const char* what;
    std::function<void()> open;
    bool overlay;
  } cases[] = {
      {"from the playlist", [&] { PlayFromPlaylist(second); }, true},
      {"from the vocabulary manager", [&] { frame->PlayMediaWithScript(second); }, true},
      {"without subtitles", [&] { PlayFromPlaylist(bare); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFromPlaylist(first);
    ASSERT_TRUE(LessonPlaying());
    frame->OnSubtitleEarlier();
    frame->OnSubtitleEarlier();
    ASSERT_EQ(theApp.m_nSubtitleOffset, -400);
    ASSERT_EQ(box(), "400");
    theApp.m_strPlayStarted = "true";
    c.open();
    ASSERT_TRUE(LessonPlaying());
    EXPECT_EQ(theApp.m_nSubtitleOffset, 0);
    EXPECT_EQ(box(), "0");
    EXPECT_FALSE(frame->IsTimerRunning(6000));  // no rewrite of the lesson before
    if (c.overlay) {
      // The second line as stored: 1.5 s to 3.5 s.
      EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileBoth).find("0:00:01.50,0:00:03.50"), std::string::npos)
          << qmtest::ReadFile(theApp.m_strAssFileBoth);
    }
  }
}

// A paused lesson keeps no timer ticking: following the playing line (the reader's timer 300)
// and the progress display (the frame's) wait while the player stands still, and whatever
// moves the player wakes them, whichever window gave the move: the status bar's slider, the
// player window's ten-second jump, play, a repeat of the selected line. Playing, following
// waits for the engine's word that the next line has come.
TEST_F(Playback, FollowingWaitsWhileThePlayerStandsStillAndWakesWhenItMoves) {
  MakeLongCourse(home + "media/talk.script");
  PlayFromPlaylist(CopyOfVideo("talk.mkv", LongVideo()));
  ASSERT_TRUE(LessonPlaying());
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(theApp.m_nLineCount, 20);
  auto resting = [&] {
    return reader->IsTimerSuspended(300) && !reader->IsTimerRunning(300) && frame->IsProgressAsleep() &&
           !frame->IsTimerRunning(300);
  };
  // The time the status bar shows is the engine's.
  auto showsTheEngineTime = [&] {
    return frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE)
               .rfind(CMainFrame::FormatPlayTime(engine->GetTime()) + "/", 0) == 0;
  };
  frame->OnMediaPause();
  ASSERT_TRUE(qmtest::RunUntil([&] { return engine->GetState() == kVlcPaused && resting(); }));

  const struct {
    const char* what;
    std::function<void()> move;
  } moves[] = {
      {"the status bar's slider", [&] {
         frame->m_pProgressSlider->setValue(5000);
         frame->OnSeekSlider();
       }},
      {"the player window's jump", [&] { Dlg().OnForward10s(); }},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    const long long before = engine->GetTime();
    m.move();
    EXPECT_TRUE(reader->IsTimerRunning(300));
    EXPECT_TRUE(frame->IsTimerRunning(300));
    EXPECT_TRUE(qmtest::RunUntil([&] { return engine->GetTime() > before + 5000 && showsTheEngineTime(); }))
        << engine->GetTime() << " " << frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE);
    EXPECT_TRUE(qmtest::RunUntil(resting));
    EXPECT_EQ(engine->GetState(), kVlcPaused);
  }

  // Played on, following takes the line the lesson stands at, and then waits for the engine
  // to say that the time has left the line: its timer only looks again long after the next
  // line is due.
  frame->OnMediaPlay();
  EXPECT_TRUE(reader->IsTimerRunning(300));
  EXPECT_TRUE(qmtest::RunUntil([&] {
    return engine->GetState() == kVlcPlaying && theApp.m_nCurrentLine == engine->GetTime() / 30000 &&
           engine->WatchesTime() && reader->TimerInterval(300) > CQuillmereView::kFollowSlackMs;
  })) << theApp.m_nCurrentLine << " at " << engine->GetTime() << ", looks again after "
      << reader->TimerInterval(300);
  EXPECT_GE(theApp.m_nCurrentLine, 10);
  // A command may change what following finds (here the offset): it looks again soon.
  frame->ExecuteCommand(ID_FAST5);
  EXPECT_EQ(reader->TimerInterval(300), CQuillmereView::kFollowStepMs);
  frame->ExecuteCommand(ID_SLOW5);

  // Paused again, a repeat of the selected line plays it, and following goes along.
  frame->OnMediaPause();
  ASSERT_TRUE(qmtest::RunUntil(resting));
  int start = 0, length = 0;
  ASSERT_TRUE(reader->GetLineRange(2, &start, &length));
  QTextCursor line(reader->TextControl()->document());
  line.setPosition(start);
  line.setPosition(start + length - 1, QTextCursor::KeepAnchor);
  reader->TextControl()->setTextCursor(line);
  frame->ExecuteCommand(ID_REPEAT_2TIMES);
  EXPECT_TRUE(reader->IsTimerRunning(300));
  EXPECT_TRUE(qmtest::RunUntil([&] { return engine->GetState() == kVlcPlaying && theApp.m_nCurrentLine == 2; }))
      << theApp.m_nCurrentLine << " at " << engine->GetTime();
  EXPECT_FALSE(resting());
}

// The bilingual view highlights the playing entry of each lesson opened into it, the first
// entry too, whatever entry the lesson before had highlighted, however long that lesson was
// and however far it had come: still opening, just playing, or lines on.
TEST_F(Playback, TheBilingualViewHighlightsThePlayingEntryOfEachNewLesson) {
  const std::string longMedia = CopyOfVideo("long.mkv", LongVideo());
  std::string sql = kCourseSchema;
  for (int i = 0; i < 3000; ++i)
    sql += "insert into tablename values (" + std::to_string(i + 1) + ", " + std::to_string(i * 100) + ", " +
           std::to_string(i * 100 + 90) + ", 0, 0, 0, 0, 'Line " + std::to_string(i + 1) + "\n', '第" +
           std::to_string(i + 1) + "句\n');";
  qmtest::MakeDatabase(home + "media/long.script", sql);
  const std::string shortMedia = CopyOfVideo("short.mkv", LongVideo());
  MakeLongCourse(home + "media/short.script");
  PlayFromPlaylist(longMedia);
  ASSERT_TRUE(LessonPlaying());
  ASSERT_TRUE(frame->ExecuteCommand(ID_BILINGUAL_VIEW));
  auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->FindView(IDV_BILINGUAL));
  ASSERT_NE(bilingual, nullptr);
  // The entry the view has highlighted: the one its selection starts, -1 when none.
  auto highlighted = [&] {
    const QTextCursor c = bilingual->TextControl()->textCursor();
    int start = 0, end = 0;
    for (int i = 0; c.hasSelection() && bilingual->EntryRange(i, &start, &end); ++i)
      if (c.selectionStart() == start) return i;
    return -1;
  };
  enum Moment { kOpening, kPlaying, kLinesOn };
  for (Moment moment : {kOpening, kPlaying, kLinesOn}) {
    SCOPED_TRACE(moment);
    PlayFromPlaylist(longMedia);
    if (moment != kOpening) ASSERT_TRUE(LessonPlaying());
    if (moment == kLinesOn)
      ASSERT_TRUE(qmtest::RunUntil([&] { return theApp.m_nCurrentLine >= 5 && highlighted() == theApp.m_nCurrentLine; }, 20000));
    PlayFromPlaylist(shortMedia);
    ASSERT_TRUE(LessonPlaying());
    ASSERT_EQ(theApp.m_nLineCount, 20);
    EXPECT_TRUE(qmtest::RunUntil([&] { return theApp.m_nCurrentLine == 0 && highlighted() == 0; }, 5000))
        << theApp.m_nCurrentLine << " " << highlighted();
  }
}

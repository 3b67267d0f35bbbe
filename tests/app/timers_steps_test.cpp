#include <QSlider>
#include <QTimer>

#include "common/overlay_hold.h"
#include "common/raw_responder.h"
#include "core/command_ids.h"
#include "hub_support.h"
#include "net/updatedlg.h"
#include "platform/database.h"
#include "platform/statusbar.h"
#include "subtitles/subtitle_loader.h"

using hubtest::HubTest;

// A media that never shows a frame is given up once, after a bound, not waited for.
TEST_F(HubTest, FirstFrameWaitHasALimit) {
  theApp.m_strMediaFile = Media("broken.mp4");
  theApp.m_strPlayState = "OnPlay";  // as opening the media leaves it
  frame->SetTimer(300, 1000);
  frame->SetTimer(600, 200);
  for (int i = 0; i < CMainFrame::kFirstFrameTickLimit - 1; ++i) frame->OnFirstFrameTick();
  EXPECT_TRUE(frame->IsTimerRunning(600));
  EXPECT_TRUE(theApp.m_strMsgText.empty());
  frame->OnFirstFrameTick();
  EXPECT_FALSE(frame->IsTimerRunning(600));
  EXPECT_EQ(theApp.m_strMsgText, "媒体文件无法播放！");
  EXPECT_TRUE(theApp.m_strPlayStarted.empty());
  // Given up means stopped: no progress timer and no "playing" state left behind.
  EXPECT_EQ(theApp.m_strPlayState, "OnStop");
  EXPECT_FALSE(frame->IsTimerRunning(300));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "停止");
}

TEST_F(HubTest, AMediaThatCannotBeOpenedIsReportedAndNotWaitedFor) {
  std::string media = Media("gone.mp4");
  qmtest::MakeDatabase(home + "Media/gone.script", "create table tablename (linecnt, starttime, endtime, "
                       "fgnstartpos, fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);");
  player.openFails = true;
  frame->PlayMediaWithScript(media);
  EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
  EXPECT_FALSE(frame->IsTimerRunning(600));  // no second report minutes later
}

TEST_F(HubTest, SubtitleWaitFallsBackToTheBlankFileAfterTenTicks) {
  qmtest::WriteFile(theApp.m_strBlankScript, "blank");
  theApp.m_strFetchMediaFile = Media("talk.mp4");
  theApp.m_strDataFile = home + "Media/talk.script";  // expected, never arrives
  frame->SetTimer(2300, 1000);
  for (int i = 0; i < 10; ++i) frame->OnOpenMediaTick();
  EXPECT_TRUE(theApp.m_strMsgText.empty());
  frame->OnOpenMediaTick();
  EXPECT_EQ(theApp.m_strMsgText, "下载字幕文件失败！");
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  EXPECT_FALSE(player.Called("OpenFile " + theApp.m_strFetchMediaFile));
  frame->OnOpenMediaTick();
  EXPECT_FALSE(frame->IsTimerRunning(2300));
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  EXPECT_TRUE(player.Called("OpenFile " + theApp.m_strFetchMediaFile));
  EXPECT_FALSE(frame->IsTimerRunning(600));  // no real subtitles: no first-frame wait
}

// Without even the blank file the error comes once and the media plays without subtitles.
TEST_F(HubTest, SubtitleWaitWithoutBlankFileReportsOnceAndPlays) {
  theApp.m_strFetchMediaFile = Media("talk.mp4");
  theApp.m_strDataFile = home + "Media/talk.script";
  frame->SetTimer(2300, 1000);
  for (int i = 0; i < 11; ++i) frame->OnOpenMediaTick();
  EXPECT_EQ(theApp.m_strMsgText, "下载字幕文件失败！");
  EXPECT_FALSE(frame->IsTimerRunning(2300));
  EXPECT_TRUE(player.Called("OpenFile " + theApp.m_strFetchMediaFile));
  EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0);
}

TEST_F(HubTest, ProgressTickShowsTimeCounterAndAdvances) {
  theApp.m_strMediaFile.clear();
  frame->OnProgressTick();
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE), "000:00/000:00");

  struct {
    long long length;
    int time, current, lines;
    const char* counter;
    bool advances;
  } cases[] = {
      {60000, 30000, 4, 10, "第5句/共10句", false},
      {60000, 30000, -1, 10, "第0句/共10句", false},
      {60000, 30000, 3, 0, "第0句/共0句", false},
      {3000, 2100, 0, 0, "第0句/共0句", true},
      {1000, 900, 0, 0, "第0句/共0句", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.time));
    theApp.m_arrLocalPlaylist = {Media("a.mp3"), Media("b.mp3")};
    theApp.m_nLocalPlayIndex = 0;
    theApp.m_nPlayOrder = 1;
    theApp.m_strMediaFile = theApp.m_arrLocalPlaylist[0];
    theApp.m_strPlayState = "OnPlay";
    theApp.m_strPlayingDownload.clear();
    theApp.m_nCurrentLine = c.current;
    theApp.m_nLineCount = c.lines;
    theApp.m_strPlayStarted = "true";
    player.length = c.length;
    player.time = c.time;
    frame->OnProgressTick();
    EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_SENTENCE), c.counter);
    EXPECT_EQ(theApp.m_nLocalPlayIndex, c.advances ? 1 : 0);
    if (c.advances) {
      // The next media starts from its beginning, not at the old media's position.
      EXPECT_EQ(theApp.m_nPausedTime, 0);
      EXPECT_TRUE(theApp.m_strMediaFile.empty());
    } else {
      EXPECT_EQ(theApp.m_nSeekPos, static_cast<int>(c.time * 10000LL / c.length));
      EXPECT_EQ(theApp.m_nPausedTime, c.time);
    }
  }
  // While the engine opens the media again it knows no length: the one it gave for this file
  // stands. A media it has given none for is 999 long.
  player.length = 0;
  frame->OnProgressTick();
  EXPECT_EQ(theApp.m_nMediaLength, 1000);
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE), "00:00/00:01");
  theApp.m_strMediaFile = theApp.m_arrLocalPlaylist[1];
  frame->OnProgressTick();
  EXPECT_EQ(theApp.m_nMediaLength, 999);
}

// The new downloader takes the old one's place in one rename; without it the old one stays.
TEST_F(HubTest, DownloaderReplacementIsOneRename) {
  const std::string exe = theApp.m_strDownloaderExe;
  qmtest::WriteFile(exe, "old");
  frame->SetTimer(3200, 6000);
  frame->OnReplaceDownloaderTick();
  EXPECT_EQ(qmtest::ReadFile(exe), "old");
  qmtest::WriteFile(frame->m_strNewDownloaderExe, "new");
  frame->OnReplaceDownloaderTick();
  EXPECT_FALSE(frame->IsTimerRunning(3200));
  EXPECT_EQ(qmtest::ReadFile(exe), "new");
  EXPECT_FALSE(platform::FileExists(frame->m_strNewDownloaderExe));
}

TEST_F(HubTest, StartupFinishClearsExchangeFilesAndSchedulesTheReplacement) {
  CQuillmereApp& a = theApp;
  for (const std::string* f : {&a.m_strDownloaderCommandFile, &a.m_strDownloaderCommandMark,
                               &a.m_strDownloaderReplyFile, &a.m_strDownloaderReplyMark})
    qmtest::WriteFile(*f, "stale");
  qmtest::WriteFile(frame->m_strNewDownloaderExe, "new");
  // The learner's own subtitles beside a talk in the catalogue's folder.
  qmtest::WriteFile(a.m_strPlaylistDir + "talk.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  frame->OnStartupFinish();
  EXPECT_TRUE(platform::FileExists(a.m_strPlaylistDir + "talk.srt"));
  for (const std::string* f : {&a.m_strDownloaderCommandFile, &a.m_strDownloaderCommandMark,
                               &a.m_strDownloaderReplyFile, &a.m_strDownloaderReplyMark})
    EXPECT_FALSE(platform::FileExists(*f)) << *f;
  EXPECT_EQ(a.m_strStartupDone, "true");
  EXPECT_EQ(frame->m_pReaderView, frame->GetActiveView());
  EXPECT_TRUE(frame->IsTimerRunning(3200));
  EXPECT_EQ(frame->TimerInterval(3200), 6000);
}

// Waiting for a subtitle package has a bound; a batch item that never gets one costs only
// that item.
TEST_F(HubTest, PackageWaitsAreBounded) {
  // A host that never answers keeps the media's fetch under way.
  qmtest::RawResponder stalling([](int fd, int) {
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  });
  FetchJob job;
  job.media = theApp.m_strFetchMediaFile = home + "talk.mp4";
  job.packageFile = home + "tmpjpg.jpg";
  job.target = home + "talk.script";
  job.url = stalling.Url("/p.jpg");
  frame->m_dlgUpdate->StartFetch(job);
  frame->SetTimer(2600, 1000);
  for (int i = 0; i < CMainFrame::kPackageWaitTickLimit; ++i) frame->OnPackageWaitTick();
  EXPECT_FALSE(frame->IsTimerRunning(2600));
  EXPECT_EQ(theApp.m_strMsgText, "下载字幕文件失败！");
  EXPECT_FALSE(frame->m_dlgUpdate->FetchUnderWay());  // ended with the wait
  // With no fetch under way the wait ends at its next tick, saying nothing: the fetch's own
  // end has said what there was to say.
  theApp.m_strMsgText.clear();
  frame->SetTimer(2600, 1000);
  frame->OnPackageWaitTick();
  EXPECT_FALSE(frame->IsTimerRunning(2600));
  EXPECT_EQ(theApp.m_strMsgText, "");

  theApp.m_arrFetchList = {home + "a.mp4", home + "b.mp4"};
  frame->m_nBatchIndex = 0;
  frame->m_strBatchMedia = theApp.m_arrFetchList[0];
  frame->SetTimer(3400, 1000);
  theApp.m_strMsgText.clear();
  for (int i = 0; i < CMainFrame::kPackageWaitTickLimit; ++i) frame->OnBatchPackageWaitTick();
  EXPECT_FALSE(frame->IsTimerRunning(3400));
  EXPECT_EQ(theApp.m_strMsgText, "a.mp4----没有匹配到字幕！");
  EXPECT_EQ(frame->m_nBatchIndex, 1);
  EXPECT_TRUE(frame->IsTimerRunning(3300));

  // The batch goes on to its end (no package host: each item has no package).
  frame->OnBatchStepTick();
  qmtest::ProcessEvents();
  EXPECT_EQ(frame->m_nBatchIndex, 2);
  frame->OnBatchStepTick();
  EXPECT_EQ(theApp.m_strMsgText, "全部字幕处理完成。");
  EXPECT_FALSE(frame->IsTimerRunning(3300));
}

TEST_F(HubTest, OverlayAndSubtitleDisplaySteps) {
  std::string media = Media("talk.mp4");
  theApp.m_strDataFile = platform::ReplaceExtension(media, ".srt");
  qmtest::WriteFile(theApp.m_strDataFile, "x");
  theApp.m_bSubtitlesLoaded = 1;
  theApp.m_nSubtitleOffset = 700;
  frame->m_fRate = 1.5f;
  frame->SetTimer(200, 1000);
  frame->OnOverlayTick();
  EXPECT_FALSE(frame->IsTimerRunning(200));
  // The player is handed the overlay (timer 500) once the files are written.
  EXPECT_TRUE(qmtest::RunUntil([&] { return frame->IsTimerRunning(500); }));
  EXPECT_EQ(theApp.m_nSubtitleOffset, 0);
  EXPECT_EQ(theApp.m_strOffsetText, "0");
  EXPECT_EQ(frame->m_fRate, 1.0f);

  theApp.m_nSubtitleMode = 27;
  theApp.m_nAudioTrack = 2;
  frame->OnSubtitleDisplayTick();
  EXPECT_FALSE(frame->IsTimerRunning(500));
  EXPECT_TRUE(player.Called("ShowSubtitleMode 27"));
  EXPECT_TRUE(player.Called("SetAudioTrack 2"));

  player.calls.clear();
  theApp.m_strDataFile = theApp.m_strBlankScript;
  frame->OnSubtitleDisplayTick();
  EXPECT_EQ(player.calls, std::vector<std::string>{"SetAudioTrack 2"});
}

// The ribbon's subtitle-offset panel: shifts while playing, one overlay rewrite after a run of
// clicks, and the save into the course database.
TEST_F(HubTest, SubtitleOffsetCommandsShiftRewriteAndSave) {
  const std::string script =
      LoadCourse("talk", "insert into tablename values (1, 12000, 13000, 0, 0, 0, 0, 'First line here\n', '一\n');");
  platform::CommandRouter& router = frame->Commands();

  // Paused or stopped: the shifts are off and change nothing.
  theApp.m_strPlayState = "OnPause";
  EXPECT_FALSE(router.Update(ID_FAST5).enabled);
  EXPECT_FALSE(frame->ExecuteCommand(ID_SLOW5));
  EXPECT_EQ(theApp.m_nSubtitleOffset, 0);

  theApp.m_strPlayState = "OnPlay";
  EXPECT_FALSE(router.Update(ID_SAVE_SCRIPTCHANGE).enabled);  // nothing to save yet
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame->ExecuteCommand(ID_FAST5));
  EXPECT_EQ(theApp.m_nSubtitleOffset, -600);
  EXPECT_EQ(frame->RibbonText(ID_SCRIPT_DIFF_NEW), std::optional<std::string>("600"));
  EXPECT_EQ(frame->TimerInterval(6000), 1000);

  // One second after the last click: new overlay files; the one of the mode goes to the player.
  theApp.m_nSubtitleMode = 26;
  const int serial = theApp.m_nAssSerial;
  frame->OnOffsetReloadTick();
  EXPECT_FALSE(frame->IsTimerRunning(6000));
  EXPECT_EQ(theApp.m_nAssSerial, serial + 1);
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find("0:00:11.40,0:00:12.40"), std::string::npos);
  EXPECT_EQ(player.calls, std::vector<std::string>{"SetSubtitleFile " + theApp.m_strAssFileEng});
  // With an embedded track the files are rewritten and none is handed over.
  player.calls.clear();
  theApp.m_nSubtitleMode = 2;
  frame->OnOffsetReloadTick();
  EXPECT_EQ(theApp.m_nAssSerial, serial + 2);
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_TRUE(player.calls.empty());

  // Saving writes the shifted times once; the command is off from the moment the save is
  // queued.
  ASSERT_TRUE(router.Update(ID_SAVE_SCRIPTCHANGE).enabled);
  ASSERT_TRUE(frame->ExecuteCommand(ID_SAVE_SCRIPTCHANGE));
  EXPECT_FALSE(router.Update(ID_SAVE_SCRIPTCHANGE).enabled);
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "成功更新字幕文件。");
  {
    auto db = platform::Database::Open(script, platform::DbOpen::ReadOnly);
    auto t = db->Query("select starttime, endtime from tablename");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Text(0, 0), "11400");
    EXPECT_EQ(t->Text(0, 1), "12400");
  }
  EXPECT_FALSE(router.Update(ID_SAVE_SCRIPTCHANGE).enabled);

  // Back to 0: the edit shows 0 and there is nothing to save.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame->ExecuteCommand(ID_SLOW5));
  EXPECT_EQ(frame->RibbonText(ID_SCRIPT_DIFF_NEW), std::optional<std::string>("0"));
  EXPECT_FALSE(router.Update(ID_SAVE_SCRIPTCHANGE).enabled);

  // The reset only sets the offset: no display, no rewrite.
  theApp.m_nSubtitleOffset = 400;
  frame->KillTimer(6000);
  ASSERT_TRUE(frame->ExecuteCommand(ID_SUBTITLE_OFFSET_RESET));
  EXPECT_EQ(theApp.m_nSubtitleOffset, 0);
  EXPECT_EQ(frame->RibbonText(ID_SCRIPT_DIFF_NEW), std::optional<std::string>("0"));
  EXPECT_FALSE(frame->IsTimerRunning(6000));
}

// The overlay files are written off the window's thread: while the write is held the window
// goes on, the files shown before stay published, and nothing reaches the player; once it is
// let go, the new files are published and handed over, the offset's and the display step's.
TEST_F(HubTest, AnOverlayWriteNeverHoldsTheWindow) {
  LoadCourse("talk", "insert into tablename values (1, 12000, 13000, 0, 0, 0, 0, 'First line here\n', '一\n');");
  theApp.m_nSubtitleMode = 26;
  theApp.m_nAudioTrack = 1;
  ASSERT_TRUE(qmtest::WriteOverlay());
  const std::string shown = theApp.m_strAssFileEng;

  qmtest::OverlayHold hold;
  theApp.m_nSubtitleOffset = -400;
  frame->OnOffsetReloadTick();
  ASSERT_TRUE(qmtest::WaitFor([&] { return hold.Waiting(); }));
  frame->OnSubtitleDisplayTick();  // a display step meanwhile waits for the files on their way
  int ticks = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
  beat.start(10);
  ASSERT_TRUE(qmtest::RunUntil([&] { return ticks >= 5; }));
  EXPECT_TRUE(hold.Waiting());
  EXPECT_EQ(theApp.m_strAssFileEng, shown);
  EXPECT_TRUE(platform::FileExists(shown));
  EXPECT_TRUE(player.calls.empty());

  hold.Release();
  ASSERT_TRUE(qmtest::RunUntil([&] { return player.Called("SetAudioTrack 1"); }));
  EXPECT_NE(theApp.m_strAssFileEng, shown);
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find("0:00:11.60,0:00:12.60"), std::string::npos);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"SetSubtitleFile " + theApp.m_strAssFileEng,
                                                    "ShowSubtitleMode 26", "SetAudioTrack 1"}));
}

// A lesson refused while its overlay is being written gets none: the late files are never
// published, and the player is given nothing of them, neither by the overlay step nor by a
// display step that waited for them.
TEST_F(HubTest, ALessonRefusedWhileItsOverlayIsWrittenGetsNoneHandedOver) {
  const std::string script =
      LoadCourse("talk", "insert into tablename values (1, 12000, 13000, 0, 0, 0, 0, 'First line here\n', '一\n');");
  theApp.m_nAudioTrack = 1;
  qmtest::OverlayHold hold;
  frame->OnOverlayTick();
  ASSERT_TRUE(qmtest::WaitFor([&] { return hold.Waiting(); }));
  frame->OnSubtitleDisplayTick();
  subtitles::InstallLesson(subtitles::RefusedRead("打开播放数据文件失败!"), script);
  hold.Release();
  ASSERT_TRUE(qmtest::RunUntil([&] { return player.Called("SetAudioTrack 1"); }));
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_EQ(player.calls, std::vector<std::string>{"SetAudioTrack 1"});
  EXPECT_FALSE(frame->IsTimerRunning(500));
  EXPECT_TRUE(theApp.m_strAssFileBoth.empty());
  EXPECT_TRUE(platform::ListDirectory(home + "AppData/Temp/Script/").empty());
}

// An unfinished file played from the cache stalls where its bytes end: the frame waits a
// minute for more, then opens the file again. The wait is the file's: a media opened
// meanwhile, or the same file opened again, plays on undisturbed.
TEST_F(HubTest, TempFileBufferingCountsToAResetOfItsOwnFileOnly) {
  const std::string unfinished = home + "cache/talk.mp4.downloading";
  auto stallOn = [&](const std::string& media) {
    theApp.m_strMediaFile = media;
    theApp.m_strPlayState = "OnPlay";
    player.state = 3;
    player.time = 8000;
    for (int i = 0; i < 12 && !frame->IsTimerRunning(3600); ++i) frame->OnHeartbeat();
    return frame->IsTimerRunning(3600);
  };
  // The wait's seconds, as its timer gives them: none once it is stopped.
  auto seconds = [&](int n) {
    for (int i = 0; i < n && frame->IsTimerRunning(3600); ++i) frame->OnTempBufferTick();
  };
  ASSERT_TRUE(stallOn(unfinished));
  seconds(30);
  EXPECT_EQ(theApp.m_strPlayState, "OnBuffering");
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "缓冲:50%");
  player.calls.clear();
  seconds(30);
  EXPECT_FALSE(frame->IsTimerRunning(3600));
  EXPECT_EQ(frame->m_nTempBufferTicks, 0);
  EXPECT_TRUE(player.Called("Stop"));

  // Another media opened while the wait runs: no buffering state, count or reset comes to it.
  ASSERT_TRUE(stallOn(unfinished));
  seconds(5);
  const std::string other = home + "media/lesson.mp4";
  theApp.m_strMediaFile = other;
  theApp.m_strPlayState = "OnPlay";
  frame->ShowPlayStatusText("播放中");
  player.calls.clear();
  seconds(60);
  EXPECT_FALSE(frame->IsTimerRunning(3600));
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "播放中");
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(theApp.m_strMediaFile, other);

  // The learner opens the stalled file itself again (or goes to another and back within the
  // minute): it plays from its start, and the old count does not reset it later.
  ASSERT_TRUE(stallOn(unfinished));
  seconds(30);
  frame->LoadMediaSubtitles(unfinished);
  theApp.m_strMediaFile = unfinished;
  theApp.m_strPlayState = "OnPlay";
  player.calls.clear();
  seconds(30);
  EXPECT_FALSE(frame->IsTimerRunning(3600));
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_FALSE(player.Called("Stop"));
}

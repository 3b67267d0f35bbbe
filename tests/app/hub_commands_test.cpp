/*
 * Feeds keyword text to the main frame by direct dispatch, posted message, ribbon command and file
 * drop, then checks the recorded player calls, the downloader queue, the timers and the fields of
 * theApp. That global holds the inputs as well as the results, so a test sets the fields it
 * depends on before it dispatches. MainFrameMiniMize: is often put last in the text as a probe:
 * the frame is hidden only if the dispatch got that far. Opening a media takes several steps, and
 * the dropped-file test calls the timer handlers by hand to walk through them.
 */
#include <QSlider>

#include "core/command_ids.h"
#include "hub_support.h"
#include "platform/ribbon.h"
#include "platform/statusbar.h"

using hubtest::HubTest;

namespace {

// One row of the keyword table: the state before the dispatch, then everything the dispatch is
// expected to leave behind.
struct DispatchCase {
  const char* text;
  const char* playState;
  // Compared as a whole, so an extra call or a swapped order fails too.
  std::vector<std::string> playerCalls;
  std::vector<std::string> queued;  // lines for the downloader
  int alertSeconds;                 // -1: no alert
  bool frameHidden;
};

}  // namespace

// Which keywords act, in which order, and which end the dispatch.
TEST_F(HubTest, KeywordTable) {
  // The last four rows hold text that must have no effect at all: a word without its colon, a file
  // path, an empty text and a playlist marker.
  const DispatchCase cases[] = {
      {"OrvelSoftPlayerPlay:", "OnPause", {"Play"}, {}, -1, false},
      {"orvelsoftplayerplay:", "OnPause", {}, {}, -1, false},  // case-sensitive
      {"OrvelSoftPlayerPause:", "OnPlay", {"Pause"}, {}, -1, false},
      // The table's order, not the text's: play acts before pause.
      {"OrvelSoftPlayerPause:OrvelSoftPlayerPlay:", "OnPause", {"Play", "Pause"}, {}, -1, false},
      // Play progress while paused ends the dispatch: the later keyword does not act.
      {"OrvelSoftPlayerPause:OrvelSoftPlayerPlayProgress:MainFrameMiniMize:", "OnPause", {"Pause"}, {}, -1, false},
      {"OrvelSoftPlayerPlayProgress:MainFrameMiniMize:", "OnPlay", {"SetTime 0"}, {}, -1, true},
      {"ManualOrvelSoftNoUpdate:", "", {}, {}, 5, false},
      {"ManualOrvelSoftNetException:", "", {}, {}, 6, false},
      {"AutoOrvelSoftUpdate:ManualOrvelSoftUpdate:SelectFirstPlayLocalPlaylistFile:", "", {}, {}, -1, false},
      {"OpenDownloaderWndFromPlayer:", "", {}, {"ShowOrvelSoftDownloader: "}, -1, false},
      {"PlayFromPanPane", "OnPlay", {}, {}, -1, false},
      {"/home/someone/talk.mp4", "OnPlay", {}, {}, -1, false},
      {"", "OnPlay", {}, {}, -1, false},
      {"playlist+", "OnPlay", {}, {}, -1, false},
  };
  theApp.m_nMediaLength = 60000;  // a media long enough to seek in
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The calls pile up across rows: without this, the Play of the first row would still be there
    // when the second row expects none.
    player.calls.clear();
    frame->m_arrDownloaderQueue.clear();
    // Back to the "no alert" value, so that the 5 set by one row cannot pass for the result of a
    // later one.
    theApp.m_nAlertSeconds = -1;
    theApp.m_strPlayState = c.playState;
    // The row that minimizes hides the frame, and the rows after it expect it visible.
    frame->show();
    frame->DispatchCommand(c.text, c.text);
    EXPECT_EQ(player.calls, c.playerCalls);
    EXPECT_EQ(frame->m_arrDownloaderQueue, c.queued);
    EXPECT_EQ(theApp.m_nAlertSeconds, c.alertSeconds);
    EXPECT_EQ(frame->isHidden(), c.frameHidden);
  }
}

// Both dispatches use the same seek position, so only the play state can make the difference.
// QSlider clamps a value to its range, so the last check also needs a range that reaches 4321.
TEST_F(HubTest, PlayProgressMovesTheSliderOnlyWhilePlaying) {
  theApp.m_nSeekPos = 4321;
  theApp.m_strPlayState = "OnPause";
  frame->DispatchCommand("OrvelSoftPlayerPlayProgress:", "");
  EXPECT_NE(frame->m_pProgressSlider->value(), 4321);
  theApp.m_strPlayState = "OnPlay";
  frame->DispatchCommand("OrvelSoftPlayerPlayProgress:", "");
  EXPECT_EQ(frame->m_pProgressSlider->value(), 4321);
}

// The posted command arrives as copies: the sender may change its text at once.
TEST_F(HubTest, PostedCommandIsCopiedAndDispatched) {
  std::string text = "OrvelSoftPlayerPause:";
  platform::PostWindowMessage(frame.get(), WM_FRAME_COMMAND, text, text);
  // Changed after the post but before the event loop delivers it: a message that merely referred
  // to this string would now carry the play keyword.
  text = "OrvelSoftPlayerPlay:";
  qmtest::ProcessEvents();
  EXPECT_EQ(player.calls, std::vector<std::string>{"Pause"});
}

TEST_F(HubTest, PlayLocalFileLooksForSubtitlesBesideTheMedia) {
  std::string media = Media("talk.mp4");
  qmtest::WriteFile(platform::ReplaceExtension(media, ".ass"), "ass");
  qmtest::WriteFile(platform::ReplaceExtension(media, ".lrc"), "lrc");
  theApp.m_arrLocalPlaylist = {media};
  theApp.m_nLocalPlayIndex = -1;
  // Set so that the empty check below proves the dispatch cleared it.
  theApp.m_strExerciseReady = "true";
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_TRUE(player.Called("Stop"));
  EXPECT_EQ(theApp.m_strFetchMediaFile, media);
  EXPECT_EQ(theApp.m_strDataFile, platform::ReplaceExtension(media, ".ass"));  // before .lrc
  EXPECT_EQ(theApp.m_bSubtitlesLoaded, 1);
  // The dispatch only arms this timer; its tick opens the media.
  EXPECT_TRUE(frame->IsTimerRunning(2300));
  EXPECT_TRUE(theApp.m_strExerciseReady.empty());
  EXPECT_EQ(theApp.m_nLocalPlayIndex, -1);  // no current-playlist tree to rebuild

  // The .script beats every other file.
  qmtest::WriteFile(platform::ReplaceExtension(media, ".script"), "db");
  // The subtitle file is looked for anew at each request, so a file added since the last one is
  // found.
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_EQ(theApp.m_strDataFile, platform::ReplaceExtension(media, ".script"));
}

TEST_F(HubTest, PlayLocalFileWithoutSubtitlesUsesTheBlankDatabase) {
  // The blank course database as the program folder holds it: the media opens with it at once.
  qmtest::MakeDatabase(theApp.m_strBlankScript, "create table tablename (linecnt, starttime, endtime, fgnstartpos, "
                                                "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);");
  theApp.m_arrLocalPlaylist = {Media("talk.mp4")};
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  // No store holds the media and no package host is set: the "no package" answer comes as
  // soon as the store's worker has answered.
  EXPECT_TRUE(qmtest::RunUntil([] { return !theApp.m_strDataFile.empty(); }, 5000));
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  EXPECT_EQ(theApp.m_strMsgText, "没有匹配到字幕文件！");
}

TEST_F(HubTest, MissingLocalFileIsReportedAndNothingStops) {
  theApp.m_arrLocalPlaylist = {home + "gone.mp4"};
  theApp.m_nLocalPlayIndex = 0;
  // A marker for the media already playing: the file must be checked before the player is stopped
  // or this field is changed.
  theApp.m_strMediaFile = "playing.mp4";
  frame->show();
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:MainFrameMiniMize:", "");
  EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_FALSE(player.Called("Stop"));
  EXPECT_EQ(theApp.m_strMediaFile, "playing.mp4");
  EXPECT_FALSE(frame->isHidden());  // the dispatch ended there
  EXPECT_FALSE(frame->IsTimerRunning(2300));
}

// A media still starting is neither stopped nor cleared by a second request, and the
// learner is told why nothing happened.
TEST_F(HubTest, RequestWhileAMediaStartsIsRefusedBeforeTouchingThePlayer) {
  theApp.m_arrLocalPlaylist = {Media("next.mp4")};
  // No first frame yet, together with timer 600 running, is what counts as a media still starting.
  theApp.m_strPlayStarted.clear();
  theApp.m_nLineCount = 12;
  theApp.m_strMediaFile = "first.mp4";
  theApp.m_strDataFile = "first.script";
  frame->SetTimer(600, 200);
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_FALSE(player.Called("Stop"));
  EXPECT_EQ(theApp.m_strMediaFile, "first.mp4");
  EXPECT_EQ(theApp.m_strDataFile, "first.script");
  EXPECT_EQ(theApp.m_strMsgText, "正在打开媒体文件，请稍候再试！");

  // Once the first frame is given up, requests play again.
  frame->KillTimer(600);
  // m_strPlayStarted is still empty here, so ending timer 600 is enough to lift the refusal. A
  // start that gives up must therefore stop that timer.
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_TRUE(player.Called("Stop"));
}

TEST_F(HubTest, PreviousAndNextFollowThePlayOrder) {
  // Order 1 follows the list, 2 is random and 3 repeats. With three files, next from index 2 would
  // give 3, the list's size, so it wraps to 0, while previous from 0 stays at 0.
  struct {
    int order, size, index;
    const char* keyword;
    int expected;
  } cases[] = {
      {1, 3, 0, "OrvelSoftPlayerPlayPre:", 0},  // no wrap at the start
      {1, 3, 2, "OrvelSoftPlayerPlayPre:", 1},
      {1, 3, 1, "OrvelSoftPlayerPlayNext:", 2},
      {1, 3, 2, "OrvelSoftPlayerPlayNext:", 0},  // wraps to the first
      {3, 3, 1, "OrvelSoftPlayerPlayNext:", 1},  // repeat
      {2, 0, 0, "OrvelSoftPlayerPlayNext:", 1},  // random over nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " order " + std::to_string(c.order) + " index " + std::to_string(c.index));
    theApp.m_arrLocalPlaylist.clear();
    for (int i = 0; i < c.size; ++i) theApp.m_arrLocalPlaylist.push_back(Media("m" + std::to_string(i) + ".mp3"));
    theApp.m_nPlayOrder = c.order;
    theApp.m_nLocalPlayIndex = c.index;
    theApp.m_strPlayingDownload = "true";
    // Emptied so that a message from an earlier row cannot satisfy the check for the empty list.
    theApp.m_strMsgText.clear();
    frame->DispatchCommand(c.keyword, "");
    EXPECT_EQ(theApp.m_nLocalPlayIndex, c.expected);
    // Random order over an empty list leaves the index at 1, outside the list, so the play step
    // has to check the range before it reads an entry.
    if (c.size == 0) {
      EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
    } else {
      EXPECT_EQ(theApp.m_strFetchMediaFile, theApp.m_arrLocalPlaylist[static_cast<std::size_t>(c.expected)]);
      EXPECT_TRUE(theApp.m_strPlayingDownload.empty());
    }
  }
}

TEST_F(HubTest, DownloadAndPlayQueuesTheLineAndWatchesOrOnlyDownloads) {
  const std::string line = "OrvelSoftDlAndPlay:    http://h/a.mp4    " + theApp.m_strCacheDir + "    vavevivez.or4";
  // The dispatched keyword is only a trigger: the line that gets queued is taken from this field,
  // which must be filled first.
  theApp.m_strDownloadCommand = line;
  theApp.m_strPlayWhileDownload = "true";
  frame->DispatchCommand("OrvelSoftDlAndPlay:MainFrameMiniMize:", "");
  // To play while downloading, the running downloads are stopped first, so the stop line must
  // stand before the new one.
  EXPECT_EQ(frame->m_arrDownloaderQueue, (std::vector<std::string>{"StopAllDownloadTask: ", line}));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "正在下载......");
  EXPECT_TRUE(frame->IsTimerRunning(1400));
  EXPECT_EQ(frame->m_nStaleRecordTicks, 3);
  EXPECT_TRUE(frame->isHidden());  // play-while-downloading goes on with the table

  frame->show();
  // Timer, queue and frame are put back, so the checks below see only what the second dispatch
  // does.
  frame->KillTimer(1400);
  frame->m_arrDownloaderQueue.clear();
  frame->ExecuteCommand(ID_DOWNLOAD_DOWNLOAD);
  EXPECT_TRUE(theApp.m_strPlayWhileDownload.empty());
  frame->DispatchCommand("OrvelSoftDlAndPlay:MainFrameMiniMize:", "");
  // Download-only queues no stop line, so downloads already running go on.
  EXPECT_EQ(frame->m_arrDownloaderQueue, std::vector<std::string>{line});
  EXPECT_FALSE(frame->IsTimerRunning(1400));
  EXPECT_FALSE(frame->isHidden());  // download-only ends the dispatch
  frame->ExecuteCommand(ID_DOWNLOADER_PLAY);
  EXPECT_EQ(theApp.m_strPlayWhileDownload, "true");
}

TEST_F(HubTest, DroppedFileOpensAndPlaysWithItsSubtitles) {
  std::string media = Media("lecture.mp4");
  std::string srt = platform::ReplaceExtension(media, ".srt");
  qmtest::WriteFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
  frame->OnDropFiles({media});
  ASSERT_TRUE(frame->IsTimerRunning(2300));
  // Called by hand in place of the timer. The tick stops its own timer, so the media is opened
  // once.
  frame->OnOpenMediaTick();
  EXPECT_FALSE(frame->IsTimerRunning(2300));
  EXPECT_TRUE(player.Called("OpenFile " + media));
  EXPECT_TRUE(player.Called("Play"));
  EXPECT_EQ(theApp.m_strMediaFile, media);
  EXPECT_EQ(theApp.m_strMediaName, "lecture.mp4");
  EXPECT_EQ(theApp.m_strDataFile, srt);
  EXPECT_TRUE(frame->IsTimerRunning(600));
  EXPECT_TRUE(frame->IsTimerRunning(200));
  ASSERT_EQ(theApp.LoadKeyTable(theApp.m_strHistoryTable, "lecture.mp4"), 1);
  // An ASSERT, because the next line reads index 1 and must not run on a shorter row.
  ASSERT_GE(theApp.m_arrHistoryRows.size(), 2u);
  EXPECT_EQ(theApp.m_arrHistoryRows[1], media);

  // The first-frame tick goes by the player's time, so the clock has to move before the tick is
  // called.
  player.time = 150;
  frame->OnFirstFrameTick();
  EXPECT_FALSE(frame->IsTimerRunning(600));
  EXPECT_EQ(theApp.m_strPlayStarted, "true");
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "播放中");
  EXPECT_TRUE(player.Called("SetVolume 75"));
  // In libVLC, track -1 means no subtitle track.
  EXPECT_TRUE(player.Called("SetSubtitleTrack -1"));
  EXPECT_TRUE(frame->IsTimerRunning(300));
}

TEST_F(HubTest, MiniStyleHidesTheBarsAndTheCancelBringsThemBack) {
  frame->show();
  frame->DispatchCommand("OrvelSoftPlayerSetMiniStytle:", "");
  // isHidden() reports the bar's own hidden flag, not whether its parent is on screen, so it shows
  // that the bar itself was hidden.
  EXPECT_TRUE(frame->m_wndRibbonBar->isHidden());
  EXPECT_TRUE(frame->m_wndStatusBar->isHidden());
  frame->DispatchCommand("OrvelSoftPlayerCancelMiniStytle:", "");
  EXPECT_FALSE(frame->m_wndRibbonBar->isHidden());
  EXPECT_FALSE(frame->m_wndStatusBar->isHidden());
  EXPECT_TRUE(frame->IsTimerRunning(3500));  // brings the player pane back
}

// The player window, the player pane and the second player window, offscreen, with the real
// engine (sound to the null device, no video output).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/quillmere.h"
#include "media_fixture.h"
#include "platform/window_messages.h"
#include "player/player_ids.h"
#include "player/playerdlg.h"
#include "player/playerpane.h"
#include "player/purewmpdialog.h"

using namespace player_ids;
using qmtest::GetTestMedia;
using qmtest::WaitFor;

namespace {

// Stands in for the main frame: collects the string commands posted to it.
class CommandSink : public QObject, public platform::WindowMessageTarget {
 public:
  std::vector<std::string> commands;
  int controlsMessages = 0;
  void OnWindowMessage(const platform::WindowMessage& m) override {
    if (m.id == WM_FRAME_COMMAND) commands.push_back(m.text1);
    if (m.id == WM_PLAYER_CONTROLS) ++controlsMessages;
  }
  bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || QObject::event(e); }
  std::vector<std::string> Take() {
    qmtest::ProcessEvents();
    auto out = commands;
    commands.clear();
    return out;
  }
};

// Counts the key presses that reach it (the frame's side of the keyboard).
class KeyCounter : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

using Commands = std::vector<std::string>;

class PlayerDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    ASSERT_TRUE(GetTestMedia().ok);
    CVlcPlayer::ProcessOptions() = qmtest::kQuietEngine;
    theApp.m_nScreenCx = 1600;
    theApp.m_nScreenCy = 1000;
    dlg = std::make_unique<CPlayerDlg>(&frameSide);
    dlg->SetCommandTarget(&sink);
    dlg->resize(640, 360);
  }
  void TearDown() override {
    dlg.reset();
    CVlcPlayer::ProcessOptions().clear();
  }
  void StartPlaying() {
    theApp.m_strMediaFile = GetTestMedia().video;
    ASSERT_TRUE(dlg->OpenMedia(GetTestMedia().video));
    dlg->m_player.Play();
    ASSERT_TRUE(WaitFor([&] { return dlg->m_player.GetState() == kVlcPlaying && dlg->m_player.GetTime() > 0; }));
  }
  bool SendKey(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &press);
    return press.isAccepted();
  }

  KeyCounter frameSide;
  CommandSink sink;
  std::unique_ptr<CPlayerDlg> dlg;
};

TEST_F(PlayerDlgTest, SingleClickPausesAndDoubleClickDoesNot) {
  StartPlaying();
  const QPoint middle(400, 500), nearBottom(400, 900);

  dlg->OnVideoLeftDown(middle);
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_SINGLE_CLICK));
  EXPECT_EQ(dlg->TimerInterval(TIMER_SINGLE_CLICK), 500);
  dlg->OnTimer(TIMER_SINGLE_CLICK);
  EXPECT_EQ(sink.Take(), Commands{"OrvelSoftPlayerPause:"});

  // A double click: the pending single click does nothing, full screen toggles. The
  // full-screen steps are taken here, in their order, before the event loop could run them.
  dlg->OnVideoLeftDown(middle);
  dlg->OnVideoDoubleClick(middle);
  EXPECT_TRUE(dlg->IsFullScreen());
  dlg->OnTimer(TIMER_SINGLE_CLICK);
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_ENTERED_FULLSCREEN));
  dlg->OnTimer(TIMER_ENTERED_FULLSCREEN);
  EXPECT_EQ(sink.Take(), Commands{"MainFrameMiniMize:"});
  dlg->OnVideoDoubleClick(middle);
  EXPECT_FALSE(dlg->IsFullScreen());
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_LEFT_FULLSCREEN));
  dlg->OnTimer(TIMER_LEFT_FULLSCREEN);
  dlg->OnTimer(TIMER_DOUBLE_CLICK);
  EXPECT_EQ(dlg->m_bDoubleClick, 0);
  EXPECT_EQ(sink.Take(), Commands{"MainFrameMormalMize:"});

  // In and out again before the first step is due: only the last one's step stays, so the
  // frame never hides under the player back in its pane (nor shows over the full screen).
  dlg->OnVideoDoubleClick(middle);
  dlg->OnVideoDoubleClick(middle);
  EXPECT_FALSE(dlg->IsTimerRunning(TIMER_ENTERED_FULLSCREEN));
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_LEFT_FULLSCREEN));
  dlg->OnVideoDoubleClick(middle);
  EXPECT_FALSE(dlg->IsTimerRunning(TIMER_LEFT_FULLSCREEN));
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_ENTERED_FULLSCREEN));
  dlg->OnVideoDoubleClick(middle);
  dlg->OnTimer(TIMER_LEFT_FULLSCREEN);
  dlg->OnTimer(TIMER_DOUBLE_CLICK);
  EXPECT_EQ(sink.Take(), Commands{"MainFrameMormalMize:"});

  // Near the bottom edge (the control bar) clicks start nothing; a refused double click
  // still runs out, so single clicks work again afterwards.
  dlg->OnVideoLeftDown(nearBottom);
  EXPECT_FALSE(dlg->IsTimerRunning(TIMER_SINGLE_CLICK));
  dlg->OnVideoDoubleClick(nearBottom);
  EXPECT_FALSE(dlg->IsFullScreen());
  ASSERT_TRUE(dlg->IsTimerRunning(TIMER_DOUBLE_CLICK));
  dlg->OnTimer(TIMER_DOUBLE_CLICK);
  dlg->OnVideoLeftDown(middle);
  dlg->OnTimer(TIMER_SINGLE_CLICK);
  EXPECT_EQ(sink.Take(), Commands{"OrvelSoftPlayerPause:"});

  // Without a media path clicks do nothing.
  theApp.m_strMediaFile = "x";
  dlg->OnVideoLeftDown(middle);
  EXPECT_FALSE(dlg->IsTimerRunning(TIMER_SINGLE_CLICK));

  // A lesson on its way again (stopped while the play order restarts it): a click is a pause
  // while the frame says it plays, which the frame keeps until the engine plays; else nothing.
  theApp.m_strMediaFile = GetTestMedia().video;
  dlg->m_player.Stop();
  ASSERT_TRUE(WaitFor([&] { return dlg->m_player.GetState() != kVlcPlaying; }));
  for (const char* state : {"OnPlay", "OnPause"}) {
    theApp.m_strPlayState = state;
    dlg->OnVideoLeftDown(middle);
    dlg->OnTimer(TIMER_SINGLE_CLICK);
    EXPECT_EQ(sink.Take(), std::string(state) == "OnPlay" ? Commands{"OrvelSoftPlayerPause:"} : Commands{}) << state;
  }
}

TEST_F(PlayerDlgTest, KeysActOnceAndBackStopsAtTheStart) {
  StartPlaying();
  EXPECT_TRUE(SendKey(Qt::Key_Space));
  EXPECT_EQ(sink.Take(), Commands{"OrvelSoftPlayerPause:"});
  EXPECT_TRUE(SendKey(Qt::Key_Left));
  EXPECT_TRUE(SendKey(Qt::Key_Escape));  // docked: nothing, but consumed
  EXPECT_EQ(frameSide.keys, 0);          // nothing went on to the frame's side
  EXPECT_TRUE(WaitFor([&] { return dlg->m_player.GetTime() < 900; }, 3000)) << dlg->m_player.GetTime();
  EXPECT_GE(dlg->m_player.GetTime(), 0);
  // Other keys go on to the frame's side.
  SendKey(Qt::Key_A);
  EXPECT_EQ(frameSide.keys, 1);
}

TEST_F(PlayerDlgTest, VolumeButtonsStayWithinZeroToHundred) {
  theApp.m_nVolume = 75;
  for (int i = 0; i < 5; ++i) dlg->OnCommand(IDC_BTN_VOLUME_UP);
  EXPECT_EQ(theApp.m_nVolume, 100);
  EXPECT_EQ(sink.Take().size(), 3u);  // 85, 95, 100; nothing past the top
  theApp.m_nVolume = 15;
  for (int i = 0; i < 4; ++i) dlg->OnCommand(IDC_BTN_VOLUME_DOWN);
  EXPECT_EQ(theApp.m_nVolume, 0);
  EXPECT_EQ(sink.Take(), (Commands{"OrvelSoftPlayerSetVolume:", "OrvelSoftPlayerSetVolume:"}));
}

TEST_F(PlayerDlgTest, SeekHandOffThroughTheSlider) {
  theApp.m_nSeekPos = 1234;
  dlg->OnTimer(TIMER_LABELS_AND_SEEK);
  EXPECT_EQ(dlg->m_sliderSeek->value(), 1234);
  EXPECT_EQ(sink.Take(), Commands{});

  dlg->m_sliderSeek->resize(1000, 15);
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(250, 7), QPointF(250, 7), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->m_sliderSeek, &e);
  }
  EXPECT_EQ(theApp.m_nSeekRequest, 2500);
  dlg->OnTimer(TIMER_LABELS_AND_SEEK);
  EXPECT_EQ(theApp.m_nSeekPos, 2500);
  EXPECT_EQ(theApp.m_nSeekRequest, 0);
  EXPECT_EQ(sink.Take(), Commands{"OrvelSoftPlayerPlayProgress:"});
}

TEST_F(PlayerDlgTest, OpenLocalMediaKeepsPlaylistWhenNothingChosen) {
  theApp.m_arrLocalPlaylist = {"/old/a.mp4"};
  std::vector<std::string> answer;
  CPlayerDlg::s_pickMediaFiles = [&](QWidget*, const std::string&) { return answer; };
  dlg->OnCommand(IDC_BTN_OPEN);  // cancelled
  EXPECT_EQ(theApp.m_arrLocalPlaylist, StringArray{"/old/a.mp4"});
  answer = {"/m/notes.txt"};
  dlg->OnCommand(ID_PLAYER_OPEN_LOCAL);  // nothing playable
  EXPECT_EQ(sink.Take(), Commands{});
  answer = {"/m/one.mp4", "/m/notes.txt", "/m/two.mp3"};
  dlg->OnCommand(ID_PLAYER_OPEN_LOCAL);
  EXPECT_EQ(theApp.m_arrLocalPlaylist, (StringArray{"/m/one.mp4", "/m/two.mp3"}));
  EXPECT_EQ(theApp.m_nLocalPlayIndex, -1);
  EXPECT_EQ(sink.Take(), (Commands{"OrvelSoftPlayerPlayLocalFile:", "SelectFirstPlayLocalPlaylistFile:"}));
}

TEST_F(PlayerDlgTest, MissingFileIsReportedAndTransportCommandsFollowState) {
  EXPECT_FALSE(dlg->OpenMedia(GetTestMedia().dir + "vanished.mp4"));
  EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);

  theApp.m_strMediaFile = GetTestMedia().video;
  struct Case { std::string state; Commands posted; };
  const Case cases[] = {
      {"OnPlay", {"OrvelSoftPlayerPause:", "OrvelSoftPlayerStop:"}},
      {"OnPause", {"OrvelSoftPlayerPlay:", "OrvelSoftPlayerStop:"}},
      {"OnStop", {"OrvelSoftPlayerPlay:"}},
      {"OnBuffering", {"OrvelSoftPlayerStop:"}},
  };
  for (const Case& c : cases) {
    theApp.m_strPlayState = c.state;
    dlg->OnCommand(IDC_BTN_PLAYPAUSE);
    dlg->OnCommand(IDC_BTN_STOP);
    EXPECT_EQ(sink.Take(), c.posted) << c.state;
  }
  theApp.m_strPlayState = "OnPlay";
  EXPECT_TRUE(dlg->QueryCommandState(ID_PLAYER_PAUSE).enabled);
  EXPECT_FALSE(dlg->QueryCommandState(ID_PLAYER_PLAY).enabled);
  EXPECT_TRUE(dlg->QueryCommandState(ID_PLAYER_PLAY).checked);
  theApp.m_strPlayingDownload = "true";  // a download not ready yet
  EXPECT_FALSE(dlg->QueryCommandState(ID_PLAYER_PAUSE).enabled);

  dlg->OnCommand(ID_PLAYER_ORDER_RANDOM);
  EXPECT_EQ(theApp.m_nPlayOrder, 2);
  EXPECT_TRUE(dlg->QueryCommandState(ID_PLAYER_ORDER_RANDOM).checked);
  dlg->OnCommand(ID_PLAYER_MINI_MODE);
  dlg->OnCommand(ID_PLAYER_MINI_MODE);
  EXPECT_EQ(sink.Take(), (Commands{"OrvelSoftPlayerSetMiniStytle:", "OrvelSoftPlayerCancelMiniStytle:"}));
  dlg->OnCommand(ID_PLAYER_OPEN_URL);
  EXPECT_EQ(theApp.m_strNetPlayMailbox, "OnOpenNetmedia:");
}

TEST_F(PlayerDlgTest, FullScreenKeepsTheVideoSurfaceAndHidesTheBar) {
  QWidget* dockedParent = dlg->parentWidget();
  theApp.m_bControlsVisible = 1;
  dlg->EnterFullScreen();
  EXPECT_TRUE(dlg->isWindow());
  EXPECT_EQ(theApp.m_bFullScreen, 1);
  // The surface goes along without a native window of Qt's (one would be re-created).
  EXPECT_EQ(dlg->m_staticVideo->internalWinId(), 0u);
  dlg->OnTimer(TIMER_ENTERED_FULLSCREEN);
  EXPECT_EQ(sink.Take(), Commands{"MainFrameMiniMize:"});

  dlg->resize(1600, 1000);
  dlg->OnMouseMoved(QPoint(800, 950));
  EXPECT_TRUE(dlg->m_sliderSeek->isVisibleTo(dlg.get()));
  EXPECT_EQ(dlg->m_sliderSeek->geometry(), QRect(0, 935, 1600, 15));
  EXPECT_EQ(dlg->m_btnPlayPause->geometry(), QRect(768, 954, 32, 32));
  // The bar hides on the sixth tick without movement.
  dlg->m_nHideCountdown = 5;
  for (int i = 0; i < 6; ++i) dlg->OnTimer(TIMER_HIDE_COUNTDOWN);
  EXPECT_EQ(theApp.m_bControlsVisible, 0);
  qmtest::ProcessEvents();
  EXPECT_EQ(sink.controlsMessages, 1);
  dlg->HideControls();
  EXPECT_FALSE(dlg->m_sliderSeek->isVisibleTo(dlg.get()));

  EXPECT_TRUE(SendKey(Qt::Key_Escape));
  EXPECT_FALSE(dlg->IsFullScreen());
  EXPECT_EQ(dlg->parentWidget(), dockedParent);
  EXPECT_EQ(theApp.m_bFullScreen, 0);
  EXPECT_EQ(dlg->m_staticVideo->internalWinId(), 0u);
  dlg->OnTimer(TIMER_LEFT_FULLSCREEN);
  EXPECT_EQ(sink.Take(), Commands{"MainFrameMormalMize:"});
}

// The hide count-down, the pointer watch and the bar's labels and seek (timers 300, 400 and
// 500) run from full screen on, until back in the pane they have nothing left to watch.
// Outside full screen the pointer watch does not ask where the pointer is (a round trip to
// the display server); in full screen a moved pointer brings the bar back, and a pointer
// hidden there comes back with its first move in the pane.
TEST_F(PlayerDlgTest, FullScreenWatchRunsUntilNothingIsLeftToWatch) {
  const int watch[] = {TIMER_HIDE_COUNTDOWN, TIMER_CURSOR_WATCH, TIMER_LABELS_AND_SEEK};
  theApp.m_bControlsVisible = 1;
  for (int id : watch) EXPECT_FALSE(dlg->IsTimerRunning(id)) << id;
  dlg->m_ptLastCursor = QPoint(300, 300);
  dlg->OnTimer(TIMER_CURSOR_WATCH);
  EXPECT_EQ(dlg->m_ptLastCursor, QPoint(0, 0));

  theApp.m_strProgressText = "01:00/10:00";
  dlg->EnterFullScreen();
  for (int id : watch) EXPECT_TRUE(dlg->IsLifeTimer(id)) << id;
  EXPECT_EQ(dlg->m_btnProgress->text().toStdString(), "01:00/10:00");  // before the first tick
  QCursor::setPos(400, 400);
  dlg->OnTimer(TIMER_CURSOR_WATCH);
  EXPECT_EQ(dlg->m_ptLastCursor, QCursor::pos());
  theApp.m_bControlsVisible = 0;  // the bar hid itself
  QCursor::setPos(500, 450);
  dlg->OnTimer(TIMER_CURSOR_WATCH);
  EXPECT_EQ(theApp.m_bControlsVisible, 1);

  // Left with the pointer hidden: the watch goes on until a move brings it back.
  theApp.m_bControlsVisible = 0;
  dlg->LeaveFullScreen();
  for (int id : watch) dlg->OnTimer(id);
  EXPECT_TRUE(dlg->IsTimerRunning(TIMER_HIDE_COUNTDOWN));
  EXPECT_TRUE(dlg->IsTimerRunning(TIMER_CURSOR_WATCH));
  EXPECT_FALSE(dlg->IsTimerRunning(TIMER_LABELS_AND_SEEK));
  QCursor::setPos(600, 520);
  dlg->OnTimer(TIMER_CURSOR_WATCH);
  EXPECT_EQ(theApp.m_bControlsVisible, 1);
  for (int id : watch) dlg->OnTimer(id);
  for (int id : watch) EXPECT_FALSE(dlg->IsTimerRunning(id)) << id;
}

TEST_F(PlayerDlgTest, PaneFillsOnlyAfterStartUp) {
  dlg.reset();
  CPlayerPane pane;
  EXPECT_EQ(pane.objectName(), "CPlayerPane");
  EXPECT_EQ(pane.property("paneId").toInt(), 604);
  pane.resize(700, 400);
  pane.OnSize(700, 400);
  EXPECT_EQ(pane.m_dlgPlayer.size(), QSize(500, 500));
  theApp.m_strStartupDone = "true";
  pane.OnSize(700, 380);
  EXPECT_EQ(pane.m_dlgPlayer.geometry(), QRect(0, 0, 700, 380));
  EXPECT_EQ(pane.m_dlgPlayer.m_staticVideo->geometry(), QRect(0, 0, 700, 380));
  // Back from full screen, the window fills the pane again.
  pane.m_dlgPlayer.EnterFullScreen();
  pane.m_dlgPlayer.LeaveFullScreen();
  EXPECT_EQ(pane.m_dlgPlayer.parentWidget(), pane.Client());
  EXPECT_EQ(pane.m_dlgPlayer.size(), pane.Client()->size());
}

TEST_F(PlayerDlgTest, SecondPlayerWindow) {
  // The window and its engine go whatever the outcome: a failed assertion leaves no engine
  // threads running into the next tests.
  struct EndSecondWindow {
    ~EndSecondWindow() { DestroyPureWmpDialog(); }
  } endSecondWindow;
  CPureWMPDialog* pure = CreatePureWmpDialog();
  ASSERT_EQ(theApp.m_pPureWmpDlg, pure);
  EXPECT_EQ(CreatePureWmpDialog(), pure);  // once
  EXPECT_FALSE(pure->isVisible());
  EXPECT_EQ(pure->geometry(), QRect(1100, 50, 500, 400));
  EXPECT_EQ(theApp.m_strPureDlgPlaced, "true");
  EXPECT_TRUE(pure->windowFlags() & Qt::WindowStaysOnTopHint);

  pure->show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(pure, &esc);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(pure, &enter);
  EXPECT_TRUE(pure->isVisible());

  // Before the main player has played, resizing leaves the surface alone.
  pure->resize(300, 200);
  EXPECT_EQ(pure->m_staticVideo->size(), QSize(500, 400));
  theApp.m_strPlayStarted = "true";
  pure->resize(320, 240);
  EXPECT_EQ(pure->m_staticVideo->size(), QSize(320, 240));

  // Its own player, with the three overlay files added last.
  ASSERT_TRUE(pure->m_player.OpenFile(GetTestMedia().video));
  pure->m_player.Play();
  ASSERT_TRUE(WaitFor([&] { return pure->m_player.GetState() == kVlcPlaying && pure->m_player.GetSubtitleCount() >= 2; }));
  int before = pure->m_player.GetSubtitleCount();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pure->m_player.SetSubtitleFile(GetTestMedia().srt));
    ASSERT_TRUE(WaitFor([&] { return pure->m_player.GetSubtitleCount() == before + i + 1; }, 4000));
  }
  auto chain = pure->m_player.GetSubtitleTracks();
  ASSERT_GE(chain.size(), 4u);
  struct Case { int id; size_t fromEnd; const char* mode; };
  for (Case c : {Case{ID_PURE_SUBTITLE_ENG, 2, "Eng"}, Case{ID_PURE_SUBTITLE_BOTH, 3, "Both"},
                 Case{ID_PURE_SUBTITLE_CHN, 1, "Chn"}}) {
    pure->OnCommand(c.id);
    EXPECT_EQ(theApp.m_strPureSubtitleMode, c.mode);
    EXPECT_TRUE(pure->IsCommandChecked(c.id));
    int want = chain[chain.size() - c.fromEnd].id;
    EXPECT_TRUE(WaitFor([&] { return pure->m_player.GetSubtitleId() == want; }, 3000)) << c.mode;
  }
  pure->OnCommand(ID_PURE_SUBTITLE_NONE);
  EXPECT_TRUE(pure->IsCommandChecked(ID_PURE_SUBTITLE_NONE));
  EXPECT_TRUE(WaitFor([&] { return pure->m_player.GetSubtitleId() == -1; }, 3000));
  DestroyPureWmpDialog();
  EXPECT_EQ(theApp.m_pPureWmpDlg, nullptr);
}

}  // namespace

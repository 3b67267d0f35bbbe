// Video in the player pane on a real X server: the engine draws into the pane's video surface,
// docked and in full screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <cstdlib>

#include <QWindow>
#include <functional>

#include "common/picture_check.h"
#include "common/x11_screen.h"
#include "core/quillmere.h"
#include "media_fixture.h"
#include "platform/window_messages.h"
#include "player/player_ids.h"
#include "player/playerpane.h"
#include "player/purewmpdialog.h"

using qmtest::GetTestMedia;
using qmtest::WaitFor;

namespace {

using qmtest::Picture;

Picture Examine(const QImage& image) { return qmtest::ExaminePicture(image); }

// What the screen shows of the surface (a paused picture rests in a window over the
// engine's), once it shows a picture: the grab is taken again until it does, up to a scaled
// limit; the last grab.
QImage GrabSurface(CVideoSurface* surface) {
  QImage shot;
  qmtest::RunUntil([&] {
    shot = qmtest::GrabScreenArea(surface);
    const Picture p = Examine(shot);
    return p.litShare > 0.3 && p.colours >= 6;
  }, 5000);
  return shot;
}

// Lets the engine play on for `ms` of media time, the event loop running (the surface follows
// its window meanwhile and the engine draws at its size).
bool PlaysOnFor(CVlcPlayer& player, long long ms) {
  const long long from = player.GetTime();
  return qmtest::RunUntil([&] { return player.GetState() == kVlcPlaying && player.GetTime() >= from + ms; }, 8000);
}

void SaveForViewing(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
    image.save(QString::fromUtf8(dir) + "/" + name);
    std::string cmd = std::string("import -window root '") + dir + "/root-" + name + "' 2>/dev/null";
    (void)std::system(cmd.c_str());
  }
}

// Stands in for the main frame: collects the string commands posted to it.
class CommandSink : public QObject, public platform::WindowMessageTarget {
 public:
  std::vector<std::string> commands;
  void OnWindowMessage(const platform::WindowMessage& m) override {
    if (m.id == WM_FRAME_COMMAND) commands.push_back(m.text1);
  }
  bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || QObject::event(e); }
};

// Real pointer clicks through the X server (XTEST).
void ClickAt(const QPoint& global, int clicks) {
  std::string cmd = "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
                    " click --repeat " + std::to_string(clicks) + " --delay 80 1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "xdotool is missing";
}

TEST(PlayerPaneX11, ShowsVideoDockedAndFullScreen) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_TRUE(GetTestMedia().ok);
  qmtest::ResetApp();
  CVlcPlayer::ProcessOptions() = {"--aout=alsa", "--alsa-audio-device=null"};
  theApp.m_strStartupDone = "true";

  QMainWindow frame;
  frame.resize(1100, 700);
  auto* pane = new CPlayerPane(&frame);
  frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
  frame.resizeDocks({pane}, {800}, Qt::Horizontal);
  frame.setCentralWidget(new QWidget);
  frame.show();
  qmtest::ProcessEvents(300);
  CPlayerDlg& dlg = pane->m_dlgPlayer;
  const std::uint32_t surface = dlg.m_staticVideo->CurrentXWindow();
  ASSERT_NE(surface, 0u);
  ASSERT_EQ(dlg.m_player.GetXWindow(), surface);
  EXPECT_EQ(dlg.m_staticVideo->HostXWindow(), frame.winId());

  theApp.m_strMediaFile = GetTestMedia().video;
  ASSERT_TRUE(dlg.OpenMedia(GetTestMedia().video));
  dlg.m_player.Play();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPlaying && dlg.m_player.GetTime() > 600; }));
  dlg.m_player.Pause();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPaused; }));

  // Paused, the picture rests: the X server keeps it and the engine's window is made tiny, so
  // that the engine's redrawing costs nothing; the screen shows the same picture.
  EXPECT_TRUE(qmtest::RunUntil([&] { return dlg.m_staticVideo->IsResting(); }, 5000));
  QImage docked = GrabSurface(dlg.m_staticVideo);
  SaveForViewing(docked, "docked.png");
  Picture d = Examine(docked);
  EXPECT_GT(d.litShare, 0.3) << "the video surface is blank";
  EXPECT_GE(d.colours, 6u);

  // Out of sight (another tab's panes in its place) the engine draws a few pixels large;
  // shown again, the picture is back and rests again.
  pane->hide();
  qmtest::RunUntil([&] { return qmtest::XWindowSize(surface) == QSize(32, 32); }, 3000);
  EXPECT_FALSE(dlg.m_staticVideo->IsResting());
  EXPECT_EQ(qmtest::XWindowSize(surface), QSize(32, 32));
  pane->show();
  EXPECT_TRUE(qmtest::RunUntil([&] { return dlg.m_staticVideo->IsResting(); }, 5000));
  Picture again = Examine(GrabSurface(dlg.m_staticVideo));
  EXPECT_GT(again.litShare, 0.3) << "the picture did not come back";

  // Clicks on the video reach the window although the engine draws there: a single click
  // resumes (500 ms later), a double click goes full screen and resumes nothing.
  CommandSink sink;
  dlg.SetCommandTarget(&sink);
  QPoint centre = dlg.m_staticVideo->mapToGlobal(dlg.m_staticVideo->rect().center());
  ClickAt(centre, 1);
  qmtest::RunUntil([&] { return !sink.commands.empty(); }, 3000);
  EXPECT_EQ(sink.commands, std::vector<std::string>{"OrvelSoftPlayerPlay:"});
  sink.commands.clear();
  ClickAt(centre, 2);
  // A loaded machine may deliver the posted command late; then the single click's time
  // runs out too, and nothing more may come.
  qmtest::RunUntil([&] { return !sink.commands.empty() && dlg.IsFullScreen(); }, 3000);
  qmtest::ProcessEvents(800);
  ASSERT_TRUE(dlg.IsFullScreen());
  EXPECT_EQ(sink.commands, std::vector<std::string>{"MainFrameMiniMize:"});
  frame.hide();  // what the frame does with that command

  dlg.m_player.Pause();  // resume: the engine redraws at the new size
  EXPECT_FALSE(dlg.m_staticVideo->IsResting());
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPlaying; }));
  ASSERT_TRUE(PlaysOnFor(dlg.m_player, 400));
  dlg.m_player.Pause();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPaused; }));
  // The surface's window went along into the full-screen window.
  EXPECT_EQ(dlg.m_staticVideo->HostXWindow(), dlg.winId());
  QImage full = GrabSurface(dlg.m_staticVideo);
  SaveForViewing(full, "fullscreen.png");
  EXPECT_EQ(full.width(), QGuiApplication::primaryScreen()->geometry().width());
  Picture f = Examine(full);
  EXPECT_GT(f.litShare, 0.3) << "the video surface is blank in full screen";
  EXPECT_GE(f.colours, 6u);

  // The control bar along the bottom edge: the seek bar is painted across the whole width.
  theApp.m_strPlayStatusText = "暂停";
  theApp.m_strProgressText = "00:01/00:04";
  theApp.m_nSeekPos = 2500;
  dlg.OnTimer(player_ids::TIMER_LABELS_AND_SEEK);
  // The pointer coming near the bottom edge over the video shows the bar.
  ASSERT_FALSE(dlg.m_sliderSeek->isVisible());
  ASSERT_EQ(std::system("xdotool mousemove 800 600 && sleep 0.1 && xdotool mousemove 800 960"), 0);
  qmtest::RunUntil([&] { return dlg.m_sliderSeek->isVisible(); }, 3000);
  ASSERT_TRUE(dlg.m_sliderSeek->isVisible()) << "the bar did not follow the pointer";
  QImage bar = dlg.grab(QRect(0, dlg.height() - 65, dlg.width(), 65)).toImage();
  SaveForViewing(bar, "controlbar.png");
  EXPECT_GT(Examine(bar.copy(0, 0, bar.width(), 15)).litShare, 0.5);

  // A double click brings the window back into the pane, still showing the video.
  ClickAt(QPoint(800, 400), 2);
  qmtest::RunUntil([&] { return !dlg.IsFullScreen(); }, 3000);
  frame.show();  // the frame's answer to "MainFrameMormalMize:"
  qmtest::RunUntil([&] {
    return frame.isVisible() && dlg.m_staticVideo->HostXWindow() == frame.winId() && dlg.size() == pane->Client()->size();
  }, 3000);
  ASSERT_FALSE(dlg.IsFullScreen());
  EXPECT_EQ(dlg.parentWidget(), pane->Client());
  EXPECT_EQ(dlg.m_staticVideo->HostXWindow(), frame.winId());
  EXPECT_EQ(dlg.size(), pane->Client()->size());
  EXPECT_EQ(dlg.m_staticVideo->geometry(), dlg.rect()) << "the video keeps the screen's size in the pane";
  dlg.m_player.Pause();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPlaying; }));
  QImage back = GrabSurface(dlg.m_staticVideo);
  SaveForViewing(back, "docked-again.png");
  EXPECT_GT(Examine(back).litShare, 0.3) << "the video surface is blank after full screen";

  // A floating pane is a window of its own: the video goes along into it, and back.
  pane->setFloating(true);
  ASSERT_TRUE(qmtest::RunUntil([&] { return pane->isVisible() && dlg.m_staticVideo->HostXWindow() == pane->winId(); }, 5000));
  QImage floating = GrabSurface(dlg.m_staticVideo);
  SaveForViewing(floating, "floating.png");
  EXPECT_GT(Examine(floating).litShare, 0.3) << "no video in the floating pane";
  pane->setFloating(false);
  ASSERT_TRUE(qmtest::RunUntil([&] { return dlg.m_staticVideo->HostXWindow() == frame.winId(); }, 5000));
  EXPECT_GT(Examine(GrabSurface(dlg.m_staticVideo)).litShare, 0.3) << "no video in the pane docked again";
  EXPECT_EQ(dlg.m_player.GetXWindow(), surface);
  dlg.m_player.Stop();
  CVlcPlayer::ProcessOptions().clear();
}

// Qt re-creates a top-level window when the way it is composed changes (a window that gains
// a web view). The video surface's X window is set aside before the old top-level window is
// destroyed and goes into the new one: the engine keeps drawing into the same window, the
// video goes on without a break, and the engine opens no window of its own. No widget inside
// has a native window of Qt's (Qt would re-create those with the top-level). Rows: the main
// player in its pane, the second player window.
TEST(PlayerPaneX11, VideoKeepsItsWindowWhenQtReplacesTheTopLevel) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_TRUE(GetTestMedia().ok);
  qmtest::ResetApp();
  CVlcPlayer::ProcessOptions() = {"--aout=alsa", "--alsa-audio-device=null"};
  theApp.m_strStartupDone = "true";
  theApp.m_strPlayStarted = "true";

  struct Row {
    const char* name;
    std::function<QWidget*()> make;  // the top-level window, shown, holding the surface
    std::function<CVideoSurface*()> surface;
    std::function<CVlcPlayer&()> player;
  };
  std::unique_ptr<QMainWindow> frame;
  CPlayerPane* pane = nullptr;
  std::unique_ptr<CPureWMPDialog> pure;
  const Row rows[] = {
      {"main player",
       [&]() -> QWidget* {
         frame = std::make_unique<QMainWindow>();
         frame->resize(1000, 650);
         pane = new CPlayerPane(frame.get());
         frame->addDockWidget(Qt::LeftDockWidgetArea, pane);
         frame->resizeDocks({pane}, {600}, Qt::Horizontal);
         frame->setCentralWidget(new QWidget);
         return frame.get();
       },
       [&] { return pane->m_dlgPlayer.m_staticVideo; }, [&]() -> CVlcPlayer& { return pane->m_dlgPlayer.m_player; }},
      {"second player window",
       [&]() -> QWidget* {
         pure = std::make_unique<CPureWMPDialog>();
         pure->setGeometry(100, 100, 500, 400);
         return pure.get();
       },
       [&] { return pure->m_staticVideo; }, [&]() -> CVlcPlayer& { return pure->m_player; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* top = row.make();
    top->show();
    qmtest::ProcessEvents(300);
    CVideoSurface* surface = row.surface();
    CVlcPlayer& player = row.player();
    const std::uint32_t video = surface->CurrentXWindow();
    const WId before = top->winId();
    EXPECT_EQ(player.GetXWindow(), video);
    EXPECT_EQ(surface->HostXWindow(), before);
    for (QWidget* w : top->findChildren<QWidget*>())
      EXPECT_EQ(w->internalWinId(), 0u) << "a native window of Qt's in " << w->metaObject()->className();
    ASSERT_TRUE(player.OpenMedia(GetTestMedia().video));
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kVlcPlaying && player.GetTime() > 800; }));

    // Qt re-creates the top-level window while the video plays.
    QWindow* handle = top->windowHandle();
    handle->destroy();
    handle->create();
    handle->show();
    ASSERT_TRUE(qmtest::RunUntil([&] { return handle->handle() && handle->winId() != before; }, 5000))
        << "the window was not re-created; the test shows nothing";
    EXPECT_EQ(surface->CurrentXWindow(), video);
    EXPECT_EQ(player.GetXWindow(), video);
    EXPECT_EQ(surface->HostXWindow(), handle->winId());
    // The video goes on in the new window.
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kVlcPlaying && player.GetTime() > 1200; }));
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kVlcPaused; }));
    QImage shown = GrabSurface(surface);
    EXPECT_FALSE(qmtest::EngineWindowShown()) << "the engine opened a window of its own";
    SaveForViewing(shown, row.name[0] == 'm' ? "follow-main.png" : "follow-second.png");
    Picture p = Examine(shown);
    EXPECT_GT(p.litShare, 0.3) << "no video where the surface is";
    EXPECT_GE(p.colours, 6u);

    // Re-created again while the paused picture rests: the engine draws it in the new
    // window, and it rests there again.
    ASSERT_TRUE(qmtest::RunUntil([&] { return surface->IsResting(); }, 5000));
    const WId resting = handle->winId();
    handle->destroy();
    handle->create();
    handle->show();
    ASSERT_TRUE(qmtest::RunUntil([&] { return handle->handle() && handle->winId() != resting; }, 5000));
    EXPECT_TRUE(qmtest::RunUntil([&] { return surface->IsResting() && surface->HostXWindow() == handle->winId(); }, 5000));
    EXPECT_GT(Examine(GrabSurface(surface)).litShare, 0.3) << "no paused picture in the new window";
    player.Stop();
    top->hide();
  }
  frame.reset();
  pure.reset();
  CVlcPlayer::ProcessOptions().clear();
}

}  // namespace

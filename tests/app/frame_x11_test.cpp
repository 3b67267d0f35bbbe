// The frame on a real X server: the program shows its ribbon, tabs and status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>

#include <QDockWidget>
#include <QImage>
#include <QPixmap>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QAbstractButton>

#include "app/mainfrm.h"
#include "app/pane_layout.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "platform/ribbon.h"
#include "platform/statusbar.h"
#include "subtitles/anchored_text_edit.h"

namespace {

// The default look: a dark grey tab row (not the black of an empty X screen) over light panels.
bool IsTabRowColour(QRgb c) {
  auto near = [](int v) { return v >= 30 && v <= 60; };
  return near(qRed(c)) && near(qGreen(c)) && near(qBlue(c));
}
bool IsPanelColour(QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) > 190; }

// The program started, past its start-up step, with a lesson's subtitles counted as loaded:
// the player pane opens at half the frame beside the reader.
CMainFrame* StartFrameWithALesson() {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  EXPECT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  if (!frame || !qmtest::RunUntil([] { return theApp.m_strStartupDone == "true"; }, 5000)) return nullptr;
  theApp.m_bSubtitlesLoaded = 1;
  theApp.m_strDataFile = "/lesson.script";
  return frame;
}

}  // namespace

TEST(FrameOnX11, TheFrameShowsItsRibbonTabsAndStatusBar) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  theApp.Profile().setValue("ApplicationLook", 216);
  ASSERT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  qmtest::ProcessEvents(500);
  ASSERT_TRUE(frame->isVisible());
  ASSERT_TRUE(frame->m_wndRibbonBar->isVisible());
  QTabBar* tabs = frame->m_wndRibbonBar->TabBar();
  int shown = 0;
  for (int i = 0; i < tabs->count(); ++i) shown += tabs->isTabVisible(i);
  EXPECT_EQ(shown, 5);
  EXPECT_TRUE(frame->m_wndStatusBar->isVisible());
  EXPECT_GT(frame->m_wndStatusBar->mapTo(frame, QPoint(0, 0)).y(), frame->height() / 2);
  EXPECT_LT(frame->m_wndRibbonBar->mapTo(frame, QPoint(0, 0)).y(), 5);

  QImage shot = frame->screen()->grabWindow(frame->winId()).toImage();
  ASSERT_FALSE(shot.isNull());
  QPoint inTabRow = frame->m_wndRibbonBar->mapTo(frame, QPoint(frame->width() - 40, 6));
  EXPECT_TRUE(IsTabRowColour(shot.pixel(inTabRow))) << std::hex << shot.pixel(inTabRow);
  QPoint inPanels = frame->m_wndRibbonBar->mapTo(frame, QPoint(frame->width() - 40, 60));
  EXPECT_TRUE(IsPanelColour(shot.pixel(inPanels))) << std::hex << shot.pixel(inPanels);
  theApp.ExitInstance();
}

TEST(FrameOnX11, TheProgramStartsWithItsRibbonOnScreen) {
  std::string home = qmtest::MakeTempDir("program");
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUILLMERE_HOME", QString::fromStdString(home));
  env.insert("QT_QPA_PLATFORM", "xcb");
  program.setProcessEnvironment(env);
  program.start(QM_PROGRAM_DIR "/Quillmere", {});
  ASSERT_TRUE(program.waitForStarted(5000 * qmtest::TimeScale()));
  // The program fills the screen: its tab row runs along the top edge.
  QScreen* screen = QGuiApplication::primaryScreen();
  auto ribbonShown = [&] {
    QImage top = screen->grabWindow(0, 0, 0, screen->geometry().width(), 80).toImage();
    return IsTabRowColour(top.pixel(top.width() - 40, 6)) && IsPanelColour(top.pixel(top.width() - 40, 60));
  };
  EXPECT_TRUE(qmtest::RunUntil([&] { return program.state() != QProcess::Running || ribbonShown(); }, 20000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(ribbonShown());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(home + "AppData/UserData")));
  program.terminate();
  EXPECT_TRUE(program.waitForFinished(5000 * qmtest::TimeScale()));
}

// The dictionary pane opens at a quarter of the frame, so the reader beside it keeps a
// readable width; a width the learner drags stays for the rest of the run and the next.
TEST(FrameOnX11, DictionaryPaneOpensAtAQuarterOfTheFrameAndKeepsADraggedWidthAcrossRuns) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  ASSERT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  // The start-up step (one second after the window opens) fills the screen with the playlist
  // pane; the learner closes it and opens the dictionary beside the reader.
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strStartupDone == "true"; }, 5000));
  frame->m_wndPlayListPane->close();  // closed with its close button
  qmtest::ProcessEvents(300);
  QDockWidget* pane = frame->m_wndDetailWordPane;
  // The X server and a slow (sanitized) build take their time: wait for a width.
  auto settlesNear = [&](int wanted) {
    qmtest::RunUntil([&] { return std::abs(pane->width() - wanted) <= 12; }, 5000);
    return pane->width();
  };
  const int quarter = theApp.m_nScreenCx / 4;
  frame->OnOpenDict();
  EXPECT_NEAR(settlesNear(quarter), quarter, 12);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    frame->screen()->grabWindow(frame->winId()).save(QString::fromUtf8(dir) + "/dictionary-pane.png");

  // Drag the pane's left edge 120 px to the left, as the learner does with the mouse.
  ASSERT_TRUE(qmtest::DragPaneEdge(frame, pane, -120, [&](int step) {
    EXPECT_NEAR(settlesNear(quarter + 30 * step), quarter + 30 * step, 12) << "step " << step;
  })) << "the pointer is not over the pane's edge";
  const int dragged = pane->width();
  EXPECT_NEAR(dragged, quarter + 120, 12);

  // Closed with its close button and opened again: the dragged width, and the reader's text
  // wraps where it did beside the pane while the band stands in for it.
  auto* edit = frame->GetActiveView()->findChild<AnchoredTextEdit*>();
  ASSERT_NE(edit, nullptr);
  const int wrap = edit->WrapWidth();
  pane->close();
  qmtest::ProcessEvents(200);
  EXPECT_EQ(edit->WrapWidth(), wrap);
  frame->OnOpenDict();
  EXPECT_EQ(settlesNear(dragged), dragged);
  qmtest::ProcessEvents(100);
  EXPECT_EQ(edit->WrapWidth(), wrap);

  // The next run of the program (the same program folder and profile) opens it at that width.
  theApp.ExitInstance();
  qmtest::ResetApp();
  ASSERT_TRUE(theApp.InitInstance({}));
  frame = GetMainFrame();
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strStartupDone == "true"; }, 5000));
  frame->m_wndPlayListPane->close();
  qmtest::ProcessEvents(300);
  pane = frame->m_wndDetailWordPane;
  frame->OnOpenDict();
  EXPECT_EQ(settlesNear(dragged), dragged) << "the dragged width was forgotten";
  theApp.ExitInstance();
}

// Full screen and mini mode keep the frame above other windows. The frame's X window stays
// the one it was through that and the hiding and showing around full screen: a re-made X
// window takes the video surfaces' with it.
TEST(FrameOnX11, StayingOnTopKeepsTheFramesWindow) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  ASSERT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  qmtest::ProcessEvents(300);
  const WId before = frame->winId();
  CQuillmereApp& a = theApp;
  for (int full : {1, 0}) {
    a.m_bFullScreen = full;
    frame->OnHeartbeat();
    EXPECT_EQ(a.m_bTopmost, full);
    frame->hide();
    qmtest::ProcessEvents(100);
    frame->show();
    qmtest::ProcessEvents(100);
    EXPECT_EQ(frame->winId(), before) << "full screen " << full << ": the frame's window was re-made";
  }
  theApp.ExitInstance();
}

// Every way a pane opens leaves each shown pane a usable width and the reader at least a
// fifth of the frame.
TEST(FrameOnX11, PanesOpenReadablyBesideTheReader) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  ASSERT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strStartupDone == "true"; }, 5000));
  QDockWidget* panes[] = {frame->m_wndPlayListPane, frame->m_wndPlayerPaneDock, frame->m_wndDetailWordPane,
                          frame->m_wndPlayFromPanPane};
  auto withSubtitles = [](bool on) {
    theApp.m_bSubtitlesLoaded = on ? 1 : 0;
    theApp.m_strDataFile = on ? "/lesson.script" : theApp.m_strBlankScript;
  };
  struct Case {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"start-up playlist", [] {}},
      {"dictionary beside the playlist", [&] { frame->ShowPlayListPane(), frame->OnOpenDict(); }},
      {"player after the dictionary", [&] { withSubtitles(true), frame->OnOpenDict(), frame->OnShowPlayerPane(); }},
      {"player without subtitles, then a look-up",
       [&] { withSubtitles(false), frame->OnShowPlayerPane(), frame->SetWordPaneSize(frame->WordPaneOpenWidth()); }},
      {"catalogue", [&] { theApp.m_strCourseType = "talk", frame->ExecuteCommand(ID_PLAYLIST); }},
      {"cloud drive", [&] { frame->OnPlayFromPan(); }},
      {"playlist, cloud drive and dictionary together",
       [&] { frame->OnPlayFromPan(), frame->ShowPane(frame->m_wndPlayListPane, true), frame->OnOpenDict(); }},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) != "start-up playlist")
      for (QDockWidget* p : panes) frame->ShowPane(p, false);
    qmtest::ProcessEvents(100);
    c.open();
    ASSERT_TRUE(qmtest::RunUntilSteady([&] {
      std::vector<int> sizes{frame->width(), frame->centralWidget()->width()};
      for (QDockWidget* p : panes) sizes.push_back(p->isHidden() ? -1 : p->width());
      return sizes;
    })) << c.name << ": the panes never settled";
    const int w = frame->width();
    int shown = 0;
    for (QDockWidget* p : panes) {
      if (p->isHidden()) continue;
      ++shown;
      // The dictionary pane beside a pane at half the frame opens a little narrower, so the
      // reader's text keeps three fifths of the reader while it is closed.
      const int least = p == frame->m_wndDetailWordPane ? w / 6 : w / 5 - 8;
      EXPECT_GE(p->width(), least) << c.name << ": " << p->objectName().toStdString();
    }
    EXPECT_GT(shown, 0) << c.name;
    EXPECT_GE(frame->centralWidget()->width(), w / 5 - 16) << c.name;
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
      frame->grab().save(QString::fromUtf8(dir) + "/panes-" + QString::fromUtf8(c.name).replace(' ', '-') + ".png");
  }
  theApp.ExitInstance();
}

// The dictionary pane takes its width from the reader: beside the player pane at half the
// frame, by every way it opens, in the reader and in the bilingual view, at every frame width,
// the player pane and the view's left edge stay where they are, and the text wraps at the same
// width before the pane opens, beside it and after it closes (the view keeps the pane's room
// as a blank band), so no word moves. With the pane closed the text keeps three fifths of the
// reader's width beside the band.
TEST(FrameOnX11, TheDictionaryPaneTakesItsWidthFromTheReader) {
  CMainFrame* frame = StartFrameWithALesson();
  ASSERT_NE(frame, nullptr);
  CDetailWordPane* dict = frame->m_wndDetailWordPane;
  QDockWidget* player = frame->m_wndPlayerPaneDock;
  const int separator = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame);
  const struct Way {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      // The first showing of a pane never sized: a look-up of the vocabulary manager or the
      // program's browser shows it, and nothing asks for a width.
      {"a look-up of another window", [&] { frame->ShowWordPane(); }},
      // The reader docks and sizes the hidden pane, the look-up shows it.
      {"the reader's look-up",
       [&] { frame->DockWordPane(), frame->SetWordPaneSize(frame->WordPaneOpenWidth()), frame->ShowWordPane(); }},
      // The bilingual view's look-up shows the pane, then opens it as the dictionary command does.
      {"the bilingual view's look-up", [&] { frame->ShowWordPane(), frame->OnOpenDict(); }},
  };
  const int fullWidth = frame->width();
  struct Layout {
    const char* name;
    unsigned view;
    int frameWidth;  // the narrowest the frame goes when it cannot be that narrow
  };
  const Layout layouts[] = {{"reader", IDV_READER, fullWidth},
                            {"bilingual view", IDV_BILINGUAL, fullWidth},
                            {"reader at 1300", IDV_READER, 1300},
                            {"bilingual view at 1000", IDV_BILINGUAL, 1000}};
  for (const Layout& layout : layouts) {
    frame->SwitchView(layout.view);
    ASSERT_TRUE(qmtest::ResizeWindowTo(frame, layout.frameWidth)) << layout.name << ": " << frame->width();
    auto* edit = frame->GetActiveView()->findChild<AnchoredTextEdit*>();
    ASSERT_NE(edit, nullptr) << layout.name;
    for (const Way& way : ways) {
      const std::string name = std::string(layout.name) + ", " + way.name;
      for (QDockWidget* p : std::initializer_list<QDockWidget*>{frame->m_wndPlayListPane, player, dict,
                                                                frame->m_wndPlayFromPanPane})
        frame->ShowPane(p, false);
      frame->OnShowPlayerPane();
      ASSERT_TRUE(qmtest::RunUntil([&] { return std::abs(player->width() - frame->width() / 2) <= 8; }, 5000)) << name;
      const auto placeOfAll = [&] {
        return std::vector<int>{player->width(), frame->centralWidget()->geometry().left(),
                                edit->viewport()->mapToGlobal(QPoint(0, 0)).x(), edit->Band(), edit->WrapWidth()};
      };
      ASSERT_TRUE(qmtest::RunUntilSteady(placeOfAll)) << name;
      const int playerWidth = player->width();
      const QRect reader = frame->centralWidget()->geometry();
      const int wrap = edit->WrapWidth();
      const int left = edit->viewport()->mapToGlobal(QPoint(0, 0)).x();
      const int band = edit->Band();
      EXPECT_GT(band, 0) << name;
      EXPECT_GE(wrap * 100, frame::kTextSharePercent * reader.width())
          << name << ": the text keeps " << wrap << " px of a " << reader.width() << " px reader";
      way.open();
      EXPECT_TRUE(qmtest::RunUntil([&] { return dict->width() == band - separator; }, 5000))
          << name << ": " << dict->width() << " for a band of " << band;
      EXPECT_TRUE(qmtest::RunUntilSteady(placeOfAll)) << name;
      EXPECT_EQ(player->width(), playerWidth) << name;
      EXPECT_EQ(frame->centralWidget()->geometry().left(), reader.left()) << name;
      EXPECT_EQ(edit->viewport()->mapToGlobal(QPoint(0, 0)).x(), left) << name;
      EXPECT_EQ(edit->Band(), 0) << name;
      EXPECT_EQ(edit->WrapWidth(), wrap) << name << ": the pane did not take the band's place";
      // The pane's right edge is the frame's: it covers the band and no more.
      EXPECT_EQ(edit->viewport()->mapToGlobal(QPoint(edit->viewport()->width(), 0)).x() - left, wrap) << name;
      dict->close();
      EXPECT_TRUE(qmtest::RunUntil([&] { return frame->centralWidget()->geometry() == reader; }, 5000))
          << name << ": the reader did not get its width back";
      qmtest::RunUntil([&] { return edit->WrapWidth() == wrap && edit->Band() == band; }, 5000);
      EXPECT_EQ(edit->WrapWidth(), wrap) << name << ": the band did not come back";
    }
  }
  frame->resize(fullWidth, frame->height());
  theApp.ExitInstance();
}

// The panes keep their share of the frame as it is restored, resized by its edge and
// maximised again: the player pane opened at half the screen is half the frame, the
// dictionary pane beside it keeps the reader's text three fifths of the reader, the reader
// never falls below a fifth, and a floating pane closed once still docks and closes.
TEST(FrameOnX11, PanesKeepTheirShareAsTheFrameIsResized) {
  CMainFrame* frame = StartFrameWithALesson();
  ASSERT_NE(frame, nullptr);
  CDetailWordPane* dict = frame->m_wndDetailWordPane;
  QDockWidget* player = frame->m_wndPlayerPaneDock;
  frame->ShowPane(frame->m_wndPlayListPane, false);
  frame->OnShowPlayerPane();
  frame->OnOpenDict();
  ASSERT_TRUE(qmtest::RunUntil([&] { return player->isVisible() && dict->isVisible(); }, 5000));
  ASSERT_TRUE(qmtest::RunUntilSteady([&] { return std::vector<int>{frame->width(), player->width(), dict->width()}; }));
  const int fullWidth = frame->width();
  const int dictShare = dict->width() * 1000 / fullWidth;
  for (int width : {1300, 1200, 1000, fullWidth}) {
    ASSERT_TRUE(qmtest::ResizeWindowTo(frame, width)) << width << ": " << frame->width();
    const int wanted = frame->width();
    EXPECT_TRUE(qmtest::RunUntil([&] { return std::abs(player->width() - wanted / 2) <= 8; }, 5000))
        << width << ": the player pane is " << player->width();
    EXPECT_NEAR(dict->width() * 1000 / wanted, dictShare, 8) << width << ": the dictionary pane is " << dict->width();
    EXPECT_GE(frame->centralWidget()->width(), wanted / 5) << width;
  }

  // Floated with its own button, closed with its close button, opened again with "词典窗口":
  // it is docked, and its close button closes it.
  auto button = [dict](const char* name) { return dict->findChild<QAbstractButton*>(QString::fromUtf8(name)); };
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(button("qt_dockwidget_floatbutton"), nullptr);
    button("qt_dockwidget_floatbutton")->click();
    ASSERT_TRUE(qmtest::RunUntil([&] { return dict->isFloating() && dict->isVisible(); }, 5000));
    qmtest::ProcessEvents(200);
    button("qt_dockwidget_closebutton")->click();
    ASSERT_TRUE(qmtest::RunUntil([&] { return dict->isHidden(); }, 5000));
    frame->ExecuteCommand(ID_OPENDICT);
    ASSERT_TRUE(qmtest::RunUntil([&] { return dict->isVisible() && !dict->isFloating(); }, 5000)) << round;
    qmtest::ProcessEvents(200);
    button("qt_dockwidget_closebutton")->click();
    EXPECT_TRUE(qmtest::RunUntil([&] { return dict->isHidden(); }, 5000)) << round << ": the close button did nothing";
    frame->ExecuteCommand(ID_OPENDICT);
    EXPECT_TRUE(qmtest::RunUntil([&] { return dict->isVisible() && !dict->isFloating(); }, 5000)) << round;
  }
  theApp.ExitInstance();
}

// The program's frame on a real X server opens a video with its subtitles: the player pane
// shows the picture, the reader shows the lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <cstdlib>

#include "app/mainfrm.h"
#include "common/run_program.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/statusbar.h"
#include "player/playerpane.h"
#include "subtitles/quillmereview.h"

#include "common/picture_check.h"
#include "program_x11.h"

using qmtest::GetTestMedia;
using qmtest::WaitFor;

namespace {

void SaveForViewing(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
    image.save(QString::fromUtf8(dir) + "/" + name);
    std::string cmd = std::string("import -window root '") + dir + "/root-" + name + "' 2>/dev/null";
    (void)std::system(cmd.c_str());
  }
}

}  // namespace

TEST(PlaybackOnX11, AVideoWithItsSubtitlesPlaysInThePaneAndTheReaderShowsTheLines) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  theApp.m_strStartupDone = "true";  // the panes are laid out
  qmtest::ProcessEvents(300);

  std::string media = home + "media/talk.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(GetTestMedia().video));
  qmtest::MakeDatabase(home + "media/talk.script",
                       "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos,"
                       " chntxtlen, fgntxt, chntxt);"
                       "insert into tablename values (1, 0, 2000, 0, 0, 0, 0, 'Welcome to the pattern\n', '欢迎\n');"
                       "insert into tablename values (2, 2000, 4000, 0, 0, 0, 0, 'It has many colours\n', '颜色\n');");
  std::string srt = home + "media/talk.srt";
  qmtest::WriteFile(srt,
                    "1\n00:00:00,000 --> 00:00:02,000\nA line from the text file\n\n"
                    "2\n00:00:02,000 --> 00:00:04,000\nAnd its second line\n\n");

  theApp.m_strPlayStarted = "true";
  frame->PlayMediaWithScript(media);
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock);
  CPlayerDlg& dlg = pane->m_dlgPlayer;
  ASSERT_TRUE(pane->isVisible());
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPlaying && dlg.m_player.GetTime() > 800; }));
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->isVisible());
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("It has many colours"), -1);

  frame->OnMediaPause();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPaused; }));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "暂停");
  // What the screen shows there: a paused picture rests in a window over the engine's.
  QImage video;
  qmtest::Picture shown;
  qmtest::RunUntil([&] {
    shown = qmtest::ExaminePicture(video = qmtest::GrabScreenArea(dlg.m_staticVideo));
    return shown.litShare > 0.3 && shown.colours >= 6;
  }, 5000);
  SaveForViewing(video, "playback-video.png");
  EXPECT_GT(shown.litShare, 0.3) << "the video surface is blank";
  EXPECT_GE(shown.colours, 6u);

  // "复读2次" on a paused lesson repeats the selected sentence at once: the frame's pause
  // (a toggle of the engine's) must not undo itself.
  {
    int start = 0, length = 0;
    ASSERT_TRUE(reader->GetLineRange(1, &start, &length));
    reader->Select(start + 1, start + length - 1);
    ASSERT_TRUE(reader->OnCommand(ID_REPEAT_2TIMES));
    EXPECT_EQ(theApp.m_nRepeatCount, 2);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPlaying && dlg.m_player.GetTime() >= 1900; }))
        << "state " << dlg.m_player.GetState() << " at " << dlg.m_player.GetTime() << " ms";
    EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
    reader->OnCommand(ID_CANCEL_REPEAT);
    frame->OnMediaPause();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_player.GetState() == kVlcPaused; }));
  }

  // The text subtitles beside it, loaded the way the frame loads a subtitle file that has
  // just arrived.
  theApp.m_strDataFile = srt;
  frame->LoadCurrentSubtitles();
  qmtest::RunUntil([&] { return reader->TextControl()->toPlainText().indexOf("And its second line") != -1; }, 5000);
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("And its second line"), -1);
  EXPECT_EQ(theApp.m_nLineCount, 2);
  QImage whole = frame->screen()->grabWindow(frame->winId()).toImage();
  SaveForViewing(whole, "playback-frame.png");

  dlg.m_player.Stop();
  x11test::StopProgram();
}

// A phrase selected with the mouse opens the reader's menu at the pointer on the button's
// release; the learner's right click that follows, where the menu opened or elsewhere in the
// text, leaves the menu up at that place (it used to close it, so that click opened nothing).
TEST(PlaybackOnX11, ARightClickAfterAPhraseSelectionShowsTheMenu) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  theApp.m_strStartupDone = "true";
  qmtest::ProcessEvents(300);
  std::string media = home + "media/talk.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetLongTestMedia()));
  std::string sql =
      "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos, chntxtlen, fgntxt,"
      " chntxt);";
  for (int i = 0; i < 8; ++i)
    sql += "insert into tablename values (" + std::to_string(i + 1) + ", " + std::to_string(i * 60000) + ", " +
           std::to_string(i * 60000 + 60000) + ", 0, 0, 0, 0, 'The quick brown fox number " + std::to_string(i) +
           " jumps over the lazy dog\n', '狐狸\n');";
  qmtest::MakeDatabase(home + "media/talk.script", sql);
  theApp.m_strPlayStarted = "true";
  frame->PlayMediaWithScript(media);
  ASSERT_TRUE(qmtest::RunUntil([&] { return theApp.m_strPlayState == "OnPlay" && !frame->IsTimerRunning(600); }, 20000));
  frame->OnMediaPause();  // the follow step then leaves the learner's selection alone
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  QTextEdit* edit = reader->TextControl();
  auto xdotool = [](const QStringList& args) { return qmtest::RunProgram("/usr/bin/xdotool", args); };
  auto at = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
  // Screen point of a character of a text line.
  auto place = [&](int line, int column) {
    QTextCursor c(edit->document()->findBlockByNumber(line));
    c.setPosition(c.position() + column);
    return edit->viewport()->mapToGlobal(edit->cursorRect(c).center());
  };
  auto menuUp = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->title() == QStringLiteral("编辑") ? menu : nullptr;
  };
  struct Case {
    const char* what;
    int line;
    QPoint clickOffset;  // from where the selection ended
  } cases[] = {{"where the menu opened", 2, {0, 0}}, {"elsewhere in the text", 3, {-60, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint from = place(c.line, 4) + QPoint(1, 0), to = place(c.line, 15) - QPoint(1, 0);  // "quick brown"
    ASSERT_EQ(xdotool(QStringList{"mousemove"} + at(from)), 0);
    qmtest::ProcessEvents(100);
    xdotool({"mousedown", "1"});
    qmtest::ProcessEvents(100);
    xdotool(QStringList{"mousemove"} + at(to));
    qmtest::ProcessEvents(100);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(qmtest::RunUntil([&] { return menuUp() != nullptr; }, 3000)) << "no phrase pop-up";
    EXPECT_EQ(reader->m_strLastPhrase, "quick brown");
    const QPoint click = to + c.clickOffset;
    if (c.clickOffset != QPoint()) xdotool(QStringList{"mousemove"} + at(click));
    xdotool({"click", "3"});
    // The phrase pop-up may still be up until the right click's own menu replaces it.
    const auto atTheClick = [&] {
      QMenu* m = menuUp();
      return m && (m->geometry().topLeft() - click).manhattanLength() <= 4;
    };
    qmtest::RunUntil(atTheClick, 3000);
    QMenu* menu = menuUp();
    ASSERT_NE(menu, nullptr) << "the right click left no menu";
    EXPECT_LE((menu->geometry().topLeft() - click).manhattanLength(), 4);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(qmtest::RunUntil([&] { return menuUp() == nullptr; }, 3000));
    reader->m_strLastPhrase.clear();  // the next row's phrase opens the pop-up again
  }
  frame->Player()->Engine()->Stop();
  x11test::StopProgram();
}

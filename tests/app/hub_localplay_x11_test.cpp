// A file dropped on the program's frame opens and plays with the subtitle file beside it,
// through the frame's own timers and the real player.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextEdit>

#include "app/mainfrm.h"
#include "app/mycaptionbar.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"
#include "player/playerpane.h"
#include "subtitles/ass_writer.h"
#include "subtitles/quillmereview.h"

#include "program_x11.h"

namespace {
// Runs the event loop (the frame's timers) until done or the time is up.
using qmtest::RunUntil;

// The program started on the X server, with a video in its home's media folder.
CMainFrame* StartWithVideo(std::string* home, std::string* media) {
  CMainFrame* frame = x11test::StartProgram(home);
  if (!frame) return nullptr;
  qmtest::ProcessEvents(300);
  *media = *home + "media/talk.mkv";
  qmtest::WriteFile(*media, qmtest::ReadFile(qmtest::GetTestMedia().video));
  return frame;
}
}  // namespace

TEST(HubOnX11, DroppedFilePlaysWithItsSubtitles) {
  std::string home, media;
  CMainFrame* frame = StartWithVideo(&home, &media);
  ASSERT_NE(frame, nullptr);
  qmtest::WriteFile(home + "media/talk.srt",
                    "1\n00:00:00,000 --> 00:00:02,000\nA line beside the video\n\n"
                    "2\n00:00:02,000 --> 00:00:04,000\nAnd its second line\n\n");
  frame->OnDropFiles({media});
  auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock);
  CPlayerDlg& dlg = pane->m_dlgPlayer;
  // Timer 2300 opens the media once its subtitle file is there; timer 600 waits for the
  // first frame.
  ASSERT_TRUE(RunUntil([&] { return !frame->LessonStarting(); }, 15000))
      << "media " << theApp.m_strMediaFile << " data " << theApp.m_strDataFile << " msg " << theApp.m_strMsgText
      << " 2300 " << frame->IsTimerRunning(2300) << " 600 " << frame->IsTimerRunning(600) << " engine "
      << dlg.m_player.GetState() << " time " << dlg.m_player.GetTime() << " playlist "
      << theApp.m_arrLocalPlaylist.size() << " lines " << theApp.m_nLineCount;
  EXPECT_EQ(theApp.m_strPlayStarted, "true");
  EXPECT_GT(dlg.m_player.GetTime(), 100);
  EXPECT_EQ(theApp.m_strMediaFile, media);
  EXPECT_EQ(theApp.m_strDataFile, home + "media/talk.srt");
  EXPECT_EQ(theApp.m_nLineCount, 2);
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "播放中");
  EXPECT_TRUE(frame->IsTimerRunning(300));
  EXPECT_EQ(dlg.m_player.GetState(), kVlcPlaying);
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(reader->TextControl()->toPlainText().indexOf("And its second line"), -1);
  // The progress timer follows the media.
  ASSERT_TRUE(RunUntil([&] { return frame->m_wndStatusBar->Text(ID_STATUS_SENTENCE) != "第0000句/共0000句"; }, 5000));
  EXPECT_TRUE(platform::EndsWith(frame->m_wndStatusBar->Text(ID_STATUS_SENTENCE), "/共2句"));

  dlg.m_player.Stop();
  x11test::StopProgram();
}

// A course database beside the media that the reader refuses (its foreign text is computed at
// every read), dropped after a lesson played: the media plays, the learner sees why, and the
// program holds nothing of the lesson before: the reader shows what a media without subtitles
// shows, no overlay of it is left for the player, and the vocabulary and speaking tabs do not
// open on it.
TEST(HubOnX11, DroppedFileWithARefusedCourseDatabaseShowsWhy) {
  std::string home, media;
  CMainFrame* frame = StartWithVideo(&home, &media);
  ASSERT_NE(frame, nullptr);
  auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock);
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  qmtest::WriteFile(home + "media/talk.srt",
                    "1\n00:00:00,000 --> 00:00:02,000\nA line of the lesson before\n\n"
                    "2\n00:00:02,000 --> 00:00:04,000\nAnd its second line\n\n");
  frame->OnDropFiles({media});
  // Played, and its overlay written (timer 200) and published for the player.
  ASSERT_TRUE(RunUntil([&] {
    return theApp.m_nAssSerial > 0 && !subtitles::OverlayWriteUnderWay() && !frame->IsTimerRunning(600);
  }, 15000))
      << "data " << theApp.m_strDataFile << " msg " << theApp.m_strMsgText;
  const std::string overlay = theApp.m_strAssFileBoth;
  ASSERT_NE(reader->TextControl()->toPlainText().indexOf("A line of the lesson before"), -1);

  {
    auto db = platform::Database::Open(home + "media/talk.script", platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(db && db->ExecScript(
                          "create table tablename (linecnt integer, starttime integer, endtime integer,"
                          " fgnstartpos integer, fgntxtlen integer, chnstartpos integer, chntxtlen integer,"
                          " chntxt text, fgntxt blob as (zeroblob(400000000)));"
                          "insert into tablename (linecnt, starttime, endtime) values (1, 0, 2000);"));
  }
  frame->OnDropFiles({media});
  const QString refused = QString::fromUtf8("打开播放数据文件失败!");
  ASSERT_TRUE(RunUntil([&] { return frame->m_wndCaptionBar->Text() == refused; }, 15000))
      << "data " << theApp.m_strDataFile << " msg " << theApp.m_strMsgText << " caption "
      << frame->m_wndCaptionBar->Text().toStdString();
  EXPECT_TRUE(frame->m_wndCaptionBar->isVisible());
  ASSERT_TRUE(RunUntil([&] { return !frame->LessonStarting(); }, 15000));
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  EXPECT_EQ(theApp.m_nLineCount, 0);
  EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0);
  EXPECT_EQ(reader->TextControl()->toPlainText(), QStringLiteral("No Subtitle!"));
  EXPECT_TRUE(theApp.m_strAssFileBoth.empty());
  EXPECT_TRUE(qmtest::WaitFor([&] { return !platform::FileExists(overlay); }));  // removed on the worker
  // The 4 s video loops, and each new start opens its refused database again and says so;
  // a later message takes the caption's slot before the frame shows this one, so the refusal
  // is read from what the program says.
  const std::string why = "请先打开带有字幕的媒体文件，再使用此功能！";
  for (int tab : {2, 3}) {  // vocabulary, speaking
    const qmtest::SaidWatch said;
    frame->m_wndRibbonBar->SetActiveCategory(tab, true);
    EXPECT_EQ(frame->m_wndRibbonBar->GetActiveCategory(), 0) << tab;
    EXPECT_TRUE(said.WaitFor(why, 5000)) << tab << " said " << said.Last();
  }
  pane->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

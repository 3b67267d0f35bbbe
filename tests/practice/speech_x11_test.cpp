// The whole program on a real X server: a spoken talk with its subtitles, a private sound
// server as the microphone, and the tab "口语练习" driven by its commands.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QGuiApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>
#include <cstdlib>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "player/playerpane.h"
#include "practice/speechformview.h"
#include "practice/wave_fixture.h"

#include "app/program_x11.h"

namespace {

using qmtest::RunUntil;

using x11test::SelectTab;

void Screenshot(CMainFrame* frame, const std::string& name) {
  const char* dir = std::getenv("QM_SCREENSHOT_DIR");
  if (dir) frame->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

std::string Soxi(const std::string& option, const std::string& path) {
  std::string out = wavetest::Run("soxi " + option + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A spoken talk: three sentences by espeak-ng over a test picture, and its subtitles.
bool MakeTalk(const std::string& dir) {
  platform::MakeDirectories(dir);
  std::string speech = dir + "speech.wav";
  std::string cmd = "espeak-ng -s 150 -w '" + speech +
                    "' 'Hello there. This is the second sentence. Thank you for listening.' && "
                    "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=7 -i '" +
                    speech + "' -af apad -t 7 -c:v mpeg4 -q:v 5 -c:a mp2 '" + dir + "talk.mkv'";
  if (std::system(cmd.c_str()) != 0) return false;
  qmtest::WriteFile(dir + "talk.srt",
                    "1\n00:00:00,300 --> 00:00:01,300\nHello there.\n你好。\n\n"
                    "2\n00:00:01,500 --> 00:00:03,300\nThis is the second sentence.\n这是第二句。\n\n"
                    "3\n00:00:03,500 --> 00:00:05,200\nThank you for listening.\n谢谢收听。\n\n");
  return true;
}

}  // namespace

TEST(SpeakingOnX11, TalkIsPractisedWithTheServerAsMicrophone) {
  wavetest::Watchdog dog(240 * qmtest::TimeScale(), "speaking practice on X11");
  wavetest::PulseServer server;
  ASSERT_TRUE(server.Start()) << server.Log();
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  wavetest::UseDevices("pulse", "null");
  frame->resize(1400, 900);
  qmtest::ProcessEvents(300);

  ASSERT_TRUE(MakeTalk(home + "media/"));
  frame->OnDropFiles({home + "media/talk.mkv"});
  ASSERT_TRUE(RunUntil([&] { return theApp.m_strPlayStarted == "true" && theApp.m_nLineCount == 3; }, 15000))
      << theApp.m_strMsgText;

  SelectTab(frame, "口语练习");
  auto* view = qobject_cast<CSpeechFormView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(theApp.m_strSpeechEnabled, "true");
  EXPECT_EQ(view->List()->toPlainText().toStdString(),
            "1. Hello there.\n2. This is the second sentence.\n3. Thank you for listening.");
  qmtest::ProcessEvents(200);
  Screenshot(frame, "speech-list");

  // A free take: record, stop; the file is a take of the time it ran.
  platform::RemoveFile(theApp.m_strRecordWav);
  QElapsedTimer ran, delivering;
  ran.start();
  ASSERT_TRUE(frame->ExecuteCommand(ID_RECORD_START));
  EXPECT_EQ(theApp.m_strRecordState, "record");
  // The device opens at the start command; the take runs from its first sound on.
  ASSERT_TRUE(RunUntil([&] { return platform::FileSize(theApp.m_strRecordWav).value_or(0) > 44; }, 5000))
      << "the microphone delivers nothing";
  delivering.start();
  qmtest::ProcessEvents(1500);
  Screenshot(frame, "speech-recording");
  const double deliveredSeconds = delivering.elapsed() / 1000.0;
  ASSERT_TRUE(frame->ExecuteCommand(ID_RECORD_STOP));
  const double ranSeconds = ran.elapsed() / 1000.0;
  EXPECT_EQ(Soxi("-r", theApp.m_strRecordWav), "44100");
  EXPECT_EQ(Soxi("-b", theApp.m_strRecordWav), "16");
  EXPECT_EQ(Soxi("-c", theApp.m_strRecordWav), "2");
  double seconds = std::atof(Soxi("-D", theApp.m_strRecordWav).c_str());
  // The take holds what the microphone gave while it ran: no more than the time from the
  // start command to the stop, nothing lost of the time it was seen delivering.
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, ranSeconds + 0.2);
  EXPECT_GT(seconds, deliveredSeconds - 0.6 * qmtest::TimeScale());  // the server's backlog at the stop

  // Replay: the second player plays the copy.
  ASSERT_TRUE(frame->ExecuteCommand(ID_RECORD_REPLAY));
  EXPECT_TRUE(platform::FileExists(theApp.m_strReplayWav));
  ASSERT_NE(theApp.m_pPureWmpDlg, nullptr);
  EXPECT_TRUE(RunUntil([&] { return theApp.m_pPureWmpDlg->m_player.GetState() == kVlcPlaying; }, 5000));

  // Automatic follow-reading: the first two sentences are played, recorded and heard.
  ASSERT_TRUE(frame->ExecuteCommand(ID_SENTENCE_AUTO));
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceauto");
  ASSERT_TRUE(RunUntil([&] { return view->IsTimerRunning(CSpeechFormView::TIMER_FOLLOW_RECORD); }, 8000));
  Screenshot(frame, "speech-follow-recording");
  ASSERT_TRUE(RunUntil([&] { return view->IsTimerRunning(CSpeechFormView::TIMER_FOLLOW_NEXT); }, 8000));
  EXPECT_TRUE(platform::FileExists(theApp.m_strTmpRecordWav));
  ASSERT_TRUE(RunUntil([&] { return view->m_nCurrent == 1 && view->IsTimerRunning(CSpeechFormView::TIMER_FOLLOW_NEXT); },
                       20000));
  EXPECT_EQ(view->Strip()->toPlainText().toStdString(), " 这是第二句。");
  ASSERT_TRUE(frame->ExecuteCommand(ID_SPEECH_RESET));
  EXPECT_EQ(theApp.m_strSpeechMode, "");

  // Without a microphone the tab says so and shows nothing.
  wavetest::UseDevices("qm_no_such_device", "null");
  SelectTab(frame, "主页");
  SelectTab(frame, "口语练习");
  EXPECT_EQ(theApp.m_strMsgText, "请接入话筒！");
  EXPECT_EQ(theApp.m_strSpeechEnabled, "");
  EXPECT_TRUE(view->List()->toPlainText().isEmpty());
  EXPECT_TRUE(view->Strip()->isHidden());
  Screenshot(frame, "speech-no-microphone");

  if (auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)) pane->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

// The practice sequences, step by step: the steps are called directly against scripted
// players; takes are recorded by the real recorder on the "null" device.
#include <gtest/gtest.h>

#include <functional>

#include "common/test_support.h"
#include "core/command_ids.h"
#include "platform/paths.h"
#include "practice/speech_fixture.h"

using speechtest::SpeechTest;
using V = CSpeechFormView;

namespace {

// Runs a 50 ms counting step until its timer stops; the number of ticks it took.
template <typename Step>
int TicksUntilStopped(CSpeechFormView& view, int timer, Step step) {
  int ticks = 0;
  while (view.IsTimerRunning(timer) && ticks < 10000) {
    step();
    ++ticks;
  }
  return ticks;
}

}  // namespace

TEST_F(SpeechTest, AutomaticFollowReadingRunsSentenceBySentence) {
  ThreeSentences();  // 3000, 2000 and 1000 ms long
  view->OnSentenceAuto();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceauto");
  EXPECT_EQ(TimerInterval(V::TIMER_FOLLOW_PLAY), 100);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int start = 10000 * (i + 1), length = 3000 - 1000 * i;
    player.calls.clear();
    second.calls.clear();
    view->StepFollowPlay();
    EXPECT_FALSE(view->IsTimerRunning(V::TIMER_FOLLOW_PLAY));
    EXPECT_TRUE(player.Called("OpenFile " + theApp.m_strMediaFile));
    EXPECT_TRUE(player.Called("SetTime " + std::to_string(start)));
    EXPECT_TRUE(player.Called("SetVolume 75"));
    EXPECT_EQ(TimerInterval(V::TIMER_FOLLOW_WAIT_END), 50);

    player.time = start + length - 1;
    view->StepFollowWaitEnd();
    EXPECT_FALSE(player.Called("EnginePause"));
    player.time = start + length;
    view->StepFollowWaitEnd();
    EXPECT_TRUE(player.Called("EnginePause"));
    EXPECT_EQ(view->m_bRecording, 1);
    EXPECT_TRUE(view->IsTimerRunning(V::TIMER_FOLLOW_RECORD));

    // The take lasts until the count first exceeds the sentence's length.
    EXPECT_EQ(TicksUntilStopped(*view, V::TIMER_FOLLOW_RECORD, [&] { view->StepFollowRecord(); }),
              length / 50 + 1);
    EXPECT_EQ(view->m_bRecording, 0);
    EXPECT_FALSE(platform::FileExists(theApp.m_strRecordWav));
    EXPECT_TRUE(platform::FileExists(theApp.m_strTmpRecordWav));
    EXPECT_TRUE(second.Called("OpenFile " + theApp.m_strTmpRecordWav));
    EXPECT_TRUE(second.Called("Play"));
    EXPECT_EQ(TimerInterval(V::TIMER_FOLLOW_NEXT), length + 2000);

    view->StepFollowNext();
    EXPECT_TRUE(second.Called("OpenFile " + theApp.m_strCompleteWav));
    EXPECT_FALSE(platform::FileExists(theApp.m_strTmpRecordWav));
    EXPECT_FALSE(view->IsTimerRunning(V::TIMER_FOLLOW_NEXT));
    // The next sentence follows; after the last nothing does.
    EXPECT_EQ(view->IsTimerRunning(V::TIMER_FOLLOW_PLAY), i < 2);
  }
  EXPECT_EQ(view->m_nCurrent, 2);
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceauto");
}

// The practice begins while the frame still has something to do to the lesson's start: the
// sentence it plays for the learner to follow is not paused by the frame, and the take
// follows at the sentence's end.
TEST_F(SpeechTest, AFollowBegunWhileTheLessonStartsIsNotPausedByTheFrame) {
  const struct {
    const char* what;
    std::function<void()> left;
  } cases[] = {
      // The tab changed while the lesson waited for its first picture: its pause waits for it.
      {"a tab change's pause left for the first picture",
       [&] {
         theApp.m_strPlayState = "OnPlay";
         frame->SetTimer(600, 200);
         frame->PauseForTabChange();
         ASSERT_TRUE(frame->LessonStarting());
       }},
      // A pause asked of an engine still opening waits for it to play.
      {"a pause waiting for the engine to play",
       [&] {
         theApp.m_strPlayState = "OnPlay";
         frame->OnMediaPause();
         ASSERT_TRUE(frame->IsTimerRunning(610));
       }},
  };
  ThreeSentences();
  theApp.m_bSubtitlesLoaded = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player.state = 1;  // opening
    player.calls.clear();
    c.left();
    if (HasFatalFailure()) return;
    view->OnSentenceAuto();
    view->StepFollowPlay();
    player.time = 10100;  // the sentence plays
    if (frame->IsTimerRunning(600)) frame->OnFirstFrameTick();
    if (frame->IsTimerRunning(610)) frame->OnPendingPauseTick();
    EXPECT_FALSE(player.Called("Pause"));
    EXPECT_EQ(player.state, 3);
    EXPECT_EQ(theApp.m_strPlayState, "OnPause");
    player.time = 13000;
    view->StepFollowWaitEnd();
    EXPECT_TRUE(view->IsTimerRunning(V::TIMER_FOLLOW_RECORD));
    view->ResetPractice();
  }
}

TEST_F(SpeechTest, ManualFollowReadingPlaysTheClickedSentence) {
  ThreeSentences();
  view->OnSentenceManual();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentencemanu");
  view->m_nCurrent = 1;
  view->PlayManualSentence();
  EXPECT_TRUE(player.Called("SetTime 20000"));
  EXPECT_EQ(TimerInterval(V::TIMER_MANUAL_WAIT_END), 50);
  player.time = 22000;  // at the end is not past it
  view->StepManualWaitEnd();
  EXPECT_TRUE(view->IsTimerRunning(V::TIMER_MANUAL_WAIT_END));
  player.time = 22001;
  view->StepManualWaitEnd();
  EXPECT_TRUE(view->IsTimerRunning(V::TIMER_MANUAL_RECORD));
  EXPECT_EQ(TicksUntilStopped(*view, V::TIMER_MANUAL_RECORD, [&] { view->StepManualRecord(); }), 41);
  EXPECT_EQ(TimerInterval(V::TIMER_MANUAL_DONE), 4000);
  view->StepManualDone();
  EXPECT_TRUE(second.Called("OpenFile " + theApp.m_strCompleteWav));
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_MANUAL_DONE));
}

TEST_F(SpeechTest, RolePlayWithTheLastSentenceChosenReplaysWithItsTake) {
  ThreeSentences();
  view->OnRecordSentence();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceselect");
  view->ToggleSentenceSelection(2);
  view->OnSelectStart();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceselectfinish");
  EXPECT_EQ(TimerInterval(V::TIMER_ROLE_NEXT), 100);

  view->StepRoleNext();
  EXPECT_EQ(view->m_nCurrent, 2);
  EXPECT_TRUE(player.Called("SetTime 30000"));
  EXPECT_EQ(TimerInterval(V::TIMER_ROLE_PLAYED), 1000);
  view->StepRolePlayed();
  EXPECT_EQ(view->m_bRecording, 1);
  EXPECT_EQ(TicksUntilStopped(*view, V::TIMER_ROLE_RECORD, [&] { view->StepRoleRecord(); }), 21);
  const std::string take = view->RoleTakePath(2);
  EXPECT_TRUE(platform::FileExists(take));
  EXPECT_EQ(TimerInterval(V::TIMER_ROLE_NEXT), 100);

  // No chosen sentence left: the replay from sentence 0, with the media's sound.
  player.calls.clear();
  view->StepRoleNext();
  EXPECT_TRUE(player.Called("SetTime 10000"));
  EXPECT_EQ(TimerInterval(V::TIMER_ROLE_REPLAY), 100);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    player.calls.clear();
    second.calls.clear();
    player.time = 10000 * (i + 1) - 1;
    view->StepRoleReplay();
    EXPECT_EQ(view->m_nCurrent, i);
    player.time = 10000 * (i + 1);
    view->StepRoleReplay();
    EXPECT_EQ(view->m_nCurrent, i + 1);
    if (i < 2) {
      EXPECT_TRUE(player.Called("SetVolume 75"));
      EXPECT_TRUE(second.Called("Stop"));
    } else {
      EXPECT_TRUE(player.Called("SetVolume 0"));
      EXPECT_TRUE(second.Called("OpenFile " + take));
      EXPECT_TRUE(second.Called("Play"));
      EXPECT_EQ(TimerInterval(V::TIMER_RESTORE_VOLUME), 100);
    }
  }
  view->StepRoleReplay();
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_ROLE_REPLAY));
}

TEST_F(SpeechTest, RolePlayWithNothingChosenSaysSo) {
  ThreeSentences();
  view->OnRecordSentence();
  view->OnSelectStart();
  EXPECT_EQ(theApp.m_strMsgText, "请选择要模仿的句子！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_ROLE_NEXT));
}

TEST_F(SpeechTest, DubRecordsOverTheMutedMediaAndItsReplayGivesTheSoundBack) {
  ThreeSentences();
  view->OnAllText();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceall");
  EXPECT_TRUE(player.Called("SetVolume 0"));
  EXPECT_TRUE(player.Called("SetTime 8000"));
  EXPECT_EQ(view->m_bRecording, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(view->IsTimerRunning(V::TIMER_DUB_SENTENCE));
    view->StepDubSentence();
    ASSERT_EQ(TimerInterval(V::TIMER_DUB_PROGRESS), 50);
    player.time = 10000 * (i + 1) + 500;
    view->StepDubProgress();
    EXPECT_EQ(view->m_nProgress, 500);
    player.time = 10000 * (i + 1) + 3000 - 1000 * i;
    view->StepDubProgress();
    EXPECT_EQ(view->m_nCurrent, i + 1);
  }
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_DUB_SENTENCE));
  EXPECT_EQ(view->m_bRecording, 1);  // the take runs on until the dub is ended

  player.calls.clear();
  view->OnAllTextFinish();
  EXPECT_EQ(theApp.m_strSpeechMode, "sentenceallfinish");
  EXPECT_EQ(view->m_bRecording, 0);
  EXPECT_TRUE(platform::FileExists(theApp.m_strRecordWav));  // kept for replay and export
  EXPECT_TRUE(platform::FileExists(theApp.m_strTmpRecordWav));
  EXPECT_TRUE(player.Called("SetTime 7000"));
  EXPECT_TRUE(player.Called("SetVolume 0"));
  EXPECT_TRUE(second.Called("OpenFile " + theApp.m_strTmpRecordWav));
  EXPECT_EQ(TimerInterval(V::TIMER_DUB_REPLAY), 50);

  // The dub still plays at the first change: the media stays muted.
  player.calls.clear();
  second.state = 3;
  player.time = 13000;
  view->StepDubReplay();
  EXPECT_EQ(view->m_nCurrent, 1);
  EXPECT_FALSE(player.Called("SetVolume 75"));
  // The dub has ended: the sound returns at the next change.
  second.state = 6;
  player.time = 22000;
  view->StepDubReplay();
  EXPECT_EQ(view->m_nCurrent, 2);
  EXPECT_TRUE(player.Called("SetVolume 75"));
  player.time = 31000;
  view->StepDubReplay();
  EXPECT_TRUE(player.Called("EnginePause"));
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_DUB_REPLAY));
}

TEST_F(SpeechTest, WithoutSentencesNothingStarts) {
  SetLines({{0, 1000, "no end", "无"}});
  view->BuildMergedSentences();
  ASSERT_EQ(view->SentenceCount(), 0);
  view->OnSentenceAuto();
  view->OnRecordFollow();
  view->OnAllText();
  player.calls.clear();
  for (int id : {V::TIMER_FOLLOW_PLAY, V::TIMER_DUB_SENTENCE}) {
    EXPECT_FALSE(view->IsTimerRunning(id));
    view->OnTimer(id);
  }
  EXPECT_FALSE(player.Called("OpenFile " + theApp.m_strMediaFile));
  EXPECT_EQ(view->m_bRecording, 0);
}

TEST_F(SpeechTest, StepBehindAnotherViewOnlyResets) {
  ThreeSentences();
  view->OnSentenceAuto();
  theApp.m_strActiveViewClass = "CQuillmereView";
  player.calls.clear();
  view->OnTimer(V::TIMER_FOLLOW_PLAY);
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_FOLLOW_PLAY));
  EXPECT_FALSE(view->IsTimerRunning(V::TIMER_FOLLOW_WAIT_END));
  EXPECT_EQ(theApp.m_strSpeechMode, "");
  EXPECT_FALSE(player.Called("OpenFile " + theApp.m_strMediaFile));
  EXPECT_TRUE(player.Called("OpenFile " + theApp.m_strCompleteWav));
}

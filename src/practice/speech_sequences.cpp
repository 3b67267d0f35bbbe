// The timed practice sequences of the speaking view: automatic and manual follow-reading,
// role play with its replay, whole-text dubbing with its replay. Each step is a numbered
// timer of the view; a one-shot step kills its own timer first.
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <filesystem>

#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/paths.h"
#include "practice/speechformview.h"

namespace {
constexpr int kPlaying = 3;
}

// Stored end minus stored start, margins included: 4500 to 8000 gives 3500. It sets how long the
// learner records. An index outside the list gives 0.
int CSpeechFormView::SentenceLength(int index) const {
  if (index < 0 || index >= m_sentences.Count()) return 0;
  return m_sentences.endTimes[index] - m_sentences.startTimes[index];
}

// Hands one tick to its step. Repeating steps poll or count until their condition holds, then kill
// their timer and may set the next one, so a sequence lives in its timers and m_nCurrent.
void CSpeechFormView::OnTimer(int id) {
  // A step that fires behind another view only ends the practice.
  if (theApp.m_strActiveViewClass != "CSpeechFormView") {
    ResetPractice();
    return;
  }
  switch (id) {
    case TIMER_FOLLOW_PLAY: StepFollowPlay(); break;
    case TIMER_FOLLOW_WAIT_END: StepFollowWaitEnd(); break;
    case TIMER_FOLLOW_RECORD: StepFollowRecord(); break;
    case TIMER_FOLLOW_NEXT: StepFollowNext(); break;
    case TIMER_MANUAL_WAIT_END: StepManualWaitEnd(); break;
    case TIMER_MANUAL_RECORD: StepManualRecord(); break;
    case TIMER_MANUAL_DONE: StepManualDone(); break;
    case TIMER_ROLE_NEXT: StepRoleNext(); break;
    case TIMER_ROLE_PLAYED: StepRolePlayed(); break;
    case TIMER_ROLE_RECORD: StepRoleRecord(); break;
    case TIMER_ROLE_REPLAY: StepRoleReplay(); break;
    case TIMER_DUB_SENTENCE: StepDubSentence(); break;
    case TIMER_DUB_PROGRESS: StepDubProgress(); break;
    case TIMER_DUB_REPLAY: StepDubReplay(); break;
    case TIMER_RESTORE_VOLUME: StepRestoreVolume(); break;
    default: break;
  }
}

// ---- Commands that start a sequence ----

void CSpeechFormView::OnRecordFollow() {
  m_nCurrent = 0;
  OnSentenceAuto();
}

void CSpeechFormView::OnSentenceAuto() {
  m_nCurrent = 0;
  // The reset clears the mode and kills the sequence timers, so it has to come before both are set
  // below; in the other order the new practice would wipe itself out.
  ResetPractice();
  // Without a sentence there is nothing to follow.
  if (m_sentences.Count() == 0) return;
  theApp.m_strSpeechMode = "sentenceauto";
  SetTimer(TIMER_FOLLOW_PLAY, 100);
}

// Sets no timer: playback starts when a click in the list reaches PlayManualSentence.
void CSpeechFormView::OnSentenceManual() {
  ResetPractice();
  theApp.m_strSpeechMode = "sentencemanu";
}

void CSpeechFormView::OnRecordSentence() {
  ResetPractice();
  std::fill(m_anSelected.begin(), m_anSelected.end(), 0);
  if (m_cfDefault.isValid()) {
    QTextCursor c(m_wndList->document());
    c.select(QTextCursor::Document);
    c.setCharFormat(m_cfDefault);
  } else {
    QTextCursor c(m_wndList->document());
    c.select(QTextCursor::Document);
    c.setCharFormat(QTextCharFormat());
  }
  m_wndList->verticalScrollBar()->setValue(m_wndList->verticalScrollBar()->minimum());
  QTextCursor start(m_wndList->document());
  m_wndList->setTextCursor(start);
  theApp.m_strSpeechMode = "sentenceselect";
}

void CSpeechFormView::OnSelectStart() {
  // Outside the choosing mode the reset also clears the earlier choices, so the count below finds
  // none and the command ends with the message.
  if (theApp.m_strSpeechMode != "sentenceselect") ResetPractice();
  int chosen = 0;
  for (int s : m_anSelected) chosen += s ? 1 : 0;
  theApp.m_strSpeechMode = "sentenceselectfinish";
  if (chosen == 0) {
    theApp.PostUserMessage("请选择要模仿的句子！", "error", 3000);
    return;
  }
  m_nCurrent = 0;
  SetTimer(TIMER_ROLE_NEXT, 100);
}

// Records one take over the muted media from start to finish, while StepDubSentence and
// StepDubProgress only move the shown line and the bar along.
void CSpeechFormView::OnAllText() {
  ResetPractice();
  if (m_sentences.Count() == 0) return;
  theApp.m_strSpeechMode = "sentenceall";
  m_nCurrent = 0;
  SetTimer(TIMER_DUB_SENTENCE, 100);
  OpenMedia();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetVolume(0);
  }
  m_nStartTime = m_sentences.startTimes[0];
  // The media starts two seconds ahead as a lead-in: a first sentence at 5000 is sought at 3000,
  // while m_nStartTime keeps the 5000.
  if (IFramePlayer* p = MainPlayer()) p->SetTime(m_nStartTime - 2000);
  ShowSentence(0);
  StartRecording(theApp.m_strRecordWav);
}

void CSpeechFormView::OnAllTextFinish() {
  if (theApp.m_strSpeechMode != "sentenceall" || m_sentences.Count() == 0) return;
  m_wndProgress->setValue(0);
  // Closing the take completes its file before the copy below is made. A copy, not a rename,
  // leaves m_strRecordWav in place for the replay and export commands.
  StopRecording();
  theApp.m_strSpeechMode = "sentenceallfinish";
  if (platform::FileExists(theApp.m_strTmpRecordWav)) platform::RemoveFile(theApp.m_strTmpRecordWav);
  std::error_code ec;
  std::filesystem::copy_file(theApp.m_strRecordWav, theApp.m_strTmpRecordWav,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (m_pHost) m_pHost->ShowPlayerPane();
  m_nStartTime = m_sentences.startTimes[0];
  OpenMedia();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetTime(m_nStartTime - 3000);
    p->SetVolume(0);
  }
  OpenInSecondPlayer(theApp.m_strTmpRecordWav);
  if (ISecondPlayer* p = SecondPlayer()) {
    p->Play();
    p->SetVolume(100);
  }
  // Either timer of the recording phase may be pending at this moment; left running, they would
  // advance m_nCurrent alongside StepDubReplay.
  KillTimer(TIMER_DUB_SENTENCE);
  KillTimer(TIMER_DUB_PROGRESS);
  SetTimer(TIMER_DUB_REPLAY, 50);
  m_nCurrent = 0;
  ShowSentence(0);
}

void CSpeechFormView::OnSpeechReset() { ResetPractice(); }

// ---- Automatic follow-reading ----

void CSpeechFormView::StepFollowPlay() {
  KillTimer(TIMER_FOLLOW_PLAY);
  const int i = m_nCurrent;
  if (i < 0 || i >= m_sentences.Count()) return;
  ShowSentence(i);
  m_nStartTime = m_sentences.startTimes[i];
  m_nEndTime = m_sentences.endTimes[i];
  OpenMedia();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetTime(m_nStartTime);
    p->SetVolume(theApp.m_nVolume);
  }
  SetTimer(TIMER_FOLLOW_WAIT_END, 50);
  m_nSentenceLength = SentenceLength(i);
  m_wndProgress->setRange(0, std::max(0, m_nSentenceLength));
}

// Polls every 50 ms. The media is paused before the take starts, so its sound does not run on
// under the learner's voice. Without a player the tick does nothing and the poll goes on.
void CSpeechFormView::StepFollowWaitEnd() {
  IFramePlayer* p = MainPlayer();
  if (!p || p->GetTime() < m_nEndTime) return;
  KillTimer(TIMER_FOLLOW_WAIT_END);
  p->Pause();
  m_nProgress = 0;
  SetTimer(TIMER_FOLLOW_RECORD, 50);
  StartRecording(theApp.m_strRecordWav);
}

// Renames the finished take and plays it in the second player, which leaves m_strRecordWav free
// for the next recording. False when there is no take or the rename left no file; the callers then
// set no further timer, so the automatic sequence stops there. True says the file was moved, not
// that a second player was there.
bool CSpeechFormView::PlayBackTake() {
  if (!platform::FileExists(theApp.m_strRecordWav)) return false;
  if (platform::FileExists(theApp.m_strTmpRecordWav)) platform::RemoveFile(theApp.m_strTmpRecordWav);
  std::error_code ec;
  std::filesystem::rename(theApp.m_strRecordWav, theApp.m_strTmpRecordWav, ec);
  if (!platform::FileExists(theApp.m_strTmpRecordWav)) return false;
  OpenInSecondPlayer(theApp.m_strTmpRecordWav);
  if (ISecondPlayer* s = SecondPlayer()) {
    s->Play();
    s->SetVolume(100);
  }
  return true;
}

// Counts the recording time in ticks of 50. With a length of 2000 the count reaches 2000 on tick
// 40, which still returns; tick 41 makes it 2050 and ends the take. A length of 0 ends on the
// first tick.
void CSpeechFormView::StepFollowRecord() {
  m_wndProgress->setValue(m_nProgress);
  m_nProgress += 50;
  if (m_nProgress <= m_nSentenceLength) return;
  KillTimer(TIMER_FOLLOW_RECORD);
  m_wndProgress->setValue(0);
  StopRecording();
  if (PlayBackTake()) SetTimer(TIMER_FOLLOW_NEXT, m_nSentenceLength + 2000);
}

void CSpeechFormView::StepFollowNext() {
  KillTimer(TIMER_FOLLOW_NEXT);
  if (ISecondPlayer* s = SecondPlayer()) {
    s->Stop();
    // Loading the cue file replaces the take as the player's media before the take's file is
    // removed.
    s->OpenFile(theApp.ToUtf8Path(theApp.m_strCompleteWav));
    s->Stop();
  }
  if (platform::FileExists(theApp.m_strTmpRecordWav)) platform::RemoveFile(theApp.m_strTmpRecordWav);
  // With three sentences and m_nCurrent at 2 the test is 3 < 3, so no timer is set and the
  // sequence ends. A changed mode ends it the same way.
  if (theApp.m_strSpeechMode == "sentenceauto" && m_nCurrent + 1 < m_sentences.Count()) {
    m_nCurrent += 1;
    SetTimer(TIMER_FOLLOW_PLAY, 100);
  }
}

// ---- Manual follow-reading ----

void CSpeechFormView::PlayManualSentence() {
  // Plays the line the mouse left in m_nCurrent. A click may come while another sentence is still
  // playing; the poll timer is then restarted and the new end time counts.
  const int i = m_nCurrent;
  if (i < 0 || i >= m_sentences.Count()) return;
  m_nStartTime = m_sentences.startTimes[i];
  m_nEndTime = m_sentences.endTimes[i];
  OpenMedia();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetTime(m_nStartTime);
    p->SetVolume(theApp.m_nVolume);
  }
  KillTimer(TIMER_MANUAL_WAIT_END);
  SetTimer(TIMER_MANUAL_WAIT_END, 50);
  m_nSentenceLength = SentenceLength(i);
  m_wndProgress->setRange(0, std::max(0, m_nSentenceLength));
}

void CSpeechFormView::StepManualWaitEnd() {
  IFramePlayer* p = MainPlayer();
  if (!p || p->GetTime() <= m_nEndTime) return;
  KillTimer(TIMER_MANUAL_WAIT_END);
  p->Pause();
  // An earlier take may still be playing back; stopped here, it is not heard in the new recording.
  if (ISecondPlayer* s = SecondPlayer()) s->Stop();
  m_nProgress = 0;
  KillTimer(TIMER_MANUAL_RECORD);
  SetTimer(TIMER_MANUAL_RECORD, 50);
  StartRecording(theApp.m_strRecordWav);
}

void CSpeechFormView::StepManualRecord() {
  m_wndProgress->setValue(m_nProgress);
  m_nProgress += 50;
  if (m_nProgress <= m_nSentenceLength) return;
  KillTimer(TIMER_MANUAL_RECORD);
  m_wndProgress->setValue(0);
  StopRecording();
  if (PlayBackTake()) {
    KillTimer(TIMER_MANUAL_DONE);
    SetTimer(TIMER_MANUAL_DONE, m_nSentenceLength + 2000);
  }
}

void CSpeechFormView::StepManualDone() {
  KillTimer(TIMER_MANUAL_DONE);
  if (ISecondPlayer* s = SecondPlayer()) {
    s->Stop();
    s->OpenFile(theApp.ToUtf8Path(theApp.m_strCompleteWav));
  }
}

// ---- Role play ----

void CSpeechFormView::StepRoleNext() {
  // Finds the next chosen sentence at or after m_nCurrent and plays it. With choices {0,1,0,1} the
  // calls stop at 1, then at 3, and the call that begins at 4 goes on to the replay.
  KillTimer(TIMER_ROLE_NEXT);
  const int n = m_sentences.Count();
  int j = std::max(0, m_nCurrent);
  while (j < n && !(j < static_cast<int>(m_anSelected.size()) && m_anSelected[j])) ++j;
  if (j < n) {
    m_nCurrent = j;
    ShowSentence(j);
    m_nStartTime = m_sentences.startTimes[j];
    OpenMedia();
    if (IFramePlayer* p = MainPlayer()) {
      p->Play();
      p->SetTime(m_nStartTime);
    }
    m_nRoleLength = SentenceLength(j);
    // The end of playing is timed by the sentence's length here, not by polling the player's clock
    // as in follow-reading.
    SetTimer(TIMER_ROLE_PLAYED, std::max(0, m_nRoleLength));
    m_nSentenceLength = m_nRoleLength;
    m_wndProgress->setRange(0, std::max(0, m_nSentenceLength));
    return;
  }
  // Every chosen sentence has its take: replay the media with the takes in place.
  if (m_pHost) m_pHost->ShowPlayerPane();
  if (n == 0) return;
  m_nStartTime = m_sentences.startTimes[0];
  OpenMedia();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetTime(m_nStartTime);
  }
  SetTimer(TIMER_ROLE_REPLAY, 100);
  m_nCurrent = 0;
  ShowSentence(0);
}

// m_nCurrent still names the sentence just played and gives the take its file name; StepRoleRecord
// advances it only after the take is closed.
void CSpeechFormView::StepRolePlayed() {
  KillTimer(TIMER_ROLE_PLAYED);
  if (IFramePlayer* p = MainPlayer()) p->Pause();
  m_nProgress = 0;
  SetTimer(TIMER_ROLE_RECORD, 50);
  StartRecording(RoleTakePath(m_nCurrent));
}

void CSpeechFormView::StepRoleRecord() {
  m_wndProgress->setValue(m_nProgress);
  m_nProgress += 50;
  if (m_nProgress <= m_nSentenceLength) return;
  KillTimer(TIMER_ROLE_RECORD);
  m_wndProgress->setValue(0);
  StopRecording();
  m_nCurrent += 1;
  SetTimer(TIMER_ROLE_NEXT, 100);
}

// Ticks through the replay and acts once as the media reaches the start of sentence m_nCurrent. A
// chosen sentence sounds from its take with the media muted, another one from the media. The media
// volume set here holds until the next sentence's start.
void CSpeechFormView::StepRoleReplay() {
  const int i = m_nCurrent;
  if (i >= m_sentences.Count()) {
    KillTimer(TIMER_ROLE_REPLAY);
    return;
  }
  IFramePlayer* p = MainPlayer();
  if (!p || p->GetTime() < m_sentences.startTimes[i]) return;
  ShowSentence(i);
  ISecondPlayer* s = SecondPlayer();
  if (i < static_cast<int>(m_anSelected.size()) && m_anSelected[i]) {
    p->SetVolume(0);
    OpenInSecondPlayer(RoleTakePath(i));
    if (s) {
      s->Play();
      s->SetVolume(100);
    }
    SetTimer(TIMER_RESTORE_VOLUME, 100);
  } else {
    p->Play();
    p->SetVolume(theApp.m_nVolume);
    if (s) s->Stop();
  }
  m_nCurrent += 1;
}

void CSpeechFormView::StepRestoreVolume() {
  KillTimer(TIMER_RESTORE_VOLUME);
  if (ISecondPlayer* s = SecondPlayer()) s->SetVolume(100);
}

// ---- Whole-text dubbing ----

void CSpeechFormView::StepDubSentence() {
  KillTimer(TIMER_DUB_SENTENCE);
  m_nSentenceLength = SentenceLength(m_nCurrent);
  m_wndProgress->setRange(0, std::max(0, m_nSentenceLength));
  m_nProgress = 0;
  m_wndProgress->setValue(0);
  SetTimer(TIMER_DUB_PROGRESS, 50);
}

// Progress comes from the media's clock, not from counted ticks. In the lead-in it is negative
// (clock 3000 against a start of 5000 gives -2000); QProgressBar ignores values outside its range,
// so the bar stays at 0.
void CSpeechFormView::StepDubProgress() {
  const int i = m_nCurrent;
  IFramePlayer* p = MainPlayer();
  if (!p || i < 0 || i >= m_sentences.Count()) {
    KillTimer(TIMER_DUB_PROGRESS);
    return;
  }
  const int t = p->GetTime();
  m_nProgress = t - m_sentences.startTimes[i];
  m_wndProgress->setValue(m_nProgress);
  p->SetVolume(0);
  if (t < m_sentences.endTimes[i]) return;
  m_nCurrent += 1;
  m_wndProgress->setValue(100);
  KillTimer(TIMER_DUB_PROGRESS);
  // Past the last sentence the take records on until the learner ends the dub.
  if (m_nCurrent >= m_sentences.Count()) return;
  ShowSentence(m_nCurrent);
  SetTimer(TIMER_DUB_SENTENCE, 100);
}

// Follows the media's clock to move the shown line; m_nStartTime holds the current media time
// here, not a sentence's start. Once the last sentence's end is reached, the timer goes and the
// media is paused.
void CSpeechFormView::StepDubReplay() {
  IFramePlayer* p = MainPlayer();
  if (!p) return;
  m_nStartTime = static_cast<std::int32_t>(p->GetTime());
  ISecondPlayer* s = SecondPlayer();
  if (s) s->SetVolume(100);
  const int i = m_nCurrent;
  if (i < 0 || i >= m_sentences.Count()) {
    KillTimer(TIMER_DUB_REPLAY);
    return;
  }
  if (m_nStartTime < m_sentences.endTimes[i]) return;
  m_nCurrent += 1;
  if (m_nCurrent >= m_sentences.Count()) {
    KillTimer(TIMER_DUB_REPLAY);
    p->Pause();
    return;
  }
  ShowSentence(m_nCurrent);
  // The media's sound comes back once the dub has played out.
  if (!s || s->GetState() != kPlaying) p->SetVolume(theApp.m_nVolume);
}

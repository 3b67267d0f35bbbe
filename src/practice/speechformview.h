// The speaking-practice view (view 417): the numbered practice sentences of the current
// media, the Chinese strip of the current sentence and the progress of a timed take. The
// learner records freely (record, pause, stop), replays and exports the take, follows the
// speaker sentence by sentence (automatically or by clicking), plays a role, or dubs the
// whole text. Takes are WAVE files written by the view's own recorder; the speaker comes
// from the main player and takes are played back by the second player.
#pragma once

#include <QTextCharFormat>
#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/window_timers.h"
#include "practice/practice_host.h"
#include "practice/speech_sentences.h"
#include "practice/wavefile.h"
#include "practice/waveio.h"

class IFramePlayer;
class ISecondPlayer;
class QProgressBar;
class QTextEdit;

class CSpeechFormView : public platform::View, public platform::WindowTimers {
  Q_OBJECT

 public:
  enum TimerId {
    TIMER_FOLLOW_PLAY = 100,
    TIMER_FOLLOW_WAIT_END = 200,
    TIMER_FOLLOW_RECORD = 300,
    TIMER_FOLLOW_NEXT = 400,
    TIMER_MANUAL_WAIT_END = 1100,
    TIMER_MANUAL_RECORD = 1200,
    TIMER_MANUAL_DONE = 1300,
    TIMER_ROLE_NEXT = 2100,
    TIMER_ROLE_PLAYED = 2200,
    TIMER_ROLE_RECORD = 2300,
    TIMER_ROLE_REPLAY = 2400,
    TIMER_DUB_SENTENCE = 3100,
    TIMER_DUB_PROGRESS = 3200,
    TIMER_DUB_REPLAY = 4100,
    TIMER_RESTORE_VOLUME = 8000,
  };

  explicit CSpeechFormView(QWidget* parent = nullptr);
  ~CSpeechFormView() override;
  // The frame's side: its players and player pane. Without it nothing plays.
  void SetHost(std::unique_ptr<PracticeHost> host) { m_pHost = std::move(host); }

  // ---- What the frame calls ----
  // False (and "请接入话筒！" queued) when the capture device of the profile does not open.
  bool CheckMicrophone();
  void ShowEmptyLayout();
  void BuildMergedSentences();
  void BuildLineSentences();
  // Deletes the WAVE files of the temporary folder (files only; by their names).
  void ClearTempWaves();
  void ApplyFontsIfChanged();
  void ApplyListFont();
  void ApplyStripFont();
  // Stops any take and sequence, parks both players on the cue file, clears the mode.
  void ResetPractice();

  // ---- Takes ----
  // Starts a take into a new writer on `path` (44100 Hz, 16 bits, 2 channels); failures
  // post "录音失败！" for `failMs`. True when the take runs.
  bool StartRecording(const std::string& path, int failMs = 3000);
  void StopRecording();
  // Closes the recorder and the take's file; says "录音失败！" when the take could not be written.
  void EndTake();

  // ---- The list ----
  void ToggleSentenceSelection(int index);
  void HighlightSentence(int index);
  // Selects sentence i's line, shows its Chinese text in the strip.
  void ShowSentence(int index);
  // The sentence whose line holds the list character at `position`, -1 when none.
  int SentenceAtPosition(int position) const;
  // The mouse over the list (list viewport coordinates): hover and left click.
  void OnListMouseMove(const QPoint& pos);
  void OnListLeftClick(const QPoint& pos);
  // Plays sentence m_nCurrent for manual follow-reading.
  void PlayManualSentence();

  // ---- Commands of the tab ----
  void OnRecordFollow();
  void OnSentenceAuto();
  void OnSentenceManual();
  void OnRecordSentence();
  void OnSelectStart();
  void OnAllText();
  void OnAllTextFinish();
  void OnSpeechReset();
  void OnRecordStart();
  void OnRecordPause();
  void OnRecordStop();
  void OnRecordReplay();
  void OnSpeechExport();

  // ---- Timer steps ----
  void OnTimer(int id) override;
  void StepFollowPlay();
  void StepFollowWaitEnd();
  void StepFollowRecord();
  void StepFollowNext();
  void StepManualWaitEnd();
  void StepManualRecord();
  void StepManualDone();
  void StepRoleNext();
  void StepRolePlayed();
  void StepRoleRecord();
  void StepRoleReplay();
  void StepDubSentence();
  void StepDubProgress();
  void StepDubReplay();
  void StepRestoreVolume();

  // The take file of role-play sentence n: the record file's name with "record" made n.
  std::string RoleTakePath(int n) const;

  QTextEdit* List() const { return m_wndList; }
  QTextEdit* Strip() const { return m_wndStrip; }
  QProgressBar* Progress() const { return m_wndProgress; }
  int SentenceCount() const { return m_sentences.Count(); }
  bool HasWriter() const { return m_pWriter != nullptr; }

  int m_bRecording = 0;
  bool m_bRecordPaused = false;
  int m_nCurrent = 0;
  int m_nLineStart = 0;
  int m_nLineLength = 0;
  int m_nStartTime = 0;
  int m_nEndTime = 0;
  int m_nSentenceLength = 0;
  int m_nRoleLength = 0;
  int m_nProgress = 0;
  int m_nHighlighted = -1;
  std::vector<int> m_anSelected;
  SpeechSentences m_sentences;  // texts, translations, start and end times

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  IFramePlayer* MainPlayer() const;
  ISecondPlayer* SecondPlayer() const;
  void OpenMedia();
  void OpenInSecondPlayer(const std::string& path);
  void FillList(const SpeechSentences& sentences);
  void LayOut();
  void FormatLine(int index, const QTextCharFormat& format);
  bool TakeFileExists() const;
  int SentenceLength(int index) const;
  // Follow-reading take over: play it back; false when no take file exists.
  bool PlayBackTake();
  void RegisterCommands();

  QTextEdit* m_wndList = nullptr;
  QTextEdit* m_wndStrip = nullptr;
  QTextEdit* m_wndSpare = nullptr;
  QProgressBar* m_wndProgress = nullptr;
  QTextCharFormat m_cfHighlight;
  QTextCharFormat m_cfDefault;
  // The writer outlives the recorder's last write: declared before the recorder.
  std::unique_ptr<CWaveWriter> m_pWriter;
  CWaveRecorder m_recorder;
  std::unique_ptr<PracticeHost> m_pHost;
};

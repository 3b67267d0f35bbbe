// Sentence dictation "整句听写练习" (dialog 504): the media plays one sentence at a time in
// the window's own player; what the learner types is checked at every keystroke, the word
// just completed is looked up, and the next sentence follows when the typed text is as long
// as the sentence.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "practice/dictation_rules.h"
#include "player/video_surface.h"
#include "practice/practice_player.h"
#include "platform/window_timers.h"
#include "practice/practice_host.h"

class QComboBox;
class QLineEdit;
class QTextEdit;
class CButtonST;
class CExplorer1;

class CExerciseSentenceDlg : public QDialog, public platform::WindowTimers {
  Q_OBJECT

 public:
  enum {
    IDD = 504,
    IDC_PLAY_TIMES = 1133,
    IDC_REFERENCE_MODE = 1134,
    IDC_COUNTER = 1019,
    IDC_JUMP_NUMBER = 1020,
    IDC_JUMP = 1132,
    IDC_PLAY_PAUSE = 1135,
    IDC_REFERENCE = 1014,
    IDC_TYPING = 1018,
    IDC_BROWSER = 1001,
    IDC_VIDEO = 1107,
  };
  enum { kTimerSentenceWatch = 100, kTimerPlayTimes = 500, kTimerReference = 600 };

  explicit CExerciseSentenceDlg(QWidget* parent = nullptr);
  ~CExerciseSentenceDlg() override;
  // The owner's practice host (the dictionary pane's look-up); null: none.
  void SetHost(PracticeHost* host) { m_pHost = host; }

  void StartDictation();        // merged sentences (Latin script)
  void StartDictationByLine();  // one sentence per line
  // Builds the sentences once per media; false when there is none to dictate (the window
  // then does not open).
  bool PrepareSentences(bool merged);
  void BuildSentences();
  void BuildSentencesByLine();
  void ShowSentence();
  void CheckTypedText();
  void OnJump();
  void OnPlayPause();
  void ApplyFonts();
  void OnClose();
  // Timer steps.
  void OnSentenceWatchTick();
  void OnPlayTimesTick();
  void OnReferenceTick();

  IPracticePlayer& Player();
  void SetPlayer(std::unique_ptr<IPracticePlayer> player) { m_player = std::move(player); }
  void BindPlayer();

  std::vector<practice::Sentence> m_sentences;
  int m_nSentenceCount = 0;
  int m_nCurrent = 0;
  int m_nPlayTimes = 100;
  int m_nPlaysLeft = 0;
  int m_nReferenceMode = 1;
  int m_bPaused = 0;
  std::string m_strTarget;
  std::string m_strTyped;
  std::string m_strHint = "请在这里输入听到的外语原文。";
  std::string m_strReferenceForeign, m_strReferenceChinese;
  PracticeSpan m_span;

  QComboBox* m_comboPlayTimes = nullptr;  // 1133
  QComboBox* m_comboReference = nullptr;  // 1134
  QLineEdit* m_editCounter = nullptr;     // 1019
  QLineEdit* m_editJump = nullptr;        // 1020
  CButtonST* m_btnJump = nullptr;         // 1132
  CButtonST* m_btnPlayPause = nullptr;    // 1135
  QTextEdit* m_editReference = nullptr;   // 1014
  QTextEdit* m_editTyping = nullptr;      // 1018
  CExplorer1* m_wndBrowser = nullptr;     // 1001
  CVideoSurface* m_wndVideo = nullptr;          // 1107

 protected:
  void OnTimer(int id) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void accept() override {}
  void reject() override {}

 private:
  void Start(bool merged);
  void Reopen();
  void FillReference();
  void MoveTo(int index, bool clearTyping);
  void SetPlayPauseIcons();
  void ClearTyping();

  std::unique_ptr<IPracticePlayer> m_player;
  PracticeHost* m_pHost = nullptr;
  bool m_bChecking = false;  // the check's own edits do not run it again
};

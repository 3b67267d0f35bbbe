// The word exercise "单词练习" (dialog 381): the questions made from the current media's
// lines and the learner's words, sixty numbered buttons, the question with its blank and
// Chinese line, the answer box, the hand-in, a web view for the keywords' pages and a video
// window in which the window's own player plays each question's stretch of the media.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shared_types.h"
#include "platform/window_timers.h"
#include "player/video_surface.h"
#include "practice/exercise_rules.h"
#include "practice/practice_host.h"
#include "practice/practice_player.h"

class QLineEdit;
class QPushButton;
class QTextEdit;
class CExplorer1;
class CMyButton;

class CExerciseDlg : public QDialog, public platform::WindowTimers {
  Q_OBJECT

 public:
  enum {
    IDD = 381,
    IDC_QUESTION_FIRST = 1033,
    IDC_QUESTION_LAST = 1092,
    IDC_QUESTION_TEXT = 1014,
    IDC_FEEDBACK = 1018,
    IDC_ANSWER = 1019,
    IDC_PREV = 1095,
    IDC_NEXT = 1094,
    IDC_HANDIN = 1103,
    IDC_BROWSER = 1001,
    IDC_VIDEO = 1107,
  };
  // Timers: a look-up of the selected text after a double-click, and the end of a stretch.
  enum { kTimerSelectionLookup = 100, kTimerPlayWatch = 300 };

  // Colours of the buttons and marks.
  struct ColourScheme {
    COLORREF wrong = RGB(255, 0, 0);
    COLORREF white = RGB(255, 255, 255);
    COLORREF right = RGB(0, 119, 0);
    COLORREF current = RGB(0, 0, 255);
    COLORREF unansweredFace = RGB(238, 238, 238);
    COLORREF unansweredText = RGB(153, 0, 0);
    COLORREF gap = RGB(46, 139, 87);
  };

  explicit CExerciseDlg(QWidget* parent = nullptr);
  ~CExerciseDlg() override;
  // The owner's practice host (the dictionary pane's look-up); null: none.
  void SetHost(PracticeHost* host) { m_pHost = host; }

  // ---- Generation ----
  // Both answer whether there is a question: without one the learner is told, and the
  // window must not open.
  bool GenerateExercise();              // English material
  bool GenerateExerciseFromWordList();  // other material: the unit's words
  void BuildSearchText();
  void BuildSearchTextOnce() { BuildSearchText(); }
  void BuildExerciseTable();
  void BuildExerciseTableFromWordList();
  std::vector<int> FindKeywordLines(const std::string& keyword) const;
  void LoadExercise();
  void LoadExerciseFromWordList();

  // ---- The window ----
  void ResetExercise();
  void StartExercise();
  // Shows question buttonId - IDC_QUESTION_FIRST; `play` also plays its stretch.
  void ShowQuestion(int buttonId, bool play = true);
  // Shows and plays question 1, when there is one (the window has just opened).
  void PlayFirstQuestion();
  void ColourQuestionButtons();
  void SetQuestionButtonColours(int buttonId, COLORREF face, COLORREF text);
  void RefreshFontsIfChanged();
  void ApplyFonts();
  void OnQuestionButton(int buttonId);
  void OnPrevQuestion();
  void OnNextQuestion();
  void OnAnswerEnter();  // Enter in the answer box
  // Marks the answers and shows the score; the history row is written by the write worker
  // (theApp.Writes()), "正在保存做题记录……" shown while it waits or runs.
  static constexpr const char* kSavingHistoryText = "正在保存做题记录……";
  void OnHandIn();
  void OnClose();
  // Timer steps.
  void OnSelectionLookupTick();
  void OnPlayWatchTick();

  // The player: the window's own engine unless a test handed in another; bound to the
  // video window by the owner.
  IPracticePlayer& Player();
  void SetPlayer(std::unique_ptr<IPracticePlayer> player) { m_player = std::move(player); }
  void BindPlayer();
  // The hand-in's clock (local time).
  std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };

  // ---- Data ----
  practice::ExerciseLines m_lines;
  StringArray m_arrBookWords;
  StringArray m_arrCandidates;
  std::vector<practice::Question> m_questions;
  StringArray m_strAnswers;  // one per question
  int m_nQuestionCount = 0;
  int m_nCurrent = 0;
  int m_nRightCount = 0;
  int m_nSelectedButton = 0;
  std::int64_t m_nPlayEnd = 0;
  ColourScheme m_colours;
  PracticeSpan m_span;

  // ---- Controls ----
  std::vector<CMyButton*> m_btnQuestions;  // 1033 + k
  QTextEdit* m_editQuestion = nullptr;     // 1014
  QTextEdit* m_editFeedback = nullptr;     // 1018
  QLineEdit* m_editAnswer = nullptr;       // 1019
  QPushButton* m_btnPrev = nullptr;        // 1095
  QPushButton* m_btnNext = nullptr;        // 1094
  CMyButton* m_btnHandIn = nullptr;        // 1103
  CExplorer1* m_wndBrowser = nullptr;      // 1001
  CVideoSurface* m_wndVideo = nullptr;           // 1107

 protected:
  void OnTimer(int id) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Enter and Esc never close the window.
  void accept() override {}
  void reject() override {}

 private:
  bool Generate(bool japanese);
  void LoadQuestions(bool japanese);
  void PlaceControls();
  void StoreTypedAnswer();
  void Highlight(QTextEdit* box, int start, int end, COLORREF background);
  CMyButton* QuestionButton(int buttonId) const;

  std::unique_ptr<IPracticePlayer> m_player;
  PracticeHost* m_pHost = nullptr;
};

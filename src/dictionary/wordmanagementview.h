// The vocabulary manager view (view 378): the word list with its counter on the left; on the
// right the numbered example sentences, the sentence strip and the word's dictionary page
// with its word-family page beside it. The lists, sentences and book transfer rules live in
// word_lists.h; this class shows them and plays sentences in the second player window.
#pragma once

#include <QPoint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/word_lists.h"
#include "dictionary/wordmanager_host.h"
#include "platform/view.h"
#include "platform/window_timers.h"
#include "practice/practice_host.h"

class QTextEdit;
class QMenu;
class CExplorer1;

// Commands of the view that no ribbon element sends.
constexpr unsigned ID_OUTLINE_WORD = 33166;
constexpr unsigned ID_REALEXAM_WORD = 33167;
constexpr unsigned ID_AUTO_CHANGE_WORD = 32988;
constexpr unsigned ID_CHANGE_WORD_INTERVAL = 32989;
// Menu 436 (a sentence's talk) and menu 503 (the sentence strip's selection).
constexpr unsigned ID_PLAY_TALK = 33198;
constexpr unsigned ID_SEL_TRANSLATE = 33368;
constexpr unsigned ID_SEL_TRANSLATE2 = 33369;
constexpr unsigned ID_SEL_LOCALDICT = 33370;
constexpr unsigned ID_SEL_JAPANESEDICT = 33376;
constexpr unsigned ID_SEL_SAVEWORD = 33372;
// Control identifiers.
constexpr int IDC_WORD_LIST = 1014;
constexpr int IDC_WORD_COUNTER = 1018;
constexpr int IDC_SENTENCE_LIST = 1019;
constexpr int IDC_WORD_BROWSER = 1001;
constexpr int IDC_ROOT_BROWSER = 1002;
constexpr int IDC_SENTENCE_LINE = 1020;

class CWordManagementView : public platform::View, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CWordManagementView(QWidget* parent = nullptr);
  ~CWordManagementView() override;

  void SetHost(std::unique_ptr<WordManagerHost> host) { m_pHost = std::move(host); }
  WordManagerHost* Host() const { return m_pHost.get(); }
  // The frame's side for the practice windows the view owns (look-up, second player).
  void SetPracticeHost(std::unique_ptr<PracticeHost> host);
  PracticeHost* GetPracticeHost() const { return m_pPracticeHost.get(); }

  // ---- Looks ----
  void RefreshFonts();
  void ApplyListFont();
  void ApplyTextFormats();
  void HighlightLine(int start, int end);
  void MarkLineKnown(int start, int end);
  void MeasureListLines();

  // ---- Lists ----
  void OnUnkownword();
  void OnOutlineWord();
  void OnRealExamWord();
  void OnRealexamidioms();
  void OnCurrentunitword();
  void OnCurrentunitphase();
  void OnCurrentunitunkownw();
  void LoadUnitUnknownWords();
  void LoadUnitUnknownWordsJp();
  void OnRandomdivide();
  void OnJudgeunkown();
  void OnJudgekown();
  void OnAutoChangeWord();
  void OnChangeWordInterval();
  void ReadUnknownWords();
  static std::string GetMasterScriptPath();

  // ---- Word pages ----
  void PickWord(const std::string& lineText);
  void ShowWordRoot(std::string word);
  void OnSelTranslate();
  void OnSelTranslate2();
  void OnSelLocalDict();
  void OnSelJapaneseDict();
  void OnSelSaveWord();

  // ---- Example sentences ----
  void ShowExampleSentences(std::string word);
  void ChooseSentence(int charPos);
  void OnPlayexamplesentence();
  void OnPlayTalk();
  void OnOpenplayerwnd();

  // ---- Book transfer ----
  void OnExportWord();
  // The import and the clearing run on the write worker (theApp.Writes()); their end is said,
  // and the list shown again, once they have run. The export reads the book as the writes
  // queued before it leave it.
  static constexpr const char* kImportingText = "正在导入生词……";
  static constexpr const char* kClearingText = "正在清空生词库……";
  void OnImportWord();
  void OnDeleteAllword();

  // ---- Mouse (positions in each control's own viewport coordinates) ----
  void OnWordListClick(const QPoint& pos);
  void OnWordListClickAt(int charPos);
  void OnSentenceListClick(const QPoint& pos);
  void OnDoubleClick();
  // Which menus a right-button release opens: bit 0 menu 436, bit 1 menu 503.
  int RightClickMenus(bool inSentenceList) const;
  std::unique_ptr<QMenu> CreateMenu436();
  std::unique_ptr<QMenu> CreateMenu503();

  // ---- Timer steps ----
  void OnSpanEndTick();       // 100
  void OnAutoWordTick();      // 200
  void OnSelectionLookupTick();  // 300
  void OnAutoPlayTick();      // 400
  void OnAutoPlayEndTick();   // 500
  void OnReselectTick();      // 600
  void OnSubtitleOffTick();   // 700

  // ---- Layout ----
  void Layout(int cx, int cy);

  // ---- Controls ----
  QTextEdit* m_wndWordList = nullptr;
  QTextEdit* m_wndCounter = nullptr;
  QTextEdit* m_wndSentenceList = nullptr;
  CExplorer1* m_wndWordBrowser = nullptr;
  CExplorer1* m_wndRootBrowser = nullptr;
  QTextEdit* m_wndSentenceLine = nullptr;

  // ---- State ----
  std::string m_strCounterText;
  std::string m_strSentenceText, m_strSentenceChinese;
  std::string m_strCurWord;
  std::string m_strUrl;
  std::string m_strLookupWord;
  std::string m_strListText;
  std::string m_strFirstWord;
  std::string m_strPlayDataFile, m_strPlayMediaFile;
  std::vector<std::string> m_arrListWords;
  std::vector<std::string> m_arrUnknownWords;
  std::vector<std::string> m_arrSentenceChinese;
  std::vector<std::string> m_arrSentenceFiles;
  int m_bFound = 0;
  int m_nLineHeight = 1;
  int m_nWordCount = 0;
  int m_cx = 0, m_cy = 0;
  int m_nBookCount = 0;
  int m_nSentCount = 0;
  int m_nHighlightStart = 0, m_nHighlightEnd = 0;
  int m_nSentSelStart = 0, m_nSentSelEnd = 0;
  int m_nVisibleLines = 0;
  int m_nWordLineStart = 0, m_nWordLineEnd = 0;
  long long m_llPlayStart = 0, m_llPlayEnd = 0, m_llNow = 0;
  std::vector<std::pair<int, int>> m_aSentenceLines;
  std::vector<std::pair<int, int>> m_aWordSpans;
  std::vector<std::string> m_arrSentenceLineTexts;
  bool m_bSeekPending = false;  // a seek right after Play, repeated once the player plays

 protected:
  void OnTimer(int id) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void RegisterCommands();
  void ShowList(const std::vector<std::string>& entries, bool measure);
  void ApplyListFontTo(bool clearMarks);
  void ShowFirstWordPage();
  void LookupAndShow(const std::string& word, bool allowOnline);
  void ResetSentences();
  void ShowSentenceInStrip(int i);
  bool StartSpan(int i, bool testExists);
  bool SpanOver();
  void StopSecondPlayer();
  std::string BookPath() const;
  std::string StripSelection() const;
  void SetCounter(const std::string& text);

  std::unique_ptr<WordManagerHost> m_pHost;

 public:
  // The stub's members, kept for the frame and the practice windows.
  std::string m_strUnitDataFile;          // the data file the lists were built from
  std::vector<std::string> m_arrIndexFiles;
  int m_bAutoPlay = 0;
  int m_nSentence = 0;
  std::string m_strExerciseDataFile;

  // ==== Exercise windows (src/practice/wordmanagement_exercise.cpp) ====
  // The word exercise, the dictation and the history, parentless windows created hidden on
  // first use and kept for the view's life; they borrow the practice host.
  std::unique_ptr<PracticeHost> m_pPracticeHost;
  std::shared_ptr<class CExerciseDlg> m_dlgExercise;
  std::shared_ptr<class CExerciseSentenceDlg> m_dlgSentenceExercise;
  std::shared_ptr<class CExerHistoryDlg> m_dlgHistory;
  void RegisterExerciseCommands();
  void OnGenerateexercise();
  void OnExerListeningsentence();
  void OnExerciseCollege4();
  void OnCheckhistory();
  // The second player window goes out of the way of a practice window.
  void HideSecondPlayerForExercise();
  // ==== End of exercise windows ====
};

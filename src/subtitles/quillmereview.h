// The reader view (view 501): the foreign text of the loaded subtitles in one of three
// layouts ("script", "para", "engchn"), following playback line by line, click-to-read,
// sentence repeat, word and phrase marks, look-up from the text, the Chinese strip and
// printing.
//
// The text lives in a read-only QTextEdit built from plain text. Every position the view
// keeps (the line table's fgnstartpos/fgntxtlen, display ranges, marks) is a QTextDocument
// position. Formatting never edits the text.
#pragma once

#include <QPoint>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/word_pick.h"
#include "platform/window_timers.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/follow_schedule.h"
#include "subtitles/reader_host.h"
#include "subtitles/line_table.h"
#include "subtitles/reader_text.h"

class QMenu;
class QMouseEvent;
class QPrinter;
class QTextDocument;
class QTextEdit;
class CShowChnDlg;

class CQuillmereView : public QWidget, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CQuillmereView(QWidget* parent = nullptr);
  ~CQuillmereView() override;

  void SetHost(ReaderHost* host) { m_pHost = host; }
  ReaderHost* Host() const { return m_pHost; }
  QTextEdit* TextControl() const { return m_pEdit; }

  // ---- Loading ----
  // Imports the data file into the line table through the subtitle readers (on the calling
  // thread) and shows the result.
  void LoadSubtitles(const std::string& dataFile);
  // Shows what an import produced: the state kept from the lesson before is dropped
  // (PrepareImport), the line table's text is shown in the "script" arrangement with every
  // line's position recorded at once (or "No Subtitle!" as it is, for a lesson without lines
  // or a refused file), the format applied and timer 5000 started, as the result asks; the
  // freed memory goes back to the system a second later.
  void ShowLoadResult(const subtitles::SubtitleLoadResult& result);
  // The line table's foreign texts as the whole text, one block per line.
  void ShowTableText();
  void ShowPlainText(const std::string& text);
  // The view's share of an import's preparation: the marks, the selected and repeated lines,
  // a pending look-up and the Chinese strip's line of the lesson before are dropped.
  void PrepareImport();
  // fgnstartpos/fgntxtlen of every line from where the layout put it (text in "script"
  // arrangement).
  void UpdateLinePositions();

  // ---- Text, layouts and format ----
  void RebuildDisplay();
  void ApplyTextFormat();
  void RefreshFormatIfChanged();
  void ClearMarks();
  int ComputeLinesPerPage();
  int GetLineHeight();
  void EnsureLineVisible(int position);
  void SyncFontControls();
  // Display range of line i in the text now shown; false when the text does not show it.
  bool GetLineRange(int line, int* start, int* length) const;
  const std::string& ShownLayout() const { return m_strShownLayout; }

  // ---- Following and repeat ----
  void StartFollowing();
  void FollowPlayback();
  // The steps that act only while the lesson plays (following, the line's stop, the long
  // press, the position update: timers 300, 400, 2000, 5000) wait instead of ticking while
  // it does not. Following (timer 300) steps when the player's time leaves the span in which
  // the step would find nothing new (reader::FollowSchedule): the player says so
  // (ReaderHost::WatchPlayerTime), and the timer only looks again a while after the time
  // should have left it; it waits while the player stands still. The frame calls this
  // whenever its engine is told to play, pause, seek, change its rate or open, and after a
  // command (an offset, the skip, the click mode may change what the step finds): the
  // waiting steps go on, following with a step soon.
  void WakeFollowing();
  static constexpr int kFollowStepMs = 100;      // a step after a start or a wake
  static constexpr int kFollowSlackMs = 1000;    // the player's own word comes before this
  void RepeatSelection();
  void StartSentenceRepeat();
  void HighlightRange(int start, int end);
  void RestoreRange(int start, int end);

  // ---- Mouse (viewport coordinates) ----
  void OnLeftButtonDown();
  void OnLeftButtonUp();
  // A double click selects the word it means and looks it up 200 ms later: the word whose
  // letter is under the pointer, whichever half of it (the control's own selection takes the
  // caret place nearest the pointer, which after a word's last letter is the comma there); on
  // Japanese text the word the dictionary knows; on a mark (a comma after a word) the word
  // the mark stands against; on a blank nothing.
  void PickWordAt(const QPoint& viewportPos);
  void OnMouseMove(const QPoint& viewportPos);

  // ---- Marking ----
  // Marks the places the "text:line:offset" groups name (recorded in order for the look-ups
  // of marked words and phrases) on the document being marked, or the shown one.
  void MarkWordForms(const std::string& group);
  void MarkWordForms(const std::vector<std::string>& groups);
  // Marks the whole-word places of every word of the chosen list.
  void MarkWordList();
  void LookUpMarkedWordOfLine(int line);

  // ---- Look-up ----
  QString GetWordAt(int position);
  // The word a double click at the point picks (reader::PickWordAtPoint, Japanese words cut
  // by JapaneseProbe); `character` receives the character under the point.
  std::optional<dict::PickedWord> WordAtPoint(const QPoint& viewportPos, int* character);
  void HighlightWord(int start, int end);
  void UnhighlightWord(int start, int end);
  void LookUpSelection();    // timer 100
  void HoverLookUp();        // timer 1200
  void HidePopupIfLeft();    // timer 700

  // ---- Chinese strip ----
  void CreateChineseStrip();
  CShowChnDlg* ChineseStrip() const { return m_pChineseStrip; }
  void AlignChineseStrip();
  void PlaceChineseStrip();

  // ---- Printing: the text with its marks, as the view holds it ----
  void PrintText(QPrinter* printer);

  // ---- Commands: true when the view handles the id ----
  bool OnCommand(unsigned id);
  bool OnUpdateCommand(unsigned id, bool& enabled, bool& checked);

  // The view's numbered timers (100 ... 5000); public so the steps can be driven directly.
  void OnTimer(int id) override;

  // Selection helpers (document positions).
  void Select(int start, int end);
  std::string SelectedText() const;   // U+2029 and U+2028 as "\n"
  int SelectionStart() const;
  int SelectionEnd() const;
  // Where the mouse is, in screen coordinates (tests supply their own).
  void SetCursorProvider(std::function<QPoint()> provider) { m_cursorPos = std::move(provider); }

  // ---- State carried between calls ----
  std::string m_strPhrasePopupArmed;
  std::string m_strLastPhrase;
  std::string m_strLastHoverWord;
  std::vector<std::string> m_arrMarkedLines;   // pairs: line number, marked text
  std::vector<std::string> m_arrMarkWords;
  std::vector<int> m_aMarkStart;
  std::vector<int> m_aMarkEnd;
  int m_nMarkCount = 0;
  int m_nClickedLine = 0;
  int m_nLastLookupLine = 0;
  int m_nSelStart = 0;
  int m_nSelEnd = 0;
  int m_nPopupX = 0;
  int m_nPopupY = 0;
  int m_nStopTime = 0;
  int m_nIdleTicks = 0;
  int m_nRepeatFirstLine = 0;
  int m_nRepeatLastLine = 0;
  int m_nHoverStart = 0;
  int m_nHoverEnd = 0;
  int m_nRepeatHlStart = 0;
  int m_nRepeatHlEnd = 0;
  int m_bMouseUp = 0;
  int m_bWordMarks = 0;
  int m_bPhraseMarks = 0;
  int m_bAutoLookUp = 0;
  int m_bHoverPopupShown = 0;
  int m_bRangeHighlighted = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnFontColor();
  void OnBackColor();
  void OnMargin(int pixels);
  void OnFontEffect(int timerId);
  void ApplyFontEffect(int timerId);
  void OnStrikeThrough();
  void OnFontName();
  void OnFontSize();
  void SetLayout(const std::string& mode);
  void OnClickMode();
  void OnRepeat(int count);
  void OnCancelRepeat();
  void OnSentenceRepeatCount();
  void OnRepeatPause();
  void OnSkipRepeat();
  void OnListeningTestCount();
  void OnMarkWords();
  void OnMarkPhrases();
  void OnMarkList(const std::string& name);
  void OnClickGetWord();
  void OnSaveToNewWordBook();
  void OnLocalDictionary();
  void OnOnlinePage(unsigned id);
  void OnTranslateGoogleFull();
  void OnShowChn();
  void OnShowChinesePos(const char* value);
  void OnFilePrint(bool direct);
  void OnFilePrintPreview();
  void OnTimer300();
  void OnTimer400();
  void OnTimer2000();
  void OnTimer5000();
  void ClickToReadRelease();
  void PhrasePopupRelease();
  void ShowContextMenu(const QPoint& globalPos);
  // A right click that reaches the menu while it is up; true when it was taken here.
  bool MenuRightClick(QMouseEvent* event);
  void BringUpWordPane();
  void DockWordPaneBeside();
  void UpdateStrip(int line);
  void ScrollLines(int lines);
  void ScrollToTop();
  // The learner's margins on the shown document, or on `doc`.
  void ApplyMargins(QTextDocument* doc = nullptr);
  void FormatWholeText(bool keepFormats, const std::function<void(QTextDocument*)>& edit);
  void SetTextFromLayout(const reader::LayoutText& layout, const std::string& mode);
  void PutPlainText(const QString& text);
  bool SelectionHasEffect(unsigned id) const;
  // The learner's new-word book of the text's language.
  const std::string& BookPath() const;
  // Drops what the marks recorded, before a marking command starts again.
  void ResetMarking();
  // Marks every occurrence group on a fresh copy of the text.
  void MarkForms(const std::vector<std::string>& forms);
  std::vector<std::string> ListWords(const std::string& name);
  QPoint CursorPos() const;
  QColor TextColor() const;
  QColor BackColor() const;
  int LineCountInTable() const;
  int StartTime(int line) const;
  int EndTime(int line) const;

  ReaderHost* m_pHost = nullptr;
  AnchoredTextEdit* m_pEdit = nullptr;
  CShowChnDlg* m_pChineseStrip = nullptr;
  QMenu* m_pMenu = nullptr;
  QPoint m_menuShownAt;                 // where the menu last opened (screen)
  bool m_bMenuRightClickTaken = false;  // the menu's next right release belongs to a click taken
  QTextDocument* m_pMarkDoc = nullptr;  // the copy a marking job formats
  reader::LayoutText m_layout;      // the ranges of the text now shown
  std::string m_strShownLayout;     // the layout of the text now shown ("" before a load)
  QTextCharFormat m_cfSaved;        // format of the hovered word before its highlight
  // The word a double click picked, till timer 100 looks it up: the follow step may have
  // selected the playing line meanwhile.
  std::optional<dict::PickedWord> m_pickedWord;
  int m_nFollowSelectedLine = -1;  // the line the follow step selected last (-1: none yet)
  reader::FollowSchedule m_followSchedule;
  bool m_bInFollowStep = false;    // timer 300's step runs
  bool m_bFollowWoken = false;     // ... and the player was told to move meanwhile
  // After a follow step: the player is to say when its time leaves the span in which the next
  // step would find nothing new, and timer 300 looks again a while after that (or waits while
  // the player stands still).
  void ScheduleFollowing();
  std::function<QPoint()> m_cursorPos;
  QPalette m_defaultPalette;
  int m_nMargin = 0;
  bool m_bFormatPaused = false;     // the bold/italic/underline command paused playback
  bool m_bBusy = false;             // a marking job is running
  bool m_bHandCursor = false;       // click-to-read shows the hand over a line
  bool m_bExplicitFormats = false;  // marks or highlights carry their own formats
  bool m_bFormatShown = false;      // the learner's format has been applied once
};

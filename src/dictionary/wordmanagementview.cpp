/*
 * Runs the vocabulary window: a word list with a counter, example sentences with a strip below
 * them, and two browser panes for the word page and the word-root page. Choosing a row leads
 * through PickWord, which finds the word's sentences in the loaded course, looks the word up and
 * divides the lower area between the browsers. Sentence i is line i of the sentence list and index
 * i of several parallel arrays, so these are filled and cleared together. Timers drive sentence
 * playback and the automatic word change, and turning one of these modes on turns the other off.
 * Book imports and clears go through the write queue, and most outcomes reload the list.
 */
#include "dictionary/wordmanagementview.h"

#include <algorithm>
#include <cstdint>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "controls/area_palette.h"
#include "controls/colorref.h"
#include "controls/progressdlg.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "dictionary/lookup.h"
#include "platform/hosts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "player/purewmpdialog.h"

namespace {

const char* kViewClass = "CWordManagementView";

// Counts GB18030 bytes, not characters: one Chinese character is already two bytes and passes a
// limit of 1. The on/off strings in theApp are tested with n = 1, so "true" (4 bytes) is on and an
// empty string is off.
bool LongerThan(const std::string& s, std::size_t n) { return vocab::Bytes(s) > n; }
// The language switch of this window: it selects the book, the way sentences are searched, the
// online dictionary and which unit commands are enabled. Anything shorter than two bytes counts as
// not Latin, which here means Japanese.
bool Latin() { return LongerThan(theApp.m_strLatinText, 1); }
// An empty path or a directory counts as no file.
bool FileExists(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile(); }

std::string Shown(std::string s) { return dict::ShownText(s); }

// The object name is the control id in decimal, so a pane can be found by its id. Without
// wrapping, one entry is one block and one visual row, and the click handling, the row height and
// the scrolling count on that. The parent owns the edit.
QTextEdit* MakeEdit(QWidget* parent, int id) {
  auto* e = new QTextEdit(parent);
  e->setObjectName(QString::number(id));
  e->setReadOnly(true);
  e->setAcceptRichText(false);
  e->setLineWrapMode(QTextEdit::NoWrap);
  e->setUndoRedoEnabled(false);
  return e;
}

// A face name is cut to 32 characters. Colours are COLORREF values, with blue in the high byte and
// red in the low one, so they pass through ToQColor before Qt sees them.
QTextCharFormat BaseFormat(const std::string& face, int pointSize, bool bold, COLORREF text, COLORREF back) {
  QTextCharFormat f;
  f.setFontFamilies({QString::fromStdString(face).left(32)});
  f.setFontPointSize(pointSize);
  f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  f.setForeground(controls::ToQColor(text));
  f.setBackground(controls::ToQColor(back));
  return f;
}

// The control's default look: the document's font and the palette's colours, so that text
// without a mark of its own needs no format of its own (a long list is shown at once).
void FormatAll(QTextEdit* e, const QTextCharFormat& f, bool clearMarks = true) {
  // The look goes into the document's defaults rather than onto the characters. A character format
  // that is empty therefore shows this font and these colours, and HighlightLine relies on that to
  // turn a row back to plain.
  QFont font = f.font();
  e->document()->setDefaultFont(font);
  controls::SetAreaColours(e, f.foreground().color(), f.background().color());
  // Marks and earlier formats go (text just set has none).
  if (clearMarks) {
    QTextCursor c(e->document());
    c.select(QTextCursor::Document);
    if (c.hasSelection()) c.setCharFormat(QTextCharFormat());
  }
  // Text inserted later would otherwise take over the format left at the cursor, such as a mark.
  e->setCurrentCharFormat(QTextCharFormat());
}

// Positions outside the text are pulled in, and an empty or reversed range changes nothing.
// characterCount() includes the closing paragraph separator, so the last valid position is one
// less: "ab\ncd" counts 6, and a range 3..9 becomes 3..5. Merging keeps the properties that f does
// not set.
void MergeRange(QTextEdit* e, int start, int end, const QTextCharFormat& f) {
  const int size = e->document()->characterCount() - 1;
  start = std::clamp(start, 0, size);
  end = std::clamp(end, 0, size);
  if (start >= end) return;
  QTextCursor c(e->document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  c.mergeCharFormat(f);
}

// Italic and strike-out are set to false, not left out: MergeRange only overrides properties that
// are present, so a known mark underneath would otherwise show through.
QTextCharFormat CurrentMark() {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setFontItalic(false);
  f.setFontStrikeOut(false);
  f.setForeground(controls::ToQColor(0xFFFFFF));
  f.setBackground(controls::ToQColor(0x578B2E));
  return f;
}

// Italic is more than looks here: HighlightLine tests it to tell a row judged known from one that
// was just current. If this mark loses its italics, that test must change too.
QTextCharFormat KnownMark() {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setFontItalic(true);
  f.setFontStrikeOut(true);
  f.setForeground(controls::ToQColor(0xFFFFFF));
  f.setBackground(controls::ToQColor(0x0000FF));
  return f;
}

// Qt gives a selection's paragraph breaks as U+2029, and the rest of the program expects "\n".
// Text without such breaks comes through unchanged.
std::string Text(const QString& s) {
  QString t = s;
  t.replace(QChar(0x2029), '\n');
  return t.toStdString();
}

std::string EnglishDictUrl(const std::string& w) { return platform::OnlineAddress("EnglishDictHost", "/s?wd=", w); }
std::string JapaneseDictUrl(const std::string& w) { return platform::OnlineAddress("JapaneseDictHost", "/jp/jc/", w); }
std::string Translator1Url(const std::string& w) { return platform::OnlineAddress("Translator1Host", "/#auto2auto|", w); }
std::string Translator2Url(const std::string& w) { return platform::OnlineAddress("Translator2Host", "/#auto/zh-CN/", w); }

}  // namespace

// The panes are children of the view, so Qt deletes them with it. Mouse events of a scroll area
// arrive at its viewport, which is why the filter sits there and not on the edit; the counter gets
// none, as clicks on it mean nothing. Layout comes last because it touches all six panes.
CWordManagementView::CWordManagementView(QWidget* parent) : platform::View(parent) {
  setObjectName(kViewClass);
  m_wndWordList = MakeEdit(this, IDC_WORD_LIST);
  m_wndCounter = MakeEdit(this, IDC_WORD_COUNTER);
  m_wndSentenceList = MakeEdit(this, IDC_SENTENCE_LIST);
  m_wndSentenceLine = MakeEdit(this, IDC_SENTENCE_LINE);
  m_wndSentenceLine->setLineWrapMode(QTextEdit::WidgetWidth);
  m_wndCounter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_wndWordBrowser = new CExplorer1(this);
  m_wndWordBrowser->setObjectName(QString::number(IDC_WORD_BROWSER));
  m_wndRootBrowser = new CExplorer1(this);
  m_wndRootBrowser->setObjectName(QString::number(IDC_ROOT_BROWSER));
  for (QTextEdit* e : {m_wndWordList, m_wndSentenceList, m_wndSentenceLine}) e->viewport()->installEventFilter(this);
  RegisterCommands();
  RegisterExerciseCommands();
  Layout(width(), height());
}

CWordManagementView::~CWordManagementView() { KillAllTimers(); }

// ---------------------------------------------------------------------------------------
// Layout and looks

void CWordManagementView::resizeEvent(QResizeEvent* e) {
  platform::View::resizeEvent(e);
  Layout(width(), height());
}

// Fixed parts are the 180-pixel left column, the 30-pixel counter and the 80-pixel strip. With
// 1000 x 600 the sentence list is 820 x 160, the strip covers y 160 to 240, and the browsers start
// at 240 with a height of 600 * 2 / 3 - 40 = 360, ending at 600. The size is kept for
// ShowWordRoot, which places the browsers by the same numbers.
void CWordManagementView::Layout(int cx, int cy) {
  m_cx = cx;
  m_cy = cy;
  auto h = [](int v) { return std::max(0, v); };
  const int right = std::max(0, cx - 180);
  m_wndWordList->setGeometry(0, 0, 180, h(cy - 30));
  m_wndCounter->setGeometry(0, cy - 30, 180, 30);
  m_wndSentenceList->setGeometry(180, 0, right, h(cy / 3 - 40));
  m_wndSentenceLine->setGeometry(180, cy / 3 - 40, right, 80);
  // The root browser's width doubles as its open/closed state: ShowWordRoot gives it half the area
  // or shrinks it to 1 x 1. A resize keeps whichever state it finds, so the closed size must stay
  // at one pixel.
  if (m_wndRootBrowser->width() > 1 && m_wndRootBrowser->isVisible()) {
    m_wndWordBrowser->setGeometry(180, cy / 3 + 40, right / 2, h(cy * 2 / 3 - 40));
    m_wndRootBrowser->setGeometry(180 + right / 2, cy / 3 + 40, right / 2, h(cy * 2 / 3 - 40));
  } else {
    m_wndWordBrowser->setGeometry(180, cy / 3 + 40, right, h(cy * 2 / 3 - 40));
    m_wndRootBrowser->setGeometry(180, cy / 3 + 40, 1, 1);
  }
}

// Does work only when the format serial has moved since the last time. The refresh strips the
// marks from the word list, so rows judged known look plain afterwards. The serial is stored last,
// after both formats are applied.
void CWordManagementView::RefreshFonts() {
  if (theApp.m_nWordViewFormatSerial == theApp.m_nFormatSerial) return;
  ApplyListFont();
  ApplyTextFormats();
  theApp.m_nWordViewFormatSerial = theApp.m_nFormatSerial;
}

void CWordManagementView::ApplyListFont() { ApplyListFontTo(true); }

// clearMarks concerns the word list alone and is false right after setPlainText, when there is
// nothing to strip. The sentence list is always stripped and gets its word marks back from
// m_aWordSpans.
void CWordManagementView::ApplyListFontTo(bool clearMarks) {
  FormatAll(m_wndWordList, BaseFormat(theApp.m_strFontName, 12, true, theApp.m_crText, theApp.m_crBack), clearMarks);
  FormatAll(m_wndSentenceList, BaseFormat(theApp.m_strFontName, 12, false, theApp.m_crText, theApp.m_crBack));
  // The remembered highlight belongs to formats or text that are gone. Left in place, it would
  // make the next HighlightLine reformat unrelated characters of the new list.
  m_nHighlightStart = m_nHighlightEnd = 0;
  for (int i = 0; i < m_nSentCount && i < static_cast<int>(m_aWordSpans.size()); ++i) {
    // Spans count from the start of their own line, so the block's position is added to reach
    // document positions.
    const int start = m_wndSentenceList->document()->findBlockByNumber(i).position();
    MergeRange(m_wndSentenceList, start + m_aWordSpans[i].first, start + m_aWordSpans[i].second, CurrentMark());
  }
}

void CWordManagementView::ApplyTextFormats() {
  FormatAll(m_wndCounter, BaseFormat(theApp.m_strFontName, 12, true, 0xFF0000, 0x1299FF));
  FormatAll(m_wndSentenceLine, BaseFormat("Arial", 14, true, theApp.m_crText, theApp.m_crBack));
}

void CWordManagementView::SetCounter(const std::string& text) {
  m_strCounterText = text;
  m_wndCounter->setPlainText(QString::fromStdString(text));
}

// Gives the previously current row its resting look, then marks the new one. A row judged known
// while it was current is italic by now and gets the known mark again; other rows go back to the
// default look. An empty remembered range (start equal to end) means there is no previous row.
void CWordManagementView::HighlightLine(int start, int end) {
  if (m_nHighlightStart < m_nHighlightEnd) {
    QTextCursor c(m_wndWordList->document());
    // A cursor reports the format of the character before it, so start + 1 reads the row's first
    // character. At start itself it would read the end of the row above.
    c.setPosition(std::min(m_nHighlightStart + 1, m_wndWordList->document()->characterCount() - 1));
    if (c.charFormat().fontItalic()) {
      MergeRange(m_wndWordList, m_nHighlightStart, m_nHighlightEnd, KnownMark());
    } else {
      const int size = m_wndWordList->document()->characterCount() - 1;
      QTextCursor r(m_wndWordList->document());
      r.setPosition(std::clamp(m_nHighlightStart, 0, size));
      r.setPosition(std::clamp(m_nHighlightEnd, 0, size), QTextCursor::KeepAnchor);
      // Replaces the format instead of merging: an empty format merged in would leave the old mark
      // as it was.
      r.setCharFormat(QTextCharFormat());
    }
  }
  MergeRange(m_wndWordList, start, end, CurrentMark());
  m_nHighlightStart = start;
  m_nHighlightEnd = end;
}

void CWordManagementView::MarkLineKnown(int start, int end) { MergeRange(m_wndWordList, start, end, KnownMark()); }

// The row height is the distance between the tops of the first two blocks. With fewer than two
// blocks it falls back to 1, which keeps the division valid. Rows of 20 pixels in a viewport of
// 410 give 20 visible rows. The text and font must be set before this is called.
void CWordManagementView::MeasureListLines() {
  QTextDocument* doc = m_wndWordList->document();
  int h = 0;
  if (doc->blockCount() > 1) {
    const QRectF r0 = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(0));
    const QRectF r1 = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(1));
    h = static_cast<int>(r1.top() - r0.top());
  }
  m_nLineHeight = h > 0 ? h : 1;
  m_nVisibleLines = m_wndWordList->viewport()->height() / m_nLineHeight;
}

// ---------------------------------------------------------------------------------------
// Lists

std::string CWordManagementView::BookPath() const {
  return Latin() ? theApp.m_strEngWordBook : theApp.m_strJpWordBook;
}

std::string CWordManagementView::GetMasterScriptPath() { return theApp.m_strAppDir + "AppData/BasicDict/MASTER.script"; }

// Shows a list and makes it the current one. The entries stay in their stored form in
// m_strListText and m_strFirstWord; only the text put on screen goes through Shown. The page of
// the first entry is opened without a click, and measuring comes last because it needs the final
// font.
void CWordManagementView::ShowList(const std::vector<std::string>& entries, bool measure) {
  m_strListText.clear();
  // The break after the last entry leaves an empty block at the end: 3 entries make 4 blocks.
  // Block number and entry index still agree, and code that walks the blocks has to expect the
  // empty one.
  for (const auto& e : entries) m_strListText += e + "\n";
  m_nWordCount = static_cast<int>(entries.size());
  SetCounter("  共" + std::to_string(m_nWordCount) + "个");
  m_wndWordList->setPlainText(QString::fromStdString(Shown(m_strListText)));
  ApplyListFontTo(false);
  m_wndWordList->verticalScrollBar()->setValue(0);
  m_strFirstWord = entries.empty() ? std::string() : entries.front();
  if (!m_strFirstWord.empty()) ShowFirstWordPage();
  // OnRandomdivide takes this as the number of entries to draw from. A random group changes
  // m_nWordCount but not this, so drawing again still uses the full range and not the 50 rows on
  // screen.
  m_nBookCount = m_nWordCount;
  if (measure) MeasureListLines();
}

// The result of the look-up is ignored, so a miss does not go online here, unlike in
// LookupAndShow.
void CWordManagementView::ShowFirstWordPage() {
  theApp.m_strLookupHtmlOnly = "true";
  if (m_pHost) m_pHost->LookupWord(Shown(m_strFirstWord));
  m_wndWordBrowser->Navigate(theApp.m_strWordHtmlFile);
}

// A book that does not open leaves the words read earlier in place, and the caller goes on with
// those.
void CWordManagementView::ReadUnknownWords() {
  if (auto book = vocab::ReadBook(BookPath())) m_arrUnknownWords = *book;
}

// When writes are pending for this book, the whole method runs again after them and this call
// stops early. The kind is set before that, so the ribbon shows the choice at once. The QPointer
// turns null if the view is destroyed meanwhile, and the late call then does nothing.
void CWordManagementView::OnUnkownword() {
  m_strLookupWord.clear();
  theApp.m_nWordIndex = 0;
  theApp.m_strWordListKind = "UNKOWNWORD";
  // A write of the book still queued (a save, or the restore of one a kill cut off) is read
  // once it has run: the window never waits on the book's lock, nor rolls its journal back.
  if (theApp.AfterWritesTo(BookPath(), [view = QPointer<CWordManagementView>(this)] {
        if (view) view->OnUnkownword();
      }))
    return;
  auto book = vocab::ReadBook(BookPath());
  if (!book) return;
  m_strCurWord.clear();
  m_arrUnknownWords = *book;
  ShowList(m_arrUnknownWords, false);
}

// A master list: without MASTER.script, or when it does not open, only the kind changes.
static bool LoadMaster(CWordManagementView* v, const char* kind, const char* sql) {
  // The position goes back to the top, so the automatic word change starts with the new list's
  // first entry.
  theApp.m_nWordIndex = 0;
  theApp.m_strWordListKind = kind;
  const std::string path = CWordManagementView::GetMasterScriptPath();
  if (!FileExists(path)) return false;
  auto list = vocab::ReadEntries(path, sql);
  // Only a database that does not open stops here. A query that fails or finds nothing gives an
  // empty list, which is shown with a count of 0.
  if (!list) return false;
  v->m_strCurWord.clear();
  v->m_arrListWords = *list;
  return true;
}

void CWordManagementView::OnOutlineWord() {
  if (LoadMaster(this, "OUTLINE", "select stroriginalword from outlineword order by stroriginalword;"))
    ShowList(m_arrListWords, false);
}

void CWordManagementView::OnRealExamWord() {
  if (LoadMaster(this, "REALEXAMWORD", "select stroriginalword from realexamword order by stroriginalword ;"))
    ShowList(m_arrListWords, false);
}

void CWordManagementView::OnRealexamidioms() {
  if (LoadMaster(this, "REALEXAMIDIOMS", "select stroriginalphase from realexamphase order by stroriginalphase ;"))
    ShowList(m_arrListWords, false);
}

// A data file whose name holds ".script" after at least one other character is read as a course
// database; otherwise the words are cut from the loaded subtitle lines. The result also goes to
// m_arrExerciseWords, which LoadUnitUnknownWords compares with the book. That list is emptied
// first, so a failed read does not leave another unit's words in it.
void CWordManagementView::OnCurrentunitword() {
  theApp.m_strWordListKind = "CURRENTUNITWORD";
  m_arrListWords.clear();
  const std::string& data = theApp.m_strDataFile;
  const auto at = data.find(".script");
  theApp.m_arrExerciseWords.clear();
  if (at != std::string::npos && at > 0) {
    auto words = vocab::ReadUnitWords(data);
    if (!words) return;
    m_arrListWords = *words;
  } else {
    m_arrListWords = vocab::UnitWordsFromLines(theApp.m_arrForeignLines);
  }
  theApp.m_arrExerciseWords = m_arrListWords;
  m_strCurWord.clear();
  ShowList(m_arrListWords, true);
}

void CWordManagementView::OnCurrentunitphase() {
  theApp.m_strWordListKind = "CURRENTUNITPHASE";
  m_strListText.clear();
  m_strCurWord.clear();
  m_strFirstWord.clear();
  m_nWordCount = 0;
  m_arrListWords.clear();
  // The book's words are dropped as well; OnUnkownword or the unit's unknown-word list reads them
  // again.
  m_arrUnknownWords.clear();
  auto list = vocab::ReadEntries(theApp.m_strDataFile, "select stroriginalphase from phaselist ;");
  if (!list) return;
  m_arrListWords = *list;
  ShowList(m_arrListWords, false);
}

void CWordManagementView::OnCurrentunitunkownw() {
  if (Latin())
    LoadUnitUnknownWords();
  else
    LoadUnitUnknownWordsJp();
}

// Latin text has word boundaries, so the book is matched against the unit's word list, entry by
// entry. With m_arrExerciseWords empty the result is empty.
void CWordManagementView::LoadUnitUnknownWords() {
  theApp.m_strWordListKind = "UNITUNKOWNWORD";
  ReadUnknownWords();
  m_wndWordList->clear();
  ShowList(vocab::UnitWordsInBook(m_arrUnknownWords, theApp.m_arrExerciseWords), true);
}

// Japanese lines have no blanks to split at, so the book's entries are searched inside the lines
// instead. The matches themselves become the exercise words, where the Latin variant only reads
// that list.
void CWordManagementView::LoadUnitUnknownWordsJp() {
  theApp.m_strWordListKind = "UNITUNKOWNWORD";
  ReadUnknownWords();
  theApp.m_arrExerciseWords = vocab::BookWordsInLines(m_arrUnknownWords, theApp.m_arrForeignLines);
  m_wndWordList->clear();
  ShowList(theApp.m_arrExerciseWords, true);
}

// Below 100 entries the message appears and the method still runs on: RandomGroup returns nothing
// and the list ends up empty with a count of 0. With 320 entries it draws up to 50 from the first
// 320. The list is filled here rather than through ShowList, so m_nBookCount, the bound of the
// next draw, is kept.
void CWordManagementView::OnRandomdivide() {
  theApp.m_strWordListKind = "RANDOMDIVIDE";
  theApp.m_nCurrentLine = 0;
  m_strLookupWord.clear();
  m_strCurWord.clear();
  if (m_nBookCount < vocab::kRandomGroupMinimum)
    theApp.PostUserMessage("少于100个单词，没有必要分组！", "msg", 5000);
  const auto group = vocab::RandomGroup(m_arrUnknownWords, m_nBookCount, [](int n) { return platform::RandomBelow(n); });
  std::string text;
  for (const auto& e : group) text += e + "\n";
  m_nWordCount = static_cast<int>(group.size());
  SetCounter("  共" + std::to_string(m_nWordCount) + "个");
  m_wndWordList->setPlainText(QString::fromStdString(text));
  ApplyListFontTo(false);
  m_wndWordList->verticalScrollBar()->setValue(0);
}

void CWordManagementView::OnJudgeunkown() {
  // The judged word goes to the book at once: a later pick must not replace it first.
  theApp.m_strCurrentWord = m_strLookupWord;
  if (m_pHost) m_pHost->AddCurrentWord();
}

// The entry leaves the book, but its row stays in the list and is only struck through. Block
// numbers and the counter therefore remain right, and HighlightLine keeps the mark when another
// row is chosen.
void CWordManagementView::OnJudgekown() {
  theApp.m_strCurrentWord = m_strLookupWord;
  if (m_pHost) m_pHost->DeleteCurrentWord();
  MarkLineKnown(m_nWordLineStart, m_nWordLineEnd);
}

// Switches the automatic change on or off; the string flag counts as on from two characters.
// Turning it on ends the autoplay of sentences (timers 400 and 500), stops and hides the player,
// and uses 6000 ms if no interval was chosen. The dictionary mode is set in both directions, which
// makes LookupAndShow try the local look-up first.
void CWordManagementView::OnAutoChangeWord() {
  theApp.m_strDictMode = "OnWordHome";
  if (vocab::CharLength(theApp.m_strAutoNextWord) <= 1) {
    theApp.m_strAutoNextWord = "true";
    if (theApp.m_nAutoWordInterval <= 0) theApp.m_nAutoWordInterval = 6000;
    SetTimer(200, theApp.m_nAutoWordInterval);
    m_bAutoPlay = 0;
    KillTimer(400);
    KillTimer(500);
    StopSecondPlayer();
    if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->hide();
    theApp.m_bPlayerWndShown = 0;
  } else {
    theApp.m_strAutoNextWord.clear();
    KillTimer(200);
  }
}

void CWordManagementView::OnChangeWordInterval() {
  if (!m_pHost) return;
  auto text = m_pHost->RibbonText(ID_CHANGE_WORD_INTERVAL);
  if (!text) return;
  theApp.m_nAutoWordInterval = vocab::IntervalFromText(*text);
  // Sets the running timer anew, so the chosen interval applies without turning the change off and
  // on. The command is enabled only while the change is on.
  SetTimer(200, theApp.m_nAutoWordInterval);
  m_strCurWord = *text;
}

// Shows the entry at m_nWordIndex as a click would, then moves on. Once another view is active it
// switches itself off instead, so it does not take the focus away from that view.
void CWordManagementView::OnAutoWordTick() {
  if (theApp.m_strActiveViewClass != kViewClass) {
    KillTimer(200);
    theApp.m_strAutoNextWord.clear();
    return;
  }
  QTextDocument* doc = m_wndWordList->document();
  const QTextBlock block = doc->findBlockByNumber(theApp.m_nWordIndex);
  if (block.isValid()) {
    QTextCursor c(doc);
    c.setPosition(block.position());
    // A block's length includes its separator; the - 1 keeps the break out of the selection.
    c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    m_wndWordList->setTextCursor(c);
    m_wndWordList->setFocus();
    m_strCurWord = vocab::Trim(Text(c.selectedText()));
    if (!m_strCurWord.empty()) {
      m_strLookupWord = m_strCurWord;
      ResetSentences();
      ShowExampleSentences(m_strLookupWord);
      theApp.m_strLookupHtmlOnly = "true";
      if (m_pHost) m_bFound = m_pHost->LookupWord(m_strLookupWord);
      m_wndWordBrowser->Navigate(theApp.m_strWordHtmlFile);
      ShowWordRoot(m_strLookupWord);
      SetCounter("  第" + std::to_string(theApp.m_nWordIndex + 1) + "个/共" + std::to_string(m_nWordCount) + "个");
    }
    // Scrolls before the row reaches the lower edge. With 20 visible rows of 20 pixels, a row 18
    // or more below the top one moves the list by 17 * 20 = 340 pixels, so some rows stay in
    // sight. With three rows or fewer the step would not be positive, hence the guard.
    if (LongerThan(theApp.m_strAutoNextWord, 1) && m_nVisibleLines > 3) {
      const int first = m_wndWordList->cursorForPosition(QPoint(0, 0)).blockNumber();
      if (block.blockNumber() - first > m_nVisibleLines - 3) {
        QScrollBar* bar = m_wndWordList->verticalScrollBar();
        bar->setValue(bar->value() + (m_nVisibleLines - 3) * m_nLineHeight);
        MeasureListLines();
      }
    }
  }
  // Advances even when no block was found, so an index left over from a longer list wraps to 0.
  // The empty last block takes a turn too: 3 words run 0, 1, 2, 3 and then 0 again, one tick
  // without a word between rounds.
  ++theApp.m_nWordIndex;
  if (theApp.m_nWordIndex >= doc->blockCount()) theApp.m_nWordIndex = 0;
}

// ---------------------------------------------------------------------------------------
// Word pages

void CWordManagementView::LookupAndShow(const std::string& word, bool allowOnline) {
  // allowOnline permits skipping the local dictionary, not going online: with false the local one
  // is asked first, and a miss still opens the online page. With true it is asked only in the
  // "OnWordHome" mode. Without a host the look-up counts as a miss.
  theApp.m_strLookupHtmlOnly = "true";
  m_bFound = 0;
  if (!allowOnline || theApp.m_strDictMode == "OnWordHome") m_bFound = m_pHost ? m_pHost->LookupWord(word) : 0;
  if (m_bFound) {
    m_wndWordBrowser->Navigate(theApp.m_strWordHtmlFile);
    return;
  }
  m_strUrl = Latin() ? EnglishDictUrl(word) : JapaneseDictUrl(word);
  m_wndWordBrowser->Navigate(m_strUrl);
}

// Two forms of the word are in use: the stored one (apostrophe as "*") for the sentence search and
// the root database, and the written one for the dictionaries. The sentences must be found before
// the autoplay check at the end, which reads m_nSentCount.
void CWordManagementView::PickWord(const std::string& lineText) {
  std::string w = lineText;
  w.erase(std::remove(w.begin(), w.end(), '\n'), w.end());
  const std::string written = vocab::Trim(w);
  ResetSentences();
  m_strLookupWord = dict::StoredKey(written);
  ShowExampleSentences(m_strLookupWord);
  // The dictionaries, local and online, are asked for the word as written ("don't"); the
  // pane's look-up makes the stored key itself.
  LookupAndShow(written, true);
  ShowWordRoot(m_strLookupWord);
  KillTimer(400);
  KillTimer(500);
  // With autoplay on, the new word's sentences play from the first one. The automatic word change
  // rules this out, as it would move to another word in the middle of a sentence.
  if (!LongerThan(theApp.m_strAutoNextWord, 1) && m_bAutoPlay && m_nSentCount > 0) {
    m_nSentence = 0;
    SetTimer(400, 300);
  }
}

// Three outcomes: a database that does not open leaves the panes alone, a word without an entry
// gives the word page the full width, and an entry splits the area in two. At a width of 1000 the
// full width is 820 and the halves are 410 each.
void CWordManagementView::ShowWordRoot(std::string word) {
  auto entry = vocab::ReadWordRoot(theApp.m_strWordRootDb, dict::StoredKey(word));
  if (!entry) return;
  const int right = std::max(0, m_cx - 180);
  const int h = std::max(0, m_cy * 2 / 3 - 40);
  if (!entry->empty()) {
    // The page file is written before the browser is sent to it, since the same path is reused for
    // each word.
    dict::WritePageFile(theApp.m_strWordRootHtmlFile, vocab::BuildWordRootPage(*entry));
    m_wndRootBrowser->Navigate(theApp.m_strWordRootHtmlFile);
    m_wndWordBrowser->setGeometry(180, m_cy / 3 + 40, right / 2, h);
    m_wndRootBrowser->setGeometry(180 + right / 2, m_cy / 3 + 40, right / 2, h);
  } else {
    m_wndWordBrowser->setGeometry(180, m_cy / 3 + 40, right, h);
    m_wndRootBrowser->setGeometry(180, m_cy / 3 + 40, 1, 1);
  }
}

std::string CWordManagementView::StripSelection() const {
  return vocab::Trim(Text(m_wndSentenceLine->textCursor().selectedText()));
}

// Runs once per double click and reads only the strip's selection, whichever pane was clicked. The
// look-up word is emptied at the end, which disables the two judge commands: a selection looked up
// this way is not offered for judging.
void CWordManagementView::OnSelectionLookupTick() {
  KillTimer(300);
  m_strLookupWord = StripSelection();
  if (!m_strLookupWord.empty()) {
    // A miss goes online as a word pick does, rather than showing the previous word's page.
    LookupAndShow(m_strLookupWord, false);
    ShowWordRoot(m_strLookupWord);
  }
  m_strLookupWord.clear();
}

void CWordManagementView::OnSelTranslate() {
  m_strCurWord = StripSelection();
  if (m_strCurWord.empty()) return;
  m_strUrl = Translator1Url(m_strCurWord);
  m_wndWordBrowser->Navigate(m_strUrl);
}

void CWordManagementView::OnSelTranslate2() {
  m_strCurWord = StripSelection();
  if (m_strCurWord.empty()) return;
  m_strUrl = Translator2Url(m_strCurWord);
  m_wndWordBrowser->Navigate(m_strUrl);
}

void CWordManagementView::OnSelJapaneseDict() {
  m_strCurWord = StripSelection();
  if (m_strCurWord.empty()) return;
  m_strUrl = JapaneseDictUrl(m_strCurWord);
  m_wndWordBrowser->Navigate(m_strUrl);
}

// Asks the local dictionary regardless of the dictionary mode. A Latin miss goes to the first
// translator, where LookupAndShow would open the English dictionary; a Japanese miss goes to the
// same place in both.
void CWordManagementView::OnSelLocalDict() {
  const std::string sel = StripSelection();
  if (sel.empty()) {
    theApp.PostUserMessageCode(2, "请选择要查询的词汇。", 3);
    return;
  }
  theApp.m_strLookupHtmlOnly = "true";
  m_bFound = m_pHost ? m_pHost->LookupWord(sel) : 0;
  if (m_bFound) {
    m_wndWordBrowser->Navigate(theApp.m_strWordHtmlFile);
    return;
  }
  m_strUrl = Latin() ? Translator1Url(sel) : JapaneseDictUrl(sel);
  m_wndWordBrowser->Navigate(m_strUrl);
}

void CWordManagementView::OnSelSaveWord() {
  const std::string sel = StripSelection();
  if (sel.empty()) {
    theApp.PostUserMessageCode(2, "请选择要保存的词汇。", 3);
    return;
  }
  theApp.m_strQuietWordAdd.clear();
  if (m_pHost) m_pHost->AddWord(sel);
}

// ---------------------------------------------------------------------------------------
// Example sentences

void CWordManagementView::StopSecondPlayer() {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Stop();
}

// These arrays share one index, the row in the sentence list. Clearing only some of them would let
// a row find another word's lines, span or file.
void CWordManagementView::ResetSentences() {
  m_nSentCount = 0;
  m_arrSentenceChinese.clear();
  m_arrSentenceFiles.clear();
  m_aSentenceLines.clear();
  m_aWordSpans.clear();
  m_arrSentenceLineTexts.clear();
  m_wndSentenceList->clear();
}

void CWordManagementView::ShowExampleSentences(std::string word) {
  // These timers act on the player or on m_nSentence and still mean the previous word. A late tick
  // would stop the new playback or skip a sentence.
  for (int id : {100, 400, 500, 700}) KillTimer(id);
  StopSecondPlayer();
  m_nSentence = 0;
  ResetSentences();
  word = vocab::Trim(word);
  m_strPlayDataFile = theApp.m_strDataFile;
  m_strPlayMediaFile = theApp.m_strMediaFile;
  // Without both the lesson and its media the list simply stays empty, as it was reset above.
  if (!FileExists(m_strPlayDataFile) || !FileExists(m_strPlayMediaFile)) return;

  const auto& foreign = theApp.m_arrForeignLines;
  const bool japanese = !Latin();
  vocab::Strings hits;
  bool fromLists = false;  // the positions count the lesson's stored bytes
  if (!japanese) {
    const auto at = m_strPlayDataFile.find(".script");
    if (at != std::string::npos && at > 0) {
      // A blank anywhere after the first character makes it a phrase, which is looked up
      // separately from single words.
      const auto blank = word.find(' ');
      if (auto found = vocab::ReadOccurrences(m_strPlayDataFile, word, blank != std::string::npos && blank > 0))
        hits = *found;
      // Set even when the database did not open; there are no hits then. The flag must follow the
      // source of the hits, because SentenceBuilder counts positions in stored bytes for list hits
      // and in GB18030 bytes of the text for the others. The wrong choice would mark the wrong
      // characters.
      fromLists = true;
    } else {
      hits = vocab::FindHitsInLines(foreign, word);
    }
  } else {
    // Fills theApp.m_arrInflections, which the next line reads, so the order matters. Searching
    // for the forms too finds sentences that hold an inflected verb and not the word itself.
    theApp.ExpandJapaneseInflections(word);
    hits = vocab::FindJapaneseHits(foreign, theApp.m_arrInflections);
  }
  vocab::SentenceBuilder builder(foreign, theApp.m_arrChineseLines, m_strPlayDataFile,
                                 fromLists ? std::optional(theApp.m_arrForeignStored) : std::nullopt);
  for (const auto& hit : hits) {
    if (builder.Full()) break;
    builder.Add(hit, japanese);
  }
  std::string text;
  for (const auto& s : builder.Sentences()) {
    // A sentence holds no line break of its own, so row number and array index stay equal. The
    // click handling and autoplay turn one into the other without a table.
    text += s.line + "\n";
    m_arrSentenceLineTexts.push_back(s.line);
    m_arrSentenceChinese.push_back(s.chinese);
    m_arrSentenceFiles.push_back(s.dataFile);
    m_aSentenceLines.emplace_back(s.firstLine, s.lastLine);
    m_aWordSpans.emplace_back(s.spanStart, s.spanEnd);
  }
  m_nSentCount = static_cast<int>(builder.Sentences().size());
  m_wndSentenceList->setPlainText(QString::fromStdString(text));
  FormatAll(m_wndSentenceList, BaseFormat(theApp.m_strFontName, 12, false, theApp.m_crText, theApp.m_crBack), false);
  // All marks in one edit, laid out once.
  QTextCursor batch(m_wndSentenceList->document());
  batch.beginEditBlock();
  QTextBlock block = m_wndSentenceList->document()->begin();
  for (int i = 0; i < m_nSentCount && block.isValid(); ++i, block = block.next())
    MergeRange(m_wndSentenceList, block.position() + m_aWordSpans[i].first, block.position() + m_aWordSpans[i].second,
               CurrentMark());
  batch.endEditBlock();
  m_wndSentenceList->verticalScrollBar()->setValue(0);
}

// The sentence is the strip's first line, so its span counts from position 0 and needs no offset
// as it does in the list. The index must be valid; both callers check it against m_nSentCount
// first.
void CWordManagementView::ShowSentenceInStrip(int i) {
  m_strSentenceText = m_arrSentenceLineTexts[i] + "\n";
  m_strSentenceChinese = m_arrSentenceChinese[i];
  m_wndSentenceLine->setPlainText(QString::fromStdString(m_strSentenceText + m_strSentenceChinese));
  FormatAll(m_wndSentenceLine, BaseFormat("Arial", 14, true, theApp.m_crText, theApp.m_crBack), false);
  MergeRange(m_wndSentenceLine, m_aWordSpans[i].first, m_aWordSpans[i].second, CurrentMark());
}

// Opens the media and starts it at the sentence; false means nothing was started. The span is
// widened on both sides by five times the lead margin and shifted by the subtitle offset: lines
// from 10000 to 12000 with a margin of 100 and an offset of -200 play from 9300 to 12300.
bool CWordManagementView::StartSpan(int i, bool testExists) {
  const auto& lines = theApp.m_aLines;
  const auto [first, last] = m_aSentenceLines[i];
  // The lines may have been replaced since the sentences were found, so the stored line numbers
  // are checked against those loaded now.
  if (first < 0 || last >= static_cast<int>(lines.size())) return false;
  m_llPlayStart = static_cast<long long>(lines[first].starttime) - 5LL * theApp.m_nLeadMargin + theApp.m_nSubtitleOffset;
  m_llPlayEnd = static_cast<long long>(lines[last].endtime) + 5LL * theApp.m_nLeadMargin + theApp.m_nSubtitleOffset;
  m_strPlayDataFile = theApp.m_strDataFile;
  m_strPlayMediaFile = theApp.m_strMediaFile;
  m_bSeekPending = false;
  if (testExists && !FileExists(m_strPlayMediaFile)) return false;
  if (!theApp.m_pPureWmpDlg) return false;
  CVlcPlayer& player = theApp.m_pPureWmpDlg->m_player;
  if (!player.OpenFile(theApp.ToUtf8Path(m_strPlayMediaFile))) return false;
  player.Play();
  player.SetTime(m_llPlayStart);
  // Set only once the player is running. SpanOver then repeats the seek once and, until that is
  // done, does not take a stopped player for the end of the span.
  m_bSeekPending = true;
  player.SetSubtitleFile(theApp.AnsiToUtf8(theApp.m_strBlankAss));
  return true;
}

// Polled by timers 100 and 500, and changes state: the first call that finds the player running
// uses up the pending seek and reports "not over", whatever the time is. Without a player it
// reports "over", so the polling ends.
bool CWordManagementView::SpanOver() {
  if (!theApp.m_pPureWmpDlg) return true;
  CVlcPlayer& player = theApp.m_pPureWmpDlg->m_player;
  const int state = player.GetState();
  if (state == kVlcPlaying && m_bSeekPending) {
    // A seek sent right after Play may be lost while the media opens: repeat it once.
    m_bSeekPending = false;
    if (player.GetTime() < m_llPlayStart) player.SetTime(m_llPlayStart);
    return false;
  }
  // A media that ended, stopped or failed before the span's end ends the span too.
  if (state == kVlcEnded || state == kVlcError || (state == kVlcStopped && !m_bSeekPending)) return true;
  m_llNow = player.GetTime();
  return m_llNow > m_llPlayEnd;
}

// Selects the sentence under the click and plays it. A click at the very start of a row, or
// outside the rows, chooses nothing new, and the sentence that was current plays again if its
// index is still valid.
void CWordManagementView::ChooseSentence(int charPos) {
  QTextDocument* doc = m_wndSentenceList->document();
  const QTextBlock block = doc->findBlock(charPos);
  if (block.isValid() && block.blockNumber() < m_nSentCount) {
    const int start = block.position(), len = block.length() - 1;
    if (charPos > start && charPos < start + len + 1) {
      QTextCursor c(doc);
      c.setPosition(start);
      c.setPosition(start + len, QTextCursor::KeepAnchor);
      m_wndSentenceList->setTextCursor(c);
      m_nSentSelStart = start;
      m_nSentSelEnd = start + len;
      // The edit handles the same click after this code and drops the selection made here. Timer
      // 600 puts it back 300 ms later.
      SetTimer(600, 300);
      m_nSentence = block.blockNumber();
      m_wndSentenceList->viewport()->setCursor(Qt::PointingHandCursor);
      ShowSentenceInStrip(m_nSentence);
    }
  }
  if (m_nSentence >= 0 && m_nSentence < m_nSentCount) {
    KillTimer(100);
    KillTimer(700);
    StopSecondPlayer();
    if (StartSpan(m_nSentence, true)) {
      // Timer 700 fires once to turn the subtitles off; timer 100 looks every 100 ms whether the
      // sentence is over.
      SetTimer(700, 300);
      SetTimer(100, 100);
    }
  }
}

void CWordManagementView::OnSpanEndTick() {
  if (SpanOver()) {
    KillTimer(100);
    StopSecondPlayer();
  }
}

// Waits 300 ms after the start because the subtitle track can be switched only once the media is
// open; -1 selects no track.
void CWordManagementView::OnSubtitleOffTick() {
  KillTimer(700);
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.SetSubtitle(-1);
}

void CWordManagementView::OnReselectTick() {
  KillTimer(600);
  QTextCursor c(m_wndSentenceList->document());
  // The list may have been refilled with a shorter text in the meantime, so the remembered
  // positions are clamped before use.
  const int size = m_wndSentenceList->document()->characterCount() - 1;
  c.setPosition(std::clamp(m_nSentSelStart, 0, size));
  c.setPosition(std::clamp(m_nSentSelEnd, 0, size), QTextCursor::KeepAnchor);
  m_wndSentenceList->setTextCursor(c);
}

// Plays one sentence and hands over to timer 500, which waits for its end, raises the index and
// sets timer 400 again. With three sentences the index runs 0, 1, 2 and stops at 3, where this
// method returns with neither timer set.
void CWordManagementView::OnAutoPlayTick() {
  KillTimer(400);
  if (m_nSentence < 0 || m_nSentence >= m_nSentCount) return;  // autoplay has played them all
  StartSpan(m_nSentence, false);
  SetTimer(700, 300);
  const QTextBlock block = m_wndSentenceList->document()->findBlockByNumber(m_nSentence);
  QTextCursor c(m_wndSentenceList->document());
  c.setPosition(block.position());
  c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  m_wndSentenceList->setTextCursor(c);
  m_wndSentenceList->setFocus();
  ShowSentenceInStrip(m_nSentence);
  SetTimer(500, 100);
}

void CWordManagementView::OnAutoPlayEndTick() {
  if (!SpanOver()) return;
  KillTimer(500);
  StopSecondPlayer();
  ++m_nSentence;
  SetTimer(400, 100);
}

// Turning autoplay on starts at the first sentence and ends the automatic word change, just as
// that mode ends this one. m_bAutoPlay stays set after the last sentence, so the next picked word
// plays by itself.
void CWordManagementView::OnPlayexamplesentence() {
  if (LongerThan(theApp.m_strAutoPlayExample, 1)) {
    m_bAutoPlay = 0;
    theApp.m_strAutoPlayExample.clear();
    KillTimer(400);
    KillTimer(500);
    StopSecondPlayer();
    return;
  }
  m_bAutoPlay = 1;
  theApp.m_strAutoPlayExample = "true";
  m_nSentence = 0;
  SetTimer(400, 100);
  if (LongerThan(theApp.m_strAutoNextWord, 1)) {
    theApp.m_strAutoNextWord.clear();
    KillTimer(200);
  }
}

void CWordManagementView::OnPlayTalk() {
  // Once autoplay has ended the index is one past the last sentence: no talk then.
  if (m_nSentence < 0 || m_nSentence >= static_cast<int>(m_arrSentenceFiles.size())) return;
  m_strPlayDataFile = m_arrSentenceFiles[m_nSentence];
  m_strPlayMediaFile = theApp.FindMediaForScript(m_strPlayDataFile);
  if (!FileExists(m_strPlayMediaFile)) {
    theApp.PostUserMessage("视频文件不存在！", "error", 5000);
    return;
  }
  StopSecondPlayer();
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->hide();
  theApp.m_bPlayerWndShown = 0;
  if (m_pHost) m_pHost->PlayMediaWithScript(m_strPlayMediaFile);
}

// The flag changes even when there is no player window, and the ribbon's check mark follows the
// flag.
void CWordManagementView::OnOpenplayerwnd() {
  theApp.m_bPlayerWndShown = theApp.m_bPlayerWndShown ? 0 : 1;
  if (!theApp.m_pPureWmpDlg) return;
  if (theApp.m_bPlayerWndShown)
    theApp.m_pPureWmpDlg->showNormal();
  else
    theApp.m_pPureWmpDlg->hide();
}

// ---------------------------------------------------------------------------------------
// Book transfer

namespace {

// The progress window of the import the write worker runs (UI thread): shown at its first step,
// gone at its end. Never destroyed: no window is left to a static's destruction after the
// application's end.
JobProgressWindow& ImportProgress() {
  static auto* window = new JobProgressWindow;
  return *window;
}

}  // namespace

void CWordManagementView::OnExportWord() {
  m_strLookupWord.clear();
  const std::string path =
      platform::ChooseFileToSave(this, "文本文件 (*.txt)", theApp.m_strAppDir + "生词库.txt", "txt");
  if (path.empty()) return;
  // Path and book are copied into the job, which does not use the view. It can therefore run after
  // the window has closed, and a later change of language does not redirect it to the other book.
  const std::string book = BookPath();
  auto exportBook = [book, path] {
    // The chosen file is replaced only once the book was read.
    auto bytes = vocab::ExportBook(book);
    if (!bytes) {
      theApp.PostUserMessage("打开生词库失败！", "error", 5000);
      return;
    }
    // The earlier file stays whole until the new one is complete.
    if (!platform::WriteFileAtomic(path, *bytes)) {
      theApp.PostUserMessage("导出生词失败！", "error", 5000);
      return;
    }
    platform::ShellOpen(path);
  };
  // The book is exported as the writes queued for it leave it.
  if (!theApp.AfterWritesTo(book, exportBook)) exportBook();
}

void CWordManagementView::OnImportWord() {
  m_strLookupWord.clear();
  const std::string path = platform::ChooseFileToOpen(this, "文本文件 (*.txt)");
  // Cancelling the file dialog is reported as an import of 0 words, and the book is shown again.
  if (path.empty()) {
    theApp.PostUserMessage("共导入了0个单词!", "msg", 5000);
    OnUnkownword();
    return;
  }
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    theApp.PostUserMessage("导入生词失败，生词库没有改变！", "error", 5000);
    return;
  }
  const QByteArray raw = f.readAll();
  f.close();
  const auto lines = vocab::ImportLines(raw.toStdString());
  theApp.m_nMarkWordCount = static_cast<int>(lines.size());
  // The import runs on the write worker, its progress window shown meanwhile; the list shows
  // the book again once it has run.
  const std::string book = BookPath();
  platform::WriteQueue& writes = theApp.Writes();
  // This number ties the later Show, Step and End calls to this import, so steps arriving from
  // different imports can be told apart.
  const std::uint64_t import = ImportProgress().Begin();
  writes.Queue(
      book, kImportingText,
      [book, lines, &writes, import] {
        int shown = -1;
        return vocab::ImportIntoBook(book, lines, [&](int i, int n) {
          // Passes on a step only when the whole percentage changes, so that a long file does not
          // flood the window's thread: 5000 lines cause at most 101 updates. Starting from -1 lets
          // 0 percent through.
          const int percent = n > 0 ? i * 100 / n : 0;
          if (percent == shown) return;
          shown = percent;
          // This code runs on the worker, and widgets may be touched only on the UI thread, so the
          // step is sent there with copies of its numbers.
          writes.Tell([import, i, n] {
            ImportProgress().Show(import, n);
            ImportProgress().Step(import, i, vocab::ImportProgressText(i, n));
          });
        });
      },
      [view = QPointer<CWordManagementView>(this), import](const vocab::ImportResult& result) {
        // Comes before the switch because one of its cases returns early, and the progress window
        // has to go in that case too.
        ImportProgress().End(import);
        switch (result.outcome) {
          // Returns without reloading: the book could not be opened, so the list on screen stays.
          // The other outcomes go on to show the book again.
          case vocab::ImportOutcome::NotOpened: theApp.PostUserMessageCode(1, "打开生词库失败！", 5); return;
          case vocab::ImportOutcome::Failed:
            theApp.PostUserMessage("导入生词失败，生词库没有改变！", "error", 5000);
            break;
          case vocab::ImportOutcome::StoppedByWork:
          case vocab::ImportOutcome::StoppedByWait:
            theApp.PostUserMessage(platform::StoppedWriteText(result.outcome == vocab::ImportOutcome::StoppedByWork
                                                                  ? platform::StopReason::Work
                                                                  : platform::StopReason::Wait,
                                                              "生词库"),
                                   "error", 5000);
            break;
          case vocab::ImportOutcome::Committed:
            theApp.PostUserMessage("共导入了" + std::to_string(result.inserted) + "个单词!", "msg", 5000);
            break;
        }
        if (view) view->OnUnkownword();
      });
}

// Cancelling changes nothing in the book but still switches to its list. The clearing is queued
// behind earlier writes to the same book, so an import already waiting runs first and its words
// are cleared as well.
void CWordManagementView::OnDeleteAllword() {
  if (platform::MessageBox(this, "您确定要清空生词库吗？", {}, platform::MB_OKCANCEL) != platform::IDOK) {
    OnUnkownword();
    return;
  }
  m_strLookupWord.clear();
  const std::string book = BookPath();
  theApp.Writes().Queue(
      book, kClearingText, [book] { return vocab::ClearBook(book); },
      [view = QPointer<CWordManagementView>(this)](const vocab::ClearOutcome& outcome) {
        switch (outcome) {
          case vocab::ClearOutcome::NotOpened: theApp.PostUserMessageCode(1, "打开数据库失败！", 3); return;
          case vocab::ClearOutcome::Cleared: theApp.PostUserMessageCode(3, "成功删除全部生词！", 3); break;
          case vocab::ClearOutcome::Failed: theApp.PostUserMessageCode(1, "删除生词失败！", 3); break;
          case vocab::ClearOutcome::StoppedByWork:
          case vocab::ClearOutcome::StoppedByWait:
            theApp.PostUserMessageCode(1,
                                       platform::StoppedWriteText(outcome == vocab::ClearOutcome::StoppedByWork
                                                                      ? platform::StopReason::Work
                                                                      : platform::StopReason::Wait,
                                                                  "生词库"),
                                       3);
            break;
        }
        if (view) view->OnUnkownword();
      });
}

// ---------------------------------------------------------------------------------------
// Mouse

void CWordManagementView::OnWordListClick(const QPoint& pos) {
  OnWordListClickAt(m_wndWordList->cursorForPosition(pos).position());
}

// The counter is updated even for a click that chooses nothing. Choosing a row marks it, remembers
// its range for OnJudgekown and looks the word up.
void CWordManagementView::OnWordListClickAt(int charPos) {
  QTextDocument* doc = m_wndWordList->document();
  const QTextBlock block = doc->findBlock(charPos);
  const int line = block.isValid() ? block.blockNumber() : 0;
  // Rows count from 1 on screen: row 2 of 3 entries shows as 3 of 3. The empty block after the
  // last entry has row number 3, fails the test and gives the "no word" text.
  if (m_nWordCount > 0 && line < m_nWordCount)
    SetCounter("第" + std::to_string(line + 1) + "个/共" + std::to_string(m_nWordCount) + "个");
  else
    SetCounter("没有单词");
  m_wndSentenceLine->clear();
  if (!block.isValid()) return;
  const int start = block.position(), len = block.length() - 1;
  // A position at the very start of a row does not choose it, and an empty row can never match,
  // since nothing lies between start and start + 1.
  if (!(charPos > start && charPos < start + len + 1)) return;
  QTextCursor c(doc);
  c.setPosition(start);
  c.setPosition(start + len, QTextCursor::KeepAnchor);
  m_wndWordList->setTextCursor(c);
  HighlightLine(start, start + len);
  m_strCurWord = Text(block.text());
  m_wndWordList->viewport()->setCursor(Qt::PointingHandCursor);
  m_nWordLineStart = start;
  m_nWordLineEnd = start + len;
  // An entry of a single character is highlighted but not looked up.
  if (vocab::CharLength(m_strCurWord) > 1) PickWord(m_strCurWord);
}

void CWordManagementView::OnSentenceListClick(const QPoint& pos) {
  // The list's left 150 pixels (the numbers) choose nothing.
  if (pos.x() <= 150 || pos.x() >= m_wndSentenceList->viewport()->width()) return;
  ChooseSentence(m_wndSentenceList->cursorForPosition(pos).position());
}

// The filter sees the double click before the edit has selected the word. After 200 ms the
// selection is there to be read.
void CWordManagementView::OnDoubleClick() { SetTimer(300, 200); }

// Returns bits: 1 for the talk menu, 2 for the selection menu, and 3 when both apply. The upper
// bound is needed because m_nSentence stands one past the last row once autoplay has ended.
int CWordManagementView::RightClickMenus(bool inSentenceList) const {
  int menus = 0;
  if (theApp.m_strCourseType == "talk" && inSentenceList && m_nSentence >= 0 &&
      m_nSentence < static_cast<int>(m_arrSentenceFiles.size()) && LongerThan(m_arrSentenceFiles[m_nSentence], 1))
    menus |= 1;
  if (vocab::CharLength(StripSelection()) > 1) menus |= 2;
  return menus;
}

std::unique_ptr<QMenu> CWordManagementView::CreateMenu436() {
  auto menu = std::make_unique<QMenu>();
  QAction* a = menu->addAction(QString::fromUtf8("播放演讲"));
  a->setData(ID_PLAY_TALK);
  connect(a, &QAction::triggered, this, [this] { OnCommand(ID_PLAY_TALK); });
  return menu;
}

std::unique_ptr<QMenu> CWordManagementView::CreateMenu503() {
  auto menu = std::make_unique<QMenu>();
  const std::pair<unsigned, const char*> items[] = {{ID_SEL_TRANSLATE, "百度翻译"},
                                                    {ID_SEL_TRANSLATE2, "谷歌翻译"},
                                                    {ID_SEL_LOCALDICT, "本地词典"},
                                                    {ID_SEL_JAPANESEDICT, "日语词典"},
                                                    {ID_SEL_SAVEWORD, "保存到生词库"}};
  for (const auto& [id, label] : items) {
    QAction* a = menu->addAction(QString::fromUtf8(label));
    a->setData(id);
    // A structured binding cannot be captured directly in C++17, so id is copied into the lambda.
    // A copy is also needed because the loop variable is gone when the action fires.
    connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
  }
  return menu;
}

// Watches the clicks without consuming them: returning false lets the edit move its cursor and
// select as usual, after the code here has run. That order is why the sentence selection and the
// double-click look-up are put off by a timer.
bool CWordManagementView::eventFilter(QObject* watched, QEvent* e) {
  const bool inWords = watched == m_wndWordList->viewport();
  const bool inSentences = watched == m_wndSentenceList->viewport();
  const bool inStrip = watched == m_wndSentenceLine->viewport();
  if (!inWords && !inSentences && !inStrip) return platform::View::eventFilter(watched, e);
  auto* me = dynamic_cast<QMouseEvent*>(e);
  if (!me) return false;
  const QPoint pos = me->position().toPoint();
  if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
    if (inWords) OnWordListClick(pos);
    if (inSentences) OnSentenceListClick(pos);
  } else if (e->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
    OnDoubleClick();
  } else if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::RightButton) {
    const int menus = RightClickMenus(inSentences && pos.x() > 150);
    const QPoint global = me->globalPosition().toPoint();
    // exec blocks until the menu closes, so the temporary menu lives long enough for its action to
    // run. With both bits set the second menu opens after the first has closed.
    if (menus & 1) CreateMenu436()->exec(global);
    if (menus & 2) CreateMenu503()->exec(global);
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Commands and timers

void CWordManagementView::RegisterCommands() {
  using platform::CmdUI;
  // Read at each update rather than captured as a value, so the check marks follow the list that
  // is current then.
  auto kind = [] { return theApp.m_strWordListKind; };
  auto loaded = [] { return LongerThan(theApp.m_strSubtitlesLoaded, 1); };
  // Shared by both judge commands: they need a look-up word of at least two characters, so they
  // are off after a selection look-up or a reload of the book.
  auto judge = [this](CmdUI& ui) { ui.Enable(vocab::CharLength(m_strLookupWord) > 1); };
  AddCommand(ID_UNKOWNWORD, [this] { OnUnkownword(); });
  AddUpdate(ID_UNKOWNWORD, [kind](CmdUI& ui) { ui.SetCheck(kind() == "UNKOWNWORD"); });
  AddCommand(ID_IMPORT_WORD, [this] { OnImportWord(); });
  AddCommand(ID_EXPORT_WORD, [this] { OnExportWord(); });
  AddCommand(ID_DELETE_ALLWORD, [this] { OnDeleteAllword(); });
  // Transfer and clearing are offered only while the whole book is listed, so the user sees what
  // is about to change.
  for (unsigned id : {ID_IMPORT_WORD, ID_EXPORT_WORD, ID_DELETE_ALLWORD})
    AddUpdate(id, [kind](CmdUI& ui) { ui.Enable(kind() == "UNKOWNWORD"); });
  AddCommand(ID_RANDOMDIVIDE, [this] { OnRandomdivide(); });
  AddUpdate(ID_RANDOMDIVIDE, [kind](CmdUI& ui) {
    // Stays enabled while a group is shown, so that another one can be drawn without going back to
    // the book.
    ui.Enable(kind() == "UNKOWNWORD" || kind() == "RANDOMDIVIDE");
    ui.SetCheck(kind() == "RANDOMDIVIDE");
  });
  AddCommand(ID_REALEXAMIDIOMS, [this] { OnRealexamidioms(); });
  AddUpdate(ID_REALEXAMIDIOMS, [kind](CmdUI& ui) {
    ui.Enable(Latin());
    ui.SetCheck(kind() == "REALEXAMIDIOMS");
  });
  AddCommand(ID_CURRENTUNITWORD, [this] { OnCurrentunitword(); });
  AddUpdate(ID_CURRENTUNITWORD, [kind, loaded](CmdUI& ui) {
    ui.Enable(loaded() && Latin());
    ui.SetCheck(loaded() && kind() == "CURRENTUNITWORD");
  });
  AddCommand(ID_CURRENTUNITPHASE, [this] { OnCurrentunitphase(); });
  AddUpdate(ID_CURRENTUNITPHASE, [kind, loaded](CmdUI& ui) {
    ui.Enable(loaded() && Latin());
    ui.SetCheck(loaded() && kind() == "CURRENTUNITPHASE");
  });
  AddCommand(ID_CURRENTUNITUNKOWNW, [this] { OnCurrentunitunkownw(); });
  AddUpdate(ID_CURRENTUNITUNKOWNW, [kind](CmdUI& ui) { ui.SetCheck(kind() == "UNITUNKOWNWORD"); });
  AddCommand(ID_PLAYEXAMPLESENTENCE, [this] { OnPlayexamplesentence(); });
  AddUpdate(ID_PLAYEXAMPLESENTENCE, [](CmdUI& ui) { ui.SetCheck(LongerThan(theApp.m_strAutoPlayExample, 1)); });
  AddCommand(ID_OPENPLAYERWND, [this] { OnOpenplayerwnd(); });
  AddUpdate(ID_OPENPLAYERWND, [](CmdUI& ui) { ui.SetCheck(theApp.m_bPlayerWndShown != 0); });
  AddCommand(ID_JUDGEKOWN, [this] { OnJudgekown(); });
  AddUpdate(ID_JUDGEKOWN, judge);
  AddCommand(ID_JUDGEUNKOWN, [this] { OnJudgeunkown(); });
  AddUpdate(ID_JUDGEUNKOWN, judge);
  AddCommand(ID_OUTLINE_WORD, [this] { OnOutlineWord(); });
  AddUpdate(ID_OUTLINE_WORD, [kind](CmdUI& ui) { ui.SetCheck(kind() == "OUTLINE"); });
  AddCommand(ID_REALEXAM_WORD, [this] { OnRealExamWord(); });
  AddUpdate(ID_REALEXAM_WORD, [kind](CmdUI& ui) { ui.SetCheck(kind() == "REALEXAMWORD"); });
  AddCommand(ID_AUTO_CHANGE_WORD, [this] { OnAutoChangeWord(); });
  AddUpdate(ID_AUTO_CHANGE_WORD, [](CmdUI& ui) { ui.SetCheck(LongerThan(theApp.m_strAutoNextWord, 1)); });
  AddCommand(ID_CHANGE_WORD_INTERVAL, [this] { OnChangeWordInterval(); });
  AddUpdate(ID_CHANGE_WORD_INTERVAL, [](CmdUI& ui) { ui.Enable(LongerThan(theApp.m_strAutoNextWord, 1)); });
  AddCommand(ID_PLAY_TALK, [this] { OnPlayTalk(); });
  AddCommand(ID_SEL_TRANSLATE, [this] { OnSelTranslate(); });
  AddCommand(ID_SEL_TRANSLATE2, [this] { OnSelTranslate2(); });
  AddCommand(ID_SEL_LOCALDICT, [this] { OnSelLocalDict(); });
  AddCommand(ID_SEL_JAPANESEDICT, [this] { OnSelJapaneseDict(); });
  AddCommand(ID_SEL_SAVEWORD, [this] { OnSelSaveWord(); });
}

// Timers 300, 400, 600 and 700 work as single shots: their handlers kill them first. Timers 100,
// 200 and 500 keep ticking until their handler finds the end condition or a command stops them. A
// new timer needs a number not used here.
void CWordManagementView::OnTimer(int id) {
  switch (id) {
    case 100: OnSpanEndTick(); break;
    case 200: OnAutoWordTick(); break;
    case 300: OnSelectionLookupTick(); break;
    case 400: OnAutoPlayTick(); break;
    case 500: OnAutoPlayEndTick(); break;
    case 600: OnReselectTick(); break;
    case 700: OnSubtitleOffTick(); break;
    default: break;
  }
}

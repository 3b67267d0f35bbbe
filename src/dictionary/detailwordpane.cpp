/*
 * Shows the dictionary entry of a word in a dock pane with a toolbar, an editable word box and a
 * web view, and changes the learner's word books. Typed words, list choices, history steps and
 * double clicks all end in LookupWord, which either writes a page from the local dictionary for
 * the view or goes online. The current word, the history and the mode are shared through theApp,
 * where some strings serve as flags that are off when empty. The dictionary is open only during a
 * look-up. Book changes run on the write worker and report back on the UI thread.
 */
#include "dictionary/detailwordpane.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <algorithm>

#include "controls/navigatetoolbar.h"
#include "core/quillmere.h"
#include "dictionary/lookup.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "subtitles/reader_text.h"

namespace {

// Two or more bytes here select the English dictionary, word book and web address; otherwise the
// Japanese ones are used.
bool IsLatin() { return theApp.m_strLatinText.size() > 1; }

// The dictionary that could not be opened is reported once per run.
bool g_bDictionaryFailureShown = false;

}  // namespace

// ---- The web view ---------------------------------------------------------------------

CWordOnlineView::CWordOnlineView(QWidget* parent) : CExplorer1(parent) { setObjectName("CWordOnlineView"); }

// ---- Creation and layout --------------------------------------------------------------

CDetailWordPane::CDetailWordPane(QWidget* parent) : QDockWidget(parent) { OnCreate(); }

// Stops the timers before the members their ticks use are destroyed.
CDetailWordPane::~CDetailWordPane() { KillAllTimers(); }

// isHidden() must be read before the base call changes it. That way m_aboutToShow runs only when a
// hidden pane is about to appear, and before it does.
void CDetailWordPane::setVisible(bool visible) {
  if (visible && isHidden() && m_aboutToShow) m_aboutToShow();
  QDockWidget::setVisible(visible);
}

int CDetailWordPane::OnCreate() {
  // The toolbar, box and view get this widget as their Qt parent and are deleted with it, so the
  // member pointers to them own nothing.
  auto* content = new QWidget(this);
  setWidget(content);

  m_wndWordOnlineView = new CWordOnlineView(content);
  m_wndWordOnlineView->setProperty("controlId", 32833);
  // A word's entry shows at once, also before the web engine has started.
  m_wndWordOnlineView->SetPlainStandIn(true);
  WatchForPickUp(m_wndWordOnlineView);
  // A dictionary or translator that cannot be reached says so in Chinese.
  m_wndWordOnlineView->ShowOwnErrorPages(QString::fromUtf8(kQueryFailedText));
  // The page's widget appears with the first page: watch it for double clicks and clicks.
  connect(m_wndWordOnlineView, &CExplorer1::loadFinished, this, [this] {
    if (QWidget* proxy = m_wndWordOnlineView->focusProxy()) WatchForPickUp(proxy);
  });

  m_wndToolBar = new CNavigateToolBar(content);
  m_wndToolBar->setProperty("controlId", IDR_WORD_TOOLBAR);
  m_wndToolBar->LoadToolBar(IDR_WORD_TOOLBAR);
  m_wndToolBar->SetOwner(this);

  m_wndWordCombo = new QComboBox(content);
  m_wndWordCombo->setProperty("controlId", IDC_WORD_COMBO);
  m_wndWordCombo->setEditable(true);
  // Enter starts a look-up; it must not add the typed text to the list.
  m_wndWordCombo->setInsertPolicy(QComboBox::NoInsert);
  m_wndWordCombo->setMaxVisibleItems(dict::kAutocompleteLimit);
  // The drop-down that follows typing: a completer popup keeps the keyboard in the box.
  auto* completer = new QCompleter(new QStringListModel(m_wndWordCombo), m_wndWordCombo);
  // dict::Autocomplete has already chosen the words, so the completer shows its whole model and
  // does not filter again.
  completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  m_wndWordCombo->setCompleter(completer);
  // textEdited is sent for the learner's typing but not for text set by code, so the setEditText
  // calls in OnEditChangeWord and SetWordBoxText do not come back here.
  connect(m_wndWordCombo->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditChangeWord(); });
  // The box has two lists, the completer's popup and its own drop-down. A choice from either
  // starts the same delayed look-up.
  connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this] { OnCloseUpWord(); });
  connect(m_wndWordCombo, qOverload<int>(&QComboBox::activated), this, [this] { OnCloseUpWord(); });
  WatchForPickUp(m_wndWordCombo->lineEdit());
  m_wndWordCombo->installEventFilter(this);

  AddCommand(ID_WORD_PREVIOUS, [this] { OnPreviousWord(); });
  AddCommand(ID_WORD_NEXT, [this] { OnNextWord(); });
  AddCommand(ID_WORD_ONLINE_DICT, [this] { OnOnlineDictionary(); });
  AddCommand(ID_WORD_LOCAL_DICT, [this] { OnLocalDictionary(); });
  AddCommand(ID_WORD_SAVE, [this] { AddCurrentWord(); });
  AddCommand(ID_WORD_DELETE, [this] { DeleteCurrentWord(); });
  AddUpdate(ID_WORD_PREVIOUS, [](platform::CmdUI& ui) { ui.Enable(theApp.m_nLookupHistoryIndex > 0); });
  // The cast to int matters: with an empty history the unsigned size() - 1 would wrap to a huge
  // number, while here 0 < -1 is false and the button stays off.
  AddUpdate(ID_WORD_NEXT, [](platform::CmdUI& ui) {
    ui.Enable(theApp.m_nLookupHistoryIndex < static_cast<int>(theApp.m_arrLookupHistory.size()) - 1);
  });
  // This handler and the next also switch the word box: off in online mode, on in local mode. A
  // change of m_strDictMode therefore reaches the box only when the commands are updated.
  AddUpdate(ID_WORD_ONLINE_DICT, [this](platform::CmdUI& ui) {
    const bool online = theApp.m_strDictMode == "OnWordWeb";
    ui.SetCheck(online ? 1 : 0);
    if (online) m_wndWordCombo->setEnabled(false);
  });
  AddUpdate(ID_WORD_LOCAL_DICT, [this](platform::CmdUI& ui) {
    const bool local = theApp.m_strDictMode == "OnWordHome";
    ui.SetCheck(local ? 1 : 0);
    if (local) m_wndWordCombo->setEnabled(true);
  });

  AdjustLayout();
  SetWordComboFont();
  // The history lives in theApp, not in the pane, so a newly created pane has to empty it.
  theApp.m_arrLookupHistory.clear();
  theApp.m_nLookupHistoryIndex = 0;
  return 0;
}

// loadFinished calls this after every page, often with the same widget. Removing first leaves the
// pane registered once, as the latest filter and so the first one asked.
void CDetailWordPane::WatchForPickUp(QObject* o) {
  o->removeEventFilter(this);
  o->installEventFilter(this);
}

void CDetailWordPane::AdjustLayout() {
  QWidget* content = widget();
  // A resize can come after setWidget but before the toolbar exists.
  if (!content || !m_wndToolBar) return;
  const QRect r = content->rect();
  const int h = m_wndToolBar->sizeHint().height();
  m_wndToolBar->setGeometry(r.left(), r.top(), r.width(), h);
  m_wndWordCombo->setGeometry(r.left(), r.top() + h, r.width(), std::max(h, m_wndWordCombo->sizeHint().height()));
  // With a toolbar of 24 and a box hint of 28, the box starts at 24 and the view at 24 + 30 = 54,
  // which leaves the view 246 of a height of 300. In a pane lower than 54 the height is held at 0
  // instead of going negative.
  const int top = r.top() + h + std::max(30, m_wndWordCombo->sizeHint().height());
  m_wndWordOnlineView->setGeometry(r.left(), top, r.width(), std::max(0, r.height() - (top - r.top())));
}

void CDetailWordPane::resizeEvent(QResizeEvent* e) {
  QDockWidget::resizeEvent(e);
  AdjustLayout();
}

void CDetailWordPane::SetWordComboFont() {
  // Built at the first call, when the application's font is available, and reused afterwards.
  static const QFont font = [] {
    QFont f = QApplication::font();
    f.setPixelSize(18);
    return f;
  }();
  m_wndWordCombo->setFont(font);
}

void CDetailWordPane::ShowPane() {
  show();
  raise();
}

// ---- Database helpers -----------------------------------------------------------------

const platform::SqlTable* CDetailWordPane::QueryTable(const std::string& sql,
                                                      const std::vector<platform::SqlValue>& binds) {
  // nullptr means that no dictionary is open or the query failed. A query that finds nothing still
  // returns a table, only without rows.
  if (!m_pDB) return nullptr;
  auto t = m_pDB->Query(sql, binds);
  if (!t) return nullptr;
  // The returned pointer leads into this member, so the next query replaces what earlier pointers
  // and cells showed. Copy whatever must last longer.
  m_queryBlock = std::move(*t);
  return &*m_queryBlock;
}

// Accepts a null block, so the result of a failed QueryTable can be passed straight in.
const std::string* CDetailWordPane::GetCell(const platform::SqlTable* block, std::size_t row, std::size_t col) const {
  return block ? block->Cell(row, col) : nullptr;
}

const std::string* CDetailWordPane::GetHeaderCell(const platform::SqlTable* block, std::size_t col) const {
  return block && col < block->ColumnCount() ? &block->columns[col] : nullptr;
}

std::string CDetailWordPane::DictionaryPath() { return IsLatin() ? theApp.m_strDictEngDb : theApp.m_strDictJpDb; }
std::string CDetailWordPane::BookPath() { return IsLatin() ? theApp.m_strEngWordBook : theApp.m_strJpWordBook; }

bool CDetailWordPane::OpenDictionary() {
  m_pDB = dict::OpenDictionary(DictionaryPath());
  m_nResult = m_pDB ? 0 : 1;
  // Later failures are silent, and callers learn of them only from the false returned.
  if (!m_pDB && !g_bDictionaryFailureShown) {
    g_bDictionaryFailureShown = true;
    theApp.PostUserMessage("打开词典文件失败！", "error", 3000);
  }
  return m_pDB != nullptr;
}

std::string CDetailWordPane::OnlineDictionaryUrl(const std::string& word) {
  const std::string w = platform::TrimAscii(word);
  return IsLatin() ? reader::EnglishDictionaryUrl(w) : reader::JapaneseDictionaryUrl(w);
}

// The caller must set m_strUrl first; word is used only for the page that says nothing was found.
void CDetailWordPane::ShowOnlineOrNotFound(const std::string& word) {
  ShowPane();
  // Without an online dictionary the pane says so: the last word's entry left standing
  // would read as this word's.
  if (m_strUrl.empty())
    m_wndWordOnlineView->setHtml(QString::fromStdString(dict::NotFoundPage(word)));
  else
    NavigateOnline(m_strUrl);
}

bool CDetailWordPane::WritePage(const std::string& entry, bool gb2312, bool convertBreaks) {
  // The small page goes with m_strLookupHtmlOnly, the flag under which a local hit writes the file
  // but neither raises the pane nor loads the page.
  const bool small = !theApp.m_strLookupHtmlOnly.empty();
  const std::string page = dict::BuildWordPage(entry, gb2312, small, convertBreaks);
  // The target folder may not exist yet, so it is made before the file is written.
  platform::MakeDirectories(platform::FolderOf(theApp.m_strWordHtmlFile));
  return dict::WritePageFile(theApp.m_strWordHtmlFile, page);
}

// ---- Look-up --------------------------------------------------------------------------

int CDetailWordPane::LookupWord(std::string word) {
  // A blank word (the pick-up can hand one over) does nothing at all.
  if (platform::TrimAscii(word).empty()) return 0;
  // Returns 1 for a hit and for any word in online mode, 0 for a blank word, a dictionary that
  // does not open or a miss. The parameter is a copy on purpose: callers pass m_strKey or
  // m_strCurrentWord themselves, and both are overwritten below.
  CQuillmereApp& a = theApp;
  a.m_strCurrentWord = word;
  const std::string trimmed = platform::TrimAscii(word);
  SetWordBoxText(trimmed);
  m_strKey = dict::StoredKey(word);

  auto& history = a.m_arrLookupHistory;
  // A word already in the history is neither added again nor made the current position.
  // OnPreviousWord and OnNextWord depend on this, as they set the index themselves and then call
  // this method.
  for (m_nIndex = 0; m_nIndex < static_cast<int>(history.size()); ++m_nIndex)
    if (history[static_cast<std::size_t>(m_nIndex)] == word) break;
  if (m_nIndex == static_cast<int>(history.size())) {
    history.push_back(word);
    a.m_nLookupHistoryIndex = static_cast<int>(history.size()) - 1;
  }
  m_bFound = 1;

  // Every mode but "OnWordHome" counts as online, an empty one included.
  if (a.m_strDictMode != "OnWordHome") {
    // A look-up by hovering must not open a web page, so it ends here, yet it reports success.
    if (!a.m_strHoverLookup.empty()) return 1;
    // The real word goes out, percent-encoded, as after a miss.
    m_strUrl = OnlineDictionaryUrl(word);
    ShowOnlineOrNotFound(word);
    return 1;
  }

  // In local mode this string ends as "true" after a hit, empty after a miss, and stays "false"
  // only when the dictionary could not be opened.
  a.m_strLookupFound = "false";
  if (!OpenDictionary()) return 0;
  m_pTableResult = QueryTable("select detailtxt from  oxford7 where keyword = ?;", {m_strKey});
  const std::string* cell = m_pTableResult ? GetCell(m_pTableResult, 0, 0) : nullptr;
  // A page that cannot be written counts as a miss and leaves the old page.
  if (cell && WritePage(*cell, !IsLatin(), true)) {
    m_strDetail = *cell;
    if (a.m_strLookupHtmlOnly.empty()) {
      ShowPane();
      m_wndWordOnlineView->Navigate(a.m_strWordHtmlFile);
    }
    a.m_strLookupFound = "true";
    m_pDB.reset();
    return 1;
  }

  m_bFound = 0;
  m_strKey = word;
  // LookupExact writes and shows the page itself, so the first hit ends the search. The current
  // word is then the candidate that matched, not the word asked for.
  for (const std::string& candidate : dict::FallbackCandidates(word)) {
    m_bFound = LookupExact(candidate);
    if (m_bFound) break;
  }
  if (m_bFound) {
    a.m_strLookupFound = "true";
  } else {
    // The word looked up stays the current word, not the last candidate tried.
    a.m_strCurrentWord = word;
    // Look-ups by hovering or for the HTML file alone must not raise the pane, so their miss shows
    // only in the return value and in m_strLookupFound.
    if (a.m_strHoverLookup.empty() && a.m_strLookupHtmlOnly.empty()) {
      m_strUrl = OnlineDictionaryUrl(word);
      ShowOnlineOrNotFound(word);
    }
    a.m_strLookupFound.clear();
  }
  m_pDB.reset();
  return m_bFound;
}

int CDetailWordPane::LookupExact(std::string key) {
  key = platform::AsciiLower(key);
  // Set before the query, hence also when nothing is found; that is why LookupWord puts its own
  // word back after a miss.
  theApp.m_strCurrentWord = key;
  m_strKey = platform::TrimAscii(key);
  // The caller must have opened the dictionary; this method neither opens nor closes it.
  if (!m_pDB) return 0;
  m_pTableResult = QueryTable("select detailtxt from  oxford7 where keyword = ?;", {dict::StoredKey(m_strKey)});
  const std::string* cell = m_pTableResult ? GetCell(m_pTableResult, 0, 0) : nullptr;
  if (!cell) return 0;
  m_strDetail = *cell;
  // Unlike the direct hit in LookupWord, this page is built with both the gb2312 and the
  // line-break options off.
  if (!WritePage(m_strDetail, false, false)) return 0;
  if (theApp.m_strLookupHtmlOnly.empty()) {
    ShowPane();
    m_wndWordOnlineView->Navigate(theApp.m_strWordHtmlFile);
  }
  return 1;
}

void CDetailWordPane::Translate(std::string text) {
  m_strUrl = reader::BaiduTranslateUrl(platform::TrimAscii(text));
  if (m_strUrl.empty()) return;  // no translator is configured
  NavigateOnline(m_strUrl);
  ShowPane();
}

// Only tells whether the key exists: it writes no page and shows nothing. LookupWordAlt opens the
// dictionary for it.
int CDetailWordPane::LookupKeyAlt(std::string key) {
  m_strKey = platform::AsciiLower(platform::TrimAscii(key));
  if (!m_pDB) return 0;
  m_pTableResult = QueryTable("select detailtxt from  oxford7 where keyword = ?;", {dict::StoredKey(m_strKey)});
  return m_pTableResult && m_pTableResult->RowCount() > 0 ? 1 : 0;
}

int CDetailWordPane::LookupWordAlt(std::string word) {
  const std::string w = platform::AsciiLower(platform::TrimAscii(word));
  m_bFound = 1;
  m_pDB = dict::OpenDictionary(DictionaryPath());
  if (!m_pDB) {
    platform::MessageBox(this, "Create OR 打开数据文件失败!");
    return 0;
  }
  if (!LookupKeyAlt(w)) {
    m_bFound = 0;
    // The two-letter endings are tried first, the single letter only if they fail. "boxes" gives
    // "box" at once; "baked" gives "bak", which misses, and then "bake".
    if (platform::EndsWith(w, "es") || platform::EndsWith(w, "ed")) m_bFound = LookupKeyAlt(w.substr(0, w.size() - 2));
    if (!m_bFound && (platform::EndsWith(w, "s") || platform::EndsWith(w, "d")))
      m_bFound = LookupKeyAlt(w.substr(0, w.size() - 1));
  }
  m_pDB.reset();
  return m_bFound;
}

// ---- New-word book --------------------------------------------------------------------

namespace {

// Runs a write of the new-word book on the write worker; report gets its result on the UI thread.
void QueueBookWrite(const std::string& book, const char* underWay, std::function<dict::BookResult()> write,
                    std::function<void(dict::BookResult)> report) {
  theApp.Writes().Queue(book, underWay, std::move(write), [report = std::move(report)](const dict::BookResult& r) { report(r); });
}

// Says a book write its limits stopped; false for any other result.
bool SaidStopped(dict::BookResult r) {
  if (r != dict::BookResult::StoppedByWork && r != dict::BookResult::StoppedByWait) return false;
  // Only the two stopped results get past the test above, so anything but StoppedByWork is
  // StoppedByWait.
  const auto why = r == dict::BookResult::StoppedByWork ? platform::StopReason::Work : platform::StopReason::Wait;
  theApp.PostUserMessage(platform::StoppedWriteText(why, "生词库"), "error", 5000);
  return true;
}

}  // namespace

void CDetailWordPane::AddCurrentWord() {
  // Both values are copied now, because the job runs later on the worker, when the language or the
  // current word may already be different.
  const std::string book = BookPath(), word = theApp.m_strCurrentWord;
  // The report captures nothing of the pane, so it does not matter whether the pane still exists
  // when the write ends.
  QueueBookWrite(book, kSavingWordText, [book, word] { return dict::SaveToBook(book, word); }, [](dict::BookResult r) {
    if (SaidStopped(r)) return;
    switch (r) {
      case dict::BookResult::Saved: theApp.PostUserMessage("保存成功！", "msg", 3000); break;
      case dict::BookResult::Duplicate:
        theApp.PostUserMessage("保存失败，该单词已经存在于生词库中！", "warning", 3000);
        break;
      default: theApp.PostUserMessage("保存失败！", "error", 3000); break;  // not saved, or no book to save in
    }
  });
}

void CDetailWordPane::DeleteCurrentWord() {
  // The current word is deleted, not the text in the box. After a fallback hit the two can differ:
  // the box shows the word asked for, the current word is the candidate found.
  const std::string book = BookPath(), word = theApp.m_strCurrentWord;
  QueueBookWrite(book, kDeletingWordText, [book, word] { return dict::DeleteFromBook(book, word); }, [](dict::BookResult r) {
    if (SaidStopped(r)) return;
    switch (r) {
      case dict::BookResult::Deleted: theApp.PostUserMessage("删除成功！", "msg", 3000); break;
      default: theApp.PostUserMessage("删除失败！", "error", 3000); break;  // not deleted, or no book to delete from
    }
  });
}

void CDetailWordPane::AddWord(std::string word) {
  word = platform::TrimAscii(word);
  const std::string book = BookPath();
  // The quiet flag is the learner's (or a peer's) word for this save; the save's end reads it as it was asked.
  const bool quiet = !theApp.m_strQuietWordAdd.empty();
  QueueBookWrite(book, kSavingWordText, [book, word] { return dict::SaveToBook(book, word); }, [quiet](dict::BookResult r) {
    if (r == dict::BookResult::NotOpened) {
      // Said like any failed save, never dropped silently; the quiet flag waits for the next save.
      if (!quiet) theApp.PostUserMessage("保存失败！", "error", 3000);
      return;
    }
    // quiet is tested first, so a quiet save says nothing even when its limits stopped it. A
    // duplicate gets the general failure text here, unlike in AddCurrentWord.
    if (!quiet && !SaidStopped(r)) {
      if (r == dict::BookResult::Saved)
        theApp.PostUserMessage("保存成功！", "msg", 3000);
      else
        theApp.PostUserMessage("保存失败！", "error", 3000);
    }
    // A save that got as far as the book uses the flag up, whatever its result.
    theApp.m_strQuietWordAdd.clear();
  });
}

// ---- What the reader asks of the pane -------------------------------------------------

void CDetailWordPane::SetWordBoxText(const std::string& word) {
  // Text put here by a look-up is not the learner's typing: no drop-down follows it.
  m_wndWordCombo->setEditText(QString::fromStdString(word));
}

void CDetailWordPane::NavigateOnline(const std::string& url) {
  m_wndWordOnlineView->NavigateWaiting(url, QString::fromUtf8(kQueryingText));
}

// ---- Word box -------------------------------------------------------------------------

void CDetailWordPane::OnEditChangeWord() {
  QCompleter* completer = m_wndWordCombo->completer();
  auto* model = completer ? qobject_cast<QStringListModel*>(completer->model()) : nullptr;
  // Emptying the list empties the box too: what the learner typed is put back.
  const QString typed = m_wndWordCombo->lineEdit()->text();
  // Setting the text moves the cursor to its end. The position is saved so that typing in the
  // middle of a word goes on where it was.
  const int cursor = m_wndWordCombo->lineEdit()->cursorPosition();
  m_wndWordCombo->clear();
  m_wndWordCombo->setEditText(typed);
  m_wndWordCombo->lineEdit()->setCursorPosition(cursor);
  // The old suggestions go before the test for blank text, so an emptied box offers nothing.
  if (model) model->setStringList({});
  m_strKey = platform::TrimAscii(typed.toStdString());
  if (m_strKey.empty()) return;
  // Works from the path of the dictionary, so m_pDB need not be open while the learner types.
  std::vector<std::string> keys = dict::Autocomplete(DictionaryPath(), m_strKey);
  std::sort(keys.begin(), keys.end());
  QStringList list;
  for (const std::string& k : keys) list << QString::fromStdString(k);
  // Filling the list must not change what the learner is typing.
  m_wndWordCombo->addItems(list);
  m_wndWordCombo->setEditText(typed);
  m_wndWordCombo->lineEdit()->setCursorPosition(cursor);
  if (model) model->setStringList(list);
  if (completer && !list.isEmpty()) completer->complete();
}

void CDetailWordPane::OnCloseUpWord() {
  theApp.m_strLookupHtmlOnly.clear();
  // The look-up waits for timer 300, and OnCloseUpTick then reads the word from the box, once the
  // choice has been put there.
  SetTimer(300, 500);
}

void CDetailWordPane::OnEnterKey() {
  // An earlier look-up may have left this flag set; cleared, the result is shown in the pane
  // again.
  theApp.m_strLookupHtmlOnly.clear();
  m_strKey = platform::TrimAscii(m_wndWordCombo->currentText().toStdString());
  if (!m_strKey.empty()) LookupWord(m_strKey);
  m_wndWordCombo->setFocus();
}

// ---- Toolbar commands -----------------------------------------------------------------

void CDetailWordPane::OnPreviousWord() {
  CQuillmereApp& a = theApp;
  if (a.m_nLookupHistoryIndex < 1) return;
  // The index moves before the look-up, which finds the word in the list and leaves the index
  // alone. With A, B, C and index 2, one step back shows B at index 1, and C can still be reached
  // by OnNextWord.
  --a.m_nLookupHistoryIndex;
  a.m_strLookupHtmlOnly.clear();
  LookupWord(a.m_arrLookupHistory[static_cast<std::size_t>(a.m_nLookupHistoryIndex)]);
}

void CDetailWordPane::OnNextWord() {
  CQuillmereApp& a = theApp;
  // The cast keeps an empty history from wrapping round: 0 >= -1 returns here.
  if (a.m_nLookupHistoryIndex >= static_cast<int>(a.m_arrLookupHistory.size()) - 1) return;
  ++a.m_nLookupHistoryIndex;
  a.m_strLookupHtmlOnly.clear();
  LookupWord(a.m_arrLookupHistory[static_cast<std::size_t>(a.m_nLookupHistoryIndex)]);
}

void CDetailWordPane::OnOnlineDictionary() {
  theApp.m_strDictMode = "OnWordWeb";
  theApp.m_strLookupHtmlOnly.clear();
  // Looks the current word up again, so the pane shows it from the newly chosen source. Without a
  // current word only the mode changes.
  if (!theApp.m_strCurrentWord.empty()) LookupWord(theApp.m_strCurrentWord);
}

void CDetailWordPane::OnLocalDictionary() {
  theApp.m_strDictMode = "OnWordHome";
  theApp.m_strLookupHtmlOnly.clear();
  if (!theApp.m_strCurrentWord.empty()) LookupWord(theApp.m_strCurrentWord);
}

// ---- Timers and the double-click pick-up ----------------------------------------------

void CDetailWordPane::OnTimer(int id) {
  // Double clicks run through 100 and then 200, a list choice through 300, and 400 looks up
  // whatever m_strKey holds. Each tick kills its own timer first, so it runs once per start.
  switch (id) {
    case 100: OnCopyTick(); break;
    case 200: OnPickUpTick(); break;
    case 300: OnCloseUpTick(); break;
    case 400: OnKeyLookupTick(); break;
    default: break;
  }
}

namespace {

// The copy action of the widget that has the focus: the pane's page or the word box.
void CopyFocusedSelection(CDetailWordPane* pane) {
  QWidget* f = QApplication::focusWidget();
  // The cast also gives null when no widget has the focus, and the copy then falls to the page.
  if (auto* le = qobject_cast<QLineEdit*>(f)) {
    le->copy();
    return;
  }
  pane->m_wndWordOnlineView->Copy();
}

}  // namespace

void CDetailWordPane::OnCopyTick() {
  KillTimer(100);
  CopyFocusedSelection(this);
  // The page's copy may finish only after the call returns, so the clipboard is read in a later
  // tick.
  SetTimer(200, 200);
}

void CDetailWordPane::OnPickUpTick() {
  KillTimer(200);
  CopyFocusedSelection(this);
  // The pick-up goes through the system clipboard, so the selected word replaces whatever was
  // copied there before.
  if (QClipboard* cb = QApplication::clipboard()) m_strClipText = platform::TrimAscii(cb->text().toStdString());
  theApp.m_strLookupHtmlOnly.clear();
  // Blank clipboard text needs no test here, since LookupWord ignores it.
  LookupWord(m_strClipText);
}

void CDetailWordPane::OnCloseUpTick() {
  KillTimer(300);
  theApp.m_strLookupHtmlOnly.clear();
  m_strKey = platform::TrimAscii(m_wndWordCombo->currentText().toStdString());
  if (!m_strKey.empty()) LookupWord(m_strKey);
  m_wndWordCombo->setFocus();
}

void CDetailWordPane::OnKeyLookupTick() {
  KillTimer(400);
  theApp.m_strLookupHtmlOnly.clear();
  if (!m_strKey.empty()) LookupWord(m_strKey);
}

bool CDetailWordPane::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonDblClick:
      // The filter sees the double click before the widget does. The delay lets the widget select
      // the word first, so that there is something to copy.
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) SetTimer(100, 200);
      break;
    case QEvent::MouseButtonPress:
      // A click into the page makes it the frame's active view.
      if (watched != m_wndWordCombo->lineEdit())
        if (m_pHost) m_pHost->SetActiveView(m_wndWordOnlineView);
      break;
    case QEvent::KeyPress:
      // The box's keys reach the combo box first, which hands them to its line edit.
      if (watched == m_wndWordCombo || watched == m_wndWordCombo->lineEdit()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          QCompleter* c = m_wndWordCombo->completer();
          // The suggestion popup would otherwise stay open over the entry.
          if (c && c->popup() && c->popup()->isVisible()) c->popup()->hide();
          OnEnterKey();
          // Stops the key here, so neither the combo box nor its line edit handles it as well and
          // one press makes one look-up.
          return true;
        }
      }
      break;
    default: break;
  }
  // Mouse events are only watched and still reach their widget, so clicking and selecting work as
  // usual.
  return QDockWidget::eventFilter(watched, e);
}

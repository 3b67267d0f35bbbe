// The reader view's look-up from the text: the double-click and hover look-ups with the
// word they pick (on Japanese text the word the dictionary knows, not the whole run of
// kanji and kana), the hover highlight and pop-up, the save and local-dictionary commands
// and the online translators.
#include "subtitles/quillmereview.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/reader_ids.h"
#include "subtitles/showchndlg.h"

namespace {

using reader::MarkFormat;
using reader::RangeCursor;


}  // namespace

QString CQuillmereView::GetWordAt(int position) {
  QTextCursor c = RangeCursor(m_pEdit->document(), position, position);
  c.select(QTextCursor::WordUnderCursor);
  m_nHoverStart = c.selectionStart();
  m_nHoverEnd = c.selectionEnd();
  QString word = c.selectedText();
  while (word.startsWith(QLatin1Char('\r'))) word.remove(0, 1);
  return word;
}

void CQuillmereView::HighlightWord(int start, int end) {
  const int inside = std::min(start + 1, end);
  m_cfSaved = RangeCursor(m_pEdit->document(), inside, inside).charFormat();
  RangeCursor(m_pEdit->document(), start, end).mergeCharFormat(MarkFormat(reader::kOrange));
  m_bExplicitFormats = true;
  if (m_nSelStart >= 0 && m_nSelEnd >= 1 && m_nSelStart < m_nSelEnd && theApp.m_strPlayState == "OnPlay") {
    Select(m_nSelStart, m_nSelEnd);
  } else {
    Select(start, end);
  }
}

void CQuillmereView::UnhighlightWord(int start, int end) {
  RangeCursor(m_pEdit->document(), start, end).setCharFormat(m_cfSaved);
  if (m_nSelStart >= 0 && m_nSelEnd >= 1 && m_nSelStart < m_nSelEnd && theApp.m_strPlayState == "OnPlay") {
    Select(m_nSelStart, m_nSelEnd);
  } else {
    Select(start, start);
  }
}

std::optional<dict::PickedWord> CQuillmereView::WordAtPoint(const QPoint& viewportPos, int* character) {
  return reader::PickWordAtPoint(m_pEdit, viewportPos, character, JapaneseProbe(m_pHost));
}

void CQuillmereView::PickWordAt(const QPoint& viewportPos) {
  int k = 0;
  m_pickedWord = WordAtPoint(viewportPos, &k);
  if (!m_pickedWord) {
    KillTimer(100);
    Select(k, k);
    return;
  }
  Select(m_pickedWord->start, m_pickedWord->end);
  SetTimer(100, 200);
}

void CQuillmereView::LookUpSelection() {
  KillTimer(100);
  // The word the double click picked (a Japanese one by its dictionary form), whatever the
  // selection has become since.
  const std::string word = m_pickedWord ? m_pickedWord->key : platform::TrimAscii(SelectedText());
  m_pickedWord.reset();
  if (word.empty() || !m_pHost) return;
  theApp.m_strLookupHtmlOnly.clear();
  DockWordPaneBeside();
  m_pHost->LookupWord(word);
}

void CQuillmereView::DockWordPaneBeside() {
  if (!m_pHost->IsWordPaneVisible()) {
    m_pHost->DockWordPane();
    m_pHost->SetWordPaneSize(m_pHost->WordPaneOpenWidth());
  }
}

void CQuillmereView::BringUpWordPane() {
  if (!m_pHost->IsWordPaneVisible()) {
    m_pHost->ShowWordPane();
    m_pHost->DockWordPane();
    m_pHost->SetWordPaneSize(m_pHost->WordPaneOpenWidth());
  }
}

void CQuillmereView::OnClickGetWord() {
  if (theApp.m_strHoverLookup != "true") {
    theApp.m_strHoverLookup = "true";
    SetTimer(1100, 100);
    SetTimer(1200, 1000);
  } else {
    theApp.m_strHoverLookup.clear();
    KillTimer(1100);
    KillTimer(1200);
  }
  m_bHoverPopupShown = 0;
}

void CQuillmereView::HoverLookUp() {
  if (theApp.m_strHoverLookup != "true" || m_nIdleTicks <= 0 || m_bHoverPopupShown != 0 ||
      theApp.m_nRibbonCategory != 1 || !m_pHost)
    return;
  m_nIdleTicks = 0;
  QWidget* vp = m_pEdit->viewport();
  const QPoint cursor = CursorPos();
  const QRect client(vp->mapToGlobal(QPoint(0, 0)), vp->size());
  if (cursor.x() < client.left() || cursor.x() > client.left() + client.width() || cursor.y() < client.top() ||
      cursor.y() > client.top() + client.height())
    return;
  const int k = m_pEdit->cursorForPosition(vp->mapFromGlobal(cursor)).position();
  QString raw;
  bool fromMark = false;
  if (m_bPhraseMarks) {
    for (int i = 0; i < m_nMarkCount && i < static_cast<int>(m_aMarkStart.size()); ++i) {
      if (m_aMarkStart[i] <= k && k <= m_aMarkEnd[i]) {
        m_nHoverStart = m_aMarkStart[i];
        m_nHoverEnd = m_aMarkEnd[i];
        raw = i < static_cast<int>(m_arrMarkWords.size()) ? QString::fromStdString(m_arrMarkWords[i]) : GetWordAt(k);
        fromMark = true;
        break;
      }
    }
  }
  // The word the pointer rests on, as a double click there picks it: highlighted as it stands
  // in the text and looked up by its key (a Japanese word by its dictionary form).
  std::optional<dict::PickedWord> picked;
  if (!fromMark) picked = WordAtPoint(vp->mapFromGlobal(cursor), nullptr);
  const QString word = picked ? QString::fromStdString(picked->key) : reader::CleanHoverWord(raw);
  if (word.isEmpty() || word.toStdString() == m_strLastHoverWord) return;
  if (picked) {
    m_nHoverStart = picked->start;
    m_nHoverEnd = picked->end;
  } else {
    // The cleaned word's place in the document: it lies inside the raw range, in UTF-16
    // units, wherever the clean-up removed characters in front of it.
    const QString doc = m_pEdit->document()->toPlainText();
    const qsizetype at = doc.indexOf(word, m_nHoverStart);
    if (at >= 0 && at <= std::max(m_nHoverStart, m_nHoverEnd)) m_nHoverStart = static_cast<int>(at);
    m_nHoverEnd = m_nHoverStart + static_cast<int>(word.size());
  }
  HighlightWord(m_nHoverStart, m_nHoverEnd);
  const std::string w = word.toStdString();
  m_strLastHoverWord = w;
  theApp.m_strLookupHtmlOnly = "true";
  if (theApp.m_strDictMode == "OnWordHome") m_pHost->LookupWord(w);
  // The quiet-save flag is left to the pop-up's own buttons: a later save from anywhere
  // else still reports its outcome.
  const QPoint p = CursorPos();
  const int right = client.left() + client.width();
  const int bottom = client.top() + client.height();
  const int x = right - p.x() < 500 ? right - 520 : p.x() + 20;
  const int y = bottom - p.y() < 350 ? p.y() - 370 : p.y() + 20;
  m_nPopupX = x;
  m_nPopupY = y;
  m_pHost->MoveMiniPopup(x, y, 500, 350);
  m_pHost->ShowMiniPopup(true);
  m_bHoverPopupShown = 1;
  const std::string online =
      theApp.m_strLatinText == "true" ? reader::EnglishDictionaryUrl(w) : reader::JapaneseDictionaryUrl(w);
  // A miss without an online page says so: an empty address would leave the previous
  // word's page in the pop-up.
  auto showOnline = [&] {
    if (online.empty())
      m_pHost->ShowMiniPopupNotFound(w);
    else
      m_pHost->NavigateMiniPopup(online);
  };
  if (theApp.m_strDictMode == "OnWordHome") {
    // Only a hit wrote the page: "false" (no dictionary) leaves an older word's page there.
    if (theApp.m_strLookupFound == "true")
      m_pHost->NavigateMiniPopup(theApp.m_strWordHtmlFile);
    else
      showOnline();
  } else if (theApp.m_strDictMode == "OnWordWeb") {
    showOnline();
    auto& history = theApp.m_arrLookupHistory;
    if (std::find(history.begin(), history.end(), w) == history.end()) {
      history.push_back(w);
      theApp.m_nLookupHistoryIndex = static_cast<int>(history.size()) - 1;
    }
  }
  SetTimer(700, 2000);
}

void CQuillmereView::HidePopupIfLeft() {
  const QPoint p = CursorPos();
  if (p.x() <= m_nPopupX || p.x() >= m_nPopupX + 500 || p.y() <= m_nPopupY || p.y() >= m_nPopupY + 350) {
    KillTimer(700);
    if (m_pHost) m_pHost->ShowMiniPopup(false);
    m_bHoverPopupShown = 0;
    UnhighlightWord(m_nHoverStart, m_nHoverEnd);
  }
}

void CQuillmereView::OnSaveToNewWordBook() {
  const std::string t = platform::TrimAscii(SelectedText());
  if (t.empty()) {
    theApp.PostUserMessageCode(2, "请选择要保存的词汇。", 3);
    return;
  }
  if (m_pHost) m_pHost->AddWord(t);
}

void CQuillmereView::OnLocalDictionary() {
  theApp.m_strDictMode = "OnWordHome";
  const std::string word = platform::TrimAscii(SelectedText());
  if (word.empty()) {
    theApp.PostUserMessageCode(2, "请选择要查询的词汇。", 3);
    return;
  }
  theApp.m_strLookupHtmlOnly.clear();
  if (!m_pHost) return;
  // The pointer rests where the menu item was: the text looked up keeps its place.
  const AnchoredTextEdit::KeepInPlace keep(m_pEdit, SelectionStart());
  DockWordPaneBeside();
  theApp.m_strCurrentWord = word;
  m_pHost->SetWordBoxText(word);
  m_pHost->LookupWord(word);
}

void CQuillmereView::OnOnlinePage(unsigned id) {
  theApp.m_strDictMode = "OnWordWeb";
  const std::string text = platform::TrimAscii(SelectedText());
  if (text.empty() || !m_pHost) return;
  const AnchoredTextEdit::KeepInPlace keep(m_pEdit, SelectionStart());
  BringUpWordPane();
  if (id == ID_JAPANESE_DICTIONARY) {
    theApp.m_strCurrentWord = text;
    m_pHost->SetWordBoxText(text);
  }
  const std::string url = id == ID_TRANSLATE_GOOGLE  ? reader::GoogleTranslateUrl(text)
                          : id == ID_TRANSLATE_BAIDU ? reader::BaiduTranslateUrl(text)
                                                     : reader::JapaneseDictionaryUrl(text);
  m_pHost->ShowWordPane();
  // The pane loads the page afresh by itself (a reload asked for here at once would reload
  // the page shown before, and the translator would never be asked).
  m_pHost->NavigateWordPane(url);
  if (m_pChineseStrip) m_pChineseStrip->hide();
  if (m_pHost->PlayerState() == 3) {
    m_pHost->FramePause();
    m_pHost->SetFrameTimer(500, 200);
  }
}

void CQuillmereView::OnTranslateGoogleFull() {
  if (SelectionEnd() <= SelectionStart() || !m_pHost) return;
  const std::string text = platform::TrimAscii(SelectedText());
  if (text.empty()) return;
  BringUpWordPane();
  m_pHost->NavigateWordPane(reader::GoogleTranslateEnglishUrl(text));
}

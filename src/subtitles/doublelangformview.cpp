#include "subtitles/doublelangformview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "controls/area_palette.h"
#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/line_table.h"
#include "subtitles/reader_text.h"

namespace {

// A stored text as the reader shows it (every break inside it a space, so that it stays one
// screen line's worth of text to the layout), with its line break.
QString WithBreak(const std::string& stored) { return reader::DisplayLine(stored) + QLatin1Char('\n'); }

}  // namespace

CDoubleLangFormView::CDoubleLangFormView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CDoubleLangFormView"));
  m_ctrlText = new AnchoredTextEdit(this);
  m_ctrlText->setObjectName(QStringLiteral("BilingualText"));
  m_ctrlText->setReadOnly(true);
  m_ctrlText->setUndoRedoEnabled(false);
  m_ctrlText->setAcceptRichText(false);
  m_ctrlText->viewport()->installEventFilter(this);
}

CDoubleLangFormView::~CDoubleLangFormView() { KillAllTimers(); }

void CDoubleLangFormView::resizeEvent(QResizeEvent* event) {
  m_ctrlText->setGeometry(0, 0, width(), height());
  QWidget::resizeEvent(event);
}

void CDoubleLangFormView::FillBilingualText() {
  const auto& foreign = theApp.m_arrForeignLines;
  const auto& chinese = theApp.m_arrChineseLines;
  const std::size_t n = std::min(foreign.size(), chinese.size());
  QString text;
  subtitles::ReleaseRoom(m_entryStart);
  for (std::size_t i = 0; i < n; ++i) {
    m_entryStart.push_back(static_cast<int>(text.size()));
    const QString f = WithBreak(foreign[i]), c = WithBreak(chinese[i]);
    text += QString::number(i + 1);
    text += QLatin1Char('.');
    text += f;
    text += i <= 9 ? QStringLiteral("  ") : QStringLiteral("    ");
    text += c;
  }
  m_entryStart.push_back(static_cast<int>(text.size()));
  m_ctrlText->setTextCursor(QTextCursor(m_ctrlText->document()));
  m_ctrlText->PutText(text, reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize));
  ApplyTextFormat();
  SetTimer(100, 0);
  // No entry is highlighted yet, so the first step highlights the playing one, line 0 too.
  m_nShownLine = -2;
  QTextCursor c(m_ctrlText->document());
  m_ctrlText->setTextCursor(c);
}

void CDoubleLangFormView::ClearText() {
  KillTimer(100);
  KillTimer(200);
  if (m_entryStart.empty() && m_ctrlText->document()->isEmpty()) return;
  subtitles::ReleaseRoom(m_entryStart);
  m_nShownLine = -2;
  m_ctrlText->setTextCursor(QTextCursor(m_ctrlText->document()));
  m_ctrlText->PutText(QString(), m_ctrlText->font());
}

bool CDoubleLangFormView::EntryRange(int entry, int* start, int* end) const {
  if (entry < 0 || entry + 1 >= static_cast<int>(m_entryStart.size())) return false;
  *start = m_entryStart[entry];
  *end = m_entryStart[entry + 1];
  return true;
}

void CDoubleLangFormView::ApplyTextFormat() {
  const QFont font = reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize);
  m_ctrlText->SetTextFont(font);
  const QColor text = reader::ToQColor(theApp.m_crText, palette().color(QPalette::Text));
  const QColor back = reader::ToQColor(theApp.m_crBack, palette().color(QPalette::Base));
  controls::SetAreaPalette(m_ctrlText, reader::ReaderPalette(palette(), text, back));
}

void CDoubleLangFormView::RefreshFontIfChanged() {
  if (theApp.m_nBilingualFormatSerial == theApp.m_nFormatSerial) return;
  ApplyTextFormat();
  theApp.m_nBilingualFormatSerial = theApp.m_nFormatSerial;
}

void CDoubleLangFormView::OnTimer(int id) {
  if (id == 100) {
    HighlightPlayingEntry();
    // The playing line moves only when the reader's following moves on: till then it waits.
    SuspendTimer(100);
  }
  if (id == 200) LookUpSelection();
}

void CDoubleLangFormView::showEvent(QShowEvent* event) {
  WakeHighlight();
  QWidget::showEvent(event);
}

void CDoubleLangFormView::HighlightPlayingEntry() {
  const int c = theApp.m_nCurrentLine;
  if (c == m_nShownLine) return;
  m_nShownLine = c;
  int start = 0, end = 0;
  if (!EntryRange(c, &start, &end)) return;
  QTextCursor cur(m_ctrlText->document());
  cur.setPosition(start);
  cur.setPosition(std::min(end, m_ctrlText->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  m_ctrlText->setTextCursor(cur);
  theApp.m_nBilingualLine = start;
  // Keep the entry in view a page at a time.
  QTextCursor at(m_ctrlText->document());
  at.setPosition(start);
  const int lineHeight = std::max(1, m_ctrlText->fontMetrics().lineSpacing());
  const int linesFromTop = m_ctrlText->cursorRect(at).top() / lineHeight;
  const int perPage = std::max(1, theApp.m_nLinesPerPage);
  if (linesFromTop > perPage - 4) {
    QScrollBar* bar = m_ctrlText->verticalScrollBar();
    bar->setValue(bar->value() + std::max(1, perPage - 6) * lineHeight);
  }
}

void CDoubleLangFormView::LookUpSelection() {
  KillTimer(200);
  std::string t = std::exchange(m_strPickedKey, {});
  if (t.empty()) {
    const QTextCursor sel = m_ctrlText->textCursor();
    if (sel.selectionEnd() <= sel.selectionStart()) return;
    t = dict::PickedKey(reader::SelectionToUtf8(sel.selectedText()));
  }
  if (t.empty() || !m_pHost) return;
  m_pHost->LookupWord(t);
  m_pHost->OpenDict();
}

bool CDoubleLangFormView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ctrlText->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The word under the pointer, whichever half of a letter it is on, or the word a mark
    // stands against (the control would select by the nearest caret place: the comma after
    // a word's last letter hit on its right half); on a blank nothing to look up.
    // Japanese text is cut by the dictionary, as in the reader.
    int k = 0;
    const std::optional<dict::PickedWord> word = reader::PickWordAtPoint(
        m_ctrlText, static_cast<QMouseEvent*>(event)->position().toPoint(), &k, JapaneseProbe(m_pHost));
    QTextCursor c(m_ctrlText->document());
    c.setPosition(word ? word->start : k);
    if (word) c.setPosition(word->end, QTextCursor::KeepAnchor);
    m_ctrlText->setTextCursor(c);
    m_strPickedKey = word ? word->key : std::string();
    if (word)
      SetTimer(200, 200);
    else
      KillTimer(200);
    return true;
  }
  // The release that ends the double click: the look-up is 200 ms away, and the dictionary
  // pane's first showing may start now (after the release is handled: it may re-make the window).
  if (watched == m_ctrlText->viewport() && event->type() == QEvent::MouseButtonRelease && IsTimerRunning(200))
    QTimer::singleShot(0, this, [this] {
      if (IsTimerRunning(200) && m_pHost) m_pHost->PrepareWordPane();
    });
  return QWidget::eventFilter(watched, event);
}

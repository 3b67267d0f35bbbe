/*
 * Shows one line of text in a read-only QTextEdit that fills the widget. The constructor builds
 * the control, formats it from the fonts in theApp and leaves the strip hidden. Text passes
 * through SetStripText, which cleans and shortens it before display, while margins build up in
 * m_nMargin from call to call.
 */
#include "subtitles/showchndlg.h"

#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <algorithm>

#include "controls/area_palette.h"
#include "core/quillmere.h"
#include "subtitles/reader_text.h"
#include "subtitles/shown_text.h"

CShowChnDlg::CShowChnDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChineseStrip"));
  m_ctrlText = new QTextEdit(this);
  m_ctrlText->setObjectName(QStringLiteral("ChineseStripText"));
  m_ctrlText->setFrameShape(QFrame::NoFrame);
  m_ctrlText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_ctrlText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_ctrlText->setLineWrapMode(QTextEdit::NoWrap);
  m_ctrlText->setReadOnly(true);
  m_ctrlText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_ctrlText->document()->setDocumentMargin(2);
  setAutoFillBackground(true);
  ApplyTextFormat();
  // An explicitly hidden child stays hidden when its parent is shown, so the strip appears only
  // once it is shown itself.
  hide();
}

void CShowChnDlg::ApplyTextFormat() {
  m_ctrlText->setFont(reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize));
  const QColor orange = reader::ToQColor(reader::kOrange, Qt::white);
  const QColor blue = reader::ToQColor(reader::kStripBlue, Qt::blue);
  controls::SetAreaColours(m_ctrlText, blue, orange);
  // The strip fills its own background from the Window role, so the band needs the colour here as
  // well as on the text control.
  QPalette own = palette();
  own.setColor(QPalette::Window, orange);
  setPalette(own);
  m_ctrlText->setReadOnly(true);
}

void CShowChnDlg::SetStripText(const std::string& text) {
  // Closing breaks go first, or BreaksToSpaces would turn them into trailing spaces: "a\r\n"
  // becomes "a".
  QString q = QString::fromStdString(text);
  while (q.endsWith(QLatin1Char('\n')) || q.endsWith(QLatin1Char('\r'))) q.chop(1);
  // One line, never wrapped, as the reader shows it: breaks inside it as spaces, long runs of
  // marks split. Qt lays a line out whole, at a cost a character that some scripts make high:
  // the strip gets no more of it than any width of it can show.
  if (q.size() > kLongestStripText)
    q.truncate(q.at(kLongestStripText - 1).isHighSurrogate() ? kLongestStripText - 1 : kLongestStripText);
  // NoWrap does not stop a break in the text from starting a second line. Both passes replace
  // characters in place, so the length stays within the limit.
  reader::BreaksToSpaces(&q);
  reader::SplitLongMarkRuns(&q);
  m_ctrlText->setPlainText(q);
}

// Gives the text as shown, which can differ from the string passed to SetStripText.
std::string CShowChnDlg::StripText() const { return m_ctrlText->toPlainText().toStdString(); }

void CShowChnDlg::AlignLeft() {
  // This cursor is separate from the control's own, so the user's selection stays.
  QTextCursor c(m_ctrlText->document());
  c.select(QTextCursor::Document);
  QTextBlockFormat f;
  f.setAlignment(Qt::AlignLeft);
  c.mergeBlockFormat(f);
}

void CShowChnDlg::AdjustMargins(int pixels) {
  const int width = m_ctrlText->viewport()->width();
  const int height = m_ctrlText->viewport()->height();
  if (width <= 20 || height <= 20) return;
  // The change is relative and stops at 0: a margin of 5 with -8 gives 0, and a later +3 gives 3.
  // A call on too small a viewport has returned above and is not remembered.
  m_nMargin = std::max(0, m_nMargin + pixels);
  QTextFrameFormat f = m_ctrlText->document()->rootFrame()->frameFormat();
  f.setLeftMargin(m_nMargin);
  f.setRightMargin(m_nMargin);
  m_ctrlText->document()->rootFrame()->setFrameFormat(f);
}

void CShowChnDlg::resizeEvent(QResizeEvent* event) {
  // No layout manages the control, so it is sized by hand.
  m_ctrlText->setGeometry(0, 0, width(), height());
  QWidget::resizeEvent(event);
}

#include "subtitles/anchored_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <utility>

AnchoredTextEdit::AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer)
    : QTextEdit(parent), m_pointer(std::move(pointer)) {
  // The control sets the width the text wraps at itself: Qt's own wrapping at the widget's
  // width would wrap anew at every size the window's layout passes through.
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(std::max(1, viewport()->width()));
  // The text never runs past the control's right edge, so it never scrolls sideways; a held
  // width wider than the control for a moment must not bring a scroll bar that changes the
  // viewport's height.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void AnchoredTextEdit::SetBand(int pixels) {
  pixels = std::max(0, pixels);
  if (pixels == m_band) return;
  m_band = pixels;
  RewrapSoon();
}

void AnchoredTextEdit::RewrapSoon() {
  if (m_rewrapPending) return;
  m_rewrapPending = true;
  QTimer::singleShot(0, this, [this] {
    m_rewrapPending = false;
    Rewrap();
  });
}

void AnchoredTextEdit::resizeEvent(QResizeEvent* e) {
  QTextEdit::resizeEvent(e);  // with a fixed wrapping width: the scroll bars only
  if (!m_rewrapPending) Rewrap();
}

void AnchoredTextEdit::showEvent(QShowEvent* e) {
  QTextEdit::showEvent(e);
  // A view shown again gets its place in the layout after this: it wraps once that is done.
  RewrapSoon();
}

void AnchoredTextEdit::PutText(const QString& text, bool wrapAnywhere,
                               const std::function<void(QTextDocument*)>& prepare) {
  QTextDocument* doc = document();
  // While the page has no size the document lays nothing out; given its size back, it starts
  // on the whole text anew, in steps.
  const QSizeF page = doc->pageSize();
  doc->setPageSize(QSizeF(0, 0));
  // The control's own setPlainText leaves the caret at the start (the document's would push
  // it to the end, and the caret's next move would then lay out the whole text to find it).
  setPlainText(text);
  setWordWrapMode(wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  if (prepare) prepare(doc);
  doc->setPageSize(page);
}

void AnchoredTextEdit::Rewrap() {
  // A hidden view keeps the size it had when it was last shown, not the one it will show
  // at: it wraps when it shows.
  if (!isVisible()) return;
  const int wrap = std::max(1, viewport()->width() - m_band);
  if (wrap == lineWrapColumnOrWidth()) return;
  // A vertical scroll bar that comes or goes changes the viewport's width, not the
  // control's. The text narrows for a scroll bar that comes (or it would run under it) but
  // does not widen for one that goes: a text wrapped anew is laid out again from its start,
  // and until Qt has measured it its height is guessed from the part laid out, which could
  // hide the scroll bar, widen the text, lay it out anew, show the bar again and so on for
  // ever. The text widens when the control or the band does.
  if (wrap > lineWrapColumnOrWidth() && width() == m_wrappedWidth && m_band == m_wrappedBand) return;
  m_wrappedWidth = width();
  m_wrappedBand = m_band;
  if (document()->isEmpty()) {
    setLineWrapColumnOrWidth(wrap);
    return;
  }
  QTextCursor anchor(document());
  if (m_keep) {
    anchor.setPosition(std::clamp(*m_keep, 0, document()->characterCount() - 1));
  } else {
    QPoint at = viewport()->mapFromGlobal(m_pointer ? m_pointer() : QCursor::pos());
    if (!viewport()->rect().contains(at)) at = QPoint(0, 0);
    anchor = cursorForPosition(at);
  }
  const int before = cursorRect(anchor).top();
  setLineWrapColumnOrWidth(wrap);
  ScrollTo(verticalScrollBar()->value() + cursorRect(anchor).top() - before);
}

void AnchoredTextEdit::ScrollTo(int value) {
  // After a width change Qt lays a long text out in steps, and until the last one the scroll
  // range is an estimate from the part laid out, which can fall short of `value` (lines
  // further on shorter than those before): the scroll would stop short and stay there. Laid
  // out as far as the view reaches at `value`, the text is known to be that long, and no
  // later estimate is less than what is laid out.
  QTextDocument* doc = document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  auto laidOut = [doc] { return doc->lastBlock().layout()->lineCount() > 0; };
  if (!laidOut()) layout->hitTest(QPointF(0, value + viewport()->height()), Qt::FuzzyHit);
  QScrollBar* bar = verticalScrollBar();
  if (laidOut())
    // Laid out to its end, here or by the measuring above: the text's own range, which Qt
    // sets too once its deferred size report comes.
    bar->setMaximum(std::max(0, qRound(layout->documentSize().height()) - viewport()->height()));
  else
    bar->setMaximum(std::max(bar->maximum(), value));
  bar->setValue(value);
}

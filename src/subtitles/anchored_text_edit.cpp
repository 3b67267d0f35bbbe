#include "subtitles/anchored_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <utility>

AnchoredTextEdit::AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer)
    : QTextEdit(parent), m_pointer(std::move(pointer)) {}

void AnchoredTextEdit::resizeEvent(QResizeEvent* e) {
  if (!e->oldSize().isValid() || e->oldSize().width() == e->size().width() || document()->isEmpty()) {
    QTextEdit::resizeEvent(e);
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
  QTextEdit::resizeEvent(e);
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

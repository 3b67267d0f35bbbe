#include "subtitles/anchored_text_edit.h"

#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <utility>

AnchoredTextEdit::AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer)
    : QTextEdit(parent), m_pointer(std::move(pointer)) {}

void AnchoredTextEdit::resizeEvent(QResizeEvent* e) {
  if (!e->oldSize().isValid() || e->oldSize().width() == e->size().width() || document()->isEmpty()) {
    QTextEdit::resizeEvent(e);
    return;
  }
  QPoint at = viewport()->mapFromGlobal(m_pointer ? m_pointer() : QCursor::pos());
  if (!viewport()->rect().contains(at)) at = QPoint(0, 0);
  const QTextCursor anchor = cursorForPosition(at);
  const int before = cursorRect(anchor).top();
  QTextEdit::resizeEvent(e);
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + cursorRect(anchor).top() - before);
}

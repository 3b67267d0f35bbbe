#include "subtitles/anchored_text_edit.h"

#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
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
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + cursorRect(anchor).top() - before);
}

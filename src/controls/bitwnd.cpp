/*
 * Shows one frame of an image item and picks it from the mouse state. Enter, leave, press and
 * release each choose m_nFrame and request a repaint, falling back to frame 0 when the item has
 * too few frames. m_bDown is the latched state, which changes just in toggle mode. With forwarding
 * on, moves and left-button events are also sent to the parent in its own coordinates.
 */
#include "controls/bitwnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bititem.h"

CBitWnd::CBitWnd(QWidget* parent, int controlId) : QWidget(parent), m_nId(controlId) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CBitWnd::~CBitWnd() = default;

void CBitWnd::LoadBitmap(int id, int cellWidth, int cellHeight) {
  m_ownItem = std::make_unique<CBitItem>(id, cellWidth, cellHeight);
  m_pItem = m_ownItem.get();
  setGeometry(0, 0, m_pItem->GetCellWidth(), m_pItem->GetCellHeight());
}

void CBitWnd::SetBitmap(CBitItem* item) {
  // The first item stays: a call after LoadBitmap or an earlier SetBitmap does nothing.
  if (m_pItem || !item) return;
  m_pItem = item;
  setGeometry(0, 0, item->GetCellWidth(), item->GetCellHeight());
}

int CBitWnd::FrameCount() const { return m_pItem ? static_cast<int>(m_pItem->GetFrameCount()) : 0; }

void CBitWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // WA_OpaquePaintEvent means Qt does not clear the window, so each pixel is filled before the
  // frame is drawn.
  p.fillRect(rect(), Qt::black);
  if (m_pItem) {
    QPoint origin(0, 0);
    m_pItem->DrawFrame(&p, m_nFrame, false, &origin);
  }
}

void CBitWnd::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  int f = FrameCount();
  m_nFrame = m_bDown ? 2 : (f > 1 ? 1 : 0);
  // A latched window with a two-frame item asks for frame 2, which does not exist, and gets frame
  // 0.
  if (m_nFrame >= f) m_nFrame = 0;
  update();
}

void CBitWnd::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  m_nFrame = m_bDown ? 2 : 0;
  if (FrameCount() < 2 || m_nFrame >= FrameCount()) m_nFrame = 0;
  update();
}

void CBitWnd::mouseMoveEvent(QMouseEvent* e) {
  if (m_bForward) Forward(e);
}

void CBitWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // m_bDown is tested before it flips, so in toggle mode the first press shows frame 2 and
  // latches, and the second shows frame 0 and releases.
  m_nFrame = (FrameCount() > 2 && !m_bDown) ? 2 : 0;
  if (m_bToggle) m_bDown = !m_bDown;
  update();
  if (m_bCommandOnDown) emit Command(m_nId);
  if (m_bForward) Forward(e);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!m_bDown) {
    m_nFrame = FrameCount() > 1 ? 1 : 0;
    update();
  }
  // Each press and release pair emits Command once, at the press or here, depending on
  // m_bCommandOnDown.
  if (!m_bCommandOnDown) emit Command(m_nId);
  if (m_bForward) Forward(e);
}

void CBitWnd::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CBitWnd::Forward(QMouseEvent* e) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // For a window at (95, 0), a point at (4, 3) becomes (99, 3) in the parent. A double click goes
  // on as a plain press.
  QPointF at = mapToParent(e->position());
  QEvent::Type type = e->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : e->type();
  QMouseEvent forwarded(type, at, e->globalPosition(), e->button(), e->buttons(), e->modifiers());
  QApplication::sendEvent(parent, &forwarded);
}

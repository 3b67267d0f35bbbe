/*
 * Treats an image as a row or column of equal frames and draws all of it or one frame. Init
 * settles the direction, cell size and frame count; GetFrameRect turns a frame number into a
 * rectangle, and frame drawing, hit testing and copying rely on its range check. A nonzero option
 * adds a second pixmap, which CopyFrameFrom paints into and RefreshCopy resets from the first.
 */
#include "controls/bititem.h"

#include <QPainter>

#include "controls/resource_images.h"

CBitItem::CBitItem(int id, int cellWidth, int cellHeight, int option)
    : CBitItem(controls::LoadImageResource(id), cellWidth, cellHeight, option) {}

CBitItem::CBitItem(const QPixmap& image, int cellWidth, int cellHeight, int option)
    : m_nOption(option), m_bitmap(image) {
  if (m_nOption) m_bitmap2 = m_bitmap.copy();
  Init(cellWidth, cellHeight);
}

void CBitItem::Init(int cellWidth, int cellHeight) {
  int w = m_bitmap.width(), h = m_bitmap.height();
  if (w < 1 || h < 1) return;  // no image: nothing to draw, every frame call fails
  // A square image counts as horizontal.
  m_bVertical = w < h;
  m_nCellWidth = cellWidth > 0 ? cellWidth : w;
  m_nCellHeight = cellHeight > 0 ? cellHeight : h;
  // A remainder too small for a cell is dropped: a height of 70 with cells of 16 gives 4 frames.
  m_nFrames = m_bVertical ? static_cast<unsigned>(h) / static_cast<unsigned>(m_nCellHeight)
                          : static_cast<unsigned>(w) / static_cast<unsigned>(m_nCellWidth);
}

bool CBitItem::Draw(QPainter* p, int x, int y, int width, int height, int sx, int sy, bool stretch,
                    bool centre) const {
  if (!p || !IsValid()) return false;
  const QPixmap& src = Pixmap();
  int bw = src.width(), bh = src.height();
  // A size of 0 stands for the image's own.
  if (width == 0) width = bw;
  if (height == 0) height = bh;
  if (centre) {
    x = width < bw ? 0 : (width - bw) / 2;
    y = height < bh ? 0 : (height - bh) / 2;
  }
  if (stretch) {
    if (x > 0) width = bw;
    if (y > 0) height = bh;
    p->drawPixmap(QRect(x, y, width, height), src, QRect(sx, sy, bw, bh));
  } else {
    p->drawPixmap(x, y, src, sx, sy, width, height);
  }
  return true;
}

bool CBitItem::DrawRect(QPainter* p, const QRect* r, int sx, int sy, bool stretch, bool centre) const {
  if (!r) return false;
  return Draw(p, r->left(), r->top(), r->width(), r->height(), sx, sy, stretch, centre);
}

// A relative rectangle lies in the image itself, as needed for a drawing source; otherwise it is
// moved by the given origin or, without one, by m_ptOrigin. On failure *r is unchanged.
bool CBitItem::GetFrameRect(QRect* r, int frame, bool relative, const QPoint* origin) const {
  if (!r || frame < 0 || static_cast<unsigned>(frame) >= m_nFrames) return false;
  QPoint at = m_bVertical ? QPoint(0, frame * m_nCellHeight) : QPoint(frame * m_nCellWidth, 0);
  if (!relative) at += origin ? *origin : m_ptOrigin;
  *r = QRect(at, QSize(m_nCellWidth, m_nCellHeight));
  return true;
}

bool CBitItem::DrawFrame(QPainter* p, int frame, bool frameOffset, const QPoint* origin) const {
  QRect cell;
  if (!p || !GetFrameRect(&cell, frame, true)) return false;
  QPoint target = origin ? *origin : m_ptOrigin;
  // Keeps the frame's place in the strip: frame 2 of a row with cells 16 wide lands 32 pixels
  // right of the origin.
  if (frameOffset) target += cell.topLeft();
  p->drawPixmap(target, m_bitmap, cell);
  return true;
}

// Only the area of frame 0 at the origin counts, whichever frame is on show.
bool CBitItem::HitTest(const QPoint& point, const QPoint* origin) const {
  QRect cell;
  return GetFrameRect(&cell, 0, false, origin) && cell.contains(point);
}

bool CBitItem::RefreshCopy() {
  if (!m_nOption) return false;
  m_bitmap2 = m_bitmap.copy();
  return true;
}

bool CBitItem::CopyFrameFrom(const CBitItem* source, int frame) {
  // Frames go only from an item without a second pixmap to one that has it.
  if (!m_nOption || !source || source->m_nOption || frame < 0) return false;
  QRect from;
  if (!source->GetFrameRect(&from, frame, true)) return false;
  QPoint to = m_bVertical ? QPoint(0, frame * source->m_nCellHeight) : QPoint(frame * source->m_nCellWidth, 0);
  QPainter p(&m_bitmap2);
  p.drawPixmap(to, source->m_bitmap, from);
  return true;
}

bool CBitItem::GetRect(QRect* r, const QPoint* origin) const {
  if (!r) return false;
  *r = QRect(origin ? *origin : m_ptOrigin, m_bitmap.size());
  return true;
}

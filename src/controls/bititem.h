// CBitItem: one image cut into equal frames (cells) along its longer side. It draws one
// frame, or the image copied or stretched into a rectangle.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>

class QPainter;

class CBitItem {
 public:
  // The image resource `id` (controls::LoadImageResource); a cell size of 0 means the whole
  // image in that direction. Option 1 keeps a second copy for drawing and frame copying.
  CBitItem(int id, int cellWidth = 0, int cellHeight = 0, int option = 0);
  CBitItem(const QPixmap& image, int cellWidth = 0, int cellHeight = 0, int option = 0);

  bool IsValid() const { return !m_bitmap.isNull(); }
  // Copies (or with `stretch` scales) the image from source (sx, sy) to the target; width or
  // height 0 take the image's. False for a null painter.
  bool Draw(QPainter* p, int x, int y, int width, int height, int sx = 0, int sy = 0, bool stretch = false,
            bool centre = false) const;
  bool DrawRect(QPainter* p, const QRect* r, int sx = 0, int sy = 0, bool stretch = false, bool centre = false) const;
  bool GetFrameRect(QRect* r, int frame, bool relative = false, const QPoint* origin = nullptr) const;
  bool DrawFrame(QPainter* p, int frame, bool frameOffset = false, const QPoint* origin = nullptr) const;
  bool HitTest(const QPoint& point, const QPoint* origin = nullptr) const;
  bool RefreshCopy();
  bool CopyFrameFrom(const CBitItem* source, int frame);
  bool GetRect(QRect* r, const QPoint* origin = nullptr) const;

  int GetCellWidth() const { return m_nCellWidth; }
  int GetCellHeight() const { return m_nCellHeight; }
  int GetBitmapWidth() const { return m_bitmap.width(); }
  int GetBitmapHeight() const { return m_bitmap.height(); }
  int GetOption() const { return m_nOption; }
  unsigned GetFrameCount() const { return m_nFrames; }
  bool IsVertical() const { return m_bVertical; }
  const QPixmap& Pixmap() const { return m_nOption ? m_bitmap2 : m_bitmap; }

 private:
  void Init(int cellWidth, int cellHeight);

  unsigned m_nFrames = 0;
  int m_nCellWidth = 0;
  int m_nCellHeight = 0;
  int m_nOption = 0;
  bool m_bVertical = false;
  QPoint m_ptOrigin;
  QPixmap m_bitmap;
  QPixmap m_bitmap2;
};

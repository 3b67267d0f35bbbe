// CBitSlider: a horizontal seek slider painted from two image strips, the played part before
// the thumb and the rest after it, with a CBitWnd thumb. A tooltip shows the media time under
// the mouse. Releasing the mouse button publishes the position under it as the seek request
// theApp.m_nSeekRequest (1..maximum), the slider's only link to the player.
#pragma once

#include <QSlider>
#include <memory>
#include <string>

#include "controls/bitwnd.h"

class CBitItem;

class CBitSlider : public QSlider {
  Q_OBJECT

 public:
  explicit CBitSlider(QWidget* parent = nullptr);
  ~CBitSlider() override;

  // Borrows the two channel strips; the slider becomes one cell of `played` large.
  void SetChannelBitmaps(CBitItem* rest, CBitItem* played);
  // Creates and owns the two strips.
  void LoadChannelBitmaps(int restId, int playedId);
  // Creates the thumb window on `item` (borrowed), once.
  void SetThumb(CBitItem* item);
  void LoadThumb(int id, int cellWidth, int cellHeight);
  void SetThumbOffset(int offset) { m_nThumbOffset = offset; }
  void SetCursor(const QCursor& cursor);
  // The thumb window's place for the current position.
  QRect GetThumbRect() const;
  // The channel: the whole client area.
  QRect GetChannelRect() const { return rect(); }
  // Slider position for a point at client x (0..maximum).
  int PositionAt(int x) const;
  // Media time under client x; nothing when the media is shorter than a second.
  bool TimeAt(int x, std::int64_t* ms) const;
  // Sets the time tip of the slider and the thumb for client x.
  void UpdateTimeTip(int x);
  std::string TipText() const { return m_strTip; }
  CBitWnd* Thumb() const { return m_thumb.get(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceThumb();

  std::unique_ptr<CBitWnd> m_thumb;
  CBitItem* m_pPlayed = nullptr;
  CBitItem* m_pRest = nullptr;
  std::unique_ptr<CBitItem> m_ownPlayed;
  std::unique_ptr<CBitItem> m_ownRest;
  int m_nThumbOffset = 0;
  bool m_bDragging = false;
  std::string m_strTip;
};

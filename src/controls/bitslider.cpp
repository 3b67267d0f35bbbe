/*
 * Turns mouse input into slider positions and paints the channel from two strips. Press, move and
 * release events come from the slider itself or are passed on by the thumb window; PositionAt
 * converts their x into a value, and PlaceThumb moves the thumb to GetThumbRect and requests a
 * repaint. paintEvent splits the strips at that same rectangle, so picture and thumb agree. A drag
 * changes just the slider's value, and the release stores the seek request. Until both strips and
 * a thumb are set, the channel is painted black.
 */
#include "controls/bitslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "controls/bititem.h"
#include "core/quillmere.h"

CBitSlider::CBitSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Value changes made by other code move the thumb too, not just those from the mouse handlers.
  connect(this, &QSlider::valueChanged, this, [this] { PlaceThumb(); });
}

// Defined here because the unique_ptr members need the complete CBitItem type. Members are
// destroyed before the QWidget base, so the thumb has left the child list by the time the base
// deletes its children.
CBitSlider::~CBitSlider() = default;

void CBitSlider::SetChannelBitmaps(CBitItem* rest, CBitItem* played) {
  if (!rest || !played) return;
  m_pRest = rest;
  m_pPlayed = played;
  resize(played->GetCellWidth(), played->GetCellHeight());
  update();
}

void CBitSlider::LoadChannelBitmaps(int restId, int playedId) {
  m_ownRest = std::make_unique<CBitItem>(restId);
  m_ownPlayed = std::make_unique<CBitItem>(playedId);
  // paintEvent reads the raw pointers. A second call has just freed the earlier owned strips, so
  // both pointers must be aimed at the new ones before the next paint.
  m_pRest = m_ownRest.get();
  m_pPlayed = m_ownPlayed.get();
  resize(m_pPlayed->GetBitmapWidth(), m_pPlayed->GetBitmapHeight());
  update();
}

void CBitSlider::SetThumb(CBitItem* item) {
  if (!item || m_thumb) return;
  m_thumb = std::make_unique<CBitWnd>(this);
  m_thumb->SetBitmap(item);
  m_thumb->SetForward(true);  // the slider gets the thumb's mouse input
  m_thumb->show();
  UpdateTimeTip(0);
  // SetBitmap left the thumb at (0, 0), so it is placed after that.
  PlaceThumb();
}

void CBitSlider::LoadThumb(int id, int cellWidth, int cellHeight) {
  if (m_thumb) return;
  m_thumb = std::make_unique<CBitWnd>(this);
  m_thumb->LoadBitmap(id, cellWidth, cellHeight);
  m_thumb->SetForward(true);
  m_thumb->show();
  UpdateTimeTip(0);
  PlaceThumb();
}

void CBitSlider::SetCursor(const QCursor& cursor) {
  setCursor(cursor);
  if (m_thumb) m_thumb->setCursor(cursor);
}

QRect CBitSlider::GetThumbRect() const {
  if (!m_thumb) return {};
  QSize t = m_thumb->size();
  QRect ch = GetChannelRect();
  int range = std::max(1, maximum() - minimum());
  // With values 0..1000, a 200 pixel channel and a 10 pixel thumb, value 500 gives centre 100 and
  // left 95. Value 1000 gives centre 200, and the clamp moves left from 195 to 190, keeping the
  // thumb inside.
  int centre = ch.left() + static_cast<int>(static_cast<std::int64_t>(value() - minimum()) * ch.width() / range);
  int left = std::clamp(centre - t.width() / 2, ch.left(), std::max(ch.left(), ch.right() + 1 - t.width()));
  return QRect(left, m_nThumbOffset, t.width(), t.height());
}

int CBitSlider::PositionAt(int x) const {
  QRect ch = GetChannelRect();
  if (ch.width() <= 0) return minimum();
  // The upper limit is the full width, one past the last pixel, so dragging beyond the right edge
  // reaches maximum().
  std::int64_t offset = std::clamp<std::int64_t>(x - ch.left(), 0, ch.width());
  std::int64_t range = maximum() - minimum();
  // Adding half the width rounds to the nearest position: with 300 pixels and a range of 100,
  // offset 5 gives (500 + 150) / 300 = 2 instead of 1.
  return minimum() + static_cast<int>((offset * range + ch.width() / 2) / ch.width());
}

bool CBitSlider::TimeAt(int x, std::int64_t* ms) const {
  std::int64_t length = theApp.m_nMediaLength;
  QRect ch = GetChannelRect();
  if (length < 1000 || ch.width() <= 0) return false;
  std::int64_t offset = std::clamp<std::int64_t>(x - ch.left(), 0, ch.width());
  // Multiply first: a whole-number division first loses everything for short media.
  *ms = offset * length / ch.width();
  return true;
}

void CBitSlider::UpdateTimeTip(int x) {
  std::int64_t t = 0;
  if (!TimeAt(x, &t)) return;  // the tip keeps its previous text
  m_strTip = theApp.FormatMinSec(static_cast<std::uint64_t>(t));
  QString tip = QString::fromStdString(m_strTip);
  setToolTip(tip);
  if (m_thumb) m_thumb->setToolTip(tip);
}

void CBitSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect c = rect();
  if (!m_thumb || !m_pPlayed || !m_pRest) {
    p.fillRect(c, Qt::black);
    return;
  }
  QRect r = GetThumbRect();
  int e = r.right() + 1;
  // The strips repeat along channels wider than they are, so wide screens are painted too.
  if (e > 0) p.drawTiledPixmap(QRect(0, 0, e, c.height()), m_pPlayed->Pixmap(), QPoint(0, 0));
  int restFrom = r.right() + 1;
  if (restFrom < c.width()) {
    int bw = std::max(1, m_pRest->GetBitmapWidth());
    // The source offset continues the pattern as if it were tiled from x = 0: with a 100 pixel
    // strip and restFrom 250, drawing starts at strip column 50.
    p.drawTiledPixmap(QRect(restFrom, 0, c.width() - restFrom, c.height()), m_pRest->Pixmap(),
                      QPoint(restFrom % bw, 0));
  }
}

void CBitSlider::resizeEvent(QResizeEvent* e) {
  QSlider::resizeEvent(e);
  PlaceThumb();
}

void CBitSlider::PlaceThumb() {
  if (m_thumb) m_thumb->setGeometry(GetThumbRect());
  update();
}

// Accepting the event without acting on it keeps the wheel from changing the value or scrolling a
// parent.
void CBitSlider::wheelEvent(QWheelEvent* e) { e->accept(); }

void CBitSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_bDragging = true;
  setSliderDown(true);
  setValue(PositionAt(static_cast<int>(e->position().x())));
  PlaceThumb();
  e->accept();
}

void CBitSlider::mouseMoveEvent(QMouseEvent* e) {
  int x = static_cast<int>(e->position().x());
  if (m_bDragging) {
    setValue(PositionAt(x));
    PlaceThumb();
  }
  UpdateTimeTip(x);
  if (!m_strTip.empty() && underMouse())
    QToolTip::showText(e->globalPosition().toPoint(), QString::fromStdString(m_strTip), this);
  e->accept();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_bDragging = false;
  setSliderDown(false);
  int x = static_cast<int>(e->position().x());
  int position = PositionAt(x);
  setValue(position);
  // 0 means "no request" to the player, so a release at the very start asks for the start.
  theApp.m_nSeekRequest = std::max(position, 1);
  PlaceThumb();
  UpdateTimeTip(x);
  e->accept();
}

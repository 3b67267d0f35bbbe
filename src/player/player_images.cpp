/*
 * Draws the player's icons, seek-bar strips and slider thumb in code and registers one painter per
 * image number. RegisterPlayerImages pairs each number with a small lambda, which calls DrawGlyph,
 * DrawStrip or DrawThumb and returns a fresh pixmap. The player window refers to the pictures by
 * these numbers when it sets up its buttons and slider, so registration has to come first. A
 * number changed here must change there too.
 */
#include "player/player_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "controls/resource_images.h"

namespace player {
namespace {

// Every value has its own case in DrawGlyph; a new one needs a case there and a row in the icon
// table to become reachable by number.
enum class Glyph { Play, Pause, Stop, Open, Reset, Previous, Next, Speaker, SpeakerOff, Plus, Minus, Status,
                   Download, Progress };

// Coordinates are fractions of the side length, so one drawing serves every size: 0.5 is pixel 8
// in a 16-pixel icon and pixel 16 in a 32-pixel one. lit selects the blue ink instead of the light
// grey.
QPixmap DrawGlyph(Glyph glyph, int size, bool lit) {
  QPixmap pm(size, size);
  // A new pixmap has undefined content, so it is cleared before anything is painted on it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = lit ? QColor(110, 190, 255) : QColor(225, 225, 225);
  p.setPen(QPen(ink, size >= 24 ? 2.0 : 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(ink);
  const qreal s = size;
  // Fills with whatever brush is current. Cases that switch the brush off for an outline must set
  // it back to ink before calling this, or the triangle comes out hollow.
  auto tri = [&](qreal x0, qreal y0, qreal x1, qreal y1, qreal x2, qreal y2) {
    QPainterPath path;
    path.moveTo(x0, y0);
    path.lineTo(x1, y1);
    path.lineTo(x2, y2);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (glyph) {
    case Glyph::Play: tri(s * 0.32, s * 0.22, s * 0.32, s * 0.78, s * 0.78, s * 0.5); break;
    case Glyph::Pause:
      p.drawRect(QRectF(s * 0.28, s * 0.22, s * 0.14, s * 0.56));
      p.drawRect(QRectF(s * 0.58, s * 0.22, s * 0.14, s * 0.56));
      break;
    case Glyph::Stop: p.drawRect(QRectF(s * 0.27, s * 0.27, s * 0.46, s * 0.46)); break;
    case Glyph::Open:
      tri(s * 0.2, s * 0.58, s * 0.8, s * 0.58, s * 0.5, s * 0.22);
      p.drawRect(QRectF(s * 0.2, s * 0.68, s * 0.6, s * 0.1));
      break;
    case Glyph::Reset: {
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
      // Starting at 100 and sweeping 290 degrees ends at 30, which leaves a 70-degree gap; the
      // arrowhead sits at the start, near the top.
      p.drawArc(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56), 100 * 16, 290 * 16);
      p.setBrush(ink);
      tri(s * 0.44, s * 0.12, s * 0.44, s * 0.34, s * 0.6, s * 0.23);
      break;
    }
    case Glyph::Previous:
      p.drawRect(QRectF(s * 0.24, s * 0.25, s * 0.08, s * 0.5));
      tri(s * 0.74, s * 0.25, s * 0.74, s * 0.75, s * 0.34, s * 0.5);
      break;
    case Glyph::Next:
      p.drawRect(QRectF(s * 0.68, s * 0.25, s * 0.08, s * 0.5));
      tri(s * 0.26, s * 0.25, s * 0.26, s * 0.75, s * 0.66, s * 0.5);
      break;
    case Glyph::Speaker:
    case Glyph::SpeakerOff: {
      QPainterPath body;
      body.moveTo(s * 0.18, s * 0.4);
      body.lineTo(s * 0.32, s * 0.4);
      body.lineTo(s * 0.5, s * 0.24);
      body.lineTo(s * 0.5, s * 0.76);
      body.lineTo(s * 0.32, s * 0.6);
      body.lineTo(s * 0.18, s * 0.6);
      body.closeSubpath();
      p.drawPath(body);
      p.setBrush(Qt::NoBrush);
      if (glyph == Glyph::Speaker) {
        // Both waves run from -60 to +60 degrees, so they bulge to the right, away from the
        // speaker body.
        p.drawArc(QRectF(s * 0.42, s * 0.34, s * 0.2, s * 0.32), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.42, s * 0.24, s * 0.34, s * 0.52), -60 * 16, 120 * 16);
      } else {
        // The cross replaces the waves. Its pen width scales with the icon, about 2.2 pixels at
        // size 32.
        p.setPen(QPen(QColor(235, 80, 80), s * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.58, s * 0.36), QPointF(s * 0.82, s * 0.64));
        p.drawLine(QPointF(s * 0.82, s * 0.36), QPointF(s * 0.58, s * 0.64));
      }
      break;
    }
    case Glyph::Plus:
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
      break;
    case Glyph::Minus: p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5)); break;
    case Glyph::Status:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
      p.setBrush(ink);
      tri(s * 0.42, s * 0.33, s * 0.42, s * 0.67, s * 0.68, s * 0.5);
      break;
    case Glyph::Download:
      p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * 0.5, s * 0.6));
      tri(s * 0.3, s * 0.5, s * 0.7, s * 0.5, s * 0.5, s * 0.72);
      p.drawLine(QPointF(s * 0.2, s * 0.85), QPointF(s * 0.8, s * 0.85));
      break;
    case Glyph::Progress:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
      p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.28));
      p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.66, s * 0.58));
      break;
  }
  return pm;
}

// A strip `width` x 15 with a soft vertical shade around `base`.
QPixmap DrawStrip(int width, QColor base) {
  // No clearing is needed here because the gradient fill covers the whole pixmap.
  QPixmap pm(width, 15);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, 15);
  g.setColorAt(0.0, QColor(20, 20, 20));
  g.setColorAt(0.3, base.lighter(130));
  g.setColorAt(0.55, base);
  g.setColorAt(1.0, QColor(20, 20, 20));
  p.fillRect(pm.rect(), g);
  return pm;
}

// Three thumb frames of 6 x 12: normal, under the mouse, pressed.
QPixmap DrawThumb() {
  // The frames lie side by side, 3 x 6 = 18 pixels wide. CPlayerDlg::SetupSlider cuts image 491
  // with the same 6 x 12 cell, so both places must agree.
  QPixmap pm(18, 12);
  pm.fill(Qt::black);
  QPainter p(&pm);
  const QColor faces[3] = {QColor(230, 230, 230), QColor(150, 210, 255), QColor(60, 140, 230)};
  for (int i = 0; i < 3; ++i) {
    // The darker fill leaves a one-pixel border around the face: frame 1 covers x 6 to 11, its
    // face x 7 to 10.
    p.fillRect(QRect(i * 6, 0, 6, 12), faces[i].darker(160));
    p.fillRect(QRect(i * 6 + 1, 1, 4, 10), faces[i]);
  }
  return pm;
}

}  // namespace

void RegisterPlayerImages() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Icon {
    int id;
    Glyph glyph;
    int size;
    bool lit;
  };
  // Where a glyph is listed twice, the two rows differ in lit alone, giving a highlighted and a
  // plain picture of the same size.
  const Icon icons[] = {
      {459, Glyph::Plus, 16, true},       {460, Glyph::Plus, 16, false},
      {462, Glyph::Minus, 16, true},      {463, Glyph::Minus, 16, false},
      {464, Glyph::Download, 24, false},  {466, Glyph::Open, 32, true},
      {467, Glyph::Open, 32, false},      {468, Glyph::Status, 24, false},
      {469, Glyph::Next, 32, false},      {470, Glyph::Next, 32, true},
      {471, Glyph::Play, 32, false},      {473, Glyph::Pause, 32, false},
      {475, Glyph::Previous, 32, false},  {476, Glyph::Previous, 32, true},
      {477, Glyph::Reset, 32, true},      {478, Glyph::Reset, 32, false},
      {479, Glyph::Stop, 32, true},       {480, Glyph::Stop, 32, false},
      {481, Glyph::Progress, 24, false},  {482, Glyph::SpeakerOff, 32, false},
      {483, Glyph::Speaker, 32, false},
  };
  for (const Icon& icon : icons)
    controls::RegisterImage(icon.id, [icon] { return DrawGlyph(icon.glyph, icon.size, icon.lit); });
  controls::RegisterImage(488, [] { return DrawStrip(2005, QColor(40, 120, 220)); });
  controls::RegisterImage(489, [] { return DrawStrip(2002, QColor(80, 80, 80)); });
  controls::RegisterImage(491, [] { return DrawThumb(); });
}

}  // namespace player

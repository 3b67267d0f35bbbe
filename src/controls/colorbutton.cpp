/*
 * Paints a push button entirely by itself from two stored colours. The setters store a colour and
 * request a repaint with update(); paintEvent then fills the face, draws a one-pixel edge in
 * shades of it and puts the caption on top.
 */
#include "controls/colorbutton.h"

#include <QPainter>

#include "controls/colorref.h"
#include "platform/text_codec.h"

using controls::ToColorRef;
using controls::ToQColor;

CMyButton::CMyButton(QWidget* parent) : CMyButton(QString(), parent) {}

CMyButton::CMyButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  // Read once, here: a later palette change does not reach the stored face colour.
  const QColor face = palette().color(QPalette::Button);
  m_crFace = ToColorRef(face);
}

void CMyButton::SetTextColor(COLORREF color) {
  m_crText = color;
  update();
}

void CMyButton::SetFaceColor(COLORREF color) {
  m_crFace = color;
  update();
}

void CMyButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const QColor face = ToQColor(m_crFace);
  p.fillRect(r, face);
  // Raised edge, or sunken while pressed; focus and disabled states look the same.
  const bool sunken = isDown();
  const QColor light = face.lighter(150), dark = face.darker(170);
  p.setPen(sunken ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  // Drawn second, so these lines take the shared top-right and bottom-left corner pixels.
  p.setPen(sunken ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(ToQColor(m_crText));
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(DrawnCaption()));
}

std::string CMyButton::DrawnCaption() const { return platform::Gb18030Prefix(text().toStdString(), 259); }

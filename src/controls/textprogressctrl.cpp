/*
 * Draws a progress bar whose fill and percentage both come from Fraction. SetPos repaints at once,
 * but only when the fill's whole-pixel width changes, while SetShowText and SetWindowText just
 * schedule a paint. paintEvent works the width out afresh and does not rely on the one SetPos
 * stored.
 */
#include "controls/textprogressctrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstring>

#include "controls/colorref.h"

using controls::ToColorRef;
using controls::ToQColor;

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
  const QPalette pal = palette();
  m_crBar = ToColorRef(pal.color(QPalette::Highlight));
  m_crBk = ToColorRef(pal.color(QPalette::Base));
  // By default the text swaps the two bar colours, so it stands out on either part.
  m_crText = ToColorRef(pal.color(QPalette::Highlight));
  m_crTextOnBar = ToColorRef(pal.color(QPalette::Base));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
  m_nMin = lower;
  m_nMax = upper;
}

int CTextProgressCtrl::SetStep(int step) {
  const int old = m_nStep;
  m_nStep = step;
  return old;
}

double CTextProgressCtrl::Fraction() const {
  // An empty range has nothing to fill (and nothing to divide by).
  if (m_nMax == m_nMin) return 0.0;
  // Not limited to 0..1: in the range 0..100, position 150 gives 1.5.
  return static_cast<double>(m_nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin);
}

int CTextProgressCtrl::SetPos(int position) {
  const int old = m_nPos;
  m_nPos = position;
  // Cut to whole pixels: with range 0..1000 and width 500, position 1 gives 0 and position 3 gives
  // 1.
  const int width = static_cast<int>(rect().width() * Fraction());
  if (width != m_nBarWidth) {
    m_nBarWidth = width;
    ++m_nRepaints;
    repaint();
  }
  return old;
}

void CTextProgressCtrl::SetShowText(bool show) {
  if (show != m_bShowText) update();
  m_bShowText = show;
}

void CTextProgressCtrl::SetWindowText(const std::string& text) {
  if (text == m_strText) return;
  m_strText = text;
  setWindowTitle(QString::fromStdString(text));
  update();
}

int CTextProgressCtrl::GetWindowText(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  // One byte is kept for the zero: size 4 takes three bytes of a five-byte text.
  const int n = std::min<int>(size - 1, static_cast<int>(m_strText.size()));
  std::memcpy(buffer, m_strText.data(), static_cast<std::size_t>(n));
  std::memset(buffer + n, 0, static_cast<std::size_t>(size - n));
  return n;
}

std::string CTextProgressCtrl::ShownText() const {
  if (!m_strText.empty()) return m_strText;
  // The cast drops the fraction, so 2 of 3 shows 66%.
  return std::to_string(static_cast<int>(Fraction() * 100.0)) + "%";
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The stored width belongs to the old size and could match the new one by chance, which would
  // suppress a needed repaint.
  m_nBarWidth = -1;
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
  if (m_nMin >= m_nMax) return;
  const QRect client = rect();
  // The clamp keeps both rectangles inside the widget when the position lies outside the range.
  const int filledWidth = std::clamp(static_cast<int>(client.width() * Fraction()), 0, client.width());
  const QRect filled(client.left(), client.top(), filledWidth, client.height());
  const QRect empty(client.left() + filledWidth, client.top(), client.width() - filledWidth, client.height());
  QPainter p(this);
  p.fillRect(filled, ToQColor(m_crBar));
  p.fillRect(empty, ToQColor(m_crBk));
  if (!m_bShowText) return;
  const QString text = QString::fromStdString(ShownText());
  // Both passes centre the text in the full client rectangle, so its two halves meet exactly at
  // the fill's edge; just the clip and pen differ.
  p.setClipRect(filled);
  p.setPen(ToQColor(m_crTextOnBar));
  p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.setClipRect(empty);
  p.setPen(ToQColor(m_crText));
  p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

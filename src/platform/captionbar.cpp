#include "platform/captionbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace platform {

CaptionBar::CaptionBar(QWidget* parent) : QWidget(parent) {
  setObjectName("CaptionBar");
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 3, 8, 3);
  h->setSpacing(8);
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  // The bar's text colour, whatever role a host (a tool bar paints with the button roles)
  // would hand down.
  label_->setForegroundRole(QPalette::WindowText);
  h->addWidget(icon_);
  h->addWidget(label_, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CaptionBar::SetText(const QString& text) { label_->setText(text); }
QString CaptionBar::Text() const { return label_->text(); }

void CaptionBar::SetIcon(const QIcon& icon) { icon_->setPixmap(icon.pixmap(16, 16)); }

void CaptionBar::SetTextColor(const QColor& c) {
  text_ = c;
  QPalette p = label_->palette();
  p.setColor(QPalette::WindowText, c);
  label_->setPalette(p);
  update();
}

void CaptionBar::SetBackgroundColor(const QColor& c) {
  back_ = c;
  update();
}

void CaptionBar::SetFontHeight(int pixels) {
  QFont f = label_->font();
  f.setPixelSize(pixels);
  label_->setFont(f);
}

void CaptionBar::OnDrawBackground(QPainter& painter, const QRect& rect) {
  QLinearGradient g(rect.topLeft(), rect.bottomLeft());
  g.setColorAt(0, back_.lighter(115));
  g.setColorAt(1, back_);
  painter.fillRect(rect, g);
}

void CaptionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  OnDrawBackground(p, rect());
}

}  // namespace platform

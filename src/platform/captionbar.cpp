#include "platform/captionbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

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
  // A long message (a path, a library's own words) wraps onto more lines of the bar: the
  // bar asks for no width of its own, which would make the window wider than the screen.
  label_->setWordWrap(true);
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The bar's text colour, whatever role a host (a tool bar paints with the button roles)
  // would hand down.
  label_->setForegroundRole(QPalette::WindowText);
  h->addWidget(icon_);
  h->addWidget(label_, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CaptionBar::SetText(const QString& text) {
  label_->setText(text);
  updateGeometry();
}

QSize CaptionBar::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // As tall as the text wraps at the bar's width (the label's own guess of a width until it
  // has one).
  if (width() > 0 && layout()->hasHeightForWidth()) hint.setHeight(layout()->totalHeightForWidth(width()));
  return hint;
}

QSize CaptionBar::minimumSizeHint() const { return QSize(QWidget::minimumSizeHint().width(), sizeHint().height()); }

void CaptionBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Another width wraps the text onto another number of lines.
  if (e->size().width() != e->oldSize().width() && sizeHint().height() != height()) updateGeometry();
}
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

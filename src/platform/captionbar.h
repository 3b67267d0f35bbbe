// The caption (message) bar: a strip with an icon and a line of text in chosen colours,
// used for alerts along the bottom of the frame. A text longer than the bar is wide wraps
// onto more lines, the bar as tall as they need.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QLabel;

namespace platform {

class CaptionBar : public QWidget {
  Q_OBJECT

 public:
  explicit CaptionBar(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const;
  void SetIcon(const QIcon& icon);
  void SetTextColor(const QColor& c);
  void SetBackgroundColor(const QColor& c);
  QColor TextColor() const { return text_; }
  QColor BackgroundColor() const { return back_; }
  // Font height in pixels.
  void SetFontHeight(int pixels);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // Draws the bar's background; the default is a soft gradient of the background colour.
  virtual void OnDrawBackground(QPainter& painter, const QRect& rect);
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* icon_;
  QLabel* label_;
  QColor text_{Qt::black};
  QColor back_{Qt::white};
};

}  // namespace platform

// The frame's caption bar: the alert strip along the bottom. It paints one flat colour.
#pragma once

#include <QPainter>

#include "platform/captionbar.h"

class CMyCaptionBar : public platform::CaptionBar {
  Q_OBJECT

 public:
  explicit CMyCaptionBar(QWidget* parent = nullptr) : platform::CaptionBar(parent) {}

 protected:
  void OnDrawBackground(QPainter& painter, const QRect& rect) override { painter.fillRect(rect, BackgroundColor()); }
};

// The in-app browser view (view 503).
#pragma once

#include "platform/view.h"

class CMyHtmlView : public platform::View {
  Q_OBJECT

 public:
  explicit CMyHtmlView(QWidget* parent = nullptr) : platform::View(parent) {}
};

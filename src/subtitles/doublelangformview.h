// The numbered bilingual text view (view 374).
#pragma once

#include "platform/view.h"

class CDoubleLangFormView : public platform::View {
  Q_OBJECT

 public:
  explicit CDoubleLangFormView(QWidget* parent = nullptr) : platform::View(parent) {}
  void RefreshFontIfChanged() {}
  void FillBilingualText() {}
};

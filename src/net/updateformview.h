// The help and resources view (view 424).
#pragma once

#include "platform/view.h"

class CUpdateFormView : public platform::View {
  Q_OBJECT

 public:
  explicit CUpdateFormView(QWidget* parent = nullptr) : platform::View(parent) {}
  void OnActivatePage() {}
  void OnShowHelp() {}
};

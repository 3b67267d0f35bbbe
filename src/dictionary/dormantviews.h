// View classes the frame can create by identifier (422, 32892, 32912) though nothing in the
// program asks for them.
#pragma once

#include "platform/view.h"

class CDictionaryFormView : public platform::View {
  Q_OBJECT

 public:
  explicit CDictionaryFormView(QWidget* parent = nullptr) : platform::View(parent) {}
};

class CHelpView : public platform::View {
  Q_OBJECT

 public:
  explicit CHelpView(QWidget* parent = nullptr) : platform::View(parent) {}
};

class CEscapeDutyView : public platform::View {
  Q_OBJECT

 public:
  explicit CEscapeDutyView(QWidget* parent = nullptr) : platform::View(parent) {}
};

// A view of the frame's client area: a widget that also takes routed commands. The frame
// creates each view on first request and keeps it hidden while another view is active.
#pragma once

#include <QWidget>

#include "platform/command.h"

namespace platform {

class View : public QWidget, public CommandTarget {
  Q_OBJECT

 public:
  explicit View(QWidget* parent = nullptr) : QWidget(parent) {}
  // Runs once, right after the frame has created the view.
  virtual void OnInitialUpdate() {}
};

}  // namespace platform

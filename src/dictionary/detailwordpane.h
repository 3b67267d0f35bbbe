// The dictionary pane (control id 603, docked right).
#pragma once

#include <QDockWidget>

class CDetailWordPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit CDetailWordPane(QWidget* parent = nullptr) : QDockWidget(parent) { setWidget(new QWidget(this)); }
};

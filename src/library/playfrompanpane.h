// The cloud-drive browser pane (control id 605, docked right).
#pragma once

#include <QDockWidget>

class CPlayFromPanPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit CPlayFromPanPane(QWidget* parent = nullptr) : QDockWidget(parent) { setWidget(new QWidget(this)); }
};

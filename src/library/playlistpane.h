// The playlist pane (control id 602, docked left).
#pragma once

#include <QDockWidget>

class CPlayListPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit CPlayListPane(QWidget* parent = nullptr) : QDockWidget(parent) { setWidget(new QWidget(this)); }
  // Gives the tree the application object's text and background colours.
  void ApplyTreeColors() {}
};

// The downloader's small window: one row per task. Made only when the player asks to see the
// downloader and a display is there.
#pragma once

#include <QWidget>
#include <vector>

#include "downloader.h"

class QTableWidget;

namespace qmdl {

class TaskWindow : public QWidget {
 public:
  TaskWindow();
  void Refresh(const std::vector<TaskView>& tasks);

 private:
  QTableWidget* m_table = nullptr;
};

}  // namespace qmdl

/*
 * Draws download tasks in a read-only table of plain text cells. The constructor builds the empty
 * grid once; after that, Refresh takes a full snapshot of the tasks and makes the rows match it by
 * position. No task data is kept outside the cells, so a row belongs to whichever task has that
 * index in the latest snapshot.
 */
#include "task_window.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qmdl {
namespace {

// Counts in steps of 1024, with one decimal for MB and none for KB: 1572864 bytes gives "1.5 MB",
// 2048 gives "2 KB".
QString SizeText(std::uint64_t bytes) {
  if (bytes >= 1024ull * 1024) return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + " MB";
  return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 0) + " KB";
}

// Caption of a task state as the window shows it.
QString StateCaption(TaskState state) {
  switch (state) {
    case TaskState::Queued: return QStringLiteral("等待");
    case TaskState::Downloading: return QStringLiteral("下载中");
    case TaskState::Completed: return QStringLiteral("已完成");
    case TaskState::Stopped: return QStringLiteral("已停止");
    case TaskState::Failed: return QStringLiteral("失败");
    case TaskState::Retrying: return QStringLiteral("重试中");
  }
  // Reached only by a value outside the cases above, which then shows an empty caption.
  return {};
}

}  // namespace

TaskWindow::TaskWindow() {
  setWindowTitle(QStringLiteral("OrvelSoft 下载器"));
  resize(640, 240);
  auto* layout = new QVBoxLayout(this);
  m_table = new QTableWidget(0, 5, this);
  m_table->setHorizontalHeaderLabels({QStringLiteral("文件"), QStringLiteral("大小"), QStringLiteral("进度"),
                                      QStringLiteral("速度"), QStringLiteral("状态")});
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->verticalHeader()->setVisible(false);
  m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(m_table);
}

void TaskWindow::Refresh(const std::vector<TaskView>& tasks) {
  // Shrinking deletes the surplus rows with their items; added rows start without items, which the
  // loop below creates.
  m_table->setRowCount(static_cast<int>(tasks.size()));
  for (int row = 0; row < static_cast<int>(tasks.size()); ++row) {
    const TaskView& t = tasks[static_cast<std::size_t>(row)];
    QString state = StateCaption(t.state);
    if (t.state == TaskState::Failed && !t.error.empty()) state += QStringLiteral(": ") + QString::fromStdString(t.error);
    // The order must match the header labels set in the constructor. A total of 0 shows as a dash.
    const QString cells[] = {
        QString::fromStdString(t.name),
        t.total > 0 ? SizeText(t.total) : QStringLiteral("-"),
        QString::fromStdString(FormatPercent(t.done, t.total, t.complete)) + QStringLiteral("%"),
        t.state == TaskState::Downloading ? SizeText(t.speed) + QStringLiteral("/s") : QStringLiteral("-"),
        state,
    };
    for (int col = 0; col < 5; ++col) {
      QTableWidgetItem* item = m_table->item(row, col);
      if (!item) {
        item = new QTableWidgetItem;
        m_table->setItem(row, col, item);
      }
      // Setting the text only on a difference spares unchanged cells a model update.
      if (item->text() != cells[col]) item->setText(cells[col]);
    }
  }
}

}  // namespace qmdl

/*
 * Shows the stored exercise results in a list and removes the ones the user selects. Reading and
 * deleting are tied together through the application's write queue: a deletion is only queued, and
 * LoadHistory puts itself off until pending writes to the same database have run. Each row carries
 * its database key in a hidden column, which is how a selection becomes a deletion.
 */
#include "practice/exerhistorydlg.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include "core/quillmere.h"
#include "platform/menu_resource.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "practice/exercise_rules.h"

CExerHistoryDlg::CExerHistoryDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("做题履历");
  setObjectName("CExerHistoryDlg");
  setFont(QFont("Noto Sans CJK SC", 14));
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setAllColumnsShowFocus(true);
  m_list->setStyleSheet("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }");
  m_list->setHeaderLabels({"", "媒体名称", "练习时间", "总题数", "正确率(%)"});
  m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  const int widths[] = {0, 600, 250, 100, 100};
  for (int c = 0; c < 5; ++c) m_list->setColumnWidth(c, widths[c]);
  // Column 0 holds the row's key, which OnDeleteHistory reads back; it is hidden but must stay
  // filled.
  m_list->setColumnHidden(0, true);
  // Leaves the right click to the parent, so it arrives in the dialog's contextMenuEvent.
  m_list->setContextMenuPolicy(Qt::NoContextMenu);
}

// When writes are pending, AfterWritesTo answers true and this call ends with an empty list; the
// callback then loads it. The QPointer covers a dialog destroyed in the meantime.
void CExerHistoryDlg::LoadHistory() {
  m_list->clear();
  const std::string db = theApp.m_strExerciseDb;
  // The list shows the history as the writes queued for it (a hand-in, a deletion) leave it.
  if (theApp.AfterWritesTo(db, [dlg = QPointer<CExerHistoryDlg>(this)] {
        if (dlg) dlg->LoadHistory();
      }))
    return;
  for (const practice::HistoryRow& r : practice::LoadHistoryRows(db)) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(r.key));
    item->setText(1, QString::fromStdString(r.mediaName));
    item->setText(2, QString::fromStdString(r.time));
    item->setText(3, QString::fromStdString(r.count));
    item->setText(4, QString::fromStdString(r.score));
  }
}

// The keys are copied out first because LoadHistory destroys the items. Calling it straight after
// queuing is fine, as it waits for the deletion.
void CExerHistoryDlg::OnDeleteHistory() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  StringArray keys;
  for (QTreeWidgetItem* item : selected) keys.push_back(platform::TrimAscii(item->text(0).toStdString()));
  DeleteHistoryRows(keys);
  LoadHistory();
}

void CExerHistoryDlg::DeleteHistoryRow(const std::string& key) { DeleteHistoryRows({key}); }

// The path and the keys are captured by value, since the job runs after this call has returned.
// The completion step is empty: refreshing the list is left to the caller.
void CExerHistoryDlg::DeleteHistoryRows(const std::vector<std::string>& keys) {
  const std::string db = theApp.m_strExerciseDb;
  theApp.Writes().Queue(db, kDeletingText, [db, keys] { practice::DeleteHistoryRows(db, keys); }, [] {});
}

void CExerHistoryDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  m_list->setGeometry(10, 0, width() - 20, height());
}

// The resource gives a menu bar, of which only the first popup is shown. exec() returns once the
// popup closes, and the bar is then released so that menus don't pile up with each right click.
void CExerHistoryDlg::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* bar = platform::BuildMenuFromResource(IDR_HISTORY_MENU, this, [this](unsigned id) {
    if (id == ID_DELETE_HISTORY) OnDeleteHistory();
  });
  if (!bar) return;
  const QList<QAction*> popups = bar->actions();
  if (!popups.isEmpty() && popups.first()->menu()) popups.first()->menu()->exec(e->globalPos());
  bar->deleteLater();
}

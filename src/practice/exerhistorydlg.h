// The exercise history "做题履历" (dialog 414): one row per hand-in, with the media name,
// the time, the number of questions and the percentage right; the context menu deletes the
// selected rows.
#pragma once

#include <QDialog>
#include <string>

#include <vector>

class QTreeWidget;

class CExerHistoryDlg : public QDialog {
  Q_OBJECT

 public:
  enum { IDD = 414, IDC_LIST = 1015, IDR_HISTORY_MENU = 450, ID_DELETE_HISTORY = 33263 };

  explicit CExerHistoryDlg(QWidget* parent = nullptr);

  // Refills the list from the practice database, once the writes queued for it have run.
  void LoadHistory();
  // Deletes the selected rows (on the write worker), then loads the list again; nothing
  // without a selection.
  void OnDeleteHistory();
  void DeleteHistoryRow(const std::string& key);
  static constexpr const char* kDeletingText = "正在删除做题记录……";

  QTreeWidget* m_list = nullptr;  // 1015

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void DeleteHistoryRows(const std::vector<std::string>& keys);
};

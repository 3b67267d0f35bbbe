// CPlayerPane: the docking pane "播放器窗口" of the main frame (pane id 604). It hosts the
// player window m_dlgPlayer and keeps it the size of the pane once start-up has laid out the
// panes (before that the window keeps 500 x 500). The pane shows no context menu.
#pragma once

#include <QDockWidget>

#include "player/playerdlg.h"

class CPlayerPane : public QDockWidget {
  Q_OBJECT

 public:
  static constexpr int kPaneId = 604;
  static constexpr const char* kTitle = "播放器窗口";

  explicit CPlayerPane(QWidget* parent = nullptr);
  ~CPlayerPane() override;

  // Lays the player window out for a client size (the pane's size handler).
  void OnSize(int cx, int cy);
  // The pane's client area (the player window's parent while docked).
  QWidget* Client() const { return m_client; }

  // Declared after m_client so the window it hosts goes first.
 private:
  QWidget* m_client;

 public:
  CPlayerDlg m_dlgPlayer;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
};

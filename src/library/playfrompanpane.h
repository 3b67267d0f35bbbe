// The cloud-drive pane "网盘浏览器" (control id 605, docked right): a navigation toolbar, an
// address box whose drop-down lists the visited addresses with their page titles (newest
// first, kept in the key/record table "PanAdressTable"), and the browser view that turns
// download links into download-and-play requests.
#pragma once

#include <QComboBox>
#include <QDockWidget>
#include <functional>
#include <memory>
#include <string>

#include "library/browser_host.h"
#include "platform/command.h"
#include "platform/window_timers.h"

class CNavigateToolBar;
class CPanHtmlView;

// The address box: tells the pane when its list opens and closes.
class CPanAddressCombo : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  void hidePopup() override;
  std::function<void()> onDropDown, onCloseUp;
};

class CPlayFromPanPane : public QDockWidget, public platform::CommandTarget, public platform::WindowTimers {
  Q_OBJECT

 public:
  static constexpr unsigned kToolBarId = 131;
  static constexpr int kViewId = 33244, kHiddenViewId = 2073, kAddressBoxId = 33245;
  // More records than this (100) and the oldest 50 go when the list opens.
  static constexpr std::size_t kMaxHistoryCells = 600;

  explicit CPlayFromPanPane(QWidget* parent = nullptr);
  ~CPlayFromPanPane() override;
  // The frame's side, lent to both views.
  void SetHost(std::unique_ptr<BrowserHost> host);

  void AdjustLayout();
  // The list opens: the history records, newest first; then the oldest 50 of more than 100 go.
  void OnDropDownAddress();
  void OnCloseUpAddress();  // starts timer 300
  // Enter in the box.
  void OnEnterAddress();
  // The shared steps of opening the box's text; true when an address was opened.
  bool OpenAddressFromBox();
  void OnTimer(int id) override;  // 300 open from the list, 400 save the title once loaded
  void OnMaximizePane();          // 4040

  CPanHtmlView* m_wndView = nullptr;
  CPanHtmlView* m_wndHiddenView = nullptr;
  CNavigateToolBar* m_wndToolBar = nullptr;
  CPanAddressCombo* m_wndAddressCombo = nullptr;
  std::string m_strAddress;
  std::string m_strLastEntered;
  std::string m_strLastNavigated;
  // Where posts to the frame go; the main frame when null.
  QObject* m_pCommandTarget = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  // The first showing opens the start page.
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* m_pContent = nullptr;
  std::unique_ptr<BrowserHost> m_pHost;
};

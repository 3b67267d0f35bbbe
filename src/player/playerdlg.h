// CPlayerDlg: the player window. It fills the player pane and owns the program's main media
// player (m_player), bound to its video surface. Docked it shows only the video; a double
// click makes the window itself a full-screen top-level window (the native video surface
// goes along, so the engine keeps drawing), where a skinned control bar appears along the
// bottom edge when the mouse comes near it. A click pauses or resumes, Space, Left and Right
// act as keys, Esc or another double click come back.
//
// The window plays nothing itself: play, pause, stop, reset, previous and next, volume, seek
// and mini style go to the main frame as string commands (WM_FRAME_COMMAND), and the frame
// drives the player. Only the ten-second jumps, muting, track choice and subtitle files act
// on the player directly.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/btnst.h"
#include "controls/bitslider.h"
#include "platform/window_timers.h"
#include "player/player_host.h"
#include "player/video_surface.h"
#include "player/vlcplayer.h"

class CBitItem;

class CPlayerDlg : public QWidget, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CPlayerDlg(QWidget* parent = nullptr);
  ~CPlayerDlg() override;

  // ---- Called by the frame ----
  // Opens a local file into the main player (does not play). False, with the message
  // "播放文件不存在！", when the file does not exist.
  bool OpenMedia(const std::string& utf8Path);
  void HideControls();
  void ShowFullScreenControls();
  void OnPlayPrevious();
  void OnPlayNext();
  void OnForward10s();
  void OnBackward10s();  // never before the start
  // Overlay subtitle files (both languages, foreign only, Chinese only).
  void OnSubtitleBilingual();
  void OnSubtitleForeign();
  void OnSubtitleChinese();

  // ---- Full screen ----
  bool IsFullScreen() const { return m_bFullScreenMode; }
  // Timers 300, 400 and 500 (hide count-down, pointer watch, the bar's labels and seek) run
  // from entering full screen until, back in the pane, they have nothing left to watch.
  void StartFullScreenWatch();
  bool FullScreenWatchIdle() const;
  void EnterFullScreen();
  void LeaveFullScreen();
  void ToggleFullScreen();

  // ---- Commands of the buttons and the pop-up menu ----
  void OnCommand(int id);
  // Enabled and ticked state of a pop-up menu item.
  struct CommandState {
    bool enabled = true;
    bool checked = false;
  };
  CommandState QueryCommandState(int id) const;
  void OnPlayPause();
  void OnStop();
  void OnReset();
  void OnMute();
  void OnVolumeUp();
  void OnVolumeDown();
  void OnOpenLocalMedia();
  void OnOpenNetMedia();
  void OnPlayOrder(int order);
  void OnMiniMode();
  void OnOpenDownloader();

  // ---- Mouse, in screen coordinates (the event filters call these) ----
  void OnVideoLeftDown(const QPoint& globalPos);
  void OnVideoDoubleClick(const QPoint& globalPos);
  void OnRightButtonUp(const QPoint& globalPos);
  void OnMouseMoved(const QPoint& globalPos);
  // Space, Left, Right and Esc; true when the key was handled (and so must go no further).
  bool HandleKey(int key);
  // True when a key pressed with the focus on `focus` is one this window acts on itself
  // (Space, Left, Right): the focus lies in this window. Esc is left out: here it only
  // leaves full screen, where the frame's Esc does nothing.
  bool TakesKey(const QWidget* focus, int key) const;

  // Timer steps (public so that tests can run them directly).
  void OnTimer(int id) override;

  // ---- Hooks ----
  // Picks media files for "open local media"; the default shows a file dialog. Empty: cancelled.
  static std::function<std::vector<std::string>(QWidget* owner, const std::string& startFolder)> s_pickMediaFiles;
  // Shows the pop-up menu at a screen position; set by the pop-up menu's builder.
  std::function<void(const QPoint&)> m_onContextMenu;
  // Where commands go; null: theApp.m_pMainWnd.
  void SetCommandTarget(QObject* target) { m_pCommandTarget = target; }
  // The frame's side beyond its commands (the pop-up menu uses it); null: none.
  void SetHost(std::unique_ptr<PlayerHost> host) { m_pHost = std::move(host); }
  PlayerHost* Host() const { return m_pHost.get(); }

  // ---- Members the frame, the views and the tests use ----
  QPoint m_ptCursor;
  QPoint m_ptLastCursor;
  int m_nClientCx = 0;
  int m_nClientCy = 0;
  CVlcPlayer m_player;
  int m_bDoubleClick = 0;
  CVideoSurface* m_staticVideo = nullptr;
  int m_nHideCountdown = 5;
  std::string m_strCommand;
  QWidget* m_pOldParent = nullptr;
  CBitItem* m_pThumbItem = nullptr;
  CBitItem* m_pPlayedItem = nullptr;
  CBitItem* m_pRestItem = nullptr;
  CBitSlider* m_sliderSeek = nullptr;
  QWidget* m_staticStatus = nullptr;
  CButtonST* m_btnPlayPause = nullptr;
  CButtonST* m_btnOpen = nullptr;
  CButtonST* m_btnStop = nullptr;
  CButtonST* m_btnSpare = nullptr;
  CButtonST* m_btnReset = nullptr;
  CButtonST* m_btnMute = nullptr;
  CButtonST* m_btnVolumeUp = nullptr;
  CButtonST* m_btnVolumeDown = nullptr;
  CButtonST* m_btnStatus = nullptr;
  CButtonST* m_btnDownloadInfo = nullptr;
  CButtonST* m_btnProgress = nullptr;
  CButtonST* m_btnPrevious = nullptr;
  CButtonST* m_btnNext = nullptr;
  // The buttons by control id.
  CButtonST* Button(int id) const;
  // The full-screen control bar's widgets (slider, band, buttons).
  std::vector<QWidget*> ControlBarWidgets() const;

 signals:
  // Entered (true) or left (false) full screen; the pane puts the window back in place.
  void FullScreenChanged(bool fullScreen);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void OnInitDialog();
  void SetupSlider();
  void PostCommand(const std::string& keyword);
  // Pause while the engine plays, play while it is paused (a click or Space on the video).
  void PostPlayPauseToggle();
  void PostControlsVisible();
  void LoadOverlay(const std::string& ansiPath, int mode);
  bool MediaSet() const;
  bool DownloadReady() const;
  bool ClickAllowed(const QPoint& globalPos) const;
  int ScreenHeight() const;
  void Place(QWidget* w, int x, int y, int cx, int cy);

  bool m_bFullScreenMode = false;
  QRect m_rcDocked;
  QObject* m_pCommandTarget = nullptr;
  std::unique_ptr<PlayerHost> m_pHost;
};

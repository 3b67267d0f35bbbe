// CVideoSurface: a window the media engine draws video into. It is a native X window of its
// own, black wherever no video covers it. Qt may replace that X window later (a window that
// gains a web view is re-created for GPU composition); the surface announces every new
// window, and a player bound to it hands the engine the current one (CVlcPlayer::SetHwnd).
#pragma once

#include <QWidget>
#include <cstdint>

class CVideoSurface : public QWidget {
  Q_OBJECT

 public:
  explicit CVideoSurface(QWidget* parent = nullptr);

  // The X window the engine should draw into now; 0 while there is none, and always under a
  // platform without X windows (offscreen). Creates the native window when it is missing.
  std::uint32_t CurrentXWindow();

 signals:
  // The surface has a (new) native window: Qt created or re-created it, or it was shown.
  void NativeWindowChanged();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

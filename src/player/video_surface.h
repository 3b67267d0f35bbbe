// CVideoSurface: a window the media engine draws video into. It is a native X window that
// Qt never paints: the engine's pictures are never painted over, and the X server fills it
// with black wherever and whenever nothing else is drawn there (no old picture of what lay
// there before stays on screen). Qt may replace that X window later (a window that is
// re-created takes its native children along); the surface says when its window is about to
// go and when a new one is there, and a player bound to it lets the engine leave the old
// window before it is destroyed and hands it the new one (CVlcPlayer::SetHwnd).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

class QWindow;

class CVideoSurface : public QWidget {
  Q_OBJECT

 public:
  explicit CVideoSurface(QWidget* parent = nullptr);

  // The X window the engine should draw into now; 0 while there is none, and always under a
  // platform without X windows (offscreen). Creates the native window when it is missing.
  std::uint32_t CurrentXWindow();
  // Makes the whole surface black again (the last picture of a stopped video goes).
  void Clear();

  // Qt draws nothing here.
  QPaintEngine* paintEngine() const override { return nullptr; }

 signals:
  // The surface's X window is about to be destroyed (it still exists while this is sent).
  void NativeWindowGoing();
  // The surface has a (new) native window: Qt created or re-created it, or it was shown.
  void NativeWindowChanged();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  // Black background of a new native window, and a watch on it for the moment it goes.
  void TakeWindow();
  QPointer<QWindow> m_watched;
  std::uint32_t m_prepared = 0;  // the X window last given its black background
};

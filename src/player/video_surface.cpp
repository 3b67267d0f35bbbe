#include "player/video_surface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QWindow>

CVideoSurface::CVideoSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

std::uint32_t CVideoSurface::CurrentXWindow() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  const auto xid = static_cast<std::uint32_t>(winId());
  WatchWindow();
  return xid;
}

void CVideoSurface::WatchWindow() {
  QWindow* window = windowHandle();
  if (!window || window == m_watched) return;
  if (m_watched) m_watched->removeEventFilter(this);
  m_watched = window;
  window->installEventFilter(this);
}

bool CVideoSurface::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // A window id of 0 is the old window gone; the new one follows with its own event.
  if ((e->type() == QEvent::WinIdChange && internalWinId()) || e->type() == QEvent::Show) {
    WatchWindow();
    emit NativeWindowChanged();
  }
  return handled;
}

bool CVideoSurface::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_watched && e->type() == QEvent::PlatformSurface &&
      static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
    emit NativeWindowGoing();
  return QWidget::eventFilter(watched, e);
}

void CVideoSurface::paintEvent(QPaintEvent*) {
  // The engine draws in the same X window; what it does not cover is black, never an old
  // picture of what lay there before.
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

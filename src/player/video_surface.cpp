#include "player/video_surface.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

namespace {

xcb_connection_t* XConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

CVideoSurface::CVideoSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  // Painted by the engine and the X server only: a picture Qt drew into the same window
  // would cover the engine's (a paused video would turn black).
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

std::uint32_t CVideoSurface::CurrentXWindow() {
  if (!XConnection()) return 0;
  const auto xid = static_cast<std::uint32_t>(winId());
  TakeWindow();
  return xid;
}

void CVideoSurface::Clear() {
  xcb_connection_t* c = XConnection();
  if (!c || !internalWinId()) return;
  xcb_clear_area(c, 0, static_cast<xcb_window_t>(internalWinId()), 0, 0, 0, 0);
  xcb_flush(c);
}

void CVideoSurface::TakeWindow() {
  if (QWindow* window = windowHandle(); window && window != m_watched) {
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = window;
    window->installEventFilter(this);
  }
  xcb_connection_t* c = XConnection();
  const auto xid = static_cast<std::uint32_t>(internalWinId());
  if (!c || !xid || xid == m_prepared) return;
  m_prepared = xid;
  // Qt makes its windows without a background; the X server fills this one with black.
  const std::uint32_t black = xcb_setup_roots_iterator(xcb_get_setup(c)).data->black_pixel;
  xcb_change_window_attributes(c, xid, XCB_CW_BACK_PIXEL, &black);
  xcb_clear_area(c, 0, xid, 0, 0, 0, 0);
  xcb_flush(c);
}

bool CVideoSurface::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // A window id of 0 is the old window gone; the new one follows with its own event.
  if ((e->type() == QEvent::WinIdChange && internalWinId()) || e->type() == QEvent::Show) {
    TakeWindow();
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

void CVideoSurface::paintEvent(QPaintEvent*) {}

#include "player/video_surface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

CVideoSurface::CVideoSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

std::uint32_t CVideoSurface::CurrentXWindow() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  return static_cast<std::uint32_t>(winId());
}

bool CVideoSurface::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // A window id of 0 is the old window going away; the new one follows with its own event.
  if ((e->type() == QEvent::WinIdChange && internalWinId()) || e->type() == QEvent::Show) emit NativeWindowChanged();
  return handled;
}

void CVideoSurface::paintEvent(QPaintEvent*) {
  // The engine draws in the same X window; what it does not cover is black, never an old
  // picture of what lay there before.
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

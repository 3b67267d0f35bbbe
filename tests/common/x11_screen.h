// What a learner sees on the X server: the picture in a widget's place on the screen, and
// whether the media engine has opened a top-level window of its own.
#pragma once

#include <QGuiApplication>
#include <algorithm>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "common/test_support.h"

namespace qmtest {

// The screen's picture where the widget lies, whoever drew it (Qt, the engine, or nobody).
inline QImage GrabScreenArea(QWidget* w) {
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), w->width(), w->height()).toImage();
}

// Resizes a top-level window as the learner does by its edge, to `width` pixels or as narrow
// as it goes (its least width follows what its bars show); whether it took that width. Under
// a window manager the window takes its size when the manager has placed it.
inline bool ResizeWindowTo(QWidget* w, int width, int ms = 5000);

// Drags the left edge of a pane docked on a window's right by `dx` pixels with the mouse, as
// the learner does, in four steps; `step` (1 to 4) is called after each. Each step waits until
// the window has taken the one before: a press that comes before the window knows the pointer
// is over the edge starts no drag. False when the pointer never showed the edge's cursor.
inline bool DragPaneEdge(QWidget* window, QWidget* pane, int dx, const std::function<void(int)>& step = {});

// The window tree of an X display as xwininfo lists it (the test's own display when empty).
inline std::string WindowTree(const std::string& display = {}) {
  const std::string cmd = (display.empty() ? std::string() : "DISPLAY=" + display + " ") + "xwininfo -root -tree 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The size of an X window of the test's display, as xwininfo gives it; empty when unknown.
inline QSize XWindowSize(unsigned long id) {
  const std::string cmd = "xwininfo -id " + std::to_string(id) + " 2>/dev/null";
  int width = -1, height = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, p)) {
      std::sscanf(line, " Width: %d", &width);
      std::sscanf(line, " Height: %d", &height);
    }
    pclose(p);
  }
  return width < 0 || height < 0 ? QSize() : QSize(width, height);
}

// True when a window of the media engine's own is on the display: the engine opens one when
// the window it was given to draw into no longer exists.
inline bool EngineWindowShown(const std::string& display = {}) {
  const std::string tree = WindowTree(display);
  return tree.find("\"VLC media player\"") != std::string::npos || tree.find("(\"vlc\" ") != std::string::npos;
}

inline bool ResizeWindowTo(QWidget* w, int width, int ms) {
  // A maximised window is restored first, as the learner does before dragging its edge.
  if (w->isMaximized()) {
    w->showNormal();
    RunUntil([&] { return !w->isMaximized(); }, ms);
  }
  w->resize(width, w->height());
  return RunUntil([&] { return w->width() == std::max(width, w->minimumSizeHint().width()); }, ms);
}

inline bool DragPaneEdge(QWidget* window, QWidget* pane, int dx, const std::function<void(int)>& step) {
  const QPoint edge = pane->mapToGlobal(QPoint(-3, pane->height() / 2));
  auto xdotool = [](const QStringList& args) { return QProcess::execute("xdotool", args); };
  if (xdotool({"mousemove", QString::number(edge.x()), QString::number(edge.y())}) != 0) return false;
  if (!RunUntil([&] { return window->cursor().shape() == Qt::SplitHCursor; }, 3000)) return false;
  xdotool({"mousedown", "1"});
  RunUntil([] { return QGuiApplication::mouseButtons() != Qt::NoButton; }, 3000);
  const int before = pane->width();
  for (int i = 1; i <= 4; ++i) {
    xdotool({"mousemove", QString::number(edge.x() + dx * i / 4), QString::number(edge.y())});
    RunUntil([&] { return std::abs(pane->width() - (before - dx * i / 4)) <= 2; }, 3000);
    if (step) step(i);
  }
  xdotool({"mouseup", "1"});
  RunUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 3000);
  ProcessEvents(100);
  return true;
}

}  // namespace qmtest

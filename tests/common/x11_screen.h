// What a learner sees on the X server: the picture in a widget's place on the screen, and
// whether the media engine has opened a top-level window of its own.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <string>

namespace qmtest {

// The screen's picture where the widget lies, whoever drew it (Qt, the engine, or nobody).
inline QImage GrabScreenArea(QWidget* w) {
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), w->width(), w->height()).toImage();
}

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

}  // namespace qmtest

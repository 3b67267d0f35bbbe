// An X server of a test's own, in a process of its own: other windows can neither cover the
// program's nor take the pointer's clicks, and its screen size and window manager are the
// test's. The built program runs on it as a process of its own (Spawn).
//
// Include it last: Xlib's macros (KeyPress, Status, ...) would clash with Qt's names.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace qmtest {

class PrivateXServer {
 public:
  // `screen`: the screen's size ("1600x1000"). `windowManager`: an openbox runs on it, as on
  // a learner's desktop (it maximises, decorates and restores the program's windows).
  explicit PrivateXServer(const std::string& screen = "1600x1000", bool windowManager = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen + "x24", "-nolisten", "tcp"},
                  EnvironmentWith({}), "/dev/null");
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    m_name = ":" + number;
    m_display = XOpenDisplay(m_name.c_str());
    if (m_display && windowManager) {
      m_wm = Spawn({"openbox"}, EnvironmentWith({{"DISPLAY", m_name}}), "/dev/null");
      WaitFor([&] { return HasWindowManager(); }, 10000, 50);
    }
  }
  ~PrivateXServer() {
    if (m_wm > 0) {
      kill(m_wm, SIGTERM);
      waitpid(m_wm, nullptr, 0);
    }
    if (m_display) XCloseDisplay(m_display);
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Display* display() const { return m_display; }
  const std::string& name() const { return m_name; }

  // xdotool on this server.
  bool Do(const std::string& args) const { return std::system(("DISPLAY=" + m_name + " xdotool " + args).c_str()) == 0; }

  struct Area {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };

  // The program's main window: a shown top-level of that process, as large as a frame.
  Area MainWindowOf(pid_t pid) const {
    Window root = DefaultRootWindow(m_display), parent, *children = nullptr;
    unsigned n = 0;
    Area found;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n; ++i) {
      const Area a = Place(children[i]);
      if (a.window && a.width >= 800 && PidOf(children[i]) == pid) found = a;
    }
    if (children) XFree(children);
    return found;
  }

  // The program's main window as it made it: under a window manager a child of the
  // manager's frame; its place is that of its own area, without the frame.
  Area ClientWindowOf(pid_t pid) const {
    Area found;
    std::function<void(Window)> visit = [&](Window w) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_display, w, &root, &parent, &children, &n)) return;
      for (unsigned i = 0; i < n && !found.window; ++i) {
        const Area a = Place(children[i]);
        if (!a.window) continue;
        if (a.width >= 800 && PidOf(children[i]) == pid)
          found = a;
        else
          visit(children[i]);
      }
      if (children) XFree(children);
    };
    visit(DefaultRootWindow(m_display));
    return found;
  }

  // True when a window manager names its check window on the root and that window exists.
  bool HasWindowManager() const {
    const std::vector<long> named = Cardinals(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !named.empty() && !Cardinals(static_cast<Window>(named[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  }
  // The work area the window manager leaves windows (the whole screen without one).
  QRect WorkArea() const {
    const std::vector<long> v = Cardinals(DefaultRootWindow(m_display), "_NET_WORKAREA", XA_CARDINAL);
    if (v.size() >= 4) return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    const Screen* s = DefaultScreenOfDisplay(m_display);
    return QRect(0, 0, WidthOfScreen(s), HeightOfScreen(s));
  }
  // What the window manager draws around a window: left, right, top, bottom.
  QMargins FrameExtents(Window w) const {
    const std::vector<long> v = Cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    return v.size() >= 4 ? QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])) : QMargins();
  }
  // A window as the learner sees it, the manager's frame included.
  QRect FrameOf(const Area& client) const {
    return QRect(client.x, client.y, client.width, client.height).marginsAdded(FrameExtents(client.window));
  }
  bool Maximized(Window w) const {
    const std::vector<long> v = Cardinals(w, "_NET_WM_STATE", XA_ATOM);
    const long vert = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    return std::find(v.begin(), v.end(), vert) != v.end();
  }
  // Asks the window manager to maximise the window or restore it, as its title bar's double
  // click does.
  void SetMaximized(Window w, bool maximized) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = maximized ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(m_display);
  }

  // The deepest shown window inside `top` of at least 200 x 200: the player's video surface,
  // the one native window at the end of the player pane's chain.
  Area DeepestInside(Window top) const {
    Area best;
    int bestDepth = -1;
    std::function<void(Window, int)> visit = [&](Window w, int depth) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_display, w, &root, &parent, &children, &n)) return;
      for (unsigned i = 0; i < n; ++i) {
        const Area a = Place(children[i]);
        if (!a.window) continue;
        if (a.width >= 200 && a.height >= 200 && depth + 1 > bestDepth) {
          best = a;
          bestDepth = depth + 1;
        }
        visit(children[i], depth + 1);
      }
      if (children) XFree(children);
    };
    visit(top, 0);
    return best;
  }

  // The program's shown top-level windows other than `frame`: its menus and tool windows.
  std::vector<Area> OtherTopLevelsOf(pid_t pid, Window frame) const {
    Window root = DefaultRootWindow(m_display), parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Area> found;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n; ++i) {
      const Area a = Place(children[i]);
      if (a.window && a.window != frame && PidOf(children[i]) == pid) found.push_back(a);
    }
    if (children) XFree(children);
    return found;
  }

  // Whether the keyboard's focus is on `w` or a window inside it.
  bool HasFocus(Window w) const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    for (Window at = focus; at != 0 && at != PointerRoot;) {
      if (at == w) return true;
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_display, at, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == root) return false;
      at = parent;
    }
    return false;
  }

  // Waits until the area shows the same picture for `quietMs` (times the scale: a slow build
  // paints its next step later) on end.
  bool WaitUntilSettled(const Area& a, int quietMs, int limitMs) const {
    QImage last = Grab(a);
    auto since = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
          QImage now = Grab(a);
          if (now != last) {
            last = std::move(now);
            since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs) * TimeScale();
        },
        limitMs, 100);
  }

  // What the screen shows in the area.
  QImage Grab(const Area& a) const {
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), a.x, a.y, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) out.setPixel(x, y, 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFFu));
    XDestroyImage(image);
    return out;
  }

  // Waits until the client of `w` has read every event the server sent it before this call:
  // it answers a _NET_WM_PING by sending it back to the root window (to the clients that
  // watch the root's structure) in the order of its events, as Qt does. A client busy
  // meanwhile reads a burst of configure events as the last one alone: a test that moves a
  // window and at once maximises it would leave the move unseen.
  bool Ping(Window w, int ms = 10000) const {
    const Window root = DefaultRootWindow(m_display);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(m_display, root, &attr)) return false;
    XSelectInput(m_display, root, attr.your_event_mask | StructureNotifyMask);
    const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
    static long pings = 0;
    const long stamp = ++pings;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(m_display, w, False, NoEventMask, &e);
    XFlush(m_display);
    return WaitFor(
        [&] {
          XEvent reply;
          while (XCheckTypedWindowEvent(m_display, root, ClientMessage, &reply))
            if (reply.xclient.message_type == protocols && reply.xclient.data.l[0] == static_cast<long>(ping) &&
                reply.xclient.data.l[1] == stamp)
              return true;
          return false;
        },
        ms, 20);
  }

  // Closes the window the way a window manager's close button does.
  void Close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, w, False, NoEventMask, &e);
    XFlush(m_display);
  }

 private:
  Area Place(Window w) const {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(m_display, w, &attr) || attr.map_state != IsViewable) return {};
    Window child;
    Area a;
    a.window = w;
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &a.x, &a.y, &child);
    a.width = attr.width;
    a.height = attr.height;
    return a;
  }
  long PidOf(Window w) const {
    const std::vector<long> v = Cardinals(w, "_NET_WM_PID", XA_CARDINAL);
    return v.size() == 1 ? v[0] : -1;
  }
  // A property of 32-bit items (Xlib hands them over as longs).
  std::vector<long> Cardinals(Window w, const char* name, Atom kind) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, name, False), 0, 64, False, kind, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return out;
  }

  pid_t m_pid = -1;
  pid_t m_wm = -1;
  std::string m_name;
  Display* m_display = nullptr;
};

}  // namespace qmtest

#include "player/video_surface.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdlib>

#include "platform/window_system.h"

namespace video_surface {

namespace {

QRect Scaled(const QRect& r, double ratio) {
  const int left = static_cast<int>(std::lround(r.left() * ratio));
  const int top = static_cast<int>(std::lround(r.top() * ratio));
  const int right = static_cast<int>(std::lround((r.left() + r.width()) * ratio));
  const int bottom = static_cast<int>(std::lround((r.top() + r.height()) * ratio));
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

Placement Place(const QRect& surface, const QRect& visible, bool isVisible, double ratio) {
  Placement p;
  const QRect shown = visible & surface;
  if (!isVisible || shown.isEmpty() || surface.isEmpty()) return p;
  p.shown = true;
  p.clip = Scaled(shown, ratio);
  const QRect whole = Scaled(surface, ratio);
  p.video = whole.translated(-p.clip.topLeft());
  // X has no window of size 0: a sliver that rounds away stays one pixel.
  p.clip.setSize(p.clip.size().expandedTo(QSize(1, 1)));
  p.video.setSize(p.video.size().expandedTo(QSize(1, 1)));
  return p;
}

}  // namespace video_surface

namespace {

using platform::XConnection;
using platform::XScreen;

// A window that is black wherever nothing is drawn, takes no input (events go on to the
// window below it, Qt's) and that no window manager takes charge of.
std::uint32_t MakeBlackWindow(xcb_connection_t* c, std::uint32_t parent) {
  xcb_screen_t* screen = XScreen(c);
  const std::uint32_t id = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, 0, 1, 0};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  return id;
}

void Configure(xcb_connection_t* c, std::uint32_t window, const QRect& r) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(r.x()), static_cast<std::uint32_t>(r.y()),
                                  static_cast<std::uint32_t>(r.width()), static_cast<std::uint32_t>(r.height())};
  xcb_configure_window(c, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

// The top-level's X window when Qt has made it; asking for it never makes one.
std::uint32_t TopLevelXWindow(QWidget* top) {
  QWindow* handle = top ? top->windowHandle() : nullptr;
  return handle && handle->handle() ? static_cast<std::uint32_t>(handle->winId()) : 0;
}

bool Moves(QEvent::Type t) {
  return t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide;
}

}  // namespace

CVideoSurface::CVideoSurface(QWidget* parent) : QWidget(parent) {
  // Painted by the engine and the X server only.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  if (xcb_connection_t* c = XConnection()) {
    m_clip = MakeBlackWindow(c, XScreen(c)->root);
    m_video = MakeBlackWindow(c, m_clip);
    // Above the engine's window a window that only takes the pointer and passes it on: the
    // engine selects pointer motion on the window it is given, and X would hand motion over
    // the video to the engine alone instead of on to Qt.
    m_input = xcb_generate_id(c);
    const std::uint32_t noEvents = 0;
    xcb_create_window(c, 0, m_input, m_clip, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &noEvents);
    xcb_map_window(c, m_video);
    xcb_map_window(c, m_input);
    xcb_flush(c);
  }
  WatchAncestors();
}

CVideoSurface::~CVideoSurface() {
  if (!m_clip) return;
  emit NativeWindowGoing();
  if (xcb_connection_t* c = XConnection()) {
    xcb_destroy_window(c, m_clip);
    xcb_flush(c);
  }
}

std::uint32_t CVideoSurface::CurrentXWindow() { return m_video; }

void CVideoSurface::Clear() {
  xcb_connection_t* c = XConnection();
  if (!c || !m_video) return;
  WakeAndDropStill();
  xcb_clear_area(c, 0, m_video, 0, 0, 0, 0);
  xcb_flush(c);
}

void CVideoSurface::Rest() {
  xcb_connection_t* c = XConnection();
  if (!c || !m_video || m_resting || !m_host || !m_placed.shown) return;
  const QRect video = m_placed.video;
  xcb_screen_t* screen = XScreen(c);
  // The picture as shown, the engine's own window inside ours included, copied within the
  // X server.
  const std::uint32_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, pixmap, m_video, static_cast<std::uint16_t>(video.width()),
                    static_cast<std::uint16_t>(video.height()));
  const std::uint32_t gc = xcb_generate_id(c);
  const std::uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE, &inferiors);
  xcb_copy_area(c, m_video, pixmap, gc, 0, 0, 0, 0, static_cast<std::uint16_t>(video.width()),
                static_cast<std::uint16_t>(video.height()));
  xcb_free_gc(c, gc);
  if (!m_still) {
    m_still = MakeBlackWindow(c, m_clip);
    // Under the pointer's window, which stays on top.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, m_input, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  xcb_change_window_attributes(c, m_still, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_free_pixmap(c, pixmap);  // the window keeps it as long as it needs it
  Configure(c, m_still, video);
  xcb_clear_area(c, 0, m_still, 0, 0, 0, 0);
  xcb_map_window(c, m_still);
  // The engine's window, hidden under the still, shrinks to a few pixels.
  Configure(c, m_video, QRect(video.topLeft(), QSize(32, 32)));
  m_resting = true;
  ++m_stillGeneration;
  // The X server has taken the copy before this returns: the engine, on a connection of its
  // own, may take its picture down right after (its video going while the picture rests).
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void CVideoSurface::Wake(bool keepStill) {
  if (!m_resting) return;
  m_resting = false;
  xcb_connection_t* c = XConnection();
  if (!c) return;
  Configure(c, m_video, m_placed.video);
  xcb_flush(c);
  m_stillKept = keepStill;
  if (!keepStill) DropStillSoon();
}

void CVideoSurface::DropStillSoon() {
  m_stillKept = false;
  // The engine draws at full size again within a redraw or two; until then the still shows.
  const int generation = m_stillGeneration;
  QTimer::singleShot(200, this, [this, generation] {
    if (m_resting || generation != m_stillGeneration || !m_still) return;
    if (xcb_connection_t* x = XConnection()) {
      xcb_unmap_window(x, m_still);
      xcb_flush(x);
    }
  });
}

void CVideoSurface::Refit() {
  xcb_connection_t* c = XConnection();
  if (!c || !m_video || m_resting || !m_placed.shown) return;
  Configure(c, m_video, m_placed.video.adjusted(0, 0, 1, 1));
  Configure(c, m_video, m_placed.video);
  xcb_flush(c);
}

void CVideoSurface::WakeAndDropStill() {
  Wake();
  m_stillKept = false;
  ++m_stillGeneration;  // the delayed take-down of Wake() has nothing left to do
  if (xcb_connection_t* c = XConnection(); c && m_still) xcb_unmap_window(c, m_still);
}

void CVideoSurface::WatchAncestors() {
  std::vector<QPointer<QObject>> watch;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) watch.emplace_back(w);
  if (QWindow* handle = window()->windowHandle()) watch.emplace_back(handle);
  if (watch == m_watched) return;
  for (const auto& o : m_watched)
    if (o) o->removeEventFilter(this);
  m_watched = std::move(watch);
  for (const auto& o : m_watched) o->installEventFilter(this);
}

void CVideoSurface::Follow() {
  xcb_connection_t* c = XConnection();
  if (!c || !m_clip) return;
  QWidget* top = window();
  const std::uint32_t host = TopLevelXWindow(top);
  // While Qt takes the old window down it may still name it; while a widget on the way up
  // changes its parent or flags, the top-level's window may be re-made without a word.
  if (!host || host == m_going || m_parentChanging) {
    SetAside();
    return;
  }
  const QRect surface(mapTo(top, QPoint(0, 0)), size());
  QRect visible = top->rect();
  for (QWidget* w = parentWidget(); w && w != top; w = w->parentWidget())
    visible &= QRect(w->mapTo(top, QPoint(0, 0)), w->size());
  // A widget being hidden may still count as visible while its hide event is sent.
  const bool shown = isVisible() && !isHidden() && top->isVisible();
  const video_surface::Placement p =
      video_surface::Place(surface, visible, shown, top->windowHandle()->devicePixelRatio());
  const bool moved = host != m_host;
  if ((m_resting || m_stillKept) && (moved || !p.shown || p.video != m_placed.video || p.clip != m_placed.clip)) {
    // The kept picture is of the old place and size: the engine draws the new one.
    WakeAndDropStill();
    emit WokeUp();
  }
  if (moved) {
    // Reparenting takes a mapped window out and puts it back mapped.
    xcb_reparent_window(c, m_clip, host, static_cast<std::int16_t>(p.clip.x()), static_cast<std::int16_t>(p.clip.y()));
    m_host = host;
  }
  const bool shownAgain = p.shown && !m_placed.shown;
  if (!p.shown) {
    if (m_placed.shown) {
      xcb_unmap_window(c, m_clip);
      // Out of sight the engine still converts and scales every picture it draws, playing
      // or paused: it draws them a few pixels large until the surface shows again.
      Configure(c, m_video, QRect(m_placed.video.topLeft(), QSize(32, 32)));
    }
  } else {
    if (moved || p.clip != m_placed.clip) {
      Configure(c, m_clip, p.clip);
      Configure(c, m_input, QRect(QPoint(0, 0), p.clip.size()));
    }
    if (moved || shownAgain || p.video != m_placed.video) Configure(c, m_video, p.video);
    if (moved || shownAgain) xcb_map_window(c, m_clip);
  }
  m_placed = p;
  xcb_flush(c);
  // Shown again: a paused picture may rest once the engine has drawn it at full size.
  if (shownAgain) emit WokeUp();
}

void CVideoSurface::SetAside() {
  xcb_connection_t* c = XConnection();
  if (!c || !m_clip || !m_host) return;
  if (m_resting || m_stillKept) {
    WakeAndDropStill();
    emit WokeUp();
  }
  xcb_unmap_window(c, m_clip);
  xcb_reparent_window(c, m_clip, XScreen(c)->root, 0, 0);
  m_host = 0;
  m_placed = {};
  xcb_flush(c);
}

bool CVideoSurface::event(QEvent* e) {
  if (e->type() == QEvent::ParentAboutToChange) ParentAboutToChange();
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::ParentChange) {
    m_parentChanging = false;
    WatchAncestors();
  }
  if (e->type() == QEvent::ParentChange || Moves(e->type())) Follow();
  return handled;
}

void CVideoSurface::ParentAboutToChange() {
  // A top-level that changes its flags (stays on top, frameless) or gets a parent has its X
  // window destroyed and re-made by Qt, and no surface event tells of it beforehand: the
  // window goes aside now and comes back with the change made.
  m_parentChanging = true;
  SetAside();
}

bool CVideoSurface::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  if (t == QEvent::PlatformSurface && watched->isWindowType()) {
    // Qt destroys the top-level's X window right after this (its X children with it) or
    // has just made a new one.
    if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
      auto* going = static_cast<QWindow*>(watched);
      m_going = going->handle() ? static_cast<std::uint32_t>(going->winId()) : 0;
      SetAside();
    } else {
      m_going = 0;
      Follow();
    }
  } else if (t == QEvent::ParentAboutToChange && watched->isWidgetType()) {
    ParentAboutToChange();
  } else if (t == QEvent::ParentChange || t == QEvent::WinIdChange) {
    if (t == QEvent::ParentChange) m_parentChanging = false;
    WatchAncestors();
    Follow();
  } else if (t == QEvent::Hide && watched == window()) {
    // A top-level hides before Qt re-makes its X window (new window flags: stays on top in
    // full screen and mini mode), and no surface event tells of that; hidden, nothing of the
    // video shows anyway. It comes back with the next show.
    SetAside();
  } else if (Moves(t) && watched->isWidgetType()) {
    Follow();
  }
  return QWidget::eventFilter(watched, e);
}


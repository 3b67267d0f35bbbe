#include "app/frame_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/window_system.h"

namespace frame {

namespace {

constexpr const char* kFrameKey = "Frame/RestoredFrame";
constexpr const char* kClientKey = "Frame/RestoredClient";
// No screen reaches this far: a value beyond it was not written by the program.
constexpr int kFarthest = 1000000;

bool Plausible(const QRect& r) {
  auto near = [](int v) { return v > -kFarthest && v < kFarthest; };
  return near(r.x()) && near(r.y()) && r.width() > 0 && r.height() > 0 && r.width() < kFarthest &&
         r.height() < kFarthest;
}

// `v` moved into [low, high]; `low` where the range is empty.
int Within(int v, int low, int high) { return std::max(low, std::min(v, high)); }

}  // namespace

QRect DefaultRestoredFrame(const QRect& available, const QSize& least) {
  const QSize size = QSize(available.width() * 4 / 5, available.height() * 4 / 5).expandedTo(least).boundedTo(available.size());
  return QRect(available.x() + (available.width() - size.width()) / 2,
               available.y() + (available.height() - size.height()) / 2, size.width(), size.height());
}

RestoredPlace FitRestoredPlace(const std::optional<RestoredPlace>& saved, const QRect& available, const QSize& least) {
  if (!saved || !Plausible(saved->frame) || !Plausible(saved->client) || !saved->frame.contains(saved->client)) {
    const QRect frame = DefaultRestoredFrame(available, least);
    return {frame, frame};
  }
  QRect frame = saved->frame;
  const QRect& client = saved->client;
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
  // The frame holds its least client size, and is no larger than the work area.
  frame.setSize(frame.size().expandedTo(least.grownBy(margins)).boundedTo(available.size()));
  frame.moveTo(Within(frame.x(), available.left(), available.right() - frame.width() + 1),
               Within(frame.y(), available.top(), available.bottom() - frame.height() + 1));
  QRect inside = frame.marginsRemoved(margins);
  if (inside.isEmpty()) inside = frame;
  return {frame, inside};
}

FramePlacement::FramePlacement(QWidget* frame, std::function<bool()> passing)
    : QObject(frame), m_frame(frame), m_passing(std::move(passing)) {
  m_frame->installEventFilter(this);
  BoundLeastSize();
}

void FramePlacement::BoundLeastSize() {
  QLayout* layout = m_frame->layout();
  QScreen* screen = m_frame->screen();
  if (!layout || !screen) return;
  // Set here, the least size is the frame's own: its layout no longer raises it past the
  // screen (it keeps a least size the frame was given).
  const QSize decorations = m_frame->frameGeometry().size() - m_frame->size();
  const QSize room = (screen->availableGeometry().size() - decorations).expandedTo(QSize(1, 1));
  const QSize least = layout->totalMinimumSize().boundedTo(room);
  if (m_frame->minimumSize() != least) m_frame->setMinimumSize(least);
}

void FramePlacement::Load(QSettings& profile) {
  const QRect frame = profile.value(kFrameKey).toRect();
  const QRect client = profile.value(kClientKey).toRect();
  m_saved.reset();
  if (Plausible(frame) && Plausible(client)) m_saved = RestoredPlace{frame, client};
}

void FramePlacement::Save(QSettings& profile) const {
  if (!Plausible(m_restored.frame) || !Plausible(m_restored.client)) return;
  profile.setValue(kFrameKey, m_restored.frame);
  profile.setValue(kClientKey, m_restored.client);
}

void FramePlacement::ShowMaximized() {
  QScreen* screen = m_saved ? QGuiApplication::screenAt(m_saved->frame.center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    m_frame->showMaximized();
    return;
  }
  const QRect available = screen->availableGeometry();
  // The least size its bars and panes need once laid out: a window shown smaller grows to it
  // at once, and a window manager takes that resize of a window it has just maximised as
  // the end of its maximised state.
  m_frame->ensurePolished();
  const QList<QWidget*> children = m_frame->findChildren<QWidget*>();
  for (QWidget* child : children) child->ensurePolished();
  // A hidden widget's layout waits for its show to take its children's sizes in.
  for (QWidget* child : children)
    if (QLayout* layout = child->layout()) layout->activate();
  if (QLayout* layout = m_frame->layout()) {
    layout->invalidate();
    layout->activate();
  }
  m_restored = FitRestoredPlace(m_saved, available, m_frame->minimumSize().expandedTo(m_frame->minimumSizeHint()));
  // The size first, then the place of the frame's top-left corner, title bar included: the
  // window manager draws its frame from there (placed by the client's corner, the title
  // bar would lie above the work area's top).
  m_frame->resize(m_restored.client.size());
  if (QWindow* window = m_frame->windowHandle())
    window->setFramePosition(m_restored.frame.topLeft());
  else
    m_frame->move(m_restored.frame.topLeft());
  m_frame->showMaximized();
  if (!platform::HasWindowManager()) m_frame->setGeometry(available);
}

void FramePlacement::KeepCurrentPlace() {
  if (!m_frame->isVisible() || m_passing()) return;
  if (m_frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const RestoredPlace place{m_frame->frameGeometry(), m_frame->geometry()};
  // A frame over the whole work area is one the window manager maximises, its new state
  // still to come (a manager may move the window before it says so).
  if (QScreen* screen = m_frame->screen(); screen && place.frame.contains(screen->availableGeometry())) return;
  m_restored = place;
}

bool FramePlacement::eventFilter(QObject* watched, QEvent* e) {
  if (watched != m_frame) return false;
  // What the bars and panes need changed, or the screen the frame is on (it moved there).
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::Move)
    BoundLeastSize();
  if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::WindowStateChange)
    KeepCurrentPlace();
  return false;
}

}  // namespace frame

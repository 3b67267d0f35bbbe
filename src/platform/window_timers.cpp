/*
 * Keeps one QTimer per id in timers_, made at its first use and reused afterwards: stopping a
 * timer leaves it in the map. Every start goes through Timer(id), and each expiry comes back as
 * OnTimer(id). suspended_ holds the period and kind of timers waiting for ResumeTimers; setting or
 * killing an id erases its entry, so a later resume can't undo that call.
 */
#include "platform/window_timers.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace platform {

WindowTimers::WindowTimers() = default;

WindowTimers::~WindowTimers() { KillAllTimers(); }

QTimer* WindowTimers::Timer(int id) {
  // A new id gets a null slot here; the reference lets the QTimer made below land in the map
  // without a second lookup.
  QTimer*& timer = timers_[id];
  if (!timer) {
    // Named by window and id, so that a count of timer events says whose step woke the thread.
    if (holder_.objectName().isEmpty()) {
      int status = 0;
      char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
      holder_.setObjectName(QString::fromLatin1(status == 0 && name ? name : typeid(*this).name()));
      // __cxa_demangle allocates its result with malloc, and free accepts the null it gives on
      // failure.
      std::free(name);
    }
    timer = new QTimer(&holder_);
    timer->setObjectName(QString::number(id));
    QObject::connect(timer, &QTimer::timeout, &holder_, [this, id] { OnTimer(id); });
  }
  return timer;
}

void WindowTimers::SetTimer(int id, int milliseconds) {
  suspended_.erase(id);
  QTimer* timer = Timer(id);
  timer->setTimerType(Qt::CoarseTimer);
  // A negative period becomes 0, which in Qt fires as soon as the event loop has handled its
  // pending events.
  timer->start(milliseconds < 0 ? 0 : milliseconds);
}

void WindowTimers::SetLifeTimer(int id, int milliseconds) {
  suspended_.erase(id);
  QTimer* timer = Timer(id);
  timer->setTimerType(Qt::VeryCoarseTimer);
  timer->start(milliseconds < 0 ? 0 : milliseconds);
}

bool WindowTimers::IsLifeTimer(int id) const {
  return IsTimerRunning(id) && timers_.at(id)->timerType() == Qt::VeryCoarseTimer;
}

void WindowTimers::KillTimer(int id) {
  suspended_.erase(id);
  auto it = timers_.find(id);
  if (it != timers_.end() && it->second) it->second->stop();
}

bool WindowTimers::IsTimerRunning(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second && it->second->isActive();
}

int WindowTimers::TimerInterval(int id) const {
  return IsTimerRunning(id) ? timers_.at(id)->interval() : 0;
}

void WindowTimers::KillAllTimers() {
  suspended_.clear();
  for (auto& [id, timer] : timers_)
    if (timer) timer->stop();
}

void WindowTimers::SuspendTimer(int id) {
  if (!IsTimerRunning(id)) return;
  QTimer* timer = timers_.at(id);
  suspended_[id] = {timer->interval(), timer->timerType()};
  timer->stop();
}

void WindowTimers::ResumeTimers() {
  // The exchange empties suspended_ before the loop, so each timer is resumed once and the loop
  // walks a map of its own.
  for (const auto& [id, how] : std::exchange(suspended_, {})) {
    QTimer* timer = Timer(id);
    timer->setTimerType(how.second);
    timer->start(how.first);
  }
}

}  // namespace platform

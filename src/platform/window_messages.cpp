#include "platform/window_messages.h"

#include <QCoreApplication>

#include "platform/tsan_annotations.h"

namespace platform {

namespace {

// The event as posted: the sender's writes to it are handed over with it (the queue's lock
// lives in Qt, out of the thread sanitizer's sight), and whichever thread deletes it, the
// receiver after its turn or one that drops it undelivered, takes them over first.
class PostedWindowMessageEvent : public WindowMessageEvent {
 public:
  using WindowMessageEvent::WindowMessageEvent;
  ~PostedWindowMessageEvent() override { MarkTakeOver(this); }
};

}  // namespace

QEvent::Type WindowMessageEvent::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostWindowMessage(QObject* target, WindowMessage message) {
  if (!target) return false;
  auto* event = new PostedWindowMessageEvent(std::move(message));
  MarkHandOff(static_cast<WindowMessageEvent*>(event));
  QCoreApplication::postEvent(target, event);
  return true;
}

bool PostWindowMessage(QObject* target, unsigned id, std::string text1, std::string text2) {
  WindowMessage m;
  m.id = id;
  m.text1 = std::move(text1);
  m.text2 = std::move(text2);
  return PostWindowMessage(target, std::move(m));
}

bool WindowMessageTarget::HandleWindowMessageEvent(QEvent* e) {
  // Before anything of the event is read, its type too: a worker may have made it.
  MarkTakeOver(e);
  if (e->type() != WindowMessageEvent::Type()) return false;
  OnWindowMessage(static_cast<WindowMessageEvent*>(e)->message);
  return true;
}

}  // namespace platform

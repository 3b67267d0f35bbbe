#include "platform/window_messages.h"

#include <QCoreApplication>

#include "platform/queued_call.h"

namespace platform {

QEvent::Type WindowMessageEvent::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostWindowMessage(QObject* target, WindowMessage message) {
  // The message crosses threads as a queued call, marked as a hand-off for the thread
  // sanitizer, and becomes an event only on the target's thread: an event made by a worker
  // would be read first by whatever event filters the target's thread has, before any code
  // that could take it over.
  return QueueCall(target, [target, m = std::move(message)]() mutable {
    WindowMessageEvent event(std::move(m));
    QCoreApplication::sendEvent(target, &event);
  });
}

bool PostWindowMessage(QObject* target, unsigned id, std::string text1, std::string text2) {
  WindowMessage m;
  m.id = id;
  m.text1 = std::move(text1);
  m.text2 = std::move(text2);
  return PostWindowMessage(target, std::move(m));
}

bool WindowMessageTarget::HandleWindowMessageEvent(QEvent* e) {
  if (e->type() != WindowMessageEvent::Type()) return false;
  OnWindowMessage(static_cast<WindowMessageEvent*>(e)->message);
  return true;
}

}  // namespace platform

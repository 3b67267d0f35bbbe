#include "platform/window_messages.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type WindowMessageEvent::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostWindowMessage(QObject* target, WindowMessage message) {
  if (!target) return false;
  QCoreApplication::postEvent(target, new WindowMessageEvent(std::move(message)));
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
  if (e->type() != WindowMessageEvent::Type()) return false;
  OnWindowMessage(static_cast<WindowMessageEvent*>(e)->message);
  return true;
}

}  // namespace platform

// Window messages between windows and from worker threads: a message is a queued call to its
// target that hands it a WindowMessageEvent on the target's own thread, with its text payloads
// copied at posting, so the sender's buffers may change at once. Posting order is kept per
// target; a target destroyed first gets nothing. Worker threads only post.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <string>

namespace platform {

constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

struct WindowMessage {
  unsigned id = 0;
  std::string text1;  // what the sender's first buffer held (wParam)
  std::string text2;  // what the sender's second buffer held (lParam)
  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

class WindowMessageEvent : public QEvent {
 public:
  explicit WindowMessageEvent(WindowMessage m) : QEvent(Type()), message(std::move(m)) {}
  static QEvent::Type Type();
  WindowMessage message;
};

// Queues the message for `target`; safe from any thread. False when target is null.
bool PostWindowMessage(QObject* target, WindowMessage message);
bool PostWindowMessage(QObject* target, unsigned id, std::string text1 = {}, std::string text2 = {});

// Receivers of window messages derive from this and forward their QObject::event():
//   bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || Base::event(e); }
class WindowMessageTarget {
 public:
  virtual ~WindowMessageTarget() = default;
  virtual void OnWindowMessage(const WindowMessage& message) = 0;

 protected:
  bool HandleWindowMessageEvent(QEvent* e);
};

}  // namespace platform

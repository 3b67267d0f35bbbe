// A call queued to another thread's event loop, with its hand-off marked for the thread
// sanitizer (platform/tsan_annotations.h).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "platform/tsan_annotations.h"

namespace platform {

// The function as Qt keeps it until the receiver's thread runs it. Qt copies it into an
// object of its own inside invokeMethod: each copy marks the hand-off on its own address once
// made, and the call takes it over first. Whichever thread lets go of Qt's object last
// destroys it (the poster, when the call has run before invokeMethod returns to it, or one
// that drops the call with its receiver): the call hands its own writes on when it ends, and
// the destruction takes over whatever was handed last.
template <class F>
class HandedOverCall {
 public:
  explicit HandedOverCall(F f) : m_f(std::move(f)) { MarkHandOff(this); }
  HandedOverCall(HandedOverCall&& other) : m_f(std::move(other.m_f)) { MarkHandOff(this); }
  HandedOverCall(const HandedOverCall& other) : m_f(other.m_f) { MarkHandOff(this); }
  HandedOverCall& operator=(const HandedOverCall&) = delete;
  ~HandedOverCall() { MarkTakeOver(this); }
  void operator()() {
    MarkTakeOver(this);
    m_f();
    MarkHandOff(this);
  }

 private:
  F m_f;
};

// Runs f on the receiver's thread at its event loop's next turn; safe from any thread.
// False when there is no receiver. The receiver's end drops a call not yet run.
template <class F>
bool QueueCall(QObject* receiver, F f) {
  if (!receiver) return false;
  return QMetaObject::invokeMethod(receiver, HandedOverCall<F>(std::move(f)), Qt::QueuedConnection);
}

}  // namespace platform

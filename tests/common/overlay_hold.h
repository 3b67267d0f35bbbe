// Holds the overlay worker as each write begins, until the test lets it go: an overlay write
// under way while the window acts, with no timing. The hold ends with the object (released,
// hook removed), so a failed assertion never leaves the worker stuck.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "subtitles/ass_writer.h"

namespace qmtest {

class OverlayHold {
 public:
  OverlayHold() : state_(std::make_shared<State>()) {
    subtitles::SetOverlayWriteHook([s = state_] {
      std::unique_lock<std::mutex> lock(s->mutex);
      ++s->begun;
      s->held = !s->released;
      s->changed.wait(lock, [&] { return s->released; });
      s->held = false;
    });
  }
  ~OverlayHold() {
    Release();
    subtitles::SetOverlayWriteHook({});
  }
  OverlayHold(const OverlayHold&) = delete;
  OverlayHold& operator=(const OverlayHold&) = delete;

  // Whether the worker is held at the start of a write.
  bool Waiting() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held;
  }
  // How many writes have begun since the hold was made.
  int Begun() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->begun;
  }
  // Lets the held write go on; the writes after it are not held.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int begun = 0;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace qmtest

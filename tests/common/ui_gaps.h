// The longest time the UI thread went without running a timer of `period` (10 ms unless
// told) while it lived: what the learner sees of a window held by work on its own thread, a
// call made outside the event loop included.
#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace qmtest {

class UiGaps {
 public:
  explicit UiGaps(std::chrono::milliseconds period = std::chrono::milliseconds(10)) {
    last_ = std::chrono::steady_clock::now();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(period);
  }
  // The gap still open counts too: a hold since the last tick is one.
  std::chrono::milliseconds Longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(longest_, std::chrono::steady_clock::now() - last_));
  }

 private:
  QTimer timer_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::duration longest_{};
};

}  // namespace qmtest

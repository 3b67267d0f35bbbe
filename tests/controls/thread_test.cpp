// The worker-thread base: start once, join for the exit code, detach, and a destructor that
// waits for an attached thread instead of cutting it off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "controls/thread.h"

namespace {

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return open; });
  }
};

struct Worker : Thread {
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  Gate* gate = nullptr;
  std::uint32_t run(void* argument) override {
    ++runs;
    if (gate) gate->Wait();
    finished = true;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
  }
  ~Worker() override {
    // A subclass that owns what run() uses joins before its own part goes.
    join();
  }
};

}  // namespace

TEST(Thread, StartJoinAndExitCode) {
  Worker w;
  EXPECT_EQ(w.join(), 0u);  // never started: at once
  Gate gate;
  w.gate = &gate;
  EXPECT_TRUE(w.start(reinterpret_cast<void*>(42)));
  EXPECT_TRUE(w.start(reinterpret_cast<void*>(7)));  // a second start starts nothing
  gate.Open();
  EXPECT_EQ(w.join(), 42u);
  EXPECT_EQ(w.runs, 1);
  EXPECT_EQ(w.join(), 0u);  // joined already
}

TEST(Thread, DetachBeforeStartLetsTheThreadGo) {
  auto* w = new Worker;
  Gate gate;
  w->gate = &gate;
  w->detach();
  EXPECT_TRUE(w->start(reinterpret_cast<void*>(5)));
  EXPECT_TRUE(w->released());
  EXPECT_EQ(w->join(), 0u);  // without waiting: the gate is still closed
  EXPECT_FALSE(w->finished);
  gate.Open();
  // Deleted as soon as run() is done with the object: the thread, still on its way out,
  // touches nothing of it any more.
  while (!w->finished) Thread::sleep(1);
  delete w;
}

std::atomic<bool> g_plainInside{false};
std::atomic<bool> g_plainDone{false};

TEST(Thread, DestroyingAnAttachedThreadWaitsForItsWork) {
  struct Plain : Thread {
    std::uint32_t run(void*) override {
      g_plainInside = true;
      Thread::sleep(50);
      g_plainDone = true;
      return 0;
    }
  };
  {
    Plain p;
    p.start(nullptr);
    // Only a thread already inside run() can be waited for by the base: before that, the
    // object it would call is being taken apart.
    while (!g_plainInside) Thread::sleep(1);
    // Destroyed while it sleeps: the work is finished, not cut off.
  }
  EXPECT_TRUE(g_plainDone);
}

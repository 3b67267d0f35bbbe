// A worker-thread base: a subclass supplies run(), the base starts the thread, waits for it
// or lets it go. A thread is started at most once.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

class Thread {
 public:
  Thread() = default;
  // A thread still attached is waited for: ending it forcibly would leave its work (and any
  // lock it holds) half done. A subclass whose run() uses the subclass's own members joins
  // in its own destructor, before those members go; so does one whose thread may not have
  // entered run() yet, since by the base's destructor the subclass part is gone.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread with the argument; true at once when already started. After detach(),
  // the new thread is let go at once.
  bool start(void* argument);
  // Waits for the thread and returns its exit code; 0 without waiting when it was never
  // started or was already joined or let go.
  std::uint32_t join();
  // Lets the thread go; a later start() lets its thread go at once. A thread let go touches
  // nothing of this object once run() has returned, so the owner may delete it as soon as
  // run() has said (through the subclass's own synchronisation) that it is done with it.
  void detach();
  static void sleep(int milliseconds);

  bool started() const { return m_bStarted; }
  bool released() const { return m_bReleased; }

 protected:
  // The thread's body; its result is the thread's exit code.
  virtual std::uint32_t run(void* argument) = 0;

 private:
  // The exit code lives beside the object, shared with the thread: a thread that was let go
  // writes it after run() returns, when its owner may already have deleted the object.
  struct Outcome {
    std::uint32_t exitCode = 0;
  };
  std::thread m_thread;
  bool m_bStarted = false;
  bool m_bReleased = false;
  std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

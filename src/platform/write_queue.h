// Writes into the learner's files (the offset save, the new-word book, the exercise history,
// the package store) run here, one after another on one thread of their own, never on the
// learner's window: what a write costs is decided outside the program (the file, the medium it
// lies on, another program holding a lock), and the window must stay responsive whatever it is.
//
// A job is a function run on the worker. It reads nothing of the application's shared state
// (which belongs to the UI thread and has no lock): whatever it needs is copied into it when it
// is queued. It gives back its report, a function the UI thread runs once the job has run: the
// results are applied there, and the learner told there. Jobs run in the order they were
// queued, so a second save waits for the first; reports come back in the same order. Each
// report reaches the UI thread through platform::QueueCall (marked for ThreadSanitizer).
//
// The queue ends only once every job queued has run: a job is either committed or rolled back
// by its own transaction, never cut off half-way by the program's end.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class WriteQueue {
 public:
  using Report = std::function<void()>;
  using Work = std::function<Report()>;

  // Made on the UI thread, whose event loop hears the reports. The thread starts with the
  // first job.
  WriteQueue();
  // Runs every job still queued to its end, then ends the thread. Reports not heard by then
  // are dropped (the program is ending).
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // ---- The UI thread ----
  // Queues work to run after every job queued before it. path: the file it writes (what
  // AfterWrites asks for); underWay: what the learner is shown while it waits or runs, "" for
  // a job that shows nothing.
  void Queue(const std::string& path, const std::string& underWay, Work work);
  // Whether every job queued has reported.
  bool Idle() const { return pending_.empty(); }
  // The under-way text of the oldest job not yet reported that has one; "" when none has.
  std::string UnderWay() const;
  // Whether a job writing path has not reported yet.
  bool Writes(const std::string& path) const;
  // Runs then on the UI thread once every job queued so far that writes path has reported:
  // at once when there is none.
  void AfterWrites(const std::string& path, std::function<void()> then);
  // The same for every job queued so far.
  void WhenIdle(std::function<void()> then);

 private:
  struct Pending {
    std::uint64_t id;
    std::string path;
    std::string underWay;
  };
  void Run();
  void Reported(std::uint64_t id, const Report& report);
  // Runs then once job `after` has reported (at once for 0: no job).
  void After(std::uint64_t after, std::function<void()> then);

  QObject receiver_;  // on the UI thread: where reports are queued
  // The UI thread's own record of the jobs not yet reported, and who waits for them.
  std::deque<Pending> pending_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> waiters_;
  std::uint64_t nextId_ = 1;
  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, Work>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform

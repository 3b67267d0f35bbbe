// Writes into the learner's files (the offset save, the new-word book, the exercise history,
// the package store) run here, one after another on one thread of their own, never on the
// learner's window: what a write costs is decided outside the program (the file, the medium it
// lies on, another program holding a lock), and the window must stay responsive whatever it is.
//
// A job is two functions: its work, run on the worker, and its report, run on the UI thread
// once the work has run. The work reads nothing of the application's shared state (which
// belongs to the UI thread and has no lock): whatever it needs is copied into it when it is
// queued, and it gives back a result. The report stays on the UI thread all along; it gets the
// result, applies it there and tells the learner. Jobs run in the order they were queued, so a
// second save waits for the first; reports come back in the same order. Each hand-off to the
// UI thread goes through platform::QueueCall (marked for ThreadSanitizer).
//
// The queue ends only once every job queued has run: a job is either committed or rolled back
// by its own transaction, never cut off half-way by the program's end. A learner who will not
// wait for that cancels (Cancel): the jobs not begun never run, and the write under way stops
// at its next statement and rolls back (its guard, platform::ForeignWriteGuard, keeps its
// changes in memory until its commit, so the rollback writes nothing into the file).
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/database.h"

namespace platform {

// What the learner is told of a write its limits stopped (StopReason Work or Wait) or the
// learner cancelled (Cancelled), naming the file as the learner knows it ("字幕文件", "生词库"):
// the file makes the work too long, or its medium is too slow, or the change was not saved;
// never that it could not be opened. The file holds what it held.
std::string StoppedWriteText(StopReason why, const std::string& file);
// What the learner is told of a journal set aside beside a file (RestoreCutWrite): too large
// for a write of the program's, kept under the name `aside`, the file not restored.
std::string JournalSetAsideText(const std::string& file, const std::string& aside);

class WriteQueue {
 public:
  // Made on the UI thread, whose event loop hears the reports. The thread starts with the
  // first job.
  WriteQueue();
  // Runs every job still queued to its end, then ends the thread. Reports not heard by then
  // are dropped (the program is ending).
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // ---- The UI thread ----
  // Queues work to run after every job queued before it, and report to run with its result on
  // the UI thread (a report of a work without a result takes none). path: the file it writes
  // (what AfterWrites asks for); underWay: what the learner is shown while it waits or runs, ""
  // for a job that shows nothing.
  template <class Work, class Report>
  void Queue(const std::string& path, const std::string& underWay, Work work, Report report);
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
  // Whether a report runs now (what it posts is the end of a write).
  bool Reporting() const { return reporting_; }
  // Cancels every job queued so far: those not begun are dropped (their reports never run)
  // and their under-way texts returned, oldest first; the one under way ends at its next
  // statement, rolled back, and reports as it ends. Waiters run once what is left has
  // reported.
  std::vector<std::string> Cancel();
  // Runs after every report (what the reports may have changed is shown anew).
  void SetAfterEachReport(std::function<void()> after) { afterEachReport_ = std::move(after); }
  // Runs after each job is queued (what shows a write under way wakes).
  void SetAfterEachQueue(std::function<void()> after) { afterEachQueue_ = std::move(after); }

  // ---- The worker, inside a job's work ----
  // Hands tell to the UI thread, in order with the reports (a job's progress). It must hold
  // nothing of the UI thread's: values only.
  void Tell(std::function<void()> tell);

 private:
  struct Pending {
    std::uint64_t id;
    std::string path;
    std::string underWay;
    std::function<void()> report;  // the UI thread's, never handed to the worker
  };
  void QueueJob(const std::string& path, const std::string& underWay, std::function<void()> work,
                std::function<void()> report);
  struct Worker;
  void Run(Worker& w);
  void Reported(std::uint64_t id);
  // Runs then once no job up to `after` is left unreported (at once for 0: no job).
  void After(std::uint64_t after, std::function<void()> then);
  void RunReadyWaiters();

  QObject receiver_;  // on the UI thread: where reports are queued
  // The UI thread's own record of the jobs not yet reported, and who waits for them.
  std::deque<Pending> pending_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> waiters_;
  std::uint64_t nextId_ = 1;
  std::function<void()> afterEachReport_;
  std::function<void()> afterEachQueue_;
  bool reporting_ = false;
  // Shared with the worker, made with it. A child the process forks has no worker: its copy
  // (a condition the worker was waiting on included) is never ended there.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> jobs;
    std::uint64_t running = 0;  // the job whose work runs now (0: none)
    // Set to cancel the work that runs now (platform::SetWriteCancelFlag); cleared as the
    // next job begins.
    std::atomic<bool> cancel{false};
    bool stop = false;
    std::thread thread;
    int process = 0;
  };
  std::unique_ptr<Worker> worker_;
};

template <class Work, class Report>
void WriteQueue::Queue(const std::string& path, const std::string& underWay, Work work, Report report) {
  using Result = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<Result>) {
    QueueJob(path, underWay, std::move(work), std::move(report));
  } else {
    // Written by the work, read by the report once the worker has handed it over.
    auto result = std::make_shared<std::optional<Result>>();
    QueueJob(
        path, underWay, [work = std::move(work), result]() mutable { *result = work(); },
        [report = std::move(report), result] { report(**result); });
  }
}

}  // namespace platform

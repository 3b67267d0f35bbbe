/*
 * Runs file writes one at a time on a worker thread and brings each report back through receiver_.
 * QueueJob splits a job under one id: the report stays in pending_, the work goes to the worker's
 * jobs. Run performs the work and posts Reported, which runs the report and then the waiters it
 * frees. pending_ and waiters_ have no lock because the worker never touches them; jobs, running
 * and stop are guarded by the worker's mutex.
 */
#include "platform/write_queue.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/paths.h"
#include "platform/queued_call.h"

namespace platform {

std::string StoppedWriteText(StopReason why, const std::string& file) {
  if (why == StopReason::Wait) return file + "所在的磁盘读写太慢，写入未能完成，" + file + "没有改变！";
  if (why == StopReason::Cancelled) return "写入已取消，修改没有保存，" + file + "没有改变！";
  return file + "内容过于复杂，写入用时过长，已停止，" + file + "没有改变！";
}

std::string JournalSetAsideText(const std::string& file, const std::string& aside) {
  return file + "旁留有过大的未完成写入记录，没有恢复，已另存为“" + FileNameOf(aside) + "”！";
}

WriteQueue::WriteQueue() = default;

WriteQueue::~WriteQueue() {
  if (!worker_) return;
  // A forked child has no such thread, so a join would not work there; the Worker is released
  // undestroyed instead.
  if (worker_->process != ::getpid()) {
    (void)worker_.release();
    return;
  }
  {
    // Setting stop under the mutex keeps the worker from missing it between testing its condition
    // and going to sleep.
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->stop = true;
  }
  worker_->wake.notify_all();
  // Run still uses receiver_ and this object, so the thread must end before the members are
  // destroyed.
  worker_->thread.join();
}

void WriteQueue::QueueJob(const std::string& path, const std::string& underWay, std::function<void()> work,
                          std::function<void()> report) {
  const std::uint64_t id = nextId_++;
  pending_.push_back({id, path, underWay, std::move(report)});
  if (!worker_) {
    worker_ = std::make_unique<Worker>();
    worker_->process = ::getpid();
    // The thread gets the Worker's raw pointer, so it never reads worker_, which belongs to the UI
    // thread.
    worker_->thread = std::thread([this, w = worker_.get()] { Run(*w); });
  }
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->jobs.emplace_back(id, std::move(work));
  }
  worker_->wake.notify_one();
  if (afterEachQueue_) afterEachQueue_();
}

void WriteQueue::Run(Worker& w) {
  SetWriteCancelFlag(&w.cancel);
  for (;;) {
    std::pair<std::uint64_t, std::function<void()>> job;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.wake.wait(lock, [&w] { return w.stop || !w.jobs.empty(); });
      // At the end every job still queued runs first.
      if (w.jobs.empty()) return;
      job = std::move(w.jobs.front());
      w.jobs.pop_front();
      w.running = job.first;
      // Cleared under the lock that sets running. Cancel sets the flag under the same lock, so a
      // cancel meant for one job can't stop the next.
      w.cancel = false;
    }
    // Runs without the lock, so the UI thread can queue or cancel during a long write.
    if (job.second) job.second();
    job.second = nullptr;  // what the work held goes here, on the worker
    const std::uint64_t id = job.first;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.running = 0;
    }
    QueueCall(&receiver_, [this, id] { Reported(id); });
  }
}

std::vector<std::string> WriteQueue::Cancel() {
  std::vector<std::string> dropped;
  if (!worker_) return dropped;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> jobs;
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    // Swapping takes the jobs not begun in one step and lets their works be destroyed after the
    // lock is released.
    jobs.swap(worker_->jobs);
    if (worker_->running != 0) worker_->cancel = true;
  }
  // The running job is not in this list and keeps its pending_ entry, so its report still comes.
  // With 4 running and 5 and 6 queued, 5 and 6 are erased and 4 stays.
  for (const auto& job : jobs) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == job.first; });
    if (it == pending_.end()) continue;
    if (!it->underWay.empty()) dropped.push_back(it->underWay);
    pending_.erase(it);
  }
  jobs.clear();  // their works, made here, go here
  RunReadyWaiters();
  if (afterEachReport_) afterEachReport_();
  return dropped;
}

void WriteQueue::Tell(std::function<void()> tell) { QueueCall(&receiver_, std::move(tell)); }

void WriteQueue::Reported(std::uint64_t id) {
  // Reports come in the order the jobs were queued.
  if (pending_.empty() || pending_.front().id != id) return;
  // Taken out and popped before it runs, since the report may queue jobs, cancel, or let the next
  // report run inside it.
  const std::function<void()> report = std::move(pending_.front().report);
  pending_.pop_front();
  // A report may run the event loop (a progress window), and another report inside it.
  const bool outer = std::exchange(reporting_, true);
  if (report) report();
  // Puts back the earlier value, not false: after a nested report the outer one is still running.
  reporting_ = outer;
  RunReadyWaiters();
  if (afterEachReport_) afterEachReport_();
}

void WriteQueue::RunReadyWaiters() {
  // A waiter is ready once no job up to the one it waits for is left unreported.
  const std::uint64_t oldest = pending_.empty() ? nextId_ : pending_.front().id;
  // Ready waiters are collected first and run after the loop, because one may add to waiters_ and
  // invalidate the iterator. With 7 the oldest unreported job, a waiter for 5 runs and one for 7
  // stays.
  std::vector<std::function<void()>> ready;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (it->first < oldest) {
      ready.push_back(std::move(it->second));
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& then : ready) then();
}

std::string WriteQueue::UnderWay() const {
  for (const Pending& p : pending_)
    if (!p.underWay.empty()) return p.underWay;
  return {};
}

bool WriteQueue::Writes(const std::string& path) const {
  return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.path == path; });
}

void WriteQueue::After(std::uint64_t after, std::function<void()> then) {
  // Ids only rise along pending_, so its front tells enough: if it is 7, every job up to 6 has
  // reported or been dropped.
  if (after == 0 || pending_.empty() || pending_.front().id > after) {
    then();
    return;
  }
  waiters_.emplace_back(after, std::move(then));
}

void WriteQueue::AfterWrites(const std::string& path, std::function<void()> then) {
  // The last match wins, being the newest job for that path; 0 means none, and After then runs the
  // call at once.
  std::uint64_t last = 0;
  for (const Pending& p : pending_)
    if (p.path == path) last = p.id;
  After(last, std::move(then));
}

void WriteQueue::WhenIdle(std::function<void()> then) { After(pending_.empty() ? 0 : pending_.back().id, std::move(then)); }

}  // namespace platform

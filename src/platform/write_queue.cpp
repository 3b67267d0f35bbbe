#include "platform/write_queue.h"

#include <algorithm>

#include "platform/queued_call.h"

namespace platform {

WriteQueue::WriteQueue() = default;

WriteQueue::~WriteQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WriteQueue::Queue(const std::string& path, const std::string& underWay, Work work) {
  const std::uint64_t id = nextId_++;
  pending_.push_back({id, path, underWay});
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.emplace_back(id, std::move(work));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void WriteQueue::Run() {
  for (;;) {
    std::pair<std::uint64_t, Work> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // At the end every job still queued runs first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Report report = job.second();
    const std::uint64_t id = job.first;
    QueueCall(&receiver_, [this, id, report = std::move(report)] { Reported(id, report); });
  }
}

void WriteQueue::Reported(std::uint64_t id, const Report& report) {
  // Reports come in the order the jobs were queued.
  if (!pending_.empty() && pending_.front().id == id) pending_.pop_front();
  if (report) report();
  std::vector<std::function<void()>> ready;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (it->first <= id) {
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
  if (after == 0) {
    then();
    return;
  }
  waiters_.emplace_back(after, std::move(then));
}

void WriteQueue::AfterWrites(const std::string& path, std::function<void()> then) {
  std::uint64_t last = 0;
  for (const Pending& p : pending_)
    if (p.path == path) last = p.id;
  After(last, std::move(then));
}

void WriteQueue::WhenIdle(std::function<void()> then) { After(pending_.empty() ? 0 : pending_.back().id, std::move(then)); }

}  // namespace platform

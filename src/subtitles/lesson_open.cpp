#include "subtitles/lesson_open.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/queued_call.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

namespace subtitles {

namespace {

// The open under way (UI thread): its number, and what runs when its lines arrive. Every open
// takes the next number; a result of an earlier number is dropped.
int g_open = 0;
bool g_opening = false;
std::function<void(LessonRead&&)> g_arrived;

void Arrived(int open, LessonRead&& read) {
  if (open != g_open || !g_opening) return;
  g_opening = false;
  auto arrived = std::move(g_arrived);
  g_arrived = nullptr;
  if (arrived) arrived(std::move(read));
}

// The thread lessons are read on, one at a time, the newest request first: a request not yet
// begun when a newer one comes is never read. It ends with the application (a child of it):
// the read under way is cancelled where it can be, and the thread joined before Qt goes.
class LessonWorker : public QObject {
 public:
  explicit LessonWorker(QObject* parent) : QObject(parent), thread_([this] { Run(); }) {}
  ~LessonWorker() override {
    latest_ = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Read(int open, const std::string& path, const std::string& language) {
    latest_ = open;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      next_ = Request{open, path, language};
    }
    wake_.notify_one();
  }
  // No read asked for so far is wanted any more.
  void Drop(int open) { latest_ = open; }

 private:
  struct Request {
    int open;
    std::string path;
    std::string language;
  };
  void Run() {
    for (;;) {
      Request r;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || next_; });
        if (stop_) return;
        r = std::move(*next_);
        next_.reset();
      }
      const int open = r.open;
      // Dropped while it waited: a text file's read would run whole for nothing.
      if (latest_.load(std::memory_order_relaxed) != open) continue;
      auto read = std::make_shared<LessonRead>(
          ReadLesson(r.path, r.language, [this, open] { return latest_.load(std::memory_order_relaxed) != open; }));
      platform::QueueCall(this, [open, read] { Arrived(open, std::move(*read)); });
    }
  }

  std::atomic<int> latest_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> next_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the members it uses are made
};

LessonWorker* Worker(bool make) {
  static QPointer<LessonWorker> worker;
  if (!worker && make && QCoreApplication::instance()) worker = new LessonWorker(QCoreApplication::instance());
  return worker;
}

}  // namespace

void OpenLesson(const std::string& path, std::function<void(LessonRead&&)> arrived) {
  const int open = ++g_open;
  if (LessonWorker* w = Worker(false)) w->Drop(open);
  g_arrived = std::move(arrived);
  g_opening = true;
  const std::string language = theApp.m_strLanguageCode;
  if (!ReaderTakes(path, language)) {
    Arrived(open, LessonRead{});
    return;
  }
  // Nothing of the lesson before is left to act on, and its room goes back before the new
  // one is read.
  PrepareLineTableImport();
  if (IsCourseDatabasePath(path) && platform::WriteAheadLogSize(path) > kMaxLessonLogBytes &&
      !(theApp.WritesPending() && theApp.Writes().Writes(path))) {
    LessonRead refused = RefusedRead(kLessonLogTooLargeText);
    refused.courseDatabase = true;
    Arrived(open, std::move(refused));
    return;
  }
  auto read = [open, path, language] {
    if (open != g_open) return;
    if (LessonWorker* w = Worker(true))
      w->Read(open, path, language);
    else
      Arrived(open, ReadLesson(path, language));  // no application: no thread to hand back to
  };
  if (!LessonLoadMustWait(path, read)) read();
}

bool LessonOpening() { return g_opening; }

void DropLessonOpen() {
  const int open = ++g_open;
  if (LessonWorker* w = Worker(false)) w->Drop(open);
  g_opening = false;
  g_arrived = nullptr;
}

SubtitleLoadResult OpeningResult() {
  SubtitleLoadResult r;
  r.readerRan = true;
  r.showText = true;
  r.noSubtitle = true;  // shown as the text it is, not as lines of a lesson
  r.viewText = kOpeningLessonText;
  return r;
}

}  // namespace subtitles

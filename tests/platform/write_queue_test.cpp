#include "platform/write_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"

using platform::WriteQueue;

// Jobs run one after another on a thread of their own while the UI thread's event loop goes
// on; each report comes back on the UI thread in the order the jobs were queued; a wait for a
// file's writes ends with the last job writing it, not before.
TEST(WriteQueue, JobsRunInOrderOffTheUiThreadAndReportThere) {
  WriteQueue queue;
  std::atomic<bool> release{false};
  std::vector<std::string> ran;  // the worker's
  std::vector<std::string> heard;
  bool reportsOnUiThread = true;
  auto queue3 = [&](const std::string& path, const std::string& underWay, const std::string& name, bool gate) {
    queue.Queue(
        path, underWay,
        [&, name, gate] {
          while (gate && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ran.push_back(name + (QThread::currentThread() == qApp->thread() ? " on the UI thread" : ""));
          return name + " ran";
        },
        [&, name](const std::string& result) {
          reportsOnUiThread = reportsOnUiThread && QThread::currentThread() == qApp->thread();
          heard.push_back(name + ": " + result);
        });
  };
  queue3("a.script", "正在保存字幕文件……", "first", true);
  queue3("book.script", "", "second", false);
  queue3("a.script", "正在保存生词……", "third", false);
  std::vector<std::string> heardWhenBookDone;
  bool idle = false;
  queue.AfterWrites("book.script", [&] { heardWhenBookDone = heard; });
  queue.WhenIdle([&] { idle = true; });
  bool other = false;
  queue.AfterWrites("other.script", [&] { other = true; });
  EXPECT_TRUE(other);  // nothing writes it: at once

  // The first job holds the worker; the UI thread's timers keep running meanwhile.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  EXPECT_TRUE(qmtest::RunUntil([&] { return ticks >= 5; }));
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(queue.Idle());
  EXPECT_EQ(queue.UnderWay(), "正在保存字幕文件……");
  EXPECT_TRUE(queue.Writes("a.script"));
  EXPECT_TRUE(queue.Writes("book.script"));

  release = true;
  ASSERT_TRUE(qmtest::RunUntil([&] { return idle; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"first: first ran", "second: second ran", "third: third ran"}));
  EXPECT_TRUE(reportsOnUiThread);
  EXPECT_EQ(heardWhenBookDone, (std::vector<std::string>{"first: first ran", "second: second ran"}));
  EXPECT_TRUE(queue.Idle());
  EXPECT_EQ(queue.UnderWay(), "");
  EXPECT_FALSE(queue.Writes("a.script"));
}

// The queue's end runs every job still queued to its end: the program never ends with a write
// cut off. Their reports are not heard (the program is ending).
TEST(WriteQueue, ItsEndRunsEveryQueuedJobFirst) {
  std::atomic<int> done{0};
  bool heard = false;
  {
    WriteQueue queue;
    for (int i = 0; i < 3; ++i)
      queue.Queue(
          "a.script", "",
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++done;
          },
          [&] { heard = true; });
  }
  EXPECT_EQ(done, 3);
  qmtest::ProcessEvents();
  EXPECT_FALSE(heard);
}

// A cancel drops the jobs not begun (their reports never run, their under-way texts come back
// in order) and stops the write under way at its next statement: its transaction rolls back
// and nothing of it is in the file; a wait for the queue ends with its report. A job queued
// afterwards runs as any other.
TEST(WriteQueue, ACancelDropsWhatHasNotBegunAndRollsBackTheWriteUnderWay) {
  const std::string path = qmtest::MakeTempDir("cancel") + "book.script";
  qmtest::MakeDatabase(path, "create table t (x integer);");
  const auto rows = [&] {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
    return db ? db->Query("select count(*) from t;")->Text(0, 0) : std::string("none");
  };
  WriteQueue queue;
  std::atomic<bool> begun{false};
  struct Outcome {
    bool committed;
    platform::StopReason why;
  };
  // Inserts until it is stopped: without a cancel it would outlast every limit of the test.
  auto insertForever = [path, &begun] {
    auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
    if (!db) return Outcome{false, platform::StopReason::None};
    const bool committed = db->Transaction([&] {
      for (long long i = 0;; ++i) {
        if (!db->Exec("insert into t values (?);", {i})) return false;
        begun = true;
      }
    });
    return Outcome{committed, db->Stopped()};
  };
  std::optional<Outcome> first;
  std::vector<std::string> heard;
  bool idle = false;
  platform::SetForeignWriteLimits(std::chrono::hours(1), std::chrono::hours(1));
  queue.Queue(path, "正在导入生词……", insertForever, [&](const Outcome& o) { first = o; });
  queue.Queue(path, "正在保存生词……", [&] { heard.push_back("second ran"); }, [&] { heard.push_back("second"); });
  queue.Queue(path, "", [&] { heard.push_back("third ran"); }, [&] { heard.push_back("third"); });
  queue.WhenIdle([&] { idle = true; });
  ASSERT_TRUE(qmtest::WaitFor([&] { return begun.load(); }));
  EXPECT_EQ(queue.Cancel(), (std::vector<std::string>{"正在保存生词……"}));
  EXPECT_TRUE(qmtest::RunUntil([&] { return idle; }));
  platform::SetForeignWriteLimits();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->committed);
  EXPECT_EQ(first->why, platform::StopReason::Cancelled);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(rows(), "0");
  EXPECT_FALSE(platform::HasJournal(path));

  bool later = false;
  queue.Queue(
      path, "",
      [path] {
        auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
        return db && db->Exec("insert into t values (1);");
      },
      [&](bool ok) { later = ok; });
  EXPECT_TRUE(qmtest::RunUntil([&] { return queue.Idle(); }));
  EXPECT_TRUE(later);
  EXPECT_EQ(rows(), "1");
}

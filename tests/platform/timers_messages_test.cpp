#include <gtest/gtest.h>

#include <QObject>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "platform/window_timers.h"

using namespace platform;

namespace {
class TimerWindow : public WindowTimers {
 public:
  std::vector<int> fired;
  int stopAfter = -1;

 protected:
  void OnTimer(int id) override {
    fired.push_back(id);
    if (id == stopAfter) KillTimer(id);
  }
};

class Receiver : public QObject, public WindowMessageTarget {
 public:
  std::vector<WindowMessage> got;
  void OnWindowMessage(const WindowMessage& m) override { got.push_back(m); }
  bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || QObject::event(e); }
};
}  // namespace

TEST(WindowTimers, NumberedTimersFireByIdAndStop) {
  TimerWindow w;
  w.stopAfter = 600;
  w.SetTimer(600, 5);
  w.SetTimer(700, 5);
  EXPECT_TRUE(w.IsTimerRunning(600));
  EXPECT_EQ(w.TimerInterval(700), 5);
  ASSERT_TRUE(qmtest::RunUntil([&] { return std::count(w.fired.begin(), w.fired.end(), 700) >= 2; }, 2000));
  w.KillTimer(700);
  EXPECT_EQ(std::count(w.fired.begin(), w.fired.end(), 600), 1);  // a one-shot step stops itself
  EXPECT_GE(std::count(w.fired.begin(), w.fired.end(), 700), 2);
  EXPECT_FALSE(w.IsTimerRunning(700));
  w.SetTimer(700, 1000);  // restarting changes the period
  EXPECT_EQ(w.TimerInterval(700), 1000);

  // A timer of the window's life keeps its period; restarted as an ordinary one it is one.
  w.SetLifeTimer(700, 1000);
  EXPECT_TRUE(w.IsLifeTimer(700));
  EXPECT_EQ(w.TimerInterval(700), 1000);
  w.SetTimer(700, 1000);
  EXPECT_FALSE(w.IsLifeTimer(700));
  w.KillTimer(700);
}

// A timer whose step has nothing to watch waits; resumed, it runs again with its period and
// kind, unless it was started or stopped while it waited.
TEST(WindowTimers, SuspendedTimersWaitUntilResumed) {
  TimerWindow w;
  w.SetTimer(600, 5);
  w.SetLifeTimer(700, 1000);
  w.SetTimer(800, 5);
  for (int id : {600, 700, 800}) w.SuspendTimer(id);
  w.SuspendTimer(900);  // never started: nothing to wait
  EXPECT_FALSE(w.IsTimerSuspended(900));
  for (int id : {600, 700, 800}) {
    EXPECT_FALSE(w.IsTimerRunning(id)) << id;
    EXPECT_TRUE(w.IsTimerSuspended(id)) << id;
  }
  qmtest::ProcessEvents(40);
  EXPECT_TRUE(w.fired.empty());
  w.KillTimer(800);
  w.ResumeTimers();
  EXPECT_EQ(w.TimerInterval(600), 5);
  EXPECT_TRUE(w.IsLifeTimer(700));
  EXPECT_FALSE(w.IsTimerRunning(800));
  for (int id : {600, 700, 800}) EXPECT_FALSE(w.IsTimerSuspended(id)) << id;
  // The resumed timer runs again however late a busy machine gets to it.
  EXPECT_TRUE(qmtest::RunUntil([&] { return std::count(w.fired.begin(), w.fired.end(), 600) >= 2; }, 2000));
  EXPECT_EQ(std::count(w.fired.begin(), w.fired.end(), 800), 0);
  w.KillAllTimers();
}

TEST(WindowMessages, PayloadsAreCopiedAndOrderIsKeptAcrossThreads) {
  Receiver r;
  std::string buffer = "OrvelSoftPlayerPlayLocalFile:";
  PostWindowMessage(&r, 0x0464, buffer, buffer);
  buffer = "overwritten";  // the sender reuses its buffer at once
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) PostWindowMessage(&r, 1000 + i, std::to_string(i));
  });
  worker.join();
  qmtest::ProcessEvents();
  ASSERT_EQ(r.got.size(), 51u);
  EXPECT_EQ(r.got[0].text1, "OrvelSoftPlayerPlayLocalFile:");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.got[i + 1].id, 1000u + i);
  EXPECT_FALSE(PostWindowMessage(nullptr, 1));
}

TEST(MessageBox, TestsAnswerInsteadOfTheUser) {
  std::string seen;
  SetMessageBoxAnswerer([&](const std::string& text, const std::string& caption, int buttons) {
    seen = caption + "|" + text + "|" + std::to_string(buttons);
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "确定吗？", {}, MB_YESNO), IDNO);
  EXPECT_EQ(seen, "OrvelSoft|确定吗？|4");
  SetMessageBoxAnswerer({});
}

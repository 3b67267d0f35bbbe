// The text progress bar and the progress dialog of long jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstring>

#include "common/test_support.h"
#include "controls/progressdlg.h"
#include "controls/textprogressctrl.h"
#include "core/quillmere.h"
#include "platform/queued_call.h"

namespace {

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(TextProgressCtrl, FillsByPositionAndShowsThePercentage) {
  CTextProgressCtrl bar;
  bar.resize(500, 30);
  bar.SetBarColor(RGB(0, 0, 255));
  bar.SetBkColor(RGB(255, 255, 255));
  EXPECT_EQ(bar.ShownText(), "0%");
  struct Case {
    int lower, upper, pos, pixels;
    const char* text;
  };
  for (const Case& c : {Case{0, 100, 50, 250, "50%"}, Case{0, 3, 1, 166, "33%"}, Case{0, 100, 150, 750, "150%"},
                        Case{10, 20, 0, -500, "-100%"}}) {
    bar.SetRange(c.lower, c.upper);
    bar.SetPos(c.pos);
    EXPECT_EQ(bar.BarPixelWidth(), c.pixels);
    EXPECT_EQ(bar.ShownText(), c.text);
  }
  bar.SetRange(0, 100);
  bar.SetPos(50);
  const QImage image = bar.grab().toImage();
  EXPECT_EQ(At(image, 10, 2), QColor(0, 0, 255));
  EXPECT_EQ(At(image, 490, 2), QColor(255, 255, 255));
}

TEST(TextProgressCtrl, RepaintsOnlyWhenThePixelWidthChanges) {
  CTextProgressCtrl bar;
  bar.resize(500, 30);
  bar.show();
  bar.SetRange(0, 1000);
  const int before = bar.RepaintCount();
  bar.SetPos(2);
  bar.SetPos(3);  // both fill 1 pixel
  EXPECT_EQ(bar.RepaintCount(), before + 1);
  EXPECT_EQ(bar.SetPos(500), 3);
  EXPECT_EQ(bar.RepaintCount(), before + 2);
  bar.resize(400, 30);
  EXPECT_EQ(bar.BarPixelWidth(), -1);
}

TEST(TextProgressCtrl, EmptyRangeAndShortBuffersAreSafe) {
  CTextProgressCtrl bar;
  bar.resize(500, 30);
  bar.SetRange(5, 5);
  EXPECT_EQ(bar.SetPos(7), 0);
  EXPECT_EQ(bar.GetPos(), 7);
  EXPECT_EQ(bar.BarPixelWidth(), 0);
  bar.grab();  // draws nothing, divides by nothing

  bar.SetWindowText("abcdef");
  char small[4];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(bar.GetWindowText(small, 4), 3);
  EXPECT_STREQ(small, "abc");  // always terminated
  char big[10];
  EXPECT_EQ(bar.GetWindowText(big, 10), 6);
  EXPECT_STREQ(big, "abcdef");
  bar.SetRange(0, 100);
  EXPECT_EQ(bar.ShownText(), "abcdef");
}

TEST(ProgressDlg, StepsPaintWithoutRunningTimers) {
  theApp.m_nScreenCx = 1600;
  theApp.m_nScreenCy = 1000;
  int fired = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  timer.start(0);
  {
    CProgressDlg dlg(200, QColor(0xF0, 0xFB, 0xFF), QColor(0x53, 0x53, 0x53));
    EXPECT_EQ(dlg.geometry(), QRect(550, 500, 500, 30));
    EXPECT_EQ(dlg.m_ctrlProgress.GetRangeUpper(), 200);
    EXPECT_EQ(dlg.m_ctrlProgress.GetBkColor(), RGB(0x53, 0x53, 0x53));
    for (int i = 0; i < 200; ++i) dlg.Step(i, std::to_string(i * 100 / 200) + "%");
    EXPECT_EQ(dlg.m_ctrlProgress.WindowText(), "99%");
    EXPECT_GT(dlg.m_ctrlProgress.RepaintCount(), 100);
  }
  EXPECT_EQ(fired, 0);
}

// A worker's job reports through queued calls, and the window pumps them as it paints: the
// job's end can run inside the window's making or inside a step. Either way the window goes,
// nothing runs on a deleted window, and a later job's window is its own.
TEST(ProgressDlg, AJobsEndInsideItsWindowsPaintingTakesTheWindowAway) {
  QObject receiver;
  auto visibleWindows = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "ProgressDlg" && w->isVisible()) ++n;
    return n;
  };
  auto gone = [&] { return qmtest::RunUntil([&] { return visibleWindows() == 0; }, 3000); };
  JobProgressWindow progress;
  {
    // The end already queued as the window is made.
    const std::uint64_t job = progress.Begin();
    platform::QueueCall(&receiver, [&, job] { progress.End(job); });
    progress.Show(job, 10);
    EXPECT_FALSE(progress.Shown());
    progress.Step(job, 5, "50%");  // a step of an ended job shows nothing
    EXPECT_TRUE(gone());
  }
  {
    // The end queued during a step.
    const std::uint64_t job = progress.Begin();
    progress.Show(job, 10);
    ASSERT_TRUE(progress.Shown());
    platform::QueueCall(&receiver, [&, job] { progress.End(job); });
    progress.Step(job, 5, "50%");
    EXPECT_FALSE(progress.Shown());
    EXPECT_TRUE(gone());
  }
  {
    // Later steps queued as the window is made: they make no second window.
    const std::uint64_t job = progress.Begin();
    for (int i = 1; i <= 3; ++i)
      platform::QueueCall(&receiver, [&, job, i] {
        progress.Show(job, 10);
        progress.Step(job, i, std::to_string(i * 10) + "%");
      });
    progress.Show(job, 10);
    ASSERT_TRUE(progress.Shown());
    qmtest::ProcessEvents(50);
    EXPECT_EQ(visibleWindows(), 1);
    progress.End(job);
    EXPECT_EQ(visibleWindows(), 0);
  }
  {
    // A job followed by another: the first one's steps and end leave the second's window alone.
    const std::uint64_t first = progress.Begin();
    progress.Show(first, 10);
    const std::uint64_t second = progress.Begin();
    progress.Show(second, 4);
    progress.Step(first, 9, "90%");
    progress.End(first);
    EXPECT_TRUE(progress.Shown());
    progress.End(second);
    EXPECT_TRUE(gone());
  }
}

}  // namespace

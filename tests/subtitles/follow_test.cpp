// Following playback without a fixed tick: the span of player time in which the follow step
// would find nothing new, and the reader stepping when the player says its time left it (a
// line starts, a seek lands elsewhere), after pauses, rate and offset changes.
#include <gtest/gtest.h>

#include <vector>

#include "subtitles/follow_schedule.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"

using reader::FollowRules;
using reader::FollowSchedule;
using reader::FollowWindow;
using readertest::FakeHost;

namespace {

constexpr std::int64_t kNone = FollowWindow::kNoBound;

std::vector<SubtitleLine> Lines(const std::vector<std::pair<int, int>>& times) {
  std::vector<SubtitleLine> lines;
  for (const auto& [start, end] : times) {
    SubtitleLine l;
    l.starttime = start;
    l.endtime = end;
    lines.push_back(l);
  }
  return lines;
}

TEST(FollowSchedule, TheStepActsOnlyWhereALineStartsOrHandsOverOrASkipOrRepeatBegins) {
  const auto lesson = Lines({{1000, 3000}, {4000, 6000}, {7000, 9000}, {9500, 11000}, {12000, 14500}});
  FollowRules plain;
  plain.currentLine = 0;
  FollowRules later = plain;
  later.offset = 2000;
  FollowRules skip = plain;
  skip.skipBlank = true;
  skip.minGap = 3000;
  skip.maxGap = 600000;
  FollowRules repeat = plain;
  repeat.repeatCount = 2;
  repeat.repeatEndTime = 9250;
  const struct Case {
    const char* what;
    std::vector<SubtitleLine> lines;
    FollowRules rules;
    std::int64_t t;
    FollowWindow window;
  } cases[] = {
      {"inside a line: to the next start; the line's end changes nothing", lesson, plain, 2000, {1000, 4000}},
      {"in a gap: from the end before", lesson, plain, 3500, {3001, 4000}},
      {"before the first line", lesson, plain, 500, {-kNone, 1000}},
      {"after the last line: nothing more comes by playing", lesson, plain, 20000, {14501, kNone}},
      {"no lines", {}, plain, 5000, {-kNone, kNone}},
      {"the offset moves every line", lesson, later, 2000, {-kNone, 3000}},
      {"a line that ends under another hands over to it", Lines({{0, 3000}, {2000, 5000}}), plain, 2500, {2000, 3001}},
      {"... and the later start counts too", Lines({{0, 3000}, {2000, 5000}}), plain, 1000, {0, 2000}},
      {"the skip after the line begins at its end", Lines({{1000, 3000}, {9000, 11000}}), skip, 2000, {1000, 3001}},
      {"a gap too short to skip", Lines({{1000, 3000}, {5000, 7000}}), skip, 2000, {1000, 5000}},
      {"the skip to a far first line begins once it is near enough", Lines({{700000, 701000}}), skip, 0,
       {-kNone, 100001}},
      {"the repeated stretch ends before the next line", lesson, repeat, 8000, {7000, 9251}},
  };
  for (const Case& c : cases) {
    FollowSchedule schedule;
    const FollowWindow w = schedule.WindowAt(c.lines, static_cast<int>(c.lines.size()), c.t, c.rules);
    EXPECT_EQ(w.from, c.window.from) << c.what;
    EXPECT_EQ(w.to, c.window.to) << c.what;
    EXPECT_TRUE(w.Contains(c.t)) << c.what;
  }
  // The player's own word is due when its time reaches the end, at its rate; the reader looks
  // again after that plus the slack.
  const FollowWindow w{1000, 4000};
  EXPECT_EQ(FollowSchedule::LookAgainAfter(w, 2000, 1.0f, 1000), 3000);
  EXPECT_EQ(FollowSchedule::LookAgainAfter(w, 2000, 2.0f, 1000), 2000);
  EXPECT_EQ(FollowSchedule::LookAgainAfter(w, 2000, 0.5f, 1000), 5000);
  EXPECT_EQ(FollowSchedule::LookAgainAfter(w, 2000, 0.0f, 1000), 3000);  // a rate unknown counts as 1
  EXPECT_EQ(FollowSchedule::LookAgainAfter(FollowWindow{1000, kNone}, 2000, 1.0f, 1000), -1);
}

// A new table (another lesson) is indexed anew, whatever memory it reuses.
TEST(FollowSchedule, AForgottenTableIsIndexedAnew) {
  FollowSchedule schedule;
  std::vector<SubtitleLine> lines = Lines({{1000, 2000}, {5000, 6000}});
  EXPECT_EQ(schedule.WindowAt(lines, 2, 3000, {}).to, 5000);
  lines[1].starttime = 4000;
  schedule.Forget();
  EXPECT_EQ(schedule.WindowAt(lines, 2, 3000, {}).to, 4000);
  EXPECT_EQ(schedule.WindowAt(lines, 1, 3000, {}).to, kNone);  // a count of its own
}

class ReaderFollowing : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    theApp.m_strSkipBlank.clear();
    view.resize(800, 400);
    view.show();
    view.SetHost(&host);
    view.CreateChineseStrip();
    readertest::ShowLesson(view, readertest::Lesson());
    view.StartFollowing();
    // The first step comes a moment after the start, as a wake's does.
    EXPECT_EQ(view.TimerInterval(300), CQuillmereView::kFollowStepMs);
    host.time = 0;
    view.OnTimer(300);
  }
  // Plays from the player's time to `until` in steps of `step` ms, the player saying so
  // whenever its time leaves the watched span; the line starts reached on the way, each with
  // the line followed right after the player said so.
  std::vector<std::pair<int, int>> PlayTo(int until, int step = 10) {
    std::vector<std::pair<int, int>> followed;
    // From where the player stands after each move: a step may seek it.
    for (int t = host.time + step; t <= until; t = host.time + step)
      if (host.MoveTo(t)) followed.emplace_back(t, theApp.m_nCurrentLine);
    return followed;
  }

  FakeHost host;
  CQuillmereView view;
};

// Playing through the lesson, the step runs once a line starts, at the first time the player
// says at or after its start, and at no other time; between steps the timer only looks again
// a while after the next start is due, should the player not say so.
TEST_F(ReaderFollowing, EachLineIsFollowedWhenThePlayerSaysItStartedAndNotBefore) {
  EXPECT_EQ(view.TimerInterval(300), 1000 + CQuillmereView::kFollowSlackMs);  // line 0 starts at 1 s
  const std::vector<std::pair<int, int>> followed = PlayTo(16000);
  EXPECT_EQ(followed, (std::vector<std::pair<int, int>>{{1000, 0}, {4000, 1}, {7000, 2}, {9500, 3}, {12000, 4}}));
  EXPECT_EQ(host.followedLineChanges, 5);
  EXPECT_EQ(QString::fromStdString(view.SelectedText()), QStringLiteral("Last line of the lesson"));
  // After the last line nothing comes by playing on: the timer waits, and the player's word of
  // a seek back is still heard.
  EXPECT_TRUE(view.IsTimerSuspended(300));
  EXPECT_TRUE(host.MoveTo(5000));
  EXPECT_EQ(theApp.m_nCurrentLine, 1);
}

TEST_F(ReaderFollowing, SeeksPausesRatesAndOffsetsAreFollowed) {
  PlayTo(10000);
  ASSERT_EQ(theApp.m_nCurrentLine, 3);
  // A seek within the line changes nothing and says nothing; one back out of it is told.
  EXPECT_FALSE(host.MoveTo(9600));
  EXPECT_TRUE(host.MoveTo(4500));
  EXPECT_EQ(theApp.m_nCurrentLine, 1);
  // The frame wakes following whenever it tells the player to move: a step comes soon.
  view.WakeFollowing();
  EXPECT_EQ(view.TimerInterval(300), CQuillmereView::kFollowStepMs);

  // Paused, the step waits for the next wake, and a time the player reports meanwhile (a seek
  // while paused) runs no step.
  host.FramePause();
  view.WakeFollowing();
  view.OnTimer(300);
  EXPECT_TRUE(view.IsTimerSuspended(300));
  host.MoveTo(13000);
  EXPECT_EQ(theApp.m_nCurrentLine, 1);
  host.FramePlay();
  view.WakeFollowing();
  ASSERT_TRUE(view.IsTimerRunning(300));
  view.OnTimer(300);
  EXPECT_EQ(theApp.m_nCurrentLine, 4);

  // At twice the speed the next line comes in half the time of the clock.
  host.time = 4500;
  host.rate = 2.0f;
  view.WakeFollowing();
  view.OnTimer(300);
  EXPECT_EQ(theApp.m_nCurrentLine, 1);
  EXPECT_EQ(view.TimerInterval(300), (7000 - 4500) / 2 + CQuillmereView::kFollowSlackMs);

  // Lines two seconds later: the time 4500 is in line 0 now, and the next start is line 1's.
  theApp.m_nSubtitleOffset = 2000;
  view.WakeFollowing();
  view.OnTimer(300);
  EXPECT_EQ(theApp.m_nCurrentLine, 0);
  EXPECT_EQ(host.watchFrom, 3000);
  EXPECT_EQ(host.watchTo, 6000);
}

// The repeat loop starts its stretch again each time the time passes its end, told by the
// player like a line's start, and then plays on.
TEST_F(ReaderFollowing, TheRepeatedStretchStartsAgainWhenItsEndIsPassed) {
  PlayTo(7500);
  int s2 = 0, l2 = 0;
  ASSERT_TRUE(view.GetLineRange(2, &s2, &l2));
  view.Select(s2 + 1, s2 + 3);
  ASSERT_TRUE(view.OnCommand(ID_REPEAT_2TIMES));
  host.time = 7000;
  view.OnTimer(300);
  EXPECT_EQ(host.watchTo, 9000 + 5 * theApp.m_nLeadMargin + 1);
  host.seeks.clear();
  PlayTo(9600);
  EXPECT_EQ(host.seeks, std::vector<int>(2, 7000 - 5 * theApp.m_nLeadMargin));
  EXPECT_EQ(theApp.m_nRepeatCount, 0);
  EXPECT_EQ(theApp.m_nCurrentLine, 3);
}

}  // namespace

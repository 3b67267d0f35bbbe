// When the reader's follow step has something to do. The step reads the player's time and acts
// only when that time has entered another line (or a stretch to skip, or the end of a repeated
// stretch): in a lesson of a line every few seconds, nearly every step of a fixed tick would
// find the line it found before. The schedule tells, for the time of a step, the span of player
// time around it in which the next step would find nothing new, so that the reader can have
// the player say when its time leaves that span (the next line starts, a seek lands elsewhere)
// and wait till then.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/shared_types.h"

namespace reader {

// A span of player time, from included to `to` excluded; the ends are open without a bound.
struct FollowWindow {
  static constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
  std::int64_t from = -kNoBound;
  std::int64_t to = kNoBound;
  bool Contains(std::int64_t t) const { return from <= t && t < to; }
  bool operator==(const FollowWindow& o) const { return from == o.from && to == o.to; }
};

// What beside the line times decides the follow step.
struct FollowRules {
  int offset = 0;          // ms added to every line time
  int currentLine = -1;    // the line the step followed last
  bool skipBlank = false;  // stretches without dialogue are skipped
  int minGap = 0;          // ... when longer than this
  int maxGap = 0;          // ... and shorter than this (ms)
  int repeatCount = 0;     // repeats still to play of the repeated stretch
  int repeatEndTime = 0;   // where that stretch ends (player time)
};

class FollowSchedule {
 public:
  // The line table changed (a lesson loaded, or none): the next call indexes it anew. (A
  // table of another place or length is indexed anew by itself.)
  void Forget();

  // The span around player time t in which a follow step would act as the one at t did: no
  // line starts within it (nor ends under another line still running), no stretch begins that
  // the skip would leave, and the repeated stretch does not end. Its lower end is the last
  // such place at or before t, so that a seek back out of the line is seen too.
  FollowWindow WindowAt(const std::vector<SubtitleLine>& lines, int count, std::int64_t t, const FollowRules& rules);

  // Milliseconds of the clock until a player at time t, playing at `rate`, may have left the
  // window, plus `slack`: when to look again should the player not say so; -1 when it never
  // leaves it by playing on.
  static int LookAgainAfter(const FollowWindow& window, std::int64_t t, float rate, int slack);

 private:
  void Index(const std::vector<SubtitleLine>& lines, int count);

  const SubtitleLine* m_indexed = nullptr;  // the table indexed, and its line count
  int m_count = -1;
  std::size_t m_size = 0;
  std::vector<std::int64_t> m_starts;       // every line's start, sorted
  std::vector<std::int64_t> m_edges;        // every start and every place after an end, sorted
  std::vector<std::int64_t> m_handovers;    // places after an end that another line still holds
};

}  // namespace reader

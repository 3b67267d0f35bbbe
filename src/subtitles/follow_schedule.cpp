#include "subtitles/follow_schedule.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace reader {

void FollowSchedule::Forget() {
  m_indexed = nullptr;
  m_count = -1;
}

void FollowSchedule::Index(const std::vector<SubtitleLine>& lines, int count) {
  const int n = std::max(0, std::min<int>(count, static_cast<int>(lines.size())));
  m_indexed = lines.data();
  m_count = count;
  m_size = lines.size();
  m_starts.clear();
  m_edges.clear();
  m_handovers.clear();
  m_starts.reserve(n);
  m_edges.reserve(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    m_starts.push_back(lines[i].starttime);
    m_edges.push_back(lines[i].starttime);
    m_edges.push_back(static_cast<std::int64_t>(lines[i].endtime) + 1);
  }
  std::sort(m_starts.begin(), m_starts.end());
  std::sort(m_edges.begin(), m_edges.end());
  // Where a line ends while another still runs, the step moves on to that other line then:
  // such a place counts like a start. The lines by start, with the latest end among those
  // begun so far, tell whether any line begun by a place still holds it.
  std::vector<int> byStart(n);
  std::iota(byStart.begin(), byStart.end(), 0);
  std::sort(byStart.begin(), byStart.end(), [&](int a, int b) { return lines[a].starttime < lines[b].starttime; });
  std::vector<std::int64_t> latestEnd(n);
  for (int k = 0; k < n; ++k)
    latestEnd[k] = std::max<std::int64_t>(k ? latestEnd[k - 1] : lines[byStart[k]].endtime, lines[byStart[k]].endtime);
  for (int i = 0; i < n; ++i) {
    const std::int64_t after = static_cast<std::int64_t>(lines[i].endtime) + 1;
    const auto begun = std::upper_bound(m_starts.begin(), m_starts.end(), after) - m_starts.begin();
    if (begun > 0 && latestEnd[begun - 1] >= after) m_handovers.push_back(after);
  }
  std::sort(m_handovers.begin(), m_handovers.end());
}

FollowWindow FollowSchedule::WindowAt(const std::vector<SubtitleLine>& lines, int count, std::int64_t t,
                                      const FollowRules& rules) {
  if (m_indexed != lines.data() || m_count != count || m_size != lines.size()) Index(lines, count);
  const std::int64_t off = rules.offset;
  const std::int64_t at = t - off;  // t in the lines' own times
  FollowWindow w;
  auto nextAfter = [&](const std::vector<std::int64_t>& v) {
    const auto it = std::upper_bound(v.begin(), v.end(), at);
    return it == v.end() ? FollowWindow::kNoBound : *it + off;
  };
  w.to = std::min(nextAfter(m_starts), nextAfter(m_handovers));
  const auto last = std::upper_bound(m_edges.begin(), m_edges.end(), at);
  if (last != m_edges.begin()) w.from = *(last - 1) + off;

  const int n = static_cast<int>(m_starts.size());
  auto startsAt = [&](std::int64_t from) {
    if (from > t && from < w.to) w.to = from;
  };
  if (rules.skipBlank && n > 0) {
    // The silence before the first line is skipped while the gap to it lies strictly between
    // the two bounds, the silence after the followed line likewise once that line has ended.
    const std::int64_t first = static_cast<std::int64_t>(lines[0].starttime) + off;
    if (rules.currentLine == 0 && first - rules.maxGap + 1 < first - rules.minGap) startsAt(first - rules.maxGap + 1);
    const int cur = rules.currentLine;
    if (cur >= 0 && cur + 1 < n) {
      const std::int64_t next = static_cast<std::int64_t>(lines[cur + 1].starttime) + off;
      const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(lines[cur].endtime) + off + 1,
                                                       next - rules.maxGap + 1);
      if (from < next - rules.minGap) startsAt(from);
    }
  }
  // The repeated stretch starts again once the time has passed its end.
  if (rules.repeatCount > 0) startsAt(static_cast<std::int64_t>(rules.repeatEndTime) + 1);
  if (w.to <= t) w.to = t + 1;
  if (w.from > t) w.from = t;
  return w;
}

int FollowSchedule::LookAgainAfter(const FollowWindow& window, std::int64_t t, float rate, int slack) {
  if (window.to == FollowWindow::kNoBound) return -1;
  const double speed = std::isfinite(rate) && rate > 0.01f ? rate : 1.0;
  const double ms = std::ceil(static_cast<double>(window.to - t) / speed);
  constexpr double kLongest = 24.0 * 3600 * 1000;  // beyond a day it waits for the player
  if (ms > kLongest) return -1;
  return static_cast<int>(std::max(1.0, ms)) + std::max(0, slack);
}

}  // namespace reader

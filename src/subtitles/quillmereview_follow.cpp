// The reader view's following of playback: the follow step (timer 300), which selects the
// line the player's time is in and shows its Chinese text in the strip, skips the silences and
// keeps a repeated stretch going, and when that step runs: when the player says its time has
// left the span in which the step would find nothing new, not on a fixed tick.
#include "subtitles/quillmereview.h"

#include <QPointer>
#include <algorithm>
#include <string>
#include <utility>

#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/showchndlg.h"

namespace {
bool IsOn(const std::string& flag) { return flag.size() > 1; }
}  // namespace

void CQuillmereView::StartFollowing() {
  SetTimer(300, kFollowStepMs);
  theApp.m_nCurrentLine = 0;
  m_nFollowSelectedLine = -1;
  m_followSchedule.Forget();
}

void CQuillmereView::WakeFollowing() {
  ResumeTimers();
  if (m_bInFollowStep)
    m_bFollowWoken = true;  // the step's own seek: it looks again shortly itself
  else if (IsTimerRunning(300))
    SetTimer(300, kFollowStepMs);
}

void CQuillmereView::OnTimer300() {
  if (!m_pHost) return;
  m_bInFollowStep = true;
  m_bFollowWoken = false;
  if (theApp.m_bSubtitlesLoaded != 0) {
    if (theApp.m_nRepeatCount > 0 && m_pHost->PlayerTime() > theApp.m_nRepeatEndTime) {
      m_pHost->PausePlayer();
      m_pHost->SeekPlayer(std::max(0, theApp.m_nRepeatStartTime));
      m_pHost->PlayPlayer();
      theApp.m_nRepeatCount -= 1;
    }
    FollowPlayback();
  }
  m_bInFollowStep = false;
  ScheduleFollowing();
}

void CQuillmereView::ScheduleFollowing() {
  if (!IsTimerRunning(300)) return;  // the step itself stopped following
  // Opening, buffering and playing move on by themselves; a player that stands still moves
  // only when it is told to, which wakes following again.
  const int state = m_pHost->PlayerState();
  if (theApp.m_bSubtitlesLoaded == 0 || (state != 1 && state != 2 && state != 3)) {
    SuspendTimer(300);
    return;
  }
  const int t = m_pHost->PlayerTime();
  reader::FollowRules rules;
  rules.offset = theApp.m_nSubtitleOffset;
  rules.currentLine = theApp.m_nCurrentLine;
  rules.skipBlank = !theApp.m_strSkipBlank.empty();
  rules.minGap = theApp.m_nMinGap;
  rules.maxGap = theApp.m_nMaxGap;
  rules.repeatCount = theApp.m_nRepeatCount;
  rules.repeatEndTime = theApp.m_nRepeatEndTime;
  const reader::FollowWindow window = m_followSchedule.WindowAt(theApp.m_aLines, theApp.m_nLineCount, t, rules);
  // Told by the player while following is on, waiting or not (a paused lesson's step waits on).
  m_pHost->WatchPlayerTime(window.from, window.to, [self = QPointer<CQuillmereView>(this)] {
    if (self && (self->IsTimerRunning(300) || self->IsTimerSuspended(300))) self->OnTimer(300);
  });
  // A seek the step made is seen where it lands a moment later.
  if (std::exchange(m_bFollowWoken, false)) return SetTimer(300, kFollowStepMs);
  const int after = reader::FollowSchedule::LookAgainAfter(window, t, m_pHost->PlayerRate(), kFollowSlackMs);
  if (after < 0)
    SuspendTimer(300);
  else
    SetTimer(300, after);
}

void CQuillmereView::FollowPlayback() {
  if (theApp.m_strPlayStarted.empty() || !m_pHost) return;
  const int t = m_pHost->PlayerTime();
  const int n = LineCountInTable();
  const int off = theApp.m_nSubtitleOffset;
  const int cur = theApp.m_nCurrentLine;
  if (!theApp.m_strSkipBlank.empty() && n > 0) {
    // Skip the silence before the first line and between lines (never from no line, and
    // never past the last one).
    if (cur == 0) {
      const int gap = StartTime(0) + off - t;
      if (theApp.m_nMinGap < gap && gap < theApp.m_nMaxGap) m_pHost->SeekPlayer(std::max(0, StartTime(0) + off - 1000));
    }
    if (cur >= 0 && cur + 1 < n && t > EndTime(cur) + off) {
      const int gap = StartTime(cur + 1) + off - t;
      if (theApp.m_nMinGap < gap && gap < theApp.m_nMaxGap)
        m_pHost->SeekPlayer(std::max(0, StartTime(cur + 1) + off - 1000));
    }
  }
  const int f = reader::FindLineAt(theApp.m_aLines, n, off, t);
  if (IsOn(theApp.m_strClickRead) && theApp.m_strClickReadMode == "Pause" && f != m_nClickedLine) return;
  if (theApp.m_nRepeatCount > 0) {
    if (f < m_nRepeatFirstLine || f > m_nRepeatLastLine) return;
  } else if (m_bRangeHighlighted) {
    RestoreRange(m_nRepeatHlStart, m_nRepeatHlEnd);
  }
  if (f >= n) return;
  // Line 0 is current before anything was selected; once selected it is left alone like any
  // other line, so a word the learner selects in it stays selected.
  if (f == cur && (cur != 0 || m_nFollowSelectedLine == 0)) return;
  theApp.m_nCurrentLine = f;
  m_nFollowSelectedLine = f;
  m_pHost->FollowedLineChanged();
  if (!m_arrMarkedLines.empty() && m_bAutoLookUp && f != m_nLastLookupLine) {
    LookUpMarkedWordOfLine(f);
    m_nLastLookupLine = f;
  }
  int start = 0, length = 0;
  if (GetLineRange(f, &start, &length)) {
    m_nSelStart = start;
    m_nSelEnd = start + length;
    Select(m_nSelStart, m_nSelEnd);
    EnsureLineVisible(m_nSelStart);
  }
  UpdateStrip(f);
}

void CQuillmereView::UpdateStrip(int line) {
  const std::string chinese =
      line >= 0 && line < static_cast<int>(theApp.m_arrChineseLines.size()) ? theApp.m_arrChineseLines[line] : std::string();
  if (!m_pChineseStrip) return;
  if (platform::TrimAscii(chinese).size() > 1 && theApp.m_strShowChinese == "true") {
    if (m_pChineseStrip->isHidden()) m_pChineseStrip->show();
    m_pChineseStrip->SetStripText(chinese);
    AlignChineseStrip();
    PlaceChineseStrip();
  } else {
    m_pChineseStrip->hide();
  }
}

// The reader view's click-to-read and repeating: a clicked line plays and, in the pausing mode,
// stops at its end; a selection or the current sentence repeats as often as the ribbon says,
// highlighted while it does, with the pause and the listening test's count the ribbon sets.
#include "subtitles/quillmereview.h"

#include <QTextCharFormat>
#include <algorithm>
#include <optional>
#include <string>

#include "core/command_ids.h"
#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/showchndlg.h"

namespace {

using reader::MarkFormat;
using reader::RangeCursor;

bool IsOn(const std::string& flag) { return flag.size() > 1; }

}  // namespace

void CQuillmereView::OnClickMode() {
  if (!IsOn(theApp.m_strClickRead)) {
    KillTimer(400);
    theApp.m_strClickRead = "true";
    theApp.m_nRepeatCount = 0;
  } else {
    theApp.m_strClickRead.clear();
    if (m_pHost) m_pHost->PlayPlayer();
  }
}

void CQuillmereView::ClickToReadRelease() {
  const int line = m_nClickedLine;
  if (!m_pHost || line < 0 || line >= LineCountInTable()) return;
  const int off = theApp.m_nSubtitleOffset;
  theApp.m_nCurrentLine = line - 1;
  const int s = StartTime(line) - 5 * theApp.m_nLeadMargin + off;
  m_pHost->PausePlayer();
  m_pHost->SeekPlayer(std::max(0, s));
  m_pHost->PlayPlayer();
  m_nStopTime = EndTime(line) + off;
  if (theApp.m_strClickReadMode == "Pause") SetTimer(400, 50);
}

void CQuillmereView::OnRepeat(int count) {
  theApp.m_nRepeatCount = count;
  RepeatSelection();
}

void CQuillmereView::RepeatSelection() {
  KillTimer(300);
  // The repeat decides where playback stops: a pending line stop (click-to-read) would pause it.
  KillTimer(400);
  m_nSelStart = SelectionStart();
  m_nSelEnd = SelectionEnd();
  if (m_bRangeHighlighted) RestoreRange(m_nRepeatHlStart, m_nRepeatHlEnd);
  const int n = std::min<int>(LineCountInTable(), static_cast<int>(m_layout.start.size()));
  int first = -1, last = -1;
  for (int i = 0; i < n && first < 0; ++i) {
    const int p = m_layout.start[i], len = m_layout.length[i];
    if (p >= 0 && p <= m_nSelStart && m_nSelStart < p + len) first = i;
  }
  for (int i = 0; i < n && last < 0; ++i) {
    const int p = m_layout.start[i], len = m_layout.length[i];
    if (p >= 0 && p < m_nSelEnd && m_nSelEnd <= p + len) last = i;
  }
  if (first < 0 || last < first || !m_pHost) {
    // No line under the selection: no loop, following goes on.
    theApp.m_nRepeatCount = 0;
    SetTimer(300, 100);
    return;
  }
  const int off = theApp.m_nSubtitleOffset;
  const int r0 = StartTime(first) + off;
  theApp.m_nRepeatStartTime = std::max(0, r0 - 5 * theApp.m_nLeadMargin);
  theApp.m_nRepeatEndTime = EndTime(last) + off + 5 * theApp.m_nLeadMargin;
  m_nRepeatFirstLine = first;
  m_nRepeatLastLine = last;
  HighlightRange(m_layout.start[first], m_layout.start[last] + m_layout.length[last]);
  // The engine's pause is a toggle: paused only while it plays, so that a paused lesson is
  // sought and played at once, never resumed by the pause meant to stop it.
  if (m_pHost->PlayerState() == 3) m_pHost->FramePause();
  m_pHost->SeekPlayer(std::max(0, r0));
  m_pHost->FramePlay();
  SetTimer(300, 100);
}

void CQuillmereView::HighlightRange(int start, int end) {
  m_nRepeatHlStart = start;
  m_nRepeatHlEnd = end;
  RangeCursor(m_pEdit->document(), start, end).mergeCharFormat(MarkFormat(reader::kOrange));
  m_bExplicitFormats = true;
  m_bRangeHighlighted = 1;
}

void CQuillmereView::RestoreRange(int start, int end) {
  RangeCursor(m_pEdit->document(), start, end).setCharFormat(QTextCharFormat());
  m_bRangeHighlighted = 0;
}

void CQuillmereView::OnCancelRepeat() {
  theApp.m_nRepeatCount = 0;
  RestoreRange(m_nRepeatHlStart, m_nRepeatHlEnd);
}

void CQuillmereView::OnSentenceRepeatCount() {
  if (!m_pHost) return;
  const std::optional<std::string> text = m_pHost->RibbonText(ID_SENTENCE_REPEAT_COUNT);
  if (!text) return;
  const int count = reader::ParseRepeatCount(*text);
  theApp.m_nRepeatCount = count;
  KillTimer(300);
  KillTimer(400);
  if (count >= 1) {
    theApp.m_strRepeatActive = "true";
    StartSentenceRepeat();
    return;
  }
  theApp.m_strRepeatActive.clear();
  SetTimer(300, 100);
  theApp.m_strPlayState = "OnPlay";
  m_pHost->FramePlay();
  if (m_pHost->RibbonText(ID_REPEAT_PAUSE)) {
    m_pHost->SetRibbonText(ID_REPEAT_PAUSE, "0.0倍句长");
    theApp.m_dPauseFactor = 0.0;
  }
}

void CQuillmereView::StartSentenceRepeat() {
  const int line = theApp.m_nCurrentLine;
  if (!m_pHost || line < 0 || line >= LineCountInTable()) return;
  const int off = theApp.m_nSubtitleOffset;
  m_pHost->PausePlayer();
  m_pHost->SeekPlayer(std::max(0, StartTime(line) - 5 * theApp.m_nLeadMargin + off));
  m_pHost->PlayPlayer();
  m_nStopTime = EndTime(line) + off;
  SetTimer(400, 50);
  int start = 0, length = 0;
  if (GetLineRange(line, &start, &length)) {
    Select(start, start + length);
    m_nSelStart = SelectionStart();
    m_nSelEnd = SelectionEnd();
    EnsureLineVisible(m_nSelStart);
  }
  if (m_pChineseStrip && line < static_cast<int>(theApp.m_arrChineseLines.size()) &&
      platform::TrimAscii(theApp.m_arrChineseLines[line]).size() > 1) {
    m_pChineseStrip->SetStripText(theApp.m_arrChineseLines[line]);
    AlignChineseStrip();
  }
}

void CQuillmereView::OnRepeatPause() {
  if (theApp.m_nPracticeMode != 1 || !m_pHost) return;
  const std::optional<std::string> text = m_pHost->RibbonText(ID_REPEAT_PAUSE);
  if (!text) return;
  theApp.m_dPauseFactor = reader::ParsePauseFactor(*text);
}

void CQuillmereView::OnSkipRepeat() {
  // Leaves the repeat of the current sentence and goes on with the next one.
  KillTimer(400);
  const int next = theApp.m_nCurrentLine + 1;
  if (!m_pHost || next < 0 || next >= LineCountInTable()) return;
  theApp.m_nCurrentLine = next;
  if (theApp.m_strRepeatActive == "true") {
    StartSentenceRepeat();
  } else {
    m_pHost->SeekPlayer(std::max(0, StartTime(next) + theApp.m_nSubtitleOffset - 5 * theApp.m_nLeadMargin));
  }
}

void CQuillmereView::OnListeningTestCount() {
  if (theApp.m_nPracticeMode != 3 || !m_pHost) return;
  const std::optional<std::string> text = m_pHost->RibbonText(ID_LISTENING_TEST_COUNT);
  if (!text) return;
  theApp.m_nListenRepeat = reader::ParseListenCount(*text);
}

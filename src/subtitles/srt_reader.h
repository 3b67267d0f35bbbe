// SubRip (.srt) readers. Both take the decoded text of the file (UTF-8), return the lines read
// and what the reader view shows (nothing of theApp is touched).
#pragma once

#include <cstdint>
#include <string_view>

#include "subtitles/line_table.h"

namespace subtitles {

// English variant: foreign and Chinese lines told apart by the share of double-byte
// characters; a cue's text lines are joined by one blank.
LessonRead LoadSrtEnglish(std::string_view text);
// Japanese variant: each cue holds two text lines, Japanese and Chinese, in the order a probe
// of the file's first cues suggests.
LessonRead LoadSrtJapanese(std::string_view text);

// A timing line holds "-->" after its first character.
bool IsSrtTimingLine(std::string_view line);
// Reads "h:m:s,ms --> h:m:s,ms" (commas or points); missing fields count as 0.
void ParseSrtTiming(std::string_view line, std::int64_t* startMs, std::int64_t* endMs);

}  // namespace subtitles

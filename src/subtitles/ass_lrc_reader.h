// Advanced SubStation (.ass) and lyrics (.lrc) readers. Each takes the decoded text of the
// file (UTF-8), returns the lines read and what the reader view shows (nothing of theApp is
// touched).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "subtitles/line_table.h"

namespace subtitles {

LessonRead LoadAssEnglish(std::string_view text);
// Chooses LoadAssJapaneseText when more than half of the first 101 events hold a line break
// inside their text, else LoadAssJapaneseLine.
LessonRead LoadAssJapanese(std::string_view text);
// Japanese and Chinese text in separate events (Japanese events carry "jp", "日文" or "日语").
LessonRead LoadAssJapaneseLine(std::string_view text);
// Japanese and Chinese text in one event, split at its line break.
LessonRead LoadAssJapaneseText(std::string_view text);

LessonRead LoadLrcEnglish(std::string_view text);
LessonRead LoadLrcJapanese(std::string_view text);

// Start and end of an event at the fixed byte positions of "Dialogue: 0,H:MM:SS.CC,H:MM:SS.CC,".
void ParseAssTimes(std::string_view line, std::int64_t* startMs, std::int64_t* endMs);
// Start of a "[mm:ss.xx]" or "[mm:ss.xxx]" tag; any other fraction counts as 0.
std::int64_t ParseLrcTime(std::string_view line);

}  // namespace subtitles

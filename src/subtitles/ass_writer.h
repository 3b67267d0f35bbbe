// The overlay subtitle writer: the line table written out as three Advanced SubStation files
// (bilingual, foreign-only, Chinese-only) in the learner's colour, size and line order, with
// the current time offset, for the player to show over the video.
#pragma once

#include <cstdint>
#include <string>

namespace subtitles {

// Writes the three files under the next numbered names (Both<n>.ass, Eng<n>.ass, Chn<n>.ass
// below AppData/Temp/Script/, n = ++theApp.m_nAssSerial) and publishes their paths in
// theApp.m_strAssFileBoth, m_strAssFileEng and m_strAssFileChn. UTF-8 without byte-order
// mark, CR LF line ends. Returns false, with "写入字幕文件失败！" queued, when a file could
// not be written.
bool WriteAssSubtitles();

// Removes the files of the last write and forgets their paths (m_strAssFileBoth, ...Eng,
// ...Chn become empty): no overlay is there to be handed to the player until the next write.
void DropOverlayFiles();

// H:MM:SS.cc with the hundredths cut, not rounded; times below zero are written as 0.
std::string FormatAssTime(std::int64_t ms);

// The overlay file of a subtitle mode: 25 bilingual, 26 foreign, 27 Chinese; "" otherwise.
std::string OverlayFileForMode(int subtitleMode);

}  // namespace subtitles

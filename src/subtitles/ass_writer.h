// The overlay subtitle writer: the line table written out as three Advanced SubStation files
// (bilingual, foreign-only, Chinese-only) in the learner's colour, size and line order, with
// the current time offset, for the player to show over the video.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace subtitles {

// Writes the three files under the next numbered names (Both<n>.ass, Eng<n>.ass, Chn<n>.ass
// below AppData/Temp/Script/, n = ++theApp.m_nAssSerial, skipping a number a write still under
// way has) on a worker thread of their own: the window's thread only
// copies what the write needs, the lines with the offset, the colour, size and line order. UTF-8
// without byte-order mark, CR LF line ends. Once the files are in place, on the window's thread,
// their paths are published in theApp.m_strAssFileBoth, m_strAssFileEng and m_strAssFileChn (the
// files of the write before removed), and then `written` runs there with true. An ask made while
// another waits replaces it: the newest state is written, and every ask's `written` runs, in ask
// order, once files at least as new as it are published. `written` gets false, with nothing
// published for it, when DropOverlayFiles came after the ask (whatever a later ask publishes),
// or when a file could not be
// written: "写入字幕文件失败！" is queued, and the files shown before are dropped too (they are
// older than the lesson). Without a QCoreApplication it writes before it returns.
void WriteAssSubtitles(std::function<void(bool ok)> written = {});

// Runs `then` on the window's thread once every write asked so far has reported (at once when
// none is under way): what hands the published overlay to the player waits for the one to come.
void WhenOverlayWritten(std::function<void()> then);

// Whether a write asked for has not reported yet.
bool OverlayWriteUnderWay();
// Whether every write asked for has reported and every old file is removed (tests, benchmarks).
bool OverlayFilesSettled();

// Removes the files of the last write and forgets their paths (m_strAssFileBoth, ...Eng,
// ...Chn become empty): no overlay is there to be handed to the player until the next write.
// A write asked for before is dropped: its files are removed once written, never published.
void DropOverlayFiles();

// Runs on the overlay worker as each write begins (tests hold the worker there); {} for none.
void SetOverlayWriteHook(std::function<void()> hook);

// H:MM:SS.cc with the hundredths cut, not rounded; times below zero are written as 0.
std::string FormatAssTime(std::int64_t ms);

// The overlay file of a subtitle mode: 25 bilingual, 26 foreign, 27 Chinese; "" otherwise.
std::string OverlayFileForMode(int subtitleMode);

}  // namespace subtitles

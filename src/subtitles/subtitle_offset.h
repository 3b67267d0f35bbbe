// The subtitle time offset: a signed shift in ms that every user of the line table adds to a
// line's times, changed in 200 ms steps while the media plays and saved into the course
// database on request.
#pragma once

#include <string>

namespace subtitles {

inline constexpr int kOffsetStepMs = 200;

// ID_FAST5 (delta -200) and ID_SLOW5 (+200): changes theApp.m_nSubtitleOffset and sets
// theApp.m_strOffsetText to the negated offset in decimal. The frame then shows the text in
// the ribbon edit ID_SCRIPT_DIFF_NEW and (re)starts its one-shot timer 6000 (1000 ms).
void ShiftSubtitleOffset(int deltaMs);

// Timer 6000: writes the overlay files anew (with the offset) and returns the overlay file the
// player should load as its external subtitle file for theApp.m_nSubtitleMode (25, 26, 27),
// or "" when there is none to hand over (another mode, no data file, the blank database).
std::string RewriteOverlayAfterOffsetChange();

// Update handler of ID_SAVE_SCRIPTCHANGE: subtitles loaded, a .script data file, and an offset
// that the file does not hold yet.
bool CanSaveSubtitleOffset();

enum class OffsetSaveResult { Saved, AlreadySaved, MissingFile, OpenFailed, WriteFailed };

// ID_SAVE_SCRIPTCHANGE: saves theApp.m_nSubtitleOffset into theApp.m_strDataFile; a missing
// file gives "字幕文件不存在！".
OffsetSaveResult SaveScriptChange();

// Shifts every row of `tablename` in the database at `path` so that it holds the loaded times
// plus offsetMs. Rows are addressed by rowid in one transaction: all rows change or none.
// Saving the same offset again changes nothing (the file already holds it). Reports through
// the user-message queue: "成功更新字幕文件。" on success, "打开字幕文件失败！" or
// "更新字幕文件失败！" on failure.
OffsetSaveResult SaveSubtitleOffset(const std::string& path, int offsetMs);

// The part of an offset already written into `path` since it was last loaded; 0 for a file
// loaded since. Loading a course database calls ForgetSavedSubtitleOffset for its path.
int SavedSubtitleOffset(const std::string& path);
void ForgetSavedSubtitleOffset(const std::string& path);

}  // namespace subtitles

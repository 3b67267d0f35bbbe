// The subtitle time offset: a signed shift in ms that every user of the line table adds to a
// line's times, changed in 200 ms steps while the media plays and saved into the course
// database on request.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace subtitles {

inline constexpr int kOffsetStepMs = 200;

// ID_FAST5 (delta -200) and ID_SLOW5 (+200): changes theApp.m_nSubtitleOffset and sets
// theApp.m_strOffsetText to the negated offset in decimal. The frame then shows the text in
// the ribbon edit ID_SCRIPT_DIFF_NEW and (re)starts its one-shot timer 6000 (1000 ms).
void ShiftSubtitleOffset(int deltaMs);

// Timer 6000: asks for the overlay files anew (with the offset); once they are published,
// `then` gets the overlay file the player should load as its external subtitle file for
// theApp.m_nSubtitleMode (25, 26, 27), or "" when there is none to hand over (another mode, no
// data file, the blank database, a write that failed or was dropped).
void RewriteOverlayAfterOffsetChange(std::function<void(const std::string& overlay)> then);

// Update handler of ID_SAVE_SCRIPTCHANGE: subtitles loaded, a .script data file, and an offset
// that the file will not hold once the saves queued for it have run.
bool CanSaveSubtitleOffset();

// TooLong: a table of more than kMaxLessonLines rows (never loaded, not rewritten either).
// StoppedByWork, StoppedByWait: the write's limits ended it (platform::ForeignWriteGuard): the
// work the file makes, or the time the medium or a lock took; the file holds what it held.
// Cancelled: the learner would not wait for it (a second close); nothing was written.
// Replaced: another file has taken the lesson's place since the save was queued (a fetched
// package, another program): its times are not the ones the offset was set against, and it
// is left as it is.
enum class OffsetSaveResult {
  Saved,
  AlreadySaved,
  MissingFile,
  OpenFailed,
  TooLong,
  WriteFailed,
  StoppedByWork,
  StoppedByWait,
  Cancelled,
  Replaced
};
// What the learner is told of a save's end: "成功更新字幕文件。" (kind 3), "字幕文件不存在！",
// "打开字幕文件失败！", kLessonTooLongText, "更新字幕文件失败！", the stopped or cancelled write's
// own text or kLessonReplacedText (kind 1).
struct OffsetSaveMessage {
  int kind;
  std::string text;
};
OffsetSaveMessage MessageOf(OffsetSaveResult result);
// What the learner is shown while a save waits or runs.
inline constexpr const char* kSavingOffsetText = "正在保存字幕文件……";
inline constexpr const char* kLessonReplacedText = "字幕文件已被另一个文件替换，时间偏移量没有保存到新文件中！";

using OffsetSaveDone = std::function<void(OffsetSaveResult)>;

// ID_SAVE_SCRIPTCHANGE: saves theApp.m_nSubtitleOffset into theApp.m_strDataFile as
// SaveSubtitleOffset does; a data file missing by the time the save runs gives "字幕文件不存在！".
void SaveScriptChange(OffsetSaveDone done = {});

// Queues on the write worker (theApp.Writes()) the shift of every row of `tablename` in the
// database at `path` so that it holds the loaded times plus offsetMs; saves queued before it
// run first, and the shift counts what they wrote. Only the file at path when it is queued is
// written: one that has taken its place by the time the save runs is Replaced. Its end is
// reported on the UI thread: the message (MessageOf), what the file now holds
// (SavedSubtitleOffset), then done.
void SaveSubtitleOffset(const std::string& path, int offsetMs, OffsetSaveDone done = {});

// The write itself, on any thread (the worker's job; tests and benchmarks call it directly):
// shifts every row by deltaMs, addressed by rowid in one transaction (all rows change or none),
// through the guard of a write into a file someone else wrote; with `expected`, only into that
// file (Replaced otherwise, checked with the write's lock held). Reads nothing of the shared
// state and tells the learner nothing.
OffsetSaveResult WriteSubtitleOffset(const std::string& path, long long deltaMs,
                                     std::optional<platform::FileIdentity> expected = std::nullopt);

// The part of an offset already written into `path` since it was last loaded, as the saves
// that have reported left it; 0 for a file loaded since. Loading a course database calls
// ForgetSavedSubtitleOffset for its path, once the saves queued for it have reported.
int SavedSubtitleOffset(const std::string& path);
void ForgetSavedSubtitleOffset(const std::string& path);

}  // namespace subtitles

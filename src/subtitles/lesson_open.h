// Opening a lesson never holds the learner's window: its file (a course database or text
// subtitles, on a slow stick, a network share or a busy machine) is read and parsed on a
// worker of its own, and what was read goes into the line table on the UI thread when it
// arrives. One open at a time: a second open replaces the first, whose result is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "subtitles/line_table.h"
#include "subtitles/script_db.h"

namespace subtitles {

// What the window says while a lesson opens (the reader in place of the lesson, and the
// frame's alert once it takes a while).
inline constexpr const char* kOpeningLessonText = "正在打开字幕文件……";

// A write-ahead log larger than any lesson within the caps needs (a save rewriting every page
// of a lesson, its word and phrase lists at their caps too, logs well under it): a lesson left
// in log mode with one is refused as it is, log untouched, rather than read through on every
// open.
inline constexpr std::uint64_t kMaxLessonLogBytes = std::uint64_t{4} * kMaxLessonBytes;
inline constexpr const char* kLessonLogTooLargeText = "字幕文件的写入日志过大，无法打开！";

// Opens the lesson at path for the UI thread, in three steps:
// 1. The writes queued for the file run first, and a course database's journal or write-ahead
//    log left beside it is taken in on the write worker (LessonLoadMustWait,
//    subtitle_loader.h). A log over kMaxLessonLogBytes refuses the lesson, log untouched.
// 2. The file is read and parsed on the lesson worker (ReadLesson, in the learning language
//    the open began with), a course database through every guard of a file someone else wrote.
// 3. `arrived` runs on the UI thread with what was read; InstallLesson puts it into the table.
// When a reader takes the file (ReaderTakes), the line table is emptied at once: nothing of the
// lesson before is left to act on while the new one opens. Otherwise nothing is read and
// `arrived` runs at once with a read no reader made. An open asked for later, or
// DropLessonOpen, replaces this one: its result is never given to `arrived`.
void OpenLesson(const std::string& path, std::function<void(LessonRead&&)> arrived);
// Whether an open has not arrived yet (waiting for the write worker or being read).
bool LessonOpening();
// Drops the open under way: its read is cancelled where it can be and its result dropped.
void DropLessonOpen();

// The reader's result while a lesson opens: its text replaced by kOpeningLessonText, nothing of
// the lesson before left to mark, repeat or look up.
SubtitleLoadResult OpeningResult();

}  // namespace subtitles

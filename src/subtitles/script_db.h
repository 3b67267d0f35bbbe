// The course subtitle database (SubtitleScriptDb): a SQLite file beside the media with the
// timed bilingual lines in table `tablename` and, for lessons, the word and phrase tables
// `wordlist` and `phaselist`. Only the time-offset save (subtitle_offset.h) writes to it;
// everything here opens it read-only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "subtitles/line_table.h"

namespace platform {
class Database;
}

namespace subtitles {

// A course database is a file someone else wrote: every reader and writer here opens it (and
// the new-word book) through platform::Database::OpenForeign. A lesson (from a course
// database or a subtitle text file) holds at most this many lines (a three-hour film has
// about 2,000) and this many bytes of text; a larger one is refused with kLessonTooLongText or
// kLessonTooLargeText.
inline constexpr int kMaxLessonLines = 100000;
inline constexpr std::size_t kMaxLessonBytes = std::size_t{32} << 20;
// One line holds at most this many bytes of text, as a course database's cell does (the
// reader lays a line out whole: a longer one would hold the window for seconds).
inline constexpr std::size_t kMaxLessonLineBytes = std::size_t{1} << 20;
inline constexpr const char* kLessonTooLongText = "字幕文件超过100000行，无法打开！";
inline constexpr const char* kLessonTooLargeText = "字幕文件过大，无法打开！";
// Occurrence groups a word or phrase list is read for, at most (a real lesson's list holds a
// few thousand).
inline constexpr int kMaxListGroups = 100000;

// What a lesson table of a course database is: missing, an ordinary table whose every column
// is stored as written, or anything else (a view, a virtual table, a generated column), which
// no reader reads.
enum class LessonTable { Missing, Plain, Refused };
LessonTable CheckLessonTable(platform::Database& db, std::string_view name);
// Whether the table holds more than kMaxLessonLines rows; it reads no further than that.
bool HasMoreThanLessonLines(platform::Database& db, std::string_view table);

// Whether the file's own final extension is ".script" (any case): a course database.
bool IsCourseDatabasePath(std::string_view path);

// Reads the lesson of the database at `path` (on any thread: nothing of theApp is touched).
// Open failure, a lesson table that is not a plain table, or a read that fails at any row
// (past its limits, a damaged page, a cell over the cell limit): refused with
// "打开播放数据文件失败!"; more than kMaxLessonLines lines or kMaxLessonBytes of text the same
// with kLessonTooLongText or kLessonTooLargeText. A missing table, one without the columns
// read, or no rows show "No Subtitle!" and still count as loaded once installed, the path
// staying the data file. A read whose `cancelled` answers true ends at once (as a failed read).
LessonRead LoadScriptFile(const std::string& path, const std::function<bool()>& cancelled = {});

// The stored text conventions of the Chinese text (converted to UTF-8), undone for display:
// "*" is an apostrophe, markup left from .ass sources is dropped, "tmpchntxt" marks a line
// without translation. The foreign text: ScriptForeignText (stored_line.h).
std::string ScriptChineseText(std::string_view stored);

// ---- Lesson tables, for word and phrase marking ----

// Appends the parenthesised "text:line:offset" groups of an occurrence cell, each trimmed,
// skipping those of one byte or less (reader::ParseOccurrence reads one group).
void SplitOccurrenceGroups(std::string_view cell, StringArray& out);

// Words of a new-word book (column stroriginalword of tablename), trimmed, longer than one
// byte; nullopt when the book cannot be opened or read. These three readers also give
// nullopt for a table that is not plain and for a read past its work budget.
std::optional<StringArray> ReadBookWords(const std::string& bookPath);
// The occurrence groups of each word in the lesson's `wordlist`, in word order (no word
// becomes part of a statement); nullopt when the lesson cannot be opened or the list not read
// to its end. A lesson without the table gives no groups. Both lists are bounded as read, for
// a lesson of lessonLines lines: a group whose line (as reader::ParseOccurrence reads it) is
// past the lesson, or whose (line, offset) an earlier group had, is dropped; the list is read
// no further than kMaxListGroups groups and kMaxLessonBytes of text.
std::optional<StringArray> ReadWordOccurrences(const std::string& lessonPath, const StringArray& words,
                                               std::size_t lessonLines);
// The occurrence groups of every row of the lesson's `phaselist`, in row order, bounded alike.
std::optional<StringArray> ReadPhraseOccurrences(const std::string& lessonPath, std::size_t lessonLines);

}  // namespace subtitles

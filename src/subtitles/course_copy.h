// The program's own copy of a course database someone else wrote. A package's .script is an
// SQLite file that can carry far more than rows (triggers, views, generated columns, indexes
// on expressions); the unpacking places beside the media a fresh database with the lesson
// schema the program itself writes, filled with the rows of the package's lesson tables read
// through the defensive connection (platform::Database::OpenForeign), so nothing but rows
// ever comes from a package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace subtitles {

// The lesson schema the program writes: the timed lines and the word and phrase lists, plain
// columns only.
inline constexpr const char* kLessonSchema =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);"
    "create table wordlist (stroriginalword text, strwordpos text);"
    "create table phaselist (stroriginalphase text, strphasepos text);";

// The largest file a lesson within kMaxLessonLines and kMaxLessonBytes takes, with room to
// spare (a real lesson's file is about a megabyte): a larger course database is TooLarge
// before anything of it is read.
inline constexpr std::size_t kMaxCourseFileBytes = std::size_t{64} << 20;
// The largest journal a write into a lesson within the caps leaves: every page of the largest
// such file once, each with its page number and check sum, and a header for each of its
// segments, with room to spare. A larger journal beside a lesson (or a new-word book) is no
// write of the program's: it is set aside whole rather than rolled back page by page for
// minutes (platform::RestoreCutWrite).
inline constexpr std::uint64_t kMaxLessonJournalBytes = kMaxCourseFileBytes + kMaxCourseFileBytes / 16;

// Done: the copy was made. Refused: no database, or no plain lesson table (a view, a virtual
// table, a generated column, a statement past its work budget). TooLarge: more lines or text
// than a lesson holds (kMaxLessonLines, kMaxLessonBytes). Cancelled: the job asked to stop.
// WriteFailed: the copy could not be written into the file (the disk, not the package).
enum class CourseCopy { Done, Refused, TooLarge, Cancelled, WriteFailed };

// Copies the database whose file image is given into *out (the copy's file image). The image
// is the caller's own buffer: a log-mode header is rewritten there to the plain form, as the
// database comes out of a package without its log. `cancelled` is asked while it runs.
CourseCopy CopyCourseDatabase(unsigned char* image, std::size_t size, std::string* out,
                              const std::function<bool()>& cancelled = {});
// The same for an open file, whose content becomes the copy (only when Done).
CourseCopy CopyCourseDatabaseInPlace(int fd, const std::function<bool()>& cancelled = {});

}  // namespace subtitles

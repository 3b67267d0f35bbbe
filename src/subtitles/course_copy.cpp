#include "subtitles/course_copy.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/database.h"
#include "platform/paths.h"
#include "subtitles/script_db.h"

namespace subtitles {
namespace {

struct Table {
  const char* name;
  const char* select;  // what the readers take of it, in the copy's column order
  const char* insert;
  bool required;
};

// The lesson table's columns by name, as the reader names them; the lists by position (the
// readers take column 0 and column 1 of "select *"), whatever the package called them.
const Table kTables[] = {
    {"tablename",
     "select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,fgntxt,chntxt from tablename;",
     "insert into tablename values (?,?,?,?,?,?,?,?,?);", true},
    {"wordlist", "select * from wordlist;", "insert into wordlist values (?,?);", false},
    {"phaselist", "select * from phaselist;", "insert into phaselist values (?,?);", false},
};

class Copier {
 public:
  Copier(platform::Database& from, platform::Database& to, const std::function<bool()>& cancelled)
      : from_(from), to_(to), cancelled_(cancelled) {}

  CourseCopy Run() {
    for (const Table& t : kTables) {
      CourseCopy r = CourseCopy::Done;
      switch (CheckLessonTable(from_, t.name)) {
        case LessonTable::Missing: r = t.required ? CourseCopy::Refused : CourseCopy::Done; break;
        case LessonTable::Refused: r = CourseCopy::Refused; break;
        case LessonTable::Plain:
          r = HasMoreThanLessonLines(from_, t.name) ? CourseCopy::TooLarge : CopyTable(t);
          break;
      }
      // Whatever stopped a cancelled job, it ends as cancelled.
      if (r != CourseCopy::Done) return cancelled_ && cancelled_() ? CourseCopy::Cancelled : r;
    }
    return CourseCopy::Done;
  }

 private:
  CourseCopy CopyTable(const Table& t) {
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(to_.Handle(), t.insert, -1, &insert, nullptr) != SQLITE_OK) {
      sqlite3_finalize(insert);
      return CourseCopy::Refused;
    }
    const int columns = sqlite3_bind_parameter_count(insert);
    int rows = 0;
    bool tooLarge = false;
    bool written = true;
    const bool read = from_.ForEachRow(t.select, {}, [&](const platform::SqlRow& row) {
      if (++rows > kMaxLessonLines) return !(tooLarge = true);
      for (int c = 0; c < columns; ++c) {
        if (c < row.ColumnCount()) {
          bytes_ += row.Raw(c).size();
          sqlite3_bind_value(insert, c + 1, row.Value(c));
        } else {
          sqlite3_bind_null(insert, c + 1);
        }
      }
      if (bytes_ > kMaxLessonBytes) return !(tooLarge = true);
      written = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
      return written;
    });
    sqlite3_finalize(insert);
    if (tooLarge) return CourseCopy::TooLarge;
    return read && written ? CourseCopy::Done : CourseCopy::Refused;
  }

  platform::Database& from_;
  platform::Database& to_;
  const std::function<bool()>& cancelled_;
  std::size_t bytes_ = 0;  // text and blob bytes copied so far
};

}  // namespace

CourseCopy CopyCourseDatabase(unsigned char* image, std::size_t size, std::string* out,
                              const std::function<bool()>& cancelled) {
  // The smallest database is one page of 512 bytes.
  if (size < 512) return CourseCopy::Refused;
  if (size > kMaxCourseFileBytes) return CourseCopy::TooLarge;
  // A database written in log (WAL) mode is whole without its log, as it comes out of a
  // package: read as the plain file it then is.
  if (image[18] == 2) image[18] = 1;
  if (image[19] == 2) image[19] = 1;
  platform::ForeignGuard guard;
  guard.cancelled = cancelled;
  auto from = platform::Database::OpenForeignImage(image, size, guard);
  if (!from) return CourseCopy::Refused;
  auto to = platform::Database::OpenInMemory();
  if (!to || !to->ExecScript(kLessonSchema) || !to->ExecScript("begin;")) return CourseCopy::Refused;
  const CourseCopy r = Copier(*from, *to, cancelled).Run();
  if (r != CourseCopy::Done) return r;
  if (!to->ExecScript("commit;")) return CourseCopy::Refused;
  auto bytes = to->Image();
  if (!bytes) return CourseCopy::Refused;
  *out = std::move(*bytes);
  return CourseCopy::Done;
}

CourseCopy CopyCourseDatabaseInPlace(int fd, const std::function<bool()>& cancelled) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 512) return CourseCopy::Refused;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > kMaxCourseFileBytes) return CourseCopy::TooLarge;
  // A private mapping: the header rewrite stays in memory, and the file is read, never changed,
  // until the copy replaces it. Where the file system cannot map files (FUSE file systems such
  // as FAT through FUSE), the file is read into memory instead.
  std::string copy;
  CourseCopy r;
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    r = CopyCourseDatabase(static_cast<unsigned char*>(map), size, &copy, cancelled);
    ::munmap(map, size);
  } else {
    auto image = ::lseek(fd, 0, SEEK_SET) == 0 ? platform::ReadAll(fd) : std::nullopt;
    if (!image || image->size() != size) return CourseCopy::Refused;
    r = CopyCourseDatabase(reinterpret_cast<unsigned char*>(image->data()), size, &copy, cancelled);
  }
  if (r != CourseCopy::Done) return r;
  // Written over the old bytes and then cut at the copy's end.
  if (::lseek(fd, 0, SEEK_SET) != 0 || !platform::WriteAll(fd, copy) || !platform::CutFileAt(fd, copy.size()))
    return CourseCopy::WriteFailed;
  return CourseCopy::Done;
}

}  // namespace subtitles

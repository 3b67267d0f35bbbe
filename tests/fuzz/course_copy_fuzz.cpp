// Fuzz target of the copy a package's course database becomes before it is placed beside the
// media: any bytes as the package's .script. Whatever the copy gives opens through the
// defensive connection the readers use, holds only the program's own lesson tables with no
// more rows than the bytes could hold and a lesson may have, loads as a lesson, and copies
// again to the same rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/database.h"
#include "subtitles/course_copy.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

namespace {

long long Rows(platform::Database& db, const char* table) {
  auto t = db.Query(std::string("select count(*) from ") + table + ";");
  return t ? std::stoll(t->Text(0, 0)) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> image(data, data + size);
  std::string copy;
  if (subtitles::CopyCourseDatabase(image.data(), image.size(), &copy) != subtitles::CourseCopy::Done) return 0;
  FUZZ_CHECK(!copy.empty());
  const std::string path = qmfuzz::TempDir() + "copy.script";
  qmfuzz::WriteBytes(path, copy);
  FUZZ_CHECK(qmfuzz::OpensAsCourseDatabase(path));

  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  FUZZ_CHECK(db != nullptr);
  long long counts[3] = {};
  const char* tables[3] = {"tablename", "wordlist", "phaselist"};
  for (int i = 0; i < 3; ++i) {
    counts[i] = Rows(*db, tables[i]);
    FUZZ_CHECK(counts[i] >= 0 && counts[i] <= subtitles::kMaxLessonLines);
    // A row of the package takes more than one byte of it.
    FUZZ_CHECK(static_cast<std::size_t>(counts[i]) <= size);
  }
  db.reset();

  qmfuzz::FreshSubtitleState("0000");
  theApp.m_strDataFile = path;
  const subtitles::SubtitleLoadResult result = subtitles::LoadSubtitlesIntoLineTable(path);
  FUZZ_CHECK(result.readerRan && result.showText);
  FUZZ_CHECK(theApp.m_nLineCount == counts[0]);

  // The copy of the copy holds the same rows.
  std::vector<unsigned char> again(copy.begin(), copy.end());
  std::string second;
  FUZZ_CHECK(subtitles::CopyCourseDatabase(again.data(), again.size(), &second) == subtitles::CourseCopy::Done);
  qmfuzz::WriteBytes(path, second);
  auto db2 = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  FUZZ_CHECK(db2 != nullptr);
  for (int i = 0; i < 3; ++i) FUZZ_CHECK(Rows(*db2, tables[i]) == counts[i]);
  return 0;
}

// Course databases (.script) a learner brings: the bytes are the SQLite file. It is loaded
// into the line table as the reader loads it, then read as a lesson (word and phrase
// occurrences) and as a new-word book.
#include <set>
#include <utility>

#include "app/quillmere.h"
#include "fuzz_support.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

namespace {

// An occurrence cell stored as a blob arrives as its raw bytes (the lesson tables are read
// with "select *"); the marking uses only the group's shape and byte counts, checked here.
// The lists are bounded as read: each group the marking can place names a line of the lesson
// as loaded, no place twice, and there are no more groups than the bound.
void CheckGroups(const StringArray& groups, std::size_t inputSize, std::size_t lines) {
  FUZZ_CHECK(groups.size() <= static_cast<std::size_t>(subtitles::kMaxListGroups));
  FUZZ_CHECK(groups.size() <= inputSize);
  std::set<std::pair<int, int>> places;
  for (const std::string& g : groups) {
    FUZZ_CHECK(platform::Gb18030Length(g) > 1);
    FUZZ_CHECK(platform::TrimAscii(g) == g);
    FUZZ_CHECK(g.find(')') == std::string::npos);
    reader::Occurrence o;
    if (!reader::ParseOccurrence(g, &o)) continue;
    FUZZ_CHECK(o.line >= 0 && static_cast<std::size_t>(o.line) < lines);
    FUZZ_CHECK(places.emplace(o.line, o.offset).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = qmfuzz::TempDir() + "lesson.script";
  qmfuzz::WriteBytes(path, input);
  qmfuzz::FreshSubtitleState("0000");
  theApp.m_strDataFile = path;
  const subtitles::SubtitleLoadResult result = subtitles::LoadSubtitlesIntoLineTable(path);
  FUZZ_CHECK(result.readerRan);
  qmfuzz::CheckLineTable(input, result, false);
  // A row of the table takes more than one byte of the file.
  FUZZ_CHECK(theApp.m_aLines.size() <= size);

  if (auto words = subtitles::ReadBookWords(path)) {
    FUZZ_CHECK(words->size() <= size);
    for (const std::string& w : *words)
      FUZZ_CHECK(platform::IsValidUtf8(w) && platform::Gb18030Length(w) > 1 && platform::TrimAscii(w) == w);
  }
  // The words of the lesson's own list, as a book holding every one of them would give.
  StringArray words;
  if (auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly))
    if (auto t = db->Query("select * from wordlist ;"))
      for (size_t i = 0; i < t->RowCount() && i < 64; ++i) words.push_back(t->Text(i, 0));
  const std::size_t lines = theApp.m_arrForeignLines.size();
  if (auto groups = subtitles::ReadWordOccurrences(path, words, lines)) CheckGroups(*groups, size, lines);
  if (auto groups = subtitles::ReadPhraseOccurrences(path, lines)) CheckGroups(*groups, size, lines);
  return 0;
}

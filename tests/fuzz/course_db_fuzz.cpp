// Course databases (.script) a learner brings: the bytes are the SQLite file. It is loaded
// into the line table as the reader loads it, then read as a lesson (word and phrase
// occurrences) and as a new-word book.
#include <map>
#include <set>
#include <utility>

#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/stored_line.h"
#include "subtitles/subtitle_loader.h"

namespace {

// An occurrence cell stored as a blob arrives as its raw bytes (the lesson tables are read
// with "select *"); the marking uses only the group's shape and byte counts, checked here.
// The lists are bounded as read: each group the marking can place names a line of the lesson
// as loaded, no place twice, and there are no more groups than the bound. A group placed in
// its line (through the line's stored bytes, as the reader places its marks) lies inside the
// text the reader shows for the line, and its offset splits no character.
void CheckGroups(const StringArray& groups, std::size_t inputSize, std::size_t lines) {
  FUZZ_CHECK(groups.size() <= static_cast<std::size_t>(subtitles::kMaxListGroups));
  FUZZ_CHECK(groups.size() <= inputSize);
  std::set<std::pair<int, int>> places;
  std::map<int, std::vector<subtitles::StoredSpan>> spans;
  for (const std::string& g : groups) {
    FUZZ_CHECK(platform::Gb18030Length(g) > 1);
    FUZZ_CHECK(platform::TrimAscii(g) == g);
    FUZZ_CHECK(g.find(')') == std::string::npos);
    reader::Occurrence o;
    if (!reader::ParseOccurrence(g, &o)) continue;
    FUZZ_CHECK(o.line >= 0 && static_cast<std::size_t>(o.line) < lines);
    FUZZ_CHECK(places.emplace(o.line, o.offset).second);
    spans[o.line].push_back({o.offset, static_cast<int>(platform::Utf8CodePointCount(o.text))});
  }
  for (const auto& [line, lineSpans] : spans) {
    const std::string& stored = theApp.m_arrForeignStored[static_cast<std::size_t>(line)];
    const qsizetype shown = reader::DisplayLine(theApp.m_arrForeignLines[static_cast<std::size_t>(line)]).size();
    const auto placed = subtitles::ShownRangesOfStoredSpans(stored, lineSpans);
    FUZZ_CHECK(placed.size() == lineSpans.size());
    for (std::size_t k = 0; k < placed.size(); ++k) {
      const auto [start, end] = placed[k];
      if (start < 0) {
        FUZZ_CHECK(end < 0);
        continue;
      }
      FUZZ_CHECK(start < end && end <= shown);
      const std::string_view bytes(stored);
      const auto at = static_cast<std::size_t>(lineSpans[k].offset);
      FUZZ_CHECK(at < bytes.size());
      FUZZ_CHECK(platform::Gb18030ToUtf8(bytes.substr(0, at)) + platform::Gb18030ToUtf8(bytes.substr(at)) ==
                 platform::Gb18030ToUtf8(bytes));
    }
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
  // The stored bytes stay beside each line's text, which they make.
  for (std::size_t i = 0; i < lines; ++i)
    FUZZ_CHECK(subtitles::ScriptForeignText(theApp.m_arrForeignStored[i]) == theApp.m_arrForeignLines[i]);
  if (auto groups = subtitles::ReadWordOccurrences(path, words, lines)) CheckGroups(*groups, size, lines);
  if (auto groups = subtitles::ReadPhraseOccurrences(path, lines)) CheckGroups(*groups, size, lines);
  return 0;
}

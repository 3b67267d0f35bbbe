// A word list a learner imports into the new-word book: any bytes as the text file, read,
// split into lines and inserted into a fresh book; the same bytes also serve as a course
// database's occurrence list and as subtitle lines for the sentence builder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dictionary/word_lists.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char name[] = "/tmp/qm-word-import-fuzz-XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const vocab::Strings lines = vocab::ImportLines(bytes);
  const std::string book = dir + "book.script";
  std::remove(book.c_str());
  {
    // An empty book file: the import creates the table in its transaction.
    FILE* f = std::fopen(book.c_str(), "wb");
    if (f) std::fclose(f);
  }
  vocab::ImportIntoBook(book, lines);
  vocab::ReadBook(book);

  const vocab::Strings hits = vocab::ParseOccurrences(bytes);
  vocab::SentenceBuilder builder(lines, lines, "u.script");
  for (const auto& h : hits) builder.Add(h, size % 2 == 0);
  for (const auto& h : vocab::FindJapaneseHits(lines, vocab::JapaneseInflections(lines.empty() ? "" : lines[0])))
    builder.Add(h, true);
  return 0;
}

// Databases a learner brings to the vocabulary manager: any bytes as the new-word book, a
// course database (word and phrase lists with their occurrences), the master word lists and
// the word-family database; every reader of the manager runs on them, and the export; and the
// damage test that decides whether a book that does not open is set aside.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dictionary/word_lists.h"
#include "platform/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char name[] = "/tmp/qm-word-db-fuzz-XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  const std::string path = dir + "any.script";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vocab::ReadBook(path);
  vocab::ExportBook(path);
  vocab::ReadUnitWords(path);
  vocab::ReadEntries(path, "select stroriginalphase from phaselist ;");
  vocab::ReadEntries(path, "select stroriginalword from outlineword order by stroriginalword;");
  if (auto occ = vocab::ReadOccurrences(path, "go", false)) {
    vocab::SentenceBuilder b({"I go.", "go on"}, {"", ""}, path);
    for (const auto& h : *occ) b.Add(h, false);
  }
  vocab::ReadOccurrences(path, "look for", true);
  vocab::ReadWordRoot(path, "decide");
  platform::IsDamagedDatabase(path);
  return 0;
}

// A dictionary or new-word book a learner brings: any bytes as the database file, through
// the look-up's entry query, the word box's completion, the word page and the book's
// writes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "dictionary/lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qm-dictionary-fuzz-" + std::to_string(getpid()) + ".script";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (auto db = dict::OpenDictionary(path)) {
    for (const char* key : {"walk", "a", "書く", ""})
      if (auto entry = dict::QueryEntry(*db, key)) {
        dict::BuildWordPage(*entry, false, false, true);
        dict::BuildWordPage(*entry, true, true, false);
      }
  }
  dict::Autocomplete(path, "a");
  dict::Autocomplete(path, "書");
  dict::SaveToBook(path, "don't");
  dict::DeleteFromBook(path, "don't");
  return 0;
}

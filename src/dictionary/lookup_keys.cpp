/*
 * Turns a word into its stored key and back, and derives simpler spellings for a word that was
 * missed.
 */
#include "dictionary/lookup_keys.h"

#include "platform/text_codec.h"

namespace dict {

std::string StoredKey(const std::string& word) { return platform::ReplaceAll(platform::TrimAscii(word), "'", "*"); }

std::string ShownText(const std::string& stored) { return platform::ReplaceAll(stored, "*", "'"); }

// The suffix rules are independent and add up: "studies" gives "studie", "studi" and "study" in
// that order, and "making" gives "mak", then "make". Candidates may repeat or be empty.
std::vector<std::string> FallbackCandidates(const std::string& word) {
  std::vector<std::string> out;
  auto add = [&](const std::string& c) { out.push_back(platform::TrimAscii(platform::AsciiLower(c))); };
  auto ends = [&](const char* s) { return platform::EndsWith(word, s); };
  auto cut = [&](std::size_t n) { return word.substr(0, word.size() - n); };
  if (!word.empty() && word[0] >= 'A' && word[0] <= 'Z') add(word);
  // UTF-8: the last byte of a multi-byte character is never ASCII, so these test characters.
  if (ends("s") || ends("d")) add(cut(1));
  if (ends("es") || ends("ed")) add(cut(2));
  if (ends("ies")) add(cut(3) + "y");
  if (ends("ing")) {
    add(cut(3));
    add(cut(3) + "e");
  }
  return out;
}

}  // namespace dict

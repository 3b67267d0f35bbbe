// The keys a look-up asks the dictionary for: the stored form of a word and the fall-back
// candidates of a missed one. Plain string rules, shared by the program's look-up and by the
// dictionary builder, which checks with them that a double click reaches every common word.
#pragma once

#include <string>
#include <vector>

namespace dict {

// The key of a word: trimmed, apostrophes as "*".
std::string StoredKey(const std::string& word);
// A stored key or entry as shown: "*" back to apostrophes.
std::string ShownText(const std::string& stored);

// The candidates tried, in order, when the word itself is missing (each only while nothing
// was found): a capital first letter lower-cased; without a final "s" or "d"; without "es"
// or "ed"; "ies" as "y"; without "ing"; "ing" as "e". Each is lower-cased (ASCII) and
// trimmed. Suffixes are tested on the word's last characters, so a word ending in a Chinese
// or Japanese character never takes one.
std::vector<std::string> FallbackCandidates(const std::string& word);

}  // namespace dict

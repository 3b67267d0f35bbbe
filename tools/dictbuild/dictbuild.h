// What the parts of qm_dictbuild share: the text helpers, the entries being built and the
// common words of SCOWL's lists (common_words.cpp).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dictbuild {

using Entries = std::map<std::string, std::vector<std::string>>;  // key -> lines of its entry

bool ReadFile(const std::string& path, std::string* out);
std::vector<std::string> SplitLines(const std::string& text);
std::string Trim(const std::string& s);
// Text for an entry: HTML-escaped, never a line break or a backslash-n pair.
std::string HtmlEscape(const std::string& s);
// A key as the program stores it: trimmed, ASCII lower case, apostrophes as "*".
std::string StoredKey(const std::string& word);

// ---- The table of common words (data/dictionary/common_words.txt) ----

struct TableSense {
  std::string label;  // the part of speech as the dictionary writes it: "pron.", "v.", ...
  std::string gloss;
};
// Keyed by the word in ASCII lower case (apostrophes as written); each word keeps its senses
// in the table's order and the word as written, its headword ("I'm").
struct WordTable {
  std::map<std::string, std::vector<TableSense>> senses;
  std::map<std::string, std::string> headword;
};
// Reads the table: "word<TAB>label<TAB>gloss" a line, "#" comments and blank lines skipped.
// False, with a message naming the line, when a line is not of that form.
bool ReadWordTable(const std::string& path, WordTable* out);
// A table word's lines in an entry: "<i>label</i> gloss" each.
std::vector<std::string> TableLines(const std::vector<TableSense>& senses);

// ---- SCOWL's words a double click must find ----

// The words of SCOWL list files (UTF-8, one a line), in the files' order, each once.
std::vector<std::string> ReadScowlWords(const std::string& dir, const std::vector<std::string>& names);

// Parts of speech a word may have, for telling an inflected form's base.
enum PartOfSpeech { kNoun = 1, kVerb = 2, kAdjective = 4, kAdverb = 8 };
// The part of speech a label names ("n.", "v.", "adj.", "adv."); 0 for any other label.
int PartOfLabel(const std::string& label);

struct FormSources {
  // The parts of speech of each one-word lemma (WordNet's, and the table's words).
  std::map<std::string, int> parts;
  // What an entry means in a few words, for a line that points at it: its Chinese line, or
  // else its first definition of those parts of speech (any part for 0, or when it has none
  // of them); empty when it has neither.
  std::function<std::string(const std::string& key, int parts)> gist;
};

// Gives each word that a double click would not find (its key and the look-up's fall-back
// candidates all missing) an entry pointing at the word it comes from: a possessive ("'s")
// at its stem, an accented spelling at the plain one, an inflected form at its base (by
// WordNet's detachment rules, a doubled final consonant and -ied/-ier/-iest), a derived
// adverb in -ly at its adjective. Answers the words left without an entry.
std::vector<std::string> AddCommonForms(const std::vector<std::string>& words, const FormSources& sources,
                                        Entries* entries);

}  // namespace dictbuild

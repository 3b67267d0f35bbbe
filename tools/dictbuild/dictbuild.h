// What the parts of qm_dictbuild share: the text helpers, the entries being built, the
// common words of SCOWL's lists (common_words.cpp) and the characters the fonts can show
// (fonts.cpp).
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

// How often WordNet's sense-tagged texts met each lemma (lower case, "_" as a blank), over all
// its parts of speech: its cntlist.rev.
using TagCounts = std::map<std::string, long>;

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

// The base an inflected form or a derived adverb comes from by the suffix rules, whatever the
// form's own entry: base "" when no rule gives a lemma of the rule's part of speech with an entry.
struct FormBase {
  std::string word;  // the base as the rule made it
  std::string key;   // its entry
  std::string kind;  // what the form is of it: "变化形式", "比较级", "最高级", "副词形式"
  int part = 0;      // the base's part of speech by the rule
};
FormBase BaseOfForm(const std::string& word, const FormSources& sources, const Entries& entries);
// The line of a form's entry that points at its base: "said 是 <b>say</b> 的变化形式：说".
std::string FormLine(const std::string& form, const std::string& base, const std::string& kind, const std::string& gist);

// The n commonest words of SCOWL's list (plain words, no possessives): ranked by how often
// WordNet's tagged texts met the word or a base it may come from (an irregular form's, or by
// the suffix rules); the table's words (the function words) and the words WordNet has no
// lemma for rank above all, ties keep SCOWL's order.
std::vector<std::string> CommonestWords(const std::vector<std::string>& words, const FormSources& sources,
                                        const std::map<std::string, std::vector<std::string>>& irregular,
                                        const TagCounts& counts, const WordTable& table, std::size_t n);

// ---- The characters the program's fonts can show (fonts.cpp) ----

// What stands for a character no font has: the geta mark, as print does for a missing character.
inline constexpr const char* kNoGlyphMark = "〓";

// Calls f with each code point of UTF-8 text and the bytes [from, to) it takes (each byte of
// a malformed sequence U+FFFD).
void ForEachCodePoint(const std::string& utf8, const std::function<void(char32_t, std::size_t, std::size_t)>& f);

class FontCoverage {
 public:
  FontCoverage() = default;
  ~FontCoverage();
  FontCoverage(const FontCoverage&) = delete;
  FontCoverage& operator=(const FontCoverage&) = delete;
  // Reads the fonts below dir; false when there are none. Until a load every character counts
  // as shown.
  bool Load(const std::string& dir);
  bool Covers(char32_t c) const;
  bool CoversAll(const std::string& utf8) const;
  // The text with each character no font has as kNoGlyphMark; *replaced counts them.
  std::string Shown(const std::string& utf8, std::size_t* replaced) const;
  // The font files read and their sizes, for naming a cached result.
  const std::string& Fingerprint() const { return fingerprint_; }

 private:
  void* chars_ = nullptr;  // the union of the fonts' FcCharSets
  std::string fingerprint_;
};

}  // namespace dictbuild

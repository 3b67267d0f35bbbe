// Which word a double click means. Japanese has no spaces between words, so the text is cut
// the way a reader cuts it: from the start of the run of kanji and kana, the longest
// dictionary entry (or an inflected form of one) at each step, one character where the
// dictionary knows nothing. The word is the piece that holds the clicked character; a
// character that no entry covers gives the run of its own script (kanji, hiragana,
// katakana) around it. A click on punctuation means the word the mark stands against ("river,"
// gives river), or nothing. No widgets here: the dictionary is asked through a probe.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace dict {

enum class Script { Other, Kanji, Hiragana, Katakana };
// The script of one character: kanji (with 々 and 〆), hiragana, katakana (with ー and the
// half-width forms); everything else, the middle dot and punctuation included, is Other.
Script ScriptOf(char32_t c);

// The dictionary, asked for many keys at once: the ones it holds.
using KeyProbe = std::function<std::unordered_set<std::string>(const std::vector<std::string>& keys)>;

// The longest word tried, in characters, and how far before the click the cutting starts.
inline constexpr int kPickLongestWord = 12;
inline constexpr int kPickLookBack = 24;

struct PickedWord {
  int start = 0;    // range in the text, in the text's own (UTF-16) positions
  int end = 0;
  std::string key;  // what to look up: the entry's key (食べる for 食べました), else the text
};

// The word at position pos of the text (a line); nullopt when the character there is no
// kanji or kana, so that other text keeps the usual word selection. The probe is asked once.
std::optional<PickedWord> PickJapaneseWord(const QString& text, int pos, const KeyProbe& probe);

// A probe on a dictionary file (table oxford7): one query per call; nothing found when the
// file cannot be opened.
KeyProbe DictionaryProbe(const std::string& path);

// The most marks a click may lie from the word it stands against ("(dog)," on the comma).
inline constexpr int kPickMarkRun = 4;

// The character a double click at pos means: pos itself on a word character (a letter, a
// digit or a combining mark); on punctuation or a symbol, the nearest word character it
// stands against, the one before it first (after at most kPickMarkRun marks, no blank
// between), else the one after it; -1 on a blank, outside the text, or on marks touching no
// word. A position inside a surrogate pair means the pair.
int WordCharacterFor(const QString& text, int pos);

// The Latin word holding the word character at pos: its run of letters, digits and combining
// marks, an apostrophe (' or ’) between two of them joining ("don't"); nullopt when pos is no
// word character. The key is the word with ’ written as '.
std::optional<PickedWord> LatinWordAt(const QString& text, int pos);

// What a picked text is looked up as: trimmed, a typographic apostrophe (’) written as the
// plain one the dictionary's keys hold ("don’t" is "don't").
std::string PickedKey(const std::string& text);

}  // namespace dict

#include "dictionary/word_pick.h"

#include <algorithm>
#include <unordered_map>

#include "dictionary/lookup.h"
#include "dictionary/word_lists.h"
#include "platform/database.h"
#include "platform/text_codec.h"

namespace dict {

namespace {

// Keys per query: well below SQLite's limit on bound values.
constexpr std::size_t kProbeChunk = 400;

enum class Kind { Word, Apostrophe, Mark, Blank };

// The character starting at i (a surrogate pair whole) and its length.
char32_t CharAt(const QString& t, int i, int* length) {
  if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
    *length = 2;
    return QChar::surrogateToUcs4(t[i], t[i + 1]);
  }
  *length = 1;
  return t[i].unicode();
}

// Where the character holding position i starts.
int StartOf(const QString& t, int i) {
  return i > 0 && t[i].isLowSurrogate() && t[i - 1].isHighSurrogate() ? i - 1 : i;
}

Kind KindOf(char32_t c) {
  if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) return Kind::Word;
  if (c == U'\'' || c == U'\u2019') return Kind::Apostrophe;
  // A lone surrogate, a control or format character is no mark to stand against a word.
  if (QChar::isSpace(c) || !QChar::isPrint(c)) return Kind::Blank;
  return Kind::Mark;
}

Kind KindAt(const QString& t, int i) {
  int length;
  return KindOf(CharAt(t, i, &length));
}

int NextStart(const QString& t, int i) {
  int length;
  CharAt(t, i, &length);
  return i + length;
}

int PreviousStart(const QString& t, int i) { return StartOf(t, i - 1); }

}  // namespace

Script ScriptOf(char32_t c) {
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0x20000 && c <= 0x3134F) || c == 0x3005 || c == 0x3006 || c == 0x3007 || c == 0x303B)
    return Script::Kanji;
  if (c >= 0x3041 && c <= 0x309F) return Script::Hiragana;
  if ((c >= 0x30A1 && c <= 0x30FF && c != 0x30FB) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F))
    return Script::Katakana;
  return Script::Other;
}

std::optional<PickedWord> PickJapaneseWord(const QString& text, int pos, const KeyProbe& probe) {
  if (pos < 0 || pos >= text.size()) return std::nullopt;
  // The text as characters, each with its position (a character outside the BMP takes two).
  std::vector<char32_t> ch;
  std::vector<int> at;
  for (int i = 0; i < text.size();) {
    at.push_back(i);
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ch.push_back(QChar::surrogateToUcs4(text[i], text[i + 1]));
      i += 2;
    } else {
      ch.push_back(text[i].unicode());
      i += 1;
    }
  }
  at.push_back(static_cast<int>(text.size()));
  const int n = static_cast<int>(ch.size());
  const int q = static_cast<int>(std::upper_bound(at.begin(), at.begin() + n, pos) - at.begin()) - 1;
  const Script script = ScriptOf(ch[q]);
  if (script == Script::Other) return std::nullopt;

  auto japanese = [&](int i) { return ScriptOf(ch[i]) != Script::Other; };
  auto piece = [&](int s, int e) { return text.mid(at[s], at[e] - at[s]).toStdString(); };
  // The stretch of kanji and kana the cutting looks at: from a little before the click to
  // the end of the longest word that can hold it.
  int lo = q;
  while (lo > 0 && q - lo < kPickLookBack && japanese(lo - 1)) --lo;
  int hi = q + 1;
  while (hi < n && hi - q < kPickLongestWord && japanese(hi)) ++hi;

  // Every piece that starts at or before the click, with the dictionary forms it may come
  // from; the dictionary is asked for all of them at once.
  std::vector<std::vector<vocab::Strings>> forms(q - lo + 1);
  std::vector<std::string> keys;
  std::unordered_set<std::string> asked;
  for (int s = lo; s <= q; ++s) {
    auto& at_s = forms[s - lo];
    for (int len = 1; len <= kPickLongestWord && s + len <= hi; ++len) {
      at_s.push_back(vocab::JapaneseDictionaryForms(piece(s, s + len)));
      for (const std::string& k : at_s.back())
        if (asked.insert(k).second) keys.push_back(k);
    }
  }
  const std::unordered_set<std::string> known = probe ? probe(keys) : std::unordered_set<std::string>();

  // The longest piece at s that the dictionary knows: its length (0: none) and key.
  auto entryAt = [&](int s, std::string* key) {
    const auto& at_s = forms[s - lo];
    for (int len = static_cast<int>(at_s.size()); len >= 1; --len)
      for (const std::string& k : at_s[len - 1])
        if (known.count(k)) {
          *key = k;
          return len;
        }
    return 0;
  };
  int wordsEnd = lo;  // end of the last word found before the click
  for (int s = lo; s <= q;) {
    std::string key;
    const int len = entryAt(s, &key);
    if (len == 0) {
      ++s;
      continue;
    }
    if (s + len > q) return PickedWord{at[s], at[s + len], key};
    s += len;
    wordsEnd = s;
  }
  // No entry holds the clicked character: the run of its script, not reaching back into a
  // word found before it.
  int a = q;
  while (a > wordsEnd && ScriptOf(ch[a - 1]) == script) --a;
  int b = q + 1;
  while (b < n && ScriptOf(ch[b]) == script) ++b;
  return PickedWord{at[a], at[b], piece(a, b)};
}

int WordCharacterFor(const QString& text, int pos) {
  if (pos < 0 || pos >= text.size()) return -1;
  pos = StartOf(text, pos);
  const Kind kind = KindAt(text, pos);
  if (kind == Kind::Word) return pos;
  if (kind == Kind::Blank) return -1;
  // A mark (an apostrophe standing alone is one): the word it follows, else the one it leads.
  int i = pos;
  for (int marks = 0; i > 0 && marks < kPickMarkRun; ++marks) {
    i = PreviousStart(text, i);
    const Kind k = KindAt(text, i);
    if (k == Kind::Word) return i;
    if (k == Kind::Blank) break;
  }
  i = NextStart(text, pos);
  for (int marks = 0; i < text.size() && marks < kPickMarkRun; ++marks) {
    const Kind k = KindAt(text, i);
    if (k == Kind::Word) return i;
    if (k == Kind::Blank) break;
    i = NextStart(text, i);
  }
  return -1;
}

std::optional<PickedWord> LatinWordAt(const QString& text, int pos) {
  if (pos < 0 || pos >= text.size()) return std::nullopt;
  pos = StartOf(text, pos);
  if (KindAt(text, pos) != Kind::Word) return std::nullopt;
  int start = pos;
  while (start > 0) {
    const int p = PreviousStart(text, start);
    const Kind k = KindAt(text, p);
    if (k == Kind::Word) {
      start = p;
    } else if (k == Kind::Apostrophe && p > 0 && KindAt(text, PreviousStart(text, p)) == Kind::Word) {
      start = PreviousStart(text, p);
    } else {
      break;
    }
  }
  int end = NextStart(text, pos);
  while (end < text.size()) {
    const Kind k = KindAt(text, end);
    const int next = NextStart(text, end);
    if (k == Kind::Word) {
      end = next;
    } else if (k == Kind::Apostrophe && next < text.size() && KindAt(text, next) == Kind::Word) {
      end = NextStart(text, next);
    } else {
      break;
    }
  }
  return PickedWord{start, end, PickedKey(text.mid(start, end - start).toStdString())};
}

std::string PickedKey(const std::string& text) {
  return platform::ReplaceAll(platform::TrimAscii(text), "\xE2\x80\x99", "'");
}

KeyProbe DictionaryProbe(const std::string& path) {
  return [path](const std::vector<std::string>& keys) {
    std::unordered_set<std::string> found;
    if (keys.empty()) return found;
    auto db = OpenDictionary(path);
    if (!db) return found;
    // Keys are stored with "*" for apostrophes: what comes back is mapped to what was asked.
    std::unordered_map<std::string, std::string> asked;
    for (const std::string& k : keys) asked.emplace(StoredKey(k), k);
    std::vector<platform::SqlValue> binds;
    std::string sql;
    auto run = [&] {
      if (binds.empty()) return;
      sql.back() = ')';
      if (auto t = db->Query("select keyword from oxford7 where keyword in (" + sql + ";", binds))
        for (std::size_t r = 0; r < t->RowCount(); ++r)
          if (auto it = asked.find(t->Text(r, 0)); it != asked.end()) found.insert(it->second);
      binds.clear();
      sql.clear();
    };
    for (const auto& [stored, original] : asked) {
      binds.emplace_back(stored);
      sql += "?,";
      if (binds.size() == kProbeChunk) run();
    }
    run();
    return found;
  };
}

}  // namespace dict

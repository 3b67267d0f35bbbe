// The common words of the English dictionary that its sources miss: the table of our own
// glosses (function words, contractions), and the forms of SCOWL's lists that a double click
// would not find, each pointing at the word it comes from.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "dictbuild.h"
#include "dictionary/lookup_keys.h"
#include "platform/text_codec.h"

namespace dictbuild {

namespace {

// The key a double click on the word finds: the word's own, else the first fall-back
// candidate's, the way the dictionary pane asks; empty when none is there.
std::string FoundKey(const Entries& entries, const std::string& word) {
  const std::string own = dict::StoredKey(word);
  if (entries.count(own)) return own;
  for (const std::string& candidate : dict::FallbackCandidates(word)) {
    const std::string key = dict::StoredKey(candidate);
    if (entries.count(key)) return key;
  }
  return {};
}

struct Rule {
  const char* suffix;
  const char* ending;
  int part;          // the base's part of speech
  const char* kind;  // what the form is of its base
};

// Adjectives and adverbs have comparatives (happier, sooner).
constexpr int kComparable = kAdjective | kAdverb;
// WordNet's detachment rules, with -ied, -ier and -iest (flied, happier); tried in order, a
// base in -e first (livest: live, not the numeral liv).
constexpr Rule kInflections[] = {
    {"ies", "y", kNoun | kVerb, "变化形式"}, {"ses", "s", kNoun, "变化形式"},   {"xes", "x", kNoun, "变化形式"},
    {"zes", "z", kNoun, "变化形式"},         {"ches", "ch", kNoun, "变化形式"}, {"shes", "sh", kNoun, "变化形式"},
    {"men", "man", kNoun, "变化形式"},       {"es", "e", kVerb, "变化形式"},    {"es", "", kVerb, "变化形式"},
    {"s", "", kNoun | kVerb, "变化形式"},    {"ied", "y", kVerb, "变化形式"},   {"ed", "e", kVerb, "变化形式"},
    {"ed", "", kVerb, "变化形式"},           {"ing", "e", kVerb, "变化形式"},   {"ing", "", kVerb, "变化形式"},
    {"ier", "y", kComparable, "比较级"},     {"er", "e", kComparable, "比较级"}, {"er", "", kComparable, "比较级"},
    {"iest", "y", kComparable, "最高级"},    {"est", "e", kComparable, "最高级"}, {"est", "", kComparable, "最高级"},
};
// Adverbs made from adjectives: happily, basically, possibly, simply, quickly.
constexpr Rule kAdverbs[] = {
    {"ily", "y", kAdjective, "副词形式"},   {"ally", "", kAdjective, "副词形式"}, {"bly", "ble", kAdjective, "副词形式"},
    {"ly", "le", kAdjective, "副词形式"},   {"ly", "", kAdjective, "副词形式"},
};

bool IsConsonant(char c) { return c >= 'a' && c <= 'z' && std::string_view("aeiou").find(c) == std::string_view::npos; }

struct Base {
  std::string word;  // the base as the rule made it
  std::string key;   // its entry
  const char* kind;
  int part = 0;      // the base's part of speech by the rule (0: any)
};

// The first rule that takes the word to a lemma of the rule's part of speech with an entry;
// a final consonant that the suffix doubled (stopped, bigger) is undoubled.
template <std::size_t N>
std::optional<Base> BaseByRules(const std::string& word, const Rule (&rules)[N], const FormSources& sources,
                                const Entries& entries) {
  auto fits = [&](const std::string& base, int part) {
    auto p = sources.parts.find(base);
    return base.size() >= 2 && p != sources.parts.end() && (p->second & part) && entries.count(StoredKey(base));
  };
  for (const Rule& r : rules) {
    const std::string suffix = r.suffix;
    if (word.size() <= suffix.size() + 1 || !platform::EndsWith(word, suffix)) continue;
    const std::string stem = word.substr(0, word.size() - suffix.size());
    std::string base = stem + r.ending;
    if (fits(base, r.part)) return Base{base, StoredKey(base), r.kind, r.part};
    const std::size_t n = stem.size();
    if (*r.ending == 0 && n >= 3 && stem[n - 1] == stem[n - 2] && IsConsonant(stem[n - 1])) {
      base = stem.substr(0, n - 1);
      if (fits(base, r.part)) return Base{base, StoredKey(base), r.kind, r.part};
    }
  }
  return std::nullopt;
}

// The base of an inflected form, else of a derived adverb.
std::optional<Base> RuleBase(const std::string& word, const FormSources& sources, const Entries& entries) {
  if (auto b = BaseByRules(word, kInflections, sources, entries)) return b;
  return BaseByRules(word, kAdverbs, sources, entries);
}

// The word's entry the way a learner reaches it: found by a double click, else through its base.
std::optional<Base> Resolve(const std::string& word, const FormSources& sources, const Entries& entries) {
  if (std::string key = FoundKey(entries, word); !key.empty()) return Base{word, key, ""};
  return RuleBase(word, sources, entries);
}

// Latin letters with accents as SCOWL writes them (café, cliché, naïve), and their plain forms.
std::string Unaccented(const std::string& word) {
  static const std::pair<const char*, char> kFolds[] = {
      {"à", 'a'}, {"á", 'a'}, {"â", 'a'}, {"ä", 'a'}, {"å", 'a'}, {"ç", 'c'}, {"è", 'e'}, {"é", 'e'},
      {"ê", 'e'}, {"ë", 'e'}, {"í", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"ñ", 'n'}, {"ó", 'o'}, {"ô", 'o'},
      {"ö", 'o'}, {"ú", 'u'}, {"û", 'u'}, {"ü", 'u'}, {"ù", 'u'}};
  std::string out = word;
  for (const auto& [accented, plain] : kFolds) out = platform::ReplaceAll(out, accented, std::string(1, plain));
  return out;
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

int PartOfLabel(const std::string& label) {
  if (label == "n.") return kNoun;
  if (label == "v.") return kVerb;
  if (label == "adj.") return kAdjective;
  if (label == "adv.") return kAdverb;
  return 0;
}

bool ReadWordTable(const std::string& path, WordTable* out) {
  std::string text;
  if (!ReadFile(path, &text)) {
    std::fprintf(stderr, "qm_dictbuild: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<std::string> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    const std::string word = Trim(line.substr(0, a));
    const std::string label = b == std::string::npos ? "" : Trim(line.substr(a + 1, b - a - 1));
    const std::string gloss = b == std::string::npos ? "" : Trim(line.substr(b + 1));
    if (word.empty() || label.empty() || gloss.empty() || gloss.find('\t') != std::string::npos ||
        !platform::IsValidUtf8(line)) {
      std::fprintf(stderr, "qm_dictbuild: %s:%zu: not \"word<TAB>label<TAB>gloss\"\n", path.c_str(), i + 1);
      return false;
    }
    const std::string key = platform::AsciiLower(word);
    out->senses[key].push_back({label, gloss});
    out->headword.emplace(key, word);
  }
  return true;
}

std::vector<std::string> TableLines(const std::vector<TableSense>& senses) {
  std::vector<std::string> lines;
  for (const TableSense& s : senses) lines.push_back("<i>" + HtmlEscape(s.label) + "</i> " + HtmlEscape(s.gloss));
  return lines;
}

std::vector<std::string> ReadScowlWords(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string text;
    if (!ReadFile(dir + "/" + name, &text)) continue;
    for (const std::string& line : SplitLines(text)) {
      const std::string w = Trim(line);
      if (!w.empty() && platform::IsValidUtf8(w) && seen.insert(w).second) out.push_back(w);
    }
  }
  return out;
}

std::vector<std::string> AddCommonForms(const std::vector<std::string>& words, const FormSources& sources,
                                        Entries* entries) {
  std::vector<std::string> left;
  for (const std::string& word : words) {
    const std::string found = FoundKey(*entries, word);
    if (found == dict::StoredKey(word)) continue;  // its own entry
    std::optional<Base> base;
    if (platform::EndsWith(word, "'s")) {
      // A possessive: its stem's entry.
      if (!found.empty()) continue;
      if ((base = Resolve(word.substr(0, word.size() - 2), sources, *entries))) {
        base->word = word.substr(0, word.size() - 2);
        base->kind = "所有格";
      }
    } else if (!IsAscii(word)) {
      // An accented spelling: the plain one's entry.
      if (!found.empty()) continue;
      const std::string plain = Unaccented(word);
      if (IsAscii(plain) && (base = Resolve(plain, sources, *entries))) {
        base->word = plain;
        base->kind = "";
      }
    } else {
      // By the suffix rules first: the look-up's fall-backs may reach another word (waited:
      // "waite", a name), and then the form gets an entry of its own.
      base = RuleBase(word, sources, *entries);
      if (base ? base->key == found : !found.empty()) continue;
    }
    if (!base) {
      left.push_back(word);
      continue;
    }
    (*entries)[StoredKey(word)] = {"<b>" + HtmlEscape(word) + "</b>",
                                   FormLine(word, base->word, base->kind, sources.gist(base->key, base->part))};
  }
  return left;
}

FormBase BaseOfForm(const std::string& word, const FormSources& sources, const Entries& entries) {
  const std::optional<Base> b = RuleBase(word, sources, entries);
  if (!b) return {};
  return {b->word, b->key, b->kind, b->part};
}

std::string FormLine(const std::string& form, const std::string& base, const std::string& kind, const std::string& gist) {
  std::string line = HtmlEscape(form) + (kind.empty() ? " 同 <b>" : " 是 <b>") + HtmlEscape(base) + "</b>";
  if (!kind.empty()) line += " 的" + kind;
  if (!gist.empty()) line += "：" + gist;
  return line;
}

std::vector<std::string> CommonestWords(const std::vector<std::string>& words, const FormSources& sources,
                                        const std::map<std::string, std::vector<std::string>>& irregular,
                                        const TagCounts& counts, const WordTable& table, std::size_t n) {
  constexpr long kAboveAll = std::numeric_limits<long>::max();
  std::vector<std::pair<long, std::string>> ranked;
  for (const std::string& word : words) {
    bool plain = !word.empty();
    for (char c : word) plain = plain && ((c >= 'a' && c <= 'z') || c == '-');
    if (!plain) continue;  // possessives, accented spellings, names
    std::vector<std::string> bases{word};
    if (auto it = irregular.find(word); it != irregular.end()) bases.insert(bases.end(), it->second.begin(), it->second.end());
    for (const Rule& r : kInflections) {
      const std::string suffix = r.suffix;
      if (word.size() <= suffix.size() + 1 || !platform::EndsWith(word, suffix)) continue;
      const std::string stem = word.substr(0, word.size() - suffix.size());
      bases.push_back(stem + r.ending);
      const std::size_t k = stem.size();
      if (*r.ending == 0 && k >= 3 && stem[k - 1] == stem[k - 2] && IsConsonant(stem[k - 1]))
        bases.push_back(stem.substr(0, k - 1));
    }
    long score = table.senses.count(word) ? kAboveAll : -1;
    bool known = false;
    for (const std::string& b : bases) {
      if (!sources.parts.count(b)) continue;
      known = true;
      if (auto c = counts.find(b); c != counts.end()) score = std::max(score, c->second);
    }
    ranked.emplace_back(known ? std::max(score, 0L) : kAboveAll, word);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranked.size() && i < n; ++i) out.push_back(ranked[i].second);
  return out;
}

}  // namespace dictbuild

// Surface forms of a Japanese dictionary-form word: the stem with the endings of its final
// kana, so that example sentences are found in inflected text; and the way back from a
// surface form to the dictionary forms it may come from, for picking a word out of the text.
#include "dictionary/word_lists.h"

#include <algorithm>

#include "platform/text_codec.h"

namespace vocab {
namespace {

struct EndingRow {
  const char* kana;
  std::vector<const char*> forms;
};

const std::vector<EndingRow>& EndingTable() {
  static const std::vector<EndingRow> table = {
      {"く", {"きます", "きません", "きたい", "きたくて", "かない", "かなければ", "かなかった", "かなくて", "けば",
              "って", "ったら", "った", "け", "き"}},
      {"う", {"います", "いました", "いません", "いたい", "いたくて", "わない", "わなければ", "わなかった", "わなくて",
              "えば", "える", "って", "ったら", "った", "い", "え"}},
      {"る", {"ります", "りました", "りません", "られる", "らない", "らなかった", "らなければ", "れなかったら",
              "れない", "れなかった", "って", "ったら", "った", "たら", "れば", "り", "れ", "た", "てる", "て"}},
      {"む", {"みます", "みました", "みません", "まない", "まなかった", "まなければ", "めない", "めません",
              "んでいる", "んでる", "んで", "んだら", "んだ", "める", "め"}},
      {"い", {"かった", "くない", "くなかった", "ければ"}},
  };
  return table;
}

// What an ichidan verb (食べる, 見る) adds to its bare stem for the polite and negative forms.
// The る row above serves the godan verbs (帰る, 帰ります), so it gives 食べります; a word
// picked from the text finds 食べました under 食べる through these.
const std::vector<const char*>& IchidanEndings() {
  static const std::vector<const char*> endings = {"ます", "ました", "ません", "ませんでした", "ない",
                                                   "なかった", "なくて", "なければ", "たい"};
  return endings;
}

}  // namespace

Strings JapaneseInflections(std::string word) {
  word = Trim(word);
  Strings out{word};
  if (Bytes(word) < 2) return out;
  // The final kana is the last character.
  std::size_t last = word.size();
  while (last > 0 && (static_cast<unsigned char>(word[last - 1]) & 0xC0) == 0x80) --last;
  if (last > 0) --last;
  const std::string kana = word.substr(last);
  const std::string stem = word.substr(0, last);
  for (const EndingRow& row : EndingTable()) {
    if (kana != row.kana) continue;
    for (const char* f : row.forms) out.push_back(stem + f);
    break;
  }
  return out;
}

Strings JapaneseDictionaryForms(const std::string& surface) {
  Strings out{surface};
  auto add = [&](const std::string& stem, const char* kana) {
    if (stem.empty()) return;
    std::string form = stem + kana;
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  };
  auto stemBefore = [&](const std::string& ending) {
    return surface.size() > ending.size() && platform::EndsWith(surface, ending)
               ? surface.substr(0, surface.size() - ending.size())
               : std::string();
  };
  for (const EndingRow& row : EndingTable())
    for (const char* f : row.forms) add(stemBefore(f), row.kana);
  for (const char* f : IchidanEndings()) add(stemBefore(f), "る");
  return out;
}

}  // namespace vocab

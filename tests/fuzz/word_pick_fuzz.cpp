// Picking a word out of a line of subtitle text: any text, any position and any dictionary
// answers give a range inside the text that holds the position, never cuts a character in
// two, and asks the dictionary once for pieces no longer than the longest word. A click on a
// mark means a word character no further than a few marks away, whose word holds it. The
// text laid out in a text control and double-clicked at a point (the position's low ten bits
// its column, the rest its line) gives a character of the text and a word of the character's
// line, the same as the rules above give at that character.
//
// Input: two bytes of position (little end first), one byte that seeds the dictionary's
// answers (its top bit: the text is raw UTF-16, lone surrogates included), then the text
// (UTF-8, or UTF-16 little end first).
#include <QString>
#include <QTextBlock>
#include <QTextEdit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/word_pick.h"
#include "fuzz_support.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::EnsureApplication();
  return 0;
}

namespace {

// The text control the point pick is asked of, made once.
QTextEdit& Control() {
  static QTextEdit* edit = [] {
    auto* e = new QTextEdit;
    e->setReadOnly(true);
    e->resize(400, 300);
    return e;
  }();
  return *edit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int pos = data[0] | (data[1] << 8);
  const unsigned seed = data[2];
  QString text;
  if (seed & 0x80) {
    for (std::size_t i = 3; i + 1 < size; i += 2) text.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
  } else {
    text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
  }

  int calls = 0;
  const dict::KeyProbe probe = [&](const std::vector<std::string>& keys) {
    ++calls;
    std::unordered_set<std::string> found;
    for (const std::string& k : keys) {
      FUZZ_CHECK(!k.empty());
      FUZZ_CHECK(platform::Utf8CodePointCount(k) <= static_cast<std::size_t>(dict::kPickLongestWord));
      // A key is known or not by its bytes and the seed.
      unsigned h = seed;
      for (unsigned char c : k) h = h * 31 + c;
      if (h % 3 == 0) found.insert(k);
    }
    return found;
  };
  auto splits = [&](int at) { return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate(); };

  // The Latin rule: the character a click means, and the word holding it.
  const int q = dict::WordCharacterFor(text, pos);
  FUZZ_CHECK(q >= -1 && q < text.size() && !splits(q));
  if (q >= 0) {
    FUZZ_CHECK(q - pos <= 2 * (dict::kPickMarkRun + 1) && pos - q <= 2 * (dict::kPickMarkRun + 1));
    const auto latin = dict::LatinWordAt(text, q);
    FUZZ_CHECK(latin.has_value());
    FUZZ_CHECK(0 <= latin->start && latin->start <= q && q < latin->end && latin->end <= text.size());
    FUZZ_CHECK(!splits(latin->start) && !splits(latin->end));
    FUZZ_CHECK(!latin->key.empty() && platform::IsValidUtf8(latin->key));
    FUZZ_CHECK(latin->key == dict::PickedKey(text.mid(latin->start, latin->end - latin->start).toStdString()));
    FUZZ_CHECK(!platform::Contains(latin->key, "\xE2\x80\x99"));
  }
  if (const auto at = dict::LatinWordAt(text, pos)) FUZZ_CHECK(at->start <= pos && pos < at->end && q >= 0);

  // The point pick on the laid-out text, with the same dictionary.
  {
    QTextEdit& edit = Control();
    edit.setPlainText(text);
    QTextDocument* doc = edit.document();
    const QPoint point((pos & 0x3FF) - 40, (pos >> 10) * 6 - 20);
    int k = -1;
    const int before = calls;
    const auto picked = reader::PickWordAtPoint(&edit, point, &k, probe);
    FUZZ_CHECK(calls - before <= 1);
    FUZZ_CHECK(0 <= k && k < doc->characterCount());
    const QTextBlock block = doc->findBlock(k);
    const int q = reader::ClickedWordCharacter(doc, k);
    FUZZ_CHECK(picked.has_value() == (q >= 0));
    if (picked) {
      FUZZ_CHECK(block.position() <= picked->start && picked->start <= q && q < picked->end &&
                 picked->end <= block.position() + block.length() - 1);
      const auto again = dict::PickJapaneseWord(block.text(), q - block.position(), probe);
      const auto latin = dict::LatinWordAt(block.text(), q - block.position());
      const auto& rule = again ? again : latin;
      FUZZ_CHECK(rule && rule->start + block.position() == picked->start && rule->end + block.position() == picked->end &&
                 rule->key == picked->key);
    }
    calls = 0;
  }

  const auto word = dict::PickJapaneseWord(text, pos, probe);
  if (!word) {
    FUZZ_CHECK(calls == 0);
    return 0;
  }
  FUZZ_CHECK(calls == 1);
  FUZZ_CHECK(0 <= word->start && word->start <= pos && pos < word->end && word->end <= text.size());
  FUZZ_CHECK(!splits(word->start) && !splits(word->end));
  FUZZ_CHECK(!word->key.empty() && platform::IsValidUtf8(word->key));
  return 0;
}

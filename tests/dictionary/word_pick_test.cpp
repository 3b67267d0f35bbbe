// Picking the word a click on Japanese text means: the cut by the dictionary, inflected
// forms found under their dictionary form, the fall-back to a run of one script, and the
// probe on a real dictionary file. A click on punctuation means the word it stands against.
// A click on laid-out text means the character whose box holds the pointer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <cmath>
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/test_support.h"
#include "dictionary/dictionary_fixture.h"
#include "dictionary/word_lists.h"
#include "dictionary/word_pick.h"
#include "platform/paths.h"
#include "subtitles/reader_text.h"

namespace {

using Keys = std::unordered_set<std::string>;

// A probe on a set of keys that remembers what it was asked.
struct FakeDictionary {
  Keys keys;
  int calls = 0;
  std::vector<std::string> asked;
  dict::KeyProbe Probe() {
    return [this](const std::vector<std::string>& wanted) {
      ++calls;
      asked.insert(asked.end(), wanted.begin(), wanted.end());
      Keys found;
      for (const auto& k : wanted)
        if (keys.count(k)) found.insert(k);
      return found;
    };
  }
};

const Keys kDictionary = {"私", "は", "学", "生", "学生", "です", "昨日", "ご飯", "を", "食", "食べる", "今日", "日本",
                          "本", "読む", "今", "カタカナ", "で", "書く", "取り扱い", "はい", "はう", "\xF0\xA0\xAE\xB7野家"};

}  // namespace

TEST(JapaneseWordPick, TheWordTheDictionaryKnowsAtEveryCharacterOfIt) {
  struct Case {
    const char* text;
    std::vector<int> clicks;  // UTF-16 positions, all inside the same word
    int start, end;           // -1: no pick (the control's own selection stays)
    const char* key;
  };
  const Case cases[] = {
      // A noun between particles, clicked on its first and last character.
      {"私は学生です。", {2, 3}, 2, 4, "学生"},
      {"私は学生です。", {1}, 1, 2, "は"},
      {"私は学生です。", {4, 5}, 4, 6, "です"},
      // An inflected verb: selected as it stands, looked up by its dictionary form.
      {"昨日ご飯を食べました。", {5, 6, 7, 8, 9}, 5, 10, "食べる"},
      {"手紙を書きます", {3, 4, 5, 6}, 3, 7, "書く"},
      {"本を読んだ", {2, 3, 4}, 2, 5, "読む"},
      // A katakana word, and one the dictionary does not know: the katakana run, which
      // does not reach back into the word found before it.
      {"カタカナで書く", {0, 3}, 0, 4, "カタカナ"},
      {"カタカナクイルで", {4, 6}, 4, 7, "クイル"},
      // Kanji and kana in one entry; unknown text falls back to the run of its own script.
      {"取り扱い注意", {0, 1, 3}, 0, 4, "取り扱い"},
      {"猫ちゃん", {0}, 0, 1, "猫"},
      {"猫ちゃん", {1, 3}, 1, 4, "ちゃん"},
      // The cut runs from the start: 今日 takes 日, so 本 stands alone.
      {"今日本を読む", {2}, 2, 3, "本"},
      {"今日本を読む", {0, 1}, 0, 2, "今日"},
      // The entry itself before an inflected reading of the same length.
      {"はい", {0, 1}, 0, 2, "はい"},
      // A kanji outside the BMP takes two positions; either half picks the word.
      {"\xF0\xA0\xAE\xB7野家へ", {0, 1, 2, 3}, 0, 4, "\xF0\xA0\xAE\xB7野家"},
      // Punctuation, Latin letters, digits and blanks keep the control's own selection.
      {"私は学生です。", {6}, -1, -1, ""},
      {"学生、先生", {2}, -1, -1, ""},
      {"I am a student 学生", {0, 5, 10, 14}, -1, -1, ""},
      {"I am a student 学生", {15, 16}, 15, 17, "学生"},
      {"学生 2024", {2, 3}, -1, -1, ""},
      {"カタカナ・ひらがな", {4}, -1, -1, ""},
  };
  for (const auto& c : cases) {
    for (int click : c.clicks) {
      FakeDictionary d{kDictionary};
      const auto w = dict::PickJapaneseWord(QString::fromUtf8(c.text), click, d.Probe());
      const std::string where = std::string(c.text) + " @" + std::to_string(click);
      if (c.start < 0) {
        EXPECT_FALSE(w) << where;
        continue;
      }
      ASSERT_TRUE(w) << where;
      EXPECT_EQ(w->start, c.start) << where;
      EXPECT_EQ(w->end, c.end) << where;
      EXPECT_EQ(w->key, c.key) << where;
      EXPECT_EQ(d.calls, 1) << where;
    }
  }
  // Outside the text there is nothing to pick.
  FakeDictionary d{kDictionary};
  EXPECT_FALSE(dict::PickJapaneseWord(QStringLiteral("学生"), 2, d.Probe()));
  EXPECT_FALSE(dict::PickJapaneseWord(QStringLiteral("学生"), -1, d.Probe()));
  EXPECT_FALSE(dict::PickJapaneseWord(QString(), 0, d.Probe()));
}

TEST(JapaneseWordPick, AsksOnceForBoundedPiecesOfALongLine) {
  // A long line without punctuation: the pieces asked for are at most 12 characters long and
  // start no more than 24 characters before the click, in one question.
  QString line;
  for (int i = 0; i < 40; ++i) line += QStringLiteral("学生");
  FakeDictionary d{kDictionary};
  const auto w = dict::PickJapaneseWord(line, 61, d.Probe());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->key, "学生");
  EXPECT_EQ(w->end - w->start, 2);
  EXPECT_LE(w->start, 61);
  EXPECT_GT(w->end, 61);
  EXPECT_EQ(d.calls, 1);
  for (const auto& k : d.asked) EXPECT_LE(QString::fromStdString(k).size(), dict::kPickLongestWord) << k;
  EXPECT_LE(d.asked.size(), 2000u);
}

TEST(JapaneseWordPick, DictionaryFormsOfASurfaceForm) {
  struct Case {
    const char* surface;
    std::vector<std::string> has;
    std::size_t count;  // 0: not checked
  };
  const Case cases[] = {
      {"食べました", {"食べました", "食べる"}, 0},
      {"食べた", {"食べた", "食べる"}, 0},
      {"書きます", {"書きます", "書く"}, 0},
      {"読んだ", {"読んだ", "読む"}, 0},
      {"高かった", {"高かった", "高い"}, 0},
      {"買って", {"買って", "買く", "買う", "買る"}, 0},
      {"学生", {"学生"}, 1},
      {"ます", {"ます"}, 1},  // an ending alone has no stem to return to
      {"walk", {"walk"}, 1},
  };
  for (const auto& c : cases) {
    const vocab::Strings forms = vocab::JapaneseDictionaryForms(c.surface);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms[0], c.surface);
    for (const auto& h : c.has) EXPECT_NE(std::find(forms.begin(), forms.end(), h), forms.end()) << c.surface << " " << h;
    if (c.count) EXPECT_EQ(forms.size(), c.count) << c.surface;
    for (std::size_t i = 0; i < forms.size(); ++i)
      for (std::size_t j = i + 1; j < forms.size(); ++j) EXPECT_NE(forms[i], forms[j]) << c.surface;
  }
}

TEST(JapaneseWordPick, ProbeOnADictionaryFile) {
  const std::string dir = qmtest::MakeTempDir("pick");
  const std::string path = dir + "jp.script";
  dicttest::MakeDictionary(path, {{"学生", "student"}, {"食べる", "eat"}, {"rock*n*roll", "music"}});
  // More keys than one query takes, the known ones at both ends.
  std::vector<std::string> keys{"学生"};
  for (int i = 0; i < 1000; ++i) keys.push_back("無" + std::to_string(i));
  keys.push_back("食べる");
  keys.push_back("rock'n'roll");
  const Keys found = dict::DictionaryProbe(path)(keys);
  EXPECT_EQ(found, (Keys{"学生", "食べる", "rock'n'roll"}));
  EXPECT_TRUE(dict::DictionaryProbe(path)({}).empty());
  EXPECT_TRUE(dict::DictionaryProbe(dir + "missing.script")({"学生"}).empty());
  EXPECT_FALSE(platform::FileExists(dir + "missing.script"));
}

// A double click on punctuation means the word the mark stands against, the one before it
// first, or nothing; the word is looked up with a plain apostrophe.
TEST(LatinWordPick, AMarkMeansTheWordItStandsAgainstOrNothing) {
  struct Case {
    const char* text;
    std::vector<int> clicks;  // UTF-16 positions, all meaning the same word
    int start, end;           // the word's range; -1: nothing
    const char* key;
  };
  const Case cases[] = {
      // A word character means its own word, an apostrophe inside joining.
      {"Hello there, my friend.", {6, 10}, 6, 11, "there"},
      {"I don\xE2\x80\x99t know", {2, 5, 6}, 2, 7, "don't"},
      // A comma, a full stop or a bracket right after a word: that word.
      {"Hello there, my friend.", {11}, 6, 11, "there"},
      {"Hello there, my friend.", {22}, 16, 22, "friend"},
      {"The (dog), is here!", {8, 9}, 5, 8, "dog"},
      {"The (dog), is here!", {18}, 14, 18, "here"},
      {"'river', he said", {6, 7}, 1, 6, "river"},
      {"rock'n'roll, then", {11}, 0, 11, "rock'n'roll"},
      // A mark before a word with a blank before it: the word it leads.
      {"The (dog), is here!", {4}, 5, 8, "dog"},
      {"cat and \xF0\x9D\x84\x9E" "dog", {8, 9}, 10, 13, "dog"},
      // A character outside the BMP is one character of its word.
      {"\xF0\xA0\xAE\xB7, x", {2}, 0, 2, "\xF0\xA0\xAE\xB7"},
      // A blank, a dash between blanks, marks far from any word, outside the text: nothing.
      {"Hello there, my friend.", {12, 5}, -1, -1, ""},
      {"yes - no", {4}, -1, -1, ""},
      {"word,,,,,, ok", {9}, -1, -1, ""},
      {"", {0}, -1, -1, ""},
      {"word", {-1, 4}, -1, -1, ""},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    for (int click : c.clicks) {
      const std::string where = std::string(c.text) + " @" + std::to_string(click);
      const int q = dict::WordCharacterFor(text, click);
      const auto word = dict::LatinWordAt(text, q);
      if (c.start < 0) {
        EXPECT_EQ(q, -1) << where;
        EXPECT_FALSE(word) << where;
        continue;
      }
      ASSERT_TRUE(word) << where;
      EXPECT_EQ(word->start, c.start) << where;
      EXPECT_EQ(word->end, c.end) << where;
      EXPECT_EQ(word->key, c.key) << where;
    }
  }
  // A mark next to kanji and kana means its character, which the dictionary then cuts.
  EXPECT_EQ(dict::WordCharacterFor(QString::fromUtf8("学生、先生"), 2), 1);
  EXPECT_EQ(dict::PickedKey(" rock\xE2\x80\x99n\xE2\x80\x99roll "), "rock'n'roll");
}

// A double click anywhere on a word's last letter, on either half of it, or on the mark after
// it means the word: the caret place nearest the pointer lies after the letter hit on its
// right half, where the comma begins. Every pixel column of the letter and of the mark, in
// two sizes of the reader's bold font; the mark's own column and the blank after it too.
TEST(LatinWordPick, EveryPixelColumnOfTheLastLetterAndItsMarkMeansTheWord) {
  struct Case {
    const char* text;
    const char* word;  // followed by one mark
  };
  const Case cases[] = {
      {"You should read the notes before the meeting, and then", "meeting"},
      {"Bring the books, the pens and the maps.", "books"},
      {"We start early, so come early.", "early"},
      {"Is it \xE2\x80\x9C" "fair\xE2\x80\x9D to ask?", "fair"},
      {"rock'n'roll; then", "rock'n'roll"},
  };
  QTextEdit edit;
  edit.setReadOnly(true);
  edit.setLineWrapMode(QTextEdit::NoWrap);
  edit.resize(900, 200);
  edit.show();
  for (int points : {12, 28}) {
    edit.document()->setDefaultFont(reader::ReaderFont("", points));
    for (const Case& c : cases) {
      const QString text = QString::fromUtf8(c.text);
      edit.setPlainText(text);
      QCoreApplication::processEvents();
      const int start = static_cast<int>(text.indexOf(QString::fromUtf8(c.word)));
      ASSERT_GE(start, 0);
      const int end = start + static_cast<int>(QString::fromUtf8(c.word).size());
      const QTextBlock block = edit.document()->firstBlock();
      const QTextLayout* layout = block.layout();
      const QTextLine line = layout->lineForTextPosition(end);
      // The place of a position on the viewport, and the line's middle height.
      auto xOf = [&](int position) {
        return layout->position().x() + line.cursorToX(position) - edit.horizontalScrollBar()->value();
      };
      const int y = static_cast<int>(layout->position().y() + line.y() + line.height() / 2) - edit.verticalScrollBar()->value();
      const double letter = xOf(end - 1), mark = xOf(end), blank = xOf(end + 1);
      ASSERT_LT(letter, mark);
      ASSERT_LT(mark, blank);
      const std::string where = std::string(c.text) + " at " + std::to_string(points) + " pt, column ";
      int columns = 0;
      for (int x = static_cast<int>(std::ceil(letter)); x < blank; ++x, ++columns) {
        int character = -1;
        const auto word = reader::PickWordAtPoint(&edit, QPoint(x, y), &character);
        ASSERT_TRUE(word) << where << x;
        EXPECT_EQ(character, x < mark ? end - 1 : end) << where << x << " (the letter ends at " << mark << ")";
        EXPECT_EQ(word->start, start) << where << x;
        EXPECT_EQ(word->end, end) << where << x;
        EXPECT_EQ(word->key, c.word) << where << x;
      }
      EXPECT_GE(columns, 4) << where;
      // The blank after the mark means nothing, on either half.
      if (text[end + 1] == QLatin1Char(' ')) {
        for (int x = static_cast<int>(std::ceil(blank)); x < xOf(end + 2); ++x)
          EXPECT_FALSE(reader::PickWordAtPoint(&edit, QPoint(x, y), nullptr)) << where << x;
      }
    }
  }
}

// The shipped English dictionary as a learner meets it: every word of SCOWL's two commonest
// size lists, double-clicked in a lesson, finds an entry through the dictionary pane's own
// look-up (its fall-backs included), the words learners look up most say what they mean, and
// the commonest words open on a sense with its Chinese.
#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/dictionary_fixture.h"
#include "platform/text_codec.h"

namespace {

// The words of SCOWL's size-10 and size-20 English lists, as the dictionary tool reads them.
std::vector<std::string> ScowlWords() {
  std::vector<std::string> words;
  for (const char* name : {"english-words.10", "english-words.20"}) {
    std::ifstream in(std::string(QM_SCOWL_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    for (std::string line; std::getline(in, line);) {
      line = platform::TrimAscii(line);
      if (!line.empty()) words.push_back(line);
    }
  }
  return words;
}

// The first thing an entry says after its headword.
std::string FirstSense(const std::string& entry) {
  const std::size_t from = entry.find("<br>");
  if (from == std::string::npos) return {};
  const std::size_t to = entry.find("<br>", from + 4);
  return entry.substr(from + 4, to == std::string::npos ? std::string::npos : to - from - 4);
}

bool HasChinese(const std::string& text) {
  for (char32_t c : QString::fromStdString(text).toUcs4())
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000) return true;  // Han
  return false;
}

class CommonWords : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    dicttest::SetUpProgramFolder();
    theApp.m_strDictEngDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictEng.script";
    // A page-only look-up: the pane writes the page and shows nothing, as the pop-up's does.
    theApp.m_strLookupHtmlOnly = "true";
    pane = std::make_unique<CDetailWordPane>();
    pane->hide();
  }
  std::unique_ptr<CDetailWordPane> pane;
};

}  // namespace

// The words a learner looks up most, as a double click hands them over (capitalised at the
// start of a sentence, with an apostrophe), and what their entry must say.
TEST_F(CommonWords, TheWordsLookedUpMostSayWhatTheyMean) {
  struct Case {
    const char* word;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"them", {"他们", "宾格"}},
      {"They", {"他们"}},
      {"The", {"<i>art.</i>", "定冠词"}},
      {"of", {"……的"}},
      {"would", {"will 的过去式"}},
      {"Could", {"can 的过去式"}},
      {"into", {"进入"}},
      {"upon", {"在……上"}},
      {"whom", {"who 的宾格"}},
      {"whose", {"谁的"}},
      {"himself", {"他自己"}},
      {"themselves", {"他们自己"}},
      {"anybody", {"任何人"}},
      {"nor", {"也不"}},
      {"him", {"他（宾格）"}},
      {"does", {"do 的第三人称单数"}},
      {"cheaper", {"<b>cheap</b> 的比较级", "低廉"}},
      {"largest", {"<b>large</b> 的最高级"}},
      {"wider", {"<b>wide</b> 的比较级"}},
      {"safest", {"<b>safe</b> 的最高级"}},
      {"inputting", {"<b>input</b> 的变化形式"}},
      {"was", {"<b>be</b> 的变化形式"}},
      {"world's", {"<b>world</b> 的所有格", "世界"}},
      {"don't", {"do not 的缩写"}},
      {"I'm", {"I am 的缩写"}},
      {"café", {"同 <b>cafe</b>"}},
      {"horrendously", {"<b>horrendous</b> 的副词形式"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pane->LookupWord(c.word), 1) << c.word;
    const std::string entry = platform::ReplaceAll(pane->m_strDetail, "*", "'");
    for (const char* part : c.says) EXPECT_TRUE(platform::Contains(entry, part)) << c.word << ": " << entry;
  }
}

TEST_F(CommonWords, EveryWordOfTheCommonestListsHasAnEntry) {
  const std::vector<std::string> words = ScowlWords();
  ASSERT_GT(words.size(), 10000u);
  std::string missing;
  int misses = 0;
  for (const std::string& w : words) {
    if (pane->LookupWord(w)) continue;
    ++misses;
    missing += " " + w;
  }
  EXPECT_EQ(misses, 0) << "no entry for:" << missing;
}

// The entries learners found misleading: each opens on what a learner needs first.
TEST_F(CommonWords, EntriesOpenOnTheCommonSenseWithItsChinese) {
  struct Case {
    const char* word;
    const char* opens;  // how the first sense begins
    const char* after;  // what comes later, never first
    bool chinese = true;  // the first sense has Chinese (the sources give "forth" none)
  };
  const Case cases[] = {
      {"forth", "<i>adv.</i> 1.", "Scotland", false},  // the river, a name, after the common word
      {"freedom", "自由", "免受"},               // the word's own gloss before "freedom (from pain)"
      {"said", "said 是 <b>say</b> 的变化形式", "<i>adj.</i>"},
      {"last", "最后", "<i>n.</i>"},  // and no character the fonts lack (its box was 𡥧)
      {"listening", "listening 是 <b>listen</b> 的变化形式", "<i>n.</i>"},
      {"consecrated", "consecrated 是 <b>consecrate</b> 的变化形式", "<i>adj.</i>"},
      {"detract", "减损", "<i>v.</i>"},
      {"nobly", "nobly 是 <b>noble</b> 的副词形式", "<i>adv.</i>"},
      {"increased", "increased 是 <b>increase</b> 的变化形式", "<i>adj.</i>"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pane->LookupWord(c.word), 1) << c.word;
    const std::string entry = pane->m_strDetail;
    const std::string first = FirstSense(entry);
    EXPECT_TRUE(platform::StartsWith(first, c.opens)) << c.word << ": " << entry;
    EXPECT_GT(entry.find(c.after), entry.find(c.opens)) << c.word << ": " << entry;
    EXPECT_NE(entry.find(c.after), std::string::npos) << c.word << ": " << entry;
    EXPECT_EQ(HasChinese(first), c.chinese) << c.word << ": " << entry;
    EXPECT_FALSE(platform::Contains(entry, "𡥧")) << c.word;
  }
}

// The 3,000 commonest words (SCOWL's commonest list ranked by WordNet's tagged texts, as the
// dictionary builder ranks them): the first sense shown has its Chinese wherever the entry has
// any, and the few whose sources give none are counted.
TEST_F(CommonWords, TheCommonestWordsOpenOnTheirChinese) {
  const std::string list = qmtest::MakeTempDir("commonest") + "common.txt";
  ASSERT_EQ(qmtest::RunProgram(QM_DICTBUILD, {"commonest", QString::fromStdString(list), "--wordnet", QM_WORDNET_DIR,
                                              "--scowl", QM_SCOWL_DIR, "--words", QM_COMMON_WORDS, "--count", "3000"}),
            0);
  std::vector<std::string> words;
  std::ifstream in(list);
  for (std::string w; std::getline(in, w);) words.push_back(w);
  ASSERT_EQ(words.size(), 3000u);
  std::vector<std::string> laterChinese, noChinese;
  for (const std::string& w : words) {
    ASSERT_EQ(pane->LookupWord(w), 1) << w;
    if (HasChinese(FirstSense(pane->m_strDetail))) continue;
    (HasChinese(pane->m_strDetail) ? laterChinese : noChinese).push_back(w);
  }
  auto examples = [](const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < 30; ++i) out += " " + list[i];
    return out;
  };
  std::printf("%zu of the %zu commonest words open on a sense without Chinese:%s\n",
              laterChinese.size() + noChinese.size(), words.size(), examples(noChinese).c_str());
  EXPECT_TRUE(laterChinese.empty()) << "Chinese only after an English sense:" << examples(laterChinese);
  // Twelve words whose sources give no Chinese (religious, southern, absence, threat, behave, ...).
  EXPECT_LE(noChinese.size(), 12u) << "no Chinese:" << examples(noChinese);
}

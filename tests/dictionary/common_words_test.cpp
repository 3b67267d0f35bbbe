// The shipped English dictionary as a learner meets it: every word of SCOWL's two commonest
// size lists, double-clicked in a lesson, finds an entry through the dictionary pane's own
// look-up (its fall-backs included), and the words learners look up most say what they mean.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/quillmere.h"
#include "common/test_support.h"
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

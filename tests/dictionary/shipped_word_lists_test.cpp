// The shipped word lists and word families open with their tables and hold known entries.
#include <gtest/gtest.h>

#include <algorithm>

#include "dictionary/word_lists.h"

// Runs the program's own readers on the databases under QM_PROGRAM_DIR, so a missing file, a
// renamed table or column, or a lost entry fails here.
TEST(ShippedWordLists, MasterListsAndWordFamilies) {
  const std::string dir = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/";
  // Matches whole entries exactly, so a phrase or longer word containing w does not count.
  auto has = [](const vocab::Strings& list, const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  const auto outline = vocab::ReadEntries(dir + "MASTER.script", "select stroriginalword from outlineword order by stroriginalword;");
  const auto exam = vocab::ReadEntries(dir + "MASTER.script", "select stroriginalword from realexamword order by stroriginalword ;");
  const auto phrases =
      vocab::ReadEntries(dir + "MASTER.script", "select stroriginalphase from realexamphase order by stroriginalphase ;");
  // Stops the test here, since the checks below dereference all three results.
  ASSERT_TRUE(outline && exam && phrases);
  // Lower bounds let the lists grow; exactly 2000 entries would still fail.
  EXPECT_GT(outline->size(), 2000u);
  EXPECT_GT(exam->size(), 3000u);
  EXPECT_TRUE(has(*outline, "house"));
  EXPECT_TRUE(has(*outline, "go"));
  EXPECT_FALSE(has(*outline, "went"));  // base forms only
  EXPECT_TRUE(has(*exam, "abandon"));
  EXPECT_FALSE(has(*exam, "house"));  // each word at its first level only
  for (const char* p : {"look for", "point out", "at least", "take place"}) EXPECT_TRUE(has(*phrases, p)) << p;
  const auto family = vocab::ReadWordRoot(dir + "WordRoot.script", "decide");
  // A word without a family reads as an empty string, not a failure, so only the searches below
  // prove the entry exists.
  ASSERT_TRUE(family);
  EXPECT_NE(family->find("同根词"), std::string::npos);
  EXPECT_NE(family->find("decision"), std::string::npos);
  EXPECT_NE(family->find("decisive"), std::string::npos);
}

// The folder watch the heartbeat uses to leave the downloader's folders alone at rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/test_support.h"
#include "platform/folder_watch.h"
#include "platform/paths.h"

namespace {

// A yes uses up the notice: asking again without a new change gives no. What counts is the
// folder's list of entries, so new bytes in an existing file go unnoticed, while a rename over
// that file is seen.
TEST(FolderWatch, AnswersYesOnlyAfterAnEntryChanged) {
  const std::string dir = qmtest::MakeTempDir("watch");
  platform::FolderWatch watch;
  EXPECT_TRUE(watch.TakeChanged(dir)) << "first look";
  EXPECT_FALSE(watch.TakeChanged(dir)) << "at rest";

  struct {
    const char* what;
    std::function<void()> change;
    bool changed;
  } steps[] = {
      {"a file appears", [&] { qmtest::WriteFile(dir + "1.data", "a"); }, true},
      {"the same file rewritten in place", [&] { std::ofstream(dir + "1.data", std::ios::trunc) << "bb"; }, false},
      {"a file written beside and renamed over", [&] { platform::WriteFileAtomic(dir + "1.data", "ccc"); }, true},
      {"a file removed", [&] { platform::RemoveFile(dir + "1.data"); }, true},
      {"nothing", [] {}, false},
  };
  for (const auto& s : steps) {
    s.change();
    EXPECT_EQ(watch.TakeChanged(dir), s.changed) << s.what;
    // One step may raise several notices, as writing beside and renaming does. The single call
    // above must take them all, or this one would answer yes.
    EXPECT_FALSE(watch.TakeChanged(dir)) << "after " << s.what;
  }

  // Another folder is a first look again, and the old one's notices do not count.
  const std::string other = qmtest::MakeTempDir("watch");
  // Written before the watch moves, so a notice for the old folder is still waiting. The first
  // look at the other folder gives yes anyway; it is the no after it that shows the old notice was
  // dropped.
  qmtest::WriteFile(dir + "2.data", "a");
  EXPECT_TRUE(watch.TakeChanged(other));
  EXPECT_FALSE(watch.TakeChanged(other));
}

TEST(FolderWatch, AMissingOrReplacedFolderIsLookedIntoEachTime) {
  const std::string dir = qmtest::MakeTempDir("watch") + "sub/";
  platform::FolderWatch watch;
  EXPECT_TRUE(watch.TakeChanged(dir));
  EXPECT_TRUE(watch.TakeChanged(dir)) << "missing: no notice to rely on";
  platform::MakeDirectories(dir);
  EXPECT_TRUE(watch.TakeChanged(dir)) << "watching starts";
  EXPECT_FALSE(watch.TakeChanged(dir));

  std::filesystem::remove_all(dir);
  EXPECT_TRUE(watch.TakeChanged(dir));
  platform::MakeDirectories(dir);
  // The file is there before the watch sees the new folder, so the yes has to come from finding
  // the folder replaced.
  qmtest::WriteFile(dir + "1.data", "a");
  EXPECT_TRUE(watch.TakeChanged(dir)) << "a new folder under the old name";
  EXPECT_FALSE(watch.TakeChanged(dir));
  // The no just before could also come from a watch still tied to the removed folder. Only a yes
  // after this write shows that the new one is being watched.
  qmtest::WriteFile(dir + "2.data", "a");
  EXPECT_TRUE(watch.TakeChanged(dir));
}

}  // namespace

#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/test_support.h"

using namespace platform;

TEST(Paths, ExtensionsComeFromTheFileNameOnly) {
  struct Case {
    std::string path, name, ext, script;
  } cases[] = {
      {"/m/talk.mp4", "talk.mp4", ".mp4", "/m/talk.script"},
      {"/m/a.mp4/b.mp4", "b.mp4", ".mp4", "/m/a.mp4/b.script"},
      {"/home/u/.cache/talk", "talk", "", "/home/u/.cache/talk.script"},
      {"/home/u/.cache/.hidden", ".hidden", "", "/home/u/.cache/.hidden.script"},
      {"/m/film.MKV", "film.MKV", ".MKV", "/m/film.script"},
      {"name.", "name.", ".", "name.script"},
      {"plain", "plain", "", "plain.script"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
    EXPECT_EQ(ReplaceExtension(c.path, ".script"), c.script) << c.path;
  }
  EXPECT_EQ(FolderOf("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
}

TEST(Paths, ProgramFolderFollowsQuillmereHome) {
  std::string home = qmtest::UseFreshProgramFolder();
  EXPECT_EQ(ProgramFolder(), home);
  std::string trimmed = home.substr(0, home.size() - 1);
  setenv("QUILLMERE_HOME", trimmed.c_str(), 1);
  EXPECT_EQ(ProgramFolder(), home);  // always with the trailing '/'
}

TEST(Paths, AtomicWriteReplacesWholeFilesAndListingsAreSorted) {
  std::string dir = qmtest::MakeTempDir("paths");
  ASSERT_TRUE(WriteFileAtomic(dir + "f.data", "one"));
  ASSERT_TRUE(WriteFileAtomic(dir + "f.data", "two"));
  EXPECT_EQ(*ReadFileBytes(dir + "f.data"), "two");
  EXPECT_EQ(*FileSize(dir + "f.data"), 3u);
  EXPECT_FALSE(FileSize(dir + "none"));
  MakeDirectories(dir + "b/c");
  WriteFileAtomic(dir + "a.txt", "");
  auto entries = ListDirectory(dir);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_EQ(entries[2].name, "f.data");
  EXPECT_FALSE(WriteFileAtomic(dir + "no/such/folder/x", "y"));

  // Through a temporary file elsewhere: the target folder only ever holds whole files, and
  // the temporary file is gone afterwards, also when the rename fails.
  MakeDirectories(dir + "out");
  ASSERT_TRUE(WriteFileAtomic(dir + "out/r.data", "record", dir + "b/r.tmp"));
  EXPECT_EQ(*ReadFileBytes(dir + "out/r.data"), "record");
  EXPECT_EQ(ListDirectory(dir + "out").size(), 1u);
  EXPECT_FALSE(FileExists(dir + "b/r.tmp"));
  EXPECT_FALSE(WriteFileAtomic(dir + "missing/r.data", "x", dir + "b/r.tmp"));
  EXPECT_FALSE(FileExists(dir + "b/r.tmp"));
}

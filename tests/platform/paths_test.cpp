#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/fault_support.h"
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

// On a full disk a replacing write or copy fails and says so: the earlier file stays whole and
// no temporary file is left beside it.
TEST(AtomicFiles, AFullDiskKeepsTheEarlierFile) {
  qmtest::FullDisk disk(64 * 1024);
  const std::string target = disk.Folder() + "export.txt";
  const std::string source = qmtest::MakeTempDir("copy") + "take.wav";
  qmtest::WriteFile(source, std::string(256 * 1024, 's'));
  qmtest::WriteFile(target, "the earlier export");
  bool wrote = true, copied = true;
  ASSERT_TRUE(disk.Within([&] {
    wrote = platform::WriteFileAtomic(target, std::string(256 * 1024, 'x'));
    copied = platform::CopyFileAtomic(source, target);
  })) << "neither a small file system nor a file-size limit can be had here";
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(copied);
  EXPECT_EQ(qmtest::ReadFile(target), "the earlier export");
  ASSERT_EQ(platform::ListDirectory(disk.Folder()).size(), 1u);

  // With room, the copy replaces it; a missing source changes nothing.
  qmtest::WriteFile(source, "a short take");
  EXPECT_TRUE(platform::CopyFileAtomic(source, target));
  EXPECT_EQ(qmtest::ReadFile(target), "a short take");
  EXPECT_FALSE(platform::CopyFileAtomic(source + ".gone", target));
  EXPECT_EQ(qmtest::ReadFile(target), "a short take");
}

#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>

#include "common/fault_support.h"
#include "common/refused_calls.h"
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

  // A file with a second name is written in place, and still fails before it is touched.
  ASSERT_EQ(::link(target.c_str(), (disk.Folder() + "second.txt").c_str()), 0);
  ASSERT_TRUE(disk.Within([&] { wrote = platform::WriteFileAtomic(target, std::string(256 * 1024, 'x')); }));
  EXPECT_FALSE(wrote);
  EXPECT_EQ(qmtest::ReadFile(target), "the earlier export");
  ASSERT_EQ(::unlink((disk.Folder() + "second.txt").c_str()), 0);

  // With room, the copy replaces it; a missing source changes nothing.
  qmtest::WriteFile(source, "a short take");
  EXPECT_TRUE(platform::CopyFileAtomic(source, target));
  EXPECT_EQ(qmtest::ReadFile(target), "a short take");
  EXPECT_FALSE(platform::CopyFileAtomic(source + ".gone", target));
  EXPECT_EQ(qmtest::ReadFile(target), "a short take");
}

namespace {
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}
}  // namespace

// A replacing write keeps what the learner set on the file it replaces: its permissions, a
// symbolic link at its name (the link's file is written, the link stays), hard links (all
// names keep showing one file), and a writable file in a folder the learner cannot write
// (written in place). A name of 244-255 bytes works: the temporary name is short.
TEST(AtomicFiles, AReplacedFileKeepsWhatWasSetOnIt) {
  const std::string root = qmtest::MakeTempDir("keep");
  std::string longName;
  while (longName.size() < 249) longName += "词";  // 83 characters of 3 bytes
  longName += ".txt";                              // 253 bytes
  const bool root_user = ::geteuid() == 0;  // permissions do not hold for root
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // the path written to
    std::function<void(const std::string& dir)> check;
    bool needsPermissions = false;
  } cases[] = {
      {"a 0600 file",
       [](const std::string& d) {
         qmtest::WriteFile(d + "private.lrc", "old");
         ::chmod((d + "private.lrc").c_str(), 0600);
         return d + "private.lrc";
       },
       [](const std::string& d) { EXPECT_EQ(StatOf(d + "private.lrc").st_mode & 07777, 0600u); }},
      {"a link at the name",
       [](const std::string& d) {
         qmtest::WriteFile(d + "real/talk.lrc", "old");
         EXPECT_EQ(::symlink("real/talk.lrc", (d + "talk.lrc").c_str()), 0);
         return d + "talk.lrc";
       },
       [](const std::string& d) {
         struct stat st {};
         ASSERT_EQ(::lstat((d + "talk.lrc").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_EQ(qmtest::ReadFile(d + "real/talk.lrc"), "new text");
       }},
      {"a link to a file not made yet",
       [](const std::string& d) {
         EXPECT_EQ(::symlink("made.txt", (d + "link.txt").c_str()), 0);
         return d + "link.txt";
       },
       [](const std::string& d) {
         struct stat st {};
         ASSERT_EQ(::lstat((d + "link.txt").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_EQ(qmtest::ReadFile(d + "made.txt"), "new text");
       }},
      {"a hard link",
       [](const std::string& d) {
         qmtest::WriteFile(d + "a.txt", "old");
         EXPECT_EQ(::link((d + "a.txt").c_str(), (d + "b.txt").c_str()), 0);
         return d + "a.txt";
       },
       [](const std::string& d) {
         EXPECT_EQ(qmtest::ReadFile(d + "b.txt"), "new text");
         EXPECT_EQ(StatOf(d + "a.txt").st_ino, StatOf(d + "b.txt").st_ino);
         EXPECT_EQ(StatOf(d + "a.txt").st_nlink, 2u);
       }},
      {"a name of 253 bytes",
       [&](const std::string& d) {
         qmtest::WriteFile(d + longName, "old");
         return d + longName;
       },
       [](const std::string&) {}},
      {"a writable file in a folder the learner cannot write",
       [](const std::string& d) {
         qmtest::WriteFile(d + "ro/words.txt", "an old and longer text");
         ::chmod((d + "ro").c_str(), 0555);
         return d + "ro/words.txt";
       },
       [](const std::string& d) {
         EXPECT_EQ(platform::ListDirectory(d + "ro").size(), 1u);
         EXPECT_FALSE(platform::WriteFileAtomic(d + "ro/new.txt", "x")) << "a new file in that folder";
         ::chmod((d + "ro").c_str(), 0755);
       },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = root + std::to_string(++n) + "/";
    MakeDirectories(dir);
    if (c.needsPermissions && root_user) {
      std::cout << "skipped as root (permissions do not hold): " << c.name << "\n";
      continue;
    }
    const std::string path = c.make(dir);
    EXPECT_TRUE(WriteFileAtomic(path, "new text")) << c.name;
    EXPECT_EQ(qmtest::ReadFile(path), "new text") << c.name;
    c.check(dir);
    for (const auto& e : ListDirectory(dir)) EXPECT_NE(e.name.rfind(".qm-", 0), 0u) << c.name << ": " << e.name;
  }

  // A copy keeps them too.
  const std::string source = root + "take.wav", target = root + "1/private.lrc";
  qmtest::WriteFile(source, "a take");
  EXPECT_TRUE(CopyFileAtomic(source, target));
  EXPECT_EQ(qmtest::ReadFile(target), "a take");
  EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
}

namespace {
// Fills the file system of folder until a write fails for want of room.
void FillUp(const std::string& folder) {
  const int fd = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(1024, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}
}  // namespace

// A file with a second name is written in place. Where the file system reserves no room (ext2:
// the C library's reservation stands in, and it reads the file) it is written only when the
// file system shows room for the whole new text; on a full disk the save fails before the file
// is touched, both names keep the old text, and with room it goes through. On a loop-mounted
// ext2 where the machine allows, and through a stand-in refusing the reservation everywhere.
TEST(AtomicFiles, AnInPlaceWriteWithoutReservationNeverLosesTheOldText) {
  using Kind = qmtest::MountedFileSystem::Kind;
  struct Case {
    const char* what;
    bool ext2;                  // on a loop-mounted ext2, filled up
    qmtest::Refusals refusals;  // what the stand-in refuses and shows
    bool written;
  };
  const Case cases[] = {
      {"full ext2", true, {}, false},
      {"no reservation, 50 KiB free", false, {.reserve = EBADF, .freeBytes = 50 * 1024}, false},
      {"no reservation, 10 MiB free", false, {.reserve = EBADF, .freeBytes = 10 * 1024 * 1024}, true},
  };
  const std::string oldText(100 * 1024, 'o'), newText(104 * 1024, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<qmtest::MountedFileSystem> fs;
    std::string dir = qmtest::MakeTempDir("inplace");
    if (c.ext2) {
      fs = std::make_unique<qmtest::MountedFileSystem>(Kind::Ext2, 8 << 20);
      if (!fs->Mounted()) {
        std::cout << "skipped (" << c.what << "): no loop-mounted ext2 here: " << fs->WhyNot() << "\n";
        continue;
      }
      dir = fs->Folder();
    }
    qmtest::WriteFile(dir + "export.txt", oldText);
    ASSERT_EQ(::link((dir + "export.txt").c_str(), (dir + "second.txt").c_str()), 0);
    if (c.ext2) FillUp(dir);
    bool wrote = false;
    {
      qmtest::RefusedCalls refused(c.refusals);
      wrote = WriteFileAtomic(dir + "export.txt", newText);
    }
    EXPECT_EQ(wrote, c.written);
    const std::string& kept = c.written ? newText : oldText;
    EXPECT_TRUE(qmtest::ReadFile(dir + "export.txt") == kept) << (c.written ? "not the new text" : "the old text is lost");
    EXPECT_TRUE(qmtest::ReadFile(dir + "second.txt") == kept) << "the second name shows another text";
    if (!c.ext2) continue;
    // With room again the same save goes through, in place.
    platform::RemoveFile(dir + "filler");
    EXPECT_TRUE(WriteFileAtomic(dir + "export.txt", newText));
    EXPECT_TRUE(qmtest::ReadFile(dir + "second.txt") == newText);
  }
}

// Conditions a learner's machine meets and tests bring about on purpose: a full disk, a save
// killed half-way, the file systems lessons are kept on, and calls such file systems refuse.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qmtest {

// A folder where files cannot grow past a few bytes more than `capacity` in all: a small
// tmpfs mounted for the test where the test may mount one, else a limit on the size of any
// file the process writes (RLIMIT_FSIZE, with SIGXFSZ ignored), in force only inside Within.
// Either way a write that goes past it fails (ENOSPC or EFBIG) as on a full disk.
class FullDisk {
 public:
  explicit FullDisk(std::size_t capacity);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // The folder, with a trailing '/'. Set up what must fit before Within.
  const std::string& Folder() const { return folder_; }
  // Runs fn with the disk full (the file-size limit in force when there is no tmpfs).
  // False when neither way can be had here; fn then did not run.
  bool Within(const std::function<void()>& fn);

 private:
  std::string folder_;
  std::size_t capacity_;
  bool mounted_ = false;
};

// A small file system of a kind learners keep lessons on, made in an image file and mounted
// for the test where the machine allows (root, the tools of scripts/packages.txt, loop
// devices, FUSE): ext2 on a loop device (no fallocate), FAT through FUSE (no O_TMPFILE, no
// hard links, no chmod), exFAT through FUSE on a loop device (no O_TMPFILE, no hard links).
// It is unmounted, and its image removed, when the object goes, whatever the test did.
// A FUSE driver that stops answering (they have been seen to spin) is ended after five
// minutes times the time scale, so the test fails with a line that says so instead of hanging
// in a call no signal can end. QM_TEST_NO_MOUNTS=1 mounts none.
class MountedFileSystem {
 public:
  enum class Kind { Ext2, Fat, Exfat };
  MountedFileSystem(Kind kind, std::size_t bytes);
  ~MountedFileSystem();
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  static const char* NameOf(Kind kind);
  bool Mounted() const { return mounted_; }
  // Why it could not be mounted here (for the line a skipped case prints).
  const std::string& WhyNot() const { return whyNot_; }
  // The mounted folder, with a trailing '/'.
  const std::string& Folder() const { return folder_; }

 private:
  bool Run(const std::vector<std::string>& argv, std::string* output = nullptr);
  void WatchDriver(const std::string& argument);
  std::string image_;
  std::string folder_;
  std::string loopDevice_;
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool watchEnd_ = false;
  std::thread watchdog_;
  std::string whyNot_;
  bool mounted_ = false;
};

// Runs sql on the database in a child process that is killed (SIGKILL) before the
// transaction ends, with a page cache so small that the database file is already changed:
// the hot journal a save killed half-way leaves behind. True when the journal is left.
bool KillMidSave(const std::string& dbPath, const std::string& sql);
// The child KillMidSave starts is this test program again: main() asks first whether it is
// one, and if so runs the save and is killed in it (it never returns).
bool IsKillMidSaveChild();
[[noreturn]] void RunKillMidSaveChild();

}  // namespace qmtest

// Conditions a learner's machine meets and tests bring about on purpose: a full disk, and a
// save killed half-way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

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

// Runs sql on the database in a child process that is killed (SIGKILL) before the
// transaction ends, with a page cache so small that the database file is already changed:
// the hot journal a save killed half-way leaves behind. True when the journal is left.
bool KillMidSave(const std::string& dbPath, const std::string& sql);

}  // namespace qmtest

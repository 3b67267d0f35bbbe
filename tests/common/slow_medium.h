// A slow medium for SQLite, as a learner's files meet one on a slow stick or a network share:
// while a SlowMedium lives, every database opened (on any thread) goes through a file system
// layer of SQLite's (a VFS) that wraps the default one and sleeps in each read, write and sync
// of a file below the folder given. The delays can change at any time (a test makes its
// fixture fast and its step slow). Destroy it only once every connection opened through it has
// closed (wait for the program's writes first).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace qmtest {

// How long each read, write and sync of a slow file takes, and the CPU time the kernel spends
// on the calling thread's behalf in each read and write (system time, as a FUSE file system
// costs the program's thread).
struct MediumDelays {
  std::chrono::microseconds read{0};
  std::chrono::microseconds write{0};
  std::chrono::microseconds sync{0};
  std::chrono::microseconds kernel{0};
};

class SlowMedium {
 public:
  using Delays = MediumDelays;
  // Files whose path begins with folder are slow (every file when it is "").
  explicit SlowMedium(const std::string& folder, Delays delays = {});
  ~SlowMedium();
  SlowMedium(const SlowMedium&) = delete;
  SlowMedium& operator=(const SlowMedium&) = delete;

  void SetDelays(Delays delays);
  // While held, each write and sync of a slow file waits until Release(), as a medium that
  // stops answering does: a test holds a program's write for as long as it needs, with no
  // time of the program's own (a lock's busy wait) to fit in.
  void Hold();
  void Release();
  // Writes waiting for a Release() now.
  int Waiting() const;
  // Writes and syncs made on slow files so far.
  long long Writes() const;
  long long Syncs() const;
};

}  // namespace qmtest

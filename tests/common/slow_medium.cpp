/*
 * Puts a layer in front of SQLite's default VFS that delays, counts and holds back work on files
 * whose names begin with a chosen folder. Making a SlowMedium copies the default VFS, swaps in
 * Open and registers the copy as the new default, so only files opened after that are affected.
 * Open decides once whether a file is slow, and the I/O methods then do their waiting before they
 * pass the call to the default layer's file. Settings, counters and the hold sit in one global
 * shared by the test's threads and SQLite's.
 */
#include "common/slow_medium.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace qmtest {
namespace {

// One slow medium at a time: the layer's state lives here, read by whichever thread SQLite
// calls it on.
struct Medium {
  std::mutex mutex;  // guards folder while a medium is made or ended
  std::string folder;
  std::atomic<long long> readUs{0}, writeUs{0}, syncUs{0}, kernelUs{0};
  std::atomic<long long> writes{0}, syncs{0};
  // Guards held and waiting. It is separate from mutex, so files can still be opened while writes
  // are held.
  std::mutex holdMutex;
  std::condition_variable released;
  bool held = false;
  int waiting = 0;
  // SQLite keeps a pointer to a registered VFS and does not copy it, so this has to stay in place
  // while registered.
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
};
Medium g_medium;

// A file of the layer: whether it is slow, then the default layer's own file right after it.
struct SlowFile {
  // Must come first: SQLite sees the block as a sqlite3_file and finds pMethods at its start.
  sqlite3_file base;
  bool slow;
};

// Adding 1 steps over one whole SlowFile, typically 16 bytes on a 64-bit system (an 8-byte
// pointer, then the bool and padding). The constructor's szOsFile makes room for both parts.
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<SlowFile*>(f) + 1); }

void Pause(sqlite3_file* f, const std::atomic<long long>& us) {
  const long long d = us.load();
  if (reinterpret_cast<SlowFile*>(f)->slow && d > 0) std::this_thread::sleep_for(std::chrono::microseconds(d));
}

// Waits while the medium is held (for a slow file).
void AwaitRelease(sqlite3_file* f) {
  if (!reinterpret_cast<SlowFile*>(f)->slow) return;
  std::unique_lock<std::mutex> lock(g_medium.holdMutex);
  // A call that meets no hold raises and lowers the count under one lock, so Waiting() never sees
  // it. Only wait() gives up the lock with the count raised.
  ++g_medium.waiting;
  g_medium.released.wait(lock, [] { return !g_medium.held; });
  --g_medium.waiting;
}

// Counts only time the calling thread spends running, so sleeps and preemption add nothing.
std::chrono::nanoseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The kernel's work for the calling thread: reads of /dev/zero, which the kernel fills.
void KernelWork(sqlite3_file* f) {
  const long long d = g_medium.kernelUs.load();
  if (!reinterpret_cast<SlowFile*>(f)->slow || d <= 0) return;
  // One buffer of 1 MiB per thread, so threads never share it and only a thread's first slow call
  // pays for the allocation.
  static thread_local std::vector<char> buffer(1 << 20);
  const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const auto end = ThreadCpu() + std::chrono::microseconds(d);
  // The system call itself: a sanitizer's read() checks the whole buffer in user space, which
  // would charge the thread user time for the medium's kernel work.
  while (ThreadCpu() < end)
    if (::syscall(SYS_read, fd, buffer.data(), buffer.size()) <= 0) break;
  ::close(fd);
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  Pause(f, g_medium.readUs);
  KernelWork(f);
  return Real(f)->pMethods->xRead(Real(f), buf, n, at);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  // Counted before the wait, so a held write already shows in Writes().
  if (reinterpret_cast<SlowFile*>(f)->slow) ++g_medium.writes;
  AwaitRelease(f);
  Pause(f, g_medium.writeUs);
  KernelWork(f);
  return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
// Passed straight on: a truncation is neither delayed, held nor counted.
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
  if (reinterpret_cast<SlowFile*>(f)->slow) ++g_medium.syncs;
  AwaitRelease(f);
  Pause(f, g_medium.syncUs);
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
// Pages that SQLite reads through a memory map obtained here do not go through Read, so they cost
// no read delay.
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), at, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// Version 3 tells SQLite that the shared-memory and fetch entries exist. The wrappers forward
// without checking the real file's version, so the default layer must offer them too.
const sqlite3_io_methods kMethods = {3,         Close,     Read,     Write,     Truncate,         Sync,
                                     FileSize,  Lock,      Unlock,   CheckReservedLock, FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
                                     Fetch,     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<SlowFile*>(f);
  // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
  // real file has methods to forward to.
  file->base.pMethods = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_medium.mutex);
    // A plain prefix test: "/tmp/a" also matches "/tmp/ab/x.db". SQLite passes a null name for
    // some temporary files, and those stay fast whatever the folder.
    file->slow = name && std::strncmp(name, g_medium.folder.c_str(), g_medium.folder.size()) == 0;
  }
  const int rc = g_medium.real->xOpen(g_medium.real, name, Real(f), flags, outFlags);
  if (Real(f)->pMethods) file->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

SlowMedium::SlowMedium(const std::string& folder, Delays delays) {
  std::lock_guard<std::mutex> lock(g_medium.mutex);
  g_medium.folder = folder;
  g_medium.writes = 0;
  g_medium.syncs = 0;
  // Has to be looked up before the layer is registered, or it would find the layer itself and Open
  // would call itself.
  g_medium.real = sqlite3_vfs_find(nullptr);
  g_medium.vfs = *g_medium.real;
  g_medium.vfs.zName = "qmtest-slow";
  // SQLite allocates this many bytes per file: with a 16-byte SlowFile and a default layer asking
  // for 120, that is 136.
  g_medium.vfs.szOsFile = static_cast<int>(sizeof(SlowFile)) + g_medium.real->szOsFile;
  g_medium.vfs.xOpen = Open;
  g_medium.vfs.pNext = nullptr;
  sqlite3_vfs_register(&g_medium.vfs, 1);
  SetDelays(delays);
}

SlowMedium::~SlowMedium() {
  // Comes first so that held threads can finish, and because held is global and would otherwise
  // stall the next medium's writes.
  Release();
  sqlite3_vfs_unregister(&g_medium.vfs);
  sqlite3_vfs_register(g_medium.real, 1);
}

// A call already sleeping keeps its old delay; the new values count from the next load.
void SlowMedium::SetDelays(Delays delays) {
  g_medium.readUs = delays.read.count();
  g_medium.writeUs = delays.write.count();
  g_medium.syncUs = delays.sync.count();
  g_medium.kernelUs = delays.kernel.count();
}

void SlowMedium::Hold() {
  std::lock_guard<std::mutex> lock(g_medium.holdMutex);
  g_medium.held = true;
}

void SlowMedium::Release() {
  {
    std::lock_guard<std::mutex> lock(g_medium.holdMutex);
    // Changed under the lock so that a thread between testing held and falling asleep cannot miss
    // the wake-up.
    g_medium.held = false;
  }
  g_medium.released.notify_all();
}

int SlowMedium::Waiting() const {
  std::lock_guard<std::mutex> lock(g_medium.holdMutex);
  return g_medium.waiting;
}

// The count starts at zero with each medium and includes writes that are still waiting or that
// failed.
long long SlowMedium::Writes() const { return g_medium.writes; }
long long SlowMedium::Syncs() const { return g_medium.syncs; }

}  // namespace qmtest

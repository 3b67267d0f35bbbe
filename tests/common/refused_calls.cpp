// The calls are replaced for the whole test executable by definitions of the same names, which
// the program library's calls bind to; they pass every call on to the C library (or the
// sanitizer's interceptor in front of it) unless a RefusedCalls asks them to fail it. This file
// is linked only into executables that use RefusedCalls.
#include "common/refused_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Zero means the call is passed on. These values are process-wide, and each reader loads its value
// once into a local, so the error it tests is the one it reports even when a RefusedCalls ends in
// between.
std::atomic<int> g_reserve{0};
std::atomic<int> g_link{0};
std::atomic<int> g_chmod{0};
std::atomic<int> g_renameNoReplace{0};
std::atomic<int> g_cut{0};
std::atomic<int> g_xattr{0};
// Negative means the real figures are shown, because 0 is itself a setting: a full disk.
std::atomic<long long> g_freeBytes{-1};

template <typename Fn>
Fn Next(const char* name) {
  // RTLD_NEXT searches the objects loaded after this one, so it finds the definition behind ours.
  // An ordinary lookup could return our own function, which would then call itself without end.
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

int Reserve(const char* name, int fd, off_t offset, off_t len) {
  // posix_fallocate returns its error instead of setting errno, so the refusal is returned as it
  // is.
  if (const int refused = g_reserve.load()) return refused;
  // Both entry points share this static, so the first name to get here serves both. That relies on
  // the two functions taking offsets of the same width.
  static const auto next = Next<int (*)(int, off_t, off_t)>(name);
  return next ? next(fd, offset, len) : ENOSYS;
}

template <typename Fn, typename Length>
int Cut(Fn next, int fd, Length length) {
  // With cut set to EPERM, ftruncate(fd, 0) gives -1 and errno EPERM, and the file keeps its
  // length.
  if (const int refused = g_cut.load()) {
    errno = refused;
    return -1;
  }
  return next(fd, length);
}

void ShowFree(struct statvfs* buf) {
  const long long free = g_freeBytes.load();
  if (free < 0) return;
  // A record without a fragment size gets 4096, which keeps the division below from dividing by
  // zero.
  const unsigned long block = buf->f_frsize ? buf->f_frsize : 4096;
  buf->f_frsize = block;
  // Rounds down to whole blocks: 10000 bytes at 4096 a block become 2 blocks, which a caller
  // multiplies back to 8192.
  buf->f_bavail = buf->f_bfree = static_cast<fsblkcnt_t>(free) / block;
}

// Fails the call with the refused error, or passes it on.
template <typename Result, typename... Args>
Result Attribute(const char* name, Args... args) {
  if (const int refused = g_xattr.load()) {
    errno = refused;
    return -1;
  }
  static_assert(sizeof...(Args) > 0);
  // Looked up on each call: a static here would belong to the signature and not to the name, so
  // two functions of one signature would share the first one's pointer.
  const auto next = Next<Result (*)(Args...)>(name);
  return next(args...);
}

}  // namespace

namespace qmtest {

// The values are stored one by one, so a call running in another thread meanwhile may meet only
// some of them. A second RefusedCalls overwrites the settings of the first.
RefusedCalls::RefusedCalls(const Refusals& r) {
  g_reserve = r.reserve;
  g_link = r.link;
  g_chmod = r.chmod;
  g_renameNoReplace = r.renameNoReplace;
  g_cut = r.cut;
  g_xattr = r.xattr;
  g_freeBytes = r.freeBytes;
}

// Goes back to passing everything on, not to the values found at construction, so the end of an
// inner RefusedCalls also ends the refusals of an outer one.
RefusedCalls::~RefusedCalls() {
  g_reserve = 0;
  g_link = 0;
  g_chmod = 0;
  g_renameNoReplace = 0;
  g_cut = 0;
  g_xattr = 0;
  g_freeBytes = -1;
}

}  // namespace qmtest

extern "C" {

int posix_fallocate(int fd, off_t offset, off_t len) { return Reserve("posix_fallocate", fd, offset, len); }
int posix_fallocate64(int fd, off64_t offset, off64_t len) { return Reserve("posix_fallocate64", fd, offset, len); }

int link(const char* from, const char* to) noexcept {
  if (const int refused = g_link.load()) {
    errno = refused;
    return -1;
  }
  static const auto next = Next<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

int fchmod(int fd, mode_t mode) noexcept {
  if (const int refused = g_chmod.load()) {
    errno = refused;
    return -1;
  }
  static const auto next = Next<int (*)(int, mode_t)>("fchmod");
  return next(fd, mode);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  // Only the no-replace form is refused: with EINVAL set, a call with flags 0 still reaches the C
  // library.
  if (const int refused = g_renameNoReplace.load(); refused && (flags & RENAME_NOREPLACE)) {
    errno = refused;
    return -1;
  }
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(fromDir, from, toDir, to, flags);
}

// SQLite calls the 64-bit name, the program the plain one.
int ftruncate(int fd, off_t length) noexcept {
  static const auto next = Next<int (*)(int, off_t)>("ftruncate");
  return Cut(next, fd, length);
}
int ftruncate64(int fd, off64_t length) noexcept {
  static const auto next = Next<int (*)(int, off64_t)>("ftruncate64");
  return Cut(next, fd, length);
}

int fstatvfs(int fd, struct statvfs* buf) noexcept {
  static const auto next = Next<int (*)(int, struct statvfs*)>("fstatvfs");
  // The real call goes first, since ShowFree only edits the free counts in a filled record. A
  // failed call keeps its own result and errno.
  const int rc = next(fd, buf);
  if (rc == 0) ShowFree(buf);
  return rc;
}

int fstatvfs64(int fd, struct statvfs64* buf) noexcept {
  static const auto next = Next<int (*)(int, struct statvfs64*)>("fstatvfs64");
  const int rc = next(fd, buf);
  if (rc == 0) ShowFree(reinterpret_cast<struct statvfs*>(buf));  // the same record on 64-bit systems
  return rc;
}

// The argument types given here also form the type of the function pointer that Attribute calls,
// so they must match the C library's declaration exactly.
int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
  return Attribute<int>("setxattr", path, name, value, size, flags);
}
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
  return Attribute<int>("fsetxattr", fd, name, value, size, flags);
}
ssize_t getxattr(const char* path, const char* name, void* value, size_t size) noexcept {
  return Attribute<ssize_t>("getxattr", path, name, value, size);
}
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) noexcept {
  return Attribute<ssize_t>("fgetxattr", fd, name, value, size);
}
int removexattr(const char* path, const char* name) noexcept { return Attribute<int>("removexattr", path, name); }
int fremovexattr(int fd, const char* name) noexcept { return Attribute<int>("fremovexattr", fd, name); }

}  // extern "C"

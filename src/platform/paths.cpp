#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>

namespace platform {
namespace fs = std::filesystem;

std::string FileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return {};
  return std::string(path.substr(dot));
}

std::string ReplaceExtension(std::string_view path, std::string_view newExt) {
  std::string ext = ExtensionOf(path);
  std::string out(path.substr(0, path.size() - ext.size()));
  out.append(newExt);
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out.push_back('/');
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  out.append(name);
  return out;
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  return DirectoryExists(path);
}

bool RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  return !PathExists(path);
}

bool CutFileAt(int fd, std::uint64_t end) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) <= end) return static_cast<std::uint64_t>(st.st_size) == end;
  return ::ftruncate(fd, static_cast<off_t>(end)) == 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::access(path.c_str(), R_OK) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::string> ReadAll(int fd) {
  std::string out;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto out = ReadAll(fd);
  ::close(fd);
  return out;
}

int CreateShortNamedFile(const std::string& folder, const std::string& prefix, mode_t mode, std::string* path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + prefix;
    for (int i = 0; i < 6; ++i) candidate += kChars[random() % (sizeof kChars - 1)];
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) *path = std::move(candidate);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

namespace {

// A rename that fails with EEXIST where `to` exists. Where the file system cannot refuse to
// replace, the check and the rename are made under one lock that every such placement of the
// program takes.
bool RenameUnlessThere(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  static std::mutex placing;
  std::lock_guard<std::mutex> lock(placing);
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool PlaceUnlessThere(const std::string& from, const std::string& to, bool* linked) {
  *linked = false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    *linked = true;
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // A file system without a second name for a file.
  return RenameUnlessThere(from, to);
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Lets fill write into the new file tmp (open as fd), syncs and closes it, and renames it to
// path; on any failure tmp is removed and path is untouched.
bool FillAndRename(int fd, const std::string& tmp, const std::string& path, const std::function<bool(int fd)>& fill) {
  bool ok = fill(fd);
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;  // closed either way, or every failure leaks a descriptor
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

// Creates tmp, writes it and renames it to path as FillAndRename does.
bool WriteThroughTemp(const std::string& path, const std::string& tmp, const std::function<bool(int fd)>& fill) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd >= 0 && FillAndRename(fd, tmp, path, fill);
}

// The file a path names: symbolic links are followed to the file they point to (which need not
// exist yet), so that a write replaces that file and a link stays a link. "" for a loop.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::string target = fs::read_symlink(fs::path(path), ec).string();
    if (ec || target.empty()) return path;
    path = target.front() == '/' ? target : FolderOf(path) + target;
  }
  return {};
}

// Gives the new file the old one's owner, group and permissions; false when that cannot be
// done (another user's file, a group this user is not in).
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  struct stat now;
  return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Whether the file system of fd shows room for size bytes more, with an allowance for the
// blocks that keep track of them.
bool HasRoomFor(int fd, std::uint64_t size) {
  struct statvfs vfs {};
  if (::fstatvfs(fd, &vfs) != 0) return false;
  const std::uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  const std::uint64_t allowance = size / 64 + 8 * block;
  return static_cast<std::uint64_t>(vfs.f_bavail) * block >= size + allowance;
}

// Writes into the existing file itself, for a file whose replacement would not be the same
// file (hard links, another owner, a folder that takes no new file). Room for size bytes is
// reserved first, so that a full disk fails before the old content is touched; where the file
// system can reserve nothing, the file is written only when the file system shows room for the
// whole new content. The new content is written over the old from the start and what is left
// of the old cut off.
bool WriteInPlace(const std::string& target, std::uint64_t size, const std::function<bool(int fd)>& fill) {
  // Read-write: where the file system has no reservation of its own, the C library's stands
  // in for it, and that one reads the file.
  int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before {};
  bool ok = ::fstat(fd, &before) == 0;
  if (ok && size > 0) {
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (rc == ENOSPC || rc == EFBIG || rc == EDQUOT) {
      ok = false;
    } else if (rc != 0) {
      ok = HasRoomFor(fd, size);  // nothing reserved: only with room for all of it
    }
    // A reservation that stopped half-way may have made the file longer: the old length again.
    if (!ok && ::ftruncate(fd, before.st_size) != 0) ok = false;
  }
  if (!ok) {
    ::close(fd);
    return false;
  }
  ok = fill(fd);
  const off_t end = ok ? ::lseek(fd, 0, SEEK_CUR) : -1;
  ok = ok && end >= 0 && ::ftruncate(fd, end) == 0;
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Replaces the file at path with what fill writes (size bytes) and keeps what the learner set
// on it: a link is written through to its file, the file keeps its permissions and owner.
// Normally through a new file beside it, renamed over it once complete, so that a failure
// leaves the earlier file whole; where that new file would not be the same file (hard links,
// an owner this user cannot give it, a folder this user cannot write), in place.
bool ReplaceFile(const std::string& path, std::uint64_t size, const std::function<bool(int fd)>& fill) {
  const std::string target = FollowLinks(path);
  if (target.empty()) return false;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return false;
  if (exists && old.st_nlink > 1) return WriteInPlace(target, size, fill);
  std::string tmp;
  const int fd = CreateShortNamedFile(FolderOf(target), ".qm-", exists ? (old.st_mode & 0777) : 0644, &tmp);
  if (fd < 0) {
    const int error = errno;
    return exists && (error == EACCES || error == EPERM) && WriteInPlace(target, size, fill);
  }
  if (exists && !TakeOwnerAndMode(fd, old)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return WriteInPlace(target, size, fill);
  }
  return FillAndRename(fd, tmp, target, fill);
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes.size(), [&](int fd) { return WriteAll(fd, bytes); });
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, const std::string& tmp) {
  return WriteThroughTemp(path, tmp, [&](int fd) { return WriteAll(fd, bytes); });
}

bool CopyFileAtomic(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  const std::uint64_t size = ::fstat(in, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const bool ok = ReplaceFile(to, size, [in](int fd) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(fd, std::string_view(buf, static_cast<size_t>(n)))) return false;
    }
  });
  ::close(in);
  return ok;
}

std::vector<DirEntry> ListDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    DirEntry e;
    e.name = it->path().filename().string();
    e.isDirectory = it->is_directory(ec);
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
  if (const char* home = std::getenv("QUILLMERE_HOME"); home && *home) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(home), ec);
    return WithTrailingSlash(ec ? std::string(home) : abs.lexically_normal().string());
  }
  std::string exe = ExecutablePath();
  return exe.empty() ? std::string() : FolderOf(exe);
}

}  // namespace platform

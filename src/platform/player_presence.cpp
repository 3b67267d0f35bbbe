#include "platform/player_presence.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace platform {
namespace {

// Locks of the open file description: they belong to the lock's own descriptor, not to the
// whole process, so closing another descriptor of the same file elsewhere in the process
// never drops them; the descriptor is not handed to started programs either.
int OpenLockFile(const std::string& programFolder) {
  const std::string file = PlayerPresenceFile(programFolder);
  MakeDirectories(FolderOf(file));
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::string PlayerPresenceFile(const std::string& programFolder) {
  return programFolder + "AppData/Temp/OrvelSoftPlayer.lock";
}

std::unique_ptr<PlayerPresence> PlayerPresence::Hold(const std::string& programFolder) {
  const int fd = OpenLockFile(programFolder);
  if (fd < 0) return nullptr;
  struct flock lock = WholeFile(F_RDLCK);
  // Shared: players never wait for one another, and the test needs no writer.
  int rc = 0;
  while ((rc = ::fcntl(fd, F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PlayerPresence>(new PlayerPresence(fd));
}

bool PlayerPresence::IsHeld(const std::string& programFolder) {
  const int fd = OpenLockFile(programFolder);
  if (fd < 0) return true;
  // Asks who would stand in the way of a writer, without taking anything.
  struct flock lock = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

PlayerPresence::~PlayerPresence() { ::close(m_fd); }

}  // namespace platform

#include "platform/folder_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {
constexpr unsigned kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::Unwatch() {
  if (wd_ >= 0 && fd_ >= 0) inotify_rm_watch(fd_, wd_);
  wd_ = -1;
}

bool FolderWatch::TakeChanged(const std::string& folder) {
  if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return true;
  if (folder != folder_) {
    Unwatch();
    folder_ = folder;
  }
  if (wd_ < 0) {
    // Watching starts now: what happened before is unknown.
    wd_ = inotify_add_watch(fd_, folder_.c_str(), kEntryEvents | IN_ONLYDIR);
    // Notices of an earlier folder that were still waiting say nothing about this one.
    alignas(inotify_event) char drain[4096];
    while (::read(fd_, drain, sizeof drain) > 0) {
    }
    return true;
  }
  bool changed = false;
  bool gone = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) gone = true;  // cannot tell: look
      break;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      changed = true;
      // The folder itself went away or moved: its watch no longer says anything about the path.
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) gone = true;
    }
  }
  if (gone) {
    Unwatch();
    return true;
  }
  return changed;
}

}  // namespace platform

// Tells whether the list of entries of a folder another program writes into may have changed
// since the last look, from the kernel's notices (inotify) rather than by listing the folder
// each time. A look costs one read that finds nothing at rest, and no wake-up: nothing is
// delivered between looks, the notices wait in the kernel until the next one.
//
// Only entries count (added, removed, renamed over); a file rewritten in place is not a
// change. While the folder cannot be watched (it is missing, or watching failed) every look
// answers yes, so a caller falls back to looking for itself.
#pragma once

#include <string>

namespace platform {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True on the first look at `folder` (and after it changes to another folder), after an
  // entry changed, and whenever the folder is not watched.
  bool TakeChanged(const std::string& folder);

 private:
  void Unwatch();
  std::string folder_;
  int fd_ = -1;
  int wd_ = -1;
};

}  // namespace platform

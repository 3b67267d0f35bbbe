// Whether a player runs on a program folder, for the downloader it drives: the player holds a
// shared lock on a file below the folder for as long as it runs, and the system drops the
// lock when the process ends, however it ends. The downloader only tests for it.
#pragma once

#include <memory>
#include <string>

namespace platform {

// The lock file of a program folder (given with its trailing '/').
std::string PlayerPresenceFile(const std::string& programFolder);

class PlayerPresence {
 public:
  // Holds the lock until the object goes; null when the lock file cannot be made or locked.
  static std::unique_ptr<PlayerPresence> Hold(const std::string& programFolder);
  // True while some process holds the lock of that program folder, and whenever that cannot
  // be told (the lock file cannot be opened or asked, as when a player could not take it):
  // a player is never taken for gone on a lock nobody can use.
  static bool IsHeld(const std::string& programFolder);

  ~PlayerPresence();
  PlayerPresence(const PlayerPresence&) = delete;
  PlayerPresence& operator=(const PlayerPresence&) = delete;

 private:
  explicit PlayerPresence(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace platform

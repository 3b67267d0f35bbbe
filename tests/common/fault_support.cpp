#include "common/fault_support.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_support.h"
#include "platform/paths.h"

namespace qmtest {

FullDisk::FullDisk(std::size_t capacity) : folder_(MakeTempDir("fulldisk")), capacity_(capacity) {
  const std::string options = "size=" + std::to_string(capacity);
  mounted_ = ::getenv("QM_TEST_NO_TMPFS") == nullptr &&
             ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

FullDisk::~FullDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool FullDisk::Within(const std::function<void()>& fn) {
  if (mounted_) {
    fn();
    return true;
  }
  rlimit old{};
  if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return false;
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limited = old;
  limited.rlim_cur = static_cast<rlim_t>(capacity_);
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return false;
  }
  fn();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  return true;
}

bool KillMidSave(const std::string& dbPath, const std::string& sql) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_exec(db, "pragma cache_size = 1; begin;", nullptr, nullptr, nullptr);
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  if (pid < 0) return false;
  // A child that hangs (a lock some other thread held at the fork) is ended too, and the
  // journal it leaves, if any, is not the one asked for.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 400 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::usleep(50 * 1000);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && platform::FileExists(dbPath + "-journal");
}

}  // namespace qmtest

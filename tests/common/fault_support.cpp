#include "common/fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/run_program.h"
#include "common/test_support.h"
#include "platform/paths.h"

extern char** environ;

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

MountedFileSystem::MountedFileSystem(Kind kind, std::size_t bytes) {
  if (std::getenv("QM_TEST_NO_MOUNTS")) {
    whyNot_ = "QM_TEST_NO_MOUNTS is set";
    return;
  }
  if (::geteuid() != 0) {
    whyNot_ = "mounting needs root";
    return;
  }
  const bool fuse = kind != Kind::Ext2;
  if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
    whyNot_ = "no /dev/fuse";
    return;
  }
  const std::string dir = MakeTempDir(std::string("mount-") + NameOf(kind));
  image_ = dir + "image";
  folder_ = dir + "mnt/";
  platform::MakeDirectories(folder_);
  const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  if (fd >= 0) ::close(fd);
  if (!sized) {
    whyNot_ = "cannot make the image file";
    return;
  }
  std::string output;
  switch (kind) {
    case Kind::Ext2:
      // Blocks of 1 KiB and no blocks kept for root: a full disk is full for the test too.
      mounted_ = Run({"mkfs.ext2", "-q", "-F", "-m", "0", "-b", "1024", image_}, &output) &&
                 Run({"mount", "-o", "loop", image_, folder_}, &output);
      break;
    case Kind::Fat:
      mounted_ = Run({"mkfs.fat", image_}, &output) && Run({"fusefat", "-o", "rw+", image_, folder_}, &output);
      break;
    case Kind::Exfat: {
      // Its FUSE driver takes a block device only.
      if (!Run({"mkfs.exfat", image_}, &output) || !Run({"losetup", "-f", "--show", image_}, &output)) break;
      while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
      loopDevice_ = output;
      mounted_ = Run({"mount.exfat-fuse", loopDevice_, folder_}, &output);
      break;
    }
  }
  if (!mounted_) whyNot_ = output.empty() ? "the tools of scripts/packages.txt are missing" : output;
  if (mounted_ && fuse) WatchDriver(kind == Kind::Exfat ? loopDevice_ : image_);
}

// The driver is the process whose command line names this file system's image or device.
void MountedFileSystem::WatchDriver(const std::string& argument) {
  std::vector<pid_t> drivers;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = platform::ReadFileBytes(entry.path().string() + "/cmdline").value_or("");
    for (std::size_t at = 0; (at = line.find('\0', at)) != std::string::npos;) line[at] = ' ';
    if (line.find(argument) != std::string::npos && std::stoi(name) != ::getpid())
      drivers.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  if (drivers.empty()) return;
  watchdog_ = std::thread([this, drivers] {
    std::unique_lock<std::mutex> lock(watchMutex_);
    if (watchWake_.wait_for(lock, std::chrono::minutes(5) * TimeScale(), [this] { return watchEnd_; })) return;
    std::fprintf(stderr, "the FUSE driver of %s did not answer for five minutes: ended\n", folder_.c_str());
    for (pid_t pid : drivers) ::kill(pid, SIGKILL);
  });
}

MountedFileSystem::~MountedFileSystem() {
  if (watchdog_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(watchMutex_);
      watchEnd_ = true;
    }
    watchWake_.notify_all();
    watchdog_.join();
  }
  if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
  if (!loopDevice_.empty()) Run({"losetup", "-d", loopDevice_});
  if (!image_.empty()) ::unlink(image_.c_str());
}

const char* MountedFileSystem::NameOf(Kind kind) {
  switch (kind) {
    case Kind::Ext2:
      return "ext2";
    case Kind::Fat:
      return "fat";
    case Kind::Exfat:
      return "exfat";
  }
  return "";
}

// Runs a program found on PATH with no input; true when it exits with 0. *output gets what it
// wrote (both streams), or why it could not be started.
bool MountedFileSystem::Run(const std::vector<std::string>& argv, std::string* output) {
  const std::string log = platform::FolderOf(image_) + "run.log";
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (output) *output = argv[0] + " is not installed";
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) *output = platform::ReadFileBytes(log).value_or("");
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && output && output->empty()) *output = argv[0] + " failed";
  return ok;
}

namespace {
// What the child of KillMidSave is asked to do.
constexpr const char* kKillMidSaveDb = "QM_TEST_KILL_MID_SAVE_DB";
constexpr const char* kKillMidSaveSql = "QM_TEST_KILL_MID_SAVE_SQL";
}  // namespace

bool IsKillMidSaveChild() { return ::getenv(kKillMidSaveDb) != nullptr; }

void RunKillMidSaveChild() {
  sqlite3* db = nullptr;
  const char* sql = ::getenv(kKillMidSaveSql);
  if (sqlite3_open_v2(::getenv(kKillMidSaveDb), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(db, "pragma cache_size = 1; begin;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, sql ? sql : "", nullptr, nullptr, nullptr);
  }
  ::kill(::getpid(), SIGKILL);
  ::_exit(1);
}

bool KillMidSave(const std::string& dbPath, const std::string& sql) {
  // The child is this program started afresh, never a fork of it: a fork write-protects every
  // page of the test's process, a sanitizer's gigabytes included, and the window's next steps
  // then spend up to seconds on page faults, which a test of how long the window holds takes
  // for the program's doing.
  const pid_t pid = Spawn({"/proc/self/exe"}, EnvironmentWith({{kKillMidSaveDb, dbPath}, {kKillMidSaveSql, sql}}), {});
  if (pid < 0) return false;
  // A child that hangs is ended too, and the journal it leaves, if any, is not the one asked
  // for.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 400 * TimeScale() && !ended; ++i) {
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

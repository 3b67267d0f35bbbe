#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {
namespace fs = std::filesystem;

namespace {
std::string WantedName(const std::string& name) {
  std::string n = FileNameOf(name);
  if (EndsWith(AsciiLower(n), ".exe")) n.resize(n.size() - 4);
  return n;
}

std::string ProcessExecutableName(int pid) {
  std::string exe = ProcessExecutablePath(pid);
  if (!exe.empty()) return FileNameOf(exe);
  auto cmd = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  if (!cmd || cmd->empty()) return {};
  return FileNameOf(std::string(cmd->c_str()));
}
}  // namespace

std::string ProcessExecutablePath(int pid) {
  std::error_code ec;
  std::string s = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec) return {};
  // A program whose file was replaced while it runs still reads as its old path.
  const std::string deleted = " (deleted)";
  if (EndsWith(s, deleted)) s.resize(s.size() - deleted.size());
  return s;
}

std::vector<int> FindProcessesByName(const std::string& executableName) {
  std::vector<int> pids;
  std::string wanted = WantedName(executableName);
  if (wanted.empty()) return pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::stoi(name);
    if (ProcessExecutableName(pid) == wanted) pids.push_back(pid);
  }
  return pids;
}

bool IsProcessRunning(const std::string& executableName) {
  return !FindProcessesByName(executableName).empty();
}

void KillProcessByName(const std::string& executableName) {
  std::vector<int> pids = FindProcessesByName(executableName);
  for (int pid : pids)
    if (pid != getpid()) kill(pid, SIGTERM);
  for (int i = 0; i < 10 && !pids.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pids = FindProcessesByName(executableName);
  }
  for (int pid : pids)
    if (pid != getpid()) kill(pid, SIGKILL);
}

std::string FindProgramOnPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0 && !DirectoryExists(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args) {
  // Started by hand rather than through QProcess, which hands the new program every
  // descriptor this process has open: among them the web engine's sockets to its helper
  // processes, which would then wait for the started program to end instead of for us.
  const std::string file = FindProgramOnPath(program);
  if (file.empty()) return false;
  // Everything the child uses is made before fork: after it only async-signal-safe calls.
  const std::string folder = program.find('/') != std::string::npos ? FolderOf(file) : std::string();
  std::vector<std::string> words;
  words.push_back(file);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // A new session, and a grandchild that init adopts: the program outlives this one and
    // leaves no zombie behind.
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (::close_range(3, static_cast<unsigned>(report[1]) - 1, 0) != 0 ||
        ::close_range(static_cast<unsigned>(report[1]) + 1, ~0U, 0) != 0) {
      for (int fd = 3; fd < 65536; ++fd)
        if (fd != report[1]) ::close(fd);
    }
    int error = 0;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) error = errno;
    if (error == 0) {
      ::execv(file.c_str(), argv.data());
      error = errno;
    }
    // The report pipe closes at a successful exec; otherwise it carries the reason.
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace platform

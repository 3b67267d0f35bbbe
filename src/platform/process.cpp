#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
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

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list,
                                 QString::fromStdString(FolderOf(program)));
}

}  // namespace platform

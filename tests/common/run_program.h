// Runs a program of the build and waits for it, for tests of the build's tools; or starts one
// as a process of its own (Spawn).
#pragma once

#include <fcntl.h>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <QStringList>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace qmtest {

// The program's exit code; -1 when it could not be started or did not exit by itself.
// `output` (when given) takes its standard output and error; `env` (NAME=value) is set for it
// over the test's environment. Not
// through QProcess: its child runs in the test's own memory until it execs, and under
// ThreadSanitizer the calling thread then comes back as if still inside a call the sanitizer
// ignores, so it sees none of that thread's locks for the rest of the suite.
inline int RunProgram(const std::string& path, const QStringList& args, const std::string& output = {},
                      std::vector<std::string> env = {}) {
  std::vector<std::string> words{path};
  for (const QString& a : args) words.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || nameOf(*e) == nameOf(mine);
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment of this process with the given variables replaced.
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& values) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (!values.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
  }
  for (const auto& [k, v] : values) env.push_back(k + "=" + v);
  return env;
}

// Starts args[0] (found on PATH unless it names a path) with `env` as its whole environment,
// its standard output and error into `output` when given; its process id, -1 when it could not
// be started. The caller waits for it.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output,
                   const posix_spawn_file_actions_t* extra = nullptr) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (extra)
    actions = *extra;
  else
    posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  if (!extra) posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// What the main thread of a running process is doing, as gdb prints its stack (at most 40
// frames): for a test's failure message when a program stops answering. "" without gdb.
inline std::string MainThreadStackOf(pid_t pid, const std::string& scratchFile) {
  if (RunProgram("/usr/bin/gdb", {"-p", QString::number(pid), "-batch", "-ex", "thread apply 1 bt 40"},
                 scratchFile) < 0)
    return {};
  std::string text;
  if (FILE* f = std::fopen(scratchFile.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  const auto thread = text.find("\nThread 1");
  return thread == std::string::npos ? text.substr(0, 6000) : text.substr(thread + 1, 6000);
}

}  // namespace qmtest

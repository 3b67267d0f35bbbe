// Helpers of the net suite: shell commands for the reference tools (zip, unzip, sha1sum).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace nettest {

// Runs a shell command and returns what it printed on stdout.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline int RunCmd(const std::string& cmd) {
  int status = -1;
  Shell(cmd + " >/dev/null 2>&1", &status);
  return status;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace nettest

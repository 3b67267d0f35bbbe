// Processes found by executable file name through /proc: the name is the file name of
// /proc/PID/exe, or of the first word of /proc/PID/cmdline when exe cannot be read (never
// /proc/PID/comm, which is cut at 15 bytes). A ".exe" suffix of the name asked is dropped.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<int> FindProcessesByName(const std::string& executableName);
// The program file a process runs (from /proc/PID/exe), also after that file was replaced;
// empty when it cannot be read (another user's process, or one that has ended).
std::string ProcessExecutablePath(int pid);
bool IsProcessRunning(const std::string& executableName);
// Ends every process of that name (SIGTERM, then SIGKILL for those still there after 500 ms).
void KillProcessByName(const std::string& executableName);
// Starts a program detached from this one (adopted by init, in a session of its own), with
// its own folder as working directory when it is given with a folder, a bare name being
// looked for on PATH. It gets standard input, output and error and no other descriptor of
// this process. False when it could not be started.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args = {});
// The file a bare program name runs from PATH (a name with a '/' is returned as it is);
// empty when there is none.
std::string FindProgramOnPath(const std::string& name);

}  // namespace platform

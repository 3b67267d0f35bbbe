// Shared helpers of the test suites.
#pragma once

#include <functional>

#include <map>
#include <string>

namespace qmtest {

// A fresh empty folder below the test run's temporary folder, with a trailing '/'.
std::string MakeTempDir(const std::string& hint = "t");
// Points QUILLMERE_HOME at a fresh empty program folder and returns it (with '/').
std::string UseFreshProgramFolder();
// Resets theApp's shared state to zero values.
void ResetApp();
// Writes a file (creating its folders).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Runs a SQL script into a new database file (text stored as given).
void MakeDatabase(const std::string& path, const std::string& sql);
// Writes the program folder's host file (AppData/CommonData/Hosts.ini) with these keys;
// every other host is empty.
void WriteHosts(const std::map<std::string, std::string>& hosts);
// Processes pending Qt events (posted messages, zero-time timers).
void ProcessEvents(int milliseconds = 0);
// Runs the event loop until done() holds or ms milliseconds have passed; done()'s last answer.
bool RunUntil(const std::function<bool()>& done, int ms);

// Everything written to the process's stderr (by any thread or library) while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What has been written so far.
  std::string Text() const;
  std::size_t Lines() const;

 private:
  std::string m_path;
  int m_saved = -1;
};

}  // namespace qmtest

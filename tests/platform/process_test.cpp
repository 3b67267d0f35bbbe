#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/test_support.h"

using namespace platform;

// The downloader's name is longer than the 15 bytes /proc/PID/comm keeps: the match must use
// the executable's real file name.
TEST(Process, FindsAndKillsByFullExecutableName) {
  std::string dir = qmtest::MakeTempDir("proc");
  std::string exe = dir + "OrvelSoftDownloaderTest";
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  pid_t pid = fork();
  if (pid == 0) {
    execl(exe.c_str(), exe.c_str(), "30", nullptr);
    _exit(127);
  }
  for (int i = 0; i < 100 && !IsProcessRunning("OrvelSoftDownloaderTest"); ++i) usleep(10000);
  EXPECT_TRUE(IsProcessRunning("OrvelSoftDownloaderTest"));
  EXPECT_TRUE(IsProcessRunning("OrvelSoftDownloaderTest.exe"));  // the Windows spelling
  EXPECT_FALSE(IsProcessRunning("OrvelSoftDownloaderTes"));       // what comm would show
  EXPECT_FALSE(IsProcessRunning(""));
  // A new version renamed over the running program: the process still reads as that path.
  std::filesystem::copy_file("/bin/sleep", exe + ".new");
  std::filesystem::rename(exe + ".new", exe);
  EXPECT_EQ(ProcessExecutablePath(pid), exe);
  EXPECT_TRUE(IsProcessRunning("OrvelSoftDownloaderTest"));
  KillProcessByName("OrvelSoftDownloaderTest");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(IsProcessRunning("OrvelSoftDownloaderTest"));
}

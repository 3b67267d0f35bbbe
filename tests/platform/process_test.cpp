#include "platform/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/test_support.h"
#include "platform/paths.h"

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
  EXPECT_TRUE(qmtest::WaitFor([] { return IsProcessRunning("OrvelSoftDownloaderTest"); }));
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

// A program started detached gets no descriptor of this process besides the standard three:
// a process waiting for the other end of one of our pipes or sockets to close (as the web
// engine's helpers wait for theirs) is not kept waiting by it after we end.
TEST(Process, DetachedProgramRunsInItsFolderAndInheritsNoDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // inheritable, like the web engine's sockets
  const std::string dir = qmtest::MakeTempDir("detached");
  const std::string marker = dir + "started";
  // It notes its working folder, then lives on for a while.
  qmtest::WriteFile(dir + "show", "#!/bin/sh\npwd -P > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\nsleep 3\n");
  ASSERT_EQ(chmod((dir + "show").c_str(), 0755), 0);
  ASSERT_TRUE(StartDetachedProgram(dir + "show", {marker}));
  ASSERT_TRUE(qmtest::WaitFor([&] { return FileExists(marker); }));
  EXPECT_EQ(qmtest::ReadFile(marker), std::filesystem::canonical(dir).string() + "\n");
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1) << "the started program holds our pipe open";
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0);
  close(fds[0]);

  // A bare name is looked for on PATH; what cannot be run is reported.
  ASSERT_TRUE(StartDetachedProgram("sh", {"-c", "echo bare > '" + dir + "bare'"}));
  EXPECT_TRUE(qmtest::WaitFor([&] { return FileExists(dir + "bare"); }));
  EXPECT_FALSE(StartDetachedProgram(dir + "no-such-program"));
  EXPECT_FALSE(StartDetachedProgram("qm-no-such-program-on-path"));
  EXPECT_FALSE(StartDetachedProgram(dir));  // a folder
}

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <thread>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/window_system.h"
#include "player/purewmpdialog.h"
#include "player/vlcplayer.h"

extern char** environ;

TEST(Startup, InitPathsWritesPathsAndStartValuesBelowTheProgramFolder) {
  qmtest::ResetApp();
  std::string home = qmtest::UseFreshProgramFolder() + "程序/";
  setenv("QUILLMERE_HOME", home.c_str(), 1);
  CMainFrame frame;
  frame.InitPaths();

  const CQuillmereApp& a = theApp;
  EXPECT_EQ(a.m_strAppDir, home);
  EXPECT_EQ(frame.m_strAppFolder, home);
  EXPECT_EQ(a.m_strUserDataDb, home + "AppData/UserData/UserData.script");
  EXPECT_EQ(a.m_strRecordWav, home + "AppData/Temp/record.wav");  // one temp folder
  EXPECT_EQ(a.m_strCacheDir, home + "CacheFolder");
  EXPECT_EQ(a.m_strDownloaderDataDir, home + "AppData/DataExchange/DownloaderData/");
  EXPECT_EQ(frame.m_strFirstStartFile, home + "AppData/Temp/firstupstartup.data");
  EXPECT_TRUE(platform::DirectoryExists(home + "AppData/CommandExchange/Player2Downloader"));
  EXPECT_TRUE(platform::DirectoryExists(home + "AppData/Temp/Script"));

  EXPECT_EQ(a.m_strLanguageCode, "*********");
  EXPECT_EQ(a.m_strLatinText, "");
  EXPECT_EQ(a.m_strCourseType, "drama");
  EXPECT_EQ(a.m_strPlaylistSortKey, "");
  EXPECT_EQ(a.m_strDisplayMode, "script");
  EXPECT_EQ(a.m_nCurrentLine, -1);
  EXPECT_EQ(a.m_nLineCount, 0);
  EXPECT_TRUE(a.m_aLines.empty());
  EXPECT_EQ(a.m_nMediaLength, 1);
  EXPECT_EQ(a.m_nVolume, 75);
  EXPECT_EQ(a.m_nSubtitleMode, 25);
  EXPECT_EQ(a.m_nLinesPerPage, 15);
  EXPECT_EQ(a.m_nReaderFormatSerial, 1);
  EXPECT_EQ(a.m_nBilingualFormatSerial, 0);
  EXPECT_EQ(a.m_crAlertWarning, 0x1299FFu);
  EXPECT_EQ(a.m_strPanTable, "PanAdressTable");
  EXPECT_EQ(frame.m_strRibbonExpanded, "true");
  EXPECT_FLOAT_EQ(frame.m_fRate, 1.0f);
  // No message and no alert yet: their timers wait for one.
  EXPECT_FALSE(frame.IsTimerRunning(5000));
  EXPECT_FALSE(frame.IsTimerRunning(2400));
  EXPECT_TRUE(frame.IsTimerRunning(2500));
}

TEST(Startup, TheInstallationSuppliesTheLearningLanguage) {
  struct Case {
    const char* file;
    const char* code;
    const char* latin;
  } cases[] = {{"0000", "0000", "true"}, {"0100\n", "0100", ""}, {"9999", "*********", ""}, {nullptr, "*********", ""}};
  for (const auto& c : cases) {
    qmtest::ResetApp();
    std::string home = qmtest::UseFreshProgramFolder();
    if (c.file) qmtest::WriteFile(home + CMainFrame::kLanguageFile, c.file);
    CMainFrame frame;
    frame.InitPaths();
    frame.ApplyInstalledLanguage();
    EXPECT_EQ(theApp.m_strLanguageCode, c.code) << (c.file ? c.file : "none");
    EXPECT_EQ(theApp.m_strLatinText, c.latin);
  }
}

TEST(Startup, StartsAndShutsDownWithTheDocumentTitleAndDesktopRegistration) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  ASSERT_TRUE(theApp.InitInstance({}));
  ASSERT_NE(GetMainFrame(), nullptr);
  const QPointer<QDialog> secondPlayer = theApp.m_pPureWmpDlg;
  EXPECT_FALSE(secondPlayer.isNull());
  EXPECT_EQ(theApp.GetDocument()->GetTitle(), "未载入文件");
  EXPECT_EQ(GetMainFrame()->windowTitle().toStdString(), "未载入文件 - 国际Halvren学习软件");
  EXPECT_TRUE(GetMainFrame()->isVisible());
  // The window does not wait for a media engine: neither player has one yet. The main
  // player's is made in the background once the window is up; the second player's waits for
  // its first media.
  CVlcPlayer* engine = GetMainFrame()->Player()->Engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(engine->HasEngine());
  EXPECT_FALSE(theApp.m_pPureWmpDlg->m_player.HasEngine());
  EXPECT_TRUE(qmtest::RunUntil([&] { return engine->GetState() >= 0 && engine->HasEngine(); }, 60000));
  EXPECT_FALSE(theApp.m_pPureWmpDlg->m_player.HasEngine());
  std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  EXPECT_TRUE(platform::FileExists(data + "/mime/packages/quillmere.xml"));
  EXPECT_TRUE(platform::FileExists(data + "/applications/quillmere.desktop"));

  // Ctrl+O offers the document filter; the chosen file only names the document. Ctrl+N
  // gives the title back and leaves the shared state alone.
  CMainFrame* frame = GetMainFrame();
  std::string filter, chosen = qmtest::MakeTempDir("doc") + "lesson.Quillmere";
  platform::SetFileChooserHook([&](const std::string& f) {
    filter = f;
    return chosen;
  });
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(filter, "Quillmere Files (*.Quillmere)");
  EXPECT_EQ(frame->windowTitle().toStdString(), "lesson.Quillmere - 国际Halvren学习软件");
  EXPECT_EQ(theApp.RecentFiles().front(), chosen);
  chosen.clear();  // cancelled
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(theApp.GetDocument()->GetTitle(), "lesson.Quillmere");
  theApp.m_strMediaFile = "/m/talk.mp4";
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_NEW));
  EXPECT_EQ(frame->windowTitle().toStdString(), "未载入文件 - 国际Halvren学习软件");
  EXPECT_EQ(theApp.m_strMediaFile, "/m/talk.mp4");
  platform::SetFileChooserHook(nullptr);

  EXPECT_EQ(theApp.ExitInstance(), 0);
  EXPECT_EQ(GetMainFrame(), nullptr);
  // The second player window goes too, and its media engine with it.
  EXPECT_TRUE(secondPlayer.isNull());
  EXPECT_EQ(theApp.m_pPureWmpDlg, nullptr);
}

TEST(Startup, RecentFileListKeepsFourNewestFirst) {
  theApp.Profile().remove("Recent File List");
  for (const char* f : {"/a.Quillmere", "/b.Quillmere", "/c.Quillmere", "/d.Quillmere", "/e.Quillmere", "/c.Quillmere"})
    theApp.AddToRecentFileList(f);
  EXPECT_EQ(theApp.RecentFiles(),
            (std::vector<std::string>{"/c.Quillmere", "/e.Quillmere", "/d.Quillmere", "/b.Quillmere"}));
}

TEST(UserMessages, KindsSecondsAndPostsFromOtherThreads) {
  qmtest::ResetApp();
  theApp.PostUserMessage("保存成功！", "msg", 3000);
  EXPECT_EQ(theApp.m_nMsgKind, 3);
  EXPECT_EQ(theApp.m_nMsgSeconds, 3);
  theApp.PostUserMessage("保存失败！", "error", 5000);  // replaces the one not yet shown
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  std::thread worker([] { theApp.PostUserMessageCode(2, "更新", 7); });
  worker.join();
  EXPECT_EQ(theApp.m_nMsgKind, 1);  // not yet: the UI thread takes it over
  qmtest::ProcessEvents();
  EXPECT_EQ(theApp.m_strMsgText, "更新");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
  EXPECT_EQ(theApp.m_nMsgSeconds, 7);
}

namespace {

// A listening socket that takes connections into its queue and never answers on them, as a
// stopped X server does. Abstract (no file) for a local display, or TCP on 127.0.0.1.
struct SilentListener {
  int fd = -1;
  SilentListener(bool tcp, int display) {
    fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int bound = -1;
    if (tcp) {
      sockaddr_in in{};
      in.sin_family = AF_INET;
      in.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    } else {
      sockaddr_un un{};
      un.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
      std::memcpy(un.sun_path + 1, name.data(), name.size());
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&un),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    }
    if (bound != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~SilentListener() {
    if (fd >= 0) ::close(fd);
  }
};

// A display number no server uses here: no socket file, and free for both kinds of listener.
int FreeDisplayNumber(int from) {
  for (int n = from; n < from + 200; ++n) {
    if (platform::PathExists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
    SilentListener local(false, n), tcp(true, n);
    if (local.fd >= 0 && tcp.fd >= 0) return n;
  }
  return -1;
}

}  // namespace

// A display that cannot be reached ends the start at once with a message in the program's own
// words and exit code 2, never a wait without end nor Qt's abort: no display named, only a
// Wayland display (the video needs X: XWayland), a display whose server is gone (nothing
// listens), and one that takes the connection and never answers (a stopped server), locally
// and over TCP. The program gives such a display 5 s.
TEST(Startup, ADisplayThatCannotBeReachedEndsTheStartWithAMessage) {
  const int gone = FreeDisplayNumber(300), silentLocal = FreeDisplayNumber(gone + 1),
            silentTcp = FreeDisplayNumber(silentLocal + 1);
  ASSERT_GT(gone, 0);
  ASSERT_GT(silentLocal, 0);
  ASSERT_GT(silentTcp, 0);
  const SilentListener local(false, silentLocal), tcp(true, silentTcp);
  ASSERT_GE(local.fd, 0);
  ASSERT_GE(tcp.fd, 0);
  struct Case {
    const char* what;
    std::string display;  // "" for none
    const char* says;
    const char* wayland = nullptr;
  };
  const Case cases[] = {
      {"no display", "", "未设置 DISPLAY"},
      {"only a Wayland display", "", "需要 X 图形显示（X11 或 XWayland）", "wayland-0"},
      {"a server that is gone", ":" + std::to_string(gone), "无法连接到图形显示"},
      {"a local server that never answers", ":" + std::to_string(silentLocal), "5 秒内没有应答"},
      {"a server over TCP that never answers", "127.0.0.1:" + std::to_string(silentTcp), "5 秒内没有应答"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = qmtest::MakeTempDir("nodisplay");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      bool keep = true;
      for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "QUILLMERE_HOME="})
        keep = keep && kv.rfind(name, 0) != 0;
      if (keep) env.push_back(kv);
    }
    env.push_back("QUILLMERE_HOME=" + home);
    if (!c.display.empty()) env.push_back("DISPLAY=" + c.display);
    if (c.wayland) env.push_back(std::string("WAYLAND_DISPLAY=") + c.wayland);
    std::vector<char*> envp;
    for (auto& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string program = QM_PROGRAM_DIR "/Quillmere";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (home + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ended = qmtest::RunUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    const std::string said = qmtest::ReadFile(home + "stderr.txt");
    std::cout << c.what << ": ended after " << seconds << " s\n";
    ASSERT_TRUE(ended) << "still starting after " << seconds << " s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << said;
  }
}

// A desktop without a session bus gets an address that fails at once, so the media engine
// never forks a bus of its own at a play; a session with one keeps it.
TEST(Startup, ASessionWithoutABusNamesNone) {
  const std::string withBus = qmtest::MakeTempDir("runtime-bus");
  qmtest::WriteFile(withBus + "bus", "");  // stands in for the bus socket
  const std::string withoutBus = qmtest::MakeTempDir("runtime-none");
  struct Case {
    const char* address;
    const char* runtime;
    std::optional<std::string> set;
  } cases[] = {
      {nullptr, nullptr, "disabled:"},
      {"", withoutBus.c_str(), "disabled:"},
      {nullptr, withBus.c_str(), std::nullopt},
      {"unix:path=/run/user/1000/bus", nullptr, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::AbsentSessionBusAddress(c.address, c.runtime), c.set)
        << (c.address ? c.address : "(no address)") << ", " << (c.runtime ? c.runtime : "(no runtime folder)");
}

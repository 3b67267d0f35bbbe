// The built program as a learner runs it, in a process of its own on an X server of its own:
// the player pane is black until a video plays in it, a network link plays in the pane and
// never in a window of the media engine's own, and once the program's window is closed
// nothing the program started is left running: neither the web engine's helper processes
// nor the downloader. The window comes up without the web engine, which its first page
// brings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/picture_check.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "player/media_fixture.h"

// Last: Xlib's macros (KeyPress, Status, ...) would clash with Qt's names.
#include "common/private_x_server.h"

namespace {

using namespace std::chrono_literals;
using qmtest::EnvironmentWith;
using qmtest::PrivateXServer;
using qmtest::Spawn;

// A process that exists and has not ended (a zombie has ended).
bool Running(pid_t pid) {
  const std::string stat = qmtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Every process below `pid` in the process tree.
std::vector<pid_t> Descendants(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = qmtest::ReadFile(e.path().string() + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    pid_t parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1)
      children.emplace(parent, static_cast<pid_t>(std::stoi(name)));
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (auto [it, end] = children.equal_range(p); it != end; ++it) {
      out.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return out;
}

std::vector<pid_t> DownloadersOf(const std::string& exe) {
  std::vector<pid_t> out;
  for (int pid : platform::FindProcessesByName("OrvelSoftDownloader"))
    if (platform::ProcessExecutablePath(pid) == exe) out.push_back(pid);
  return out;
}

// Whatever the test started and is still there at its end goes.
struct Leftovers {
  std::set<pid_t> pids;
  ~Leftovers() {
    for (pid_t p : pids)
      if (Running(p)) kill(p, SIGKILL);
  }
};

// The built program on the X server with the program folder `home`; what it prints goes to
// program-output.txt there.
pid_t StartProgram(const PrivateXServer& x, const std::string& home) {
  return Spawn({QM_PROGRAM_DIR "/Quillmere"},
               EnvironmentWith({{"DISPLAY", x.name()}, {"QUILLMERE_HOME", home}, {"QT_QPA_PLATFORM", "xcb"}}),
               home + "program-output.txt");
}

}  // namespace

TEST(ProgramX11, NetworkLinkPlaysInThePaneAndNothingIsLeftRunningAfterClose) {
  // The video must still play after the web engine's start, which is slow under a sanitizer.
  ASSERT_FALSE(qmtest::GetLongTestMedia().empty());
  PrivateXServer x;
  ASSERT_NE(x.display(), nullptr) << "no private X server";

  const std::string media = qmtest::ReadFile(qmtest::GetLongTestMedia());
  httplib::Server server;
  server.Get("/talk.mkv", [&](const httplib::Request&, httplib::Response& res) { res.set_content(media, "video/x-matroska"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  struct StopServer {
    httplib::Server& s;
    std::thread& t;
    ~StopServer() {
      s.stop();
      t.join();
    }
  } stopServer{server, serving};

  const std::string home = qmtest::MakeTempDir("program");
  const std::string downloader = home + "Downloader/OrvelSoftDownloader";
  platform::MakeDirectories(home + "Downloader");
  // The frame's last start-up step removes a leftover command to the downloader: its going
  // says the start-up has laid out the panes.
  const std::string leftoverCommand = home + "AppData/CommandExchange/Player2Downloader/command.data";
  platform::MakeDirectories(home + "AppData/CommandExchange/Player2Downloader");
  qmtest::WriteFile(leftoverCommand, "");
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", downloader);
  Leftovers leftovers;
  const pid_t program = StartProgram(x, home);
  ASSERT_GT(program, 0);
  leftovers.pids.insert(program);
  auto output = [&] { return qmtest::ReadFile(home + "program-output.txt").substr(0, 4000); };

  PrivateXServer::Area frame;
  ASSERT_TRUE(qmtest::WaitFor([&] { return (frame = x.MainWindowOf(program)).window != 0; }, 60000, 100)) << output();
  ASSERT_TRUE(qmtest::WaitFor([&] { return !platform::FileExists(leftoverCommand); }, 60000, 100))
      << "the start-up did not finish; " << output();
  ASSERT_TRUE(x.WaitUntilSettled(frame, 500, 30000)) << "the frame keeps changing after its start-up";

  // The player pane, from its ribbon button on "主页": black before anything plays.
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(frame.x + 172) + " " + std::to_string(frame.y + 70) + " click 1"));
  PrivateXServer::Area pane;
  ASSERT_TRUE(qmtest::WaitFor([&] { return (pane = x.DeepestInside(frame.window)).width >= 300; }, 10000, 100))
      << "the player pane did not open (has the ribbon button moved?)";
  ASSERT_TRUE(x.WaitUntilSettled(pane, 300, 10000)) << "the empty player pane keeps changing";
  const qmtest::Picture empty = qmtest::ExaminePicture(x.Grab(pane));
  EXPECT_LT(empty.litShare, 0.02) << "the empty player pane shows old pictures instead of black";

  // Its pop-up menu: "打开媒体", "打开网络URL"; the address strip takes the link. Each key
  // waits for the window it goes to.
  std::set<Window> before;
  for (const auto& w : x.OtherTopLevelsOf(program, frame.window)) before.insert(w.window);
  const auto newWindows = [&] {
    std::vector<PrivateXServer::Area> out;
    for (const auto& w : x.OtherTopLevelsOf(program, frame.window))
      if (!before.count(w.window)) out.push_back(w);
    return out;
  };
  const int cx = pane.x + pane.width / 2, cy = pane.y + pane.height / 2;
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 3"));
  ASSERT_TRUE(qmtest::WaitFor([&] { return newWindows().size() == 1; }, 10000, 50)) << "no pop-up menu";
  ASSERT_TRUE(x.Do("key Down Right"));
  ASSERT_TRUE(qmtest::WaitFor([&] { return newWindows().size() == 2; }, 10000, 50)) << "no submenu";
  ASSERT_TRUE(x.Do("key Return"));
  // The frame opens the strip at its next second, and gives it the keyboard.
  ASSERT_TRUE(qmtest::WaitFor(
      [&] {
        const auto shown = newWindows();
        return shown.size() == 1 && x.HasFocus(shown.front().window);
      },
      10000, 50))
      << "the address strip did not open or take the keyboard";
  ASSERT_TRUE(x.Do("type --delay 10 http://127.0.0.1:" + std::to_string(port) + "/talk.mkv"));
  ASSERT_TRUE(x.Do("key Return"));

  // The video plays in the pane, not in a window of the engine's own.
  qmtest::Picture playing;
  EXPECT_TRUE(qmtest::WaitFor(
      [&] {
        pane = x.DeepestInside(frame.window);
        playing = qmtest::ExaminePicture(x.Grab(pane));
        return playing.litShare > 0.3 && playing.colours >= 6;
      },
      40000, 100))
      << "no video in the player pane; " << output();
  EXPECT_FALSE(qmtest::EngineWindowShown(x.name())) << qmtest::WindowTree(x.name());

  // The dictionary pane, from its ribbon button beside the player's: its start page is the
  // first web page, which starts the web engine. Qt may give the frame a new window then; the
  // video goes on in its pane and the pane's title above it is painted as before (the new
  // pane takes its room from the reader, the player pane stays as it was).
  const PrivateXServer::Area strip{0, pane.x, pane.y - 20, 200, 20};
  const QImage stripBefore = x.Grab(strip);
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(frame.x + 109) + " " + std::to_string(frame.y + 70) + " click 1"));
  EXPECT_TRUE(qmtest::WaitFor([&] { return !Descendants(program).empty(); }, 20000, 100))
      << "the web engine did not start";
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(qmtest::WaitFor(
      [&] {
        frame = x.MainWindowOf(program);
        pane = x.DeepestInside(frame.window);
        playing = qmtest::ExaminePicture(x.Grab(pane));
        return playing.litShare > 0.3 && playing.colours >= 6;
      },
      20000, 100))
      << "no video in the player pane after the first web page; " << qmtest::WindowTree(x.name());
  // A slow machine repaints the re-created frame late: the title must come back as it was.
  QImage stripAfter;
  const bool titleBack = qmtest::WaitFor([&] { return (stripAfter = x.Grab(strip)) == stripBefore; }, 10000, 100);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
    stripBefore.save(QString::fromUtf8(dir) + "/strip-before.png");
    stripAfter.save(QString::fromUtf8(dir) + "/strip-after.png");
    x.Grab(PrivateXServer::Area{0, 0, 0, 1600, 1000}).save(QString::fromUtf8(dir) + "/program-after.png");
  }
  EXPECT_TRUE(titleBack) << "the player pane's title is not painted as it was";
  EXPECT_FALSE(qmtest::EngineWindowShown(x.name())) << qmtest::WindowTree(x.name());

  // What the program started: the web engine's helpers below it, and the downloader.
  const std::vector<pid_t> helpers = Descendants(program);
  const std::vector<pid_t> downloaders = DownloadersOf(downloader);
  leftovers.pids.insert(helpers.begin(), helpers.end());
  leftovers.pids.insert(downloaders.begin(), downloaders.end());
  EXPECT_FALSE(helpers.empty()) << "no web engine helper was seen: the test checks nothing of them";
  EXPECT_EQ(downloaders.size(), 1u);

  x.Close(frame.window);
  int status = -1;
  ASSERT_TRUE(qmtest::WaitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, 30000, 100))
      << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
  for (pid_t p : helpers)
    EXPECT_TRUE(qmtest::WaitFor([&] { return !Running(p); }, 15000, 100)) << "a web engine helper stayed: " << p;
  for (pid_t p : downloaders)
    EXPECT_TRUE(qmtest::WaitFor([&] { return !Running(p); }, 15000, 100)) << "the downloader stayed";
}

// The window comes up without the web engine: neither the web views' library nor the web
// engine's and Qt Quick's libraries are mapped. The dictionary pane's first page, asked for by
// its ribbon button, loads the library from the program folder and shows.
TEST(ProgramX11, TheFirstPageAfterAStartWithoutTheWebEngineShows) {
  PrivateXServer x;
  ASSERT_NE(x.display(), nullptr) << "no private X server";
  const std::string home = qmtest::MakeTempDir("program");
  // The pane's start page, in a colour nothing else of the window has.
  qmtest::WriteFile(home + "AppData/BasicDict/theDectWord.html",
                    "<html><body style='margin:0;background:#00c000'><div style='height:4000px'></div></body></html>");
  // The frame's last start-up step removes a leftover command to the downloader: its going
  // says the start-up has laid out the panes.
  const std::string leftoverCommand = home + "AppData/CommandExchange/Player2Downloader/command.data";
  platform::MakeDirectories(home + "AppData/CommandExchange/Player2Downloader");
  qmtest::WriteFile(leftoverCommand, "");
  Leftovers leftovers;
  const pid_t program = StartProgram(x, home);
  ASSERT_GT(program, 0);
  leftovers.pids.insert(program);
  auto output = [&] { return qmtest::ReadFile(home + "program-output.txt").substr(0, 4000); };
  auto mapped = [&](const std::string& name) {
    return qmtest::ReadFile("/proc/" + std::to_string(program) + "/maps").find(name) != std::string::npos;
  };
  const std::string library = QM_PROGRAM_DIR "/libquillmere_web.so";
  const char* const engineLibraries[] = {"libquillmere_web.so", "libQt6WebEngineCore", "libQt6Quick"};

  PrivateXServer::Area frame;
  ASSERT_TRUE(qmtest::WaitFor([&] { return (frame = x.MainWindowOf(program)).window != 0; }, 60000, 100)) << output();
  for (const char* name : engineLibraries) EXPECT_FALSE(mapped(name)) << name << " mapped at the window's start";
  ASSERT_TRUE(qmtest::WaitFor([&] { return !platform::FileExists(leftoverCommand); }, 60000, 100))
      << "the start-up did not finish; " << output();
  ASSERT_TRUE(x.WaitUntilSettled(frame, 500, 30000)) << "the frame keeps changing after its start-up";
  for (const char* name : engineLibraries) EXPECT_FALSE(mapped(name)) << name << " mapped before any page";

  auto pageShare = [&] {
    const QImage shot = x.Grab(frame);
    if (shot.isNull()) return 0.0;
    long n = 0;
    for (int y = 0; y < shot.height(); y += 4)
      for (int px = 0; px < shot.width(); px += 4) {
        const QRgb c = shot.pixel(px, y);
        n += qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60;
      }
    return 16.0 * n / (static_cast<double>(shot.width()) * shot.height());
  };
  EXPECT_LT(pageShare(), 0.001);
  // "词典窗口" opens the pane at once, before any page. A click the busy window never took
  // changes nothing and is given again; one it took is never given twice (a second would close
  // the pane). The pointer rests on the button first, so its hover look is no change.
  const int buttonX = frame.x + 109, buttonY = frame.y + 70;
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(buttonX) + " " + std::to_string(buttonY)));
  ASSERT_TRUE(x.WaitUntilSettled(frame, 500, 30000));
  const QImage beforeClick = x.Grab(frame);
  bool clickTaken = false;
  for (int click = 0; click < 3 && !clickTaken; ++click) {
    ASSERT_TRUE(x.Do("click 1"));
    clickTaken = qmtest::WaitFor([&] { return x.Grab(frame) != beforeClick; }, 20000, 200);
  }
  if (!clickTaken) {
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
      x.Grab(PrivateXServer::Area{0, 0, 0, 1600, 1000}).save(QString::fromUtf8(dir) + "/first-page-no-click.png");
  }
  EXPECT_TRUE(clickTaken) << "the dictionary button took no click at (" << buttonX << "," << buttonY
                          << ") of a frame " << frame.width << "x" << frame.height << " at (" << frame.x << ","
                          << frame.y << "), grabbed " << (beforeClick.isNull() ? "not" : "whole") << "; the program "
                          << (Running(program) ? "runs" : "has ended") << ", its window "
                          << (x.Ping(frame.window, 5000) ? "answers" : "does not answer") << "; " << output() << "\n"
                          << qmtest::WindowTree(x.name()) << "\n"
                          << (clickTaken ? std::string() : qmtest::MainThreadStackOf(program, home + "stack.txt"));
  EXPECT_TRUE(qmtest::WaitFor(
      [&] {
        frame = x.MainWindowOf(program);
        return frame.window && pageShare() > 0.02;
      },
      60000, 200))
      << "the dictionary pane's start page did not show (has the ribbon button moved?); the program "
      << (Running(program) ? "runs" : "has ended") << "; " << output();
  EXPECT_TRUE(mapped(library)) << "the web views' library is not the program folder's";
  EXPECT_TRUE(mapped("libQt6WebEngineCore"));

  const std::vector<pid_t> helpers = Descendants(program);
  leftovers.pids.insert(helpers.begin(), helpers.end());
  x.Close(frame.window);
  int status = -1;
  ASSERT_TRUE(qmtest::WaitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, 30000, 100))
      << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
}

// The built program as a learner runs it, in a process of its own on an X server of its own:
// the player pane is black until a video plays in it, a network link plays in the pane and
// never in a window of the media engine's own, and once the program's window is closed
// nothing the program started is left running: neither the web engine's helper processes
// nor the downloader. The window comes up without the web engine, which its first page
// brings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The environment of this process with the given variables replaced.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& values) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (!values.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
  }
  for (const auto& [k, v] : values) env.push_back(k + "=" + v);
  return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output,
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

// An X server for this test alone: other windows can neither cover the program's nor take
// the pointer's clicks.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                  EnvironmentWith({}), "/dev/null");
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    m_name = ":" + number;
    m_display = XOpenDisplay(m_name.c_str());
  }
  ~PrivateXServer() {
    if (m_display) XCloseDisplay(m_display);
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Display* display() const { return m_display; }
  const std::string& name() const { return m_name; }

  // xdotool on this server.
  bool Do(const std::string& args) const { return std::system(("DISPLAY=" + m_name + " xdotool " + args).c_str()) == 0; }

  struct Area {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };

  // The program's main window: a shown top-level of that process, as large as a frame.
  Area MainWindowOf(pid_t pid) const {
    Window root = DefaultRootWindow(m_display), parent, *children = nullptr;
    unsigned n = 0;
    Area found;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n; ++i) {
      const Area a = Place(children[i]);
      if (a.window && a.width >= 800 && PidOf(children[i]) == pid) found = a;
    }
    if (children) XFree(children);
    return found;
  }

  // The deepest shown window inside `top` of at least 200 x 200: the player's video surface,
  // the one native window at the end of the player pane's chain.
  Area DeepestInside(Window top) const {
    Area best;
    int bestDepth = -1;
    std::function<void(Window, int)> visit = [&](Window w, int depth) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_display, w, &root, &parent, &children, &n)) return;
      for (unsigned i = 0; i < n; ++i) {
        const Area a = Place(children[i]);
        if (!a.window) continue;
        if (a.width >= 200 && a.height >= 200 && depth + 1 > bestDepth) {
          best = a;
          bestDepth = depth + 1;
        }
        visit(children[i], depth + 1);
      }
      if (children) XFree(children);
    };
    visit(top, 0);
    return best;
  }

  // What the screen shows in the area.
  QImage Grab(const Area& a) const {
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), a.x, a.y, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) out.setPixel(x, y, 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFFu));
    XDestroyImage(image);
    return out;
  }

  // Closes the window the way a window manager's close button does.
  void Close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, w, False, NoEventMask, &e);
    XFlush(m_display);
  }

 private:
  Area Place(Window w) const {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(m_display, w, &attr) || attr.map_state != IsViewable) return {};
    Window child;
    Area a;
    a.window = w;
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &a.x, &a.y, &child);
    a.width = attr.width;
    a.height = attr.height;
    return a;
  }
  long PidOf(Window w) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  }

  pid_t m_pid = -1;
  std::string m_name;
  Display* m_display = nullptr;
};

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
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", downloader);
  Leftovers leftovers;
  const pid_t program = StartProgram(x, home);
  ASSERT_GT(program, 0);
  leftovers.pids.insert(program);
  auto output = [&] { return qmtest::ReadFile(home + "program-output.txt").substr(0, 4000); };

  PrivateXServer::Area frame;
  ASSERT_TRUE(qmtest::WaitFor([&] { return (frame = x.MainWindowOf(program)).window != 0; }, 60000, 100)) << output();
  std::this_thread::sleep_for(3s);  // the start-up steps lay out the panes

  // The player pane, from its ribbon button on "主页": black before anything plays.
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(frame.x + 172) + " " + std::to_string(frame.y + 70) + " click 1"));
  PrivateXServer::Area pane;
  ASSERT_TRUE(qmtest::WaitFor([&] { return (pane = x.DeepestInside(frame.window)).width >= 300; }, 10000, 100))
      << "the player pane did not open (has the ribbon button moved?)";
  std::this_thread::sleep_for(800ms);
  const qmtest::Picture empty = qmtest::ExaminePicture(x.Grab(pane));
  EXPECT_LT(empty.litShare, 0.02) << "the empty player pane shows old pictures instead of black";

  // Its pop-up menu: "打开媒体", "打开网络URL"; the address strip takes the link.
  const int cx = pane.x + pane.width / 2, cy = pane.y + pane.height / 2;
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 3"));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.Do("key Down Right Return"));
  std::this_thread::sleep_for(1800ms);  // the frame opens the strip at its next second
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
  std::this_thread::sleep_for(3s);  // the start-up steps lay out the panes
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
  ASSERT_TRUE(x.Do("mousemove " + std::to_string(frame.x + 109) + " " + std::to_string(frame.y + 70) + " click 1"));
  EXPECT_TRUE(qmtest::WaitFor(
      [&] {
        frame = x.MainWindowOf(program);
        return frame.window && pageShare() > 0.02;
      },
      60000, 200))
      << "the dictionary pane's start page did not show (has the ribbon button moved?); " << output();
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

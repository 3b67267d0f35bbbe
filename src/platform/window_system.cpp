#include "platform/window_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/shared_gl.h"

namespace platform {

namespace {
std::optional<bool>& KnownGpuRendering();

// What the display Qt is about to use answered, asked before the application exists.
struct DisplayAnswer {
  enum State { NotX, Reached, NoDisplay, WaylandOnly, Unreachable, Silent } state = NotX;
  bool gpu = false;  // it renders GL on a GPU
};
DisplayAnswer AskDisplay();
std::string DisplayProblemText(DisplayAnswer::State state);
}  // namespace

std::optional<std::string> AbsentSessionBusAddress(const char* address, const char* runtimeDir) {
  if (address && *address) return std::nullopt;
  std::error_code error;
  if (runtimeDir && *runtimeDir && std::filesystem::exists(std::filesystem::path(runtimeDir) / "bus", error))
    return std::nullopt;
  // An address of no known kind: every attempt to reach the bus fails at once.
  return "disabled:";
}

bool PrepareWindowSystem(std::string* problem) {
  // First, before any thread reads the environment.
  if (auto none = AbsentSessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
    setenv("DBUS_SESSION_BUS_ADDRESS", none->c_str(), 1);
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt cannot recover from a display it cannot reach (it aborts, or waits for ever on one that
  // does not answer): that is found out here, within a time limit, and told in plain words.
  const DisplayAnswer display = AskDisplay();
  if (display.state != DisplayAnswer::Reached && display.state != DisplayAnswer::NotX) {
    if (problem) *problem = DisplayProblemText(display.state);
    return false;
  }
  // The web engine would start a renderer process for nearly every web view shown (the
  // dictionary pane, its pop-up, the help page, the browser, the practice windows), tens of
  // MiB each, for pages that are the program's own or its hosts' look-ups. They share one.
  // Flags given from outside come first and stay.
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  auto addFlag = [&flags](const char* name, const char* flag) {
    if (flags.find(name) != std::string::npos) return;
    flags += flags.empty() ? "" : " ";
    flags += flag;
  };
  addFlag("--renderer-process-limit", "--renderer-process-limit=1");
  // The engine's sandbox cannot work for root (it is switched off below) and may be switched
  // off from outside. Without it the zygote process serves nothing but quick forks, and the
  // engine's start on the UI thread waits for it to start (a fork of the whole program and
  // the start of the helper program: most of that start, seconds on a busy machine). Without
  // it, each helper process starts on the engine's own launcher thread.
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  const char* noSandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  if ((noSandbox && *noSandbox && std::string(noSandbox) != "0") || flags.find("--no-sandbox") != std::string::npos)
    addFlag("zygote", "--no-zygote");
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  DeferSharedGlContext();
  // Without a GPU the web views draw in software: a view drawn through GL would switch its
  // whole window to composition through software GL (a quarter second of the UI thread when
  // the first page shows, then a full composition of the window for every change painted,
  // 5 % of a core while a lesson plays beside the dictionary pane) and load the GL driver.
  KnownGpuRendering() = display.gpu;
  if (!display.gpu) {
    UseSoftwareWebRendering();
    // Nor does Qt load the GL driver: the web engine's start asks Qt whether GL may be used
    // from threads, which Qt answers by making a GL context (a software driver with its code
    // generator, a quarter second of the UI thread's time).
    if (!std::getenv("QT_XCB_GL_INTEGRATION")) setenv("QT_XCB_GL_INTEGRATION", "none", 1);
  }
  return true;
}

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  std::free(reply);
  return atom;
}

}  // namespace

xcb_connection_t* XConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* XScreen(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

namespace {

// The window a window property of type WINDOW names; 0 when there is none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t named = 0;
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    named = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return named;
}

}  // namespace

bool HasWindowManager() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  // A manager that ended leaves its property on the root behind, naming a window that is gone.
  const xcb_window_t window = WindowProperty(c, XScreen(c)->root, check);
  return window != 0 && WindowProperty(c, window, check) == window;
}

void KeepAbove(QWidget* window, bool above) {
  if (!window) return;
  QWindow* handle = window->windowHandle();
  xcb_connection_t* c = XConnection();
  if (!c || !handle || !handle->handle()) {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    return;
  }
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = Atom(c, "_NET_WM_STATE_ABOVE");
  if (state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE) return;
  // The window manager's request: remove (0) or add (1) the state, from an application (1).
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(handle->winId());
  message.type = state;
  message.data.data32[0] = above ? 1 : 0;
  message.data.data32[1] = aboveAtom;
  message.data.data32[3] = 1;
  xcb_send_event(c, 0, XScreen(c)->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

namespace {

bool ServerHasExtension(xcb_connection_t* c, const char* name) {
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
      c, xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const bool present = reply && reply->present;
  std::free(reply);
  return present;
}

bool CanOpenRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return true;
  }
  return false;
}

std::optional<bool>& KnownGpuRendering() {
  static std::optional<bool> known;
  return known;
}

bool DisplayHasGpuRendering(xcb_connection_t* c) {
  return (ServerHasExtension(c, "DRI3") || ServerHasExtension(c, "DRI2")) && CanOpenRenderNode();
}

// How long the display may take to answer before the program gives up on it.
constexpr auto kDisplayAnswerLimit = std::chrono::seconds(5);

// Before the application exists: asks the display over a connection of its own, on a thread
// of its own, so that a display that accepts the connection and never answers (a stopped X
// server), or a remote one out of reach, costs at most the time limit. A thread still
// waiting then is left behind: the program ends.
DisplayAnswer AskDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform).rfind("xcb", 0) != 0) return {};
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    // A Wayland session without XWayland: the video goes into X windows, so Qt's own Wayland
    // platform (or its abort when it has none) is no way to start.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return {DisplayAnswer::WaylandOnly};
    return {DisplayAnswer::NoDisplay};
  }
  struct Question {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<DisplayAnswer> answer;
  };
  auto question = std::make_shared<Question>();
  std::thread([question] {
    DisplayAnswer answer{DisplayAnswer::Unreachable};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (c && !xcb_connection_has_error(c)) {
      answer.gpu = DisplayHasGpuRendering(c);
      answer.state = DisplayAnswer::Reached;
    }
    if (c) xcb_disconnect(c);
    std::lock_guard<std::mutex> lock(question->mutex);
    question->answer = answer;
    question->answered.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(question->mutex);
  if (!question->answered.wait_for(lock, kDisplayAnswerLimit, [&] { return question->answer.has_value(); }))
    return {DisplayAnswer::Silent};
  return *question->answer;
}

std::string DisplayProblemText(DisplayAnswer::State state) {
  const char* display = std::getenv("DISPLAY");
  const std::string name = display ? display : "";
  switch (state) {
    case DisplayAnswer::NoDisplay:
      return "Quillmere 无法启动：没有可用的图形显示（未设置 DISPLAY）。请在图形桌面中启动本程序。";
    case DisplayAnswer::WaylandOnly:
      return "Quillmere 无法启动：本程序需要 X 图形显示（X11 或 XWayland），当前只有 Wayland 显示（未设置 DISPLAY）。"
             "请在桌面设置中启用 XWayland，或改用 X11 会话，然后重新启动本程序。";
    case DisplayAnswer::Silent:
      return "Quillmere 无法启动：图形显示 " + name + " 在 5 秒内没有应答。请确认 X 服务器正在运行，然后重新启动本程序。";
    default:
      return "Quillmere 无法启动：无法连接到图形显示 " + name + "。请确认 X 服务器正在运行，并且允许本程序连接。";
  }
}

}  // namespace

bool HasGpuRendering() {
  std::optional<bool>& known = KnownGpuRendering();
  if (known) return *known;
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  known = DisplayHasGpuRendering(c);
  return *known;
}

}  // namespace platform

#include "platform/window_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/shared_gl.h"

namespace platform {

namespace {
std::optional<bool>& KnownGpuRendering();
bool GpuRenderingBeforeStart();
}  // namespace

void PrepareWindowSystem() {
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The web engine would start a renderer process for nearly every web view shown (the
  // dictionary pane, its pop-up, the help page, the browser, the practice windows), tens of
  // MiB each, for pages that are the program's own or its hosts' look-ups. They share one.
  // Flags given from outside come first and stay.
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  if (flags.find("--renderer-process-limit") == std::string::npos) {
    flags += flags.empty() ? "" : " ";
    flags += "--renderer-process-limit=1";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  }
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  DeferSharedGlContext();
  // Without a GPU the web views draw in software: a view drawn through GL would switch its
  // whole window to composition through software GL (a quarter second of the UI thread when
  // the first page shows, then a full composition of the window for every change painted,
  // 5 % of a core while a lesson plays beside the dictionary pane) and load the GL driver.
  KnownGpuRendering() = GpuRenderingBeforeStart();
  if (!*KnownGpuRendering()) UseSoftwareWebRendering();
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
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

// Before the application exists: asks the display over a connection of its own.
bool GpuRenderingBeforeStart() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!std::getenv("DISPLAY") || (platform && std::string(platform) != "xcb")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool gpu = c && !xcb_connection_has_error(c) && DisplayHasGpuRendering(c);
  if (c) xcb_disconnect(c);
  return gpu;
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

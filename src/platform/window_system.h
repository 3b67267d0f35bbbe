// How the program meets the window system, set before the QApplication exists (the program's
// entry and the test runner call it, so that tests see the windows the learner sees).
#pragma once

#include <optional>
#include <string>

class QWidget;
struct xcb_connection_t;
struct xcb_screen_t;

namespace platform {

// X11 through xcb when a display is there (XWayland under a Wayland session): video
// embedding and window placement need it. Windows compose without the GPU until a web view
// arrives in one (Qt then re-creates that window; the video surfaces keep their X windows
// through it). Native windows stay few (their siblings alien), the web views share one GL
// context, made with the first web page, and Chromium's sandbox, which cannot run as root,
// is off for root.
// False when the X display Qt would use cannot be reached: none is named, the connection is
// refused, or the display does not answer within 5 s. *problem then says so in the learner's
// words, and the caller ends without making the application (Qt would abort or wait for ever).
bool PrepareWindowSystem(std::string* problem = nullptr);

// Where the desktop has no session bus (no DBUS_SESSION_BUS_ADDRESS, no bus socket in
// XDG_RUNTIME_DIR), PrepareWindowSystem names this address, which fails at once: the media
// engine's screen-saver module would otherwise start a private bus at every play, by a fork
// of this threaded process that can hang there, for a bus no screen saver listens on. Given
// the environment's bus address and runtime folder (either may be null); nullopt where the
// session has a bus.
std::optional<std::string> AbsentSessionBusAddress(const char* address, const char* runtimeDir);

// Qt's own X connection, and its first screen; null when the program does not run on X
// (offscreen).
xcb_connection_t* XConnection();
xcb_screen_t* XScreen(xcb_connection_t* c);

// True when a window manager runs on the display (it names its check window on the root
// window, and that window names itself). False without X (offscreen) and on a bare X server,
// where nothing maximises, decorates or restores a window: the program places its windows
// itself there.
bool HasWindowManager();

// Asks the window manager to keep a shown top-level window above others, or no longer. On X
// this goes to the window manager directly: Qt would destroy and re-make the window's X
// window at its next show for a changed stays-on-top flag, and the X windows the video is
// drawn in with it. Without X windows (offscreen) the widget's flag is set.
void KeepAbove(QWidget* window, bool above);

// True when the display renders GL on a GPU: the X server offers direct rendering (DRI3 or
// DRI2) and this process can open a GPU's render node. False without X (offscreen), on a
// virtual X server, over a remote display and on a machine whose GL is a software renderer.
// Asked once; the answer is kept.
bool HasGpuRendering();

}  // namespace platform

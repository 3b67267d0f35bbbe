// How the program meets the window system, set before the QApplication exists (the program's
// entry and the test runner call it, so that tests see the windows the learner sees).
#pragma once

namespace platform {

// X11 through xcb when a display is there (XWayland under a Wayland session): video
// embedding and window placement need it. Windows compose without the GPU until a web view
// arrives in one (Qt then re-creates that window; the video surfaces keep their X windows
// through it). Native windows stay few (their siblings alien), the web views share one GL
// context, made with the first web page, and Chromium's sandbox, which cannot run as root,
// is off for root.
void PrepareWindowSystem();

}  // namespace platform

// How the program meets the window system, set before the QApplication exists (the program's
// entry and the test runner call it, so that tests see the windows the learner sees).
#pragma once

namespace platform {

// X11 through xcb when a display is there (XWayland under a Wayland session): video
// embedding and window placement need it. Every window then composes through the GPU from
// its creation on: a window that gained a web view later would be re-created, with new X
// windows for the video surfaces inside, and the native windows made before the change would
// never be painted again. Native windows stay few (their siblings alien), the web views share
// one GL context, and Chromium's sandbox, which cannot run as root, is off for root.
void PrepareWindowSystem();

}  // namespace platform

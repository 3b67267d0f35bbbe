// The GL context the web views share (Qt's global share context). The web engine asks for
// one as the application starts, and a context made then loads the GL driver at start-up: on
// a machine without a GPU a software driver of tens of MiB with a thread a core, for web
// views that may never be shown. So the program hands Qt a context that is not made yet,
// before the application exists, and makes it when the first web page is to be shown.
#pragma once

class QWidget;

namespace platform {

// Before the QApplication exists: the web views will share a context, made later.
void DeferSharedGlContext();
// Makes the deferred context (on the application's primary screen) unless it is made
// already; nothing when none was deferred. False when no context could be made (no GL:
// the web engine then draws without one).
bool MakeSharedGlContext();
// True once the deferred context is made; false while it waits or when none was deferred.
bool IsSharedGlContextMade();

// Before the first web view: web views and Qt Quick draw in software, and no GL context is
// ever made (MakeSharedGlContext then makes none and says false). The web library sets Qt
// Quick's scene graph so when it is loaded.
void UseSoftwareWebRendering();
bool IsSoftwareWebRendering();

// A window composes its widgets in plain memory until a widget drawn through GL (a web view)
// first shows in it; Qt then re-makes the window and composes it through GL, work of the UI
// thread the learner waits for. Called when such a view is about to show (the dictionary
// pane, 200 ms after a double click), it takes that step now. Once per window; nothing where
// the window already took it, or where web views draw in software. It loads the web library
// first where that has not been loaded.
void ComposeThroughGlNow(QWidget* window);

}  // namespace platform

#include "platform/shared_gl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWidget>

#include "platform/web_library.h"
#include "platform/web_view.h"

// QtGui's own setter of the global share context: exported by the library (the getter is
// QOpenGLContext::globalShareContext), though not declared in its public headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform {

namespace {

QOpenGLContext* g_deferred = nullptr;
bool g_made = false;
bool g_software = false;

void ReleaseDeferred() {
  if (!g_deferred) return;
  if (QOpenGLContext::globalShareContext() == g_deferred) qt_gl_set_global_share_context(nullptr);
  delete g_deferred;
  g_deferred = nullptr;
  g_made = false;
}

}  // namespace

void DeferSharedGlContext() {
  if (g_deferred || QCoreApplication::instance()) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Set before the application exists, so neither Qt nor the web engine makes one at start.
  g_deferred = new QOpenGLContext;
  qt_gl_set_global_share_context(g_deferred);
  qAddPostRoutine(ReleaseDeferred);
}

// The scene graph the views draw with is the web library's to set, when it is loaded: the
// program links no Qt Quick of its own.
void UseSoftwareWebRendering() { g_software = true; }

bool IsSoftwareWebRendering() { return g_software; }

bool MakeSharedGlContext() {
  if (!g_deferred || g_software) return false;
  if (g_made) return g_deferred->isValid();
  g_made = true;
  g_deferred->setScreen(QGuiApplication::primaryScreen());
  g_deferred->setFormat(QSurfaceFormat::defaultFormat());
  return g_deferred->create();
}

bool IsSharedGlContextMade() { return g_deferred && g_made; }

void ComposeThroughGlNow(QWidget* window) {
  if (!window || g_software) return;
  window = window->window();
  if (!window->isVisible()) return;
  static const char* const kComposed = "qmComposedThroughGl";
  if (window->property(kComposed).toBool()) return;
  window->setProperty(kComposed, true);
  // Without GL there is nothing to switch to.
  if (g_deferred && !MakeSharedGlContext()) return;
  // The switch needs a widget drawn through GL, which the web library has: at once when it is
  // loaded, else as soon as it is (before the views that wait for it).
  WebLibrary::Program().WithEngine(window, [window](WebEngine* engine) {
    if (engine && window->isVisible()) engine->ComposeThroughGl(window);
  });
}

}  // namespace platform

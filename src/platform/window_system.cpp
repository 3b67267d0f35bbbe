#include "platform/window_system.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "platform/shared_gl.h"

namespace platform {

void PrepareWindowSystem() {
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  DeferSharedGlContext();
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

}  // namespace platform

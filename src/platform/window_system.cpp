#include "platform/window_system.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>

namespace platform {

void PrepareWindowSystem() {
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && std::string(qpa) == "xcb")
    setenv("QT_WIDGETS_RHI", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

}  // namespace platform

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/quillmere.h"
#include "platform/paths.h"
#include "platform/shared_gl.h"

int main(int argc, char** argv) {
  // Video embedding and window placement need X11; under a Wayland session that is XWayland.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The video surfaces are native windows; their siblings stay alien so that the engine's
  // drawing is not covered by native windows Qt would otherwise create around them.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // The downloader inherits this and runs from its own folder, where a relative program
  // folder would name another place: hand it on absolute.
  if (const char* home = std::getenv("QUILLMERE_HOME"); home && *home)
    setenv("QUILLMERE_HOME", platform::ProgramFolder().c_str(), 1);
  // The web views share one GL context, set before the application exists and made with
  // the first web page. Chromium's sandbox cannot run as root and would end the whole
  // process: it is switched off there.
  platform::DeferSharedGlContext();
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillmere");
  // The interface is Simplified Chinese whatever the desktop's language: Qt's own dialogs
  // (file chooser, message-box buttons) speak it too.
  QTranslator qtTranslator;
  if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (!theApp.InitInstance(args)) return 1;
  QApplication::exec();
  return theApp.ExitInstance();
}

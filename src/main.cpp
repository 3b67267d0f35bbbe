#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/quillmere.h"
#include "platform/allocator.h"
#include "platform/paths.h"
#include "platform/window_system.h"

int main(int argc, char** argv) {
  platform::PrepareAllocator();
  std::string problem;
  if (!platform::PrepareWindowSystem(&problem)) {
    std::cerr << problem << std::endl;
    // At once: a display that never answered leaves its question's thread inside the X client
    // libraries, whose own clean-up at a normal exit would free what that thread still uses.
    std::_Exit(2);
  }
  // The downloader inherits this and runs from its own folder, where a relative program
  // folder would name another place: hand it on absolute.
  if (const char* home = std::getenv("QUILLMERE_HOME"); home && *home)
    setenv("QUILLMERE_HOME", platform::ProgramFolder().c_str(), 1);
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

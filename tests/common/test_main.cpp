// Entry of every test executable: a private temporary tree for the run (program folder,
// XDG folders), then a QApplication, then the tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cstdio>
#include <unistd.h>

#include <vlc/vlc.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "common/fault_support.h"
#include "core/quillmere.h"
#include "dictionary/minihtmldlg.h"
#include "platform/web_library.h"
#include "platform/window_system.h"

int main(int argc, char** argv) {
  if (qmtest::IsKillMidSaveChild()) qmtest::RunKillMidSaveChild();
  std::string root = std::filesystem::temp_directory_path().string() + "/quillmere-test-" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  setenv("QM_TEST_TMP", root.c_str(), 1);
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::string dir = root + "/" + var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  std::string desktop = root + "/Desktop";
  std::filesystem::create_directories(desktop);
  setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
  std::string home = root + "/home";
  std::filesystem::create_directories(home);
  setenv("QUILLMERE_HOME", home.c_str(), 1);

  // The tests run from the build tree: the web views' library is in the built program folder.
  platform::WebLibrary::UseProgramFolder(QM_PROGRAM_DIR);
  // The window system as the program sets it up.
  std::string problem;
  if (!platform::PrepareWindowSystem(&problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // One engine instance kept for the whole run holds the media engine's plug-in bank: the
  // plug-ins a test's engines load stay loaded for the next test's instead of being unloaded
  // with the last engine and loaded again. Under ThreadSanitizer every load and unload of a
  // library rescans all the loaded ones, which made a suite of short media tests take many
  // minutes.
  const char* quiet[] = {"--quiet"};
  libvlc_instance_t* pluginBank = libvlc_new(1, quiet);
  int rc = RUN_ALL_TESTS();
  if (pluginBank) libvlc_release(pluginBank);
  // The writes a test left run to their end while the application still exists.
  theApp.EndWrites();
  // The popup's web view goes before the QApplication, as ExitInstance does it.
  delete theApp.m_dlgMiniHtml;
  theApp.m_dlgMiniHtml = nullptr;
  if (rc == 0) std::filesystem::remove_all(root);
  return rc;
}

// The learner's key/record store as the local media tree reads it: any bytes as
// AppData/UserData/UserData.script, then the tree's rebuild from the history and the play
// folders, a double-click on every history item and the history delete.
#include <QApplication>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/paths.h"

namespace {

struct Env {
  std::string home;
  CMainFrame* frame = nullptr;
  Env() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qmfuzz::EnsureApplication();  // offscreen, as the program sets it up for its web views
    char dir[] = "/tmp/qm-store-fuzz-XXXXXX";
    home = std::string(mkdtemp(dir)) + "/";
    qputenv("QUILLMERE_HOME", QByteArray::fromStdString(home));
    frame = new CMainFrame;
    frame->OnCreate();
    frame->KillAllTimers();
    theApp.m_pMainWnd = frame;
    platform::MakeDirectories(home + "AppData/UserData");
    std::ofstream(home + "a.mp4") << "m";
  }
};

Env& TheEnv() {
  static Env env;
  return env;
}

}  // namespace

// The frame is built before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheEnv();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Env& env = TheEnv();
  CQuillmereApp& a = theApp;
  {
    std::ofstream out(a.m_strUserDataDb, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  env.frame->RefreshLocalPlaylist();
  CLocalViewTree* tree = env.frame->m_wndPlayListPane->m_wndTree;
  if (QTreeWidgetItem* history = tree->topLevelItem(1)) {
    for (int i = 0; i < history->childCount() && i < 8; ++i) {
      tree->SetCaret(history->child(i));
      tree->OnPlayFileTick();
    }
    history->setExpanded(true);
    tree->SelectItems(history->child(0), nullptr);
    env.frame->m_wndPlayListPane->OnDeleteHistoryItems();
  }
  for (int i = 2; i < tree->topLevelItemCount(); ++i) {
    tree->SetCaret(tree->topLevelItem(i));
    tree->OnOpenFolderTick();
  }
  QCoreApplication::processEvents();
  return 0;
}

// The talk catalogue a learner brings: any bytes as AppData/BasicDict/TALKINFO.script, loaded
// by the playlist pane under every filter, with the famous list and the talk information.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"

#include "core/quillmere.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/paths.h"

namespace {

struct Env {
  std::string home;
  QApplication* app = nullptr;
  CPlayListPane* pane = nullptr;
  Env() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qmfuzz::EnsureApplication();  // offscreen, as the program sets it up for its web views
    app = qApp;
    char dir[] = "/tmp/qm-catalogue-fuzz-XXXXXX";
    home = std::string(mkdtemp(dir)) + "/";
    platform::MakeDirectories(home + "Playlist");
    platform::MakeDirectories(home + "AppData/BasicDict");
    std::ofstream(home + "Playlist/a.mp4") << "m";
    std::ofstream(home + "Playlist/a.script") << "s";
    pane = new CPlayListPane;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Env env;
  CQuillmereApp& a = theApp;
  a.m_strTalkInfoDb = env.home + "AppData/BasicDict/TALKINFO.script";
  a.m_strTalkInfoHtml = env.home + "AppData/BasicDict/theTalkInfo.html";
  a.m_strPlaylistDir = env.home + "Playlist/";
  {
    std::ofstream out(a.m_strTalkInfoDb, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* filter : {"Both", "Vedio", "Script"}) {
    a.m_strPlaylistFilter = filter;
    a.m_strPlaylistLang = size % 2 ? "eng" : "chn";
    a.m_strFamousOnly = size % 3 ? "true" : "";
    a.m_strPlaylistKeyword = size % 5 ? "a" : "";
    env.pane->m_arrFamousIds.clear();
    env.pane->LoadFamousSpeakerIds();
    env.pane->LoadPlaylist(size % 7 ? "" : "1", "title");
  }
  env.pane->LoadCatalogueInfo();
  if (env.pane->m_wndTree->topLevelItemCount() > 0)
    (void)env.pane->TalkInfoPage(CPlayListPane::ItemLabel(env.pane->m_wndTree->topLevelItem(0)));
  return 0;
}

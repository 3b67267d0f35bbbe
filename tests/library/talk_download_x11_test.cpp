// Talk downloads end to end on a real X server: two selected catalogue talks sent command
// 33226 reach the real downloader through the clipboard, land in Playlist/ from a talk host on
// 127.0.0.1, and "已下载" then lists them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/program_x11.h"
#include "common/local_http_server.h"
#include "core/command_ids.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/database.h"
#include "platform/paths.h"

// Runs the whole download path against a real downloader process: a local HTTP server answers each
// talk address with a body naming that talk, and a small catalogue with matching script files
// gives the pane three talks to list. Host setting, downloader copy, catalogue and scripts have to
// stand before the list command runs, since the later steps work from them. The fetch happens
// outside this process, so the test polls the Playlist folder, then asks the pane for its
// downloaded list and ends the downloader before stopping the program.
TEST(TalkDownloadX11, SelectedTalksAreFetchedIntoThePlaylistFolderAndListed) {
  qmtest::LocalHttpServer server([](httplib::Server& s) {
    s.Get(R"(/talks/(\w+)\.mp4)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("video of " + std::string(req.matches[1]), "video/mp4");
    });
  });
  const int port = server.Port();

  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  CQuillmereApp& a = theApp;
  qmtest::WriteHosts({{"TalkVideoHost", "http://127.0.0.1:" + std::to_string(port)}});
  std::filesystem::create_directories(platform::FolderOf(a.m_strDownloaderExe));
  // copy_file throws when the target exists unless overwriting is asked for.
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", a.m_strDownloaderExe,
                             std::filesystem::copy_options::overwrite_existing);
  platform::MakeDirectories(platform::FolderOf(a.m_strTalkInfoDb));
  // An earlier catalogue would make the "create table" below fail.
  platform::RemoveFile(a.m_strTalkInfoDb);
  ASSERT_TRUE(platform::Database::Open(a.m_strTalkInfoDb, platform::DbOpen::ReadWriteCreate)->ExecScript(R"(
create table tablename (id integer, categoryid integer, duration integer, speaker text, title text,
  titlechn text, event text, eventchn text, vedioname text, speakerchn text, summary text,
  speakerinfo text, wordfrq integer);
insert into tablename values (1, 1, 300, 'A', 'Alpha', '甲', 'E', 'E', 'alpha.mp4', '', '', '', 0);
insert into tablename values (2, 1, 300, 'B', 'Beta', '乙', 'E', 'E', 'beta.mp4', '', '', '', 0);
insert into tablename values (3, 1, 300, 'C', 'Gamma', '丙', 'E', 'E', 'gamma.mp4', '', '', '', 0);
)"));
  // The names pair with the catalogue's media names: alpha.mp4 goes with alpha.script.
  for (const char* f : {"alpha.script", "beta.script", "gamma.script"}) qmtest::WriteFile(a.m_strPlaylistDir + f, "s");

  CPlayListPane* pane = frame->m_wndPlayListPane;
  frame->OnCommand(ID_PLAYLIST_SCRIPT);
  ASSERT_EQ(pane->m_wndTree->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* item = pane->m_wndTree->topLevelItem(i);
    // Chosen by label, not position, so the list's order does not matter.
    item->setSelected(CViewTree::ItemText(item).substr(0, 3) != "[3]");
  }
  pane->OnCommand(ID_DOWNLOAD_NORMAL);

  // Compares contents, since a file may exist before it is complete. The result is ignored: the
  // checks below show which file differs.
  qmtest::RunUntil([&] {
    return qmtest::ReadFile(a.m_strPlaylistDir + "alpha.mp4") == "video of alpha" &&
           qmtest::ReadFile(a.m_strPlaylistDir + "beta.mp4") == "video of beta";
  }, 30000);
  EXPECT_EQ(qmtest::ReadFile(a.m_strPlaylistDir + "alpha.mp4"), "video of alpha");
  EXPECT_EQ(qmtest::ReadFile(a.m_strPlaylistDir + "beta.mp4"), "video of beta");
  EXPECT_FALSE(platform::FileExists(a.m_strPlaylistDir + "gamma.mp4"));

  frame->OnCommand(ID_PLAYLISTTH);  // "已下载"
  std::vector<std::string> listed;
  for (int i = 0; i < pane->m_wndTree->topLevelItemCount(); ++i)
    listed.push_back(CViewTree::ItemText(pane->m_wndTree->topLevelItem(i)).substr(0, 3));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"[1]", "[2]"}));

  // The lookup needs the frame, so it comes before StopProgram.
  qmtest::EndProcesses([&] { return frame->OwnDownloaderProcesses(); });
  x11test::StopProgram();
}

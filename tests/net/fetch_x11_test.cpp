// The whole program on a real X server against a package host on 127.0.0.1: a media without
// subtitles opens, its package arrives and the reader follows it; a renamed copy elsewhere
// loads at once from the package store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/mainfrm.h"
#include "app/program_x11.h"
#include "common/local_http_server.h"
#include "core/command_ids.h"
#include "net/archive_writer.h"
#include "net/fingerprint.h"
#include "net/net_support.h"
#include "net/package_store.h"
#include "platform/statusbar.h"
#include "player/playerpane.h"
#include "subtitles/quillmereview.h"
#include "subtitles/subtitle_test_support.h"

namespace {

using qmtest::RunUntil;

// The entry is called talk.script whatever the source file's name, so the names the test expects
// on disk cannot come from course.script.
std::string Zip(const std::string& file) { return nettest::PackageOf({{"talk.script", qmtest::ReadFile(file)}}); }

}  // namespace

TEST(FetchOnX11, AMediaPlaysWithItsFetchedPackageAndACopyLoadsFromTheStore) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  qmtest::ProcessEvents(300);

  const std::string media = home + "media/talk.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetTestMedia().video));
  // The key comes from the media's content and forms the address the host answers, so it is worked
  // out before the host starts.
  const std::string key = CFileSha1().HashFileHead(media, home + "k1", home + "k2");
  const std::string course = subtest::MakeCourse(home + "course.script", {{1, 0, 2000, "A fetched line\n", "取来的一行\n"},
                                                                         {2, 2000, 4000, "And its second line\n", "第二行\n"}});
  const std::string package = Zip(course);

  // Atomic because the server's handler runs on another thread while the test reads the count.
  std::atomic<int> requests{0};
  qmtest::LocalHttpServer host([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      // Requests for other paths are counted as well, so the later comparison would notice any
      // request at all. A key "ab12" would be served at /subtitles/a/ab12.jpg.
      ++requests;
      if (req.path == "/subtitles/" + key.substr(0, 1) + "/" + key + ".jpg") {
        res.set_content(package, "application/octet-stream");
      } else {
        res.status = 404;
      }
    });
  });
  const int port = host.Port();
  // The port is known once the host runs, and the setting has to be in place before the first
  // media is dropped.
  qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini", "PackageHost=127.0.0.1:" + std::to_string(port) + "\n");

  auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock);
  CPlayerDlg& dlg = pane->m_dlgPlayer;
  // Drops a media and waits for its lesson to finish starting. An ASSERT in here leaves just the
  // lambda, so the test itself goes on.
  auto playedWith = [&](const std::string& path, const std::string& script) {
    frame->OnDropFiles({path});
    EXPECT_TRUE(RunUntil([&] { return !frame->LessonStarting(); }, 20000))
        << "data " << theApp.m_strDataFile << " msg " << theApp.m_strMsgText;
    EXPECT_EQ(theApp.m_strMediaFile, path);
    EXPECT_EQ(theApp.m_strDataFile, script);
    EXPECT_EQ(theApp.m_nLineCount, 2);
    EXPECT_EQ(theApp.m_strPlayStarted, "true");
    auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(reader->TextControl()->toPlainText().indexOf("A fetched line"), -1);
  };
  playedWith(media, home + "media/talk.script");
  EXPECT_EQ(qmtest::ReadFile(home + "media/talk.script"), nettest::Placed(qmtest::ReadFile(course)));
  frame->grab().save(QString::fromStdString(home + "fetched.png"));
  if (const char* keep = std::getenv("QM_KEEP_SHOTS")) frame->grab().save(QString(keep) + "/fetched.png");
  // Timer 2600 keeps the package in the store.
  ASSERT_TRUE(RunUntil([&] { return SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore).HasKey(key); }, 5000));

  const int before = requests.load();
  const std::string copy = home + "elsewhere/renamed.mkv";
  // The same bytes under a new name and folder give the same key, so the store can supply the
  // package.
  qmtest::WriteFile(copy, qmtest::ReadFile(media));
  dlg.m_player.Stop();
  // The script takes the name of the media beside it, not that of the entry in the package.
  playedWith(copy, home + "elsewhere/renamed.script");
  EXPECT_EQ(requests.load(), before);
  if (const char* keep = std::getenv("QM_KEEP_SHOTS")) frame->grab().save(QString(keep) + "/from_store.png");

  dlg.m_player.Stop();
  x11test::StopProgram();
}

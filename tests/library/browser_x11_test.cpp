// The browser view (view 503) and the cloud-drive pane on a real X server, with pages served
// on 127.0.0.1: history file, translator page, double-click look-up; addresses, titles, list,
// new-window links and a media link that plays while the real downloader fetches it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/program_x11.h"
#include "common/fault_support.h"
#include "core/command_ids.h"
#include "library/browser_rules.h"
#include "library/myhtmlview.h"
#include "library/panhtmlview.h"
#include "library/playfrompanpane.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace {

using qmtest::RunUntil;

std::string PageText(CExplorer1* view) { return qmtest::PageText(view); }

bool WaitForText(CExplorer1* view, const std::string& want) {
  return platform::Contains(qmtest::WaitForPageText(view, want), want);
}

class BrowserX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string mp3 = qmtest::MakeTempDir("pan") + "talk.mp3";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=20 -b:a 32k '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    media = qmtest::ReadFile(mp3);
    server.Get(R"(/page/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      const std::string title = name == "apos" ? "It's a page" : "Page " + name;
      res.set_content("<html><head><title>" + title + "</title></head><body style='margin:0'>"
                      "<p style='font-size:40px;margin:0'>study</p>"
                      "<a id='blank' target='_blank' href='/page/second' style='display:block;font-size:40px'>new</a>"
                      "<a id='media' href='/my%20talk.mp3' style='display:block;font-size:40px'>media</a>"
                      "page " + name + "</body></html>",
                      "text/html");
    });
    server.Get("/tr/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>translator one</body></html>", "text/html");
    });
    server.Get("/my talk.mp3", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(media, "audio/mpeg");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    base = "http://127.0.0.1:" + std::to_string(port);
    frame = x11test::StartProgram(&home);
    ASSERT_NE(frame, nullptr);
    qmtest::WriteHosts({{"Translator1Host", base + "/tr"}});
  }
  void TearDown() override {
    if (frame) qmtest::EndProcesses([&] { return frame->OwnDownloaderProcesses(); });
    x11test::StopProgram();
    server.stop();
    if (thread.joinable()) thread.join();
  }
  void Click(CExplorer1* view, QPoint at, bool twice = false) {
    frame->window()->activateWindow();
    RunUntil([&] { return QApplication::activeWindow() != nullptr; }, 2000);
    QWindow* window = frame->window()->windowHandle();
    const QPoint p = view->focusProxy()->mapTo(frame->window(), at);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
    if (twice) QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, p);
  }
  std::string home, base, media;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(BrowserX11, ViewKeepsItsHistoryOpensTranslatorsAndLooksUpDoubleClickedWords) {
  const std::string file = CMyHtmlView::HistoryFile();
  std::string old;
  for (int i = 0; i < 60; ++i) old += base + "/page/p" + std::to_string(i) + "\r\n";
  qmtest::WriteFile(file, old);
  frame->SwitchView(IDV_HTML);
  auto* view = qobject_cast<CMyHtmlView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_wndAddressCombo->count(), 60);  // filled from the file when built

  auto enter = [&](const std::string& address) {
    view->m_wndAddressCombo->setEditText(QString::fromStdString(address));
    view->OnCommand(CMyHtmlView::kAddressBoxId);
  };
  auto lines = [&] { return browser::ParseHistory(qmtest::ReadFile(file)); };
  enter(base + "/page/fresh");
  EXPECT_TRUE(WaitForText(view, "page fresh"));
  ASSERT_EQ(lines().size(), 51u);
  EXPECT_EQ(lines()[0], base + "/page/fresh");
  EXPECT_EQ(lines()[1], base + "/page/p0");
  const auto before = lines();
  enter(base + "/page/fresh");
  EXPECT_EQ(lines(), std::vector<std::string>(before.begin(), before.begin() + 50));
  enter(base + "/PAGE/fresh");
  EXPECT_EQ(lines()[0], base + "/PAGE/fresh");

  // A rewrite that cannot be written (the history's disk is full; the file is reached through
  // a link) keeps the old file, and the page still loads.
  const std::string kept = qmtest::ReadFile(file);
  {
    qmtest::FullDisk disk(512);
    const std::string onDisk = disk.Folder() + "history.data";
    qmtest::WriteFile(onDisk, kept);
    platform::RemoveFile(file);
    ASSERT_EQ(::symlink(onDisk.c_str(), file.c_str()), 0);
    ASSERT_TRUE(disk.Within([&] { enter(base + "/page/blocked"); }));
    EXPECT_TRUE(WaitForText(view, "page blocked"));
    EXPECT_EQ(qmtest::ReadFile(onDisk), kept);
    platform::RemoveFile(file);
    qmtest::WriteFile(file, kept);
  }

  // A translator shortcut opens its configured page and leaves the file alone.
  platform::CmdUI ui(32801);
  view->OnUpdateCommand(32801, ui);
  EXPECT_TRUE(ui.enabled);
  platform::CmdUI off(32850);
  view->OnUpdateCommand(32850, off);
  EXPECT_FALSE(off.enabled);
  view->OnCommand(32801);
  EXPECT_TRUE(WaitForText(view, "translator one"));
  EXPECT_EQ(qmtest::ReadFile(file), kept);

  // A double click on a word reaches the clipboard look-up with that word.
  enter(base + "/page/word");
  ASSERT_TRUE(WaitForText(view, "page word"));
  Click(view, QPoint(30, 20), true);
  EXPECT_TRUE(RunUntil([&] { return frame->m_strLastClipText == "study"; }, 5000)) << frame->m_strLastClipText;

  // Find opens our bar on the page's own search.
  view->OnCommand(32846);
  EXPECT_TRUE(view->m_wndFindEdit->isVisible());
}

// The view opens on the home page of the host file when it is first shown, and its address
// box shows the address of the page on show as the page moves on.
TEST_F(BrowserX11, ViewOpensOnItsHomePageAndItsBoxFollowsThePage) {
  qmtest::WriteHosts({{"Translator1Host", base + "/tr"}, {"BrowserHome", base + "/page/home"}});
  CMyHtmlView* view = nullptr;
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* page;
  } steps[] = {
      {"first showing", [&] { frame->SwitchView(IDV_HTML); }, "home"},
      // A click that comes before the page's renderer takes input is lost (seen under a
      // sanitizer): as a learner would, click again until the link is followed.
      {"a link followed", [&] {
         RunUntil([&] {
           Click(view, QPoint(20, 65));
           return platform::Contains(qmtest::WaitForPageText(view, "page second", 3000), "page second");
         }, 60000);
       }, "second"},
      {"shown again", [&] {
         frame->SwitchView(IDV_READER);
         frame->SwitchView(IDV_HTML);
       }, "second"},
      {"back", [&] { view->OnCommand(32841); }, "home"},
  };
  for (const Step& s : steps) {
    s.act();
    view = qobject_cast<CMyHtmlView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr) << s.name;
    const std::string address = base + "/page/" + s.page;
    EXPECT_TRUE(WaitForText(view, std::string("page ") + s.page)) << s.name << ": " << PageText(view);
    EXPECT_TRUE(RunUntil([&] { return view->m_wndAddressCombo->currentText().toStdString() == address; }, 5000))
        << s.name << ": " << view->m_wndAddressCombo->currentText().toStdString();
  }
}

TEST_F(BrowserX11, PanePagesTitlesListNewWindowsAndAMediaLinkThatPlaysWhileItDownloads) {
  CPlayFromPanPane* pane = frame->m_wndPlayFromPanPane;
  frame->ShowPane(pane, true);
  CPanHtmlView* view = pane->m_wndView;
  CQuillmereApp& a = theApp;
  auto records = [&] {
    a.LoadKeyTable(a.m_strPanTable, "");
    return a.m_arrPanRows;
  };
  auto enter = [&](const std::string& text) {
    pane->m_wndAddressCombo->setEditText(QString::fromStdString(text));
    pane->OnEnterAddress();
  };
  auto tick400 = [&] {
    return RunUntil([&] {
      pane->OnTimer(400);
      return !pane->IsTimerRunning(400);
    }, 15000);
  };

  enter(base.substr(7) + "/page/one");  // "http://" is put in front
  ASSERT_TRUE(WaitForText(view, "page one"));
  ASSERT_TRUE(tick400());
  EXPECT_EQ(records(), (std::vector<std::string>{base + "/page/one", "Page one", "", "", "", ""}));
  enter(base + "/page/apos");
  ASSERT_TRUE(WaitForText(view, "page apos"));
  ASSERT_TRUE(tick400());
  enter(base + "/page/apos");  // Enter again: opened, not saved again
  EXPECT_FALSE(pane->IsTimerRunning(400));
  enter(base + "/page/one");  // a revisit moves to the end
  ASSERT_TRUE(WaitForText(view, "page one"));
  ASSERT_TRUE(tick400());
  auto r = records();
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[0], base + "/page/apos");
  EXPECT_EQ(r[1], "It's a page");
  EXPECT_EQ(r[6], base + "/page/one");

  // The list: newest first, as "address  (title)"; picking an entry opens the address alone.
  pane->OnDropDownAddress();
  ASSERT_EQ(pane->m_wndAddressCombo->count(), 2);
  EXPECT_EQ(pane->m_wndAddressCombo->itemText(0).toStdString(), base + "/page/one  (Page one)");
  pane->m_wndAddressCombo->setEditText(pane->m_wndAddressCombo->itemText(1));
  pane->OnTimer(300);
  EXPECT_EQ(pane->m_strLastNavigated, base + "/page/apos");
  ASSERT_TRUE(WaitForText(view, "page apos"));

  // A new-window link stays in the view.
  Click(view, QPoint(20, 65));
  EXPECT_TRUE(WaitForText(view, "page second"));

  // A media link is not opened: the mailbox holds the command, and the frame's path fetches
  // it into the cache folder with the real downloader while it plays. Its address goes as
  // the page wrote it, "%20" and all (decoded, the downloader would refuse the blank).
  const std::string exe = a.m_strDownloaderExe;
  platform::MakeDirectories(platform::FolderOf(exe));
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", exe);
  a.m_strCommandMailbox.clear();
  Click(view, QPoint(20, 110));
  ASSERT_TRUE(RunUntil([&] { return !a.m_strDownloadCommand.empty(); }, 10000));
  EXPECT_EQ(a.m_strDownloadCommand,
            "OrvelSoftDlAndPlay:    " + base + "/my%20talk.mp3    " + a.m_strCacheDir + "    vavevivez.or4");
  EXPECT_TRUE(WaitForText(view, "page second"));  // still the page the link was on
  EXPECT_TRUE(RunUntil([&] { return qmtest::ReadFile(a.m_strCacheDir + "/my talk.mp3") == media; }, 30000));

  // 101 records: all listed, then the 50 oldest go.
  for (int i = 0; i < 99; ++i) a.SaveKeyRecord(a.m_strPanTable, base + "/x" + std::to_string(i), "t");
  ASSERT_EQ(records().size(), 101u * 6);
  pane->OnDropDownAddress();
  EXPECT_EQ(pane->m_wndAddressCombo->count(), 101);
  EXPECT_EQ(pane->m_wndAddressCombo->itemText(0).toStdString(), base + "/x98  (t)");
  r = records();
  ASSERT_EQ(r.size(), 51u * 6);
  EXPECT_EQ(r[0], base + "/x48");
}

// Enter in either address box opens exactly the address typed, every time: the keys go
// where the keyboard sends them (the box that has the focus), one after another.
TEST_F(BrowserX11, EnterInTheAddressBoxesOpensTheTypedAddressEveryTime) {
  CPlayFromPanPane* pane = frame->m_wndPlayFromPanPane;
  frame->ShowPane(pane, true);
  frame->SwitchView(IDV_HTML);
  auto* view = qobject_cast<CMyHtmlView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  // Asked again for every key: Qt re-creates the frame's window when its first web page shows.
  auto window = [this] { return frame->window()->windowHandle(); };
  struct Box {
    const char* name;
    QComboBox* combo;
    CExplorer1* page;
  } boxes[] = {{"browser view", view->m_wndAddressCombo, view}, {"cloud-drive pane", pane->m_wndAddressCombo, pane->m_wndView}};
  for (const Box& b : boxes) {
    // "one" comes after "onetwo": a completion of the typed text must not replace it.
    for (const char* name : {"onetwo", "one", "two", "one"}) {
      b.combo->lineEdit()->setFocus();
      b.combo->lineEdit()->selectAll();
      QTest::keyClick(window(), Qt::Key_Delete);
      for (char c : base + "/page/" + name) QTest::keyClick(window(), c);
      QTest::keyClick(window(), Qt::Key_Return);
      const std::string want = std::string("page ") + name;
      EXPECT_TRUE(RunUntil([&] { return platform::TrimAscii(PageText(b.page)).ends_with(want); }, 15000))
          << b.name << " " << name << ": " << PageText(b.page);
    }
  }
}

// The help and resources view on a real X server with a real web view: the configuration
// tab shows the shipped help page over the whole view, "资源" loads the resources page of
// the learning language from a site on 127.0.0.1, and the help page comes back one second
// after each showing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/mainfrm.h"
#include "app/program_x11.h"
#include "common/test_support.h"
#include "controls/textprogressctrl.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "net/updateformview.h"
#include "platform/ribbon.h"

namespace {

constexpr const char* kHelpTitle = "Quillmere 使用帮助";

using qmtest::RunUntil;

using x11test::SelectTab;

std::string Title(CUpdateFormView* view) { return view->m_explorer->title().toStdString(); }

// A page of the resources site names its own path in its title.
struct ResourceSite {
  httplib::Server server;
  std::thread thread;
  std::mutex lock;
  std::vector<std::string> paths;
  int port = 0;

  ResourceSite() {
    server.Get("/resource/.*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> g(lock);
      paths.push_back(req.path);
      res.set_content("<html><head><title>" + req.path + "</title></head><body>resources</body></html>",
                      "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~ResourceSite() {
    server.stop();
    thread.join();
  }
  bool Served(const std::string& path) {
    std::lock_guard<std::mutex> g(lock);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
};

}  // namespace

TEST(HelpViewOnX11, ConfigTabShowsTheHelpPageAndResourcesSwitchByLanguage) {
  qmtest::ResetApp();
  const std::string home = qmtest::UseFreshProgramFolder();
  // The page the build ships: UTF-8, declared, nothing run and nothing fetched from outside.
  const std::string shipped = qmtest::ReadFile(QM_PROGRAM_DIR "/AppData/Help/Help.html");
  ASSERT_NE(shipped.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_EQ(shipped.find("<script"), std::string::npos);
  EXPECT_EQ(shipped.find("src="), std::string::npos);
  EXPECT_EQ(shipped.find("url("), std::string::npos);
  for (size_t at = shipped.find("href="); at != std::string::npos; at = shipped.find("href=", at + 1))
    EXPECT_EQ(shipped.substr(at, 7), "href=\"#") << "a link leaves the page";
  qmtest::WriteFile(home + "AppData/Help/Help.html", shipped);
  ResourceSite site;
  qmtest::WriteHosts({{"ResourceSite", "127.0.0.1:" + std::to_string(site.port)}});

  ASSERT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  theApp.m_strLanguageCode = "0000";
  // The start-up step opens the playlist pane; the tab is chosen after it, as a learner does.
  ASSERT_TRUE(RunUntil([&] { return !frame->IsTimerRunning(900); }, 5000));
  qmtest::ProcessEvents(300);
  auto state = [&](unsigned id) { return frame->Commands().Update(id); };

  // First opening: the help page over the whole view, "查看" checked, the extra controls hidden.
  SelectTab(frame, "配置");
  auto* view = qobject_cast<CUpdateFormView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Title(view) == kHelpTitle; }, 15000)) << Title(view);
  EXPECT_EQ(state(ID_SHOW_HELP).check, 1);
  EXPECT_TRUE(state(ID_GET_RESOURCE).enabled);
  EXPECT_EQ(state(ID_GET_RESOURCE).check, 0);
  EXPECT_FALSE(view->m_editUpper->isVisible());
  EXPECT_FALSE(view->m_editLower->isVisible());
  for (CTextProgressCtrl* bar : view->m_progress) EXPECT_FALSE(bar->isVisible());

  // The frame hides the panes after showing the view, and the browser keeps its size until
  // the help page is shown again a second later: from then on it covers the whole view, and
  // on screen the page's light background fills it (an unpainted web view is black).
  ASSERT_TRUE(RunUntil([&] { return !view->IsTimerRunning(CUpdateFormView::kHelpReloadTimer); }, 3000));
  QImage shot;
  int light = 0, all = 0;
  const auto pageFillsTheView = [&] {
    shot = frame->screen()->grabWindow(frame->winId()).toImage();
    const QRect area(view->mapTo(frame, QPoint(0, 0)), view->size());
    light = all = 0;
    for (int y = area.top(); y < area.bottom(); y += 8)
      for (int x = area.left(); x < area.right(); x += 8, ++all) light += qGray(shot.pixel(x, y)) > 230;
    return view->m_explorer->geometry() == view->rect() && light > all * 3 / 4;
  };
  const bool filled = RunUntil(pageFillsTheView, 5000);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/help-view.png");
  EXPECT_TRUE(filled) << light << " of " << all << " light";
  EXPECT_EQ(view->m_explorer->geometry(), view->rect());
  EXPECT_GT(view->width(), 1000);
  EXPECT_GT(view->height(), 300);

  // "资源" shows the page of the learning language.
  struct Case {
    const char* language;
    const char* path;
  };
  for (const Case& c : {Case{"0000", "/resource/eng_index.html"}, Case{"0100", "/resource/jp_index.html"}}) {
    SCOPED_TRACE(c.language);
    theApp.m_strLanguageCode = c.language;
    EXPECT_TRUE(frame->ExecuteCommand(ID_GET_RESOURCE));
    EXPECT_TRUE(RunUntil([&] { return Title(view) == c.path; }, 10000)) << Title(view);
    EXPECT_TRUE(site.Served(c.path));
    EXPECT_EQ(state(ID_GET_RESOURCE).check, 1);
    EXPECT_EQ(state(ID_SHOW_HELP).check, 0);
  }

  // Later openings of the tab keep the page last shown.
  SelectTab(frame, "主页");
  qmtest::ProcessEvents(200);
  SelectTab(frame, "配置");
  RunUntil([&] { return frame->GetActiveView() == view && Title(view) == "/resource/jp_index.html"; }, 5000);
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(Title(view), "/resource/jp_index.html");

  // "资源" within a second of "查看": the help page comes back, "资源" stays checked.
  EXPECT_TRUE(frame->ExecuteCommand(ID_SHOW_HELP));
  qmtest::ProcessEvents(200);
  EXPECT_TRUE(frame->ExecuteCommand(ID_GET_RESOURCE));
  ASSERT_TRUE(RunUntil([&] { return !view->IsTimerRunning(CUpdateFormView::kHelpReloadTimer); }, 3000));
  EXPECT_EQ(view->m_explorer->LastAddress(), theApp.m_strHelpHtml);
  EXPECT_TRUE(RunUntil([&] { return Title(view) == kHelpTitle; }, 10000)) << Title(view);
  EXPECT_EQ(state(ID_GET_RESOURCE).check, 1);

  // Without a learning language, or without a site, there is no resources page to offer.
  for (bool withSite : {true, false}) {
    SCOPED_TRACE(withSite);
    theApp.m_strLanguageCode = withSite ? "*********" : "0000";
    if (!withSite) qmtest::WriteHosts({});
    const platform::CmdUI ui = state(ID_GET_RESOURCE);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.check, 0);
    EXPECT_FALSE(frame->ExecuteCommand(ID_GET_RESOURCE));
  }
  theApp.ExitInstance();
}

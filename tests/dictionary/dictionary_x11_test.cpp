// The dictionary pane on a real X server with the shipped dictionaries: the reader's double
// click shows an entry, online pages come from a local server, links stay in the pane and a
// double click in the pane's page looks that word up.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <QWebEnginePage>
#include <memory>
#include <thread>

#include "app/command_ids.h"
#include "app/mainfrm.h"
#include "app/quillmere.h"
#include "common/page_text.h"
#include "common/test_support.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/minihtmldlg.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"

namespace {

// The visible text of the view's page once it holds `want` (empty after the wait).
std::string WaitForText(CExplorer1* view, const std::string& want, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  std::string text;
  while (clock.elapsed() < ms) {
    text = qmtest::PageText(view->page());
    if (platform::Contains(text, want)) return text;
    qmtest::ProcessEvents(100);
  }
  return text;
}

class DictionaryX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    server.Get("/s", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body>online:" + req.get_param_value("wd") + "</body></html>", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(theApp.InitInstance({}));
    frame = theApp.GetMainFrame();
    ASSERT_TRUE(frame);
    // The shipped dictionaries of the build.
    theApp.m_strDictEngDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictEng.script";
    theApp.m_strDictJpDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictJp.script";
    theApp.m_strLatinText = "true";
    pane = frame->m_wndDetailWordPane;
  }
  void TearDown() override {
    theApp.ExitInstance();
    server.stop();
    if (thread.joinable()) thread.join();
  }
  CExplorer1* View() const { return pane->m_wndWordOnlineView; }

  std::string home;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  CMainFrame* frame = nullptr;
  CDetailWordPane* pane = nullptr;
};

TEST_F(DictionaryX11, ReaderDoubleClickShowsTheEntryAndMissesGoOnline) {
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  readertest::ShowLesson(*reader, {{0, 1000, "She walked home.", ""}});
  qmtest::ProcessEvents(300);
  QTextEdit* edit = reader->findChild<QTextEdit*>();
  ASSERT_TRUE(edit);
  auto doubleClickAt = [&](int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPoint p = edit->cursorRect(c).center() + QPoint(2, 0);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  };
  doubleClickAt(5);  // "walked"
  std::string text = WaitForText(View(), "走");
  EXPECT_TRUE(platform::Contains(text, "walk")) << text;
  EXPECT_TRUE(platform::Contains(text, "走")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(theApp.m_strCurrentWord, "walk");

  qmtest::ProcessEvents(500);  // the pane has opened beside the reader
  doubleClickAt(12);  // "home" replaces it
  text = WaitForText(View(), "家");
  EXPECT_TRUE(platform::StartsWith(text, "home")) << text;

  // With the pointer resting on a word, the popup shows its page beside it.
  // The pointer is asked for where "She" is at that moment: the pane's opening moves the text.
  reader->SetCursorProvider([edit] {
    QTextCursor c(edit->document());
    c.setPosition(1);
    return edit->viewport()->mapToGlobal(edit->cursorRect(c).center());
  });
  reader->OnCommand(ID_CLICK_GETWORD);
  QElapsedTimer clock;
  clock.start();
  while (!theApp.m_dlgMiniHtml->isVisible() && clock.elapsed() < 5000) qmtest::ProcessEvents(50);
  ASSERT_TRUE(theApp.m_dlgMiniHtml->isVisible());
  text = WaitForText(theApp.m_dlgMiniHtml->m_wndBrowser, "她");
  EXPECT_TRUE(platform::StartsWith(text, "she")) << text;
  reader->OnCommand(ID_CLICK_GETWORD);
  theApp.m_strLookupHtmlOnly.clear();

  theApp.m_strLatinText.clear();
  pane->LookupWord("書く");
  text = WaitForText(View(), "かく");
  EXPECT_TRUE(platform::Contains(text, "【かく】")) << text;

  theApp.m_strLatinText = "true";
  pane->LookupWord("zqxv wq");
  text = WaitForText(View(), "online:");
  EXPECT_EQ(text, "online:zqxv wq");
}

TEST_F(DictionaryX11, LinksStayInThePaneAndADoubleClickLooksTheWordUp) {
  frame->ShowWordPane();
  frame->SetWordPaneSize(600);
  const std::string second = home + "second.html";
  qmtest::WriteFile(second, "<html><body>second page</body></html>");
  const std::string first = home + "first.html";
  qmtest::WriteFile(first,
                    "<html><body style='margin:0'><a target='_blank' href='second.html' "
                    "style='display:block;height:200px;font-size:40px'>open</a>"
                    "<p style='font-size:40px;margin:0'>study</p></body></html>");
  View()->Navigate(first);
  WaitForText(View(), "study");
  QWidget* proxy = View()->focusProxy();
  ASSERT_TRUE(proxy);
  // A double click on the word picks it up through the clipboard.
  // Through the window, as the X server delivers a real double click.
  QWindow* window = frame->window()->windowHandle();
  const QPoint at = proxy->mapTo(frame->window(), QPoint(40, 225));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
  QElapsedTimer clock;
  clock.start();
  while (theApp.m_arrLookupHistory.empty() && clock.elapsed() < 5000) qmtest::ProcessEvents(50);
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"study"});
  EXPECT_TRUE(platform::Contains(WaitForText(View(), "学习"), "学习"));

  View()->Navigate(first);
  WaitForText(View(), "open");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, View()->focusProxy()->mapTo(frame->window(), QPoint(40, 40)));
  EXPECT_EQ(WaitForText(View(), "second page"), "second page");
  EXPECT_TRUE(View()->url().toLocalFile().endsWith("second.html"));
}

}  // namespace

// The dictionary pane on a real X server with the shipped dictionaries: the reader's double
// click shows an entry (in a Japanese lesson too, where it picks the word out of the line),
// online pages come from a local server, links stay in the pane and a double click in the
// pane's page looks that word up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/mainfrm.h"
#include "app/program_x11.h"
#include "common/raw_responder.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/minihtmldlg.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/shared_gl.h"
#include "platform/text_codec.h"
#include "player/playerpane.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"

namespace {

// The visible text of the view's page once it holds `want` (the last text read after the wait).
std::string WaitForText(CExplorer1* view, const std::string& want, int ms = 15000) {
  return qmtest::WaitForPageText(view, want, ms);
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
    // A host whose answer is an error status, with a page of its own or none.
    server.Get("/e404/s", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>site says: no such word</body></html>", "text/html");
    });
    server.Get("/e500/s", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // A translator reads what to translate from the address's fragment, as it loads.
    server.Get("/tr/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><script>document.body.textContent = 'translator:' + "
                      "decodeURIComponent(location.hash.slice(1));</script></body></html>",
                      "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(theApp.InitInstance({}));
    frame = GetMainFrame();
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
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_dlgMiniHtml->isVisible(); }, 5000));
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

  // Without an online dictionary a miss says so, after a word that was found.
  qmtest::WriteHosts({});
  pane->LookupWord("home");
  WaitForText(View(), "家");
  pane->LookupWord("zqxv");
  text = WaitForText(View(), "没有找到");
  EXPECT_TRUE(platform::Contains(text, "没有找到“zqxv”")) << text;
  EXPECT_FALSE(platform::Contains(text, "家")) << text;
}

// The first page the dictionary pane shows. Without a GPU web views draw in software, and the
// frame stays composed in plain memory through the look-up. With one, the frame takes its
// switch to GL composition before a double click's look-up (instead of when the pane's view
// first shows); once, and the pane stays as it was.
// The pane keeps its start page, the word page, for its first showing. The look-up that opens
// it shows its own answer there, not the word page as another look-up has rewritten it in the
// meantime (the pop-up's, the vocabulary manager's): a phrase the dictionary lacks is said to
// be missing, not shown with another word's entry under it.
TEST_F(DictionaryX11, TheLookUpThatFirstOpensThePaneShowsItsOwnAnswer) {
  qmtest::WriteHosts({});  // no online dictionary: a miss says so
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  readertest::ShowLesson(*reader, {{0, 1000, "She walked home.", ""}, {1000, 2000, "Visitors walk along the wall.", ""}});
  // The word page for "she", written as the pop-up writes it: the pane stays closed.
  theApp.m_strLookupHtmlOnly = "true";
  ASSERT_TRUE(frame->LookupWord("she"));
  theApp.m_strLookupHtmlOnly.clear();
  ASSERT_TRUE(pane->isHidden());

  // "Visitors walk" selected and looked up from the reader's menu.
  const int at = static_cast<int>(reader->TextControl()->toPlainText().indexOf(QStringLiteral("Visitors walk")));
  reader->Select(at, at + 13);
  ASSERT_TRUE(reader->OnCommand(ID_LOCAL_DICTIONARY));
  qmtest::ProcessEvents();
  const std::string text = WaitForText(View(), "Visitors walk");
  EXPECT_TRUE(platform::Contains(text, "没有找到“Visitors walk”")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(pane->m_wndWordCombo->currentText(), QStringLiteral("Visitors walk"));
  // Nothing covers the answer once it shows.
  EXPECT_FALSE(qmtest::RunUntil([&] { return View()->LocationURL() == theApp.m_strWordHtmlFile; }, 1000))
      << "the word page covered the answer: " << qmtest::PageText(View(), 5000);
}

TEST_F(DictionaryX11, TheFirstLookUpLeavesTheFrameInPlainMemoryOrSwitchesItBefore) {
  ASSERT_TRUE(pane->isHidden());
  qmtest::ProcessEvents(100);
  ASSERT_NE(frame->windowHandle()->surfaceType(), QSurface::OpenGLSurface);
  const auto expected = platform::IsSoftwareWebRendering() ? QSurface::RasterSurface : QSurface::OpenGLSurface;
  auto probes = [&] { return frame->findChildren<QQuickWidget*>(Qt::FindDirectChildrenOnly).size(); };
  frame->PrepareWordPane();
  EXPECT_EQ(frame->windowHandle()->surfaceType(), expected);
  EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(qmtest::RunUntil([&] { return probes() == 0; }, 5000));
  frame->PrepareWordPane();
  EXPECT_EQ(probes(), 0);
  pane->LookupWord("walked");
  const std::string text = WaitForText(View(), "走");
  EXPECT_TRUE(platform::Contains(text, "walk")) << text;
  EXPECT_EQ(frame->windowHandle()->surfaceType(), expected);
}

// The pop-up after a word it found: a word the dictionary lacks shows its online page, or
// says that it was not found when no online dictionary is set; never the last word's entry.
TEST_F(DictionaryX11, HoverPopupOnAMissShowsTheOnlinePageOrSaysNotFound) {
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  frame->SwitchView(IDV_READER);
  readertest::ShowLesson(*reader, {{0, 1000, "She saw zqxv today.", ""}});
  qmtest::ProcessEvents(300);
  QTextEdit* edit = reader->TextControl();
  CExplorer1* popup = theApp.m_dlgMiniHtml->m_wndBrowser;
  auto hoverAt = [&](int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPoint global = edit->viewport()->mapToGlobal(edit->cursorRect(c).center() + QPoint(2, 0));
    reader->SetCursorProvider([global] { return global; });
    reader->m_nIdleTicks = 1;
    reader->m_bHoverPopupShown = 0;
    reader->OnTimer(1200);
  };
  reader->OnCommand(ID_CLICK_GETWORD);
  struct Row {
    const char* name;
    bool onlineHost;
    const char* shown;
  } rows[] = {{"no online dictionary", false, "没有找到“zqxv”"}, {"online dictionary", true, "online:zqxv"}};
  for (const Row& row : rows) {
    qmtest::WriteHosts(row.onlineHost ? std::map<std::string, std::string>{
                                            {"EnglishDictHost", "http://127.0.0.1:" + std::to_string(port)}}
                                      : std::map<std::string, std::string>{});
    hoverAt(1);  // "She", in the dictionary
    ASSERT_TRUE(theApp.m_dlgMiniHtml->isVisible()) << row.name;
    std::string text = WaitForText(popup, "她");
    ASSERT_TRUE(platform::Contains(text, "她")) << row.name << ": " << text;
    if (&row == &rows[0]) {
      // The buttons sit on the pop-up's own opaque row, which never takes the reader's
      // colour: the reader does not seem to show through between them. The pointer rests in
      // the pop-up, which keeps it open.
      CMiniHtmlDlg* dlg = theApp.m_dlgMiniHtml;
      const QPoint inside = dlg->mapToGlobal(QPoint(250, 200));
      reader->SetCursorProvider([inside] { return inside; });
      qmtest::ProcessEvents(500);
      ASSERT_TRUE(dlg->isVisible());
      const QImage shot = qmtest::GrabScreenArea(dlg);
      if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/hover-pop-up.png");
      const QRgb readerBack = edit->viewport()->palette().color(edit->viewport()->backgroundRole()).rgb();
      const QRgb own = dlg->m_wndButtonRow->palette().color(QPalette::Button).rgb();
      ASSERT_NE(own, readerBack);
      int others = 0;
      for (int y = 0; y < 25; ++y)
        for (int x = 110; x < 470; ++x) others += shot.pixel(x, y) != own;
      EXPECT_EQ(others, 0) << std::hex << shot.pixel(200, 12) << " " << own << " " << readerBack;
    }
    hoverAt(9);  // "zqxv", missing
    text = WaitForText(popup, row.shown);
    EXPECT_TRUE(platform::Contains(text, row.shown)) << row.name << ": " << text;
    EXPECT_FALSE(platform::Contains(text, "她")) << row.name << ": " << text;
  }
  reader->OnCommand(ID_CLICK_GETWORD);
  theApp.m_strLookupHtmlOnly.clear();
}

// An online page says at once that it is on its way, in place of the page before, however
// long the host takes; one that cannot come says so in Chinese. The translators ask their
// page every time, the first one after a dictionary page too, and again for new text.
TEST_F(DictionaryX11, OnlinePagesSayTheyAreComingOrWhyNotAndTranslatorsAreAlwaysAsked) {
  const std::string online = "http://127.0.0.1:" + std::to_string(port);
  std::atomic<bool> released{false};
  qmtest::RawResponder stalling([&](int fd, int) {
    // The request read, nothing is answered until the client hangs up or the test ends.
    while (!released) {
      pollfd p{fd, POLLIN, 0};
      char c;
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, &c, 1, 0) <= 0) return;
    }
  });
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release{released};
  int closed = 0;
  ::close(qmtest::ListenOnLoopback(&closed));
  const std::string down = "http://127.0.0.1:" + std::to_string(closed);

  pane->LookupWord("zqxv");
  std::string text = WaitForText(View(), "online:zqxv");
  ASSERT_EQ(text, "online:zqxv");

  qmtest::WriteHosts({{"EnglishDictHost", stalling.Url("")}});
  pane->LookupWord("qzvx");
  text = WaitForText(View(), "正在查询……");
  EXPECT_EQ(text, "正在查询……");
  EXPECT_TRUE(qmtest::RunUntil([&] { return stalling.Requests() == 1; }, 10000));
  EXPECT_EQ(qmtest::PageText(View()), "正在查询……");  // still waiting: the page before never came back

  // Hosts that cannot give the page: the pane says so in Chinese, and where; a site's own
  // page with an error status stays as the site wrote it.
  const struct {
    std::string host;
    const char* shown;
    bool ours;
  } failures[] = {{down, "网站服务器拒绝连接", true},
                  {online + "/e500", "网站服务器出错（HTTP 500）", true},
                  {online + "/e404", "site says: no such word", false}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.host);
    qmtest::WriteHosts({{"EnglishDictHost", f.host}});
    pane->LookupWord("vxqz");
    text = WaitForText(View(), f.shown);
    EXPECT_TRUE(platform::Contains(text, f.shown)) << text;
    EXPECT_EQ(platform::Contains(text, "查询失败"), f.ours) << text;
    EXPECT_EQ(platform::Contains(text, f.host + "/s?wd=vxqz"), f.ours) << text;
  }

  // The translators, from the reader's menu, after a dictionary page.
  qmtest::WriteHosts({{"EnglishDictHost", online}, {"Translator1Host", online + "/tr"}});
  pane->LookupWord("zqxv");
  ASSERT_EQ(WaitForText(View(), "online:zqxv"), "online:zqxv");
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  readertest::ShowLesson(*reader, {{0, 1000, "The cat sat. A dog ran.", ""}});
  for (const char* phrase : {"The cat", "A dog"}) {
    const int at = static_cast<int>(reader->TextControl()->toPlainText().indexOf(QString::fromUtf8(phrase)));
    reader->Select(at, at + static_cast<int>(std::strlen(phrase)));
    ASSERT_TRUE(reader->OnCommand(ID_TRANSLATE_BAIDU));
    const std::string want = std::string("translator:auto2auto|") + phrase;
    EXPECT_EQ(WaitForText(View(), want), want);
  }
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
  qmtest::RunUntil([] { return !theApp.m_arrLookupHistory.empty(); }, 5000);
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"study"});
  EXPECT_TRUE(platform::Contains(WaitForText(View(), "学习"), "学习"));

  View()->Navigate(first);
  WaitForText(View(), "open");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, View()->focusProxy()->mapTo(frame->window(), QPoint(40, 40)));
  EXPECT_EQ(WaitForText(View(), "second page"), "second page");
  EXPECT_TRUE(View()->url().toLocalFile().endsWith("second.html"));
}

// A Japanese lesson in the whole program: a double click on a word of the reader's text
// selects that word, not the line, and the pane shows its entry from the shipped Japanese
// dictionary.
TEST(JapaneseLookUpOnX11, DoubleClickOnAWordShowsItsEntry) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  theApp.m_strLanguageCode = "0100";  // what ./run.sh --japanese installs
  theApp.m_strLatinText.clear();
  theApp.m_strDictJpDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictJp.script";
  qmtest::ProcessEvents(300);

  // A long video: the list would play a short one again and again, and each new round drops
  // a look-up still to come.
  const std::string media = home + "media/lesson.mkv";
  ASSERT_FALSE(qmtest::GetLongTestMedia().empty());
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetLongTestMedia()));
  qmtest::WriteFile(home + "media/lesson.srt",
                    "1\n00:00:00,000 --> 00:01:00,000\n私は学生です。\n我是学生。\n\n"
                    "2\n00:01:00,000 --> 00:02:00,000\n昨日ご飯を食べました。\n昨天吃了饭。\n\n");
  frame->OnDropFiles({media});
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->LessonStarting(); }, 15000));
  ASSERT_EQ(theApp.m_nLineCount, 2);
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  QTextEdit* edit = reader->TextControl();
  auto* pane = frame->m_wndDetailWordPane;

  // A double click in the middle of a character, as a learner's pointer lands.
  auto doubleClickOn = [&](const QString& word, int offset) {
    const int at = static_cast<int>(edit->toPlainText().indexOf(word));
    EXPECT_GE(at, 0) << word.toStdString();
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, qmtest::MiddleOfCharacter(edit, at + offset));
  };

  doubleClickOn(QStringLiteral("学生"), 1);
  EXPECT_EQ(reader->SelectedText(), "学生");
  std::string text = WaitForText(pane->m_wndWordOnlineView, "がくせい");
  EXPECT_TRUE(platform::Contains(text, "【がくせい】")) << text;
  EXPECT_TRUE(platform::Contains(text, "student")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(theApp.m_strCurrentWord, "学生");

  // An inflected verb: the text as it stands is selected, its dictionary form is shown.
  qmtest::ProcessEvents(500);
  doubleClickOn(QStringLiteral("食べました"), 2);
  EXPECT_EQ(reader->SelectedText(), "食べました");
  text = WaitForText(pane->m_wndWordOnlineView, "たべる");
  EXPECT_TRUE(platform::Contains(text, "【たべる】")) << text;
  EXPECT_EQ(theApp.m_strCurrentWord, "食べる");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/japanese-look-up.png");

  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

}  // namespace

// A web view asks the web library for its page when it is first given something to show. What
// it is given before the library has loaded shows once it has; a library that cannot be
// loaded is said in the view and once to the learner, and nothing breaks.
#include <gtest/gtest.h>

#include <QLabel>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/text_codec.h"
#include "platform/web_library.h"

// Each test has a library object of its own over the built library, so that it starts with
// the library not loaded whatever ran before in this process.
TEST(WebView, WhatIsGivenBeforeTheLibraryIsLoadedShowsOnceItIs) {
  platform::WebLibrary library(platform::WebLibrary::Program().Path());
  CExplorer1 view;
  view.SetWebLibrary(&library);
  view.resize(400, 300);
  view.show();
  qmtest::ProcessEvents(20);
  EXPECT_FALSE(view.HasPage()) << "a view given nothing to show asks for no page";

  QStringList console;
  QObject::connect(&view, &CExplorer1::consoleMessage, [&](const QString& m) { console << m; });
  int completed = 0;
  QObject::connect(&view, &CExplorer1::documentComplete, [&](bool ok) { completed += ok ? 1 : 0; });
  view.AddDocumentScript("qm-test", "console.log('ready ' + document.body.innerText.trim());");
  view.setHtml("<html><body>first</body></html>");
  const QUrl address = QUrl::fromLocalFile("/nonexistent/given.html");
  view.Navigate(address.toLocalFile().toStdString());
  view.setHtml("<html><body>the last one given</body></html>");
  // The library loads on a worker: the view waits for it, and says so.
  EXPECT_TRUE(view.HasPage());
  EXPECT_FALSE(view.HasView());
  EXPECT_EQ(view.NoticeText(), QStringLiteral("正在打开网页……"));
  EXPECT_TRUE(view.title().isEmpty());

  ASSERT_TRUE(qmtest::RunUntil([&] { return completed > 0; }, 60000)) << library.Problem();
  EXPECT_TRUE(view.HasView());
  EXPECT_TRUE(view.NoticeText().isEmpty());
  EXPECT_EQ(view.findChild<QLabel*>(), nullptr);
  // Only the last thing given shows, with the script given before it.
  const std::string text = qmtest::PageText(&view);
  EXPECT_NE(text.find("the last one given"), std::string::npos) << text;
  EXPECT_EQ(text.find("first"), std::string::npos) << text;
  EXPECT_TRUE(qmtest::RunUntil([&] { return console.contains("ready the last one given"); }, 10000)) << console.join('|').toStdString();
  EXPECT_EQ(completed, 1);
  EXPECT_NE(view.focusProxy(), nullptr) << "the page's input widget takes the view's focus";

  // From now on what is given goes to the page at once.
  view.setHtml("<html><body>later</body></html>");
  EXPECT_TRUE(qmtest::RunUntil([&] { return qmtest::PageText(&view, 1000).find("later") != std::string::npos; }, 20000));
}

TEST(WebView, ALibraryThatCannotBeLoadedIsSaidInTheViewAndOnceToTheLearner) {
  qmtest::ResetApp();
  const std::string dir = qmtest::MakeTempDir("brokenweb");
  qmtest::WriteFile(dir + "libquillmere_web.so", "not a library\n");
  platform::WebLibrary broken(dir + "libquillmere_web.so");
  CExplorer1 first, second;
  for (CExplorer1* v : {&first, &second}) {
    v->SetWebLibrary(&broken);
    v->resize(400, 300);
    v->show();
  }
  first.setHtml("<html><body>never shown</body></html>");
  ASSERT_TRUE(qmtest::RunUntil([&] { return broken.HasFailed(); }, 60000));
  qmtest::ProcessEvents(20);
  EXPECT_FALSE(first.HasView());
  EXPECT_TRUE(first.NoticeText().contains(QStringLiteral("网页组件无法载入"))) << first.NoticeText().toStdString();
  EXPECT_TRUE(first.NoticeText().contains(QString::fromStdString(broken.Path())));
  EXPECT_EQ(theApp.m_strMsgText, broken.Problem());
  EXPECT_EQ(theApp.m_nMsgKind, 1);

  // Another view says so at once, and the learner is not told again; what needs a page does
  // nothing without one.
  theApp.m_strMsgText.clear();
  second.Navigate("/nonexistent/page.html");
  EXPECT_EQ(second.NoticeText(), first.NoticeText());
  EXPECT_TRUE(theApp.m_strMsgText.empty());
  second.GoBack();
  second.Refresh();
  second.Copy();
  second.RunJavaScript("1");
  EXPECT_EQ(qmtest::PageText(&second, 100), "");
  EXPECT_EQ(second.LocationURL(), "/nonexistent/page.html");
}

// A view that may stand a page in (the dictionary pane's) shows a page of the program's own at
// once in a plain text view, before the web engine has started, decoded as the page says; the
// web page asked for once that is drawn takes its place when it has loaded, for good. The
// engine's start on the UI thread (in steps of their own) waits till the entry is drawn.
TEST(WebView, AnEntryShowsAtOnceAndThePageTakesItsPlaceOnceLoaded) {
  const std::string dir = qmtest::MakeTempDir("standin");
  const std::string entry = dir + "entry.html";
  // A Japanese entry's page is written in GB2312, as its charset says.
  qmtest::WriteFile(entry, platform::Utf8ToGb18030("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                                   "charset=GB2312\" /></head><body><b>書く</b><br>写；书写</body></html>"));
  platform::WebLibrary library(platform::WebLibrary::Program().Path());
  CExplorer1 view;
  view.SetWebLibrary(&library);
  view.SetPlainStandIn(true);
  view.resize(400, 300);
  view.show();
  int shown = 0, completed = 0;
  bool pageWhenShown = true;
  QObject::connect(&view, &CExplorer1::contentShown, [&] {
    if (++shown == 1) pageWhenShown = view.HasView();
  });
  QObject::connect(&view, &CExplorer1::documentComplete, [&](bool) { ++completed; });
  // As after a double click: the engine's start waits till the entry has been drawn.
  library.HoldStepsFor(600000);
  library.Start();
  view.Navigate(entry);
  EXPECT_TRUE(view.ShowsStandIn());
  EXPECT_EQ(view.StandInText(), QStringLiteral("書く\n写；书写"));
  EXPECT_TRUE(view.NoticeText().isEmpty());
  ASSERT_TRUE(qmtest::RunUntil([&] { return shown == 1; }, 10000));
  EXPECT_FALSE(pageWhenShown) << "the stand-in's entry is there before the page";

  ASSERT_TRUE(qmtest::RunUntil([&] { return completed > 0; }, 60000)) << library.Problem();
  EXPECT_TRUE(view.HasView());
  EXPECT_FALSE(view.ShowsStandIn());
  EXPECT_NE(qmtest::PageText(&view).find("写；书写"), std::string::npos);
  std::vector<std::string> steps;
  for (const auto& [step, ms] : library.StartSteps()) steps.push_back(step);
  EXPECT_EQ(steps, (std::vector<std::string>{"library", "entry", "GL context", "engine"}));

  // From now on the page shows what the view is given.
  view.setHtml("<html><body>later</body></html>");
  EXPECT_FALSE(view.ShowsStandIn());
  EXPECT_TRUE(qmtest::RunUntil([&] { return qmtest::PageText(&view, 1000).find("later") != std::string::npos; }, 20000));
}

// Without the web library the stand-in still shows the program's own pages; what it cannot
// show (an address on the net) takes it away, and the view says why it stays blank.
TEST(WebView, TheStandInShowsOnlyTheProgramsOwnPages) {
  const std::string dir = qmtest::MakeTempDir("standin-broken");
  qmtest::WriteFile(dir + "libquillmere_web.so", "not a library\n");
  qmtest::WriteFile(dir + "entry.html", "<html><body><b>walk</b><br>走<img src=\"" + dir + "entry.html\"></body></html>");
  platform::WebLibrary broken(dir + "libquillmere_web.so");
  CExplorer1 view;
  view.SetWebLibrary(&broken);
  view.SetPlainStandIn(true);
  view.resize(400, 300);
  view.show();
  view.Navigate(dir + "entry.html");
  ASSERT_TRUE(qmtest::RunUntil([&] { return broken.HasFailed(); }, 60000));
  qmtest::ProcessEvents(20);
  EXPECT_EQ(view.StandInText().trimmed().left(6), QStringLiteral("walk\n走"));
  view.Navigate("http://127.0.0.1:9/entry");
  EXPECT_FALSE(view.ShowsStandIn());
  EXPECT_TRUE(view.NoticeText().contains(QStringLiteral("网页组件无法载入"))) << view.NoticeText().toStdString();
  // Nor one it cannot read.
  view.Navigate("/nonexistent/entry.html");
  EXPECT_FALSE(view.ShowsStandIn());
}

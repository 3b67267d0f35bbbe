// The link-click listener on a real page: a click inside a link gives the link's text.
#include <gtest/gtest.h>

#include <QTest>

#include "common/test_support.h"
#include "dictionary/dormantviews.h"
#include "dictionary/explorer1.h"

TEST(DormantViewsX11, ClickInsideALinkGivesItsText) {
  const std::string dir = qmtest::MakeTempDir("links");
  qmtest::WriteFile(dir + "page.html",
                    "<html><body style='margin:0'><a href='#x' id='l' style='font-size:40px'>"
                    "<b id='inner'>decide</b> now</a><p id='plain' style='font-size:40px'>plain</p></body></html>");
  CExplorer1 browser;
  browser.resize(600, 400);
  browser.show();
  SDocEvtHandler handler;
  handler.Attach(&browser);
  bool loaded = false;
  QObject::connect(&browser, &CExplorer1::documentComplete, [&](bool ok) { loaded = ok; });
  browser.Navigate(dir + "page.html");
  ASSERT_TRUE(qmtest::RunUntil([&] { return loaded; }));
  // Clicks on the bold text inside the link, then outside any link.
  auto clickOn = [&](const char* id) {
    handler.m_strLinkText = "unset";
    browser.RunJavaScript(QString("document.getElementById('%1').click();").arg(id));
    qmtest::RunUntil([&] { return handler.m_strLinkText != "unset"; }, 10000);
    return handler.m_strLinkText;
  };
  EXPECT_EQ(clickOn("inner"), "decide now");
  EXPECT_EQ(clickOn("plain"), "");
}

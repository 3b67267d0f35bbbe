// The status bar's text panes: sized once for what they show, never cut.
#include <gtest/gtest.h>

#include <QFont>
#include <QWidget>

#include "platform/statusbar.h"

using platform::StatusBar;

// A pane is fitted once for each shape of text it shows (its digits as the widest one): the
// time and the sentence counter, whose digits change every second, fit every text of a shape
// at its first one. A new font fits the pane anew.
TEST(StatusBar, APaneFitsEveryTextOfAShapeAndRefitsForANewFont) {
  StatusBar bar;
  bar.AddStaticPane(1, "", false);
  QWidget* pane = bar.Element(1);
  bar.SetText(1, "第9句/共120句");
  const int width = pane->width();
  for (const char* text : {"第1句/共120句", "第4句/共111句", "第8句/共999句"}) {
    bar.SetText(1, text);
    EXPECT_EQ(pane->width(), width) << text;
    EXPECT_GE(pane->width(), pane->sizeHint().width()) << text;
  }
  bar.SetText(1, "第10句/共120句");  // a longer shape
  EXPECT_GE(pane->width(), pane->sizeHint().width());
  EXPECT_GT(pane->width(), width);

  QFont big = pane->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  pane->setFont(big);
  bar.SetText(1, "第11句/共120句");  // the shape fitted before, in the bigger font
  EXPECT_GE(pane->width(), pane->sizeHint().width());
}

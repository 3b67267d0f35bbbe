// The frame on a laptop's screen: beside the player pane at half the frame, the reader's text
// keeps three fifths of the reader at 1366 and 1024 pixels (or the share a learner's drag of
// the dictionary pane left it, where that is less), whatever width the pane was dragged to in
// a wider reader before, and a look-up moves no word.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QSettings>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "hub_support.h"
#include "subtitles/anchored_text_edit.h"

TEST(FrameOnALaptop, TheReaderKeepsThreeFifthsForItsTextBesideThePlayerAndALookUpMovesNoWord) {
  struct Case {
    const char* name;
    int width, height;
    double dragged;    // the dictionary pane's share of the frame kept from an earlier run; 0: none
    double textShare;  // the share of the reader the drag left its text; 0: none kept
  };
  const Case cases[] = {
      {"1366 x 768", 1366, 768, 0, 0},
      {"1366 x 768, dragged to a quarter by an earlier version", 1366, 768, 0.25, 0},
      {"1366 x 768, dragged to 27 % beside nothing on a wide screen (the text kept 71 %)", 1366, 768, 0.27, 0.71},
      {"1366 x 768, dragged to 27 % beside the player (the text kept 45 %)", 1366, 768, 0.27, 0.45},
      {"1024 x 768", 1024, 768, 0, 0},
      {"1024 x 768, dragged to a third by an earlier version", 1024, 768, 0.34, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ResetApp();
    qmtest::UseFreshProgramFolder();
    if (c.dragged > 0) theApp.Profile().setValue("Frame/DictionaryPaneShare", c.dragged);
    if (c.textShare > 0) theApp.Profile().setValue("Frame/DictionaryPaneTextShare", c.textShare);
    hubtest::ScriptedPlayer player;
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->SetPlayer(&player);
    theApp.m_nScreenCx = c.width;
    theApp.m_bSubtitlesLoaded = 1;
    theApp.m_strMediaFile = "/lesson.mp4";
    theApp.m_strDataFile = "/lesson.script";
    frame->resize(c.width, c.height);
    frame->show();
    ASSERT_TRUE(qmtest::RunUntil([&] { return frame->width() == c.width; }, 5000)) << frame->width();
    // Past the frame's start-up step, as a lesson opened by a learner is.
    ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strStartupDone == "true"; }, 5000));
    QDockWidget* playerPane = frame->m_wndPlayerPaneDock;
    CDetailWordPane* dict = frame->m_wndDetailWordPane;
    frame->OnShowPlayerPane();
    ASSERT_TRUE(qmtest::RunUntil([&] { return std::abs(playerPane->width() - c.width / 2) <= 8; }, 5000))
        << playerPane->width();
    auto* edit = frame->GetActiveView()->findChild<AnchoredTextEdit*>();
    ASSERT_NE(edit, nullptr);
    const auto placeOfAll = [&] {
      return std::vector<int>{playerPane->width(), frame->centralWidget()->geometry().left(),
                              edit->viewport()->mapToGlobal(QPoint(0, 0)).x(), edit->Band(), edit->WrapWidth()};
    };
    ASSERT_TRUE(qmtest::RunUntilSteady(placeOfAll));
    const int reader = frame->centralWidget()->width();
    const int wrap = edit->WrapWidth();
    const int band = edit->Band();
    const int left = edit->viewport()->mapToGlobal(QPoint(0, 0)).x();
    const int playerWidth = playerPane->width();
    EXPECT_GT(band, 0);
    // Three fifths, or the share the learner's drag left the text where that is less.
    const double least = c.textShare > 0 ? std::min(c.textShare, 0.6) : 0.6;
    EXPECT_GE(wrap + 1, least * reader) << "the text keeps " << wrap << " px of a " << reader
                                        << " px reader beside a band of " << band;
    if (c.textShare > 0 && c.textShare < 0.6) EXPECT_LE(wrap, 0.6 * reader) << "the learner's drag was forgotten";

    // The reader's look-up: the pane takes the band's place, and the text stays.
    frame->DockWordPane();
    frame->SetWordPaneSize(frame->WordPaneOpenWidth());
    frame->ShowWordPane();
    const int separator = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame.get());
    EXPECT_TRUE(qmtest::RunUntil([&] { return dict->width() == band - separator; }, 5000))
        << dict->width() << " for a band of " << band;
    EXPECT_TRUE(qmtest::RunUntilSteady(placeOfAll));
    EXPECT_EQ(edit->WrapWidth(), wrap);
    EXPECT_EQ(edit->viewport()->mapToGlobal(QPoint(0, 0)).x(), left);
    EXPECT_EQ(playerPane->width(), playerWidth);
    // The hidden playlist pane sized to the screen (as the start-up step and "播放列表" do)
    // leaves the dictionary pane across the reader as it is.
    const int dictWidth = dict->width();
    frame->SetPlayListPaneSize(c.width);
    EXPECT_TRUE(qmtest::RunUntilSteady(placeOfAll));
    EXPECT_EQ(dict->width(), dictWidth);
    EXPECT_EQ(edit->WrapWidth(), wrap);
    frame.reset();
  }
}

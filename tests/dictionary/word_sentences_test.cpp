// Example sentences in the view and their playback in the second player window, with the
// real engine (null sound device) on a media made by ffmpeg.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>
#include <utility>

#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/wordmanagementview.h"
#include "platform/database.h"
#include "player/media_fixture.h"
#include "player/purewmpdialog.h"

namespace {

class SentenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qmtest::GetTestMedia().ok) << "ffmpeg could not make the test media";
    qmtest::ResetApp();
    CVlcPlayer::ProcessOptions() = qmtest::kQuietEngine;
    const std::string home = qmtest::UseFreshProgramFolder();
    CreatePureWmpDialog();
    theApp.m_strAppDir = home;
    theApp.m_strLatinText = "true";
    theApp.m_nLeadMargin = 50;
    theApp.m_strMediaFile = qmtest::GetTestMedia().video;  // 4 s
    theApp.m_strDataFile = home + "unit.script";
    {
      auto db = platform::Database::Open(theApp.m_strDataFile, platform::DbOpen::ReadWriteCreate);
      ASSERT_TRUE(db->ExecScript("create table wordlist(stroriginalword text, occ text);"));
      ASSERT_TRUE(db->Exec("insert into wordlist values('go', ?);", {std::string("(go:0:2)(go:2:0)(go:9:0)(go:1:")}));
    }
    theApp.m_arrForeignLines = {"I go home.", "Stay here.", "go now."};
    // As the course database's reader keeps them: the list's positions count these bytes.
    theApp.m_arrForeignStored = theApp.m_arrForeignLines;
    theApp.m_arrChineseLines = {"我回家", "待着", "现在走"};
    theApp.m_aLines.resize(3);
    const int times[3][2] = {{500, 1000}, {1200, 1600}, {2000, 3900}};
    for (int i = 0; i < 3; ++i) {
      theApp.m_aLines[i].starttime = times[i][0];
      theApp.m_aLines[i].endtime = times[i][1];
    }
    view = std::make_unique<CWordManagementView>();
    view->resize(1000, 700);
  }
  void TearDown() override {
    view.reset();
    if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Stop();
    DestroyPureWmpDialog();
    CVlcPlayer::ProcessOptions().clear();
  }
  // Runs the event loop until `done` or the (scaled) limit.
  static bool RunUntil(const std::function<bool()>& done) { return qmtest::RunUntil(done, 30000); }
  std::unique_ptr<CWordManagementView> view;
};

}  // namespace

TEST_F(SentenceTest, ListedNumberedAndMarked) {
  view->ShowExampleSentences("go");
  ASSERT_EQ(view->m_nSentCount, 2);  // the line index 9 is outside; the unclosed entry ends the list
  EXPECT_EQ(view->m_wndSentenceList->toPlainText().toStdString(), "1.I go home. \n2.go now. \n");
  EXPECT_EQ(view->m_aWordSpans[0], std::make_pair(4, 6));
  EXPECT_EQ(view->m_aSentenceLines[1], std::make_pair(2, 2));
  QTextCursor c(view->m_wndSentenceList->document());
  c.setPosition(5);
  EXPECT_EQ(c.charFormat().background().color(), QColor(0x2E, 0x8B, 0x57));

  // Clicks are tested in the list's own coordinates: its numbers (left 150 px) choose
  // nothing, its right edge does.
  view->m_wndSentenceList->resize(820, 193);
  view->OnSentenceListClick(QPoint(100, 5));
  EXPECT_EQ(view->m_wndSentenceLine->toPlainText().toStdString(), "");
  view->OnSentenceListClick(QPoint(view->m_wndSentenceList->viewport()->width() - 10, 5));
  EXPECT_EQ(view->m_wndSentenceLine->toPlainText().toStdString(), "1.I go home. \n我回家 ");
  view->m_wndSentenceLine->clear();
  QTextDocument* doc = view->m_wndSentenceList->document();
  const int y = static_cast<int>(doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(1)).center().y());
  view->OnSentenceListClick(QPoint(view->m_wndSentenceList->viewport()->width() - 10, y));
  EXPECT_EQ(view->m_nSentence, 1);

  // Media missing: nothing is listed.
  theApp.m_strMediaFile += ".gone";
  view->ShowExampleSentences("go");
  EXPECT_EQ(view->m_nSentCount, 0);
}

TEST_F(SentenceTest, AClickPlaysItsSpanFromItsStart) {
  // A media that goes on well past the span: only the span's end may stop it.
  theApp.m_strMediaFile = qmtest::GetLongTestMedia();
  ASSERT_FALSE(theApp.m_strMediaFile.empty()) << "ffmpeg could not make the long test media";
  view->ShowExampleSentences("go");
  view->ChooseSentence(3);
  EXPECT_EQ(view->m_wndSentenceLine->toPlainText().toStdString(), "1.I go home. \n我回家 ");
  EXPECT_EQ(view->m_llPlayStart, 250);
  EXPECT_EQ(view->m_llPlayEnd, 1250);
  ASSERT_TRUE(view->IsTimerRunning(100));
  CVlcPlayer& player = theApp.m_pPureWmpDlg->m_player;
  long long firstSeen = -1;
  // The times the span's ticks read: the one before the last must still be inside the span,
  // however late a slow machine runs them.
  long long last = view->m_llNow, beforeLast = -1;
  ASSERT_TRUE(RunUntil([&] {
    if (firstSeen < 0 && player.GetState() == kVlcPlaying && !view->m_bSeekPending) firstSeen = player.GetTime();
    if (view->m_llNow != last) beforeLast = std::exchange(last, view->m_llNow);
    return !view->IsTimerRunning(100);
  })) << "the span did not end; the player is at " << player.GetTime();
  EXPECT_GE(firstSeen, 200);
  EXPECT_GT(view->m_llNow, 1250);
  EXPECT_LE(beforeLast, 1250) << "the span played on past its end for more than one tick";
  EXPECT_NE(player.GetState(), kVlcPlaying);
}

TEST_F(SentenceTest, AutoplayPlaysEachOnceAndAMediaEndEndsTheLastSpan) {
  view->ShowExampleSentences("go");
  view->OnPlayexamplesentence();
  EXPECT_EQ(theApp.m_strAutoPlayExample, "true");
  std::vector<int> played;
  ASSERT_TRUE(RunUntil([&] {
    if (view->IsTimerRunning(500) && (played.empty() || played.back() != view->m_nSentence))
      played.push_back(view->m_nSentence);
    return view->m_nSentence == 2 && !view->IsTimerRunning(400) && !view->IsTimerRunning(500);
  }));
  EXPECT_EQ(played, (std::vector<int>{0, 1}));
  // The last span reaches past the media's end (4150 ms of 4000): the end of the media ends it.
  EXPECT_EQ(view->m_llPlayEnd, 4150);
}

TEST_F(SentenceTest, TalkOfASentence) {
  view->ShowExampleSentences("go");
  view->m_nSentence = 0;
  view->OnPlayTalk();  // no media beside unit.script
  EXPECT_EQ(theApp.m_strMsgText, "视频文件不存在！");
  theApp.m_strMsgText.clear();
  view->m_nSentence = 2;  // one past the last, as autoplay leaves it
  view->OnPlayTalk();
  EXPECT_EQ(theApp.m_strMsgText, "");
  theApp.m_strCourseType = "talk";
  EXPECT_EQ(view->RightClickMenus(true) & 1, 0);
  view->m_nSentence = 1;
  EXPECT_EQ(view->RightClickMenus(true) & 1, 1);
}

TEST_F(SentenceTest, PlayerWindowButtonShowsAndHides) {
  ASSERT_TRUE(theApp.m_pPureWmpDlg->isHidden());
  view->OnCommand(ID_OPENPLAYERWND);
  EXPECT_EQ(theApp.m_bPlayerWndShown, 1);
  EXPECT_TRUE(theApp.m_pPureWmpDlg->isVisible());
  view->OnCommand(ID_OPENPLAYERWND);
  EXPECT_EQ(theApp.m_bPlayerWndShown, 0);
  EXPECT_TRUE(theApp.m_pPureWmpDlg->isHidden());
  // Automatic word change hides it and stops autoplay.
  view->OnCommand(ID_OPENPLAYERWND);
  view->OnPlayexamplesentence();
  view->OnAutoChangeWord();
  EXPECT_TRUE(theApp.m_pPureWmpDlg->isHidden());
  EXPECT_EQ(view->m_bAutoPlay, 0);
  EXPECT_FALSE(view->IsTimerRunning(400));
  EXPECT_TRUE(view->IsTimerRunning(200));
}

// The vocabulary manager in the frame: entering its tab with a course media open lists the
// unit's words with the counter, a pick shows the word's sentences, and entering the tab
// again for the same media keeps the list shown.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/wordmanagementview.h"
#include "platform/ribbon.h"
#include "player/media_fixture.h"
#include "player/purewmpdialog.h"

namespace {

// Each occ entry reads (word:line:offset), with the line counted from 0. For example, (study:1:5)
// is the second line, "They study at home.", where "study" begins at offset 5. The phaselist table
// has no rows.
constexpr const char* kCourse =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);"
    "insert into tablename values (1, 0, 1500, 0, 0, 0, 0, 'We study English here.\n', 'zh one\n');"
    "insert into tablename values (2, 1500, 2500, 0, 0, 0, 0, 'They study at home.\n', 'zh two\n');"
    "insert into tablename values (3, 2500, 3000, 0, 0, 0, 0, 'Line three is here.\n', 'zh three\n');"
    "insert into tablename values (4, 3000, 3500, 0, 0, 0, 0, 'Line four is here.\n', 'zh four\n');"
    "insert into tablename values (5, 3500, 3900, 0, 0, 0, 0, 'Line five is here.\n', 'zh five\n');"
    "create table wordlist(stroriginalword text, occ text);"
    "insert into wordlist values ('study', '(study:0:3)(study:1:5)');"
    "insert into wordlist values ('home', '(home:1:15)');"
    "create table phaselist(stroriginalphase text, occ text);";

}  // namespace

TEST(WordManagerFrameX11, TabListsTheUnitWordsAndKeepsThem) {
  ASSERT_TRUE(qmtest::GetTestMedia().ok);
  qmtest::ResetApp();
  // The options are static and outlive this test, so they are cleared again at its end.
  CVlcPlayer::ProcessOptions() = qmtest::kQuietEngine;
  DestroyPureWmpDialog();
  const std::string home = qmtest::UseFreshProgramFolder();
  auto frame = std::make_unique<CMainFrame>();
  // The global holds a plain pointer while the unique_ptr keeps ownership, so it has to be reset
  // before the frame goes.
  theApp.m_pMainWnd = frame.get();
  ASSERT_TRUE(frame->OnCreate());
  frame->resize(1400, 900);
  frame->show();
  const std::string media = home + "media/lesson.mp4";
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetTestMedia().video));
  // The database shares the media's folder and base name, since PlayMediaWithScript is given the
  // media path alone.
  qmtest::MakeDatabase(home + "media/lesson.script", kCourse);
  theApp.m_strLatinText = "true";
  frame->PlayMediaWithScript(media);
  // Opening finishes in the event loop, not inside the call above, so the tab is entered only
  // after this wait.
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  ASSERT_EQ(theApp.m_bSubtitlesLoaded, 1);

  frame->m_wndRibbonBar->SetActiveCategory(2, true);
  qmtest::ProcessEvents(200);
  auto* view = qobject_cast<CWordManagementView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(theApp.m_strWordListKind, "CURRENTUNITWORD");
  // The rows were inserted as study, home; the list shows them in alphabetical order.
  EXPECT_EQ(view->m_wndWordList->toPlainText().toStdString(), "home\nstudy\n");
  EXPECT_EQ(view->m_wndCounter->toPlainText().toStdString(), "  共2个");

  // Block 1 is the second row, "study"; adding 2 to its start puts the click inside the word, on
  // the "u".
  view->OnWordListClickAt(view->m_wndWordList->document()->findBlockByNumber(1).position() + 2);
  EXPECT_EQ(view->m_strLookupWord, "study");
  EXPECT_EQ(view->m_nSentCount, 2);
  qmtest::ProcessEvents(1500);
  if (const char* shot = std::getenv("QM_SCREENSHOT")) frame->grab().save(shot);

  // Away and back for the same media: the list and its kind stay.
  frame->m_wndRibbonBar->SetActiveCategory(0, true);
  qmtest::ProcessEvents(100);
  // The kind now differs from the one the first entry set, so a list reset on re-entry would show
  // up as CURRENTUNITWORD.
  view->OnCurrentunitphase();  // another list, shown while the tab was left
  frame->m_wndRibbonBar->SetActiveCategory(2, true);
  qmtest::RunUntil([] { return theApp.m_strWordListKind == "CURRENTUNITPHASE"; }, 3000);
  EXPECT_EQ(theApp.m_strWordListKind, "CURRENTUNITPHASE");

  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Stop();
  // Cleared before the frame is destroyed, so that the global never points at a dead window.
  theApp.m_pMainWnd = nullptr;
  frame.reset();
  DestroyPureWmpDialog();
  CVlcPlayer::ProcessOptions().clear();
}

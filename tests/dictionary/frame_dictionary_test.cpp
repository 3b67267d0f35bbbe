// The frame's dictionary commands offscreen: the look-up mode, the clipboard look-up, the
// mini popup's buttons through the word mailbox, and the folder test.
#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMouseEvent>
#include <memory>

#include "app/hub_support.h"
#include "app/mainfrm.h"
#include "controls/btnst.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/dictionary_fixture.h"
#include "dictionary/minihtmldlg.h"
#include "dictionary/wordmanagementview.h"
#include "library/myhtmlview.h"
#include "platform/text_codec.h"
#include "practice/practice_host.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_ids.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_test_support.h"

namespace {

class FrameDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->KillAllTimers();
    frame->SetPlayer(&player);
    theApp.m_pMainWnd = frame.get();
    dicttest::MakeDictionary(theApp.m_strDictEngDb, dicttest::EnglishEntries());
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:9"}, {"Translator1Host", "http://127.0.0.1:9"}});
    theApp.m_strLatinText = "true";
    pane = frame->m_wndDetailWordPane;
  }
  void TearDown() override {
    theApp.m_pMainWnd = nullptr;
    frame.reset();
  }
  platform::CmdUI State(unsigned id) { return frame->Commands().Update(id); }
  std::string Went() const { return pane->m_wndWordOnlineView->LastAddress(); }

  std::string home;
  hubtest::ScriptedPlayer player;
  std::unique_ptr<CMainFrame> frame;
  CDetailWordPane* pane = nullptr;
};

TEST_F(FrameDictionary, ModeCommandsSetTheModeAndItsCheckMarks) {
  // The pane shows the start page from the frame's creation on.
  EXPECT_EQ(Went(), theApp.m_strWordPaneStartPage);
  struct {
    unsigned id;
    const char* mode;
    unsigned checked, unchecked;
  } cases[] = {{ID_MAIN_ONLINE_WORD, "OnWordWeb", ID_MAIN_ONLINE_WORD, ID_MAIN_LOCAL_WORD},
               {ID_MAIN_LOCAL_WORD, "OnWordHome", ID_MAIN_LOCAL_WORD, ID_MAIN_ONLINE_WORD},
               {ID_INTERNET_DICTIONARY_MODE, "OnWordWeb", ID_INTERNET_DICTIONARY_MODE, ID_LOCAL_DICTIONARY_MODE},
               {ID_LOCAL_DICTIONARY_MODE, "OnWordHome", ID_LOCAL_DICTIONARY_MODE, ID_INTERNET_DICTIONARY_MODE}};
  for (const auto& c : cases) {
    EXPECT_TRUE(frame->ExecuteCommand(c.id)) << c.id;
    EXPECT_EQ(theApp.m_strDictMode, c.mode);
    EXPECT_EQ(State(c.checked).check, 1) << c.id;
    EXPECT_EQ(State(c.unchecked).check, 0) << c.id;
  }
  frame->ExecuteCommand(ID_INTERNET_DICTIONARY_MODE);
  EXPECT_FALSE(pane->m_wndWordCombo->isEnabled());
  frame->ExecuteCommand(ID_LOCAL_DICTIONARY_MODE);
  EXPECT_TRUE(pane->m_wndWordCombo->isEnabled());
  EXPECT_TRUE(frame->IsDirectory(home));
  EXPECT_FALSE(frame->IsDirectory(home + "AppData/BasicDict/theBaseDictEng.script"));
  EXPECT_FALSE(frame->IsDirectory(home + "absent"));
}

TEST_F(FrameDictionary, ClipboardLooksUpEachNewTextOnce) {
  QClipboard* cb = QApplication::clipboard();
  player.state = 4;  // paused: left alone
  theApp.m_strLookupHtmlOnly = "true";  // left over from a hover look-up
  cb->setText(" walk ");
  frame->LookUpClipboardText();
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"walk"});
  EXPECT_EQ(Went(), theApp.m_strWordHtmlFile);
  EXPECT_EQ(pane->m_wndWordCombo->currentText().toStdString(), "walk");
  EXPECT_FALSE(pane->isHidden());
  EXPECT_TRUE(player.calls.empty());
  frame->LookUpClipboardText();
  EXPECT_EQ(theApp.m_arrLookupHistory.size(), 1u);

  // A text with a space goes to the translator; a playing media pauses.
  player.state = 3;
  cb->setText("a b");
  frame->LookUpClipboardText();
  EXPECT_EQ(Went(), "http://127.0.0.1:9/#auto2auto|a%20b");
  EXPECT_EQ(theApp.m_arrLookupHistory.size(), 1u);
  EXPECT_EQ(player.calls, std::vector<std::string>{"Pause"});
  EXPECT_TRUE(frame->IsTimerRunning(500));
  EXPECT_EQ(frame->m_strLastClipText, "a b");
}

// The windows the frame makes reach it through the hosts it hands them: a click into the
// pane's page makes that page the active view, the browser view's copy-and-look-up and the
// vocabulary manager's practice windows look words up in the frame's dictionary pane.
TEST_F(FrameDictionary, WindowsReachTheFrameThroughTheirHosts) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(pane->m_wndWordOnlineView, &press);
  EXPECT_EQ(frame->GetActiveView(), pane->m_wndWordOnlineView);

  frame->SwitchView(IDV_HTML);
  auto* browser = qobject_cast<CMyHtmlView*>(frame->FindView(IDV_HTML));
  ASSERT_NE(browser, nullptr);
  QApplication::clipboard()->setText(" walk ");
  browser->OnTimer(100);  // copies the page's selection (none), then looks up the clipboard
  browser->KillAllTimers();
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"walk"});

  theApp.m_strDictMode = "OnWordHome";
  frame->SwitchView(IDV_WORD_MANAGEMENT);
  auto* words = qobject_cast<CWordManagementView*>(frame->FindView(IDV_WORD_MANAGEMENT));
  ASSERT_NE(words, nullptr);
  ASSERT_NE(words->GetPracticeHost(), nullptr);
  EXPECT_TRUE(words->GetPracticeHost()->LookupWord("walk"));
  EXPECT_FALSE(words->GetPracticeHost()->LookupWord("zzzq"));
  EXPECT_EQ(words->GetPracticeHost()->MainPlayer(), &player);
}

TEST_F(FrameDictionary, PopupButtonsActAtTheNextHeartbeat) {
  CMiniHtmlDlg* popup = theApp.m_dlgMiniHtml;
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->isHidden());
  EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
  frame->MoveMiniPopup(40, 50, 500, 350);
  frame->ShowMiniPopup(true);
  EXPECT_EQ(popup->geometry(), QRect(40, 50, 500, 350));
  EXPECT_EQ(popup->Button(CMiniHtmlDlg::IDC_EXIT)->geometry(), QRect(470, 0, 24, 24));
  EXPECT_EQ(popup->m_wndBrowser->geometry(), QRect(0, 25, 500, 325));

  // The hover look-up is page-only; the popup steps through the history.
  theApp.m_strLookupHtmlOnly = "true";
  pane->LookupWord("walk");
  pane->LookupWord("Running");
  popup->Button(CMiniHtmlDlg::IDC_PREVIOUS)->click();
  popup->Button(CMiniHtmlDlg::IDC_PREVIOUS)->click();  // the mailbox holds one word
  EXPECT_EQ(theApp.m_strWordMailbox, "OnBnClickedButtonPreword:");
  frame->PollCommandMailboxes();
  EXPECT_TRUE(theApp.m_strWordMailbox.empty());
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 0);
  EXPECT_EQ(popup->m_wndBrowser->LastAddress(), theApp.m_strWordHtmlFile);
  popup->Button(CMiniHtmlDlg::IDC_NEXT)->click();
  frame->PollCommandMailboxes();
  EXPECT_EQ(popup->m_wndBrowser->LastAddress(), "http://127.0.0.1:9/s?wd=Running");

  popup->Button(CMiniHtmlDlg::IDC_SAVE)->click();
  frame->PollCommandMailboxes();
  ASSERT_TRUE(qmtest::WaitForWrites());
  // Taken as the frame's message step takes it: the next end waits behind one not yet shown.
  EXPECT_EQ(std::exchange(theApp.m_strMsgText, std::string()), "保存成功！");
  EXPECT_EQ(subtitles::ReadBookWords(theApp.m_strEngWordBook).value_or(StringArray{}),
            std::vector<std::string>{"Running"});
  popup->Button(CMiniHtmlDlg::IDC_DELETE)->click();
  frame->PollCommandMailboxes();
  ASSERT_TRUE(qmtest::WaitForWrites());
  EXPECT_EQ(theApp.m_strMsgText, "删除成功！");
  EXPECT_TRUE(subtitles::ReadBookWords(theApp.m_strEngWordBook).value_or(StringArray{"x"}).empty());

  popup->Button(CMiniHtmlDlg::IDC_EXIT)->click();
  EXPECT_TRUE(popup->isHidden());
  EXPECT_TRUE(theApp.m_strWordMailbox.empty());
}

// A lesson of a few lines is read in its own language: a three-line English lesson can be
// marked and a double click looks its words up in the English dictionary; a short Japanese
// one looks them up in the Japanese dictionary.
TEST_F(FrameDictionary, AShortLessonIsReadInItsOwnLanguage) {
  dicttest::MakeDictionary(theApp.m_strDictJpDb, {{"書く", "<b>書く</b><br>【かく】<br>to write"}});
  struct Case {
    const char* language;
    std::vector<subtest::Row> rows;
    const char* clicked;
    bool english;
    const char* entry;
  } cases[] = {
      {"0000",
       {{1, 0, 1000, "Walk with me\n", "跟我走\n"},
        {2, 1000, 2000, "Study hard\n", "好好学习\n"},
        {3, 2000, 3000, "Make it so\n", "就这么办\n"}},
       "Walk",
       true,
       "走；行走"},
      {"0100", {{1, 0, 1000, "手紙を書く\n", "写信\n"}, {2, 1000, 2000, "はい\n", "是\n"}}, "書く", false, "【かく】"},
  };
  frame->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    theApp.m_strLanguageCode = c.language;
    theApp.m_strDataFile = subtest::MakeCourse(home + "lesson" + c.language + ".script", c.rows);
    frame->LoadCurrentSubtitles();
    ASSERT_TRUE(qmtest::WaitForLessonOpen());
    auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
    ASSERT_NE(reader, nullptr);
    reader->KillAllTimers();
    EXPECT_EQ(theApp.m_strLatinText, c.english ? "true" : "");
    bool enabled = !c.english, checked = false;
    reader->OnUpdateCommand(ID_MARK_WORDS, enabled, checked);
    EXPECT_EQ(enabled, c.english);

    // A double click on the middle of the word's first character, then the look-up step.
    QTextEdit* edit = reader->TextControl();
    const int at = static_cast<int>(edit->toPlainText().indexOf(QString::fromUtf8(c.clicked)));
    ASSERT_GE(at, 0);
    const QPoint p = qmtest::MiddleOfCharacter(edit, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, p, edit->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &twice);
    QCoreApplication::processEvents();
    reader->OnTimer(100);
    EXPECT_EQ(theApp.m_strLookupFound, "true");
    EXPECT_TRUE(platform::Contains(pane->m_strDetail, c.entry)) << pane->m_strDetail;
  }
}

}  // namespace

// The talk catalogue against a fixture database and media folder; the playlist tab's
// commands and check rules; the pane's menus, toolbar and talk-info page.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QMouseEvent>
#include <filesystem>

#include "app/popups.h"
#include "controls/navigatetoolbar.h"
#include "core/command_ids.h"
#include "library/catalogue.h"
#include "library_support.h"
#include "platform/text_codec.h"

using librarytest::LibraryTest;

namespace {

// id, category, duration, speaker, title, titlechn, event, eventchn, media, speakerchn,
// summary, speaker introduction, word frequency.
const char* kCatalogueSql = R"(
create table tablename (id integer, categoryid integer, duration integer, speaker text, title text,
  titlechn text, event text, eventchn text, vedioname text, speakerchn text, summary text,
  speakerinfo text, wordfrq integer);
create table famousid (strfamousid text);
insert into tablename values (1, 1, 300, 'Ann', 'Both here', '都在', 'Ev1', '事件1', 'x.mp4', '', 'S1', 'I1', 5);
insert into tablename values (2, 1, 200, 'Bob', 'Bob*s small file', '小文件', 'Ev2', '事件2', 'y.mp4', '', 'S2', 'I2', 9);
insert into tablename values (3, 4, 100, 'Cy', 'Script only', '只有字幕', 'Ev3', '事件3', 'z.mp4', '', 'S3', 'I3', 1);
insert into tablename values (4, 4, 400, 'Di', 'Media only', '只有视频', 'Ev4', '事件4', 'w.mp4', '', 'S4', 'I4', 7);
insert into tablename values (5, 99, 500, 'Ed', 'Nothing', '都没有', 'Ev5', '事件5', 'n.mp4', '', 'S5', 'I5', 3);
insert into tablename values (6, 99, 600, 'Fa', 'Audio', '音频', 'Ev6', '事件6', 'v.mp4', '', 'S6', 'I6', 2);
)";

class CatalogueTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A program folder whose own path holds the very texts the rules look for.
    theApp.m_strPlaylistDir = home + "odd.mp4-480p.srt/Playlist/";
    // Text in the catalogue is stored in the ANSI code page, as the program's helper writes it.
    platform::MakeDirectories(platform::FolderOf(theApp.m_strTalkInfoDb));
    ASSERT_TRUE(platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadWriteCreate)->ExecScript(kCatalogueSql));
    for (const char* f : {"x.mp4", "x.script", "y-480p.mp4", "y.script", "z.script", "w.mp4", "v.mp3", "v.script"})
      qmtest::WriteFile(theApp.m_strPlaylistDir + f, "m");
  }
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(CPlayListPane::ItemLabel(tree->topLevelItem(i)));
    return out;
  }
  std::string Ids() {
    std::string s;
    for (const auto& l : Labels()) s += catalogue::LabelId(l);
    return s;
  }
  std::string Caption() { return pane->windowTitle().toStdString(); }
};

}  // namespace

TEST_F(CatalogueTest, PresenceFilters) {
  struct Case {
    const char* filter;
    const char* ids;  // in descending id order
    int image;
  };
  const Case cases[] = {{"Both", "621", 2}, {"Script", "3", 3}, {"Vedio", "4", 2}};
  for (const Case& c : cases) {
    theApp.m_strPlaylistFilter = c.filter;
    pane->LoadPlaylist("", "");
    EXPECT_EQ(Ids(), c.ids) << c.filter;
    EXPECT_EQ(CViewTree::ItemImage(tree->topLevelItem(0)), c.image) << c.filter;
    EXPECT_EQ(Caption(), "共有" + std::to_string(std::strlen(c.ids)) + "项") << c.filter;
  }
  theApp.m_strPlaylistFilter = "Both";
  pane->LoadPlaylist("", "");
  // The media field names the variant found; the apostrophe comes back.
  EXPECT_EQ(Labels()[1], "[2][Bob's small file][Ev2][y-480p.mp4][Bob]\n");
  EXPECT_EQ(Labels()[0], "[6][Audio][Ev6][v.mp3][Fa]\n");
  EXPECT_EQ(theApp.m_strPlaylistSortKey, "id");
}

TEST_F(CatalogueTest, CategorySortLanguageAndKeyword) {
  theApp.m_strPlaylistFilter = "Script";
  pane->LoadPlaylist("4", "duration");
  EXPECT_EQ(Ids(), "3");
  theApp.m_strPlaylistFilter = "Both";
  pane->LoadPlaylist("", "duration");
  EXPECT_EQ(Ids(), "612");
  theApp.m_strPlaylistLang = "chn";
  pane->LoadPlaylist("1", "wordfrq");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"[2][小文件][事件2][y-480p.mp4][Bob]\n", "[1][都在][事件1][x.mp4][Ann]\n"}));
  theApp.m_strPlaylistLang = "eng";
  // A keyword with the apostrophe finds the talk; it applies to that one load.
  theApp.m_strPlaylistKeyword = "Bob's";
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(Ids(), "2");
  EXPECT_EQ(theApp.m_strPlaylistKeyword, "");
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(Ids(), "621");
}

TEST_F(CatalogueTest, FailuresKeepTheCaption) {
  pane->LoadPlaylist("", "id");
  ASSERT_EQ(Caption(), "共有3项");
  // A sort key that names no column is a failed statement: tree emptied, caption kept.
  theApp.m_strPlaylistKeyword = "x";
  pane->LoadPlaylist("", "id; drop table tablename");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  EXPECT_EQ(Caption(), "共有3项");
  EXPECT_EQ(theApp.m_strPlaylistKeyword, "");
  // A category without rows: the same.
  pane->LoadPlaylist("2", "id");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  EXPECT_EQ(Caption(), "共有3项");
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(Ids(), "621");  // the table is still there
  // A catalogue that cannot be opened: message, tree untouched, category still stored.
  std::filesystem::remove(theApp.m_strTalkInfoDb);
  pane->LoadPlaylist("5", "title");
  EXPECT_EQ(theApp.m_strMsgText, "打开播放列表数据库失败！");
  EXPECT_EQ(theApp.m_strPlaylistCategory, "5");
  EXPECT_EQ(theApp.m_strPlaylistSortKey, "title");
  EXPECT_EQ(Ids(), "621");
}

TEST_F(CatalogueTest, FamousFilter) {
  theApp.m_strFamousOnly = "true";
  pane->LoadFamousSpeakerIds();
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  EXPECT_EQ(Caption(), "共有0项");
  // The list is read once per run; a fresh pane reads the new table.
  platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadWrite)
      ->Exec("insert into famousid values (' 2 ');");
  pane->m_arrFamousIds.clear();
  pane->LoadFamousSpeakerIds();
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(Ids(), "2");
  EXPECT_EQ(pane->IsFamousTalk("[21][x]"), 0);
}

TEST_F(CatalogueTest, RibbonCommandsAndTheirChecks) {
  auto checked = [&](unsigned id) { return frame->Commands().Update(id).check; };
  // Before any load no sort button is checked; the English labels are.
  EXPECT_EQ(checked(ID_PLAYLIST_SORTID), 0);
  EXPECT_EQ(checked(ID_PLAYLISTENG), 1);
  struct Case {
    unsigned id;
    const char* ids;
    unsigned checkedAfter;
  };
  const Case cases[] = {
      {ID_PALYLIST_OTHER, "6", ID_PLAYLIST_SORTID},  // first load: by id
      {ID_PLAYLIST_ALL, "621", ID_PLAYLIST_ALL},
      {ID_PLAYLIST_SORTDURATION, "612", ID_PLAYLIST_SORTDURATION},
      {ID_PLAYLIST_SORTWORDFRQ, "216", ID_PLAYLIST_SORTWORDFRQ},
      {ID_PLAYLIST_SCRIPT, "3", ID_PLAYLIST_SCRIPT},
      {ID_PLAYLIST_VEDIO, "4", ID_PLAYLIST_VEDIO},
      {ID_PLAYLISTTH, "216", ID_PLAYLISTTH},
      {ID_PLAYLIST_FAMOUS, "", ID_PLAYLIST_FAMOUS},
      {ID_PLAYLIST_FAMOUS, "216", ID_PLAYLISTTH},
      {ID_PLAYLISTCHN, "216", ID_PLAYLISTCHN},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(frame->ExecuteCommand(c.id)) << c.id;
    EXPECT_EQ(Ids(), c.ids) << c.id;
    EXPECT_EQ(checked(c.checkedAfter), 1) << c.id;
  }
  EXPECT_EQ(checked(ID_PLAYLIST_FAMOUS), 0);
  EXPECT_EQ(checked(ID_PLAYLISTENG), 0);
  EXPECT_FALSE(frame->m_wndPlayListPane->isHidden());
  frame->ExecuteCommand(ID_SHOWTALKINFO);
  EXPECT_EQ(checked(ID_SHOWTALKINFO), 1);
}

TEST_F(CatalogueTest, SearchBoxLoadsThroughTheTimer) {
  CSearchDlg* box = frame->m_dlgSearch;
  frame->ExecuteCommand(ID_PLAYLIST_ALL);
  frame->ExecuteCommand(ID_PLAYLIST_SEARCH);
  box->m_editSearch->setText("Bo");  // two bytes: nothing
  frame->OnSearchTick();
  EXPECT_EQ(Ids(), "621");
  box->m_editSearch->setText("Bob");
  frame->OnSearchTick();
  EXPECT_EQ(Ids(), "2");
  EXPECT_EQ(Caption(), "共有1项");
  // The same text again loads nothing more.
  pane->LoadPlaylist("", "id");
  frame->OnSearchTick();
  EXPECT_EQ(Ids(), "621");
  for (int i = 0; i < 10; ++i) frame->OnSearchTick();
  EXPECT_TRUE(box->isHidden());
  // Opened again, the box searches the same keyword.
  frame->ExecuteCommand(ID_PLAYLIST_SEARCH);
  box->m_editSearch->setText("Bob");
  frame->OnSearchTick();
  EXPECT_EQ(Ids(), "2");
}

TEST_F(CatalogueTest, ContextMenuFollowsTheSelectedItem) {
  theApp.SaveKeyRecord(theApp.m_strHistoryTable, "h.mp4", File("H/h.mp4"));
  File("Folder/f.mp4");
  theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "Folder", home + "Folder");
  frame->RefreshLocalPlaylist();
  QTreeWidgetItem* current = Top("当前播放列表");
  tree->InsertItem("c.mp4", 3, current);
  current->setExpanded(true);
  QTreeWidgetItem* folder = Top("Folder");
  tree->FillFolder(0, home + "Folder", folder);
  std::vector<unsigned> shown;
  pane->m_showMenuHook = [&](unsigned id, const QPoint&) { shown.push_back(id); };
  struct Case {
    QTreeWidgetItem* selected;
    unsigned menu;
  };
  const Case cases[] = {
      {nullptr, 0},
      {current, 0},
      {Top("播放历史"), 0},
      {current->child(0), 0},
      {tree->FindItemByText(Top("播放历史"), "h.mp4"), 502},
      {folder, 445},
      {folder->child(0), 445},
  };
  for (const Case& c : cases) {
    tree->SetCaret(c.selected);
    shown.clear();
    pane->OnContextMenu(QPoint(5, 5));  // the caret decides (a right press puts it on the item)
    EXPECT_EQ(shown, c.menu ? std::vector<unsigned>{c.menu} : std::vector<unsigned>{});
  }
  pane->LoadPlaylist("", "id");
  tree->SetCaret(tree->topLevelItem(0));
  EXPECT_EQ(pane->ContextMenuFor(), 445u);
}

TEST_F(CatalogueTest, ToolbarTakesItsStatesFromThePane) {
  CNavigateToolBar* bar = pane->m_wndToolBar;
  std::vector<unsigned> ids;
  for (QAction* a : bar->actions()) ids.push_back(platform::ActionCommandId(a));
  EXPECT_EQ(ids, (std::vector<unsigned>{33273, 33274, 33276, 33275}));
  EXPECT_FALSE(bar->AllowShowOnList());
  EXPECT_FALSE(bar->toggleViewAction()->isVisible());
  // The frame answers 33274 as disabled; the pane, the owner, leaves it enabled.
  frame->AddUpdate(33274, [](platform::CmdUI& ui) { ui.Enable(false); });
  int frameRan = 0;
  frame->AddCommand(33276, [&] { ++frameRan; });
  bar->OnUpdateCmdUI(frame.get(), true);
  EXPECT_TRUE(bar->ButtonAction(33274)->isEnabled());
  // The pane's own update handler wins over the frame's and its click goes to the pane.
  pane->AddUpdate(33276, [](platform::CmdUI& ui) { ui.SetCheck(1); });
  bar->OnUpdateCmdUI(frame.get(), true);
  EXPECT_TRUE(bar->ButtonAction(33276)->isChecked());
  bar->ButtonAction(33276)->trigger();
  qmtest::ProcessEvents();
  EXPECT_EQ(frameRan, 0);
  EXPECT_EQ(receiver.commands, std::vector<std::string>{"LocalMediaPlaylistRefresh:"});
  // A command the owner has no handler for is disabled when asked to.
  CNavigateToolBar other;
  platform::CommandTarget empty;
  other.LoadToolBar(132);
  other.SetOwner(&empty);
  other.OnUpdateCmdUI(frame.get(), true);
  EXPECT_FALSE(other.ButtonAction(33273)->isEnabled());
}

TEST_F(CatalogueTest, TalkInfoPageMatchesTheExactIdAndEscapes) {
  pane->m_arrTalkSummaries = {"123+wrong talk", "12+Fish & <chips> it*s"};
  pane->m_arrSpeakerIntros = {"intro 123", " intro 12 "};
  const std::string page = pane->TalkInfoPage("[12][t][s][m][c]\n");
  EXPECT_NE(page.find("Fish &amp; &lt;chips&gt; it's<br>"), std::string::npos);
  EXPECT_NE(page.find("演讲者简介:</b> intro 12</body>"), std::string::npos);
  EXPECT_EQ(page.find("wrong"), std::string::npos);
  pane->LoadCatalogueInfo();
  EXPECT_EQ(pane->m_arrTalkSummaries.front(), "1+S1");
  EXPECT_EQ(pane->m_arrSpeakerIntros.back(), "I6");
  EXPECT_EQ(pane->m_arrCatalogueRows.size(), 18u);
  EXPECT_EQ(pane->m_arrCatalogueRows[0], "x.mp4");
  // The popup goes through the frame and watches the pointer.
  pane->ShowItemInfoPopup("[1][t][s][m][c]\n");
  EXPECT_EQ(frame->popupUrls, std::vector<std::string>{theApp.m_strTalkInfoHtml});
  EXPECT_NE(platform::Gb18030ToUtf8(qmtest::ReadFile(theApp.m_strTalkInfoHtml)).find("S1"), std::string::npos);
  EXPECT_EQ(pane->TimerInterval(300), 2000);
}

TEST_F(CatalogueTest, LayoutColoursAndTheRightButton) {
  pane->widget()->resize(400, 300);  // the pane's client area
  pane->AdjustLayout();
  const QRect bar = pane->m_wndToolBar->geometry(), treeRect = tree->geometry();
  EXPECT_EQ(bar.top(), 0);
  EXPECT_EQ(bar.height(), pane->m_wndToolBar->sizeHint().height());
  EXPECT_EQ(treeRect.top(), bar.bottom() + 1);
  EXPECT_EQ(treeRect.bottom(), pane->widget()->rect().bottom());
  EXPECT_EQ(treeRect.width(), pane->widget()->width());

  pane->LoadPlaylist("", "id");
  theApp.m_crText = RGB(10, 20, 30);
  theApp.m_crBack = RGB(200, 210, 220);
  pane->ApplyTreeColors();
  EXPECT_EQ(tree->palette().color(QPalette::Text), QColor(10, 20, 30));
  EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(200, 210, 220));
  EXPECT_EQ(tree->LineColor(), QColor(10, 20, 30));

  // A right press on another item makes it the item the menu acts on.
  tree->SetCaret(tree->topLevelItem(0));
  const QPoint onSecond = tree->visualItemRect(tree->topLevelItem(1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, onSecond, tree->viewport()->mapToGlobal(onSecond), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &press);
  EXPECT_EQ(tree->Caret(), tree->topLevelItem(1));
  EXPECT_TRUE(tree->topLevelItem(1)->isSelected());
  EXPECT_FALSE(tree->topLevelItem(0)->isSelected());
}

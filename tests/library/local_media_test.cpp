// The local media tree on a temporary folder tree: opening folders, double-clicks, the full
// listing, the rebuild from the store, the pane's commands and the hub's playing mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <filesystem>

#include "library_support.h"
#include "platform/message_box.h"
#include "platform/shell.h"

using librarytest::LibraryTest;

namespace {
std::string Msg() { return theApp.m_strMsgText; }
}  // namespace

// A play folder "Course" with media, other files, a dotted subfolder and a hidden file.
class LocalTreeTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    course = home + "Lessons/Course";
    File("Lessons/Course/ba.mp4");
    File("Lessons/Course/a.mp4");
    File("Lessons/Course/song.mp3");
    File("Lessons/Course/notes.txt");
    File("Lessons/Course/.hidden.mp4");
    File("Lessons/Course/Unit.1/u1.mp4");
    theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "Course", course);
    frame->RefreshLocalPlaylist();
  }
  // Clicks an item as the learner does: press, then the click timer's step.
  void Click(QTreeWidgetItem* item) {
    tree->OnLButtonDown(Qt::NoModifier, item);
    tree->OnOpenFolderTick();
  }
  void DoubleClick(QTreeWidgetItem* item) {
    Click(item);
    tree->OnPlayFileTick();
    qmtest::ProcessEvents();
  }
  std::string course;
};

TEST_F(LocalTreeTest, OpeningAFolderListsItsMediaByName) {
  QTreeWidgetItem* folder = Top("Course");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->childCount(), 0);  // listed only when opened
  Click(folder);
  // Sorted by name; a dotted folder keeps its full name; other and hidden files are left out.
  EXPECT_EQ(Texts(folder), (std::vector<std::string>{"Unit.1", "a.mp4", "ba.mp4", "song.mp3"}));
  EXPECT_EQ(CViewTree::ItemImage(folder->child(0)), 0);
  EXPECT_EQ(CViewTree::ItemImage(folder->child(1)), 3);
  EXPECT_EQ(CViewTree::ItemImage(folder->child(3)), 4);
  EXPECT_TRUE(folder->isExpanded());
  EXPECT_EQ(CViewTree::ItemImage(folder), 1);
  // A second click closes it; the next opening reads the disk again.
  Click(folder);
  EXPECT_FALSE(folder->isExpanded());
  EXPECT_EQ(CViewTree::ItemImage(folder), 0);
  File("Lessons/Course/c.mp4");
  Click(folder);
  EXPECT_EQ(Texts(folder).size(), 5u);
  EXPECT_TRUE(receiver.commands.empty());
}

TEST_F(LocalTreeTest, DoubleClickPlaysTheFileItsExactName) {
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  QTreeWidgetItem* a = tree->FindItemByText(folder, "a.mp4");
  DoubleClick(a);
  QTreeWidgetItem* current = tree->topLevelItem(0);
  EXPECT_EQ(Texts(current), (std::vector<std::string>{"a.mp4", "ba.mp4", "song.mp3"}));
  EXPECT_TRUE(current->isExpanded());
  EXPECT_EQ(CViewTree::ItemImage(current), 1);
  EXPECT_EQ(theApp.m_arrLocalPlaylist,
            (std::vector<std::string>{course + "/a.mp4", course + "/ba.mp4", course + "/song.mp3"}));
  // "a.mp4" is contained in "ba.mp4", but the entry of exactly that name is taken.
  EXPECT_EQ(theApp.m_nLocalPlayIndex, 0);
  EXPECT_EQ(receiver.commands, std::vector<std::string>{"OrvelSoftPlayerPlayLocalFile:"});

  // In the current playlist a double-click only picks the index.
  receiver.commands.clear();
  DoubleClick(tree->FindItemByText(current, "song.mp3"));
  EXPECT_EQ(theApp.m_nLocalPlayIndex, 2);
  EXPECT_EQ(theApp.m_arrLocalPlaylist.size(), 3u);
  EXPECT_EQ(receiver.commands.size(), 1u);
}

TEST_F(LocalTreeTest, DoubleClickOnAFolderOnlyOpensIt) {
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  QTreeWidgetItem* unit = tree->FindItemByText(folder, "Unit.1");
  tree->OnLButtonDown(Qt::NoModifier, unit);
  tree->OnPlayFileTick();  // the double-click's step before the click's: still a folder
  qmtest::ProcessEvents();
  EXPECT_TRUE(receiver.commands.empty());
  tree->OnOpenFolderTick();
  EXPECT_EQ(Texts(unit), std::vector<std::string>{"u1.mp4"});
}

// With the mouse, as a learner does it: a double click on a group or a folder opens it (or
// closes it) once, like a click: the click of the double click and the double click's own step
// no longer undo each other, so the play history and opened folders do open.
TEST_F(LocalTreeTest, MouseDoubleClickOnAGroupOrFolderTogglesItOnce) {
  theApp.SaveKeyRecord(theApp.m_strHistoryTable, "talk.mp4", File("Old/talk.mp4"));
  frame->RefreshLocalPlaylist();
  frame->ShowPlayListPane();
  qmtest::ProcessEvents(100);
  // What the window system delivers for a double click: press, release, press, double
  // click, release.
  QWidget* area = tree->viewport();
  auto doubleClick = [&](const QPoint& at) {
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &twice);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, at);
  };
  auto settle = [&] {
    return qmtest::RunUntil([&] { return !tree->IsTimerRunning(100) && !tree->IsTimerRunning(200); }, 3000);
  };
  struct Case {
    const char* item;
    bool twice;  // a double click (else a click)
    bool expandedAfter;
  };
  const Case cases[] = {
      {"播放历史", true, true}, {"播放历史", true, false}, {"Course", true, true},
      {"Course", false, false}, {"Course", true, true},  {"Course", true, false},
  };
  for (const Case& c : cases) {
    QTreeWidgetItem* item = Top(c.item);
    ASSERT_NE(item, nullptr);
    const QPoint at = tree->visualItemRect(item).center();
    if (c.twice)
      doubleClick(at);
    else
      QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(settle());
    EXPECT_EQ(item->isExpanded(), c.expandedAfter) << c.item << (c.twice ? " double-clicked" : " clicked");
    EXPECT_GT(item->childCount(), 0) << c.item;
  }
  EXPECT_TRUE(receiver.commands.empty());
  // A double click on a file still plays it, once.
  QTreeWidgetItem* history = Top("播放历史");
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(history).center());
  ASSERT_TRUE(settle());
  ASSERT_TRUE(history->isExpanded());
  doubleClick(tree->visualItemRect(history->child(0)).center());
  ASSERT_TRUE(settle());
  qmtest::ProcessEvents();
  EXPECT_EQ(receiver.commands, std::vector<std::string>{"OrvelSoftPlayerPlayLocalFile:"});
}

TEST_F(LocalTreeTest, HistoryItemPlaysItsRecordedPath) {
  const std::string old = File("Old/talk.mp4");
  theApp.SaveKeyRecord(theApp.m_strHistoryTable, "talk.mp4", old);
  frame->RefreshLocalPlaylist();
  DoubleClick(tree->FindItemByText(Top("播放历史"), "talk.mp4"));
  EXPECT_EQ(theApp.m_arrLocalPlaylist, std::vector<std::string>{old});
  EXPECT_EQ(theApp.m_nLocalPlayIndex, -1);
  EXPECT_EQ(receiver.commands.size(), 1u);
}

TEST_F(LocalTreeTest, FullListingNestsTenLevelsAndEndsOnALinkLoop) {
  std::string deep = home + "Deep";
  for (int level = 1; level <= 11; ++level) deep += "/L" + std::to_string(level);
  File(deep.substr(home.size()) + "/bottom.mp4");
  std::filesystem::create_directory_symlink(home + "Deep", home + "Deep/L1/back");
  QTreeWidgetItem* root = tree->InsertItem("Deep", 0);
  tree->FillFolderLevel(0, home + "Deep", root);
  // Walk down the first child of each level.
  QTreeWidgetItem* i = root;
  int depth = 0;
  while (QTreeWidgetItem* c = tree->FindItemByText(i->child(0), "L" + std::to_string(depth + 1))) {
    if (c->parent() != i) break;
    i = c;
    ++depth;
  }
  EXPECT_EQ(depth, 10);
  // L11 sits beside L10, at the tenth level, and its file hangs under the last tenth-level folder.
  QTreeWidgetItem* l11 = tree->FindItemByText(root, "L11");
  ASSERT_NE(l11, nullptr);
  EXPECT_EQ(l11->parent(), i->parent());
  QTreeWidgetItem* bottom = tree->FindItemByText(root, "bottom.mp4");
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->parent(), l11);
  // The link back to Deep was listed as a folder but not walked again.
  QTreeWidgetItem* back = tree->FindItemByText(root, "back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->childCount(), 0);
}

TEST_F(LocalTreeTest, RebuildShowsHistoryNewestFirstAndDropsWhatIsGone) {
  for (const char* n : {"a.mp4", "b.mp3", "c.mp4"}) theApp.SaveKeyRecord(theApp.m_strHistoryTable, n, File(std::string("H/") + n));
  theApp.SaveKeyRecord(theApp.m_strHistoryTable, "gone.mp4", home + "H/gone.mp4");
  theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "Removed", home + "Removed");
  std::filesystem::create_directories(theApp.m_strCacheDir);
  theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "CacheFolder", theApp.m_strCacheDir);
  frame->RefreshLocalPlaylist();
  EXPECT_EQ(Texts(nullptr), (std::vector<std::string>{"当前播放列表", "播放历史", "CacheFolder", "Course"}));
  QTreeWidgetItem* history = Top("播放历史");
  EXPECT_EQ(Texts(history), (std::vector<std::string>{"c.mp4", "b.mp3", "a.mp4"}));
  EXPECT_EQ(CViewTree::ItemImage(history->child(1)), 4);
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, theApp.m_strHistoryTable, "gone.mp4"), 0);
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, theApp.m_strPlaylistTable, "Removed"), 0);
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, theApp.m_strPlaylistTable, "Course"), 1);
  // Playing a again moves it to the top.
  theApp.SaveKeyRecord(theApp.m_strHistoryTable, "a.mp4", home + "H/a.mp4");
  frame->RefreshLocalPlaylist();
  EXPECT_EQ(Texts(Top("播放历史")).front(), "a.mp4");
}

TEST_F(LocalTreeTest, AddAndDeletePlayFolders) {
  struct Case {
    std::string chosen;
    std::string message;
  };
  File("Other/Course/x.mp4");
  File("New/Sub/y.mp4");
  const Case refusals[] = {
      {"", ""},  // cancelled
      {"/", "由于文件数过大，不能将磁盘作为播放目录！"},
      {home + "Other/Course", "有同名文件夹存在，不能重复添加文件夹！"},
  };
  const int tops = tree->topLevelItemCount();
  for (const Case& c : refusals) {
    theApp.m_strMsgText.clear();
    platform::SetFolderChooserHook([&](const std::string&) { return c.chosen; });
    pane->OnAddPlayFolder();
    EXPECT_EQ(Msg(), c.message) << c.chosen;
    EXPECT_EQ(tree->topLevelItemCount(), tops);
  }
  platform::SetFolderChooserHook([&](const std::string&) { return home + "New"; });
  pane->OnAddPlayFolder();
  platform::SetFolderChooserHook({});
  QTreeWidgetItem* added = Top("New");
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->isExpanded());
  EXPECT_EQ(Texts(added), std::vector<std::string>{"Sub"});
  EXPECT_EQ(Texts(added->child(0)), std::vector<std::string>{"y.mp4"});  // the whole subtree at once

  // Deleting: refusals, then the confirmed delete that leaves the disk alone.
  struct Del {
    QTreeWidgetItem* caret;
    std::string message;
  };
  const Del dels[] = {
      {nullptr, "请选择要删除的目录！"},
      {added->child(0), "由于不是根目录，不能删除！"},
      {Top("播放历史"), "系统文件夹不能被删除。"},
  };
  for (const Del& d : dels) {
    tree->SetCaret(d.caret);
    pane->OnDeletePlayFolder();
    EXPECT_EQ(Msg(), d.message);
  }
  int asked = 0;
  platform::SetMessageBoxAnswerer([&](const std::string& text, const std::string&, int) {
    ++asked;
    EXPECT_EQ(text, "您确定要删除目录吗？");
    return platform::IDOK;
  });
  tree->SetCaret(added);
  pane->OnDeletePlayFolder();
  platform::SetMessageBoxAnswerer({});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Msg(), "成功删除目录");
  EXPECT_EQ(Top("New"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(home + "New/Sub/y.mp4"));
  EXPECT_EQ(theApp.KeyExistsInTable(theApp.m_strUserDataDb, theApp.m_strPlaylistTable, "New"), 0);
}

TEST_F(LocalTreeTest, OpenInFileManager) {
  std::vector<std::string> shown;
  platform::SetShowInFolderHook([&](const std::string& p) {
    shown.push_back(p);
    return true;
  });
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  struct Case {
    QTreeWidgetItem* caret;
    std::string message;  // empty: shown
  };
  const Case cases[] = {
      {nullptr, "请选择播放列表节点"},
      {Top("当前播放列表"), "[当前播放列表]是虚拟目录，不能被访问！"},
      {tree->FindItemByText(folder, "a.mp4"), ""},
      {folder, ""},
  };
  for (const Case& c : cases) {
    theApp.m_strMsgText.clear();
    tree->SetCaret(c.caret);
    pane->OnOpenInExplorer();
    EXPECT_EQ(Msg(), c.message);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{course + "/a.mp4", course}));
  // A current-playlist item finds the entry of exactly its name.
  DoubleClick(tree->FindItemByText(folder, "ba.mp4"));
  tree->SetCaret(tree->FindItemByText(tree->topLevelItem(0), "a.mp4"));
  pane->OnOpenInExplorer();
  EXPECT_EQ(shown.back(), course + "/a.mp4");
  std::filesystem::remove(course + "/song.mp3");
  tree->SetCaret(tree->FindItemByText(folder, "song.mp3"));
  pane->OnOpenInExplorer();
  EXPECT_EQ(Msg(), "目标文件不存在！");
  platform::SetShowInFolderHook({});
}

TEST_F(LocalTreeTest, SubtitleFetchQueuesSelectedVideosWithoutACourseDatabase) {
  File("Lessons/Course/ba.script");
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  tree->OnLButtonDown(Qt::NoModifier, tree->FindItemByText(folder, "a.mp4"));
  tree->OnLButtonDown(Qt::ShiftModifier, tree->FindItemByText(folder, "song.mp3"));
  theApp.m_arrFetchList = {"stale"};
  pane->OnGetNetSubtitles();
  // ba.mp4 has its .script, song.mp3 is audio.
  EXPECT_EQ(theApp.m_arrFetchList, std::vector<std::string>{course + "/a.mp4"});
  EXPECT_EQ(theApp.m_strSubtitleMailbox, "OrvelEnglishGetNetSubtitles:");
  theApp.m_strSubtitleMailbox.clear();
  tree->ClearSelection();
  pane->OnGetNetSubtitles();
  EXPECT_TRUE(theApp.m_arrFetchList.empty());
  EXPECT_EQ(theApp.m_strSubtitleMailbox, "OrvelEnglishGetNetSubtitles:");
}

TEST_F(LocalTreeTest, HistoryDeleteCountsRecordsReallyDeleted) {
  for (const char* n : {"a.mp4", "b.mp4", "c.mp4"}) theApp.SaveKeyRecord(theApp.m_strHistoryTable, n, File(std::string("H/") + n));
  frame->RefreshLocalPlaylist();
  QTreeWidgetItem* history = Top("播放历史");
  history->setExpanded(true);
  tree->OnLButtonDown(Qt::NoModifier, history->child(0));
  tree->OnLButtonDown(Qt::ShiftModifier, history->child(2));
  pane->OnDeleteHistoryItems();
  EXPECT_EQ(Msg(), "成功删除了3个选中项目!");
  qmtest::ProcessEvents();
  EXPECT_EQ(receiver.commands, std::vector<std::string>{"LocalMediaPlaylistRefresh:"});
  frame->RefreshLocalPlaylist();
  EXPECT_EQ(Top("播放历史")->childCount(), 0);
  // Items of a play folder have no history record: nothing deleted, nothing counted.
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  tree->OnLButtonDown(Qt::NoModifier, folder->child(1));
  tree->OnLButtonDown(Qt::ControlModifier, folder->child(2));
  pane->OnDeleteHistoryItems();
  EXPECT_EQ(Msg(), "成功删除了0个选中项目!");
}

TEST_F(LocalTreeTest, HubMarksThePlayingFileAcrossARefill) {
  QTreeWidgetItem* folder = Top("Course");
  Click(folder);
  DoubleClick(tree->FindItemByText(folder, "a.mp4"));
  // The frame runs the posted command.
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  QTreeWidgetItem* playing = tree->FindItemByText(tree->topLevelItem(0), "a.mp4");
  EXPECT_EQ(tree->PlayingItem(), playing);
  EXPECT_EQ(CViewTree::ItemImage(playing), 6);
  // The next file: the previous one gets its image back.
  theApp.m_nLocalPlayIndex = 1;
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_EQ(CViewTree::ItemImage(playing), 3);
  EXPECT_EQ(CViewTree::ItemImage(tree->FindItemByText(tree->topLevelItem(0), "ba.mp4")), 6);
  // Re-opening the play folder deletes only its own items: at the next track the playing
  // item still gets its image back, and one item alone shows the playing mark.
  Click(folder);
  Click(folder);
  ASSERT_TRUE(folder->isExpanded());
  theApp.m_nLocalPlayIndex = 2;
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  std::vector<std::string> marked;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (CViewTree::ItemImage(*it) == 6) marked.push_back(CViewTree::ItemText(*it));
  EXPECT_EQ(marked, std::vector<std::string>{"song.mp3"});
  // A negative index rebuilds "当前播放列表" from the list: the old items are gone, and the
  // mark they carried is forgotten rather than restored on a deleted item.
  theApp.m_nLocalPlayIndex = -1;
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_EQ(theApp.m_nLocalPlayIndex, 0);
  EXPECT_EQ(Texts(tree->topLevelItem(0)), (std::vector<std::string>{"a.mp4", "ba.mp4", "song.mp3"}));
  EXPECT_EQ(CViewTree::ItemImage(tree->FindItemByText(tree->topLevelItem(0), "a.mp4")), 6);
  // A rebuild of the whole tree forgets the mark too.
  frame->DispatchCommand("LocalMediaPlaylistRefresh:", "");
  EXPECT_EQ(tree->PlayingItem(), nullptr);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
}

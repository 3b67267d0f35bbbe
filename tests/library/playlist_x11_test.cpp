// The whole program on a real X server: a learner's play folder holding a shipped talk, a
// click opens it, a double-click plays the talk with its course database and marks it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <functional>
#include <set>

#include "app/hub_support.h"
#include "app/program_x11.h"
#include "controls/navigatetoolbar.h"
#include "core/command_ids.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "player/playerpane.h"

namespace {

using qmtest::RunUntil;

// True when the picture holds more than a handful of colours.
bool LooksDrawn(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  return colours.size() > 8;
}

}  // namespace

TEST(PlaylistOnX11, DoubleClickedTalkPlaysWithItsLinesAndIsMarked) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  const std::string shipped = std::string(QM_PROGRAM_DIR) + "/Playlist/";
  const std::string folder = home + "Talks";
  std::filesystem::create_directories(folder);
  for (const char* f : {"reagan-berlin-1987.mp3", "reagan-berlin-1987.script", "kennedy-rice-1962.mp3"})
    std::filesystem::copy_file(shipped + f, folder + "/" + f);
  theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "Talks", folder);
  // The start-up rebuild of the tree comes first.
  ASSERT_TRUE(RunUntil([&] { return !frame->IsTimerRunning(2500); }, 5000));
  frame->ShowPlayListPane();
  CLocalViewTree* tree = frame->m_wndPlayListPane->m_wndTree;

  // A click opens the folder through the click timer.
  QTreeWidgetItem* talks = tree->FindItemByText(tree->FirstVisible(), "Talks");
  ASSERT_NE(talks, nullptr);
  tree->OnLButtonDown(Qt::NoModifier, talks);
  tree->OnNMClick(Qt::NoModifier);
  ASSERT_TRUE(RunUntil([&] { return talks->isExpanded(); }, 3000));
  QImage shot;
  EXPECT_TRUE(RunUntil([&] { return LooksDrawn(shot = frame->grab().toImage()); }, 3000));
  shot.save(QString::fromStdString(std::string(QM_PROGRAM_DIR) + "/../playlist-pane.png"));

  // A double-click plays the talk.
  QTreeWidgetItem* talk = tree->FindItemByText(talks, "reagan-berlin-1987.mp3");
  ASSERT_NE(talk, nullptr);
  tree->OnLButtonDown(Qt::NoModifier, talk);
  tree->OnNMClick(Qt::NoModifier);
  tree->OnNMDblclk();
  ASSERT_TRUE(RunUntil([&] { return !tree->IsTimerRunning(200); }, 3000));
  EXPECT_EQ(theApp.m_arrLocalPlaylist.size(), 2u) << CViewTree::ItemText(tree->Caret());
  ASSERT_TRUE(RunUntil([&] { return theApp.m_strPlayStarted == "true"; }, 20000))
      << theApp.m_strMsgText << " media " << theApp.m_strMediaFile << " data " << theApp.m_strDataFile << " index "
      << theApp.m_nLocalPlayIndex << " list " << theApp.m_arrLocalPlaylist.size() << " state " << theApp.m_strPlayState;
  EXPECT_EQ(theApp.m_strMediaFile, folder + "/reagan-berlin-1987.mp3");
  EXPECT_EQ(theApp.m_strDataFile, folder + "/reagan-berlin-1987.script");
  auto course = platform::Database::Open(theApp.m_strDataFile, platform::DbOpen::ReadOnly);
  ASSERT_TRUE(course);
  EXPECT_EQ(static_cast<std::size_t>(theApp.m_nLineCount), course->Query("select linecnt from tablename ;")->RowCount());
  QTreeWidgetItem* playing = tree->FindItemByText(tree->FirstVisible(), "reagan-berlin-1987.mp3");
  EXPECT_EQ(playing->parent(), tree->topLevelItem(0));  // the current playlist's item
  EXPECT_EQ(CViewTree::ItemImage(playing), 6);
  // After the next rebuild the talk is listed under the history.
  frame->RefreshLocalPlaylist();
  EXPECT_NE(tree->FindItemByText(tree->topLevelItem(1)->child(0), "reagan-berlin-1987.mp3"), nullptr);

  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

// With the catalogue in the pane, adding a play folder with the pane's first button brings
// the local tree back, the new folder listed in it, under the pane's own caption.
TEST(PlaylistOnX11, AddingAFolderOverTheCatalogueShowsTheLocalTree) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  const std::string shipped = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/TALKINFO.script";
  std::filesystem::copy_file(shipped, theApp.m_strTalkInfoDb, std::filesystem::copy_options::overwrite_existing);
  qmtest::WriteFile(home + "Lessons/Week1/day1.mp4", "m");
  ASSERT_TRUE(RunUntil([&] { return !frame->IsTimerRunning(2500); }, 5000));
  CPlayListPane* pane = frame->m_wndPlayListPane;
  CLocalViewTree* tree = pane->m_wndTree;

  ASSERT_TRUE(x11test::ClickTab(frame, "播放列表"));
  ASSERT_TRUE(frame->ExecuteCommand(ID_PLAYLIST_ALL));  // "全部"
  ASSERT_FALSE(pane->ShowsLocalMedia());
  const int talks = tree->topLevelItemCount();
  EXPECT_EQ(pane->windowTitle().toStdString(), "共有" + std::to_string(talks) + "项");

  platform::SetFolderChooserHook([&](const std::string&) { return home + "Lessons/Week1"; });
  QWidget* addButton = pane->m_wndToolBar->widgetForAction(pane->m_wndToolBar->ButtonAction(33273));
  ASSERT_NE(addButton, nullptr);
  QTest::mouseClick(addButton, Qt::LeftButton);
  platform::SetFolderChooserHook({});
  EXPECT_TRUE(RunUntil([&] { return pane->ShowsLocalMedia(); }, 3000));
  EXPECT_EQ(pane->windowTitle().toStdString(), "播放列表");
  QTreeWidgetItem* week = tree->FindItemByText(tree->FirstVisible(), "Week1");
  ASSERT_NE(week, nullptr);
  EXPECT_EQ(week->parent(), nullptr);
  EXPECT_TRUE(week->isExpanded());
  ASSERT_EQ(week->childCount(), 1);
  EXPECT_EQ(CViewTree::ItemText(week->child(0)), "day1.mp4");
  // "打开" shows the pane as it stands: the local tree, not a catalogue.
  ASSERT_TRUE(frame->ExecuteCommand(ID_PLAYLIST));
  EXPECT_TRUE(pane->ShowsLocalMedia());
  EXPECT_EQ(pane->windowTitle().toStdString(), "播放列表");
  x11test::StopProgram();
}

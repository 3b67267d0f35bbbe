// Talk downloads and queueing: the address rules as a table, the clipboard hand-over from
// selected catalogue items, the downloader started once, and the queue commands.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <csignal>
#include <filesystem>

#include "core/command_ids.h"
#include "library/talk_downloads.h"
#include "library_support.h"
#include "platform/paths.h"

using librarytest::LibraryTest;
using talkdl::Quality;

// Checks talk addresses twice: first as plain functions of host, media name and quality, then as
// the outcome of pane commands sent with chosen tree items. The pane tests share the clipboard,
// the host settings and any downloader process started, so the fixture sets the first two before
// each test and ends the last after it.
TEST(TalkDownloadRule, AddressesByQualityAndPodcastPath) {
  const std::string h = "http://127.0.0.1:8080";
  struct Case {
    std::vector<std::string> names;
    Quality q;
    std::string list;
  };
  // A quality suffix already in the name is dropped before the wanted one is added: "b-light.mp4"
  // at P480 gives "b-480p.mp4". An "s.mp3" name is asked for as .mp4, an empty name adds no entry,
  // and two spaces follow each address.
  const Case cases[] = {
      {{"a.mp4", "b-light.mp4"}, Quality::Normal,
       "OrvelSoftDL:" + h + "/talks/a.mp4  OrvelSoftDL:" + h + "/talks/b.mp4  "},
      {{"a.mp4", "b-light.mp4"}, Quality::P480,
       "OrvelSoftDL:" + h + "/talks/a-480p.mp4  OrvelSoftDL:" + h + "/talks/b-480p.mp4  "},
      {{"a.mp4", "b-light.mp4"}, Quality::Light,
       "OrvelSoftDL:" + h + "/talks/a-light.mp4  OrvelSoftDL:" + h + "/talks/b-light.mp4  "},
      {{"s.mp3"}, Quality::Normal, "OrvelSoftDL:" + h + "/talks/s.mp4  "},
      {{"s.mp3"}, Quality::P480, "OrvelSoftDL:" + h + "/talks/s-480p.mp4  "},
      {{"", "s-480p.mp4"}, Quality::Light, "OrvelSoftDL:" + h + "/talks/s-light.mp4  "},
  };
  // The host is passed with a trailing slash, yet the expected addresses have one slash before
  // "talks".
  for (const auto& c : cases) EXPECT_EQ(talkdl::BuildDownloadList(h + "/", c.names, c.q), c.list);

  // The media name is the fourth bracketed field; a line end after the label does no harm.
  EXPECT_EQ(talkdl::MediaNameOfLabel("[7][A talk][Ev][x_y.mp4][c]\n"), "x_y.mp4");
  EXPECT_EQ(talkdl::MediaNameOfLabel("[7][Song][Ev][s.mp3][c]"), "s.mp3");
  EXPECT_EQ(talkdl::MediaNameOfLabel("[7][No media][Ev][s.avi][c]"), "");
  // The folder is the part after the underscore, "B" for "A_B.mp4", or the whole stem without one.
  EXPECT_EQ(talkdl::PodcastUrl(h, "A_B.mp4"), h + "/talk/podcast/B/None/A_B.mp4");
  EXPECT_EQ(talkdl::PodcastUrl(h, "Plain.mp4"), h + "/talk/podcast/Plain/None/Plain.mp4");
  // The suffix goes on the file name but not on the folder, which stays "B".
  EXPECT_EQ(talkdl::QueueAddress(h, "A_B.mp4", Quality::Light), h + "/talk/podcast/B/None/A_B-light.mp4");
  EXPECT_EQ(talkdl::PodcastUrl("", "A_B.mp4"), "");
}

namespace {
class TalkDownloadTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // One host ends in a slash and the other does not; both must give the same form of address.
    qmtest::WriteHosts({{"TalkVideoHost", "http://127.0.0.1:9/"}, {"TalkPodcastHost", "http://127.0.0.1:9"}});
    // A known text shows whether a command touched the clipboard.
    QGuiApplication::clipboard()->setText("the learner's own text");
  }
  void TearDown() override {
    // Goes first because the lookup uses the base fixture's frame.
    StopOurDownloader();
    LibraryTest::TearDown();
  }
  void StopOurDownloader() {
    qmtest::EndProcesses([&] { return frame->OwnDownloaderProcesses(); });
  }
  QTreeWidgetItem* Talk(const std::string& label, QTreeWidgetItem* parent = nullptr) {
    return tree->InsertItem(label, 2, parent);
  }
  std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  bool Enabled(unsigned id) {
    platform::CmdUI ui(id);
    pane->OnUpdateCommand(id, ui);
    return ui.enabled;
  }
};
}  // namespace

TEST_F(TalkDownloadTest, SelectedVisibleTalksGoToTheClipboardAndTheDownloaderStartsOnce) {
  const std::string exe = theApp.m_strDownloaderExe;
  platform::MakeDirectories(platform::FolderOf(exe));
  // Without overwrite_existing this throws if the file is already there.
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", exe);

  QTreeWidgetItem* a = Talk("[1][A][E][a.mp4][c]");
  QTreeWidgetItem* folded = Talk("[2][Group][E][g.mp4][c]");
  QTreeWidgetItem* hidden = Talk("[3][Hidden][E][h.mp4][c]", folded);
  QTreeWidgetItem* b = Talk("[4][B][E][b-light.mp4][c]");
  Talk("[5][Not chosen][E][n.mp4][c]");
  // The hidden talk is selected below, but its parent is collapsed, so h.mp4 must be missing from
  // the list.
  folded->setExpanded(false);
  for (QTreeWidgetItem* i : {a, hidden, b}) i->setSelected(true);

  pane->OnCommand(ID_DOWNLOAD_NORMAL);
  // The downloader may take the entries at once; what was handed over is the pane's list.
  EXPECT_EQ(pane->m_strDownloadList,
            "OrvelSoftDL:http://127.0.0.1:9/talks/a.mp4  OrvelSoftDL:http://127.0.0.1:9/talks/b.mp4  ");
  ASSERT_EQ(frame->OwnDownloaderProcesses().size(), 1u);
  pane->OnCommand(ID_DOWNLOAD_480P);
  EXPECT_EQ(pane->m_strDownloadList,
            "OrvelSoftDL:http://127.0.0.1:9/talks/a-480p.mp4  OrvelSoftDL:http://127.0.0.1:9/talks/b-480p.mp4  ");
  // Gives a second downloader time to show up before the count.
  qmtest::ProcessEvents(200);
  EXPECT_EQ(frame->OwnDownloaderProcesses().size(), 1u);
}

TEST_F(TalkDownloadTest, NothingSelectedOrNoHostLeavesTheClipboardAlone) {
  Talk("[1][A][E][a.mp4][c]");
  pane->OnCommand(ID_DOWNLOAD_LIGHT);
  EXPECT_EQ(Clipboard(), "the learner's own text");
  EXPECT_EQ(theApp.m_strMsgText, "请选择要下载的视频！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_TRUE(frame->OwnDownloaderProcesses().empty());
  // An empty selection does not disable the commands; the message box tells the user instead.
  EXPECT_TRUE(Enabled(ID_DOWNLOAD_NORMAL));
  EXPECT_TRUE(Enabled(ID_QUEUE_NORMAL));

  qmtest::WriteHosts({});
  // With a talk selected, the missing host is the one reason left to refuse.
  tree->topLevelItem(0)->setSelected(true);
  EXPECT_FALSE(Enabled(ID_DOWNLOAD_NORMAL));
  EXPECT_FALSE(Enabled(ID_QUEUE_480P));
  // Sent although disabled, so the handler itself has to stop.
  pane->OnCommand(ID_DOWNLOAD_NORMAL);
  EXPECT_EQ(Clipboard(), "the learner's own text");
}

TEST_F(TalkDownloadTest, QueueKeepsTheAddressInThePaneAndPostsTheTreePath) {
  theApp.m_strMediaFile = "/media/playing.mp4";
  QTreeWidgetItem* group = Talk("Group");
  QTreeWidgetItem* talk = Talk("[9][T][E][Speaker_Talk.mp4][c]", group);
  group->setExpanded(true);
  pane->OnCommand(ID_QUEUE_NORMAL);  // nothing selected: nothing happens
  qmtest::ProcessEvents();
  EXPECT_TRUE(receiver.commands.empty());

  talk->setSelected(true);
  pane->OnCommand(ID_QUEUE_480P);
  qmtest::ProcessEvents();
  // "Speaker_Talk.mp4" gives the folder "Talk", and -480p goes on the file name alone.
  EXPECT_EQ(pane->m_strQueuedMedia, "http://127.0.0.1:9/talk/podcast/Talk/None/Speaker_Talk-480p.mp4");
  EXPECT_EQ(theApp.m_strMediaFile, "/media/playing.mp4");
  // The command carries the item's path in the tree, not its address.
  EXPECT_EQ(receiver.commands, std::vector<std::string>{"playlist+/Group/[9][T][E][Speaker_Talk.mp4][c]"});
}

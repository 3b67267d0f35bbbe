// The player window's pop-up menu: what it offers for the moment's track lists and data file,
// and what its track and overlay items do to the real player.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "core/quillmere.h"
#include "media_fixture.h"
#include "player/player_ids.h"
#include "player/playerdlg.h"
#include "player/playermenu.h"
#include "subtitles/ass_writer.h"
#include "subtitles/subtitle_test_support.h"

using namespace player_ids;
using qmtest::GetTestMedia;
using qmtest::WaitFor;

namespace {

QAction* Item(QMenu* menu, int id) {
  for (QAction* a : menu->findChildren<QAction*>())
    if (!a->menu() && !a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

QMenu* Submenu(QMenu* menu, const char* objectName) { return menu->findChild<QMenu*>(QString::fromUtf8(objectName)); }

std::vector<int> Ids(QMenu* menu) {
  std::vector<int> ids;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->menu()) ids.push_back(a->data().toInt());
  return ids;
}

class PlayerMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetTestMedia().ok);
    dir = subtest::FreshAppState("0000");
    CVlcPlayer::ProcessOptions() = qmtest::kQuietEngine;
    dlg = std::make_unique<CPlayerDlg>();
    savedPicker = CPlayerMenu::s_pickSubtitleFile;
    theApp.m_nSubtitleMode = 25;
    theApp.m_nAudioTrack = 1;
    theApp.m_strBlankAss = dir + "AppData/CommonData/Blank.ass";
    qmtest::WriteFile(theApp.m_strBlankAss, "");
  }
  void TearDown() override {
    dlg->m_player.Stop();
    dlg.reset();
    CVlcPlayer::ProcessOptions().clear();
    CPlayerMenu::s_pickSubtitleFile = savedPicker;
  }
  // Plays the test video and fills both track lists as a right click does.
  void PlayVideo() {
    theApp.m_strMediaFile = GetTestMedia().video;
    ASSERT_TRUE(dlg->m_player.OpenFile(GetTestMedia().video));
    dlg->m_player.Play();
    ASSERT_TRUE(WaitFor([&] {
      return dlg->m_player.GetState() == kVlcPlaying && dlg->m_player.GetAudioTrackCount() >= 3 &&
             dlg->m_player.GetSubtitleCount() >= 2;
    }));
    dlg->m_player.BuildSubtitleTrackList();
    dlg->m_player.BuildAudioTrackList();
  }
  void UseCourse() {
    theApp.m_strDataFile = dir + "lesson.script";
    qmtest::MakeDatabase(theApp.m_strDataFile,
                         "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos,"
                         " chntxtlen, fgntxt, chntxt);");
  }
  std::string dir;
  std::unique_ptr<CPlayerDlg> dlg;
  decltype(CPlayerMenu::s_pickSubtitleFile) savedPicker;
};

}  // namespace

TEST_F(PlayerMenu, WhatTheMenuOffersFollowsTheTrackListsAndTheDataFile) {
  // Nothing open: empty track submenus, the blank placeholder, no subtitle loading.
  theApp.m_strDataFile = theApp.m_strBlankScript = dir + "AppData/CommonData/Blank.script";
  qmtest::WriteFile(theApp.m_strBlankScript, "");
  auto menu = CPlayerMenu::Build(dlg.get());
  EXPECT_TRUE(Ids(Submenu(menu.get(), "EmbeddedTracks")).empty());
  EXPECT_TRUE(Ids(Submenu(menu.get(), "AudioTracks")).empty());
  EXPECT_EQ(Ids(Submenu(menu.get(), "ProgramSubtitles")), std::vector<int>{ID_PLAYER_OVERLAY_PLACEHOLDER});
  ASSERT_NE(Item(menu.get(), ID_PLAYER_LOAD_SUBTITLE), nullptr);
  EXPECT_FALSE(Item(menu.get(), ID_PLAYER_LOAD_SUBTITLE)->isEnabled());

  // A data file that has gone offers no program subtitles either; a real one offers all 20.
  theApp.m_strDataFile = dir + "gone.script";
  menu = CPlayerMenu::Build(dlg.get());
  EXPECT_EQ(Ids(Submenu(menu.get(), "ProgramSubtitles")), std::vector<int>{ID_PLAYER_OVERLAY_PLACEHOLDER});
  UseCourse();
  theApp.m_strMediaFile = dir + "lesson.mp4";
  menu = CPlayerMenu::Build(dlg.get());
  std::vector<int> overlay = {2082, 2083, 2084, 2090, 2091};
  for (int id = 2055; id <= 2069; ++id) overlay.push_back(id);
  EXPECT_EQ(Ids(Submenu(menu.get(), "ProgramSubtitles")), overlay);
  EXPECT_EQ(Item(menu.get(), 2059)->text().toStdString(), "[字幕颜色]金黄色");
  EXPECT_EQ(Item(menu.get(), 2069)->text().toStdString(), "[字幕字体大小]20号");
  EXPECT_TRUE(Item(menu.get(), 2082)->isChecked());  // mode 25
  EXPECT_TRUE(Item(menu.get(), ID_PLAYER_LOAD_SUBTITLE)->isEnabled());

  // Nine embedded entries show as eight; the ninth never takes the bilingual item's id.
  theApp.m_arrSubtitleTracks.clear();
  for (int i = 0; i < 9; ++i) theApp.m_arrSubtitleTracks.push_back("Track " + std::to_string(i) + "::" + std::to_string(i + 40));
  theApp.m_arrAudioTracks = {"Disable::-1", "Tone A::7", "Tone B::9"};
  theApp.m_nSubtitleMode = 0;
  menu = CPlayerMenu::Build(dlg.get());
  EXPECT_EQ(Ids(Submenu(menu.get(), "EmbeddedTracks")), (std::vector<int>{2074, 2075, 2076, 2077, 2078, 2079, 2080, 2081}));
  EXPECT_EQ(Item(menu.get(), 2081)->text().toStdString(), "Track 7");
  EXPECT_EQ(Ids(Submenu(menu.get(), "AudioTracks")), (std::vector<int>{2085, 2086, 2087}));
  // Mode 0 ticks "关闭字幕" and the first track; the default audio track 1 ticks the second item.
  EXPECT_TRUE(Item(menu.get(), ID_PLAYER_CLOSE_SUBTITLE)->isChecked());
  EXPECT_TRUE(Item(menu.get(), 2074)->isChecked());
  EXPECT_FALSE(Item(menu.get(), 2085)->isChecked());
  EXPECT_TRUE(Item(menu.get(), 2086)->isChecked());
}

TEST_F(PlayerMenu, TrackItemsSelectTheIdTheirEntryCarries) {
  PlayVideo();
  const StringArray subs = theApp.m_arrSubtitleTracks, audio = theApp.m_arrAudioTracks;
  ASSERT_GE(subs.size(), 2u);
  ASSERT_EQ(audio.size(), 3u);
  auto menu = CPlayerMenu::Build(dlg.get());

  int subId = 0;
  ASSERT_TRUE(TrackIdOfEntry(subs[1], &subId));
  ASSERT_NE(subId, 1);  // the position is not the id
  Item(menu.get(), 2075)->trigger();
  EXPECT_EQ(theApp.m_nSubtitleMode, 1);
  EXPECT_TRUE(WaitFor([&] { return dlg->m_player.GetSubtitleId() == subId; }, 3000)) << dlg->m_player.GetSubtitleId();

  for (int pos : {2, 1}) {
    int id = 0;
    ASSERT_TRUE(TrackIdOfEntry(audio[pos], &id));
    Item(menu.get(), 2085 + pos)->trigger();
    EXPECT_EQ(theApp.m_nAudioTrack, pos);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_player.GetAudioTrackId() == id; }, 3000))
        << "position " << pos << " wanted id " << id << " got " << dlg->m_player.GetAudioTrackId();
  }
  // The menu follows the choice the next time it opens.
  menu = CPlayerMenu::Build(dlg.get());
  EXPECT_TRUE(Item(menu.get(), 2075)->isChecked());
  EXPECT_TRUE(Item(menu.get(), 2086)->isChecked());
  EXPECT_FALSE(Item(menu.get(), 2087)->isChecked());
}

TEST_F(PlayerMenu, OverlayItemsRewriteAndReloadOnlyTheOverlayInUse) {
  PlayVideo();
  UseCourse();
  theApp.m_nLineCount = 1;
  theApp.m_aLines = {SubtitleLine{0, 0, 3000, 0, 0, 0, 0}};
  theApp.m_arrForeignLines = {"Overlay line\n"};
  theApp.m_arrChineseLines = {"字幕\n"};
  theApp.m_nLineShift = {0};
  auto tracks = [&] { return dlg->m_player.GetSubtitleCount(); };

  // The foreign-only overlay: the file of that mode goes to the player.
  ASSERT_TRUE(qmtest::WriteOverlay());
  int before = tracks();
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_SUBTITLE_FOREIGN);
  EXPECT_EQ(theApp.m_nSubtitleMode, 26);
  EXPECT_TRUE(WaitFor([&] { return tracks() == before + 1; }, 4000));

  // A colour while that overlay shows: new numbered files, and the foreign one reloaded.
  std::string oldEng = theApp.m_strAssFileEng;
  before = tracks();
  CPlayerMenu::OnCommand(dlg.get(), 2060);
  EXPECT_EQ(theApp.m_strAssColorName, "QingSe");
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_NE(theApp.m_strAssFileEng, oldEng);
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find("Overlay line"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return tracks() == before + 1; }, 4000));

  // A size while an embedded track is chosen: the files are rewritten, none is loaded.
  CPlayerMenu::OnCommand(dlg.get(), 2074);
  std::string lastBoth = theApp.m_strAssFileBoth;
  before = tracks();
  CPlayerMenu::OnCommand(dlg.get(), 2068);
  EXPECT_EQ(theApp.m_strAssFontSize, "18");
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_NE(theApp.m_strAssFileBoth, lastBoth);
  qmtest::ProcessEvents(800);
  EXPECT_EQ(tracks(), before);

  // Line order: each change writes under a higher number.
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_ORDER_CHN_ENG);
  EXPECT_EQ(theApp.m_strAssLineOrder, "chneng");
  int first = theApp.m_nAssSerial;
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_ORDER_ENG_CHN);
  EXPECT_EQ(theApp.m_strAssLineOrder, "engchn");
  EXPECT_GT(theApp.m_nAssSerial, first);

  // "关闭字幕" loads the empty overlay: mode 0.
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_CLOSE_SUBTITLE);
  EXPECT_EQ(theApp.m_nSubtitleMode, 0);

  // "载入字幕" of a text subtitle adds it as a track; a cancelled dialog changes nothing.
  CPlayerMenu::s_pickSubtitleFile = [](QWidget*, const std::string&) { return std::string(); };
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_LOAD_SUBTITLE);
  EXPECT_EQ(theApp.m_nSubtitleMode, 0);
  CPlayerMenu::s_pickSubtitleFile = [](QWidget*, const std::string&) { return GetTestMedia().srt; };
  before = tracks();
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_LOAD_SUBTITLE);
  EXPECT_EQ(theApp.m_nSubtitleMode, static_cast<int>(theApp.m_arrSubtitleTracks.size()));
  EXPECT_TRUE(WaitFor([&] { return tracks() == before + 1; }, 4000));

  // Only the file's own extension makes a course database: a text subtitle in a folder
  // whose name holds ".script" is added as a track and leaves the data file alone.
  const std::string odd = dir + "subs.script.d/clip.srt";
  qmtest::WriteFile(odd, qmtest::ReadFile(GetTestMedia().srt));
  const std::string dataFile = theApp.m_strDataFile;
  CPlayerMenu::s_pickSubtitleFile = [odd](QWidget*, const std::string&) { return odd; };
  CPlayerMenu::OnCommand(dlg.get(), ID_PLAYER_LOAD_SUBTITLE);
  EXPECT_EQ(theApp.m_strDataFile, dataFile);
  EXPECT_EQ(theApp.m_nSubtitleMode, static_cast<int>(theApp.m_arrSubtitleTracks.size()));
}

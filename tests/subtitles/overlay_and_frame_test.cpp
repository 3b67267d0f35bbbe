// The overlay subtitle writer and the subtitle side of the frame and player-menu operations.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/overlay_hold.h"
#include "subtitle_test_support.h"
#include "subtitles/ass_writer.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

using namespace subtitles;

namespace {

const std::string kHead =
    "[Script Info]\r\nTitle:OrvelSoft\r\nOriginal Script:OrvelSoft\r\nSynch Point:1\r\nScriptType:v4.00+\r\n"
    "Collisions:Normal\r\nTimer:100.0000\r\n\r\n[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,微软雅黑,20,&H00FFFFFF,&HF0000000,&H00000000,&H00FFFF,0,0,0,0,100,100,0,0.00,1,1,0,2,5,5,5,134\r\n"
    "\r\n"
    "[Events]\r\nFormat: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\r\n";

void SetTable(const std::vector<subtest::Line>& lines) {
  CQuillmereApp& a = theApp;
  a.m_aLines.clear();
  a.m_arrForeignLines.clear();
  a.m_arrChineseLines.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    SubtitleLine l;
    l.linecnt = static_cast<int>(i);
    l.starttime = lines[i].start;
    l.endtime = lines[i].end;
    a.m_aLines.push_back(l);
    a.m_arrForeignLines.push_back(lines[i].foreign);
    a.m_arrChineseLines.push_back(lines[i].chinese);
  }
  a.m_nLineCount = static_cast<int>(lines.size());
  a.m_nLineShift.assign(lines.size(), 0);
}

std::string StyleLineOf(const std::string& file) {
  std::string text = qmtest::ReadFile(file);
  size_t p = text.find("Style: ");
  return text.substr(p, text.find("\r\n", p) - p);
}

}  // namespace

TEST(OverlayWriter, WritesTheThreeFilesWithOffsetAndCleanText) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{0, 1500, "It*s <i>fine</i>\n", "很好\n"}, {3723456, 3725000, "Second 0000,,line\\N\n", "第二\n"}});
  theApp.m_nSubtitleOffset = 200;

  ASSERT_TRUE(qmtest::WriteOverlay());
  EXPECT_EQ(theApp.m_strAssFileBoth, dir + "AppData/Temp/Script/Both1.ass");
  EXPECT_EQ(theApp.m_strAssFileEng, dir + "AppData/Temp/Script/Eng1.ass");
  EXPECT_EQ(theApp.m_strAssFileChn, dir + "AppData/Temp/Script/Chn1.ass");

  const std::string d1 = "Dialogue: 0,0:00:00.20,0:00:01.70,*Default,NTP,0000,0000,0000,,";
  const std::string d2 = "Dialogue: 0,1:02:03.65,1:02:05.20,*Default,NTP,0000,0000,0000,,";
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strAssFileBoth),
            kHead + d1 + "It's fine\\N 很好\r\n" + d2 + "Second line\\N 第二\r\n");
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strAssFileEng), kHead + d1 + "It's fine\r\n" + d2 + "Second line\r\n");
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strAssFileChn), kHead + d1 + "很好\r\n" + d2 + "第二\r\n");

  // Chinese above foreign in the bilingual file only; a second write takes the next number
  // and removes the files of the first; a negative time is written as zero.
  theApp.m_strAssLineOrder = "chneng";
  theApp.m_nSubtitleOffset = -300;
  ASSERT_TRUE(qmtest::WriteOverlay());
  EXPECT_EQ(theApp.m_strAssFileBoth, dir + "AppData/Temp/Script/Both2.ass");
  std::string both = qmtest::ReadFile(theApp.m_strAssFileBoth);
  EXPECT_NE(both.find("Dialogue: 0,0:00:00.00,0:00:01.20,*Default,NTP,0000,0000,0000,,很好\\N It's fine\r\n"),
            std::string::npos);
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find(",,It's fine\r\n"), std::string::npos);
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_FALSE(platform::FileExists(dir + "AppData/Temp/Script/Both1.ass"));  // the old write is gone
}

TEST(OverlayWriter, StyleColourAndSizeAndEmptyTable) {
  subtest::FreshAppState("0000");
  struct Case {
    const char* colour;
    const char* size;
    const char* style;
  } cases[] = {
      {"Pink", "12", "Style: Default,微软雅黑,16,&H00CD69C9,&H00CD69C9,&H00000000,"},
      {"NoSuchColour", "16", "Style: Default,微软雅黑,20,&H0000BFFF,&H0000BFFF,&H00000000,"},
      {"White", "abc", "Style: Default,微软雅黑,4,&H00FFFFFF,&HF0000000,&H00000000,"},
  };
  for (const Case& c : cases) {
    theApp.m_strAssColorName = c.colour;
    theApp.m_strAssFontSize = c.size;
    ASSERT_TRUE(qmtest::WriteOverlay());
    EXPECT_EQ(StyleLineOf(theApp.m_strAssFileChn).substr(0, std::string(c.style).size()), c.style) << c.colour;
  }
  // No lines: the header only.
  theApp.m_strAssColorName = "White";
  theApp.m_strAssFontSize = "16";
  ASSERT_TRUE(qmtest::WriteOverlay());
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strAssFileEng), kHead);
  // Only the last write's three files stay in the folder.
  ASSERT_TRUE(qmtest::WaitForOverlay());
  auto entries = platform::ListDirectory(platform::FolderOf(theApp.m_strAssFileBoth));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{platform::FileNameOf(theApp.m_strAssFileBoth),
                                             platform::FileNameOf(theApp.m_strAssFileChn),
                                             platform::FileNameOf(theApp.m_strAssFileEng)}));
}

// Asks made while a write is under way are written once, with the newest state; every ask's
// continuation runs, in ask order, once files at least as new as it are published.
TEST(OverlayWriter, AsksWhileAWriteIsUnderWayAreWrittenOnceWithTheNewestState) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{1000, 2000, "Line\n", "行\n"}});
  const std::string shown = theApp.m_strAssFileEng;
  qmtest::OverlayHold hold;
  std::vector<std::string> seen;  // ask number, ok and the published foreign file, per continuation
  auto ask = [&](int n) {
    WriteAssSubtitles([&seen, n](bool ok) {
      seen.push_back(std::to_string(n) + (ok ? " ok " : " failed ") + platform::FileNameOf(theApp.m_strAssFileEng));
    });
  };
  ask(1);
  ASSERT_TRUE(qmtest::WaitFor([&] { return hold.Waiting(); }));
  for (int n = 2; n <= 4; ++n) {
    theApp.m_nSubtitleOffset = 100 * n;
    ask(n);
  }
  qmtest::ProcessEvents(50);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(theApp.m_strAssFileEng, shown);  // nothing published yet
  hold.Release();
  ASSERT_TRUE(qmtest::RunUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"1 ok Eng1.ass", "2 ok Eng4.ass", "3 ok Eng4.ass", "4 ok Eng4.ass"}));
  EXPECT_EQ(hold.Begun(), 2);  // the held write and one more
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find("0:00:01.40,0:00:02.40"), std::string::npos);
  ASSERT_TRUE(qmtest::WaitForOverlay());
  for (const char* gone : {"Eng1.ass", "Eng2.ass", "Eng3.ass", "Both1.ass", "Chn1.ass"})
    EXPECT_FALSE(platform::FileExists(dir + "AppData/Temp/Script/" + gone)) << gone;
}

// A lesson dropped while its overlay is being written: nothing is published for it after the
// drop, its asks hear so, and the late files are removed. The next lesson's write, numbered
// from 1 again (a new media), takes no number a dropped write still has.
TEST(OverlayWriter, ADropWhileAWriteIsUnderWayPublishesNothing) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{1000, 2000, "Line\n", "行\n"}});
  ASSERT_TRUE(qmtest::WriteOverlay());  // the overlay shown before: removed at the drop
  qmtest::OverlayHold hold;
  std::vector<std::string> heard;
  auto ask = [&](std::string name) {
    WriteAssSubtitles([&heard, name](bool ok) { heard.push_back(name + (ok ? " published" : " not")); });
  };
  theApp.m_nAssSerial = 0;  // a new media
  ask("held");
  ASSERT_TRUE(qmtest::WaitFor([&] { return hold.Waiting(); }));
  ask("waiting");
  DropOverlayFiles();
  EXPECT_TRUE(theApp.m_strAssFileBoth.empty() && theApp.m_strAssFileEng.empty() && theApp.m_strAssFileChn.empty());
  theApp.m_nAssSerial = 0;  // and another
  ask("next");
  hold.Release();
  ASSERT_TRUE(qmtest::RunUntil([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"held not", "waiting not", "next published"}));
  EXPECT_EQ(hold.Begun(), 2);  // the one waiting behind the held write was never written
  EXPECT_EQ(theApp.m_strAssFileBoth, dir + "AppData/Temp/Script/Both3.ass");
  ASSERT_TRUE(qmtest::WaitForOverlay());
  std::vector<std::string> names;
  for (const auto& e : platform::ListDirectory(dir + "AppData/Temp/Script/")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Both3.ass", "Chn3.ass", "Eng3.ass"}));
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find("Line"), std::string::npos);
}

// A write that fails says so, and leaves no overlay to hand over: the files published before
// are older than the lesson now in the table.
TEST(OverlayWriter, AFailedWriteSaysSoAndLeavesNoOverlay) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{1000, 2000, "Line\n", "行\n"}});
  ASSERT_TRUE(qmtest::WriteOverlay());
  const std::string before = theApp.m_strAssFileBoth;
  // The folder of the next files cannot be made.
  theApp.m_strAssTemplateBoth = theApp.m_strAssTemplateEng = theApp.m_strAssTemplateChn = dir + "NoFolder/x/Both.ass";
  qmtest::WriteFile(dir + "NoFolder", "a file where the folder would be");
  const qmtest::SaidWatch said;
  EXPECT_FALSE(qmtest::WriteOverlay());
  EXPECT_EQ(said.Said(), std::vector<std::string>{"写入字幕文件失败！"});
  EXPECT_TRUE(theApp.m_strAssFileBoth.empty() && theApp.m_strAssFileEng.empty() && theApp.m_strAssFileChn.empty());
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_FALSE(platform::FileExists(before));
}

TEST(OverlayWriter, TimeText) {
  struct Case {
    long long ms;
    const char* text;
  } cases[] = {{3723456, "1:02:03.45"}, {5, "0:00:00.00"}, {1500, "0:00:01.50"},
               {36000000, "10:00:00.00"}, {-1, "0:00:00.00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatAssTime(c.ms), c.text) << c.ms;
}

TEST(OverlayWriter, OffsetTimerRewritesAndNamesTheFileOfTheMode) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{1000, 2000, "Line\n", "行\n"}});
  theApp.m_strDataFile = dir + "talk.script";
  qmtest::WriteFile(theApp.m_strDataFile, "");
  // What the rewrite hands over once its files are written.
  auto rewrite = [] {
    auto overlay = std::make_shared<std::optional<std::string>>();
    RewriteOverlayAfterOffsetChange([overlay](const std::string& file) { *overlay = file; });
    EXPECT_TRUE(qmtest::RunUntil([overlay] { return overlay->has_value(); }));
    return overlay->value_or("(none)");
  };
  theApp.m_nSubtitleMode = 26;
  EXPECT_EQ(rewrite(), dir + "AppData/Temp/Script/Eng1.ass");
  EXPECT_TRUE(platform::FileExists(dir + "AppData/Temp/Script/Eng1.ass"));
  theApp.m_nSubtitleMode = 3;  // an embedded track: files written, none handed over
  EXPECT_EQ(rewrite(), "");
  EXPECT_TRUE(platform::FileExists(dir + "AppData/Temp/Script/Both2.ass"));
  theApp.m_nSubtitleMode = 25;
  theApp.m_strDataFile = theApp.m_strBlankScript;
  EXPECT_EQ(rewrite(), "");
}

TEST(FrameSubtitles, PlayMediaWithScriptFindsTheDatabaseByTheFinalExtension) {
  std::string dir = subtest::FreshAppState("0000");
  qmtest::WriteFile(dir + "talk.mp4", "video");
  qmtest::WriteFile(dir + "talk.script", "");
  qmtest::WriteFile(dir + "drama.AVI", "video");
  qmtest::WriteFile(dir + "drama.script", "");
  qmtest::WriteFile(dir + "song.mp3", "audio");
  theApp.m_strPlayStarted = "true";
  // The practice built for the media before (the vocabulary manager's sentence menu opens
  // another one here).
  auto practiceReady = [] {
    return theApp.m_strExerciseReady + "|" + theApp.m_strDictationReady + "|" + theApp.m_strSpeechPrepared;
  };
  theApp.m_strExerciseReady = theApp.m_strDictationReady = theApp.m_strSpeechPrepared = "true";

  MediaScriptPlan p = PlanPlayMediaWithScript(dir + "talk.mp4", false);
  EXPECT_EQ(p.action, MediaScriptAction::OpenAndLoad);
  EXPECT_TRUE(p.showPlayerPane);
  EXPECT_EQ(theApp.m_strDataFile, dir + "talk.script");
  EXPECT_EQ(theApp.m_strMediaName, "talk.mp4");
  EXPECT_EQ(theApp.m_strPlayStarted, "");
  EXPECT_EQ(practiceReady(), "||");

  // Any media extension, in any case: the media file is never its own data file.
  theApp.m_strPlayStarted = "true";
  p = PlanPlayMediaWithScript(dir + "drama.AVI", false);
  EXPECT_EQ(p.action, MediaScriptAction::OpenAndLoad);
  EXPECT_EQ(theApp.m_strDataFile, dir + "drama.script");

  theApp.m_strPlayStarted = "true";
  p = PlanPlayMediaWithScript(dir + "song.mp3", false);
  EXPECT_EQ(p.action, MediaScriptAction::ShellOpen);
  EXPECT_FALSE(p.showPlayerPane);
  EXPECT_EQ(theApp.m_strMsgText, "  没有相匹配的字幕文件！");
  EXPECT_EQ(theApp.m_strDataFile, dir + "drama.script");
  EXPECT_EQ(theApp.m_strMediaFile, dir + "song.mp3");

  theApp.m_strExerciseReady = theApp.m_strDictationReady = theApp.m_strSpeechPrepared = "true";
  p = PlanPlayMediaWithScript(dir + "gone.mp4", false);
  EXPECT_EQ(p.action, MediaScriptAction::PlayCurrent);
  EXPECT_EQ(theApp.m_strMediaFile, dir + "song.mp3");
  EXPECT_EQ(practiceReady(), "true|true|true");  // the media did not change

  EXPECT_EQ(PlanPlayMediaWithScript(dir + "talk.mp4", true).action, MediaScriptAction::Ignore);
  theApp.m_strPlayStarted = "";
  theApp.m_nLineCount = 2;
  EXPECT_EQ(PlanPlayMediaWithScript(dir + "talk.mp4", false).action, MediaScriptAction::Ignore);
}

TEST(FrameSubtitles, ScriptChosenInThePlayerMenuIsLoadedBeforeTheOverlayIsWritten) {
  std::string dir = subtest::FreshAppState("0000");
  SetTable({{0, 1000, "Old line from before\n", "旧\n"}});
  std::string path = subtest::MakeCourse(dir + "chosen.script", {{1, 2000, 3000, "The chosen line\n", "选中\n"}});
  std::optional<bool> written;
  SubtitleLoadResult r = InstallScriptChosenInPlayer(path, ReadLesson(path, "0000"), [&](bool ok) { written = ok; });
  EXPECT_EQ(theApp.m_strDataFile, path);
  EXPECT_EQ(r.viewText, "The chosen line");
  ASSERT_TRUE(qmtest::RunUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(*written);
  std::string both = qmtest::ReadFile(theApp.m_strAssFileBoth);
  EXPECT_NE(both.find("0:00:02.00,0:00:03.00,*Default,NTP,0000,0000,0000,,The chosen line\\N 选中\r\n"),
            std::string::npos);
  EXPECT_EQ(both.find("Old line"), std::string::npos);
}

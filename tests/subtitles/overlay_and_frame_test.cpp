// The overlay subtitle writer and the subtitle side of the frame and player-menu operations.
#include <gtest/gtest.h>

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

  ASSERT_TRUE(WriteAssSubtitles());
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
  ASSERT_TRUE(WriteAssSubtitles());
  EXPECT_EQ(theApp.m_strAssFileBoth, dir + "AppData/Temp/Script/Both2.ass");
  std::string both = qmtest::ReadFile(theApp.m_strAssFileBoth);
  EXPECT_NE(both.find("Dialogue: 0,0:00:00.00,0:00:01.20,*Default,NTP,0000,0000,0000,,很好\\N It's fine\r\n"),
            std::string::npos);
  EXPECT_NE(qmtest::ReadFile(theApp.m_strAssFileEng).find(",,It's fine\r\n"), std::string::npos);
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
    ASSERT_TRUE(WriteAssSubtitles());
    EXPECT_EQ(StyleLineOf(theApp.m_strAssFileChn).substr(0, std::string(c.style).size()), c.style) << c.colour;
  }
  // No lines: the header only.
  theApp.m_strAssColorName = "White";
  theApp.m_strAssFontSize = "16";
  WriteAssSubtitles();
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strAssFileEng), kHead);
  // Only the last write's three files stay in the folder.
  auto entries = platform::ListDirectory(platform::FolderOf(theApp.m_strAssFileBoth));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{platform::FileNameOf(theApp.m_strAssFileBoth),
                                             platform::FileNameOf(theApp.m_strAssFileChn),
                                             platform::FileNameOf(theApp.m_strAssFileEng)}));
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
  theApp.m_nSubtitleMode = 26;
  EXPECT_EQ(RewriteOverlayAfterOffsetChange(), dir + "AppData/Temp/Script/Eng1.ass");
  theApp.m_nSubtitleMode = 3;  // an embedded track: files written, none handed over
  EXPECT_EQ(RewriteOverlayAfterOffsetChange(), "");
  EXPECT_TRUE(platform::FileExists(dir + "AppData/Temp/Script/Both2.ass"));
  theApp.m_nSubtitleMode = 25;
  theApp.m_strDataFile = theApp.m_strBlankScript;
  EXPECT_EQ(RewriteOverlayAfterOffsetChange(), "");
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
  SubtitleLoadResult r = InstallScriptChosenInPlayer(path, ReadLesson(path, "0000"));
  EXPECT_EQ(theApp.m_strDataFile, path);
  EXPECT_EQ(r.viewText, "The chosen line");
  std::string both = qmtest::ReadFile(theApp.m_strAssFileBoth);
  EXPECT_NE(both.find("0:00:02.00,0:00:03.00,*Default,NTP,0000,0000,0000,,The chosen line\\N 选中\r\n"),
            std::string::npos);
  EXPECT_EQ(both.find("Old line"), std::string::npos);
}

/*
 * Checks the helpers of the global theApp: sorting names by type, judging addresses, deriving keys
 * and paths, converting text and finding files. Most tests run a table of inputs through one
 * method and stream the failing input into the report. As theApp is shared, the settings it reads
 * (the host file, the course type, the replacement pairs) are put in place before the calls that
 * depend on them.
 */
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "core/quillmere.h"

// Case is ignored, and a name without an extension counts as kind 1, but one ending in a bare dot
// is 3. A dot in a folder name starts no extension, so "/home/u/.cache/talk" is 1.
TEST(AppServices, MediaKindAndClassification) {
  struct Case {
    const char* name;
    int kind;
  } kinds[] = {
      {"/m/film.mkv", 1},     {"/m/FILM.MKV", 1},       {"lesson", 1},         {".mkv", 1},
      {"song.wma", 1},        {"song.flac", 2},         {"song.acc", 2},       {"song.aac", 2},
      {"name.", 3},           {"clip.m2ts", 1},         {"notes.txt", 3},      {"film.mkv.td", 1},
      {"song.mp3.td", 3},     {"/home/u/.cache/talk", 1}, {"/home/u/.cache/song.mp3", 2},
  };
  for (const auto& c : kinds) EXPECT_EQ(theApp.GetMediaKind(c.name), c.kind) << c.name;

  struct Classify {
    const char* name;
    int code;
  } classes[] = {
      {"player.cfg", 9}, {"a.rmvb.tmp", 1}, {"x.data", 1}, {"song.mp3", 2}, {"a.tdl", 3}, {"readme", 9},
      {".mp4", 9},  // found only at index 0
      {"/d/my.tsfiles/song.mp3", 2},  // a folder name does not decide
  };
  for (const auto& c : classes) EXPECT_EQ(theApp.ClassifyFile(c.name), c.code) << c.name;
  EXPECT_EQ(theApp.IsDownloadTempFile("/x/a.MKV.Downloading"), 1);
  // A temp suffix with no name before it does not count.
  EXPECT_EQ(theApp.IsDownloadTempFile("/x/.td"), 0);
}

TEST(AppServices, DownloadableAddresses) {
  // The outside play page and the keyed cloud drive come from the host file.
  qmtest::UseFreshProgramFolder();
  qmtest::WriteHosts({{"PanPlayPage", "http://127.0.0.1:84/play/video"}, {"PanSiteMarker", ".store127."}});
  struct Case {
    const char* url;
    int ok;
  } cases[] = {
      {"http://h/v/talk.mp4?x=1&y=2", 1},  // ".mp4" anywhere decides
      {"https://h/v/talk.mp4", 0},
      {"http://nodot/path", 0},
      {"http:x", 0},
      {"http://h/pack.zip", 1},
      {"http://h/a.ogg", 1},
      {"http://h/a.aac", 1},  // both spellings of AAC
      {"http://h/a.acc", 1},
      {"http://h/a.txt", 0},
      {"  http://h/a.flac  ", 1},
      {"HTTP://h/a.avi", 0},
      {"http://127.0.0.1:84/play/video/x.mp4", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(theApp.IsDownloadableUrl(c.url), c.ok) << c.url;
  const std::string keyed = "http://a.store127.b/" + std::string(200, 'k');
  // The address is 20 + 200 = 220 characters; the site marker in it cuts the key to the first 120.
  EXPECT_EQ(theApp.MakeNetAddressKey(keyed), keyed.substr(0, 120));
  // With the host entries gone, both special rules end at once: the same page is accepted and the
  // same address is its own key.
  qmtest::WriteHosts({});
  EXPECT_EQ(theApp.IsDownloadableUrl("http://127.0.0.1:84/play/video/x.mp4"), 1);
  EXPECT_EQ(theApp.MakeNetAddressKey(keyed), keyed);
}

TEST(AppServices, TimeFormatNamesAndKeys) {
  struct Case {
    unsigned long long ms;
    const char* text;
  } times[] = {{0, "00:00"}, {61000, "01:01"}, {3600000, "60:00"}, {7507000, "125:07"}, {999, "00:00"}};
  // Minutes never roll over into hours: 7507000 ms is 7507 s, or 125 * 60 + 7. Part seconds are
  // dropped, so 999 ms shows as zero.
  for (const auto& c : times) EXPECT_EQ(theApp.FormatMinSec(c.ms), c.text) << c.ms;

  EXPECT_EQ(theApp.ScriptPathForMedia("/m/a.mp4/b.mp4"), "/m/a.mp4/b.script");
  EXPECT_EQ(theApp.ScriptPathForMedia("/home/u/.cache/talk"), "/home/u/.cache/talk.script");
  EXPECT_EQ(theApp.FileNameFromPath("/a/b/c.mp4"), "c.mp4");
  EXPECT_EQ(theApp.FileNameFromPath("c.mp4"), "c.mp4");
  EXPECT_EQ(theApp.ExtractEpisodeTag("Show.S02E05.720p.HDTV.mkv"), "S02E05");
  // The tag must stand apart from the show's name; run together with it, nothing is found.
  EXPECT_EQ(theApp.ExtractEpisodeTag("ShowS02E05"), "");
  EXPECT_EQ(theApp.ExtractReleaseTag("a.hdtv.x"), "HDTV");
  EXPECT_EQ(theApp.ExtractReleaseTag("a.WEB-DL.x"), "WEB-DL");
  EXPECT_EQ(theApp.SplitScriptName("Show.S01E01.HDTV.x.script"),
            (std::vector<std::string>{"Show", "S01E01", "HDTV"}));
  // The key is the first 20 characters after "/file/". A shorter name, as in the next case, leaves
  // the whole address as the key.
  EXPECT_EQ(theApp.MakeNetAddressKey("http://h/file/abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrst");
  EXPECT_EQ(theApp.MakeNetAddressKey("http://h/file/short"), "http://h/file/short");
  EXPECT_EQ(theApp.MakeNetAddressKey("http://h/?fhash=0123456789abcdefghij"), "0123456789");
  // A bound of 0 gives 1, so here the result is not below the bound.
  EXPECT_EQ(theApp.RandomBelow(0), 1);
  for (int i = 0; i < 20; ++i) EXPECT_LT(theApp.RandomBelow(3), 3);
}

TEST(AppServices, CodePagesAndUtf8Detection) {
  // GBK has no code for the emoji, so the round trip shows that characters outside it survive.
  std::string gb = theApp.Utf8ToAnsi("中文😀");
  EXPECT_EQ(theApp.AnsiToUtf8(gb), "中文😀");
  EXPECT_EQ(theApp.ConvertCodePage("a\0b", CP_UTF8, CP_ACP), "a");
  EXPECT_EQ(theApp.ToUtf8Path("/m/中文.mp4"), "/m/中文.mp4");
  // The bytes D6 D0 are 中 in GBK and not valid UTF-8, so this path is converted; the one above is
  // already UTF-8 and stays as it is.
  EXPECT_EQ(theApp.ToUtf8Path("/m/\xD6\xD0.mp4"), "/m/中.mp4");
  struct Case {
    std::string bytes;
    bool utf8;
  } cases[] = {{"ascii only", false}, {"中文", true}, {"\xC4\xE3\xBA\xC3", false}, {"\xE4\xB8", false},
               {"\x80", false}};
  // Plain ASCII is reported as false, and so is a character cut short: E4 B8 lacks its third byte.
  for (const auto& c : cases) EXPECT_EQ(theApp.IsUtf8Text(c.bytes.data(), c.bytes.size()), c.utf8) << c.bytes;
  EXPECT_EQ(theApp.CountGbkBytes("a\xC4\xE3z", 4), 2u);
  // Only bytes of multibyte characters count: 3 for 中, none for the letters or the stray FF.
  EXPECT_EQ(theApp.CountUtf8Bytes("a中z\xFF", 6), 3u);
}

TEST(AppServices, FilesFoldersAndMediaForScript) {
  std::string dir = qmtest::MakeTempDir("svc");
  qmtest::WriteFile(dir + "talk.avi", "x");
  qmtest::WriteFile(dir + "talk.mkv", "x");
  qmtest::WriteFile(dir + "sub/b.data", "12345");
  qmtest::WriteFile(dir + "sub/deeper/a.data", "");
  qmtest::WriteFile(dir + "sub/c.txt", "");
  theApp.m_strCourseType = "drama";
  // Both talk.avi and talk.mkv exist; the .avi wins.
  EXPECT_EQ(theApp.FindMediaForScript(dir + "talk.script"), dir + "talk.avi");
  EXPECT_EQ(theApp.FindMediaForScript(dir + "none.script"), "");
  qmtest::WriteFile(dir + "talk-480p.mp4", "x");
  theApp.m_strCourseType = "talk";
  // For this course type the "-480p" file is chosen over the plain names.
  EXPECT_EQ(theApp.FindMediaForScript(dir + "talk.script"), dir + "talk-480p.mp4");
  EXPECT_EQ(theApp.GetFileSize64(dir + "sub/b.data"), 5);
  // A missing file gives 0, the same as an empty one.
  EXPECT_EQ(theApp.GetFileSize64(dir + "missing"), 0);
  theApp.m_arrStoreFiles.clear();
  theApp.CollectDataFiles(dir + "sub/");
  // Subfolders are searched too, an empty .data file is listed, and other extensions are left out.
  EXPECT_EQ(theApp.m_arrStoreFiles, (StringArray{dir + "sub/b.data", dir + "sub/deeper/a.data"}));
  theApp.m_arrReplacePairs = {"a", "b"};
  // The list is flat, search text then replacement: each "a" of "banana" becomes "b".
  EXPECT_EQ(theApp.ApplyReplacementPairs("banana"), "bbnbnb");
  // theApp outlives this test, so pairs left here would change later replacements.
  theApp.m_arrReplacePairs.clear();
  theApp.m_strCourseType.clear();
}

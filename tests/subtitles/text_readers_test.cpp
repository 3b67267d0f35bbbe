// The .srt, .ass and .lrc readers, driven through the loading entry point on real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QString>

#include "platform/text_codec.h"
#include "subtitle_test_support.h"
#include "subtitles/line_table.h"
#include "subtitles/ass_lrc_reader.h"
#include "subtitles/script_db.h"
#include "subtitles/srt_reader.h"
#include "subtitles/subtitle_loader.h"

using subtest::Line;
using namespace subtitles;

namespace {

struct ReaderCase {
  const char* fixture;
  const char* language;
  std::vector<Line> lines;
};

const ReaderCase kReaderCases[] = {
    {"english.srt",
     "0000",
     {
         {62500, 65250, "Hello there, my friend.", "你好，我的朋友。"},
         {66000, 68000, "Let's go now right away.", "我们走吧"},
         // The credit cue is dropped; a cue directly followed by the next timing line keeps
         // both cues; "Oh." ends its cue and nothing of it is stored; the Chinese-only cue is
         // dropped.
         {71000, 72000, "First without gap", ""},
         {73000, 74000, "Second after no gap", ""},
         {77000, 78000, "It's fine? \"Yes\"--ok", ""},
         {60000, 0, "Broken timing line", ""},
     }},
    {"japanese.srt",
     "0100",
     {
         {1000, 2000, "こんにちは、元気ですか", "你好，你好吗"},
         // The romaji cue is dropped; a one-line cue before the next timing line keeps both.
         {5000, 6000, "今日はいい天気ですね", ""},
         {7000, 8000, "私は行きます", "我走了"},
     }},
    {"english.ass",
     "0000",
     {
         {62500, 65000, "Hello from the first event", ""},
         {66000, 67500, "This is English after Chinese", "这是中文"},
         {68000, 69000, "English first", "英文在前"},
         // An unmatched brace ends the stripping and stays in the text.
         {72000, 73000, "{\\an8Unclosed brace stays here", ""},
     }},
    {"japanese_line.ass",
     "0100",
     {
         {1000, 2000, "こんにちは", "你好"},
         {3000, 4000, "元気ですか", "你好吗"},
         {5000, 6000, "ありがとう", ""},
     }},
    {"japanese_text.ass",
     "0100",
     {
         {1000, 2000, "こんにちは", "你好"},
         {3000, 4000, "元気ですか", "你好吗"},
     }},
    {"english.lrc",
     "0000",
     {
         {1500, 3250, "Hello there everyone", "大家好"},
         {3250, 3250, "Second line here", "第二行"},
         // One fraction digit: the fraction is 0, not the previous line's 250.
         {5000, 7000, "Odd fraction line here", ""},
         {7000, kOpenEndTime, "Last line in the file", ""},
     }},
    {"japanese.lrc",
     "0100",
     {
         {1000, 3000, "こんにちは、みなさん", "你好，大家"},
         {3000, 5000, "元気ですか、今日も", ""},
         {5000, kOpenEndTime, "ありがとうございました", ""},
     }},
};

// The same file in the encodings and line ends learners' files come in.
struct Variant {
  const char* name;
  std::string (*make)(const std::string& utf8Lf);
};
std::string ToCrLf(const std::string& s) { return platform::ReplaceAll(s, "\n", "\r\n"); }
std::string ToCr(const std::string& s) { return platform::ReplaceAll(s, "\n", "\r"); }
// UTF-16 with its byte-order mark, as Windows subtitle editors save "Unicode" text.
std::string ToUtf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : QString::fromStdString(utf8).toStdU16String()) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}
const Variant kVariants[] = {
    {"utf8-lf", [](const std::string& s) { return s; }},
    {"utf8-crlf", [](const std::string& s) { return ToCrLf(s); }},
    {"utf8-bom", [](const std::string& s) { return "\xEF\xBB\xBF" + ToCrLf(s); }},
    {"gb18030-crlf", [](const std::string& s) { return platform::Utf8ToGb18030(ToCrLf(s)); }},
    {"gb18030-lf", [](const std::string& s) { return platform::Utf8ToGb18030(s); }},
    {"utf8-cr", [](const std::string& s) { return ToCr(s); }},
    {"gb18030-cr", [](const std::string& s) { return platform::Utf8ToGb18030(ToCr(s)); }},
    {"utf16le-bom", [](const std::string& s) { return ToUtf16(ToCrLf(s), false); }},
    {"utf16be-bom", [](const std::string& s) { return ToUtf16(s, true); }},
};

std::string ViewTextOf(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& l : lines) text += l.foreign + "\n";
  text.pop_back();
  return text;
}

}  // namespace

TEST(TextReaders, EveryFixtureInEveryEncodingGivesTheSameTableAndLeavesTheFileAlone) {
  for (const ReaderCase& c : kReaderCases) {
    for (const Variant& v : kVariants) {
      std::string dir = subtest::FreshAppState(c.language);
      std::string path = dir + c.fixture;
      std::string bytes = v.make(subtest::Fixture(c.fixture));
      qmtest::WriteFile(path, bytes);
      std::string context = std::string(c.fixture) + " " + v.name;

      SubtitleLoadResult r = LoadSubtitlesIntoLineTable(path);
      subtest::ExpectTable(c.lines, context);
      EXPECT_TRUE(r.readerRan && r.showText && r.applyTextFormat && r.startPositionTimer) << context;
      EXPECT_FALSE(r.noSubtitle) << context;
      EXPECT_EQ(r.viewText, ViewTextOf(c.lines)) << context;
      EXPECT_EQ(theApp.m_strSubtitlesLoaded, "true") << context;
      EXPECT_EQ(qmtest::ReadFile(path), bytes) << context << ": the learner's file was modified";
    }
  }
}

// A UTF-8 (or UTF-16) file is read with every line trimmed, and the readers' rules judge the
// trimmed line; a GB18030 file is read as it stands. The file itself is never rewritten.
TEST(TextReaders, UnicodeFilesAreReadWithTrimmedLines) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Line> lines;
  } cases[] = {
      // "Oh." with trailing blanks is three bytes: it ends the cue, the rest is not cue text.
      {"trailing.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there my friend\nOh.   \nNot in the cue\n",
       {{1000, 2000, "Hello there my friend", ""}}},
      // An indented two-letter line is "Hi": it ends the cue.
      {"leading.srt", "1\n00:00:01,000 --> 00:00:02,000\nGood morning to you\n   Hi\nNot in the cue\n",
       {{1000, 2000, "Good morning to you", ""}}},
      // An indented dialogue line keeps the fixed positions of its times.
      {"indented.ass", "  Dialogue: 0,0:01:02.50,0:01:05.00,Default,,0000,0000,0000,,Indented event line\n",
       {{62500, 65000, "Indented event line", ""}}},
      {"indented.lrc", "   [00:01.50]Indented lyric line here\n[00:03.00]Next lyric line here\n",
       {{1500, 3000, "Indented lyric line here", ""}, {3000, kOpenEndTime, "Next lyric line here", ""}}},
  };
  for (const Case& c : cases) {
    std::string dir = subtest::FreshAppState("0000");
    // One character outside ASCII makes the file UTF-8 rather than plain ASCII.
    std::string bytes = std::string(c.text) + "\xC2\xA0\n";
    qmtest::WriteFile(dir + c.name, bytes);
    LoadSubtitlesIntoLineTable(dir + c.name);
    subtest::ExpectTable(c.lines, c.name);
    EXPECT_EQ(qmtest::ReadFile(dir + c.name), bytes) << c.name;
  }
}

TEST(TextReaders, JapaneseSrtWithChineseFirstTakesTheSecondLineAsForeign) {
  std::string dir = subtest::FreshAppState("0100");
  qmtest::WriteFile(dir + "zh_first.srt",
                    "1\n00:00:01,000 --> 00:00:02,000\n我们开始吧\n始めましょう\n\n"
                    "2\n00:00:03,000 --> 00:00:04,000\n再见\n又明日\n");
  LoadSubtitlesIntoLineTable(dir + "zh_first.srt");
  subtest::ExpectTable({{1000, 2000, "始めましょう", "我们开始吧"}, {3000, 4000, "又明日", "再见"}}, "zh first");
}

TEST(TextReaders, MoreThan3000CuesAreAllKept) {
  std::string dir = subtest::FreshAppState("0000");
  std::string srt;
  const int cues = 3500;
  for (int i = 0; i < cues; ++i) {
    int s = i * 2;
    srt += std::to_string(i + 1) + "\n00:" + (s / 60 < 10 ? "0" : "") + std::to_string(s / 60) + ":" +
           (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + ",000 --> 00:00:00,000\nLine number " +
           std::to_string(i) + " here\n\n";
  }
  qmtest::WriteFile(dir + "long.srt", srt);
  LoadSubtitlesIntoLineTable(dir + "long.srt");
  const CQuillmereApp& a = theApp;
  ASSERT_EQ(a.m_nLineCount, cues);
  ASSERT_EQ(a.m_aLines.size(), static_cast<size_t>(cues));
  ASSERT_EQ(a.m_nLineShift.size(), static_cast<size_t>(cues));
  EXPECT_EQ(a.m_arrForeignLines.back(), "Line number 3499 here\n");
  EXPECT_EQ(a.m_aLines.back().starttime, 3499 * 2 * 1000);
  EXPECT_EQ(a.m_aLines.back().linecnt, 3499);
}

TEST(TextReaders, NothingUsableShowsNoSubtitleAndFallsBackToTheBlankDatabase) {
  const char* files[][2] = {
      {"empty.srt", ""},
      {"short.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi you\n"},  // 6 bytes of text
      {"chinese.ass", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,只有中文\n"},
      {"empty.lrc", "\n\n"},
  };
  for (const auto& f : files) {
    std::string dir = subtest::FreshAppState("0000");
    theApp.m_bSubtitlesLoaded = 1;
    theApp.m_strSubtitlesLoaded = "";
    qmtest::WriteFile(dir + f[0], f[1]);
    SubtitleLoadResult r = LoadSubtitlesIntoLineTable(dir + f[0]);
    EXPECT_TRUE(r.showText && r.noSubtitle) << f[0];
    EXPECT_EQ(r.viewText, "No Subtitle!") << f[0];
    EXPECT_FALSE(r.applyTextFormat || r.startPositionTimer) << f[0];
    EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript) << f[0];
    EXPECT_EQ(theApp.m_strDataFileCopy, theApp.m_strBlankScript) << f[0];
    EXPECT_EQ(theApp.m_bSubtitlesLoaded, 0) << f[0];
    EXPECT_EQ(theApp.m_strSubtitlesLoaded, "") << f[0];
    EXPECT_EQ(theApp.m_nLineCount, static_cast<int>(theApp.m_arrForeignLines.size())) << f[0];
  }
}

// Far too large to be subtitles: refused with a message before anything is read, and the
// media plays without subtitles.
TEST(TextReaders, FileBeyondTheSizeLimitIsRefusedWithAMessage) {
  std::string dir = subtest::FreshAppState("0000");
  std::string path = dir + "huge.srt";
  qmtest::WriteFile(path, "1\n00:00:01,000 --> 00:00:02,000\nA real first line here\n");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxSubtitleFileBytes + 1)), 0);  // sparse
  SubtitleLoadResult r = LoadSubtitlesIntoLineTable(path);
  EXPECT_EQ(theApp.m_strMsgText, "字幕文件太大，无法读取！");
  EXPECT_TRUE(r.showText && r.noSubtitle);
  EXPECT_EQ(theApp.m_nLineCount, 0);
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);

  // At the limit it is read: a blank line ends the cue before the run of zero bytes (a cue
  // of 50 MB would be no line of a lesson).
  qmtest::WriteFile(path, "1\n00:00:01,000 --> 00:00:02,000\nA real first line here\n\n");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxSubtitleFileBytes)), 0);
  LoadSubtitlesIntoLineTable(path);
  EXPECT_EQ(theApp.m_nLineCount, 1);
}

// A subtitle text file holds a lesson within the caps of a course database: past them it is
// refused whole, with the course database's message, and nothing of it is loaded.
TEST(TextReaders, ALessonPastTheCapsIsRefusedWhole) {
  auto cues = [](int count, const std::string& text) {
    std::string srt;
    for (int i = 0; i < count; ++i)
      srt += std::to_string(i + 1) + "\n00:00:01,000 --> 00:00:02,000\n" + (i == 0 ? text : "Line") + "\n\n";
    return srt;
  };
  const std::string longLine(kMaxLessonLineBytes, 'w');
  const struct Case {
    const char* name;
    std::string srt;
    int lines;            // loaded; 0: refused
    const char* message;  // when refused
  } cases[] = {
      {"at the line cap", cues(kMaxLessonLines, "A first line"), kMaxLessonLines, nullptr},
      {"one line past it", cues(kMaxLessonLines + 1, "A first line"), 0, kLessonTooLongText},
      {"a line at the line's cap", cues(2, longLine), 2, nullptr},
      {"a line one byte past it", cues(2, longLine + "w"), 0, kLessonTooLargeText},
  };
  for (const Case& c : cases) {
    std::string dir = subtest::FreshAppState("0000");
    qmtest::WriteFile(dir + "lesson.srt", c.srt);
    SubtitleLoadResult r = LoadSubtitlesIntoLineTable(dir + "lesson.srt");
    EXPECT_EQ(theApp.m_nLineCount, c.lines) << c.name;
    EXPECT_EQ(theApp.m_arrForeignLines.size(), static_cast<std::size_t>(c.lines)) << c.name;
    EXPECT_EQ(r.noSubtitle, c.lines == 0) << c.name;
    if (c.message) EXPECT_EQ(theApp.m_strMsgText, c.message) << c.name;
  }
}

TEST(TextReaders, ReaderChoiceFollowsLanguageAndFinalExtension) {
  std::string dir = subtest::FreshAppState("0000");
  std::string srt = subtest::Fixture("english.srt");
  qmtest::WriteFile(dir + "TALK.SRT", srt);
  EXPECT_TRUE(LoadSubtitlesIntoLineTable(dir + "TALK.SRT").readerRan);
  EXPECT_EQ(theApp.m_nLineCount, 6);

  // No learning language chosen: nothing is read, the previous lines stay.
  theApp.m_strLanguageCode = "*********";
  qmtest::WriteFile(dir + "other.srt", "1\n00:00:01,000 --> 00:00:02,000\nSomething else entirely\n");
  SubtitleLoadResult r = LoadSubtitlesIntoLineTable(dir + "other.srt");
  EXPECT_FALSE(r.readerRan || r.showText);
  EXPECT_EQ(theApp.m_nLineCount, 6);
  EXPECT_EQ(theApp.m_arrForeignLines[0], "Hello there, my friend.\n");

  // A dot in a folder name is not an extension; a media file has no reader.
  theApp.m_strLanguageCode = "0000";
  qmtest::WriteFile(dir + "my.srt.d/talk.avi", "not subtitles");
  EXPECT_FALSE(LoadSubtitlesIntoLineTable(dir + "my.srt.d/talk.avi").readerRan);
  EXPECT_EQ(theApp.m_nLineCount, 6);
}

// The first three lines decide whether a lesson is English; a shorter lesson is judged by
// the lines it has, and one without lines by the learning language.
TEST(TextReaders, LatinTestTakesTheFirstThreeLinesOrTheLinesThereAre) {
  struct Case {
    std::vector<std::string> foreign;
    const char* language;
    const char* latin;
  } cases[] = {
      {{"One line here", "Two line here", "Three here"}, "0100", "true"},
      {{"One line here", "Two line here", "Three here", "Four here"}, "0000", "true"},
      {{"Only line"}, "0000", "true"},
      {{"One line here", "Two line here", "Three here", "第四行", "第五行"}, "0000", "true"},
      {{"第一行", "Two line here", "Three here", "Four here", "Five here"}, "0000", ""},
      {{"Hello there", "学生です"}, "0000", ""},
      {{"私は学生です。", "はい、そうです。"}, "0000", ""},
      {{}, "0000", "true"},
      {{}, "0100", ""},
      {{}, "*********", ""},
  };
  for (const Case& c : cases) {
    subtest::FreshAppState(c.language);
    for (const std::string& f : c.foreign) theApp.m_arrForeignLines.push_back(f + "\n");
    UpdateLatinText();
    EXPECT_EQ(theApp.m_strLatinText, c.latin) << c.foreign.size() << " lines, " << c.language;
  }
}

TEST(SubtitleText, SharedTestsAndCleanups) {
  struct Single {
    const char* text;
    bool single;
  } singles[] = {{"Hello", true},       {"", false},         {"   ", false},
                 {"你好", false},        {"Hi 你好吗", false}, {"Hello 你好", true},
                 {"こんにちは", false}};
  for (const auto& s : singles) EXPECT_EQ(IsMostlySingleByte(s.text), s.single) << s.text;

  struct Junk {
    const char* text;
    bool junk;
  } junk[] = {{"", true},
              {"字幕组 makes it", false},  // at the very start it does not count
              {"by 字幕组", true},
              {"see www.site", true},
              {"A line about season 第3季", true},
              {"plain text", false}};
  for (const auto& j : junk) EXPECT_EQ(IsJunkLine(j.text), j.junk) << j.text;

  EXPECT_EQ(StripBraceTags("{\\b1}wo{\\i1}rd{\\b1}"), "word");
  EXPECT_EQ(StripBraceTags("open { never closed"), "open { never closed");
  EXPECT_EQ(StripBraceTags("a}b{c}d{e"), "a}bd{e");
  {
    // A line of many override groups (a karaoke line, or a hostile file) is one pass, not one
    // rescan per group; bench/ measures the time.
    std::string many, word;
    for (int i = 0; i < 60000; ++i) many += "{\\k20}" + std::string(1, static_cast<char>('a' + i % 26));
    for (int i = 0; i < 60000; ++i) word += static_cast<char>('a' + i % 26);
    EXPECT_EQ(StripBraceTags(many), word);
  }
  EXPECT_EQ(NormalizePunctuation("你好。真的？好！是，的；“引”<i>x</i>"), "你好.真的?好!是,的;\"引\"x");
  EXPECT_EQ(CleanupLine("  <i>It*s</i> a—b 0000,,x\\Ny{\\r}\n "), "It's a--b xy");

  std::int64_t s = 0, e = 0;
  ParseSrtTiming("00:01:02,500 --> 00:01:05,250", &s, &e);
  EXPECT_EQ(s, 62500);
  EXPECT_EQ(e, 65250);
  ParseSrtTiming("00:01:02.500-->00:01:05.250", &s, &e);
  EXPECT_EQ(s, 62500);
  EXPECT_EQ(e, 65250);
  ParseSrtTiming("99999999999999999999:0:0,0 --> 0:0:0,0", &s, &e);  // no overflow
  EXPECT_GT(s, 0);
  ParseSrtTiming("1:2 --> 3", &s, &e);
  EXPECT_EQ(s, 3600000 + 120000 + 3000);
  EXPECT_EQ(e, 0);

  // Time tags: only two or three fraction digits count; anything else gives fraction 0.
  struct Lrc {
    const char* tag;
    long long ms;
  } lrc[] = {{"[01:02.50]x", 62500}, {"[01:02.345]x", 62345}, {"[01:02.5]x", 62000},
             {"[01:02]x", 62000},    {"[01:02.1234]x", 62000}, {"[ab:cd.ef]x", 0}};
  for (const auto& l : lrc) EXPECT_EQ(ParseLrcTime(l.tag), l.ms) << l.tag;
  ParseAssTimes("Dialogue: 0,0:01:02.50,0:01:05.00,Default", &s, &e);
  EXPECT_EQ(s, 62500);
  EXPECT_EQ(e, 65000);
  ParseAssTimes("Dialogue: 0,0:01:02", &s, &e);  // cut short: missing fields are 0
  EXPECT_EQ(s, 62000);
  EXPECT_EQ(e, 0);
}

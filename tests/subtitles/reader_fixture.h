// Shared pieces of the reader tests and benchmarks: a scripted host and a small lesson.
#pragma once

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_host.h"
#include "subtitles/script_db.h"
#include "subtitles/shown_text.h"

namespace readertest {

// Player time and state are scripted; every other call is recorded as text.
class FakeHost : public ReaderHost {
 public:
  int time = 0;
  int state = 3;
  bool wordPaneVisible = false;
  std::vector<std::string> calls;
  std::vector<std::string> lookups;
  std::vector<std::string> urls;
  std::vector<int> seeks;
  std::optional<std::string> ribbonText;  // answer of RibbonText for any id
  std::optional<COLORREF> ribbonColor;
  std::unordered_set<std::string> dictionary;  // the keys the local dictionary holds
  int dictionaryQueries = 0;

  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }

  int PlayerTime() override { return time; }
  int PlayerState() override { return state; }
  void SeekPlayer(int ms) override {
    seeks.push_back(ms);
    time = ms;
    calls.push_back("seek " + std::to_string(ms));
  }
  // The watch the reader set on the player's time (WatchPlayerTime), told as the engine tells
  // it: once the time is seen outside the span.
  std::int64_t watchFrom = 0;
  std::int64_t watchTo = 0;
  std::function<void()> watch;
  float rate = 1.0f;
  int followedLineChanges = 0;
  void WatchPlayerTime(std::int64_t from, std::int64_t to, std::function<void()> wake) override {
    watchFrom = from;
    watchTo = to;
    watch = std::move(wake);
  }
  float PlayerRate() override { return rate; }
  void FollowedLineChanged() override { ++followedLineChanges; }
  // The player's time is now t (played on to it, or sought): a watch it leaves is told.
  // True when it was.
  bool MoveTo(int t) {
    time = t;
    if (!watch || (watchFrom <= t && t < watchTo)) return false;
    std::exchange(watch, {})();
    return true;
  }

  void PlayPlayer() override { state = 3; calls.push_back("play"); }
  void PausePlayer() override { state = 4; calls.push_back("pause"); }
  void FramePause() override {
    state = 4;
    theApp.m_strPlayState = "OnPause";
    calls.push_back("FramePause");
  }
  void FramePlay() override {
    state = 3;
    theApp.m_strPlayState = "OnPlay";
    calls.push_back("FramePlay");
  }
  void SetFrameTimer(int id, int ms) override {
    calls.push_back("frametimer " + std::to_string(id) + " " + std::to_string(ms));
  }
  bool LookupWord(const std::string& word) override {
    lookups.push_back(word);
    return true;
  }
  std::unordered_set<std::string> DictionaryKeys(const std::vector<std::string>& keys) override {
    ++dictionaryQueries;
    std::unordered_set<std::string> found;
    for (const auto& k : keys)
      if (dictionary.count(k)) found.insert(k);
    return found;
  }
  void AddWord(const std::string& word) override { calls.push_back("AddWord " + word); }
  void SetWordBoxText(const std::string& word) override { calls.push_back("WordBox " + word); }
  bool IsWordPaneVisible() override { return wordPaneVisible; }
  void ShowWordPane() override { wordPaneVisible = true; calls.push_back("ShowWordPane"); }
  void DockWordPane() override { calls.push_back("DockWordPane"); }
  void SetWordPaneSize(int px) override { calls.push_back("WordPaneSize " + std::to_string(px)); }
  int WordPaneOpenWidth() override { return 400; }
  void OpenDict() override { calls.push_back("OpenDict"); }
  void NavigateWordPane(const std::string& url) override { urls.push_back(url); }
  void PrepareWordPane() override { ++prepared; }
  int prepared = 0;
  void MoveMiniPopup(int x, int y, int w, int h) override {
    calls.push_back("MovePopup " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                    std::to_string(h));
  }
  void ShowMiniPopup(bool show) override { calls.push_back(show ? "ShowPopup" : "HidePopup"); }
  void NavigateMiniPopup(const std::string& url) override { urls.push_back("popup " + url); }
  void ShowMiniPopupNotFound(const std::string& word) override { urls.push_back("popup not found " + word); }
  void ApplyTreeColors() override { calls.push_back("ApplyTreeColors"); }
  std::optional<std::string> RibbonText(unsigned) override { return ribbonText; }
  void SetRibbonText(unsigned id, const std::string& text) override {
    calls.push_back("SetRibbonText " + std::to_string(id) + " " + text);
  }
  std::optional<COLORREF> RibbonColor(unsigned) override { return ribbonColor; }
  bool RibbonFontListHas(const std::string&) override { return true; }
};

struct Line {
  int start;
  int end;
  std::string foreign;  // without the line break
  std::string chinese;
};

// Puts the lines into theApp's line table as a course database's reader does (each text with
// its line break, and its stored GB18030 bytes, which the lesson's lists count) and returns the
// reader text.
inline std::string FillTable(const std::vector<Line>& lines) {
  theApp.m_aLines.assign(lines.size(), SubtitleLine{});
  theApp.m_arrForeignLines.clear();
  theApp.m_arrForeignStored.clear();
  theApp.m_arrChineseLines.clear();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    theApp.m_aLines[i].linecnt = static_cast<int>(i);
    theApp.m_aLines[i].starttime = lines[i].start;
    theApp.m_aLines[i].endtime = lines[i].end;
    theApp.m_arrForeignLines.push_back(lines[i].foreign + "\n");
    theApp.m_arrForeignStored.push_back(platform::Utf8ToGb18030(lines[i].foreign + "\n"));
    theApp.m_arrChineseLines.push_back(lines[i].chinese.empty() ? "" : lines[i].chinese + "\n");
    text += lines[i].foreign + "\n";
  }
  theApp.m_nLineCount = static_cast<int>(lines.size());
  return text;
}

// Fills the table and shows it as a load does.
inline void ShowLesson(CQuillmereView& view, const std::vector<Line>& lines) {
  FillTable(lines);
  view.ShowTableText();
  view.ApplyTextFormat();
}

// Shared state as the frame's start-up leaves it, for a lesson that is playing.
inline void ResetReaderState() {
  theApp.ResetState();
  theApp.m_strDisplayMode = "script";
  theApp.m_nCurrentLine = -1;
  theApp.m_nMinGap = 3000;
  theApp.m_nMaxGap = 600000;
  theApp.m_nLeadMargin = 50;
  theApp.m_strClickReadMode = "Pause";
  theApp.m_crText = 0x00F0FBFF;
  theApp.m_crBack = 0x00535353;
  theApp.m_strFontName = "Noto Sans CJK SC";
  theApp.m_nFontSize = 12;
  theApp.m_strPlayState = "OnPlay";
  theApp.m_strPlayStarted = "true";
  theApp.m_bSubtitlesLoaded = 1;
  theApp.m_nRibbonCategory = 1;
  theApp.m_nPracticeMode = 1;
  theApp.m_nScreenCx = 1600;
  theApp.m_nScreenCy = 1000;
  theApp.m_strDictMode = "OnWordHome";
  theApp.m_strShowChinese = "true";
}

// A lesson mixing ASCII, Chinese and a character outside the BMP (U+1D11E, two UTF-16
// units, four GB18030 bytes).
inline std::vector<Line> Lesson() {
  return {
      {1000, 3000, "Hello there, my friend.", "你好，我的朋友。"},
      {4000, 6000, "我爱cat and \xF0\x9D\x84\x9E" "dog", "我爱猫和狗"},
      {7000, 9000, "The (dog), is here!", ""},
      {9500, 11000, "Music \xF0\x9D\x84\x9E notes and more", "音乐"},
      {12000, 14500, "Last line of the lesson", "最后一行"},
  };
}

// ---- Lessons of hostile shape, within the lesson caps ----

// A .srt of `cues` cues two seconds apart ("This is line number N of a long lecture." and
// its translation), written to `path`.
inline void WriteLongLecture(const std::string& path, int cues) {
  auto time = [](int ms) {
    char t[32];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return std::string(t);
  };
  std::string text;
  for (int i = 0; i < cues; ++i)
    text += std::to_string(i + 1) + "\n" + time(i * 2000) + " --> " + time(i * 2000 + 1900) +
            "\nThis is line number " + std::to_string(i) + " of a long lecture.\n这是长讲座的第" + std::to_string(i) +
            "行。\n\n";
  platform::WriteFileAtomic(path, text);
}

// A lesson whose middle line (line 1) holds `groups` words of `letters` letters, two words by
// turns, and `dir`'s lesson database lists each of them at every place: the words in its word
// list (one row a word), the phrases in its phrase list, and both words in the learner's
// book (theApp's book and data file point there). Returns the lines.
inline std::vector<Line> MarkedLesson(const std::string& dir, int groups, int letters) {
  std::string line;
  std::string cells[2];
  const std::string words[2] = {std::string(letters, 'a'), std::string(letters, 'b')};
  for (int i = 0; i < groups; ++i) {
    cells[i % 2] += "(" + words[i % 2] + ":1:" + std::to_string(line.size()) + ")";
    line += words[i % 2];
    line += ' ';
  }
  theApp.m_strLatinText = "true";
  theApp.m_strEngWordBook = dir + "EngUnKownWord.script";
  theApp.m_strDataFile = dir + "talk.script";
  auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWriteCreate);
  book->Exec("create table tablename (stroriginalword text)");
  auto lesson = platform::Database::Open(theApp.m_strDataFile, platform::DbOpen::ReadWriteCreate);
  lesson->Exec("create table wordlist (stroriginalword text, occurrences text)");
  lesson->Exec("create table phaselist (stroriginalphase text, occurrences text)");
  for (int k = 0; k < 2; ++k) {
    book->Exec("insert into tablename values (?)", {words[k]});
    lesson->Exec("insert into wordlist values (?, ?)", {words[k], cells[k]});
    lesson->Exec("insert into phaselist values (?, ?)", {words[k], cells[k]});
  }
  return {{0, 1000, "A short first line.", "短"}, {1000, 2000, line, "长"}, {2000, 3000, "The last line.", "完"}};
}

// ---- Lines no break opportunity of Qt's layout cuts, at the line cap ----

// One line of kMaxLessonLineBytes of UTF-8 at most: `unit` again and again.
inline std::string LineAtCap(const std::string& unit) {
  std::string line;
  line.reserve(subtitles::kMaxLessonLineBytes);
  while (line.size() + unit.size() <= subtitles::kMaxLessonLineBytes) line += unit;
  return line;
}

struct HostileRun {
  const char* name;
  std::string line;
  bool wrapsAnywhere;  // Qt's layout finds a run it cannot break: the text wraps anywhere
};
// Lines at the cap whose layout costs the most: words joined by each no-break space and joiner,
// digits grouped by no-break spaces, Korean without spaces (Qt's layout reads it as words
// between spaces) and a letter under 99,999 combining marks (one grapheme of 100,000 code
// points) again and again, which no break opportunity of Qt's layout cuts; Thai without spaces
// (read with a dictionary), letters alternating in script and direction, with tabs, or with
// digits in a right-to-left line (each an item of Qt's own), whose cost a character is high;
// and lines of forced breaks, which every view shows as spaces (a line and translation of line
// separators held the bilingual view for good).
inline std::vector<HostileRun> HostileRuns() {
  std::string grapheme = "a";
  grapheme.reserve(1 + 2 * 99999);
  for (int i = 0; i < 99999; ++i) grapheme += "\u0301";
  return {{"words joined by U+00A0", LineAtCap("word\u00A0"), true},
          {"words joined by U+202F", LineAtCap("word\u202F"), true},
          {"words joined by U+2007", LineAtCap("word\u2007"), true},
          {"words joined by U+2060", LineAtCap("word\u2060"), true},
          {"words joined by U+FEFF", LineAtCap("word\uFEFF"), true},
          {"words joined by U+200D", LineAtCap("word\u200D"), true},
          {"digits grouped by U+00A0", LineAtCap("123\u00A0"), true},
          {"Korean without spaces", LineAtCap("\uD55C\uAD6D\uC5B4"), true},
          {"a letter under 99,999 marks", LineAtCap(grapheme), true},
          {"Thai without spaces", LineAtCap("\u0E01\u0E32\u0E23"), true},
          {"letters alternating in script and direction", LineAtCap("a\u05D0b\u0430"), true},
          {"letters and tabs alternating", LineAtCap("a\t"), false},
          {"digits between Hebrew letters", LineAtCap("\u05D01"), true},
          {"line separators", LineAtCap("\u2028"), false},
          {"paragraph separators", LineAtCap("\u2029"), false},
          {"every other forced break", LineAtCap("a\rb\nc\vd\fe\u0085f\uFDD0g\uFDD1"), false}};
}

// Whether a shown line shows a stored one as the readers do, character for character: as
// itself; a combining mark past a long run of them as a dotted circle (U+25CC); in a line longer
// than any real one, a character no font has as a box the font has (U+25A1, U+FFFD or '?');
// both units of a character outside the BMP alike; in a line longer than a block, a character
// as the end of a block (U+2029, and U+200B for the second unit of one outside the BMP). Each
// character no font has is asked of the fonts once.
class ShownLine {
 public:
  explicit ShownLine(const QFont& font) : metrics_(font) {}
  // The first place where `shown` does not show `stored`, -1 when none; *circles counts the
  // marks shown as dotted circles, *cuts (when given) the characters shown as a block's end.
  qsizetype FirstWrong(const QString& stored, const QString& shown, qsizetype* circles, qsizetype* cuts = nullptr) {
    *circles = 0;
    if (cuts) *cuts = 0;
    if (shown.size() != stored.size()) return std::min(shown.size(), stored.size());
    for (qsizetype i = 0; i < stored.size();) {
      const bool pair = stored.at(i).isHighSurrogate() && i + 1 < stored.size() && stored.at(i + 1).isLowSurrogate();
      const int units = pair ? 2 : 1;
      const char32_t code = pair ? QChar::surrogateToUcs4(stored.at(i), stored.at(i + 1)) : stored.at(i).unicode();
      const QChar first = shown.at(i);
      bool same = true, alike = true;
      for (int u = 0; u < units; ++u) {
        same = same && shown.at(i + u) == stored.at(i + u);
        alike = alike && shown.at(i + u) == first;
      }
      if (!same && first == QChar::ParagraphSeparator && stored.size() > reader::kLongestBlock &&
          (!pair || shown.at(i + 1) == QChar(0x200B))) {
        if (cuts) ++*cuts;
      } else if (!same) {
        if (!alike) return i;
        if (QChar::isMark(code)) {
          if (first != QChar(0x25CC)) return i;
          ++*circles;
        } else if (!(first == QChar(0x25A1) || first == QChar(0xFFFD) || first == QLatin1Char('?')) ||
                   stored.size() <= reader::kLongestExactLine || !Missing(code)) {
          return i;
        }
      }
      i += units;
    }
    return -1;
  }

 private:
  bool Missing(char32_t code) {
    const auto found = missing_.find(code);
    if (found != missing_.end()) return found->second;
    return missing_[code] = !metrics_.inFontUcs4(code);
  }
  QFontMetricsF metrics_;
  std::unordered_map<char32_t, bool> missing_;
};

// The length of the longest block of `doc`, its end not counted.
inline int LongestBlock(const QTextDocument* doc) {
  int longest = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) longest = std::max(longest, b.length() - 1);
  return longest;
}

// The raw text of `doc` from `start`, `length` characters (a block's end as U+2029).
inline QString RawRange(const QTextDocument* doc, int start, int length) { return doc->toRawText().mid(start, length); }

// A .srt of three cues whose middle one is `line` (with a short translation), written to `path`.
inline void WriteThreeCues(const std::string& path, const std::string& line) {
  platform::WriteFileAtomic(path, "1\n00:00:00,000 --> 00:00:01,000\nA short first line.\n短\n\n"
                                  "2\n00:00:01,000 --> 00:00:02,000\n" + line + "\n长\n\n"
                                  "3\n00:00:02,000 --> 00:00:03,000\nThe last line.\n完\n\n");
}

}  // namespace readertest

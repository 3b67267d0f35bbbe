#include "subtitles/script_db.h"

#include <algorithm>
#include <unordered_map>

#include "app/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/subtitle_offset.h"

namespace subtitles {

using platform::Contains;
using platform::ReplaceAll;

std::string ScriptForeignText(std::string_view stored) {
  // Each replacement keeps the length in GB18030 bytes, as the stored positions count them.
  std::string s = UndoStoredMarkup(stored, true);
  // One text line per subtitle line: a carriage return would open a line of its own in the
  // view, and a row stored without its line break would merge with the next one.
  if (Contains(s, "\r")) s = ReplaceAll(ReplaceAll(s, "\r\n", "\n"), "\r", "\n");
  if (s.empty() || s.back() != '\n') s.push_back('\n');
  return s;
}

std::string ScriptChineseText(std::string_view stored) {
  std::string s = UndoStoredMarkup(stored, false);
  // The placeholder of a line without translation, with or without the row's line break.
  if (s == "tmpchntxt" || s == "tmpchntxt\n" || s == "tmpchntxt\r\n") s.clear();
  return s;
}

bool IsCourseDatabasePath(std::string_view path) {
  return platform::AsciiLower(platform::ExtensionOf(path)) == ".script";
}

SubtitleLoadResult LoadScriptFile(const std::string& path) {
  CQuillmereApp& a = theApp;
  PrepareLineTableImport();
  ForgetSavedSubtitleOffset(path);
  SubtitleLoadResult r;
  r.readerRan = true;
  // Loading only reads: the learner's course file is never opened for writing here.
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  if (!db) {
    a.PostUserMessage("打开播放数据文件失败!", "error", 5000);
    return r;
  }
  auto table = db->Query(
      // A text stored as a blob (some tools write it so) is still the stored GB18030 text.
      "select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,cast(fgntxt as text),"
      "cast(chntxt as text) from tablename ;");
  std::string viewText;
  if (table && table->RowCount() > 0) {
    const size_t rows = table->RowCount();
    a.m_aLines.reserve(rows);
    a.m_arrForeignLines.reserve(rows);
    a.m_arrChineseLines.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
      auto num = [&](size_t col) { return ClampToInt32(platform::ParseLeadingInt(table->Text(i, col))); };
      SubtitleLine line;
      line.linecnt = num(0);
      // A saved negative offset can push a first line before 0; media time starts at 0.
      line.starttime = std::max(num(1), 0);
      line.endtime = std::max(num(2), 0);
      line.fgnstartpos = num(3);
      line.fgntxtlen = num(4);
      line.chnstartpos = num(5);
      line.chntxtlen = num(6);
      a.m_aLines.push_back(line);
      std::string foreign = ScriptForeignText(table->Text(i, 7));
      viewText += foreign;
      a.m_arrForeignLines.push_back(std::move(foreign));
      a.m_arrChineseLines.push_back(ScriptChineseText(table->Text(i, 8)));
    }
  }
  db.reset();
  a.m_nLineCount = static_cast<int>(a.m_arrForeignLines.size());
  a.m_nLineShift.assign(a.m_arrForeignLines.size(), 0);

  // Only the end is trimmed, so that leading empty rows keep their text lines.
  viewText = platform::TrimAsciiRight(viewText);
  if (viewText.empty()) {
    viewText = kNoSubtitleText;
    r.noSubtitle = true;
  }
  r.showText = true;
  r.viewText = std::move(viewText);
  r.applyTextFormat = true;
  r.startPositionTimer = true;
  a.m_strSubtitlesLoaded = "true";
  return r;
}

void SplitOccurrenceGroups(std::string_view cell, StringArray& out) {
  // One pass over the cell: each step only moves the view forward.
  std::string_view rest = platform::TrimAsciiView(cell);
  while (rest.size() > 1) {
    size_t p = rest.find('(');
    if (p == std::string_view::npos) break;
    size_t q = rest.find(')', p);
    if (q == std::string_view::npos) break;  // an unclosed group ends the list
    std::string group(platform::TrimAsciiView(rest.substr(p + 1, q - p - 1)));
    if (platform::Gb18030Length(group) > 1) out.push_back(std::move(group));
    rest = platform::TrimAsciiView(rest.substr(q + 1));
  }
}

std::optional<StringArray> ReadBookWords(const std::string& bookPath) {
  auto db = platform::Database::Open(bookPath, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  StringArray words;
  auto t = db->Query("select cast(stroriginalword as text) from tablename ;");
  // A book without its table holds no word; a book that could not be read is no empty book.
  if (!t) return platform::IsMissingTableError(db->LastCode()) ? std::optional<StringArray>(words) : std::nullopt;
  for (size_t i = 0; i < t->RowCount(); ++i) {
    std::string w = platform::TrimAscii(t->Text(i, 0));
    if (platform::Gb18030Length(w) > 1) words.push_back(std::move(w));
  }
  return words;
}

std::optional<StringArray> ReadWordOccurrences(const std::string& lessonPath, const StringArray& words) {
  auto db = platform::Database::Open(lessonPath, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  StringArray groups;
  // The table is read once and matched here: a book may hold thousands of words, and no
  // word ever becomes part of a statement. The first row of a word counts.
  auto t = db->Query(" select * from wordlist ;");
  if (!t || t->ColumnCount() < 2) return groups;
  std::unordered_map<std::string, std::string> occurrences;
  occurrences.reserve(t->RowCount());
  for (size_t i = 0; i < t->RowCount(); ++i) occurrences.emplace(t->Text(i, 0), t->Text(i, 1));
  for (const std::string& w : words) {
    auto it = occurrences.find(w);
    if (it != occurrences.end()) SplitOccurrenceGroups(it->second, groups);
  }
  return groups;
}

std::optional<StringArray> ReadPhraseOccurrences(const std::string& lessonPath) {
  auto db = platform::Database::Open(lessonPath, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  StringArray groups;
  if (auto t = db->Query(" select * from phaselist  ;"); t && t->ColumnCount() >= 2) {
    for (size_t i = 0; i < t->RowCount(); ++i) SplitOccurrenceGroups(t->Text(i, 1), groups);
  }
  return groups;
}

}  // namespace subtitles

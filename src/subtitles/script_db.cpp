#include "subtitles/script_db.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/stored_line.h"

namespace subtitles {

std::string ScriptChineseText(std::string_view stored) {
  std::string s = UndoStoredMarkup(stored, false);
  // The placeholder of a line without translation, with or without the row's line break.
  if (s == "tmpchntxt" || s == "tmpchntxt\n" || s == "tmpchntxt\r\n") s.clear();
  return s;
}

bool IsCourseDatabasePath(std::string_view path) {
  return platform::AsciiLower(platform::ExtensionOf(path)) == ".script";
}

LessonTable CheckLessonTable(platform::Database& db, std::string_view name) {
  // Names are matched as SQLite matches them, without regard to case.
  auto kind = db.Query("select type from pragma_table_list where schema = 'main' and name = ? collate nocase;",
                       {std::string(name)});
  if (!kind) return LessonTable::Refused;
  if (kind->RowCount() == 0) return LessonTable::Missing;
  if (kind->Text(0, 0) != "table") return LessonTable::Refused;
  // hidden: 1 a virtual table's hidden column, 2 and 3 generated columns.
  auto hidden = db.Query("select count(*) from pragma_table_xinfo(?) where hidden <> 0;", {std::string(name)});
  return hidden && hidden->Text(0, 0) == "0" ? LessonTable::Plain : LessonTable::Refused;
}

bool HasMoreThanLessonLines(platform::Database& db, std::string_view table) {
  bool more = false;
  // The name is one of the program's own table names, never text from a file.
  db.ForEachRow("select 1 from " + std::string(table) + " limit 1 offset " + std::to_string(kMaxLessonLines) + ";", {},
                [&](const platform::SqlRow&) { return !(more = true); });
  return more;
}

LessonRead LoadScriptFile(const std::string& path, const std::function<bool()>& cancelled) {
  LessonRead read;
  read.courseDatabase = true;
  LessonLines& t = read.table;
  platform::ForeignGuard guard;
  guard.cancelled = cancelled;
  // Loading only reads: the learner's course file is never opened for writing here.
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly, guard);
  const LessonTable kind = db ? CheckLessonTable(*db, "tablename") : LessonTable::Refused;
  const char* refusal = kind == LessonTable::Refused ? "打开播放数据文件失败!" : nullptr;
  std::string viewText;
  if (kind == LessonTable::Plain && HasMoreThanLessonLines(*db, "tablename")) refusal = kLessonTooLongText;
  if (kind == LessonTable::Plain && !refusal) {
    std::size_t bytes = 0;
    const bool read = db->ForEachRow(
        // A text stored as a blob (some tools write it so) is still the stored GB18030 text.
        "select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,cast(fgntxt as text),"
        "cast(chntxt as text) from tablename ;",
        {}, [&](const platform::SqlRow& row) {
          if (t.lines.size() >= static_cast<std::size_t>(kMaxLessonLines)) {
            refusal = kLessonTooLongText;
            return false;
          }
          bytes += row.Raw(7).size() + row.Raw(8).size();
          if (bytes > kMaxLessonBytes) {
            refusal = kLessonTooLargeText;
            return false;
          }
          auto num = [&](int col) { return ClampToInt32(platform::ParseLeadingInt(row.Raw(col))); };
          SubtitleLine line;
          line.linecnt = num(0);
          // A saved negative offset can push a first line before 0; media time starts at 0.
          line.starttime = std::max(num(1), 0);
          line.endtime = std::max(num(2), 0);
          line.fgnstartpos = num(3);
          line.fgntxtlen = num(4);
          line.chnstartpos = num(5);
          line.chntxtlen = num(6);
          t.lines.push_back(line);
          // The stored bytes stay beside the text: the word and phrase lists count them.
          std::string foreign = ScriptForeignText(row.Raw(7));
          viewText += foreign;
          t.foreign.push_back(std::move(foreign));
          t.stored.emplace_back(row.Raw(7));
          t.chinese.push_back(ScriptChineseText(row.Text(8)));
          return true;
        });
    // A table without the columns read holds no line of a lesson: "No Subtitle!", loaded as
    // a table without rows is. A read that fails half-way (past its limits, a damaged page, a
    // cell over the cell limit) is refused whole like a file that does not open: the rows
    // read before are no lesson.
    const bool noColumns = !db->Prepared() && !db->Interrupted() && platform::IsMissingTableError(db->LastCode());
    if (!read && !refusal && !noColumns) refusal = "打开播放数据文件失败!";
  }
  db.reset();
  if (refusal) {
    LessonRead refused = RefusedRead(refusal);
    refused.courseDatabase = true;
    return refused;
  }

  // Only the end is trimmed, so that leading empty rows keep their text lines.
  viewText = platform::TrimAsciiRight(viewText);
  SubtitleLoadResult& r = read.result;
  if (viewText.empty()) {
    viewText = kNoSubtitleText;
    r.noSubtitle = true;
  }
  r.readerRan = true;
  r.showText = true;
  r.viewText = std::move(viewText);
  r.applyTextFormat = true;
  r.startPositionTimer = true;
  return read;
}

namespace {

// Hands each trimmed group of more than one byte to take, in one pass over the cell (each step
// only moves the view forward); take returns false to stop.
template <typename Take>
void ForEachOccurrenceGroup(std::string_view cell, Take&& take) {
  std::string_view rest = platform::TrimAsciiView(cell);
  while (rest.size() > 1) {
    size_t p = rest.find('(');
    if (p == std::string_view::npos) break;
    size_t q = rest.find(')', p);
    if (q == std::string_view::npos) break;  // an unclosed group ends the list
    std::string group(platform::TrimAsciiView(rest.substr(p + 1, q - p - 1)));
    if (platform::Gb18030Length(group) > 1 && !take(std::move(group))) break;
    rest = platform::TrimAsciiView(rest.substr(q + 1));
  }
}

// The groups of a lesson's word or phrase list as the marking takes them. A list comes from
// anyone and may hold millions of copies of one group: a group whose line is past the lesson
// marks nothing and is dropped, as is one at a (line, offset) already taken, and the list is
// read no further than kMaxListGroups groups. A group without a place the marking can read
// stays (the exercise still takes its word), within the same bound.
class ListGroups {
 public:
  ListGroups(std::size_t lessonLines, StringArray& out) : lines_(lessonLines), out_(out) {}
  // Takes the groups of one cell; false once the list is read as far as it is read.
  bool Take(std::string_view cell) {
    bool more = true;
    ForEachOccurrenceGroup(cell, [&](std::string&& group) {
      reader::Occurrence o;
      const bool placed = reader::ParseOccurrence(group, &o);
      const std::uint64_t place =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(o.line)) << 32) | static_cast<std::uint32_t>(o.offset);
      if (!placed || (o.line >= 0 && static_cast<std::size_t>(o.line) < lines_ && seen_.insert(place).second))
        out_.push_back(std::move(group));
      return more = ++read_ < kMaxListGroups;
    });
    return more;
  }

 private:
  std::size_t lines_;
  StringArray& out_;
  std::unordered_set<std::uint64_t> seen_;
  int read_ = 0;
};

}  // namespace

void SplitOccurrenceGroups(std::string_view cell, StringArray& out) {
  ForEachOccurrenceGroup(cell, [&](std::string&& group) {
    out.push_back(std::move(group));
    return true;
  });
}

namespace {

// Opens a lesson or book and checks that the table it reads is plain: nullptr when it cannot
// be opened or the table is anything else; *missing when the table is not there at all.
std::unique_ptr<platform::Database> OpenForTable(const std::string& path, std::string_view table, bool* missing) {
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  if (!db) return nullptr;
  const LessonTable kind = CheckLessonTable(*db, table);
  *missing = kind == LessonTable::Missing;
  return kind == LessonTable::Refused ? nullptr : std::move(db);
}

}  // namespace

std::optional<StringArray> ReadBookWords(const std::string& bookPath) {
  bool missing = false;
  auto db = OpenForTable(bookPath, "tablename", &missing);
  if (!db) return std::nullopt;
  StringArray words;
  // A book without its table holds no word; a book that could not be read is no empty book.
  if (missing) return words;
  const bool read = db->ForEachRow("select cast(stroriginalword as text) from tablename ;", {},
                                   [&](const platform::SqlRow& row) {
                                     std::string w = platform::TrimAscii(row.Text(0));
                                     if (platform::Gb18030Length(w) > 1) words.push_back(std::move(w));
                                     return true;
                                   });
  if (!read) return platform::IsMissingTableError(db->LastCode()) && !db->Interrupted() ? std::optional<StringArray>(words)
                                                                                        : std::nullopt;
  return words;
}

std::optional<StringArray> ReadWordOccurrences(const std::string& lessonPath, const StringArray& words,
                                               std::size_t lessonLines) {
  bool missing = false;
  auto db = OpenForTable(lessonPath, "wordlist", &missing);
  if (!db) return std::nullopt;
  StringArray groups;
  if (missing) return groups;
  // The table is read once and matched here: a book may hold thousands of words, and no
  // word ever becomes part of a statement. The first row of a word counts; only the rows of
  // the book's words are kept, and no more list text is read than a lesson holds.
  std::unordered_map<std::string, std::optional<std::string>> occurrences;
  for (const std::string& w : words) occurrences.emplace(w, std::nullopt);
  std::size_t bytes = 0;
  const bool read = db->ForEachRow(" select * from wordlist ;", {}, [&](const platform::SqlRow& row) {
    if (row.ColumnCount() < 2) return false;
    bytes += row.Raw(0).size() + row.Raw(1).size();
    if (bytes > kMaxLessonBytes) return false;
    auto it = occurrences.find(row.Text(0));
    if (it != occurrences.end() && !it->second) it->second = row.Text(1);
    return true;
  });
  // A list that fails half-way is no list, as a lesson is none.
  if (!read) return std::nullopt;
  ListGroups list(lessonLines, groups);
  for (const std::string& w : words) {
    auto it = occurrences.find(w);
    if (it == occurrences.end() || !it->second) continue;
    if (!list.Take(*it->second)) break;
    it->second.reset();  // a word the book holds twice marks once
  }
  return groups;
}

std::optional<StringArray> ReadPhraseOccurrences(const std::string& lessonPath, std::size_t lessonLines) {
  bool missing = false;
  auto db = OpenForTable(lessonPath, "phaselist", &missing);
  if (!db) return std::nullopt;
  StringArray groups;
  if (missing) return groups;
  ListGroups list(lessonLines, groups);
  std::size_t bytes = 0;
  const bool read = db->ForEachRow(" select * from phaselist  ;", {}, [&](const platform::SqlRow& row) {
    if (row.ColumnCount() < 2) return false;
    bytes += row.Raw(1).size();
    return bytes <= kMaxLessonBytes && list.Take(row.Text(1));
  });
  if (!read) return std::nullopt;
  return groups;
}

}  // namespace subtitles

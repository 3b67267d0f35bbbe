/*
 * Turns the lines of the current media into word questions, marks the answers and keeps a history
 * of hand-ins in a database. BuildSearchText makes an ExerciseLines value that the caller keeps:
 * RebuildExerciseTable searches it and writes keywords with line indexes to EXERCISE, and
 * LoadQuestions reads those rows back and cuts the gaps. Both need the same ExerciseLines, since a
 * row holds line numbers and no text. The keyword search works on folded code points, the cutting
 * of gaps on UTF-8 bytes.
 */
#include "practice/exercise_rules.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>

#include "platform/database.h"
#include "platform/text_codec.h"
#include "subtitles/script_db.h"

namespace practice {

namespace {

// Apostrophes, hyphens and blanks are borders, so "don't" is indexed as the two words "don" and
// "t".
bool IsWordChar(char32_t c) { return QChar::isLetter(c) || QChar::isDigit(c); }

std::u32string Fold(const std::string& utf8) {
  std::u32string s = QString::fromStdString(utf8).toStdU32String();
  for (char32_t& c : s) c = QChar::toCaseFolded(c);
  return s;
}

// The code point that ends at byte p of UTF-8 text, and the one that starts there (a broken
// sequence reads as U+FFFD, which is no letter).
char32_t CodePointBefore(const std::string& s, std::size_t p) {
  if (p == 0) return U' ';
  // Steps back over continuation bytes to the lead byte, at most four bytes in all. For "é" (C3
  // A9) ending at p = 2, b goes from 1 to 0 and both bytes are decoded.
  std::size_t b = p - 1;
  while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80 && p - b < 4) --b;
  const QList<uint> u = QString::fromUtf8(s.data() + b, static_cast<qsizetype>(p - b)).toUcs4();
  return u.isEmpty() ? U' ' : static_cast<char32_t>(u.back());
}
char32_t CodePointAt(const std::string& s, std::size_t p) {
  if (p >= s.size()) return U' ';
  const qsizetype n = static_cast<qsizetype>(std::min<std::size_t>(4, s.size() - p));
  const QList<uint> u = QString::fromUtf8(s.data() + p, n).toUcs4();
  return u.isEmpty() ? U' ' : static_cast<char32_t>(u.front());
}

// Finds the first line that starts after the offset and takes the one before it. With starts 0, 4
// and 11, offset 4 gives 2 - 1 = 1. The starts must ascend from 0.
int LineOfOffset(const ExerciseLines& lines, std::size_t offset) {
  auto it = std::upper_bound(lines.lineOffsets.begin(), lines.lineOffsets.end(), offset);
  return static_cast<int>(it - lines.lineOffsets.begin()) - 1;
}

const char* kCreateHistory =
    "create table if not exists EXERCISEHISTORY( linecnt integer primary key, strtime text, strvedioname text, "
    "strvediopath text, strlervel text, strengtxt text, strchntxt text, stranswer text, strmyanswer text, "
    "strscore text, exernum integer, tmpstr1 text, tmpstr2 text );";

std::string Stored(const std::string& text) { return platform::ReplaceAll(text, "'", "*"); }

}  // namespace

std::string StripLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {  // U+2029
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The number of foreign lines sets the size of every per-line list, so one index fits them all.
// "Hi" and "Go on" give line starts 0 and 4 in the folded text, and word starts 1 for "hi", 5 for
// "go" and 8 for "on".
ExerciseLines BuildSearchText(const StringArray& foreign, const StringArray& chinese,
                              const std::vector<SubtitleLine>& lineTable) {
  ExerciseLines r;
  const std::size_t n = foreign.size();
  r.lineTexts.reserve(n);
  r.lineChinese.reserve(n);
  r.lineStart.assign(n, 0);
  r.lineEnd.assign(n, 0);
  r.lineOffsets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    r.lineTexts.push_back(" " + StripLineBreaks(foreign[i]));
    r.lineChinese.push_back(" " + StripLineBreaks(i < chinese.size() ? chinese[i] : std::string()));
    if (i < lineTable.size()) {
      r.lineStart[i] = lineTable[i].starttime;
      r.lineEnd[i] = lineTable[i].endtime;
    }
    r.lineOffsets.push_back(r.folded.size());
    r.folded += Fold(r.lineTexts.back());
    r.folded += U'\n';
  }
  // The word index: most keywords are words, and looking their first word up here keeps a
  // book of thousands of words from scanning the whole text once per word.
  const std::u32string& t = r.folded;
  for (std::size_t i = 0; i < t.size();) {
    if (!IsWordChar(t[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < t.size() && IsWordChar(t[j])) ++j;
    // Positions go in from left to right, so each list is ascending; FindKeywordLines needs that
    // order to skip overlapping hits in one pass.
    r.wordStarts[t.substr(i, j - i)].push_back(static_cast<std::uint32_t>(i));
    i = j;
  }
  return r;
}

// A keyword that starts with a letter or digit goes through the word index, any other is searched
// for in the whole text. A line holding the keyword twice can appear twice in the result.
std::vector<int> FindKeywordLines(const ExerciseLines& lines, const std::string& keyword) {
  std::vector<int> found;
  const std::u32string k = Fold(keyword);
  const std::u32string& t = lines.folded;
  if (k.empty() || t.size() <= kSearchStart) return found;
  auto whole = [&](std::size_t p) {
    if (p > 0 && IsWordChar(t[p - 1])) return false;
    std::size_t e = p + k.size();
    return e > t.size() ? false : (e == t.size() || !IsWordChar(t[e]));
  };
  // A search goes on one character after the end of the last match, as a find-next does.
  std::size_t from = kSearchStart;
  if (IsWordChar(k[0])) {
    std::size_t firstWord = 0;
    while (firstWord < k.size() && IsWordChar(k[firstWord])) ++firstWord;
    // Only the first word of a phrase is looked up: "take" for "take off". A text without that
    // word cannot hold the phrase, so the search ends here.
    auto it = lines.wordStarts.find(k.substr(0, firstWord));
    if (it == lines.wordStarts.end()) return found;
    for (std::uint32_t p : it->second) {
      if (p < from) continue;
      if (t.compare(p, k.size(), k) != 0 || !whole(p)) continue;
      found.push_back(LineOfOffset(lines, p));
      // After "go" at 5 the next match may start at 8. The character skipped at 7 is a border, so
      // no match starting with a letter or digit is lost.
      from = p + k.size() + 1;
    }
    return found;
  }
  for (std::size_t p = t.find(k, from); p != std::u32string::npos; p = t.find(k, from)) {
    if (whole(p)) {
      found.push_back(LineOfOffset(lines, p));
      from = p + k.size() + 1;
    } else {
      from = p + 1;
    }
    if (from >= t.size()) break;
  }
  return found;
}

// Searches bytes but judges the neighbours as whole code points. In "ago go" the hit at 1 is
// rejected because of the "a" before it; the search goes on at 2 and keeps the hit at 4.
std::vector<std::size_t> WholeWordsAsWritten(const std::string& text, const std::string& keyword) {
  std::vector<std::size_t> found;
  if (keyword.empty()) return found;
  for (std::size_t p = text.find(keyword); p != std::string::npos; p = text.find(keyword, p + 1)) {
    if (IsWordChar(CodePointBefore(text, p)) || IsWordChar(CodePointAt(text, p + keyword.size()))) continue;
    found.push_back(p);
    // With the loop's p + 1 this resumes right behind the hit, so the offsets ascend without
    // overlap, as the cutting in LoadQuestions needs.
    p += keyword.size() - 1;
  }
  return found;
}

std::string ShownKeyword(const std::string& stored) { return platform::ReplaceAll(stored, "*", "'"); }

// Both ways start from the book's words: a ".script" data file supplies their forms in the lesson,
// otherwise the unit's words act as a filter.
std::optional<StringArray> ChooseKeywords(const std::string& bookPath, const std::string& dataFile,
                                          const StringArray& unitWords, std::size_t lessonLines) {
  auto book = subtitles::ReadBookWords(bookPath);
  if (!book) return std::nullopt;
  StringArray candidates;
  const std::size_t dot = dataFile.find(".script");
  if (dot != std::string::npos && dot > 0) {
    // The lesson lists each word's forms as "(form:line:offset)" groups.
    auto groups = subtitles::ReadWordOccurrences(dataFile, *book, lessonLines);
    if (!groups) return std::nullopt;
    for (const std::string& g : *groups) {
      const std::size_t colon = g.find(':');
      candidates.push_back(colon == std::string::npos ? std::string() : g.substr(0, colon));
    }
    return candidates;
  }
  for (const std::string& w : *book)
    if (std::find(unitWords.begin(), unitWords.end(), w) != unitWords.end()) candidates.push_back(w);
  return candidates;
}

std::string ProgressText(int i, int count, bool japanese) {
  const int percent = count > 0 ? i * 100 / count : 0;
  if (count > (japanese ? 100 : 200))
    return "数据量较大，程序可能暂时没有反应，请不要关闭程序......" + std::to_string(percent) + "%";
  return "正在载入习题......" + std::to_string(percent) + "%";
}

bool RebuildExerciseTable(const std::string& dbPath, const StringArray& candidates, const ExerciseLines& lines,
                          bool japanese, const std::function<void(int, int)>& progress) {
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadWrite);
  if (!db) return false;
  // The result is ignored, so a database without the table goes on to the create. Dropping first
  // clears the rows of an earlier exercise.
  db->Exec("drop table EXERCISE;");
  db->Exec(
      "create table EXERCISE( strkeyword varchar(100) primary key, ikeyline1 int, ikeyline2 int, ikeyline3 int, "
      "ikeyline4 int, ikeyline5 int, ikeyline6 int );");
  const int count = static_cast<int>(candidates.size());
  db->Transaction([&] {
    for (int i = 0; i < count; ++i) {
      // The apostrophe must be back before the search, and the row stores this form, because
      // LoadQuestions compares it directly with the lines.
      const std::string keyword = ShownKeyword(platform::TrimAscii(candidates[i]));
      if (progress) progress(i, count);
      std::vector<int> match;
      if (platform::Gb18030Length(keyword) > 1) {
        if (!japanese) {
          // The lines where the word stands as written: a question blanks it there, so a
          // capitalised form earlier in the text does not take the keyword's row.
          for (int l : FindKeywordLines(lines, keyword)) {
            const std::string& text = lines.lineTexts[static_cast<std::size_t>(l)];
            if (!WholeWordsAsWritten(text, keyword).empty()) match.push_back(l);
          }
        } else {
          for (std::size_t l = 1; l < lines.lineTexts.size(); ++l)
            if (lines.lineTexts[l].find(keyword) != std::string::npos) {
              match.push_back(static_cast<int>(l));
              break;
            }
        }
      }
      // A row's line 0 means "none": a word of the first line is asked where it comes
      // next, and gets no row only when the first line is the only one that has it.
      match.erase(std::remove(match.begin(), match.end(), 0), match.end());
      if (match.empty()) continue;
      // Unused places are filled with 0 and matches beyond the sixth are dropped. Matches 0, 4 and
      // 9 become 4, 9, 0, 0, 0, 0.
      std::vector<platform::SqlValue> values{keyword};
      for (int m = 0; m < kStoredMatchLines; ++m)
        values.emplace_back(static_cast<long long>(m < static_cast<int>(match.size()) ? match[m] : 0));
      // A keyword already written keeps its first row.
      db->Exec("insert or ignore into EXERCISE values( ?, ?, ?, ?, ?, ?, ? );", values);
    }
    return true;
  });
  return true;
}

std::optional<std::vector<Question>> LoadQuestions(const std::string& dbPath, const ExerciseLines& lines,
                                                   bool wholeWords) {
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadWrite);
  if (!db) return std::nullopt;
  std::vector<Question> questions;
  auto t = db->Query("select * from EXERCISE;");
  if (!t || t->ColumnCount() < 2) return questions;
  for (std::size_t r = 0; r < t->RowCount(); ++r) {
    const long long line = platform::ParseLeadingInt(t->Text(r, 1));
    // A row left by an earlier media may point past the lines of this one.
    if (line <= 0 || line >= static_cast<long long>(lines.lineTexts.size())) continue;
    const std::string keyword = t->Text(r, 0);
    if (keyword.empty()) continue;
    // Brackets of the subtitle become blanks, so the only brackets left in a cloze are those of
    // kGap, by which the dialog finds the gap. One byte replaces one byte, so offsets stay valid.
    auto blanks = [](std::string s) {
      std::replace(s.begin(), s.end(), '(', ' ');
      std::replace(s.begin(), s.end(), ')', ' ');
      return s;
    };
    const std::string foreign = blanks(lines.lineTexts[line]);
    std::vector<std::size_t> at;
    if (wholeWords) {
      at = WholeWordsAsWritten(foreign, keyword);
    } else {
      for (std::size_t p = foreign.find(keyword); p != std::string::npos;
           p = foreign.find(keyword, p + keyword.size()))
        at.push_back(p);
    }
    if (at.empty()) continue;
    Question q;
    q.keyword = keyword;
    std::size_t from = 0;
    for (std::size_t p : at) {
      q.cloze.append(foreign, from, p - from).append(kGap);
      from = p + keyword.size();
    }
    q.cloze.append(foreign, from, std::string::npos);
    q.chinese = blanks(lines.lineChinese[line]);
    q.start = lines.lineStart[line];
    q.end = lines.lineEnd[line];
    questions.push_back(std::move(q));
  }
  return questions;
}

// An answer must equal the keyword exactly, letter case included. Questions without an answer
// entry count as wrong.
int CountRight(const std::vector<Question>& questions, const StringArray& answers, int count) {
  int right = 0;
  for (int k = 0; k < count && k < static_cast<int>(questions.size()); ++k)
    if (k < static_cast<int>(answers.size()) && answers[k] == questions[k].keyword) ++right;
  return right;
}

int ScorePercent(int right, int count) { return count > 0 ? right * 100 / count : 0; }

std::string ScoreLine(int count, int right, int percent) {
  return "当前共有" + std::to_string(count) + "题," + "您答对了其中的" + std::to_string(right) + "题," +
         "您的答题正确率是：" + std::to_string(percent) + "%  。";
}

// The answer stands in the first brackets of the line, where ShowQuestion looks for the part to
// colour; LoadQuestions lets no keyword with brackets through.
std::string FeedbackLine(const std::string& keyword, const std::string& answer) {
  return "正确答案是：" + keyword + "，" +
         (answer.empty() ? std::string("您提交的答案是：( 空白 )") : "您提交的答案是：( " + answer + " )") + "，" +
         (answer == keyword ? "答对了！" : "答错了！");
}

std::string FormatHandInTime(int year, int month, int day, int hour, int minute, int second) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + "  " +
         std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

bool AddHistoryRow(const std::string& dbPath, const HistoryRecord& r) {
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadWriteCreate);
  if (!db) return false;
  // An installed database may lack the table; a hand-in is never lost for that. Keys are
  // compared as numbers even where an older table stores them as text.
  db->Exec(kCreateHistory);
  // Keys 1, 2 and 7 give 8: gaps left by deleted rows are not filled. If the query fails, the key
  // stays 1.
  long long key = 1;
  if (auto t = db->Query("select max(cast(linecnt as integer)) from EXERCISEHISTORY;"); t && t->RowCount() > 0)
    key = platform::ParseLeadingInt(t->Text(0, 0)) + 1;
  // No columns are named, so the thirteen values must follow the order in kCreateHistory.
  return db->Exec(
      "insert into EXERCISEHISTORY values( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );",
      {key, Stored(r.time), Stored(r.mediaName), Stored(r.mediaPath), std::string(), Stored(r.text),
       Stored(r.chinese), Stored(r.keyword), Stored(r.answer), std::to_string(r.score),
       static_cast<long long>(r.count), std::string(), std::string()});
}

std::vector<HistoryRow> LoadHistoryRows(const std::string& dbPath) {
  std::vector<HistoryRow> rows;
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadWrite);
  if (!db) return rows;
  db->Exec(kCreateHistory);
  auto t = db->Query(
      "select linecnt,strvedioname,strtime,exernum,strscore from EXERCISEHISTORY order by  strvedioname desc;");
  if (!t || t->ColumnCount() < 5) return rows;
  // Each row goes to the top of the list, so the list shows the query's order reversed.
  for (std::size_t i = t->RowCount(); i-- > 0;) {
    // The fields of HistoryRow are filled by position, so the select list and the struct must keep
    // the same order.
    rows.push_back({platform::TrimAscii(t->Text(i, 0)), platform::ReplaceAll(t->Text(i, 1), "*", "'"),
                    t->Text(i, 2), t->Text(i, 3), t->Text(i, 4)});
  }
  return rows;
}

bool DeleteHistoryRows(const std::string& dbPath, const StringArray& keys) {
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadWrite);
  if (!db) return false;
  bool ok = true;
  for (const std::string& k : keys) {
    const std::string key = platform::TrimAscii(k);
    if (key.empty() || key.find_first_not_of("0123456789-") != std::string::npos) continue;
    // Exec stands left of ok, so a failed delete does not keep the later ones from running, yet
    // the result stays false.
    ok = db->Exec("delete from EXERCISEHISTORY where linecnt = ?;", {platform::ParseLeadingInt(key)}) && ok;
  }
  return ok;
}

}  // namespace practice

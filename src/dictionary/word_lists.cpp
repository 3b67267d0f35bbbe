/*
 * Reads words from the book and from lesson databases, splits subtitle lines into words, finds
 * where words occur and joins those lines into example sentences. The searches write a hit as
 * "word:line:offset", and SentenceBuilder::Add takes such a text apart again. Offsets in hits
 * count GB18030 bytes, while the spans of a finished sentence count UTF-16 units, so Add converts
 * between them. The book is also exported, imported and cleared here, each call with its own
 * connection; only SentenceBuilder carries state from call to call.
 */
#include "dictionary/word_lists.h"

#include <cstdlib>
#include <limits>
#include <set>

#include "dictionary/lookup.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "subtitles/stored_line.h"

namespace vocab {

std::string Trim(const std::string& s) { return platform::TrimAscii(s); }

// Length limits use the GB18030 size: a common Chinese character counts 2 and an ASCII letter 1,
// so a test for more than one byte keeps a single Chinese character but drops a single letter.
std::size_t Bytes(const std::string& s) { return platform::Gb18030Length(s); }

// Counts UTF-16 units by looking at lead bytes only: "a", "é" and one four-byte character together
// give 1 + 1 + 2 = 4.
int CharLength(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    n += (c >= 0xF0) ? 2 : 1;  // outside the BMP: a surrogate pair in the controls
  }
  return n;
}

bool HasDigit(const std::string& s) { return s.find_first_of("0123456789") != std::string::npos; }

namespace {

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // cannot loop.
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

std::string WithoutBreaks(std::string s) {
  ReplaceAll(s, "\n", "");
  return s;
}

// The UTF-16 position in WithoutBreaks(line) of position `units` of the line.
int PositionWithoutBreaks(const std::string& line, int units) {
  // In "ab\ncd" the "d" is at position 4 with one break ahead of it, which gives 3, its place in
  // "abcd". A break exactly at the position is not counted.
  int at = 0, breaks = 0;
  for (std::size_t i = 0; i < line.size() && at < units; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c == '\n') ++breaks;
    at += c >= 0xF0 ? 2 : 1;
  }
  return units - breaks;
}

}  // namespace

std::optional<Strings> ReadEntries(const std::string& path, const std::string& sql, std::size_t minBytes) {
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  Strings out;
  auto t = db->Query(sql);
  // A book without its table holds no word; a book that could not be read is no empty book.
  if (!t) return platform::IsMissingTableError(db->LastCode()) ? std::optional<Strings>(out) : std::nullopt;
  for (std::size_t r = 0; r < t->RowCount(); ++r) {
    // The limit applies to the trimmed entry, so surrounding blanks cannot lift a short word over
    // it.
    std::string e = Trim(t->Text(r, 0));
    if (Bytes(e) >= minBytes) out.push_back(e);
  }
  return out;
}

std::optional<Strings> ReadBook(const std::string& bookPath) {
  return ReadEntries(bookPath, "select stroriginalword from tablename order by stroriginalword;");
}

std::optional<Strings> ReadUnitWords(const std::string& dataFile) {
  // The minimum of 3 bytes keeps "the" but drops "is" and a single two-byte Chinese character.
  auto all = ReadEntries(dataFile, "select stroriginalword from wordlist order by stroriginalword;", 3);
  if (!all) return all;
  Strings out;
  for (auto& w : *all)
    if (!HasDigit(w)) out.push_back(w);
  return out;
}

Strings SplitUnitWords(const std::string& line) {
  std::string text = Trim(line);
  // The apostrophe is not a separator, so a contraction stays in one piece and keep can refuse it
  // whole. "Hello, it's me." becomes "Hello  it's me " and yields "Hello" and "me".
  for (const char* sep : {"\n", ".", ",", ";", "!", ":", "?", "\"", "[", "]", "(", ")", "“"}) ReplaceAll(text, sep, " ");
  Strings out;
  auto keep = [&out](const std::string& token) {
    std::string t = Trim(token);
    if (Bytes(t) > 1 && t.find('\'') == std::string::npos && t.find("’") == std::string::npos) out.push_back(t);
  };
  text = Trim(text);
  std::size_t blank;
  while ((blank = text.find(' ')) != std::string::npos) {
    keep(text.substr(0, blank));
    // The remainder starts with the blank just found; trimming removes it together with any run
    // behind it, so each turn shortens the text.
    text = Trim(text.substr(blank));
  }
  // The last word has no blank after it and needs its own call; an empty rest is refused by the
  // length test.
  keep(text);
  return out;
}

Strings UnitWordsFromLines(const Strings& foreignLines) {
  Strings out;
  std::set<std::string> seen;
  for (const auto& line : foreignLines) {
    if (line.empty()) continue;
    // The limit is stricter than in SplitUnitWords: "me" passes there and is dropped here. The
    // first occurrence sets the order, and case counts, so "The" and "the" are two words.
    for (auto& t : SplitUnitWords(line))
      if (Bytes(t) > 2 && seen.insert(t).second) out.push_back(t);
  }
  return out;
}

Strings UnitWordsInBook(const Strings& book, const Strings& unitWords) {
  // The set serves membership tests only; the result follows the order of the book.
  std::set<std::string> unit(unitWords.begin(), unitWords.end());
  std::set<std::string> taken;
  Strings out;
  for (const auto& w : book)
    if (unit.count(w) && taken.insert(w).second) out.push_back(w);
  return out;
}

Strings BookWordsInLines(const Strings& book, const Strings& foreignLines) {
  Strings out;
  std::set<std::string> taken;
  for (const auto& entry : book) {
    std::string w = Trim(entry);
    if (w.empty() || taken.count(w)) continue;
    for (const auto& line : foreignLines) {
      // The word may lie anywhere in the line, also inside a longer word. One matching line is
      // enough, so the search stops there.
      if (line.find(w) != std::string::npos) {
        taken.insert(w);
        out.push_back(w);
        break;
      }
    }
  }
  return out;
}

Strings RandomGroup(const Strings& entries, int bound, const std::function<int(int)>& randomBelow) {
  Strings out;
  if (bound < kRandomGroupMinimum) return out;
  // The bound comes from the last list loaded; the entries held may be fewer.
  const int n = std::min<int>(bound, static_cast<int>(entries.size()));
  bool any = false;
  // At least one usable entry must exist, or the loop that fills the group would never end. An
  // empty list also leaves here, before n can be a zero divisor.
  for (int i = 0; i < n && !any; ++i) any = Bytes(entries[i]) > 1;
  if (!any) return out;
  while (static_cast<int>(out.size()) < kRandomGroupSize) {
    // The remainder keeps the index below n even if the generator returns n itself. Draws are
    // independent, so a group can hold an entry more than once.
    const std::string& e = entries[randomBelow(n) % n];
    if (Bytes(e) > 1) out.push_back(e);
  }
  return out;
}

int IntervalFromText(const std::string& text) {
  static const char* kChoices[] = {"1秒", "2秒", "3秒", "4秒", "5秒", "6秒", "7秒", "8秒", "9秒", "10秒"};
  // "10秒" does not match "1秒", because the zero stands between the digit and the character, so it
  // reaches its own choice and gives 10000 milliseconds. Text without a known choice gives 6000.
  for (int i = 0; i < 10; ++i)
    if (text.find(kChoices[i]) != std::string::npos) return (i + 1) * 1000;
  return 6000;
}

Strings ParseOccurrences(const std::string& listIn) {
  Strings out;
  std::string list = Trim(listIn);
  // Each turn cuts the list behind a closing bracket, so it always gets shorter.
  // "(see:1:0)(b)(go:2:5)" gives "see:1:0" and "go:2:5"; "b" is too short, and text between
  // brackets is ignored.
  while (list.find('(') != std::string::npos && list.size() >= 2) {
    const std::size_t open = list.find('(');
    const std::size_t close = list.find(')', open);
    if (close == std::string::npos) break;  // an unclosed entry ends the list
    std::string entry = Trim(list.substr(open + 1, close - open - 1));
    if (Bytes(entry) > 1) out.push_back(entry);
    list = Trim(list.substr(close + 1));
  }
  return out;
}

std::optional<Strings> ReadOccurrences(const std::string& dataFile, const std::string& word, bool phrase) {
  auto db = platform::Database::OpenForeign(dataFile, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  auto t = db->Query(phrase ? " select * from phaselist where stroriginalphase = ? ;"
                            : " select * from wordlist where stroriginalword = ? ;",
                     {word});
  // A failed query and an unknown word both give an empty list; nullopt is kept for a file that
  // cannot be opened.
  if (!t || t->RowCount() == 0) return Strings{};
  // The query selects all columns and the list is taken from the second, so the table's column
  // order matters.
  return ParseOccurrences(Trim(t->Text(0, 1)));
}

Strings FindHitsInLines(const Strings& foreignLines, const std::string& word) {
  Strings out;
  if (word.empty()) return out;
  for (std::size_t i = 0; i < foreignLines.size(); ++i) {
    const std::string& line = foreignLines[i];
    if (line.compare(0, word.size(), word) == 0) {
      out.push_back(word + ":" + std::to_string(i) + ":0");
      continue;
    }
    const std::size_t p = line.find(" " + word);
    if (p != std::string::npos && p > 0)
      out.push_back(word + ":" + std::to_string(i) + ":" + std::to_string(Bytes(line.substr(0, p + 1))));
  }
  return out;
}

std::string RemoveBlanks(const std::string& text) {
  std::string s = text;
  ReplaceAll(s, " ", "");
  // U+3000 is the full-width blank used in Japanese and Chinese text.
  ReplaceAll(s, "\u3000", "");
  return s;
}

Strings FindJapaneseHits(const Strings& foreignLines, const Strings& forms) {
  Strings out;
  for (std::size_t i = 0; i < foreignLines.size(); ++i) {
    // Offsets count in the text without blanks, which fits Add: it removes the same blanks from
    // the line when its japanese flag is set.
    const std::string t = RemoveBlanks(foreignLines[i]);
    // The first form in the list that occurs wins the line, even if a later form stands further
    // left, so the order of forms matters.
    for (const auto& f : forms) {
      if (f.empty()) continue;
      const std::size_t p = t.find(f);
      if (p == std::string::npos) continue;
      out.push_back(f + ":" + std::to_string(i) + ":" + std::to_string(Bytes(t.substr(0, p))));
      break;
    }
  }
  return out;
}

bool IsSentenceEnd(const std::string& textIn) {
  const std::string text = Trim(textIn);
  if (text.empty()) return false;
  const char last = text.back();
  if (last == '.' || last == '!' || last == '?' || last == ';' || last == ')') return true;
  // A closing quote after a comma leaves the sentence open: "Yes," with its quotes goes on, while
  // "Yes." with its quotes ends. A lone quote counts as an end.
  if (last == '"') return text.size() < 2 || text[text.size() - 2] != ',';
  return false;
}

std::string SentenceBuilder::Line(const Strings& lines, int n) const {
  // A line without a counterpart in the other language gives empty text here, so the two lists may
  // differ in length.
  if (n < 0 || n >= static_cast<int>(lines.size())) return {};
  return WithoutBreaks(lines[n]);
}

// Returns false, with nothing appended, for a full builder, a malformed hit, a line outside the
// lesson, a word that cannot be placed, or a text whose length equals that of the last one added.
bool SentenceBuilder::Add(const std::string& hit, bool japanese) {
  if (Full()) return false;
  const std::size_t c1 = hit.find(':');
  const std::size_t c2 = hit.rfind(':');
  if (c1 == std::string::npos || c2 == c1) return false;
  const std::string word = hit.substr(0, c1);
  // Fields from a learner's database: out-of-range numbers are simply no line / no position.
  const long long nl = std::strtoll(hit.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10);
  const long long p = std::strtoll(hit.substr(c2 + 1).c_str(), nullptr, 10);
  // The range test comes before the narrowing to int, so a huge number from the database cannot
  // wrap into a valid line index.
  if (nl < 0 || nl >= static_cast<long long>(foreign_.size()) || p < 0) return false;
  const int n = static_cast<int>(nl);

  // A course lesson's list counts the stored bytes of the line: the word is placed on exactly
  // its characters there, or the hit is no example of it.
  std::pair<int, int> placed{-1, -1};
  if (!japanese && stored_) {
    // The stored lines may be fewer than the shown ones, and the offset must fit an int before it
    // is cast below.
    if (static_cast<std::size_t>(n) >= stored_->size() || p > std::numeric_limits<int>::max()) return false;
    const subtitles::StoredSpan span{static_cast<int>(p), static_cast<int>(platform::Utf8CodePointCount(word))};
    placed = subtitles::ShownRangesOfStoredSpans((*stored_)[n], {span})[0];
    if (placed.first < 0) return false;
    // The placed range counts the line's breaks, but the sentence is built from Line, which
    // removes them, so both ends are moved to match.
    placed = {PositionWithoutBreaks(foreign_[n], placed.first), PositionWithoutBreaks(foreign_[n], placed.second)};
  }
  std::string hitF = Line(foreign_, n), hitC = Line(chinese_, n);
  std::string prevF, prevC, nextF, nextC;
  int first = n, last = n;
  // A Japanese example stays on its own line; the joining of neighbours below applies to the other
  // languages.
  if (japanese) {
    hitF = RemoveBlanks(hitF);
  } else {
    if (n + 1 < static_cast<int>(foreign_.size()) && !IsSentenceEnd(hitF)) {
      nextF = Line(foreign_, n + 1);
      nextC = Line(chinese_, n + 1);
      last = n + 1;
    }
    if (n - 1 >= 0) {
      prevF = Line(foreign_, n - 1);
      prevC = Line(chinese_, n - 1);
      if (IsSentenceEnd(prevF)) {
        prevF.clear();
        prevC.clear();
      } else {
        first = n - 1;
      }
    }
  }
  std::string sentence, chinese;
  if (Bytes(prevF) > 1) {
    sentence = prevF + " ";
    chinese = prevC + " ";
  }
  // The hit's offset counts from its own line, so the text in front is measured now, before that
  // line is appended: in bytes for the offset, in UTF-16 units for the span.
  const std::size_t before = Bytes(sentence);
  const int unitsBefore = CharLength(sentence);
  sentence += hitF + " ";
  chinese += hitC + " ";
  if (Bytes(nextF) > 1) {
    sentence += nextF + " ";
    chinese += nextC + " ";
  }
  if (Bytes(sentence) == Bytes(last_)) return false;
  last_ = sentence;

  // The number is ASCII, so its byte size is also its length in UTF-16 units and can be added to
  // the span directly.
  const std::string prefix = std::to_string(sentences_.size() + 1) + ".";
  Sentence s;
  s.line = prefix + sentence;
  s.chinese = chinese;
  s.firstLine = first;
  s.lastLine = last;
  if (placed.first >= 0) {
    s.spanStart = static_cast<int>(prefix.size()) + unitsBefore + placed.first;
    s.spanEnd = static_cast<int>(prefix.size()) + unitsBefore + placed.second;
  } else {
    const std::size_t at = platform::Utf8OffsetOfGb18030Offset(sentence, before + static_cast<std::size_t>(p));
    s.spanStart = static_cast<int>(prefix.size()) + CharLength(sentence.substr(0, at));
    s.spanEnd = s.spanStart + CharLength(word);
  }
  s.dataFile = dataFile_;
  sentences_.push_back(std::move(s));
  return true;
}

std::optional<std::string> ReadWordRoot(const std::string& dbPath, const std::string& storedWord) {
  auto db = platform::Database::Open(dbPath, platform::DbOpen::ReadOnly);
  if (!db) return std::nullopt;
  auto t = db->Query("select strdetailtxt from tablename where strkeyword = ?;", {storedWord});
  // An empty string means that the word has no entry or the query failed; nullopt means that the
  // database did not open.
  if (!t || t->RowCount() == 0) return std::string();
  return t->Text(0, 0);
}

std::string BuildWordRootPage(const std::string& entry) {
  std::string text = Trim(entry) + "\n";
  ReplaceAll(text, "*", "'");
  const std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\" />"
                           "</head><body style=\"font-size:16px\">" +
                           text + "</body></html>";
  return platform::Utf8ToGb18030(page);
}

std::optional<std::string> ExportBook(const std::string& bookPath) {
  auto entries = ReadBook(bookPath);
  if (!entries) return std::nullopt;
  std::string out;
  // A file the learner opens with other programs: UTF-8 with LF line ends.
  for (const auto& e : *entries) out += e + "\n";
  return out;
}

Strings ImportLines(const std::string& fileBytes) {
  const std::string text = platform::DecodeTextFile(fileBytes);
  Strings out;
  std::size_t start = 0;
  // The equality lets an empty rest take one last turn, when the text is empty or ends in a line
  // feed; the length test drops it and start then passes the end.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (Bytes(line) >= 3) out.push_back(line);
    start = end + 1;
  }
  return out;
}

ImportResult ImportIntoBook(const std::string& bookPath, const Strings& lines,
                            const std::function<void(int, int)>& progress) {
  ImportResult result;
  // One time limit for the whole import, however many words it brings.
  auto db = platform::Database::OpenForeign(bookPath, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
  if (!db) {
    result.outcome = ImportOutcome::NotOpened;
    return result;
  }
  int inserted = 0;
  // Table creation, conversion and inserts share one transaction, so a failure at any word gives
  // up the whole import, and the count is then reported as 0.
  const bool committed = db->Transaction([&] {
    if (!db->TableExists("tablename") && !db->Exec("create table tablename (stroriginalword text unique);"))
      return false;
    if (!dict::ConvertTypedBookEntries(*db)) return false;
    std::set<std::string> seen;
    const int total = static_cast<int>(lines.size());
    for (int i = 0; i < total; ++i) {
      // Stored as every other write of the book stores a word: apostrophes as "*".
      const std::string line = dict::StoredKey(lines[i]);
      // Repeats are dropped after conversion to the stored form, so "don't" and "don*t" in one
      // file count as one word and cost one query.
      if (seen.insert(line).second) {
        auto t = db->Query("select 1 from tablename where stroriginalword = ?;", {line});
        if (!t) return false;
        if (t->RowCount() == 0) {
          if (!db->Exec("insert into tablename values(?);", {line})) return false;
          ++inserted;
        }
      }
      // Skipped lines are reported too; i starts at 0, so the last call passes total - 1.
      if (progress) progress(i, total);
    }
    return true;
  });
  result.outcome = committed ? ImportOutcome::Committed : ImportOutcome::Failed;
  result.inserted = committed ? inserted : 0;
  return result;
}

std::string ImportProgressText(int i, int total) {
  // Whole-number division rounds down: the last of 200 lines has i = 199 and shows 99%. A total of
  // zero shows 0% and avoids the division.
  const int percent = total > 0 ? i * 100 / total : 0;
  return (total <= 200 ? "正在保存数据......" : "数据量较大，软件可能暂时没有反应，请不要关闭软件......") +
         std::to_string(percent) + "%";
}

ClearOutcome ClearBook(const std::string& bookPath) {
  auto db = platform::Database::OpenForeign(bookPath, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
  if (!db) return ClearOutcome::NotOpened;
  // Only the rows go; the table and the file stay. A book without the table makes the statement
  // fail and gives Failed.
  return db->Exec("delete  from  tablename;") ? ClearOutcome::Cleared : ClearOutcome::Failed;
}

}  // namespace vocab

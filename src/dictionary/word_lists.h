// The rules of the vocabulary manager without widgets: where each word list comes from and
// which entries it keeps, random groups, the interval of the automatic word change, the
// occurrence lists of a course database, the example-sentence builder, the word-root page,
// Japanese inflections and the new-word book's import, export and clear.
//
// Text is UTF-8; byte thresholds count GB18030 bytes, as the stored text is GB18030.
// Entries are kept in their stored form (an apostrophe as "*").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vocab {

using Strings = std::vector<std::string>;

std::string Trim(const std::string& s);
// GB18030 byte length, the unit of every "longer than n" rule here.
std::size_t Bytes(const std::string& s);
// Length in the text controls' unit (UTF-16 code units).
int CharLength(const std::string& s);
bool HasDigit(const std::string& s);

// ---- Lists ----
// One text column of a database: each trimmed entry longer than minBytes - 1 bytes (that is,
// at least minBytes), in the statement's order. nullopt when the file does not open; an
// empty list when the query fails.
std::optional<Strings> ReadEntries(const std::string& path, const std::string& sql, std::size_t minBytes = 2);
// The new-word book, sorted, entries longer than one byte.
std::optional<Strings> ReadBook(const std::string& bookPath);
// The unit's words from its course database: longer than two bytes, no digit.
std::optional<Strings> ReadUnitWords(const std::string& dataFile);
// The unit's words from loaded lines: tokens longer than two bytes, first-seen order.
Strings UnitWordsFromLines(const Strings& foreignLines);
// The tokens of one subtitle line (longer than one byte, no apostrophe of either kind).
Strings SplitUnitWords(const std::string& line);
// The book's entries that are unit words, in book order, once each.
Strings UnitWordsInBook(const Strings& book, const Strings& unitWords);
// The book's entries (trimmed) found in any line, once each, in book order.
Strings BookWordsInLines(const Strings& book, const Strings& foreignLines);
// Up to 50 draws (duplicates allowed) among the first `bound` entries, clipped to the
// entries held; entries of one byte are drawn again. Empty when the bound is below 100 or
// nothing can be drawn. `randomBelow(n)` gives 0..n-1.
Strings RandomGroup(const Strings& entries, int bound, const std::function<int(int)>& randomBelow);
inline constexpr int kRandomGroupMinimum = 100;
inline constexpr int kRandomGroupSize = 50;
// The automatic word change interval chosen by a combo text ("1秒" .. "10秒"), 6000 else.
int IntervalFromText(const std::string& text);

// ---- Example sentences ----
inline constexpr int kMaxSentences = 100;
// The entries of an occurrence list "(w:n:p)(w:n:p)": each "(...)" trimmed, kept when
// longer than one byte. A "(" without ")" ends the walk.
Strings ParseOccurrences(const std::string& list);
// The occurrence list of a word (or a phrase when `phrase`) in a course database; nullopt
// when it does not open.
std::optional<Strings> ReadOccurrences(const std::string& dataFile, const std::string& word, bool phrase);
// Hits in loaded lines: a line starting with the word, or holding " " + word; positions are
// GB18030 offsets.
Strings FindHitsInLines(const Strings& foreignLines, const std::string& word);
// The first of the forms found in each line with its blanks (ASCII and U+3000) removed.
Strings FindJapaneseHits(const Strings& foreignLines, const Strings& forms);
bool IsSentenceEnd(const std::string& text);
// The word itself and its inflected forms by its final kana.
Strings JapaneseInflections(std::string word);
// The other way round: the surface itself, then each dictionary form whose inflections hold it
// (stem + final kana for every ending the surface ends with, with a stem left), and the
// ichidan verb's polite and negative forms (食べました -> 食べる). No duplicates.
Strings JapaneseDictionaryForms(const std::string& surface);
// ASCII and full-width blanks removed.
std::string RemoveBlanks(const std::string& text);

struct Sentence {
  std::string line;     // "N." + sentence text (no line break)
  std::string chinese;
  int firstLine = 0;
  int lastLine = 0;
  int spanStart = 0;    // the word inside `line`, in characters
  int spanEnd = 0;
  std::string dataFile;
};

// Turns hits into numbered sentences, at most kMaxSentences, skipping a sentence of the same
// byte length as the one before. With `stored` (a course lesson's foreign lines as stored, the
// hits from its lists) a hit's position counts the stored bytes of its line, and a hit that
// does not lie exactly on characters of its line adds nothing; without, it counts the GB18030
// bytes of the line's text as FindHitsInLines and FindJapaneseHits give them.
class SentenceBuilder {
 public:
  SentenceBuilder(Strings foreign, Strings chinese, std::string dataFile, std::optional<Strings> stored = {})
      : foreign_(std::move(foreign)),
        chinese_(std::move(chinese)),
        stored_(std::move(stored)),
        dataFile_(std::move(dataFile)) {}
  // False when the hit added nothing.
  bool Add(const std::string& hit, bool japanese);
  bool Full() const { return static_cast<int>(sentences_.size()) >= kMaxSentences; }
  const std::vector<Sentence>& Sentences() const { return sentences_; }

 private:
  std::string Line(const Strings& lines, int n) const;
  Strings foreign_;
  Strings chinese_;
  std::optional<Strings> stored_;
  std::string dataFile_;
  std::string last_;
  std::vector<Sentence> sentences_;
};

// ---- Word-root page ----
// The entry of a word in the word-root database; nullopt when the file does not open, ""
// when there is no entry.
std::optional<std::string> ReadWordRoot(const std::string& dbPath, const std::string& storedWord);
// The page's bytes (GB18030, declared GB2312).
std::string BuildWordRootPage(const std::string& entry);

// ---- New-word book transfer ----
// Export: the book's entries (longer than one byte), as stored, in UTF-8 with LF line ends.
// nullopt when the book does not open; the caller writes the file only then.
std::optional<std::string> ExportBook(const std::string& bookPath);
// The lines of an import file: decoded, trimmed, at least three bytes.
Strings ImportLines(const std::string& fileBytes);
enum class ImportOutcome { Committed, NotOpened, Failed };
struct ImportResult {
  ImportOutcome outcome = ImportOutcome::Failed;
  int inserted = 0;
};
// Inserts the lines in one transaction; lines already in the book or repeated are skipped
// and not counted. progress(i, L) after each line.
ImportResult ImportIntoBook(const std::string& bookPath, const Strings& lines,
                            const std::function<void(int, int)>& progress = {});
// The progress text for line i of L.
std::string ImportProgressText(int i, int total);
enum class ClearOutcome { Cleared, NotOpened, Failed };
ClearOutcome ClearBook(const std::string& bookPath);

}  // namespace vocab

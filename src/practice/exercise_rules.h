// The rules of the word exercise without a window: the search text over the current lines,
// the whole-word keyword search, the choice of keywords from the new-word book and the
// lesson's word list, the scratch table EXERCISE of the practice database, the questions
// read back from it, the marking of a hand-in and the exercise history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/app_state.h"

namespace practice {

// Limits the learner sees.
inline constexpr int kMaxQuestionButtons = 60;
inline constexpr int kStoredMatchLines = 6;
// The first characters of the search text that the keyword search skips.
inline constexpr std::size_t kSearchStart = 5;

// The search text of the current media: one paragraph per subtitle line, line i being a
// blank and the line's foreign text with its line breaks removed, so that the paragraph of a
// match is the line index.
struct ExerciseLines {
  StringArray lineTexts;    // " " + foreign text
  StringArray lineChinese;  // " " + Chinese text
  std::vector<int> lineStart, lineEnd;
  std::u32string folded;                // the whole text, case-folded, lines joined by '\n'
  std::vector<std::size_t> lineOffsets; // where each line starts in `folded`
  // Start positions of every word (maximal run of letters and digits) by its folded text.
  std::unordered_map<std::u32string, std::vector<std::uint32_t>> wordStarts;
};

// Line breaks a line of the search text must not hold: CR, LF and the paragraph separator.
std::string StripLineBreaks(const std::string& text);
ExerciseLines BuildSearchText(const StringArray& foreign, const StringArray& chinese,
                              const std::vector<SubtitleLine>& lines);

// The line index of every whole-word match of the keyword (letter case ignored) from
// character kSearchStart on, in text order; a match is whole when neither neighbour is a
// letter or a digit.
std::vector<int> FindKeywordLines(const ExerciseLines& lines, const std::string& keyword);

// Byte offsets where the keyword stands in the UTF-8 text as written (letter case kept) and
// whole: no letter or digit on either side. Each search goes on after the previous hit.
std::vector<std::size_t> WholeWordsAsWritten(const std::string& text, const std::string& keyword);

// Keywords of English material: the forms the lesson database (a ".script" data file) lists
// for the book's words (within its lessonLines lines), or else the book's words that are
// words of the current unit. nullopt when the book or the lesson cannot be opened: no table is
// written then.
std::optional<StringArray> ChooseKeywords(const std::string& bookPath, const std::string& dataFile,
                                          const StringArray& unitWords, std::size_t lessonLines);
// The keyword as the lines show it: a stored "*" is an apostrophe.
std::string ShownKeyword(const std::string& stored);

// The progress text of candidate i of count.
std::string ProgressText(int i, int count, bool japanese);

// Drops and creates EXERCISE in the practice database and writes one row per candidate
// whose first match lies after the first line (English: the lines of the whole-word search
// where the word stands as written; Japanese: the first line holding the word). progress(i, count) runs before each candidate. False when
// the database cannot be opened.
bool RebuildExerciseTable(const std::string& dbPath, const StringArray& candidates, const ExerciseLines& lines,
                          bool japanese, const std::function<void(int, int)>& progress = {});

struct Question {
  std::string keyword;  // the right answer
  std::string cloze;    // the foreign line with the keyword blanked
  std::string chinese;
  int start = 0, end = 0;  // ms of the line
};
inline constexpr const char* kGap = "(      )";

// Reads EXERCISE back into questions: rows whose line is a line of the current media other
// than the first, and whose keyword stands in it as written, every such place blanked.
// With wholeWords (words set apart by blanks, as in English) only where it stands whole,
// never inside a longer word; without (Japanese) wherever it occurs. nullopt when the
// database cannot be opened.
std::optional<std::vector<Question>> LoadQuestions(const std::string& dbPath, const ExerciseLines& lines,
                                                   bool wholeWords);

// ---- Marking ----
int CountRight(const std::vector<Question>& questions, const StringArray& answers, int count);
int ScorePercent(int right, int count);  // 0 when there is no question
std::string ScoreLine(int count, int right, int percent);
std::string FeedbackLine(const std::string& keyword, const std::string& answer);

// ---- History ----
struct HistoryRecord {
  std::string time, mediaName, mediaPath;
  std::string text, chinese, keyword, answer;  // of question 1
  int score = 0, count = 0;
};
struct HistoryRow {
  std::string key, mediaName, time, count, score;
};
// "2014-10-5  9:5:7": no leading zeros.
std::string FormatHandInTime(int year, int month, int day, int hour, int minute, int second);
// Adds a row with the next key; the table is created when missing. False when the file
// cannot be opened or written.
bool AddHistoryRow(const std::string& dbPath, const HistoryRecord& record);
// The rows as the list shows them (media names ascending); empty when nothing can be read.
std::vector<HistoryRow> LoadHistoryRows(const std::string& dbPath);
// Deletes the rows of these keys in one operation.
bool DeleteHistoryRows(const std::string& dbPath, const StringArray& keys);

}  // namespace practice

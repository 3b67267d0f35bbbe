// The shared line table (held by theApp) and what every subtitle reader shares: the import
// preparation and completion, the storing of one line, and the text tests and clean-ups of
// subtitle text.
//
// Text is UTF-8 here. Every rule that counts bytes counts GB18030 bytes (the encoding the
// course material has always been measured in), through platform::Gb18030Length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_types.h"

namespace subtitles {

// What one import did, for the reader view to show. The readers never touch a window: the
// view builds its text from the line table in its layout (or shows viewText when there is no
// subtitle) and does the rest the flags ask for.
struct SubtitleLoadResult {
  // A reader ran and replaced the line table; the view drops its word-marking state (marked
  // words, marked lines and the three marking flags).
  bool readerRan = false;
  // The reader view's whole text is replaced. viewText is the lesson's foreign text, one
  // text line per subtitle line and trimmed at the end only; its length decides whether
  // anything usable was found.
  bool showText = false;
  std::string viewText;
  // The view applies its text format (font, colours) after putting the text in.
  bool applyTextFormat = false;
  // The view starts its position-update timer 5000 with a period of 500 ms.
  bool startPositionTimer = false;
  // Nothing usable was found: viewText is "No Subtitle!".
  bool noSubtitle = false;
};

inline constexpr const char* kNoSubtitleText = "No Subtitle!";

// A lesson's lines as a reader reads them, apart from the application's line table: a reader
// may run on a worker, and the lines go into theApp on the UI thread (InstallLesson,
// subtitle_loader.h). The four arrays run in step, one entry a line (stored: a course
// database's stored GB18030 text of each foreign line, empty for the text formats).
struct LessonLines {
  std::vector<SubtitleLine> lines;
  std::vector<std::string> foreign;
  std::vector<std::string> stored;
  std::vector<std::string> chinese;
};

// How a read ends for the application's state once it is installed.
enum class LessonEnd {
  Lesson,         // the table is the lesson (a course database without rows shows "No Subtitle!")
  WithoutLesson,  // too little text: the few lines go in and the lesson ends as EndWithoutLesson
  Refused,        // the file is refused: RefuseLesson with `refusal`
};

// What a reader read: the lines, what the reader view shows and how the import ends. Reading
// touches nothing of theApp; result.readerRan false says that no reader took the file.
struct LessonRead {
  LessonLines table;
  SubtitleLoadResult result;
  LessonEnd end = LessonEnd::Lesson;
  const char* refusal = nullptr;
  // A course database was read: what is known of its saved offset is read from it anew.
  bool courseDatabase = false;
};
// A read that refuses the file with the message.
LessonRead RefusedRead(const char* message);

// End time of an .lrc line that no later tagged line ends.
inline constexpr std::int32_t kOpenEndTime = 10000000;

// Splits decoded file text into lines. CRLF, LF and a lone CR each end a line (files saved
// with old Mac line ends hold only CRs). A last line without a line end counts; nothing after
// a final line end does.
std::vector<std::string_view> SplitLines(std::string_view text);
// The text with every line trimmed at both ends, each followed by "\n": how a UTF-8 subtitle
// file is read (the readers' rules judge trimmed lines). Only the copy in memory changes.
std::string TrimEveryLine(std::string_view text);

// ---- The line table ----

// Empties a container and gives its room back to the allocator (clear() and `= {}` keep it).
template <typename Container>
void ReleaseRoom(Container& c) {
  Container().swap(c);
}

// Import preparation: empties theApp's line table, its texts and the paragraph shifts, and
// gives their room back. (The reader view clears its own marking state when it gets a result
// with readerRan.)
void PrepareLineTableImport();

// How every import ends that leaves no lesson, as a media without subtitles ends: the result
// shows "No Subtitle!" in place of whatever the reader held; the data file falls back to the
// blank database (theApp.m_strDataFile and m_strDataFileCopy), and theApp.m_bSubtitlesLoaded
// becomes 0, so that nothing of another lesson or of the file itself is marked, saved, listed,
// practised or handed to the player. The table is left as it is.
SubtitleLoadResult EndWithoutLesson();
// A file refused as a lesson (damaged, unreadable, too large, past the caps): the table is
// emptied, the message queued (error, 5 s), and the import ends without a lesson.
SubtitleLoadResult RefuseLesson(const char* message);

// Builds the lines of one text import in file order (on any thread: it touches nothing of
// theApp).
class TextImport {
 public:
  // Stores an accepted line: its record (linecnt = its index, the two times, zeros), the
  // trimmed foreign and Chinese texts each ending with "\n". A lesson past the caps of a
  // course database (kMaxLessonLines lines, kMaxLessonBytes of text, kMaxLessonLineBytes in
  // one line) stores nothing more and is refused whole at completion.
  void StoreLine(std::int64_t startMs, std::int64_t endMs, std::string_view foreign,
                 std::string_view chinese);
  // Text-import completion: the lines and the result (the view text, or an end without a
  // lesson when fewer than 10 bytes of foreign text were accepted, the few lines staying in
  // the table). A lesson past the caps is refused whole.
  LessonRead Complete();

 private:
  LessonLines table_;
  std::string viewText_;
  std::size_t bytes_ = 0;
  const char* refusal_ = nullptr;
};

// Sets theApp.m_strLatinText to "true" when the foreign lines look Latin: lines 0, 1 and 2
// (all of them in a shorter lesson) mostly single-byte; without lines, when the learning
// language is English ("0000"). Empty otherwise.
void UpdateLatinText();

// ---- Text tests and clean-ups ----

// Latin-script test: after trimming, more than half of the GB18030 bytes are not lead bytes
// (each byte counted on its own). The empty text is not mostly single-byte.
bool IsMostlySingleByte(std::string_view text);
// Credit, site and season lines of subtitle groups; the empty text is junk. A keyword at the
// very start of the text does not count.
bool IsJunkLine(std::string_view text);
// Removes override groups "{...}": each piece from a "{" to the first "}" after it, in one
// pass over the text. A "{" that no "}" follows stays with the rest of the text.
std::string StripBraceTags(std::string_view text);
// Full-width punctuation to ASCII; drops "<i>" and "</i>".
std::string NormalizePunctuation(std::string_view text);
// The clean-up every text reader applies before storing a text: trim, drop line feeds, then
// UndoStoredMarkup without keeping the length.
std::string CleanupLine(std::string_view text);
// "*" (how an apostrophe is stored) back to "'", the full-width dash to "--", and each piece of
// markup left from other formats ("<i>", "</i>", "0000,,", "0000,", "\N", "{\r}") dropped, or,
// with keepLength, replaced by as many dashes as it has bytes: every replacement then keeps
// the text's length in GB18030 bytes, which stored positions count.
std::string UndoStoredMarkup(std::string_view text, bool keepLength);
// Any of the Japanese particles that tell Japanese text from Chinese.
bool HasJapaneseMarkers(std::string_view text);
// True when `part` occurs at byte position 1 or later.
bool ContainsAfterFirst(std::string_view text, std::string_view part);
// Whether the text is longer than n GB18030 bytes, without measuring a long text to its end.
bool Gb18030LongerThan(std::string_view text, size_t n);
// Clamps a 64-bit millisecond value into the table's 32-bit field.
std::int32_t ClampToInt32(std::int64_t v);

}  // namespace subtitles

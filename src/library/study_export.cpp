/*
 * Turns the rows of a course database into two text files, a numbered bilingual text and a
 * subtitle file with time tags. Each export reads its rows, lets a function that touches no files
 * build the whole content in memory, and hands that to an atomic write. The building functions can
 * therefore be called without a database. Failures come back as an ExportResult, and nothing is
 * kept between calls.
 */
#include "library/study_export.h"

#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

using platform::ReplaceAll;

namespace studyexport {

// The LRC file opens with this line too, under a zero time tag.
const char* const kPromotionLine = "本文件由Quillmere学习播放器导出";

namespace {
const std::string kStars(64, '*');

std::string TwoDigits(long long v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }
std::string ThreeDigits(long long v) {
  return v < 10 ? "00" + std::to_string(v) : v < 100 ? "0" + std::to_string(v) : std::to_string(v);
}

std::string RemoveLineBreaks(const std::string& s) { return ReplaceAll(ReplaceAll(s, "\r", ""), "\n", ""); }

// Decides whether this line ends the paragraph. The line must not be empty, since back() needs a
// character; the caller deals with empty lines first. Without a closing mark, length decides: 100
// already open plus a line of 31 makes 131 and closes, while a line of 30 makes 130 and stays
// open.
bool ClosesParagraph(const std::string& line, std::size_t openLength) {
  const char last = line.back();
  if (last == '.' || last == '!' || last == '?' || last == '"') return true;
  const std::size_t length = platform::Gb18030Length(line);
  return openLength + length > 130 || (openLength > 80 && length > 50);
}
}  // namespace

std::string FormatLrcTime(const std::string& milliseconds) {
  long long t = platform::ParseLeadingInt(milliseconds);
  // A negative time would put a minus sign inside the tag, so it counts as zero.
  if (t < 0) t = 0;
  // For 3723004, s is 3723: 62 minutes, 3 seconds and 3723004 - 3723000 = 4 milliseconds, padded
  // to "004".
  const long long s = t / 1000;
  return "[" + TwoDigits(s / 60) + ":" + TwoDigits(s % 60) + "." + ThreeDigits(t - s * 1000) + "]";
}

std::string DialogueTextBytes(const std::vector<DialogueRow>& rows) {
  std::string out, foreign, chinese;
  bool open = false;
  int number = 1;
  // Writes the open paragraph and resets the shared state, so the next row starts a new one under
  // the next number.
  auto writeParagraph = [&] {
    // Joining puts a space before every piece; the trim takes the first one off the foreign text.
    out += std::to_string(number) + "." + platform::TrimAscii(foreign) + "\n";
    out += "  " + chinese + "\n";
    if (number == 30 || number == 60) out += kStars + "\n" + kPromotionLine + "\n" + kStars + "\n";
    foreign.clear();
    chinese.clear();
    open = false;
    ++number;
  };
  for (const auto& row : rows) {
    const std::string f = RemoveLineBreaks(ReplaceAll(row.foreign, "*", "'"));
    const std::string c = RemoveLineBreaks(ReplaceAll(ReplaceAll(row.chinese, "*", "'"), "tmpchntxt", ""));
    if (f.empty()) {
      // A line without foreign text has nothing to end a sentence with: it joins the open
      // paragraph with its translation and never closes it.
      if (!c.empty()) chinese += " " + c;
      open = true;
      continue;
    }
    // The length is taken before this line is appended, because ClosesParagraph adds the line's
    // own length itself.
    const bool closes = ClosesParagraph(f, platform::Gb18030Length(foreign));
    foreign += " " + f;
    chinese += " " + c;
    open = true;
    if (closes) writeParagraph();
  }
  // The last rows may end without a closing mark; their paragraph is still written.
  if (open) writeParagraph();
  // The learner reads it with other programs: UTF-8 with LF line ends.
  return out;
}

std::string LrcBytes(const std::vector<LrcRow>& rows) {
  if (rows.empty()) return {};
  std::string out = std::string("[00:00.000]") + kPromotionLine + "\n";
  for (const auto& row : rows) {
    std::string text = ReplaceAll(row.foreign, "*", "'");
    // One line per subtitle line: the stored line break ends it, or one is added.
    if (text.empty() || text.back() != '\n') text += "\n";
    out += FormatLrcTime(platform::TrimAscii(row.startTime)) + text;
  }
  // Players and editors read it: UTF-8 with LF line ends (a stored CR LF ends as LF).
  return ReplaceAll(ReplaceAll(out, "\r\n", "\n"), "\r", "");
}

ExportResult ExportDialogueText(const std::string& databasePath, const std::string& textPath) {
  std::vector<DialogueRow> rows;
  {
    // The inner scope releases the database before the file is written.
    auto db = platform::Database::OpenForeign(databasePath, platform::DbOpen::ReadOnly);
    if (!db) return ExportResult::OpenFailed;
    if (auto t = db->Query("select fgntxt,chntxt from tablename;"))
      for (std::size_t r = 0; r < t->RowCount(); ++r) rows.push_back({t->Text(r, 0), t->Text(r, 1)});
  }
  return platform::WriteFileAtomic(textPath, DialogueTextBytes(rows)) ? ExportResult::Written : ExportResult::WriteFailed;
}

ExportResult ExportLrc(const std::string& databasePath, const std::string& lrcPath) {
  std::vector<LrcRow> rows;
  {
    auto db = platform::Database::OpenForeign(databasePath, platform::DbOpen::ReadOnly);
    if (!db) return ExportResult::OpenFailed;
    if (auto t = db->Query("select starttime, fgntxt from tablename;"))
      for (std::size_t r = 0; r < t->RowCount(); ++r) rows.push_back({t->Text(r, 0), t->Text(r, 1)});
  }
  // A failed query also leaves the list empty and ends here, before an existing file is touched.
  if (rows.empty()) return ExportResult::NoRows;
  return platform::WriteFileAtomic(lrcPath, LrcBytes(rows)) ? ExportResult::Written : ExportResult::WriteFailed;
}

}  // namespace studyexport

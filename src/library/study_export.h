// The study files written from a course database, without widgets: the dialogue text (foreign
// lines joined into numbered paragraphs, each followed by its Chinese translation) and the LRC
// file (one time tag and foreign line per subtitle line). Texts go in as the database helper
// returns them (UTF-8) and come out as the bytes the files hold: UTF-8 with LF line ends, as
// the programs the learner reads them with expect.
#pragma once

#include <string>
#include <vector>

namespace studyexport {

struct DialogueRow {
  std::string foreign;
  std::string chinese;
};
struct LrcRow {
  std::string startTime;  // milliseconds as decimal text
  std::string foreign;
};

// 64 asterisks, the line naming the program that made the file, 64 asterisks: written after
// the 30th and the 60th paragraph.
extern const char* const kPromotionLine;

// "[MM:SS.mmm]" with MM the total minutes, so a lecture past an hour keeps counting
// ([62:03.004] for 1:02:03.004).
std::string FormatLrcTime(const std::string& milliseconds);
// The whole dialogue text; empty for no rows.
std::string DialogueTextBytes(const std::vector<DialogueRow>& rows);
// The whole LRC file; empty for no rows (no file is written then).
std::string LrcBytes(const std::vector<LrcRow>& rows);

enum class ExportResult { Written, OpenFailed, NoRows, WriteFailed };
// Reads the course database and writes the file, replacing an older one only once the new
// one is complete (WriteFailed keeps the older one).
ExportResult ExportDialogueText(const std::string& databasePath, const std::string& textPath);
ExportResult ExportLrc(const std::string& databasePath, const std::string& lrcPath);

}  // namespace studyexport

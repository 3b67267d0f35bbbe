#include "subtitles/subtitle_offset.h"

#include <map>
#include <vector>

#include "app/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/ass_writer.h"
#include "subtitles/line_table.h"
#include "subtitles/script_db.h"

namespace subtitles {
namespace {

// Offsets written into each course database since it was last loaded into the line table.
// The table keeps the times as loaded, so a save must add only what the file does not hold.
std::map<std::string, int>& SavedOffsets() {
  static std::map<std::string, int> saved;
  return saved;
}

}  // namespace

void ShiftSubtitleOffset(int deltaMs) {
  CQuillmereApp& a = theApp;
  a.m_nSubtitleOffset += deltaMs;
  a.m_strOffsetText = std::to_string(-static_cast<long long>(a.m_nSubtitleOffset));
}

std::string RewriteOverlayAfterOffsetChange() {
  CQuillmereApp& a = theApp;
  WriteAssSubtitles();
  if (a.m_strDataFile == a.m_strBlankScript || !platform::FileExists(a.m_strDataFile)) return {};
  return OverlayFileForMode(a.m_nSubtitleMode);
}

int SavedSubtitleOffset(const std::string& path) {
  auto it = SavedOffsets().find(path);
  return it == SavedOffsets().end() ? 0 : it->second;
}

void ForgetSavedSubtitleOffset(const std::string& path) { SavedOffsets().erase(path); }

bool CanSaveSubtitleOffset() {
  const CQuillmereApp& a = theApp;
  return a.m_bSubtitlesLoaded != 0 && a.m_nSubtitleOffset != 0 && IsCourseDatabasePath(a.m_strDataFile) &&
         SavedSubtitleOffset(a.m_strDataFile) != a.m_nSubtitleOffset;
}

OffsetSaveResult SaveScriptChange() {
  CQuillmereApp& a = theApp;
  if (!platform::FileExists(a.m_strDataFile)) {
    a.PostUserMessageCode(1, "字幕文件不存在！", 5);
    return OffsetSaveResult::MissingFile;
  }
  return SaveSubtitleOffset(a.m_strDataFile, a.m_nSubtitleOffset);
}

OffsetSaveResult SaveSubtitleOffset(const std::string& path, int offsetMs) {
  CQuillmereApp& a = theApp;
  const long long delta = static_cast<long long>(offsetMs) - SavedSubtitleOffset(path);
  if (delta == 0) {
    a.PostUserMessageCode(3, "成功更新字幕文件。", 5);
    return OffsetSaveResult::AlreadySaved;
  }
  // Never create a file here: a missing course database is an error, not an empty one. The
  // file may come from anyone: none of its triggers runs on this update, and the learner's
  // window waits no longer than the guard of such a write allows, however the file is made.
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
  if (db && CheckLessonTable(*db, "tablename") == LessonTable::Refused) db.reset();
  if (!db) {
    a.PostUserMessageCode(1, "打开字幕文件失败！", 5);
    return OffsetSaveResult::OpenFailed;
  }
  // A table larger than any lesson is never loaded, and not rewritten either.
  if (HasMoreThanLessonLines(*db, "tablename")) {
    a.PostUserMessageCode(1, kLessonTooLongText, 5);
    return OffsetSaveResult::OpenFailed;
  }
  bool ok = db->Transaction([&] {
    // The new times, as text (the type the times have always been written with), by row.
    std::vector<std::vector<platform::SqlValue>> rows;
    const bool read = db->ForEachRow(
        "select rowid, starttime, endtime from tablename;", {}, [&](const platform::SqlRow& row) {
          rows.push_back({std::to_string(ClampToInt32(platform::ParseLeadingInt(row.Raw(1)) + delta)),
                          std::to_string(ClampToInt32(platform::ParseLeadingInt(row.Raw(2)) + delta)),
                          platform::ParseLeadingInt(row.Raw(0))});
          return true;
        });
    return read && db->ExecEach("update tablename set starttime = ?, endtime = ? where rowid = ?;", rows);
  });
  const bool interrupted = db->Interrupted();
  db.reset();
  if (!ok && interrupted) {
    // An update past its work budget: the file is not one the program can update.
    a.PostUserMessageCode(1, "打开字幕文件失败！", 5);
    return OffsetSaveResult::OpenFailed;
  }
  if (!ok) {
    a.PostUserMessageCode(1, "更新字幕文件失败！", 5);
    return OffsetSaveResult::WriteFailed;
  }
  SavedOffsets()[path] = offsetMs;
  a.PostUserMessageCode(3, "成功更新字幕文件。", 5);
  return OffsetSaveResult::Saved;
}

}  // namespace subtitles

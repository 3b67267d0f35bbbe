#include "subtitles/subtitle_offset.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "subtitles/ass_writer.h"
#include "subtitles/lesson_open.h"
#include "subtitles/line_table.h"
#include "subtitles/script_db.h"

namespace subtitles {
namespace {

// Offsets written into each course database since it was last loaded into the line table, as
// the saves that have reported left them (UI thread). The table keeps the times as loaded, so
// a save must add only what the file does not hold.
std::map<std::string, int>& SavedOffsets() {
  static std::map<std::string, int> saved;
  return saved;
}

// Saves queued for each file and not reported yet, with the offset the last of them saves
// (UI thread).
struct Queued {
  int count = 0;
  int offset = 0;
};
std::map<std::string, Queued>& QueuedOffsets() {
  static std::map<std::string, Queued> queued;
  return queued;
}

// What each file holds beyond its times as loaded, as the write worker's saves left it: read
// and written by its jobs only, on its one thread. A save queued while another for the same
// file waits takes up from what that one left, whether it was made or not; the first of a run
// of them starts from what the UI thread knew.
std::map<std::string, int>& HeldOffsets() {
  static std::map<std::string, int> held;
  return held;
}

}  // namespace

void ShiftSubtitleOffset(int deltaMs) {
  CQuillmereApp& a = theApp;
  a.m_nSubtitleOffset += deltaMs;
  a.m_strOffsetText = std::to_string(-static_cast<long long>(a.m_nSubtitleOffset));
}

void RewriteOverlayAfterOffsetChange(std::function<void(const std::string& overlay)> then) {
  WriteAssSubtitles([then = std::move(then)](bool ok) {
    const CQuillmereApp& a = theApp;
    const bool lesson = a.m_strDataFile != a.m_strBlankScript && platform::FileExists(a.m_strDataFile);
    if (then) then(ok && lesson ? OverlayFileForMode(a.m_nSubtitleMode) : std::string());
  });
}

int SavedSubtitleOffset(const std::string& path) {
  auto it = SavedOffsets().find(path);
  return it == SavedOffsets().end() ? 0 : it->second;
}

void ForgetSavedSubtitleOffset(const std::string& path) { SavedOffsets().erase(path); }

bool CanSaveSubtitleOffset() {
  const CQuillmereApp& a = theApp;
  if (a.m_bSubtitlesLoaded == 0 || a.m_nSubtitleOffset == 0 || !IsCourseDatabasePath(a.m_strDataFile)) return false;
  // While a lesson opens, the offset is still the lesson before's.
  if (LessonOpening()) return false;
  // A save already queued for this offset makes the command's work done once it has run.
  const auto queued = QueuedOffsets().find(a.m_strDataFile);
  const int expected = queued != QueuedOffsets().end() ? queued->second.offset : SavedSubtitleOffset(a.m_strDataFile);
  return expected != a.m_nSubtitleOffset;
}

OffsetSaveMessage MessageOf(OffsetSaveResult result) {
  switch (result) {
    case OffsetSaveResult::Saved:
    case OffsetSaveResult::AlreadySaved: return {3, "成功更新字幕文件。"};
    case OffsetSaveResult::MissingFile: return {1, "字幕文件不存在！"};
    case OffsetSaveResult::OpenFailed: return {1, "打开字幕文件失败！"};
    case OffsetSaveResult::TooLong: return {1, kLessonTooLongText};
    case OffsetSaveResult::WriteFailed: return {1, "更新字幕文件失败！"};
    case OffsetSaveResult::StoppedByWork: return {1, platform::StoppedWriteText(platform::StopReason::Work, "字幕文件")};
    case OffsetSaveResult::StoppedByWait: return {1, platform::StoppedWriteText(platform::StopReason::Wait, "字幕文件")};
    case OffsetSaveResult::Cancelled:
      return {1, platform::StoppedWriteText(platform::StopReason::Cancelled, "字幕文件")};
    case OffsetSaveResult::Replaced: return {1, kLessonReplacedText};
  }
  return {1, "更新字幕文件失败！"};
}

namespace {

void QueueSave(const std::string& path, int offsetMs, bool missingIsItsOwn, OffsetSaveDone done) {
  Queued& queued = QueuedOffsets()[path];
  // The first save of a run starts from what the reports left; a later one from the one before.
  const std::optional<int> base = queued.count == 0 ? std::optional<int>(SavedSubtitleOffset(path)) : std::nullopt;
  ++queued.count;
  queued.offset = offsetMs;
  struct Outcome {
    OffsetSaveResult result;
    int holds;
  };
  // The file the learner's lesson is now; the save writes into it or into nothing.
  const std::optional<platform::FileIdentity> lesson = platform::IdentityOf(path);
  theApp.Writes().Queue(
      path, kSavingOffsetText,
      [path, offsetMs, base, missingIsItsOwn, lesson] {
        int& held = HeldOffsets()[path];
        if (base) held = *base;
        OffsetSaveResult r = OffsetSaveResult::AlreadySaved;
        if (missingIsItsOwn && !platform::FileExists(path))
          r = OffsetSaveResult::MissingFile;
        else if (offsetMs != held)
          r = WriteSubtitleOffset(path, static_cast<long long>(offsetMs) - held, lesson);
        if (r == OffsetSaveResult::Saved) held = offsetMs;
        return Outcome{r, held};
      },
      [path, done = std::move(done)](const Outcome& o) {
        auto it = QueuedOffsets().find(path);
        if (it != QueuedOffsets().end() && --it->second.count <= 0) QueuedOffsets().erase(it);
        SavedOffsets()[path] = o.holds;
        const OffsetSaveMessage m = MessageOf(o.result);
        theApp.PostUserMessageCode(m.kind, m.text, 5);
        if (done) done(o.result);
      });
}

}  // namespace

void SaveScriptChange(OffsetSaveDone done) {
  const CQuillmereApp& a = theApp;
  QueueSave(a.m_strDataFile, a.m_nSubtitleOffset, true, std::move(done));
}

void SaveSubtitleOffset(const std::string& path, int offsetMs, OffsetSaveDone done) {
  QueueSave(path, offsetMs, false, std::move(done));
}

OffsetSaveResult WriteSubtitleOffset(const std::string& path, long long deltaMs,
                                     std::optional<platform::FileIdentity> expected) {
  const auto replaced = [&] { return expected && platform::IdentityOf(path) != expected; };
  if (replaced()) return platform::PathExists(path) ? OffsetSaveResult::Replaced : OffsetSaveResult::OpenFailed;
  // Never create a file here: a missing course database is an error, not an empty one. The
  // file may come from anyone: none of its triggers runs on this update, and the write ends
  // within the guard of such a write, however the file is made and wherever it lies.
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
  if (!db) return OffsetSaveResult::OpenFailed;
  const auto stopped = [&db](OffsetSaveResult otherwise) {
    if (db->Stopped() == platform::StopReason::Cancelled) return OffsetSaveResult::Cancelled;
    return platform::StoppedOr(*db, OffsetSaveResult::StoppedByWork, OffsetSaveResult::StoppedByWait, otherwise);
  };
  bool wasReplaced = false;
  if (CheckLessonTable(*db, "tablename") == LessonTable::Refused) return stopped(OffsetSaveResult::OpenFailed);
  // A table larger than any lesson is never loaded, and not rewritten either.
  if (HasMoreThanLessonLines(*db, "tablename")) return OffsetSaveResult::TooLong;
  if (db->Interrupted()) return stopped(OffsetSaveResult::WriteFailed);
  const bool ok = db->Transaction([&] {
    // With the write's lock held: a file put in the lesson's place since the save was queued
    // (or since the check above) keeps its own times.
    if (replaced()) {
      wasReplaced = true;
      return false;
    }
    // The new times, as text (the type the times have always been written with), by row.
    std::vector<std::vector<platform::SqlValue>> rows;
    const bool read = db->ForEachRow(
        "select rowid, starttime, endtime from tablename;", {}, [&](const platform::SqlRow& row) {
          rows.push_back({std::to_string(ClampToInt32(platform::ParseLeadingInt(row.Raw(1)) + deltaMs)),
                          std::to_string(ClampToInt32(platform::ParseLeadingInt(row.Raw(2)) + deltaMs)),
                          platform::ParseLeadingInt(row.Raw(0))});
          return true;
        });
    return read && db->ExecEach("update tablename set starttime = ?, endtime = ? where rowid = ?;", rows);
  });
  if (wasReplaced) return OffsetSaveResult::Replaced;
  return ok ? OffsetSaveResult::Saved : stopped(OffsetSaveResult::WriteFailed);
}

}  // namespace subtitles

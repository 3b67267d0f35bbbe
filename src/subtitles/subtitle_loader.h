// The readers' entry point (which reader reads a file, and what was read put into the line
// table) and the subtitle side of the frame operations that open a media file together with
// its subtitles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "subtitles/line_table.h"

namespace subtitles {

// The largest text subtitle file read: real ones, even a whole season's, stay far below it.
inline constexpr std::uint64_t kMaxSubtitleFileBytes = 50ull * 1024 * 1024;

// Whether a reader takes the file: ".script" (the file's own final extension, any case)
// always; ".srt", ".ass" and ".lrc" in the English variant for language code "0000" and the
// Japanese variant for "0100". With any other language code or extension no reader runs and
// the table and the view keep what they hold.
bool ReaderTakes(const std::string& dataFile, const std::string& languageCode);

// Reads a subtitle file with the reader ReaderTakes picks (on any thread: nothing of theApp is
// read or written). Text files are decoded in memory (UTF-16 with its byte-order mark, UTF-8
// when valid with a high byte, else GB18030; the lines of a Unicode file trimmed) and never
// written. A text file larger than kMaxSubtitleFileBytes, or one that cannot be read, is
// refused. `cancelled` ends a course database's read at once when it answers true. Without a
// reader the read's result has readerRan false.
LessonRead ReadLesson(const std::string& dataFile, const std::string& languageCode,
                      const std::function<bool()>& cancelled = {});

// Puts what was read into theApp's line table (UI thread) and returns what the reader view
// shows: the table before gives its room back and the new lines take its place; a refused file
// ends through RefuseLesson, too little text through EndWithoutLesson (the few lines staying).
// A result without a lesson (noSubtitle) also removes the overlay files of the lesson before
// (DropOverlayFiles). Afterwards theApp.m_strLatinText tells whether the foreign lines are
// Latin script, and a new table marks the bilingual text to be built anew.
//
// The reader view, given the result, drops what it kept of the lesson before (readerRan);
// with showText it replaces its whole plain text: "No Subtitle!", or the line table in the
// reader's layout; with applyTextFormat it applies its text format; with startPositionTimer
// it starts its timer 5000 (500 ms).
SubtitleLoadResult InstallLesson(LessonRead&& read, const std::string& dataFile);

// ReadLesson and InstallLesson on the calling thread, in theApp's learning language: how the
// reader view's LoadSubtitles, the tests, the benchmarks and the fuzz targets load a file. The
// frame opens lessons through OpenLesson (lesson_open.h), never on its own thread.
SubtitleLoadResult LoadSubtitlesIntoLineTable(const std::string& dataFile);

// A lesson is read (on the lesson worker, lesson_open.h) only once nothing is written into it
// any more and no journal of a write cut off, nor a write-ahead log another program left, lies
// beside a course database: SQLite takes either in as the file is first read, page by page, on
// the thread that reads it (tens of seconds for a few megabytes on a slow stick), and the write
// worker is the one thread that writes the learner's files. False when the lesson at path can
// be read at once. Otherwise `then` runs on the UI thread once the write worker
// (theApp.Writes()) is through: the writes queued for the file, then the rollback of its
// journal or the take-in of its log, which the worker makes by opening the file once
// ("正在恢复字幕文件……" is shown meanwhile; a journal larger than kMaxLessonJournalBytes is set
// aside instead, and the learner told), and true is returned. The read follows
// straight on: a journal the worker could not restore (a read-only medium, another program's
// lock) is met by the read at once, as by any reader.
bool LessonLoadMustWait(const std::string& path, std::function<void()> then);
// Queues on the write worker the restore of a file a write cut off (platform::RestoreCutWrite
// within kMaxLessonJournalBytes), saying `underWay` meanwhile; a journal set aside is told to
// the learner, the file named as `fileName`.
void QueueCutWriteRestore(const std::string& path, const char* underWay, const char* fileName);
inline constexpr const char* kRestoringLessonText = "正在恢复字幕文件……";

// What CMainFrame::PlayMediaWithScript must do after PlanPlayMediaWithScript.
enum class MediaScriptAction {
  Ignore,       // nothing at all
  PlayCurrent,  // the media file is missing: tell the main player to play what it holds
  ShellOpen,    // no course database: the message is queued; open the media with the shell
  OpenAndLoad,  // play theApp.m_strMediaFile and load theApp.m_strDataFile into the reader
};
struct MediaScriptPlan {
  MediaScriptAction action = MediaScriptAction::Ignore;
  bool showPlayerPane = false;  // the media is a video: run the show-player-pane command
};

// The non-window steps of CMainFrame::PlayMediaWithScript. Ignores the request while the
// online word view is active, or before anything was played while lines are loaded. For an
// existing media it sets theApp.m_strPlayStarted (""), m_strMediaFile, m_strMediaName, forgets
// the practice built for the old media and, when the course database beside it (the media's
// final extension replaced by ".script", any case of extension) exists, m_strDataFile;
// otherwise it queues "  没有相匹配的字幕文件！".
MediaScriptPlan PlanPlayMediaWithScript(const std::string& mediaPath, bool onlineWordViewActive);

// "载入字幕" of the player's pop-up menu for a chosen ".script", once its lines have been read
// (OpenLesson): the path becomes the data file, its lines go into the line table first, and
// the overlay files are asked for from them (WriteAssSubtitles, `written` its continuation).
// The caller hands the result to the reader view and, once the files are written, loads the
// bilingual overlay file (theApp.m_strAssFileBoth) into the player, mode 25.
SubtitleLoadResult InstallScriptChosenInPlayer(const std::string& scriptPath, LessonRead&& read,
                                               std::function<void(bool ok)> written = {});

}  // namespace subtitles

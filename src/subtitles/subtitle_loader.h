// The loading entry point of the reader view and the subtitle side of the frame operations
// that open a media file together with its subtitles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "subtitles/line_table.h"

namespace subtitles {

// The largest text subtitle file read: real ones, even a whole season's, stay far below it.
inline constexpr std::uint64_t kMaxSubtitleFileBytes = 50ull * 1024 * 1024;

// Imports a subtitle file into the line table and returns what the reader view shows. The
// reader is picked by the final extension of the path (any case): ".script" always; ".srt",
// ".ass" and ".lrc" in the English variant for language code "0000" and the Japanese variant
// for "0100". With any other language code or extension no reader runs and the table and the
// view keep what they hold (readerRan false). Text files are decoded in memory (UTF-16 with
// its byte-order mark, UTF-8 when valid with a high byte, else GB18030; the lines of a Unicode
// file trimmed) and never written. A text file larger than kMaxSubtitleFileBytes, or one that
// cannot be read, is refused (RefuseLesson) and reads as no subtitles. A result without a
// lesson (noSubtitle) also removes the overlay files of the lesson before (DropOverlayFiles).
// Afterwards theApp.m_strLatinText tells whether the foreign lines are Latin script.
//
// The reader view's LoadSubtitles calls this with theApp.m_strDataFile, then, for a result
// with readerRan, drops what it kept of the lesson before; with showText, replaces its whole
// plain text: "No Subtitle!", or the line table in the reader's layout; with
// applyTextFormat, applies its text format; with startPositionTimer, starts its timer 5000
// (500 ms).
SubtitleLoadResult LoadSubtitlesIntoLineTable(const std::string& dataFile);

// A lesson is read on the UI thread only once nothing is written into it any more and no
// journal of a write cut off lies beside it: SQLite rolls such a journal back as the file is
// first read, page by page, on the thread that reads it (tens of seconds for a few megabytes
// on a slow stick). False when the lesson at path can be read at once. Otherwise the load
// waits for the write worker (theApp.Writes()): for the writes queued for the file, then for
// the rollback of its journal, which the worker makes by opening the file once
// ("正在恢复字幕文件……" is shown meanwhile; a journal larger than kMaxLessonJournalBytes is
// set aside instead, and the learner told); then runs on the UI thread afterwards, unless
// another lesson load has been asked for since, and true is returned. A journal the worker has
// just tried to roll back is not waited for again (a read-only medium or another program's
// lock keeps it: the load meets it at once).
bool LessonLoadMustWait(const std::string& path, std::function<void()> then);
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

// "载入字幕" of the player's pop-up menu for a chosen ".script": the path becomes the data file,
// its lines are loaded into the line table first, and the overlay files are written from
// them. The caller hands the result to the reader view (as LoadSubtitles does) and loads the
// bilingual overlay file (theApp.m_strAssFileBoth) into the player, mode 25.
SubtitleLoadResult LoadScriptChosenInPlayer(const std::string& scriptPath);

}  // namespace subtitles

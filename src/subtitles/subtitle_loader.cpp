#include "subtitles/subtitle_loader.h"

#include <functional>
#include <utility>

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "subtitles/ass_lrc_reader.h"
#include "subtitles/ass_writer.h"
#include "subtitles/course_copy.h"
#include "subtitles/script_db.h"
#include "subtitles/srt_reader.h"
#include "subtitles/subtitle_offset.h"

namespace subtitles {

namespace {

// Reads a text subtitle file with the reader of its extension and language.
LessonRead LoadTextSubtitles(const std::string& path, const std::string& ext, bool english) {
  // Far beyond any real subtitle file: reading it would take seconds and gigabytes.
  const auto size = platform::FileSize(path);
  if (size && *size > kMaxSubtitleFileBytes) return RefusedRead("字幕文件太大，无法读取！");
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) return RefusedRead("打开字幕文件失败！");
  platform::TextFileEncoding encoding;
  std::string text = platform::DecodeTextFile(*bytes, &encoding);
  bytes.reset();
  // A Unicode file is read as if rewritten with its lines trimmed; a GB18030 file as it is.
  if (encoding != platform::TextFileEncoding::Gb18030) text = TrimEveryLine(text);
  if (ext == ".srt") return english ? LoadSrtEnglish(text) : LoadSrtJapanese(text);
  if (ext == ".ass") return english ? LoadAssEnglish(text) : LoadAssJapanese(text);
  return english ? LoadLrcEnglish(text) : LoadLrcJapanese(text);
}

bool IsTextSubtitleExtension(const std::string& ext) { return ext == ".srt" || ext == ".ass" || ext == ".lrc"; }

}  // namespace

bool ReaderTakes(const std::string& dataFile, const std::string& languageCode) {
  const std::string ext = platform::AsciiLower(platform::ExtensionOf(dataFile));
  return ext == ".script" || (IsTextSubtitleExtension(ext) && (languageCode == "0000" || languageCode == "0100"));
}

LessonRead ReadLesson(const std::string& dataFile, const std::string& languageCode,
                      const std::function<bool()>& cancelled) {
  const std::string ext = platform::AsciiLower(platform::ExtensionOf(dataFile));
  if (!ReaderTakes(dataFile, languageCode)) return {};
  if (ext == ".script") return LoadScriptFile(dataFile, cancelled);
  return LoadTextSubtitles(dataFile, ext, languageCode == "0000");
}

SubtitleLoadResult InstallLesson(LessonRead&& read, const std::string& dataFile) {
  CQuillmereApp& a = theApp;
  SubtitleLoadResult result;
  if (read.result.readerRan) {
    if (read.courseDatabase) ForgetSavedSubtitleOffset(dataFile);
    if (read.end == LessonEnd::Refused) {
      result = RefuseLesson(read.refusal);
    } else {
      // The lesson before gives its room back before the new one takes its place.
      PrepareLineTableImport();
      LessonLines& t = read.table;
      a.m_aLines = std::move(t.lines);
      a.m_arrForeignLines = std::move(t.foreign);
      a.m_arrForeignStored = std::move(t.stored);
      a.m_arrChineseLines = std::move(t.chinese);
      a.m_nLineCount = static_cast<int>(a.m_arrForeignLines.size());
      a.m_nLineShift.assign(a.m_arrForeignLines.size(), 0);
      if (read.end == LessonEnd::WithoutLesson) {
        result = EndWithoutLesson();
      } else {
        result = std::move(read.result);
        a.m_strSubtitlesLoaded = "true";
      }
    }
  }
  UpdateLatinText();
  // A new line table: the bilingual view is built from it the next time it is asked for, and
  // without lines there is nothing to show there.
  if (result.readerRan) a.m_strBilingualFormat = a.m_nLineCount > 0 ? "RTF" : "";
  // Without a lesson there is no overlay either: the files of the lesson before go, so that
  // nothing hands its lines to the player over the new media.
  if (result.noSubtitle) DropOverlayFiles();
  return result;
}

SubtitleLoadResult LoadSubtitlesIntoLineTable(const std::string& dataFile) {
  return InstallLesson(ReadLesson(dataFile, theApp.m_strLanguageCode), dataFile);
}

void QueueCutWriteRestore(const std::string& path, const char* underWay, const char* fileName) {
  theApp.Writes().Queue(
      path, underWay, [path] { return platform::RestoreCutWrite(path, kMaxLessonJournalBytes); },
      [name = std::string(fileName)](const platform::RestoredJournal& r) {
        if (r.what == platform::JournalRestore::SetAside)
          theApp.PostUserMessageCode(2, platform::JournalSetAsideText(name, r.aside), 10);
      });
}

bool LessonLoadMustWait(const std::string& path, std::function<void()> then) {
  CQuillmereApp& a = theApp;
  const bool written = a.WritesPending() && a.Writes().Writes(path);
  // A journal or log beside a file being written is that write's own.
  const bool course = !written && IsCourseDatabasePath(path);
  const bool journal = course && platform::HasJournal(path);
  const bool log = course && platform::WriteAheadLogSize(path) > 0;
  if (!written && !journal && !log) return false;
  if (journal) QueueCutWriteRestore(path, kRestoringLessonText, "字幕文件");
  if (log) a.Writes().Queue(path, kRestoringLessonText, [path] { platform::TakeInWriteAheadLog(path); }, [] {});
  a.Writes().AfterWrites(path, std::move(then));
  return true;
}

MediaScriptPlan PlanPlayMediaWithScript(const std::string& mediaPath, bool onlineWordViewActive) {
  CQuillmereApp& a = theApp;
  MediaScriptPlan plan;
  if (onlineWordViewActive) return plan;
  if (a.m_strPlayStarted.empty() && a.m_nLineCount > 1) return plan;
  if (!platform::FileExists(mediaPath)) {
    plan.action = MediaScriptAction::PlayCurrent;
    plan.showPlayerPane = a.GetMediaKind(a.m_strMediaFile) == 1;
    return plan;
  }
  a.m_strPlayStarted.clear();
  a.m_strMediaFile = mediaPath;
  a.m_strMediaName = platform::FileNameOf(mediaPath);
  a.ForgetPracticeOfOldMedia();
  // The course database has the media's name with ".script" for its final extension, whatever
  // the media's extension: the media file itself is never taken for its subtitles.
  std::string script = a.ScriptPathForMedia(mediaPath);
  if (!platform::FileExists(script)) {
    a.PostUserMessage("  没有相匹配的字幕文件！", "error", 5000);
    plan.action = MediaScriptAction::ShellOpen;
    return plan;
  }
  a.m_strDataFile = script;
  plan.action = MediaScriptAction::OpenAndLoad;
  plan.showPlayerPane = a.GetMediaKind(a.m_strMediaFile) == 1;
  return plan;
}

SubtitleLoadResult InstallScriptChosenInPlayer(const std::string& scriptPath, LessonRead&& read,
                                               std::function<void(bool ok)> written) {
  theApp.m_strDataFile = scriptPath;
  SubtitleLoadResult result = InstallLesson(std::move(read), scriptPath);
  WriteAssSubtitles(std::move(written));
  return result;
}

}  // namespace subtitles

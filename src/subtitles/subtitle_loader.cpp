#include "subtitles/subtitle_loader.h"

#include <utility>

#include "app/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/write_queue.h"
#include "platform/text_codec.h"
#include "subtitles/ass_lrc_reader.h"
#include "subtitles/ass_writer.h"
#include "subtitles/course_copy.h"
#include "subtitles/script_db.h"
#include "subtitles/srt_reader.h"

namespace subtitles {

namespace {

// Reads a text subtitle file with the reader of its extension and language.
SubtitleLoadResult LoadTextSubtitles(const std::string& path, const std::string& ext, bool english) {
  // Far beyond any real subtitle file: reading it would hold the window for seconds and take
  // gigabytes.
  const auto size = platform::FileSize(path);
  if (size && *size > kMaxSubtitleFileBytes) return RefuseLesson("字幕文件太大，无法读取！");
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) return RefuseLesson("打开字幕文件失败！");
  platform::TextFileEncoding encoding;
  std::string text = platform::DecodeTextFile(*bytes, &encoding);
  bytes.reset();
  // A Unicode file is read as if rewritten with its lines trimmed; a GB18030 file as it is.
  if (encoding != platform::TextFileEncoding::Gb18030) text = TrimEveryLine(text);
  if (ext == ".srt") return english ? LoadSrtEnglish(text) : LoadSrtJapanese(text);
  if (ext == ".ass") return english ? LoadAssEnglish(text) : LoadAssJapanese(text);
  return english ? LoadLrcEnglish(text) : LoadLrcJapanese(text);
}

}  // namespace

SubtitleLoadResult LoadSubtitlesIntoLineTable(const std::string& dataFile) {
  CQuillmereApp& a = theApp;
  const std::string ext = platform::AsciiLower(platform::ExtensionOf(dataFile));
  const std::string& lang = a.m_strLanguageCode;
  SubtitleLoadResult result;
  if (ext == ".script")
    result = LoadScriptFile(dataFile);
  else if ((ext == ".srt" || ext == ".ass" || ext == ".lrc") && (lang == "0000" || lang == "0100"))
    result = LoadTextSubtitles(dataFile, ext, lang == "0000");
  UpdateLatinText();
  // A new line table: the bilingual view is built from it the next time it is asked for, and
  // without lines there is nothing to show there.
  if (result.readerRan) a.m_strBilingualFormat = a.m_nLineCount > 0 ? "RTF" : "";
  // Without a lesson there is no overlay either: the files of the lesson before go, so that
  // nothing hands its lines to the player over the new media.
  if (result.noSubtitle) DropOverlayFiles();
  return result;
}

namespace {
// Lesson loads asked for so far, and the file whose journal the worker tried to roll back last
// (UI thread).
int g_lessonLoads = 0;
std::string g_rolledBack;
}  // namespace

bool LessonLoadMustWait(const std::string& path, std::function<void()> then) {
  CQuillmereApp& a = theApp;
  const int load = ++g_lessonLoads;
  const bool written = a.WritesPending() && a.Writes().Writes(path);
  const bool journal = !written && std::exchange(g_rolledBack, std::string()) != path && platform::HasJournal(path);
  if (!written && !journal) return false;
  if (journal)
    a.Writes().Queue(
        path, kRestoringLessonText, [path] { return platform::RestoreCutWrite(path, kMaxLessonJournalBytes); },
        [path](const platform::RestoredJournal& r) {
          g_rolledBack = path;
          if (r.what == platform::JournalRestore::SetAside)
            theApp.PostUserMessageCode(2, platform::JournalSetAsideText("字幕文件", r.aside), 10);
        });
  a.Writes().AfterWrites(path, [load, then = std::move(then)] {
    if (load == g_lessonLoads) then();
  });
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

SubtitleLoadResult LoadScriptChosenInPlayer(const std::string& scriptPath) {
  CQuillmereApp& a = theApp;
  a.m_strDataFile = scriptPath;
  SubtitleLoadResult result = LoadSubtitlesIntoLineTable(scriptPath);
  WriteAssSubtitles();
  return result;
}

}  // namespace subtitles

// Importing subtitles into the line table: a 3000-cue .srt (UTF-8 and GB18030) and a
// 3000-row course database, each beside a plain read of the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <filesystem>
#include <map>
#include <string>

#include "common/ui_gaps.h"

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/ass_writer.h"
#include "subtitles/line_table.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

namespace {

constexpr int kLines = 3000;

// The generated files live in one temporary folder, removed at exit.
char g_benchDir[] = "/tmp/quillmere-subs-bench-XXXXXX";

std::string TempFolder() {
  static bool made = [] {
    if (!mkdtemp(g_benchDir)) return false;
    std::atexit([] { std::filesystem::remove_all(g_benchDir); });
    return true;
  }();
  return made ? std::string(g_benchDir) + "/" : std::string("/tmp/");
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string SrtTime(int ms) {
  return Two(ms / 3600000) + ":" + Two(ms / 60000 % 60) + ":" + Two(ms / 1000 % 60) + "," +
         std::to_string(1000 + ms % 1000).substr(1);
}

}  // namespace

namespace subsbench {

// A .srt of `cues` cues (English and Chinese), CRLF line ends, made once per kind.
const std::string& SrtFile(int cues, bool gb18030) {
  static std::map<std::pair<int, bool>, std::string> paths;
  std::string& path = paths[{cues, gb18030}];
  if (path.empty()) {
    std::string text;
    for (int i = 0; i < cues; ++i) {
      int start = i * 2500;
      text += std::to_string(i + 1) + "\r\n" + SrtTime(start) + " --> " + SrtTime(start + 2000) + "\r\n" +
              "This is the English line number " + std::to_string(i) + ", said with some care.\r\n" +
              "这是第" + std::to_string(i) + "行的中文翻译，说得很仔细。\r\n\r\n";
    }
    path = TempFolder() + "talk-" + std::to_string(cues) + (gb18030 ? "-gb.srt" : "-utf8.srt");
    platform::WriteFileAtomic(path, gb18030 ? platform::Utf8ToGb18030(text) : text);
  }
  return path;
}

}  // namespace subsbench

namespace {

using subsbench::SrtFile;

const std::string& ScriptFile() {
  static std::string path;
  if (path.empty()) {
    path = TempFolder() + "talk.script";
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    db->ExecScript(
        "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
        " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);");
    db->Transaction([&] {
      for (int i = 0; i < kLines; ++i)
        db->Exec("insert into tablename values (?, ?, ?, 0, 0, 0, 0, ?, ?)",
                 {static_cast<long long>(i + 1), static_cast<long long>(i * 2500),
                  static_cast<long long>(i * 2500 + 2000),
                  "This is the English line number " + std::to_string(i) + ", it*s said with some care.\n",
                  "这是第" + std::to_string(i) + "行的中文翻译，说得很仔细。\n"});
      return true;
    });
  }
  return path;
}

void PrepareApp() {
  theApp.m_strLanguageCode = "0000";
  theApp.m_strBlankScript = TempFolder() + "Blank.script";
}

void Import(benchmark::State& state, const std::string& path, int lines) {
  PrepareApp();
  for (auto _ : state) {
    subtitles::SubtitleLoadResult r = subtitles::LoadSubtitlesIntoLineTable(path);
    benchmark::DoNotOptimize(r.viewText.data());
  }
  if (theApp.m_nLineCount != lines) state.SkipWithError("not every line was imported");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(platform::FileSize(path).value_or(0)));
}

void PlainRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    auto bytes = platform::ReadFileBytes(path);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(platform::FileSize(path).value_or(0)));
}

void BM_ImportSrt3000Utf8(benchmark::State& state) { Import(state, SrtFile(kLines, false), kLines); }
void BM_ImportSrt3000Gb18030(benchmark::State& state) { Import(state, SrtFile(kLines, true), kLines); }
void BM_PlainReadSrt3000(benchmark::State& state) { PlainRead(state, SrtFile(kLines, false)); }
void BM_ImportScript3000(benchmark::State& state) { Import(state, ScriptFile(), kLines); }
void BM_PlainReadScript3000(benchmark::State& state) { PlainRead(state, ScriptFile()); }
// A 100,000-cue file (about 10 MB): far beyond a real lesson, well inside the size limit.
void BM_ImportSrt100k(benchmark::State& state) { Import(state, SrtFile(100000, false), 100000); }
void BM_PlainReadSrt100k(benchmark::State& state) { PlainRead(state, SrtFile(100000, false)); }

// The player's overlay files of a 100,000-line lesson, asked for as the window asks for them
// once a lesson plays, at each offset change and at a rewrite from the player's menu: built
// and written on the overlay worker while the window's event loop runs.
// ask_ms: the ask's own time on the window's thread (its copy of the lines); ui_hold_ms: the
// longest the window's 10 ms timer waited; published_ms: from the ask to the files published
// (its continuation run); each the mean over the iterations. Anchor: the write on the window's
// thread before, whose whole time (about 330 ms on a quiet disk) held the window.
void BM_WriteOverlay100k(benchmark::State& state) {
  PrepareApp();
  subtitles::LoadSubtitlesIntoLineTable(SrtFile(100000, false));
  theApp.m_strAssTemplateBoth = TempFolder() + "Script/Both.ass";
  theApp.m_strAssTemplateEng = TempFolder() + "Script/Eng.ass";
  theApp.m_strAssTemplateChn = TempFolder() + "Script/Chn.ass";
  double ask = 0, hold = 0, published = 0;
  bool failed = false;
  for (auto _ : state) {
    qmtest::UiGaps gaps;
    QEventLoop loop;
    bool done = false;
    QElapsedTimer t;
    t.start();
    subtitles::WriteAssSubtitles([&](bool ok) {
      failed = failed || !ok;
      done = true;
      loop.quit();
    });
    ask += static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (!done) loop.exec();
    published += static_cast<double>(t.nsecsElapsed()) / 1e6;
    hold += static_cast<double>(gaps.Longest().count());
    // The files of the write before go on the worker too.
    while (!subtitles::OverlayFilesSettled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ask_ms"] = ask / n;
  state.counters["ui_hold_ms"] = hold / n;
  state.counters["published_ms"] = published / n;
  if (theApp.m_nLineCount != 100000) state.SkipWithError("not every line was imported");
  if (failed) state.SkipWithError("the overlay files could not be written");
}

// Brace stripping and occurrence splitting must stay linear: the second size is ten times the
// first, its time should be about ten times too.

void BM_StripBraceTags(benchmark::State& state) {
  std::string line;
  while (line.size() < static_cast<size_t>(state.range(0))) line += "{\\k20}ab";
  for (auto _ : state) benchmark::DoNotOptimize(subtitles::StripBraceTags(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

void BM_SplitOccurrenceGroups(benchmark::State& state) {
  std::string cell;
  for (int i = 0; cell.size() < static_cast<size_t>(state.range(0)); ++i) cell += "(word:" + std::to_string(i) + ":3)";
  for (auto _ : state) {
    StringArray out;
    subtitles::SplitOccurrenceGroups(cell, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cell.size()));
}

}  // namespace

BENCHMARK(BM_ImportSrt3000Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSrt3000Gb18030)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadSrt3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportScript3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadScript3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSrt100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadSrt100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOverlay100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripBraceTags)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOccurrenceGroups)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

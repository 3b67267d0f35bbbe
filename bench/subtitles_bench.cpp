// Importing subtitles into the line table: a 3000-cue .srt (UTF-8 and GB18030) and a
// 3000-row course database, each beside a plain read of the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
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

const std::string& SrtFile(bool gb18030) {
  static std::string paths[2];
  std::string& path = paths[gb18030 ? 1 : 0];
  if (path.empty()) {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
      int start = i * 2500;
      text += std::to_string(i + 1) + "\r\n" + SrtTime(start) + " --> " + SrtTime(start + 2000) + "\r\n" +
              "This is the English line number " + std::to_string(i) + ", said with some care.\r\n" +
              "这是第" + std::to_string(i) + "行的中文翻译，说得很仔细。\r\n\r\n";
    }
    path = TempFolder() + (gb18030 ? "talk-gb.srt" : "talk-utf8.srt");
    platform::WriteFileAtomic(path, gb18030 ? platform::Utf8ToGb18030(text) : text);
  }
  return path;
}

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

void Import(benchmark::State& state, const std::string& path) {
  PrepareApp();
  for (auto _ : state) {
    subtitles::SubtitleLoadResult r = subtitles::LoadSubtitlesIntoLineTable(path);
    benchmark::DoNotOptimize(r.viewText.data());
  }
  if (theApp.m_nLineCount != kLines) state.SkipWithError("not every line was imported");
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

void BM_ImportSrt3000Utf8(benchmark::State& state) { Import(state, SrtFile(false)); }
void BM_ImportSrt3000Gb18030(benchmark::State& state) { Import(state, SrtFile(true)); }
void BM_PlainReadSrt3000(benchmark::State& state) { PlainRead(state, SrtFile(false)); }
void BM_ImportScript3000(benchmark::State& state) { Import(state, ScriptFile()); }
void BM_PlainReadScript3000(benchmark::State& state) { PlainRead(state, ScriptFile()); }

}  // namespace

BENCHMARK(BM_ImportSrt3000Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSrt3000Gb18030)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadSrt3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportScript3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadScript3000)->Unit(benchmark::kMillisecond);

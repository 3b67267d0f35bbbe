// The reader view with a long lesson: filling the text in each layout, one follow tick, and
// new-word and vocabulary-list marking against a large new-word book.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "app/quillmere.h"
#include "platform/database.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"

namespace subsbench {
const std::string& SrtFile(int cues, bool gb18030);  // subtitles_bench.cpp
}

namespace {

constexpr int kLines = 3000;
constexpr int kBookWords = 5000;

std::string LineText(int i) {
  return "Line " + std::to_string(i) + " says w" + std::to_string(i) + " and 中文 words of a typical sentence.";
}

// A lesson of kLines lines in the line table, playing.
void FillLesson() {
  readertest::ResetReaderState();
  theApp.m_strLatinText = "true";
  std::vector<readertest::Line> lines;
  for (int i = 0; i < kLines; ++i)
    lines.push_back({i * 2000, i * 2000 + 1500, LineText(i), "这是第" + std::to_string(i) + "行的翻译。"});
  readertest::FillTable(lines);
}

void BM_FillScript(benchmark::State& state) {
  FillLesson();
  CQuillmereView view;
  view.resize(1000, 700);
  for (auto _ : state) {
    view.ShowTableText();
    view.ApplyTextFormat();
  }
}
BENCHMARK(BM_FillScript)->Unit(benchmark::kMillisecond);

void BM_FillLayout(benchmark::State& state, unsigned command) {
  FillLesson();
  CQuillmereView view;
  view.resize(1000, 700);
  view.ShowTableText();
  view.ApplyTextFormat();
  for (auto _ : state) view.OnCommand(command);
}
BENCHMARK_CAPTURE(BM_FillLayout, para, ID_SCRIPT_PARA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FillLayout, engchn, ID_SCRIPT_DOUBLE)->Unit(benchmark::kMillisecond);

// One follow tick: the player time is inside the current line (the usual tick), or has just
// entered the next line (the tick that moves the selection).
void BM_FollowTick(benchmark::State& state) {
  const bool lineChanges = state.range(0) != 0;
  FillLesson();
  theApp.m_strSkipBlank.clear();
  readertest::FakeHost host;
  CQuillmereView view;
  view.resize(1000, 700);
  view.SetHost(&host);
  view.ShowTableText();
  view.ApplyTextFormat();
  view.StartFollowing();
  int line = kLines / 2;
  for (auto _ : state) {
    if (lineChanges) line = line + 1 < kLines ? line + 1 : 1;
    host.time = line * 2000 + 100;
    view.OnTimer(300);
  }
}
BENCHMARK(BM_FollowTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 100,000-cue .srt (about 10 MB) loaded into the line table and shown in the reader, and
// the follow tick on it: at line 0 (which stays selected) and moving line by line.
void BM_LoadHugeSrtIntoReader(benchmark::State& state) {
  readertest::ResetReaderState();
  theApp.m_strLanguageCode = "0000";
  const std::string& path = subsbench::SrtFile(100000, false);
  CQuillmereView view;
  view.resize(1000, 700);
  for (auto _ : state) {
    view.LoadSubtitles(path);
    QCoreApplication::processEvents();
  }
  if (theApp.m_nLineCount != 100000) state.SkipWithError("not every line was loaded");
}
BENCHMARK(BM_LoadHugeSrtIntoReader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FollowTickHuge(benchmark::State& state) {
  const bool lineChanges = state.range(0) != 0;
  readertest::ResetReaderState();
  theApp.m_strLanguageCode = "0000";
  theApp.m_strSkipBlank.clear();
  readertest::FakeHost host;
  CQuillmereView view;
  view.resize(1000, 700);
  view.SetHost(&host);
  view.LoadSubtitles(subsbench::SrtFile(100000, false));
  QCoreApplication::processEvents();
  view.StartFollowing();
  int line = 0;
  for (auto _ : state) {
    if (lineChanges) line = line + 1 < 100000 ? line + 1 : 1;
    host.time = line * 2500 + 100;
    view.OnTimer(300);
  }
}
BENCHMARK(BM_FollowTickHuge)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The learner's new-word book of kBookWords words (w0, w1, ...), in a fresh folder.
std::string MakeBook() {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/quillmere-reader-bench/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  theApp.m_strEngWordBook = dir + "EngUnKownWord.script";
  auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWriteCreate);
  book->Exec("create table tablename (stroriginalword text)");
  book->Transaction([&] {
    for (int i = 0; i < kBookWords; ++i) book->Exec("insert into tablename values (?)", {"w" + std::to_string(i)});
    return true;
  });
  return dir;
}

void BM_MarkWords(benchmark::State& state) {
  FillLesson();
  const std::string dir = MakeBook();
  theApp.m_strDataFile = dir + "talk.script";
  {
    auto lesson = platform::Database::Open(theApp.m_strDataFile, platform::DbOpen::ReadWriteCreate);
    lesson->Exec("create table wordlist (stroriginalword text, occurrences text)");
    lesson->Transaction([&] {
      for (int i = 0; i < kLines; ++i) {
        const std::string w = "w" + std::to_string(i);
        const auto offset = LineText(i).find(" w") + 1;
        lesson->Exec("insert into wordlist values (?, ?)",
                     {w, "(" + w + ":" + std::to_string(i) + ":" + std::to_string(offset) + ")"});
      }
      return true;
    });
  }
  readertest::FakeHost host;
  CQuillmereView view;
  view.resize(1000, 700);
  view.SetHost(&host);
  view.ShowTableText();
  view.ApplyTextFormat();
  for (auto _ : state) {
    view.OnCommand(ID_MARK_WORDS);  // marks
    state.PauseTiming();
    if (view.m_arrMarkedLines.size() != 2u * kLines) state.SkipWithError("not every line was marked");
    view.OnCommand(ID_MARK_WORDS);  // removes them again
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MarkWords)->Unit(benchmark::kMillisecond);

// The vocabulary list "MYWORD" (the new-word book) marked wherever its words stand whole.
void BM_MarkWordList(benchmark::State& state) {
  FillLesson();
  const std::string dir = MakeBook();
  CQuillmereView view;
  view.resize(1000, 700);
  view.ShowTableText();
  view.ApplyTextFormat();
  for (auto _ : state) {
    view.OnCommand(ID_MARKLIST_MYWORD);  // marks
    state.PauseTiming();
    if (theApp.m_nMarkWordCount != kBookWords) state.SkipWithError("the book was not read");
    view.OnCommand(ID_MARKLIST_MYWORD);  // removes them again
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MarkWordList)->Unit(benchmark::kMillisecond);

}  // namespace

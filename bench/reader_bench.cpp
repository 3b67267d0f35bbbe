// The reader view with a long lesson: filling the text in each layout, one follow tick, and
// new-word and vocabulary-list marking against a large new-word book; and lessons of hostile
// shape within the caps (a lesson at the line cap loaded and followed, time and again; a line
// that is one 100,000-letter word; tens of thousands of marks on one line), each with the
// peak memory it took; and lines at the line cap whose layout costs the most, each shown in the
// reader, the bilingual view and the Chinese strip, with the time until it is laid out and the
// longest hold of the event loop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <string>
#include <vector>

#include "common/ui_gaps.h"
#include "core/quillmere.h"
#include "platform/allocator.h"
#include "platform/database.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/lesson_open.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/showchndlg.h"
#include "subtitles/subtitle_loader.h"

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

// The same lesson opened as the frame opens it: read and parsed on the lesson worker, its lines
// put into the table and the reader when they arrive, the window's event loop running meanwhile.
// ui_hold_ms: the longest the window's 10 ms timer waited; end_ms: from the open to the reader's
// text replaced. Anchor: the load above, on the window's thread, whose time is its hold.
void BM_OpenHugeSrtThroughTheLessonWorker(benchmark::State& state) {
  readertest::ResetReaderState();
  theApp.m_strLanguageCode = "0000";
  const std::string& path = subsbench::SrtFile(100000, false);
  CQuillmereView view;
  view.resize(1000, 700);
  for (auto _ : state) {
    qmtest::UiGaps gaps;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    subtitles::OpenLesson(path, [&](subtitles::LessonRead&& read) {
      view.ShowLoadResult(subtitles::InstallLesson(std::move(read), path));
      loop.quit();
    });
    if (subtitles::LessonOpening()) loop.exec();
    state.counters["end_ms"] = static_cast<double>(t.elapsed());
    state.counters["ui_hold_ms"] = static_cast<double>(gaps.Longest().count());
    QCoreApplication::processEvents();
  }
  if (theApp.m_nLineCount != 100000) state.SkipWithError("not every line was loaded");
}
BENCHMARK(BM_OpenHugeSrtThroughTheLessonWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Shared state for an English .srt lesson followed without skipping its silences.
void ResetForSrtLesson() {
  readertest::ResetReaderState();
  theApp.m_strLanguageCode = "0000";
  theApp.m_strSkipBlank.clear();
}

void BM_FollowTickHuge(benchmark::State& state) {
  const bool lineChanges = state.range(0) != 0;
  ResetForSrtLesson();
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

// ---- Lessons of hostile shape ----

// A fresh folder for one benchmark's files.
std::string HostileFolder(const char* name) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/quillmere-reader-bench-" + name + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The process's resident peak above what it held at Start().
struct PeakMemory {
  long long startKiB = 0;
  void Start() {
    std::ofstream("/proc/self/clear_refs") << "5";
    startKiB = platform::ProcessStatusKiB("VmRSS:");
  }
  double MiBOver() const { return static_cast<double>(platform::ProcessStatusKiB("VmHWM:") - startKiB) / 1024.0; }
};

double ThreadCpuMs() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

// Runs the event loop for ms while the player's time runs on from `from`, the player saying
// so when it leaves the span the reader watches.
void Play(readertest::FakeHost& host, int from, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer player;
  QObject::connect(&player, &QTimer::timeout, [&] { host.MoveTo(from + static_cast<int>(clock.elapsed())); });
  player.start(20);
  QTimer::singleShot(ms, [] { QCoreApplication::exit(); });
  QCoreApplication::exec();
}

// The reader shown at 1000x700 with the dictionary pane's band of 300 px, as the frame
// keeps it while the pane is hidden.
void ShowBesideBand(CQuillmereView& view, readertest::FakeHost& host) {
  view.resize(1000, 700);
  view.SetHost(&host);
  view.show();
  static_cast<AnchoredTextEdit*>(view.TextControl())->SetBand(300);
  QCoreApplication::processEvents();
}

// A shown reader (1000x700, the dictionary pane's band of 300 px) with the lesson at the line
// cap loaded from a .srt and followed from line 0 for 2 s, 20 times over: the load, the time
// until Qt has laid the text out to its end, and the share of a core the reader's thread
// takes over the next 2 s of following (the worst of the 20 runs each).
void BM_HostileLectureFollowed(benchmark::State& state) {
  const std::string dir = HostileFolder("lecture");
  readertest::WriteLongLecture(dir + "lecture.srt", subtitles::kMaxLessonLines);
  for (auto _ : state) {
    double load = 0, settle = 0, follow = 0;
    PeakMemory peak;
    peak.Start();
    for (int run = 0; run < 20; ++run) {
      ResetForSrtLesson();
      readertest::FakeHost host;
      CQuillmereView view;
      ShowBesideBand(view, host);
      QElapsedTimer t;
      t.start();
      view.LoadSubtitles(dir + "lecture.srt");
      view.StartFollowing();
      load = std::max(load, static_cast<double>(t.elapsed()));
      Play(host, 0, 2000);
      QTextDocument* doc = view.TextControl()->document();
      while (doc->lastBlock().layout()->lineCount() == 0 && t.elapsed() < 600000) Play(host, 2000, 20);
      settle = std::max(settle, static_cast<double>(t.elapsed()));
      const double cpu = ThreadCpuMs();
      Play(host, 2000, 2000);
      follow = std::max(follow, (ThreadCpuMs() - cpu) / 2000.0 * 100.0);
      if (theApp.m_nLineCount != subtitles::kMaxLessonLines) state.SkipWithError("not every line was loaded");
    }
    state.counters["load_ms_worst"] = load;
    state.counters["laid_out_ms_worst"] = settle;
    state.counters["follow_core_pct_worst"] = follow;
    state.counters["peak_MiB_over"] = peak.MiBOver();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HostileLectureFollowed)->Unit(benchmark::kMillisecond)->Iterations(1);

// A lesson whose middle line is one 100,000-letter word (letters = 0), or holds `groups`
// words of `letters` letters, each listed in the word list, the phrase list and the book:
// shown (laid out to the end of that line), then each marking command on and off.
void BM_HostileLine(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const int letters = static_cast<int>(state.range(1));
  const std::string dir = HostileFolder("line");
  readertest::ResetReaderState();
  std::vector<readertest::Line> lines = readertest::MarkedLesson(dir, groups, std::max(2, letters));
  if (letters == 0) lines[1].foreign = std::string(100000, 'w');
  readertest::FakeHost host;
  CQuillmereView view;
  ShowBesideBand(view, host);
  auto ms = [](auto since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  };
  for (auto _ : state) {
    PeakMemory peak;
    peak.Start();
    auto t = std::chrono::steady_clock::now();
    readertest::ShowLesson(view, lines);
    QTextDocument* doc = view.TextControl()->document();
    QTextCursor end(doc);
    end.setPosition(doc->findBlockByNumber(2).position());
    view.TextControl()->cursorRect(end);
    QCoreApplication::processEvents();
    state.counters["show_ms"] = ms(t);
    for (const auto& [command, name] : {std::pair{ID_MARK_PHRASES, "phrases_ms"}, {ID_MARK_WORDS, "words_ms"},
                                        {ID_MARKLIST_MYWORD, "list_ms"}}) {
      t = std::chrono::steady_clock::now();
      view.OnCommand(command);
      QCoreApplication::processEvents();
      state.counters[name] = ms(t);
      view.OnCommand(command);
      QCoreApplication::processEvents();
    }
    state.counters["peak_MiB_over"] = peak.MiBOver();
  }
  std::filesystem::remove_all(dir);
}
// A 100,000-letter word; a 50 KB line of 8,333 words; 100,000 words on one line.
BENCHMARK(BM_HostileLine)->Args({2, 0})->Args({8333, 5})->Args({subtitles::kMaxListGroups, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Lines at the line cap whose layout costs the most (readertest::HostileRuns: runs no break
// opportunity of Qt's layout cuts, Thai without spaces, letters alternating in script and
// direction, lines of forced breaks), each the middle line of a lesson and its own translation:
// loaded into the shown reader (the first also from a .srt, range(1)), then shown in the
// bilingual view, then its translation in the Chinese strip. For each view, the time until Qt
// has laid the text out to its end and the longest the event loop was held on the way (the load
// or fill itself included), the worst of three runs; held_ms_worst is the longest hold of all
// three views, the most a learner waits on such a line. touch_ms_worst: once laid out, a paint of
// the reader and of the bilingual view and a word picked in the middle of each (a double click or
// a hover there), the longer of the two.
void BM_LineAtCap(benchmark::State& state) {
  const readertest::HostileRun row = readertest::HostileRuns().at(static_cast<std::size_t>(state.range(0)));
  const bool fromSrt = state.range(1) != 0;
  state.SetLabel(std::string(row.name) + (fromSrt ? ", from a .srt" : ""));
  const std::string dir = HostileFolder("linecap");
  readertest::WriteThreeCues(dir + "line.srt", row.line);
  const std::vector<readertest::Line> lines = {
      {0, 1000, "A short first line.", "短"}, {1000, 2000, row.line, row.line}, {2000, 3000, "The last line.", "完"}};
  double reader = 0, readerHeld = 0, bilingual = 0, bilingualHeld = 0, stripHeld = 0, touch = 0;
  auto touchMs = [](QTextEdit* edit) {
    QElapsedTimer t;
    t.start();
    edit->viewport()->repaint();
    reader::PickWordAtPoint(edit, edit->viewport()->rect().center(), nullptr);
    return static_cast<double>(t.elapsed());
  };
  // Runs `show`, then the event loop until `doc` is laid out to its end: (time, longest hold).
  auto measure = [](readertest::FakeHost& host, QTextDocument* const* doc, const std::function<void()>& show) {
    // A timer of 5 ms: a short hold (the strip's) still stands out from the ticks.
    qmtest::UiGaps hold(std::chrono::milliseconds(5));
    QElapsedTimer t;
    t.start();
    show();
    while ((*doc)->lastBlock().layout()->lineCount() == 0 && t.elapsed() < 600000) Play(host, 0, 5);
    Play(host, 0, 50);  // the paints that follow
    return std::pair{static_cast<double>(t.elapsed()), static_cast<double>(hold.Longest().count())};
  };
  for (auto _ : state) {
    ResetForSrtLesson();
    readertest::FakeHost host;
    CQuillmereView view;
    ShowBesideBand(view, host);
    QTextDocument* doc = view.TextControl()->document();
    auto [readerMs, readerHold] = measure(host, &doc, [&] {
      if (fromSrt)
        view.LoadSubtitles(dir + "line.srt");
      else
        readertest::ShowLesson(view, lines);
      doc = view.TextControl()->document();
    });
    if (theApp.m_nLineCount != 3) state.SkipWithError("the lesson was not loaded");
    touch = std::max(touch, touchMs(view.TextControl()));
    view.hide();
    CDoubleLangFormView bilingualView;
    bilingualView.resize(1000, 700);
    bilingualView.SetHost(&host);
    bilingualView.show();
    doc = bilingualView.TextControl()->document();
    auto [bilingualMs, bilingualHold] = measure(host, &doc, [&] { bilingualView.FillBilingualText(); });
    touch = std::max(touch, touchMs(bilingualView.TextControl()));
    bilingualView.hide();
    CShowChnDlg strip;
    strip.resize(1000, 30);
    strip.show();
    doc = strip.TextControl()->document();
    const double stripHold = measure(host, &doc, [&] { strip.SetStripText(theApp.m_arrChineseLines[1]); }).second;
    reader = std::max(reader, readerMs);
    readerHeld = std::max(readerHeld, readerHold);
    bilingual = std::max(bilingual, bilingualMs);
    bilingualHeld = std::max(bilingualHeld, bilingualHold);
    stripHeld = std::max(stripHeld, stripHold);
  }
  state.counters["held_ms_worst"] = std::max({readerHeld, bilingualHeld, stripHeld});
  state.counters["reader_held_ms_worst"] = readerHeld;
  state.counters["reader_laid_out_ms_worst"] = reader;
  state.counters["bilingual_held_ms_worst"] = bilingualHeld;
  state.counters["bilingual_laid_out_ms_worst"] = bilingual;
  state.counters["strip_held_ms_worst"] = stripHeld;
  state.counters["touch_ms_worst"] = touch;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LineAtCap)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(readertest::HostileRuns().size()) - 1, 1), {0}})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

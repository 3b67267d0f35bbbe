// The word-frequency index over 5000 talks with 500-word lists and a 5000-word book: the job
// from its start to the last index written. Reported as a whole and per talk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "library/word_index.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace {
constexpr int kTalks = 5000, kListWords = 500, kBookWords = 5000;

std::string Word(int n) { return "w" + std::to_string(n); }

// Made once: catalogue, course databases and the word book below a temporary folder.
const std::string& Fixture() {
  static std::string home;
  // A path already set means the files exist, so later calls return at once.
  if (!home.empty()) return home;
  // mkdtemp writes the unique name into its argument, so the template is a writable array ending
  // in six X.
  char dir[] = "/tmp/qm-wordindex-bench-XXXXXX";
  home = std::string(mkdtemp(dir)) + "/";
  platform::MakeDirectories(home + "Playlist");
  auto cat = platform::Database::Open(home + "TALKINFO.script", platform::DbOpen::ReadWriteCreate);
  cat->ExecScript("create table tablename (id integer, categoryid integer, duration integer, speaker text, "
                  "title text, titlechn text, event text, eventchn text, vedioname text, speakerchn text, "
                  "summary text, speakerinfo text, wordfrq integer);");
  cat->Transaction([&] {
    for (int t = 0; t < kTalks; ++t)
      cat->Exec("insert into tablename values (?, 1, 900, '', '', '', '', '', ?, '', '', '', 0);",
                {static_cast<long long>(t), "talk" + std::to_string(t) + ".mp4"});
    return true;
  });
  for (int t = 0; t < kTalks; ++t) {
    auto db = platform::Database::Open(home + "Playlist/talk" + std::to_string(t) + ".script",
                                       platform::DbOpen::ReadWriteCreate);
    db->ExecScript("create table wordlist (stroriginalword text);");
    db->Transaction([&] {
      // The step of 13 gives a talk 500 different words (499 * 13 = 6487, below 20000), and the
      // shift of 7 makes talks overlap: talk 13 starts at w91, which is also word 7 of talk 0.
      for (int w = 0; w < kListWords; ++w) db->Exec("insert into wordlist values (?);", {Word((t * 7 + w * 13) % 20000)});
      return true;
    });
  }
  auto book = platform::Database::Open(home + "book.script", platform::DbOpen::ReadWriteCreate);
  book->ExecScript("create table tablename (stroriginalword text);");
  book->Transaction([&] {
    // The book holds the multiples of 3 up to w14997, so a talk's list matches it only in part: of
    // talk 0's w0, w13, w26 and w39 it has w0 and w39.
    for (int w = 0; w < kBookWords; ++w) book->Exec("insert into tablename values (?);", {Word(w * 3)});
    return true;
  });
  return home;
}

void BM_WordIndexJob(benchmark::State& state) {
  // Built before the loop, so that its cost stays out of the measured time.
  const std::string& home = Fixture();
  double totalMs = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    CWordFrequencyJob job(home + "TALKINFO.script", home + "Playlist/", home + "book.script", nullptr, {});
    job.start(nullptr);
    job.join();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  }
  state.counters["ms_per_talk"] = totalMs / static_cast<double>(state.iterations()) / kTalks;
}
// Real time, because the calling thread's CPU time leaves out what other threads do before join
// returns. Both iterations run on the same files.
BENCHMARK(BM_WordIndexJob)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
}  // namespace

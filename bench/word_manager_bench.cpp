// The vocabulary manager: the new-word list of a 20,000-word book from the command to the
// list shown (beside the bare rows read through the SQLite C API), a highlight click on its
// last line, and the example sentences of a word with over 100 hits, one pick on each of 100
// course databases of 3,000 lines, and the Japanese path (21 forms).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "core/quillmere.h"
#include "dictionary/wordmanagementview.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace {

const std::string kHome = "/tmp/qm-word-manager-bench/";

// Each benchmark calls this first: the application state is set anew every time, while the book is
// built once per process. Settings a benchmark needs to differ must be changed after this call.
void Prepare() {
  platform::MakeDirectories(kHome);
  setenv("QUILLMERE_HOME", kHome.c_str(), 1);
  theApp.ResetState();
  theApp.m_strAppDir = kHome;
  theApp.m_strEngWordBook = kHome + "book.script";
  theApp.m_strLatinText = "true";
  theApp.m_strActiveViewClass = "CWordManagementView";
  static bool made = false;
  if (made) return;
  made = true;
  // The folder has a fixed name, so a book from an earlier run may still be there, and creating
  // the table in it again would fail.
  std::remove(theApp.m_strEngWordBook.c_str());
  auto db = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadWriteCreate);
  db->Exec("create table tablename (stroriginalword text unique);");
  db->Transaction([&] {
    // The numbers run from 100000 to 119999, all six digits, so text order equals insertion order
    // and word119999 sorts last.
    for (int i = 0; i < 20000; ++i) db->Exec("insert into tablename values(?);", {"word" + std::to_string(100000 + i)});
    return true;
  });
}

void BM_NewWordListShown(benchmark::State& state) {
  Prepare();
  CWordManagementView view;
  view.resize(1200, 800);
  // The view is made and sized before the loop, so only the command itself is timed, and later
  // iterations refill a list already shown.
  for (auto _ : state) view.OnUnkownword();
  state.counters["entries"] = view.m_nWordCount;
}
BENCHMARK(BM_NewWordListShown)->Unit(benchmark::kMillisecond);

void BM_BareBookRows(benchmark::State& state) {
  Prepare();
  // Opening and closing belong to the measured time. The unique column has an index, which lets
  // SQLite deliver the rows in order without sorting them.
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(theApp.m_strEngWordBook.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select stroriginalword from tablename order by stroriginalword;", -1, &st, nullptr);
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) n += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Keeps the compiler from dropping the sum, which is 200,000 bytes here (20,000 words of 10
    // characters).
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BareBookRows)->Unit(benchmark::kMillisecond);

void BM_HighlightLastLine(benchmark::State& state) {
  Prepare();
  CWordManagementView view;
  view.resize(1200, 800);
  view.OnUnkownword();
  // Block numbers start at 0, so 19999 is the last of 20,000 lines; the click lands two characters
  // into it.
  const QTextBlock last = view.m_wndWordList->document()->findBlockByNumber(19999);
  for (auto _ : state) view.OnWordListClickAt(last.position() + 2);
}
BENCHMARK(BM_HighlightLastLine)->Unit(benchmark::kMicrosecond);

// 100 course databases of 3,000 lines, each with 120 hits of "go".
void MakeCourses(std::vector<std::string>* files) {
  theApp.m_strMediaFile = kHome + "media.mp4";
  FILE* f = std::fopen(theApp.m_strMediaFile.c_str(), "wb");
  if (f) std::fclose(f);
  theApp.m_arrForeignLines.clear();
  theApp.m_arrChineseLines.clear();
  for (int i = 0; i < 3000; ++i) {
    // Hit lines of different lengths, so that no sentence is taken for the one before.
    theApp.m_arrForeignLines.push_back(i % 25 == 0 ? "we go there " + std::string(i / 25 % 50 + 1, 'x') + "."
                                                   : "line " + std::to_string(i) + " nothing here.");
    theApp.m_arrChineseLines.push_back("中文 " + std::to_string(i));
  }
  std::string occ;
  // One entry for each hit line, as word, line index and the offset of "go" in "we go there":
  // (go:0:3)(go:25:3) and so on to (go:2975:3), 120 in all.
  for (int i = 0; i < 3000; i += 25) occ += "(go:" + std::to_string(i) + ":3)";
  for (int c = 0; c < 100; ++c) {
    const std::string path = kHome + "course" + std::to_string(c) + ".script";
    files->push_back(path);
    std::remove(path.c_str());
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    db->Exec("create table wordlist(stroriginalword text, occ text);");
    db->Exec("insert into wordlist values('go', ?);", {occ});
  }
}

void BM_ExampleSentences(benchmark::State& state) {
  Prepare();
  std::vector<std::string> files;
  MakeCourses(&files);
  CWordManagementView view;
  view.resize(1200, 800);
  std::size_t i = 0;
  for (auto _ : state) {
    // The 100 fixed iterations take each course once, so no pick repeats a database within a run.
    theApp.m_strDataFile = files[i++ % files.size()];
    view.ShowExampleSentences("go");
  }
  state.counters["sentences"] = view.m_nSentCount;
}
BENCHMARK(BM_ExampleSentences)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_JapaneseSentences(benchmark::State& state) {
  Prepare();
  std::vector<std::string> files;
  MakeCourses(&files);
  // Must follow Prepare, which sets this to "true"; the empty value selects the Japanese path.
  theApp.m_strLatinText.clear();
  theApp.m_strDataFile = files[0];
  // Overwrites in place, so MakeCourses must have filled the 3,000 lines before. Every 20th line,
  // 150 in all, has 食べて and none has 食べる itself, so a hit depends on the inflected forms. The
  // course's word list still holds only "go".
  for (int i = 0; i < 3000; ++i)
    theApp.m_arrForeignLines[i] = i % 20 == 0 ? "昨日 ご飯を 食べて" + std::string(i / 20 % 40 + 1, '!')
                                              : "今日は いい 天気 ですね " + std::to_string(i);
  CWordManagementView view;
  view.resize(1200, 800);
  for (auto _ : state) view.ShowExampleSentences("食べる");
  state.counters["sentences"] = view.m_nSentCount;
}
BENCHMARK(BM_JapaneseSentences)->Unit(benchmark::kMillisecond);

}  // namespace

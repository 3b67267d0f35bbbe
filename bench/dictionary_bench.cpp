// The dictionary on the shipped databases: the look-up's own work (direct hits, fall-back
// hits, misses) beside a bare indexed query through the SQLite C API, the time from the call
// to the entry shown in the pane's view, the word box's completion and the Japanese word
// picked under a double click.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QComboBox>
#include <algorithm>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/word_pick.h"
#include "platform/paths.h"

namespace {

const std::string kDir = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/";

// A pane on the shipped dictionaries, its word page in a scratch folder.
std::unique_ptr<CDetailWordPane> MakePane() {
  const std::string home = "/tmp/qm-dictionary-bench/";
  platform::MakeDirectories(home);
  setenv("QUILLMERE_HOME", home.c_str(), 1);
  theApp.ResetState();
  theApp.m_strDictEngDb = kDir + "theBaseDictEng.script";
  theApp.m_strDictJpDb = kDir + "theBaseDictJp.script";
  theApp.m_strWordHtmlFile = home + "theDectWord.html";
  theApp.m_strDictMode = "OnWordHome";
  theApp.m_strLatinText = "true";
  auto pane = std::make_unique<CDetailWordPane>();
  pane->resize(400, 600);
  return pane;
}

void LookupWords(benchmark::State& state, const std::vector<std::string>& words) {
  auto pane = MakePane();
  theApp.m_strLookupHtmlOnly = "true";  // the look-up's own work: no view
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pane->LookupWord(words[i++ % words.size()]));
}

void BM_LookupDirectHit(benchmark::State& s) { LookupWords(s, {"walk", "study", "computer", "apple"}); }
void BM_LookupFallbackHit(benchmark::State& s) { LookupWords(s, {"Walked", "studies", "making", "apples"}); }
void BM_LookupMiss(benchmark::State& s) { LookupWords(s, {"Qzxvw", "runninq", "zzzzing"}); }
BENCHMARK(BM_LookupDirectHit);
BENCHMARK(BM_LookupFallbackHit);
BENCHMARK(BM_LookupMiss);

void BM_BareIndexedQuery(benchmark::State& state) {
  const std::string path = kDir + "theBaseDictEng.script";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select detailtxt from oxford7 where keyword = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "walk", 4, SQLITE_STATIC);
    benchmark::DoNotOptimize(sqlite3_step(st));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_BareIndexedQuery);

// From the call to the entry shown (the view's load finished), on a real X server:
// QT_QPA_PLATFORM=xcb xvfb-run build/bench/quillmere_bench --benchmark_filter=Shown
// The counters give the first look-up after start, the median and the slowest of the rest.
void BM_LookupToShown(benchmark::State& state) {
  auto pane = MakePane();
  pane->show();
  const std::vector<std::string> words{"walk", "home", "study", "apple"};
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    QEventLoop loop;
    auto c = QObject::connect(pane->m_wndWordOnlineView, &CExplorer1::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    pane->LookupWord(words[i++ % words.size()]);
    loop.exec();
    ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    QObject::disconnect(c);
  }
  if (ms.empty()) return;
  state.counters["first_ms"] = ms.front();
  std::vector<double> rest(ms.begin() + 1, ms.end());
  if (rest.empty()) return;
  std::sort(rest.begin(), rest.end());
  state.counters["median_ms"] = rest[rest.size() / 2];
  state.counters["max_ms"] = rest.back();
}
BENCHMARK(BM_LookupToShown)->Unit(benchmark::kMillisecond)->Iterations(40);

// Keystroke to list filled, one- to three-letter prefixes on both dictionaries.
void BM_Autocomplete(benchmark::State& state) {
  auto pane = MakePane();
  const bool latin = state.range(0) == 0;
  theApp.m_strLatinText = latin ? "true" : "";
  const std::vector<QString> prefixes = latin ? std::vector<QString>{"a", "ab", "abs", "w", "wa", "wal"}
                                              : std::vector<QString>{"か", "かく", "書", "に", "にほ", "日本"};
  std::size_t i = 0;
  for (auto _ : state) {
    pane->m_wndWordCombo->lineEdit()->setText(prefixes[i++ % prefixes.size()]);
    pane->OnEditChangeWord();
  }
}
BENCHMARK(BM_Autocomplete)->Arg(0)->Arg(1);

// The word a double click on Japanese text means, on the shipped dictionary: every character
// of a long line in turn, each pick one query.
void BM_JapaneseWordPick(benchmark::State& state) {
  const QString line = QStringLiteral("昨日は友達と一緒に駅の近くの新しいレストランで美味しい晩ご飯を食べました");
  const dict::KeyProbe probe = dict::DictionaryProbe(kDir + "theBaseDictJp.script");
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dict::PickJapaneseWord(line, pos, probe));
    pos = (pos + 1) % static_cast<int>(line.size());
  }
}
BENCHMARK(BM_JapaneseWordPick)->Unit(benchmark::kMillisecond);

}  // namespace

// The playlist pane at scale: a 5000-talk catalogue (fill, keyword reload, sort change) beside
// the bare select; opening a folder of 10,000 media files and the double-click fill of the same
// folder beside a bare listing; a rebuild from 1000 history records.
// Goals: 200 ms for the catalogue, 150 ms for the folder, 100 ms for the rebuild.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace {

// Builds a throwaway program home with a real main frame, a catalogue database, a folder of media
// files and history records, then times the playlist pane's own functions on it. TheWorld creates
// it once, and the benchmarks share it along with the global theApp, so what one leaves in the
// tree or the application state is there for the next. The home variable has to be set before the
// frame is created, and the database and files have to exist before anything is loaded. Timer
// handlers are called directly, so no waiting enters the figures.
struct World {
  std::string home;
  std::unique_ptr<CMainFrame> frame;
  World() {
    char dir[] = "/tmp/qm-playlist-bench-XXXXXX";
    home = std::string(mkdtemp(dir)) + "/";
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    frame = std::make_unique<CMainFrame>();
    frame->OnCreate();
    // With the frame's timers stopped, no background step of the program runs among the measured
    // calls.
    frame->KillAllTimers();
    // A borrowed pointer: the frame stays owned by World.
    theApp.m_pMainWnd = frame.get();
    CQuillmereApp& a = theApp;
    // The catalogue: 5000 talks, every one with its media and course database.
    platform::MakeDirectories(platform::FolderOf(a.m_strTalkInfoDb));
    platform::MakeDirectories(a.m_strPlaylistDir);
    auto db = platform::Database::Open(a.m_strTalkInfoDb, platform::DbOpen::ReadWriteCreate);
    db->ExecScript(
        "create table tablename (id integer, categoryid integer, duration integer, speaker text, title text,"
        " titlechn text, event text, eventchn text, vedioname text, speakerchn text, summary text,"
        " speakerinfo text, wordfrq integer); create table famousid (strfamousid text);");
    db->Transaction([&] {
      for (int i = 0; i < 5000; ++i) {
        const std::string n = "talk" + std::to_string(i);
        // The remainders spread the values over the rows: talk 901 gets category 5, duration 601
        // and word frequency 713.
        db->Exec("insert into tablename values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
                 {static_cast<long long>(i), static_cast<long long>(i % 7), static_cast<long long>(600 + i % 900),
                  "Speaker " + std::to_string(i), "Title number " + std::to_string(i), "标题", "Event", "事件",
                  n + ".mp4", "", "summary", "intro", static_cast<long long>(i * 13 % 1000)});
        // Only even numbers get files, so 2500 talks have both media and script and 2500 have
        // neither.
        if (i % 2 == 0) {
          std::ofstream(a.m_strPlaylistDir + n + ".mp4") << "m";
          std::ofstream(a.m_strPlaylistDir + n + ".script") << "s";
        }
      }
      return true;
    });
    // A folder of 10,000 media files.
    platform::MakeDirectories(home + "Big");
    for (int i = 0; i < 10000; ++i) std::ofstream(home + "Big/file" + std::to_string(i) + ".mp4") << "m";
    // Records the folder in the playlist table under the name "Big", the text by which the folder
    // benchmarks find its tree item after a refresh.
    a.SaveKeyRecord(a.m_strPlaylistTable, "Big", home + "Big");
    // 1000 history records.
    for (int i = 0; i < 1000; ++i) {
      // The history points at files 0 to 999 of the big folder, all of which exist.
      const std::string f = home + "Big/file" + std::to_string(i) + ".mp4";
      a.SaveKeyRecord(a.m_strHistoryTable, "file" + std::to_string(i) + ".mp4", f);
    }
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_CatalogueBareSelect(benchmark::State& state) {
  // Makes sure the catalogue exists before timing. Opening the database is inside the loop and so
  // part of the figure.
  World& w = TheWorld();
  for (auto _ : state) {
    auto db = platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadWrite);
    benchmark::DoNotOptimize(db->Query("select * from tablename order by  id desc;"));
  }
  (void)w;
}
BENCHMARK(BM_CatalogueBareSelect)->Unit(benchmark::kMillisecond);

void BM_CatalogueLoad(benchmark::State& state) {
  World& w = TheWorld();
  // Indexed by the benchmark's argument: 0 and 1 both sort by id, 2 by title.
  const char* sorts[] = {"id", "id", "title"};
  for (auto _ : state) {
    // Set again in each pass, before the load. 111 titles contain this text: number 12, 120 to 129
    // and 1200 to 1299.
    if (state.range(0) == 1) theApp.m_strPlaylistKeyword = "Title number 12";
    w.frame->m_wndPlayListPane->LoadPlaylist("", sorts[state.range(0)]);
  }
}
// 0: a fill; 1: a keyword reload; 2: a sort change.
BENCHMARK(BM_CatalogueLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FolderBareListing(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) benchmark::DoNotOptimize(platform::ListDirectory(w.home + "Big"));
}
BENCHMARK(BM_FolderBareListing)->Unit(benchmark::kMillisecond);

void BM_FolderOpen(benchmark::State& state) {
  World& w = TheWorld();
  CLocalViewTree* tree = w.frame->m_wndPlayListPane->m_wndTree;
  for (auto _ : state) {
    state.PauseTiming();
    // The list is rebuilt with the clock stopped, so each pass opens the folder from a fresh tree.
    // The item is looked up again afterwards, as a pointer from before the rebuild may no longer
    // be valid.
    w.frame->RefreshLocalPlaylist();
    QTreeWidgetItem* big = tree->FindItemByText(tree->FirstVisible(), "Big");
    tree->SetCaret(big);
    state.ResumeTiming();
    tree->OnOpenFolderTick();
  }
}
BENCHMARK(BM_FolderOpen)->Unit(benchmark::kMillisecond);

void BM_FolderDoubleClickFill(benchmark::State& state) {
  World& w = TheWorld();
  CLocalViewTree* tree = w.frame->m_wndPlayListPane->m_wndTree;
  w.frame->RefreshLocalPlaylist();
  QTreeWidgetItem* big = tree->FindItemByText(tree->FirstVisible(), "Big");
  tree->SetCaret(big);
  tree->OnOpenFolderTick();
  // The folder has to be opened first, since child() returns null for an index beyond the children
  // present. 5000 lies in the middle of the 10,000 files.
  QTreeWidgetItem* file = big->child(5000);
  for (auto _ : state) {
    // The caret is put back on the file in each pass because the handler takes no argument and
    // works from the tree's state.
    tree->SetCaret(file);
    tree->OnPlayFileTick();
  }
}
BENCHMARK(BM_FolderDoubleClickFill)->Unit(benchmark::kMillisecond);

void BM_RebuildWithHistory(benchmark::State& state) {
  World& w = TheWorld();
  // The same refresh that the folder benchmarks use as untimed preparation is the measured work
  // here.
  for (auto _ : state) w.frame->RefreshLocalPlaylist();
}
BENCHMARK(BM_RebuildWithHistory)->Unit(benchmark::kMillisecond);

}  // namespace

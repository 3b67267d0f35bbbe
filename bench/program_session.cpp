// One learner's session in a fresh process, timed from inside, for bench/program_bench.py:
//
//   bench_program_session program <media>   starts the program on the program folder that
//       QUILLMERE_HOME names, waits until it rests, drops the media (its subtitle file lies
//       beside it) and waits until it plays, then looks a word up; prints the times and the
//       memory of all the process's processes (the web engine's helpers included) at each step
//   bench_program_session engine <media>    the project's engine wrapper alone, in a fresh
//       instance, opening the same file: the anchor of the open time
//   bench_program_session webview <page>    the project's web view alone in a fresh process,
//       to its first page loaded: the anchor of the first look-up (the web engine's cold start)
//
// "Playing" is the engine's first frame: playing, and the play time above 0 or the video's
// size known; the same test on both sides. "OnPlay" is the program's own first-frame state
// (timer 600 done). Output: one "name value" pair a line.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_player.h"
#include "app/mainfrm.h"
#include "app/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/explorer1.h"
#include "platform/window_system.h"
#include "player/vlcplayer.h"

namespace {

const std::vector<std::string> kQuietSound = {"--aout=alsa", "--alsa-audio-device=null"};

// Runs the event loop until done() holds or ms have passed.
bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::usleep(500);
  }
  return true;
}

std::vector<int> Descendants(int pid) {
  std::vector<std::pair<int, int>> parentOf;  // (pid, ppid)
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    parentOf.emplace_back(std::stoi(name), ppid);
  }
  std::vector<int> out{pid};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (auto [p, pp] : parentOf)
      if (pp == out[i]) out.push_back(p);
  return out;
}

// Resident and proportional MiB of this process and every process below it.
void PrintMemory(const char* when) {
  double rss = 0, pss = 0;
  const std::vector<int> pids = Descendants(getpid());
  for (int p : pids) {
    std::ifstream f("/proc/" + std::to_string(p) + "/smaps_rollup");
    std::string key;
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream fields(line);
      double kb = 0;
      if (!(fields >> key >> kb)) continue;
      if (key == "Rss:") rss += kb;
      if (key == "Pss:") pss += kb;
    }
  }
  std::printf("memory_%s_processes %zu\nmemory_%s_rss_mib %.1f\nmemory_%s_pss_mib %.1f\n", when, pids.size(), when,
              rss / 1024, when, pss / 1024);
}

bool FirstFrame(CVlcPlayer& engine) {
  return engine.GetState() == kVlcPlaying && (engine.GetTime() > 0 || engine.GetVideoSize(nullptr, nullptr));
}

int Engine(const std::string& media) {
  CVlcPlayer::ProcessOptions() = kQuietSound;
  QElapsedTimer t;
  t.start();
  CVlcPlayer player;
  player.OpenFile(media);
  player.Play();
  if (!RunUntil([&] { return FirstFrame(player); }, 20000)) return std::puts("engine_playing_ms failed"), 1;
  std::printf("engine_playing_ms %lld\n", static_cast<long long>(t.elapsed()));
  return 0;
}

// The anchor of the first look-up: the project's web view alone, in a fresh process and a
// shown window of the frame's size, from the first address handed to it to the page loaded.
int WebView(const std::string& page) {
  QMainWindow window;
  window.resize(1600, 1000);
  window.show();
  auto* view = new CExplorer1(&window);
  view->setGeometry(800, 0, 800, 1000);
  view->hide();
  bool loaded = false;
  QObject::connect(view, &CExplorer1::documentComplete, view, [&](bool) { loaded = true; });
  RunUntil([] { return false; }, 1000);
  QElapsedTimer t;
  t.start();
  view->show();  // the web engine starts here, as when the dictionary pane opens
  view->Navigate(page);
  if (!RunUntil([&] { return loaded; }, 20000)) return std::puts("webview_first_page_ms failed"), 1;
  std::printf("webview_first_page_ms %lld\n", static_cast<long long>(t.elapsed()));
  return 0;
}

int Program(const std::string& media, const std::string& word) {
  CVlcPlayer::ProcessOptions() = kQuietSound;
  QElapsedTimer start;
  start.start();
  if (!theApp.InitInstance({})) return std::puts("start failed"), 1;
  CMainFrame* frame = GetMainFrame();
  RunUntil([&] { return frame->isVisible(); }, 20000);
  std::printf("start_to_shown_ms %lld\n", static_cast<long long>(start.elapsed()));
  // Start-up's own steps (timers 900 and 2500) are done after a few seconds.
  RunUntil([] { return false; }, 4000);
  PrintMemory("start");

  CVlcPlayer* engine = frame->Player() ? frame->Player()->Engine() : nullptr;
  if (!engine) return std::puts("no engine"), 1;
  QElapsedTimer open;
  open.start();
  frame->OnDropFiles({media});
  if (!RunUntil([&] { return FirstFrame(*engine); }, 20000)) return std::puts("program_playing_ms failed"), 1;
  std::printf("program_playing_ms %lld\n", static_cast<long long>(open.elapsed()));
  RunUntil([&] { return theApp.m_strPlayState == "OnPlay" && !frame->IsTimerRunning(600); }, 20000);
  std::printf("program_onplay_ms %lld\nlines %d\n", static_cast<long long>(open.elapsed()), theApp.m_nLineCount);
  RunUntil([] { return false; }, 3000);
  PrintMemory("lesson");

  // The first look-up: the entry page shown in the dictionary pane.
  CExplorer1* view = frame->m_wndDetailWordPane->m_wndWordOnlineView;
  bool loaded = false;
  QObject::connect(view, &CExplorer1::documentComplete, view, [&](bool) {
    if (view->LastAddress() == theApp.m_strWordHtmlFile) loaded = true;
  });
  QElapsedTimer lookup;
  lookup.start();
  frame->LookupWord(word);
  if (!RunUntil([&] { return loaded; }, 20000)) return std::puts("lookup_shown_ms failed"), 1;
  std::printf("lookup_shown_ms %lld\n", static_cast<long long>(lookup.elapsed()));
  RunUntil([] { return false; }, 3000);
  PrintMemory("lookup");
  theApp.ExitInstance();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s program|engine <media> [word] | webview <page>\n", argv[0]);
    return 2;
  }
  // As the program's own main() sets up the application.
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  const std::string mode = argv[1];
  const std::string media = argv[2];
  const std::string word = argc > 3 ? argv[3] : "walk";
  int rc = mode == "engine" ? Engine(media) : mode == "webview" ? WebView(media) : Program(media, word);
  std::fflush(stdout);
  // The program's windows and engines end with the process.
  std::_Exit(rc);
}

// One learner's session in a fresh process, timed from inside, for bench/program_bench.py:
//
//   bench_program_session program <media>   starts the program on the program folder that
//       QUILLMERE_HOME names, waits until it rests, drops the media (its subtitle file lies
//       beside it) and waits until it plays, then looks a word up (to its entry shown, and to
//       its entry page loaded); prints the times and the memory of all the process's processes
//       (the web engine's helpers included) at each step
//   bench_program_session engine <media>    the project's engine wrapper alone, in a fresh
//       instance, opening the same file: the anchor of the open time
//   bench_program_session webview <page>    the project's web view alone in a fresh process,
//       to its first page loaded: the anchor of the first look-up (the web engine's cold start)
//   The paused and playing sessions wait for the web engine's start after the first play
//   (web_engine_started) before they rest in the measured state.
//   bench_program_session paused <media> pane|looked-up|second|exercise|dictation   the
//       program with a video paused in the player pane (looked-up: after a word double-clicked
//       in the reader shows its entry in the dictionary pane), the second player window, the
//       word exercise or the dictation; prints "ready" and rests in the program's own event
//       loop (the caller measures from outside and ends the process)
//   bench_program_session playing <media> [looked-up]   the program playing the lesson, the
//       reader following it (with looked-up: after a word double-clicked in the reader shows
//       its entry in the dictionary pane); prints the video's size, the subtitle overlay file
//       the frame handed its engine ("overlay <path>", "none" without one) and "ready", then
//       plays on as above
//   bench_program_session surface <media> <width> <height> [paused]   the engine wrapper
//       alone, playing (or paused) in a window of that size: the anchor without the program
//   bench_program_session lookup <media> [ms [words...]]   the program playing the lesson;
//       ms (3000 by default) after it plays, each word double-clicked in the reader, timed to
//       its entry shown and to its entry page loaded; the longest hold of the window while the
//       web engine started
//   bench_program_session day <media>   the day of a learner twice over (lesson, look-ups,
//       pop-up, help page, browser, word exercise, dictation, speaking), memory after each step
//   bench_program_session lessons <folder>   the largest lessons of a day in one program: the
//       videos small, lines, line and word of the folder (each with its .srt), then small
//       again; each lesson laid out in the reader to its end, a word of the first looked up,
//       the second shown in the bilingual view too; memory after each
//
// "Playing" is the engine's first frame: playing, and the play time above 0 or the video's
// size known; the same test on both sides. "OnPlay" is the program's own first-frame state
// (timer 600 done). Output: one "name value" pair a line.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPaintEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/explorer1.h"
#include "dictionary/minihtmldlg.h"
#include "dictionary/wordmanagementview.h"
#include "platform/allocator.h"
#include "platform/ribbon.h"
#include "platform/web_library.h"
#include "platform/window_system.h"
#include "player/playerpane.h"
#include "player/purewmpdialog.h"
#include "player/video_surface.h"
#include "player/vlcplayer.h"
#include "practice/exercisedlg.h"
#include "practice/exercisesentencedlg.h"
#include "practice/practice_player.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"

namespace {

// Sound to ALSA's null device; QM_BENCH_ENGINE_OPTIONS (space-separated) adds engine options,
// e.g. another video output to compare with.
std::vector<std::string> QuietSound() {
  std::vector<std::string> options = {"--aout=alsa", "--alsa-audio-device=null"};
  if (const char* extra = std::getenv("QM_BENCH_ENGINE_OPTIONS")) {
    std::istringstream words(extra);
    for (std::string w; words >> w;) options.push_back(w);
  }
  return options;
}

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

// The session's own clock, for the diagnostics of QM_BENCH_HOLDS.
qint64 SessionMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer c;
    c.start();
    return c;
  }();
  return clock.elapsed();
}

// With QM_BENCH_HOLDS, a line in QM_BENCH_STDERR with the session's time.
void Mark(const char* what) {
  if (!std::getenv("QM_BENCH_HOLDS")) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "%s at %lld ms (monotonic %ld.%06ld)\n", what, SessionMs(), static_cast<long>(now.tv_sec),
               now.tv_nsec / 1000);
}

// The longest the event loop went without turning (a timer of 5 ms late by that much), from
// its start or the last Reset: how long the window was held. With `during`, only holds that
// began while it held count (the web engine starting, say).
class HoldWatch {
 public:
  explicit HoldWatch(std::function<bool()> during = {}) : m_during(std::move(during)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    // QM_BENCH_HOLDS lists each hold over 50 ms (in QM_BENCH_STDERR), with its end.
    static const bool list = std::getenv("QM_BENCH_HOLDS") != nullptr;
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      if (list && now - m_last > 50)
        std::fprintf(stderr, "hold of %lld ms ended at %lld ms\n", now - m_last, SessionMs());
      if (m_counts) m_longest = std::max(m_longest, now - m_last);
      m_last = now;
      m_counts = !m_during || m_during();
    });
    m_clock.start();
    m_timer.start(5);
  }
  void Reset() {
    m_last = m_clock.elapsed();
    m_longest = 0;
  }
  qint64 Longest() const { return m_longest; }

 private:
  std::function<bool()> m_during;
  bool m_counts = true;
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
};

// While the web engine starts: its library asked for and the dictionary pane's page (or the
// hidden one its start makes) not yet loaded.
std::function<bool()> WebEngineStarting(CMainFrame* frame) {
  CExplorer1* view = frame->m_wndDetailWordPane ? frame->m_wndDetailWordPane->m_wndWordOnlineView : nullptr;
  platform::WebLibrary* library = &platform::WebLibrary::Program();
  return [view, library] {
    return view && !view->IsWarm() && !library->HasFailed() && (library->IsLoading() || library->Engine());
  };
}

// The web engine's start after the first play (out of sight, CExplorer1::PreloadWhenShown) is
// behind: started and its first page loaded. Prints whether it is and the steps of its start
// on the UI thread.
bool WaitForWebEngine(CMainFrame* frame, int ms = 30000) {
  CExplorer1* view = frame->m_wndDetailWordPane ? frame->m_wndDetailWordPane->m_wndWordOnlineView : nullptr;
  platform::WebLibrary& library = platform::WebLibrary::Program();
  const bool started = view && RunUntil([&] { return view->IsWarm() || library.HasFailed(); }, ms) && view->IsWarm();
  std::printf("web_engine_started %d\n", started ? 1 : 0);
  for (const auto& [step, stepMs] : library.StartSteps()) {
    std::string name = step;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::printf("web_start_%s_ms %.1f\n", name.c_str(), stepMs);
  }
  return started;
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
  CVlcPlayer::ProcessOptions() = QuietSound();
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
  HoldWatch hold;
  QElapsedTimer t;
  t.start();
  view->show();  // the web engine starts here, as when the dictionary pane opens
  view->Navigate(page);
  if (!RunUntil([&] { return loaded; }, 20000)) return std::puts("webview_first_page_ms failed"), 1;
  std::printf("webview_first_page_ms %lld\n", static_cast<long long>(t.elapsed()));
  std::printf("webview_longest_hold_ms %lld\n", static_cast<long long>(hold.Longest()));
  return 0;
}

int Program(const std::string& media, const std::string& word) {
  CVlcPlayer::ProcessOptions() = QuietSound();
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
  long long shown = -1;
  QElapsedTimer lookup;
  QObject::connect(view, &CExplorer1::documentComplete, view, [&](bool) {
    if (view->LastAddress() == theApp.m_strWordHtmlFile) loaded = true;
  });
  QObject::connect(view, &CExplorer1::contentShown, view, [&] {
    if (shown < 0 && view->LastAddress() == theApp.m_strWordHtmlFile) shown = lookup.elapsed();
  });
  lookup.start();
  frame->LookupWord(word);
  if (!RunUntil([&] { return loaded; }, 20000)) return std::puts("lookup_page_ms failed"), 1;
  std::printf("lookup_page_ms %lld\nlookup_shown_ms %lld\n", static_cast<long long>(lookup.elapsed()),
              shown < 0 ? static_cast<long long>(lookup.elapsed()) : shown);
  RunUntil([] { return false; }, 3000);
  PrintMemory("lookup");
  theApp.ExitInstance();
  return 0;
}


// Says the measured state is reached and rests in the application's own event loop (no
// polling of the harness's) until the caller ends the process, or `seconds` have passed.
[[noreturn]] void ReadyAndRest(int seconds) {
  std::puts("ready");
  // QM_BENCH_REST_SECONDS ends the session that long after: a whole process of known length,
  // for timing from outside.
  if (const char* rest = std::getenv("QM_BENCH_REST_SECONDS")) seconds = std::atoi(rest);
  QTimer::singleShot(seconds * 1000, [] { std::_Exit(0); });
  QApplication::exec();
  std::_Exit(0);
}

void PrintSize(const char* name, const QWidget* w) {
  if (w) std::printf("%s %dx%d\n", name, w->width(), w->height());
}

CMainFrame* StartProgram() {
  CVlcPlayer::ProcessOptions() = QuietSound();
  if (!theApp.InitInstance({})) return nullptr;
  CMainFrame* frame = GetMainFrame();
  RunUntil([&] { return frame->isVisible(); }, 20000);
  // Start-up's own steps (timers 900 and 2500) are done after a few seconds.
  RunUntil([] { return false; }, 4000);
  return frame;
}

// Drops the lesson and waits until the program plays it with its first frame shown.
bool OpenLesson(CMainFrame* frame, const std::string& media) {
  CVlcPlayer* engine = frame->Player() ? frame->Player()->Engine() : nullptr;
  if (!engine) return false;
  frame->OnDropFiles({media});
  if (!RunUntil([&] { return FirstFrame(*engine); }, 20000)) return false;
  return RunUntil([&] { return theApp.m_strPlayState == "OnPlay" && !frame->IsTimerRunning(600); }, 20000);
}

CPlayerDlg* PlayerWindow(CMainFrame* frame) {
  auto* pane = static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock);
  return pane ? &pane->m_dlgPlayer : nullptr;
}

bool SelectTab(CMainFrame* frame, int index) {
  frame->m_wndRibbonBar->SetActiveCategory(index, true);
  RunUntil([] { return false; }, 300);
  return frame->m_wndRibbonBar->GetActiveCategory() == index;
}

CWordManagementView* OpenWordTab(CMainFrame* frame) {
  if (!SelectTab(frame, 2)) return nullptr;
  return qobject_cast<CWordManagementView*>(frame->GetActiveView());
}

// Counts the paint events of each kind of widget (with the size of what they draw), the
// timer events of each kind of object and the layout passes (QM_BENCH_COUNT_PAINTS): what the
// program draws again, and what wakes its UI thread, while a lesson plays.
class PaintCounter : public QObject {
 public:
  std::map<std::string, int> counts;
  bool eventFilter(QObject* o, QEvent* e) override {
    const char* kind = e->type() == QEvent::Paint           ? "paints"
                       : e->type() == QEvent::Timer         ? "timers"
                       : e->type() == QEvent::LayoutRequest ? "layouts"
                                                            : nullptr;
    if (kind) {
      std::string name = std::string(kind) + " " + o->metaObject()->className();
      if (!o->objectName().isEmpty()) name += "/" + o->objectName().toStdString();
      if (QObject* parent = o->parent()) {
        name += " in " + std::string(parent->metaObject()->className());
        if (!parent->objectName().isEmpty()) name += "/" + parent->objectName().toStdString();
      }
      if (auto* timer = qobject_cast<QTimer*>(o)) name += " every " + std::to_string(timer->interval()) + " ms";
      if (e->type() == QEvent::Paint) {
        const QRect r = static_cast<QPaintEvent*>(e)->region().boundingRect();
        name += " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
      }
      ++counts[name];
    }
    return false;
  }
};

// With QM_BENCH_COUNT_PAINTS, five seconds of those events go to stderr.
void CountPaintsIfAsked() {
  if (!std::getenv("QM_BENCH_COUNT_PAINTS")) return;
  PaintCounter counter;
  qApp->installEventFilter(&counter);
  QTimer::singleShot(5000, [] { QCoreApplication::exit(); });
  QApplication::exec();
  qApp->removeEventFilter(&counter);
  for (const auto& [name, n] : counter.counts) {
    const auto space = name.find(' ');
    std::fprintf(stderr, "%s %5d %s\n", name.substr(0, space).c_str(), n, name.substr(space + 1).c_str());
  }
}

bool LookUpFirst(CMainFrame* frame);

int Paused(const std::string& media, const std::string& where) {
  CMainFrame* frame = StartProgram();
  if (!frame) return std::puts("start failed"), 1;
  if (where == "second") {
    CPureWMPDialog* dlg = theApp.m_pPureWmpDlg;
    if (!dlg || !dlg->OpenPath(media)) return std::puts("no second player"), 1;
    dlg->show();
    dlg->m_player.Play();
    if (!RunUntil([&] { return dlg->m_player.GetState() == kVlcPlaying && dlg->m_player.GetTime() > 1000; }, 20000))
      return std::puts("second player does not play"), 1;
    dlg->m_player.Pause();
    if (!RunUntil([&] { return dlg->m_player.GetState() == kVlcPaused; }, 5000)) return std::puts("no pause"), 1;
    PrintSize("video_size", dlg->m_staticVideo);
  } else {
    if (!OpenLesson(frame, media)) return std::puts("lesson does not play"), 1;
    // What is measured is the lesson, not the web engine's start after its first play.
    WaitForWebEngine(frame);
    if (where == "pane" || where == "looked-up") {
      // After a look-up the dictionary pane shows a page beside the paused picture.
      if (where == "looked-up") {
        if (!LookUpFirst(frame)) return std::puts("look-up failed"), 1;
        RunUntil([] { return false; }, 1500);
      }
      frame->OnMediaPause();
      CVlcPlayer* engine = frame->Player()->Engine();
      if (!RunUntil([&] { return engine->GetState() == kVlcPaused; }, 5000)) return std::puts("no pause"), 1;
      PrintSize("video_size", PlayerWindow(frame)->m_staticVideo);
    } else {
      CWordManagementView* view = OpenWordTab(frame);
      if (!view) return std::puts("no word tab"), 1;
      IPracticePlayer* player = nullptr;
      QWidget* area = nullptr;
      if (where == "exercise") {
        frame->ExecuteCommand(ID_EXER_LISTENINGSENTENCE);
        if (!view->m_dlgExercise) return std::puts("no word exercise"), 1;
        player = &view->m_dlgExercise->Player();
        area = view->m_dlgExercise->m_wndVideo;
      } else {
        frame->ExecuteCommand(ID_EXERCISE_COLLEGE4);
        if (!view->m_dlgSentenceExercise) return std::puts("no dictation"), 1;
        player = &view->m_dlgSentenceExercise->Player();
        area = view->m_dlgSentenceExercise->m_wndVideo;
      }
      // The question's stretch plays, then the window pauses at its end.
      if (!RunUntil([&] { return player->GetState() == kVlcPlaying; }, 20000)) return std::puts("no question"), 1;
      if (!RunUntil([&] { return player->GetState() == kVlcPaused; }, 30000)) {
        player->Pause();
        if (!RunUntil([&] { return player->GetState() == kVlcPaused; }, 5000)) return std::puts("no pause"), 1;
      }
      PrintSize("video_size", area);
      RunUntil([] { return false; }, 2000);
      if (auto* surface = qobject_cast<CVideoSurface*>(area)) std::printf("resting %d\n", surface->IsResting() ? 1 : 0);
      if (auto* own = dynamic_cast<CPracticeVlcPlayer*>(player)) std::printf("video_off %d\n", own->Engine().IsVideoOff() ? 1 : 0);
    }
  }
  RunUntil([] { return false; }, 2000);
  CountPaintsIfAsked();
  ReadyAndRest(120);
}

int Surface(const std::string& media, int width, int height, bool paused) {
  CVlcPlayer::ProcessOptions() = QuietSound();
  QWidget window;
  window.resize(width, height);
  auto* area = new CVideoSurface(&window);
  area->setGeometry(0, 0, width, height);
  window.show();
  RunUntil([] { return false; }, 300);
  CVlcPlayer player;
  player.SetHwnd(area);
  player.OpenFile(media);
  player.Play();
  if (!RunUntil([&] { return FirstFrame(player) && player.GetTime() > 1000; }, 20000)) return std::puts("no play"), 1;
  if (paused) {
    player.Pause();
    if (!RunUntil([&] { return player.GetState() == kVlcPaused; }, 5000)) return std::puts("no pause"), 1;
  }
  RunUntil([] { return false; }, 2000);
  ReadyAndRest(120);
}

// Double-clicks the first occurrence of `word` in the reader as the learner does, and times
// it to its entry shown in the dictionary pane (drawn by the plain stand-in or loaded by the
// web page, whichever first) and to the web page loaded with it. -1 where it did not come.
struct LookupTimes {
  long long shown = -1;
  long long page = -1;
};
LookupTimes DoubleClickLookup(CMainFrame* frame, const std::string& word) {
  LookupTimes times;
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  if (!reader) return times;
  QTextEdit* edit = reader->TextControl();
  const QString text = edit->toPlainText();
  const QString w = QString::fromStdString(word);
  int at = -1;
  // The word where it stands alone in a line shown now.
  const QTextCursor top = edit->cursorForPosition(QPoint(4, 4));
  for (int from = top.position(); (at = text.indexOf(w, from)) >= 0; from = at + 1)
    if ((at == 0 || !text[at - 1].isLetter()) && (at + w.size() >= text.size() || !text[at + w.size()].isLetter()))
      break;
  if (at < 0) return times;
  QTextCursor c(edit->document());
  c.setPosition(at + 1);
  edit->ensureCursorVisible();
  CExplorer1* view = frame->m_wndDetailWordPane->m_wndWordOnlineView;
  QElapsedTimer t;
  auto entry = [&] { return view->LastAddress() == theApp.m_strWordHtmlFile && view->isVisible(); };
  auto shown = QObject::connect(view, &CExplorer1::contentShown, view, [&] {
    if (times.shown < 0 && entry()) times.shown = t.elapsed();
    Mark("entry shown");
  });
  auto page = QObject::connect(view, &CExplorer1::documentComplete, view, [&](bool) {
    if (entry()) {
      times.page = t.elapsed();
      if (times.shown < 0) times.shown = times.page;
    }
  });
  t.start();
  Mark("double click");
  // A double click as the mouse makes it: the second press is the double click, then the release.
  const QPoint point = edit->cursorRect(c).center();
  QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
  RunUntil([&] { return times.page >= 0; }, 20000);
  QObject::disconnect(shown);
  QObject::disconnect(page);
  return times;
}

// A word of the playing lesson double-clicked as the learner does, up to its entry page loaded
// in the dictionary pane: what the rows "after a look-up" are measured beside. False when the
// page did not come.
bool LookUpFirst(CMainFrame* frame) {
  const LookupTimes times = DoubleClickLookup(frame, "course");
  if (times.page < 0) return false;
  std::printf("lookup_ms %lld\n", times.page);
  PrintSize("dictionary_pane", frame->m_wndDetailWordPane);
  return true;
}

// The subtitle overlay the frame handed its engine once the lesson's first picture came (the
// steps that write and hand it, timers 200 and 500, done): what the engine draws over the
// picture, for the anchor that draws the same.
void PrintOverlay(CMainFrame* frame) {
  RunUntil([&] { return !frame->IsTimerRunning(200) && !frame->IsTimerRunning(500); }, 5000);
  const CVlcPlayer* engine = frame->Player() ? frame->Player()->Engine() : nullptr;
  const std::string overlay = engine ? engine->SubtitleFile() : std::string();
  std::printf("overlay %s\n", overlay.empty() ? "none" : overlay.c_str());
}

// The lesson playing, the reader following it; with `lookedUp` beside the dictionary pane
// that a look-up opened.
int Playing(const std::string& media, bool lookedUp) {
  CMainFrame* frame = StartProgram();
  if (!frame) return std::puts("start failed"), 1;
  if (!OpenLesson(frame, media)) return std::puts("lesson does not play"), 1;
  // What is measured is the lesson, not the web engine's start after its first play.
  WaitForWebEngine(frame);
  if (lookedUp && !LookUpFirst(frame)) return std::puts("look-up failed"), 1;
  PrintSize("video_size", PlayerWindow(frame)->m_staticVideo);
  RunUntil([] { return false; }, 2000);
  PrintOverlay(frame);
  CountPaintsIfAsked();
  ReadyAndRest(120);
}

// The lesson playing; `delayMs` after it plays, the first word double-clicked, then each
// further one once the web engine's start is behind. Also the longest the window was held
// while the web engine started (1.5 s after the first play, or with the first look-up).
int Lookup(const std::string& media, int delayMs, const std::vector<std::string>& words) {
  CMainFrame* frame = StartProgram();
  if (!frame) return std::puts("start failed"), 1;
  PrintMemory("start");
  HoldWatch hold(WebEngineStarting(frame));
  if (!OpenLesson(frame, media)) return std::puts("lesson does not play"), 1;
  Mark("playing");
  RunUntil([] { return false; }, delayMs);
  PrintMemory("lesson");
  for (std::size_t i = 0; i < words.size(); ++i) {
    const LookupTimes times = DoubleClickLookup(frame, words[i]);
    if (times.shown < 0) return std::printf("lookup_failed %s\n", words[i].c_str()), 1;
    const char* which = i == 0 ? "first" : "later";
    std::printf("lookup_%s_shown_ms %lld\nlookup_%s_page_ms %lld\n", which, times.shown, which, times.page);
    if (i == 0) {
      WaitForWebEngine(frame);
      std::printf("longest_hold_while_the_web_engine_starts_ms %lld\n", static_cast<long long>(hold.Longest()));
    }
    // The look-up paused nothing; the learner reads the entry a moment.
    RunUntil([] { return false; }, 1000);
  }
  PrintMemory("lookups");
  return 0;
}

std::string CommandLine(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline");
  std::string cmdline((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  return cmdline;
}

int ParentOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string state;
  int ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The web engine's renderer processes below this one: without the sandbox they are forked by
// its zygote and keep the zygote's command line.
std::vector<int> Renderers() {
  std::vector<int> out;
  for (int p : Descendants(getpid())) {
    const std::string cmdline = CommandLine(p);
    const bool forked = cmdline.find("--type=zygote") != std::string::npos &&
                        CommandLine(ParentOf(p)).find("--type=zygote") != std::string::npos;
    if (forked || cmdline.find("--type=renderer") != std::string::npos) out.push_back(p);
  }
  return out;
}

// One figure of a process's smaps_rollup ("Pss:", "Anonymous:"), in MiB.
double ProcessMemory(int pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024;
  return 0;
}

void Step(const std::string& name, int round) {
  RunUntil([] { return false; }, 2500);
  const std::string when = name + "_" + std::to_string(round);
  const std::vector<int> renderers = Renderers();
  std::printf("renderers_%s %zu\n", when.c_str(), renderers.size());
  // The program's own process and the web engine's renderers apart: where a growth lives.
  // Their anonymous memory too: a busy machine takes file pages (the libraries) back from
  // under the proportional figures and faults them in again, anonymous memory only grows
  // with what the process keeps.
  for (const char* key : {"Pss:", "Anonymous:", "Rss:"}) {
    const std::string figure = key == std::string("Pss:") ? "pss" : key == std::string("Rss:") ? "rss" : "anon";
    double renderer = 0;
    for (int p : renderers) renderer += ProcessMemory(p, key);
    std::printf("main_%s_mib_%s %.1f\nrenderer_%s_mib_%s %.1f\n", figure.c_str(), when.c_str(),
                ProcessMemory(getpid(), key), figure.c_str(), when.c_str(), renderer);
  }
  PrintMemory(when.c_str());
  if (std::getenv("QM_BENCH_LIST_PROCESSES")) {
    for (int p : Descendants(getpid())) {
      std::fprintf(stderr, "%s %d %.1f %s\n", when.c_str(), p, ProcessMemory(p, "Pss:"),
                   CommandLine(p).substr(0, 60).c_str());
    }
  }
}

// The steps of the day to take (QM_BENCH_DAY_STEPS, comma-separated; all by default), for
// finding which of them a growth comes with.
bool Wanted(const char* step) {
  const char* steps = std::getenv("QM_BENCH_DAY_STEPS");
  return !steps || std::string(",") .append(steps).append(",").find(std::string(",") + step + ",") != std::string::npos;
}

int Day(const std::string& media) {
  CMainFrame* frame = StartProgram();
  if (!frame) return std::puts("start failed"), 1;
  Step("start", 0);
  if (!OpenLesson(frame, media)) return std::puts("lesson does not play"), 1;
  Step("lesson", 0);
  const std::vector<std::string> words = {"study", "course", "words"};
  const int rounds = std::getenv("QM_BENCH_DAY_ROUNDS") ? std::atoi(std::getenv("QM_BENCH_DAY_ROUNDS")) : 3;
  for (int round = 1; round <= rounds; ++round) {
    if (!SelectTab(frame, 0)) return std::puts("no home tab"), 1;
    // Look-ups in the dictionary pane, and the hover pop-up with its page.
    for (const std::string& w : words) {
      if (!Wanted("lookups")) break;
      frame->LookupWord(w);
      RunUntil([] { return false; }, 400);
    }
    if (theApp.m_dlgMiniHtml && Wanted("popup")) {
      theApp.m_dlgMiniHtml->setGeometry(300, 300, 500, 350);
      frame->NavigateMiniPopup(theApp.m_strWordHtmlFile);
      theApp.m_dlgMiniHtml->show();
      RunUntil([] { return false; }, 1000);
      theApp.m_dlgMiniHtml->hide();
    }
    Step("lookups", round);
    // The help page on the settings tab, then the program's browser.
    if (Wanted("help")) {
      if (!SelectTab(frame, 4)) return std::puts("no settings tab"), 1;
      Step("help", round);
    }
    if (Wanted("browser")) {
      frame->OnBrowserView();
      if (auto* browser = qobject_cast<CExplorer1*>(frame->GetActiveView()))
        browser->Navigate(theApp.m_strAppDir + "AppData/CommonData/PanStart.html");
      Step("browser", round);
    }
    if (!Wanted("exercises")) continue;
    // The word exercise and the dictation.
    CWordManagementView* view = OpenWordTab(frame);
    if (!view) return std::puts("no word tab"), 1;
    frame->ExecuteCommand(ID_EXER_LISTENINGSENTENCE);
    if (view->m_dlgExercise) {
      RunUntil([] { return false; }, 3000);
      view->m_dlgExercise->close();
    }
    frame->ExecuteCommand(ID_EXERCISE_COLLEGE4);
    if (view->m_dlgSentenceExercise) {
      RunUntil([] { return false; }, 3000);
      view->m_dlgSentenceExercise->close();
    }
    Step("exercises", round);
    SelectTab(frame, 3);
    Step("speaking", round);
  }
  SelectTab(frame, 0);
  Step("end", rounds);
  return 0;
}

// Waits until the text control has laid its text out to the end, as far as a learner
// scrolling through it would have it laid out.
void LaidOut(QTextEdit* edit) {
  QTextDocument* doc = edit->document();
  RunUntil([&] { return doc->lastBlock().layout()->lineCount() > 0; }, 600000);
}

int Lessons(const std::string& folder) {
  CMainFrame* frame = StartProgram();
  if (!frame) return std::puts("start failed"), 1;
  Step("start", 0);
  int round = 0;
  for (const char* name : {"small", "lines", "line", "word", "small"}) {
    ++round;
    if (!OpenLesson(frame, folder + "/" + name + ".mkv")) return std::printf("lesson_failed %s\n", name), 1;
    auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
    if (!reader) return std::puts("no reader"), 1;
    LaidOut(reader->TextControl());
    if (round == 1 && !LookUpFirst(frame)) return std::puts("look-up failed"), 1;
    // The long lesson in the bilingual view too, and back. Only there: a view change hands
    // free memory back, which would hide what the loads after it keep.
    if (round == 2) {
      frame->OnBilingualView();
      auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->GetActiveView());
      if (!bilingual) return std::puts("no bilingual view"), 1;
      LaidOut(bilingual->TextControl());
      frame->OnBilingualView();
    }
    std::printf("lines_%s_%d %d\n", name, round, theApp.m_nLineCount);
    Step(name, round);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s program|engine <media> [word] | webview <page>\n", argv[0]);
    return 2;
  }
  SessionMs();
  // Each "name value" line leaves at once, not when a buffer fills: the caller reads them as
  // they come, and follows a long session step by step.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // As the program's own main() sets up the application; the web views' library is in the
  // built program folder.
  platform::WebLibrary::UseProgramFolder(QM_PROGRAM_DIR);
  platform::PrepareAllocator();
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  const std::string mode = argv[1];
  const std::string media = argv[2];
  const std::string word = argc > 3 ? argv[3] : "walk";
  int rc = 0;
  if (mode == "engine") {
    rc = Engine(media);
  } else if (mode == "webview") {
    rc = WebView(media);
  } else if (mode == "paused") {
    rc = Paused(media, argc > 3 ? argv[3] : "pane");
  } else if (mode == "playing") {
    rc = Playing(media, argc > 3 && std::string(argv[3]) == "looked-up");
  } else if (mode == "surface" && argc > 4) {
    rc = Surface(media, std::atoi(argv[3]), std::atoi(argv[4]), argc > 5 && std::string(argv[5]) == "paused");
  } else if (mode == "lookup") {
    const int delay = argc > 3 ? std::atoi(argv[3]) : 3000;
    std::vector<std::string> words(argv + std::min(argc, 4), argv + argc);
    if (words.empty()) words = {"course", "words", "study"};
    rc = Lookup(media, delay, words);
  } else if (mode == "day") {
    rc = Day(media);
  } else if (mode == "lessons") {
    rc = Lessons(media);
  } else {
    rc = Program(media, word);
  }
  std::fflush(stdout);
  // The program's windows and engines end with the process.
  std::_Exit(rc);
}

// Shared helpers of the test suites.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextEdit;
class CExplorer1;

namespace qmtest {

// The middle of the character at a document position of a text control, in its viewport:
// where a learner's pointer lands on it.
QPoint MiddleOfCharacter(const QTextEdit* edit, int position);

// A fresh empty folder below the test run's temporary folder, with a trailing '/'.
std::string MakeTempDir(const std::string& hint = "t");
// Points QUILLMERE_HOME at a fresh empty program folder and returns it (with '/'). The second
// player window (and its media engine) goes first: call it before making any engine.
std::string UseFreshProgramFolder();
// Resets theApp's shared state to zero values.
void ResetApp();
// Writes a file (creating its folders).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Runs a SQL script into a new database file (text stored as given).
void MakeDatabase(const std::string& path, const std::string& sql);
// Writes the program folder's host file (AppData/CommonData/Hosts.ini) with these keys;
// every other host is empty.
void WriteHosts(const std::map<std::string, std::string>& hosts);
// Processes pending Qt events (posted messages, zero-time timers).
void ProcessEvents(int milliseconds = 0);
// What the tests' waits for the media engine and the event loop are multiplied by:
// $QM_TEST_TIME_SCALE (the ThreadSanitizer preset sets it, as the sanitizer slows the media
// engine and the web views several times), else 1.
int TimeScale();
// The tests' waits: each asks done() until it holds or ms milliseconds times the time scale
// have passed, and gives done()'s last answer. A wait waits for the condition it checks; a fixed
// time is only for what must not happen within it.
// RunUntil runs the event loop meanwhile (posted messages, timers, replies).
bool RunUntil(const std::function<bool()>& done, int ms = 20000);
// WaitFor does not: for what another thread or process brings about (the media engine, a
// worker, a child program) where no timer step of the test's windows may run in between. It
// asks every everyMs milliseconds (a costly question, such as a screen grab, asks less often).
bool WaitFor(const std::function<bool()>& done, int ms = 20000, int everyMs = 20);
// Runs the event loop until what state() reads (sizes, say) has stayed the same for quietMs
// on end (times the scale: a slow build's next layout step comes later): a layout that has
// settled, however long a busy machine takes to get there. At most ms milliseconds times the
// scale; whether it settled.
bool RunUntilSteady(const std::function<std::vector<int>()>& state, int quietMs = 200, int ms = 10000);
// Runs the event loop until every write queued (theApp.Writes()) has reported.
bool WaitForWrites(int ms = 20000);
// Runs the event loop until the lesson the frame is opening has arrived (its writes, its read
// and the steps after it done); its limit scaled like RunUntil's.
bool WaitForLessonOpen(int ms = 20000);
// Runs the event loop until the overlay files are settled (subtitles::OverlayFilesSettled): the
// writes asked for have reported and the old files are removed.
bool WaitForOverlay(int ms = 20000);
// Asks for the overlay files (subtitles::WriteAssSubtitles) and runs the event loop until its
// continuation has run: what it was given, false too when it did not run within the limit.
bool WriteOverlay(int ms = 20000);
// The messages the program says from its making on (theApp's history, MessagesSaid): a test
// reads what was said, in turn, however soon the frame's message timer took it to show.
class SaidWatch {
 public:
  SaidWatch();
  // Everything said since the watch was made (or last Clear), oldest first.
  std::vector<std::string> Said() const;
  // The last of them, "" when nothing was said.
  std::string Last() const;
  void Clear();
  // Runs the event loop until `text` has been said (RunUntil's limit).
  bool WaitFor(const std::string& text, int ms = 20000) const;
  // Runs the event loop until anything has been said; the first thing said, "" when nothing.
  std::string WaitForAny(int ms = 20000) const;

 private:
  std::uint64_t m_from = 0;
};
// Starts an operation that reports its end to the function it is given (on the UI thread) and
// runs the event loop until it has: the report, nullopt when none came within ms (times the
// scale).
template <class R>
std::optional<R> AwaitReport(const std::function<void(std::function<void(R)>)>& start, int ms = 20000) {
  auto r = std::make_shared<std::optional<R>>();
  start([r](R x) { *r = std::move(x); });
  RunUntil([r] { return r->has_value(); }, ms);
  return *r;
}
// Ends the processes running() names, asked again at each step: each is asked to end, and
// killed once that has gone unheeded for a second (times the scale). For a test's own children
// (a downloader its frame started) at its end.
void EndProcesses(const std::function<std::vector<int>()>& running);
// The view's page's visible text, or "" when it has not come within ms milliseconds (times the
// scale) or the view has no page. A text that comes later is dropped: the page's callback may
// outlive this call.
std::string PageText(CExplorer1* view, int ms = 5000);
// Asks for the page's text until it contains `want` or ms milliseconds (times the scale) have
// passed; the last text read.
std::string WaitForPageText(CExplorer1* view, const std::string& want, int ms = 15000);

// Counts paint events of a widget and of the children it has now.
struct PaintCount : QObject {
  int n = 0;
  explicit PaintCount(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++n;
    return false;
  }
};

// Everything written to the process's stderr (by any thread or library) while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What has been written so far.
  std::string Text() const;
  std::size_t Lines() const;

 private:
  std::string m_path;
  int m_saved = -1;
};

}  // namespace qmtest

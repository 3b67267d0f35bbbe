#include "common/test_support.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "player/purewmpdialog.h"
#include "subtitles/ass_writer.h"
#include "subtitles/lesson_open.h"

namespace qmtest {

QPoint MiddleOfCharacter(const QTextEdit* edit, int position) {
  QTextCursor a(edit->document()), b(edit->document());
  a.setPosition(position);
  b.setPosition(position + 1);
  return QPoint((edit->cursorRect(a).center().x() + edit->cursorRect(b).center().x()) / 2, edit->cursorRect(a).center().y());
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  const char* root = std::getenv("QM_TEST_TMP");
  std::string dir = std::string(root ? root : "/tmp") + "/" + hint + "-" + std::to_string(counter++) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string UseFreshProgramFolder() {
  // The environment may change only while no media engine runs: an engine's threads start
  // helper programs (the screen saver's) that read it. The second player window an earlier
  // test left ends first; a test makes its engines after this call.
  DestroyPureWmpDialog();
  std::string dir = MakeTempDir("home");
  setenv("QUILLMERE_HOME", dir.c_str(), 1);
  // The frame keeps its restored place and the dictionary pane's dragged width in the
  // profile, which every test of the run shares: a fresh start has none.
  theApp.Profile().remove("Frame");
  return dir;
}

void ResetApp() {
  // The writes an earlier test queued report first: nothing of them lands in this test.
  WaitForWrites();
  WaitForOverlay();
  // Nor does a lesson an earlier test was opening arrive in this one.
  subtitles::DropLessonOpen();
  theApp.ResetState();
}

bool WaitForWrites(int ms) { return RunUntil([] { return !theApp.WritesPending(); }, ms); }

bool WaitForLessonOpen(int ms) { return RunUntil([] { return !subtitles::LessonOpening(); }, ms); }

bool WaitForOverlay(int ms) { return RunUntil([] { return subtitles::OverlayFilesSettled(); }, ms); }

bool WriteOverlay(int ms) {
  auto written = std::make_shared<std::optional<bool>>();
  subtitles::WriteAssSubtitles([written](bool ok) { *written = ok; });
  return RunUntil([written] { return written->has_value(); }, ms) && **written;
}

SaidWatch::SaidWatch() : m_from(theApp.MessagesSaidCount()) {}

std::vector<std::string> SaidWatch::Said() const {
  const auto& said = theApp.MessagesSaid();
  const auto fresh = std::min<std::uint64_t>(theApp.MessagesSaidCount() - m_from, said.size());
  return {said.end() - static_cast<std::ptrdiff_t>(fresh), said.end()};
}

std::string SaidWatch::Last() const {
  const auto said = Said();
  return said.empty() ? std::string() : said.back();
}

void SaidWatch::Clear() { m_from = theApp.MessagesSaidCount(); }

bool SaidWatch::WaitFor(const std::string& text, int ms) const {
  return RunUntil([&] {
    const auto said = Said();
    return std::find(said.begin(), said.end(), text) != said.end();
  }, ms);
}

std::string SaidWatch::WaitForAny(int ms) const {
  RunUntil([&] { return !Said().empty(); }, ms);
  const auto said = Said();
  return said.empty() ? std::string() : said.front();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  platform::MakeDirectories(platform::FolderOf(path));
  if (!platform::WriteFileAtomic(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void WriteHosts(const std::map<std::string, std::string>& hosts) {
  std::string text;
  for (const auto& [key, value] : hosts) text += key + "=" + value + "\n";
  WriteFile(platform::ProgramFolder() + platform::kHostsFile, text);
}

std::string ReadFile(const std::string& path) { return platform::ReadFileBytes(path).value_or(""); }

void MakeDatabase(const std::string& path, const std::string& sql) {
  platform::MakeDirectories(platform::FolderOf(path));
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("fixture SQL failed: " + message);
}

void ProcessEvents(int milliseconds) {
  QElapsedTimer t;
  t.start();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // The rest of the time is spent asleep in the event dispatcher, woken by the next event or
  // by the timer at the end: polling it instead keeps a core busy, and under a slow build
  // (ThreadSanitizer) on a loaded machine starves the very threads the test waits for (the
  // media engine's, the workers').
  QTimer wake;
  wake.setSingleShot(true);
  for (qint64 left = milliseconds - t.elapsed(); left > 0; left = milliseconds - t.elapsed()) {
    wake.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

int TimeScale() {
  static const int scale = [] {
    const char* v = std::getenv("QM_TEST_TIME_SCALE");
    const int n = v ? std::atoi(v) : 1;
    return n > 0 ? n : 1;
  }();
  return scale;
}

namespace {

bool Poll(const std::function<bool()>& done, int ms, bool runEvents, int everyMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(ms) * TimeScale());
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (runEvents)
      ProcessEvents(everyMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  return true;
}

}  // namespace

bool RunUntil(const std::function<bool()>& done, int ms) { return Poll(done, ms, true, 20); }

bool WaitFor(const std::function<bool()>& done, int ms, int everyMs) { return Poll(done, ms, false, everyMs); }

bool RunUntilSteady(const std::function<std::vector<int>()>& state, int quietMs, int ms) {
  std::vector<int> last = state();
  QElapsedTimer since;
  since.start();
  return RunUntil(
      [&] {
        std::vector<int> now = state();
        if (now != last) {
          last = std::move(now);
          since.restart();
        }
        return since.elapsed() >= static_cast<qint64>(quietMs) * TimeScale();
      },
      ms);
}

void EndProcesses(const std::function<std::vector<int>()>& running) {
  const auto killFrom = std::chrono::steady_clock::now() + std::chrono::seconds(1) * TimeScale();
  WaitFor(
      [&] {
        const std::vector<int> pids = running();
        const int signal = std::chrono::steady_clock::now() < killFrom ? SIGTERM : SIGKILL;
        for (int pid : pids) ::kill(pid, signal);
        return pids.empty();
      },
      4000, 50);
}

std::string PageText(CExplorer1* view, int ms) {
  // The callback owns what it writes and reaches the loop only while the loop exists: it can
  // arrive after this function has returned (or before the loop runs, for a view without a
  // page).
  struct Answer {
    std::string text;
    bool given = false;
  };
  auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  view->ToPlainText([answer, waiting](const QString& t) {
    if (!waiting) return;
    answer->text = t.toStdString();
    answer->given = true;
    waiting->quit();
  });
  if (answer->given) return answer->text;
  QTimer::singleShot(ms * TimeScale(), &loop, &QEventLoop::quit);
  loop.exec();
  return answer->text;
}

std::string WaitForPageText(CExplorer1* page, const std::string& want, int ms) {
  std::string text;
  RunUntil([&] {
    text = PageText(page);
    return text.find(want) != std::string::npos;
  }, ms);
  return text;
}

StderrCapture::StderrCapture() : m_path(MakeTempDir("stderr") + "stderr.txt") {
  std::fflush(stderr);
  const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  m_saved = ::dup(2);
  ::dup2(fd, 2);
  ::close(fd);
}

StderrCapture::~StderrCapture() {
  if (m_saved < 0) return;
  std::fflush(stderr);
  ::dup2(m_saved, 2);
  ::close(m_saved);
}

std::string StderrCapture::Text() const {
  std::fflush(stderr);
  return ReadFile(m_path);
}

std::size_t StderrCapture::Lines() const {
  const std::string text = Text();
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace qmtest

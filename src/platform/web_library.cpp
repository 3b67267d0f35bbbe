#include "platform/web_library.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/queued_call.h"
#include "platform/shared_gl.h"
#include "platform/web_view.h"

namespace platform {

struct WebLibrary::State {
  std::string path;
  // The rest belongs to the UI thread.
  enum { Idle, Loading, Loaded, Failed } phase = Idle;
  WebEngine* engine = nullptr;
  std::string problem;
  std::vector<std::pair<QPointer<QObject>, std::function<void(WebEngine*)>>> waiting;
  std::vector<std::pair<std::string, double>> steps;  // the start's steps and their ms
  QDeadlineTimer stepsNotBefore;  // the UI thread's steps wait till then
  int waitingStep = -1;           // the step posted and not yet taken
};

namespace {

// A worker's result goes to the application's event loop. Once the application has begun to
// go (a load still under way as the program ends), there is no loop to take it.
std::mutex g_applicationMutex;
bool g_applicationGone = false;

void MarkApplicationGone() {
  std::lock_guard lock(g_applicationMutex);
  g_applicationGone = true;
}

std::string ProblemText(const std::string& path, const std::string& why) {
  return "网页组件无法载入（" + path + "：" + why + "），词典页面、帮助和网页都不能显示。请重新安装 Quillmere。";
}

std::string& ProgramFolderOfLibrary() {
  static std::string folder;
  return folder;
}

}  // namespace

WebLibrary::WebLibrary(std::string path) : m_state(std::make_shared<State>()) { m_state->path = std::move(path); }

WebLibrary::~WebLibrary() = default;

WebLibrary& WebLibrary::Program() {
  // Never destroyed: the library stays loaded, and a load under way as the program ends still
  // finds its state.
  static WebLibrary* program = [] {
    std::string folder = ProgramFolderOfLibrary();
    if (folder.empty()) folder = FolderOf(ExecutablePath());
    return new WebLibrary(JoinPath(folder, kWebLibraryFileName));
  }();
  return *program;
}

void WebLibrary::UseProgramFolder(const std::string& folder) { ProgramFolderOfLibrary() = folder; }

const std::string& WebLibrary::Path() const { return m_state->path; }
WebEngine* WebLibrary::Engine() const { return m_state->phase == State::Loaded ? m_state->engine : nullptr; }
bool WebLibrary::IsLoading() const { return m_state->phase == State::Loading; }
const std::vector<std::pair<std::string, double>>& WebLibrary::StartSteps() const { return m_state->steps; }
bool WebLibrary::HasFailed() const { return m_state->phase == State::Failed; }
const std::string& WebLibrary::Problem() const { return m_state->problem; }

void WebLibrary::Start() {
  if (m_state->phase != State::Idle) return;
  m_state->phase = State::Loading;
  static const bool watching = [] {
    qAddPostRoutine(MarkApplicationGone);
    return true;
  }();
  (void)watching;
  std::shared_ptr<State> state = m_state;
  std::thread([state, path = state->path] {
    QElapsedTimer clock;
    clock.start();
    // Every symbol bound now, here, rather than at the first call of each on the UI thread.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const double loaded = clock.nsecsElapsed() / 1e6;
    const char* error = handle ? nullptr : dlerror();
    std::string why = error ? error : "";
    std::lock_guard lock(g_applicationMutex);
    if (g_applicationGone) return;
    QueueCall(QCoreApplication::instance(), [state, handle, why = std::move(why), loaded]() mutable {
      state->steps.emplace_back("library", loaded);
      QElapsedTimer step;
      step.start();
      auto entry = handle ? reinterpret_cast<WebEntry>(dlsym(handle, kWebEntryName)) : nullptr;
      if (handle && !entry) why = "没有入口 " + std::string(kWebEntryName);
      // The library is never closed: the web engine cannot be unloaded.
      if (entry) state->engine = entry(kWebInterfaceVersion, IsSoftwareWebRendering());
      if (entry && !state->engine) why = "版本与程序不符";
      state->steps.emplace_back("entry", step.nsecsElapsed() / 1e6);
      if (!state->engine) {
        state->phase = State::Failed;
        state->problem = ProblemText(state->path, why);
        std::fprintf(stderr, "%s\n", state->problem.c_str());
        return Answer(state);
      }
      RunStep(state, 0);
    });
  }).detach();
}

// Each step in a turn of the event loop of its own, so that the window answers and paints
// between them: the GL context the views share (which the engine needs before it starts),
// the engine itself, then what waits for it. A step waits while the steps are held.
void WebLibrary::RunStep(const std::shared_ptr<State>& state, int step) {
  state->waitingStep = step;
  QTimer::singleShot(0, QCoreApplication::instance(), [state, step] {
    if (state->waitingStep != step) return;  // resumed and taken already
    const qint64 wait = state->stepsNotBefore.remainingTime();
    if (wait > 0) {
      QTimer::singleShot(wait, QCoreApplication::instance(), [state, step] {
        if (state->waitingStep == step) RunStep(state, step);
      });
      return;
    }
    state->waitingStep = -1;
    QElapsedTimer clock;
    clock.start();
    switch (step) {
      case 0:
        MakeSharedGlContext();
        state->steps.emplace_back("GL context", clock.nsecsElapsed() / 1e6);
        return RunStep(state, 1);
      case 1:
        state->engine->StartContext();
        state->steps.emplace_back("engine", clock.nsecsElapsed() / 1e6);
        return RunStep(state, 2);
      default:
        state->phase = State::Loaded;
        Answer(state);
    }
  });
}

void WebLibrary::HoldStepsFor(int ms) { m_state->stepsNotBefore.setRemainingTime(ms); }

void WebLibrary::ResumeSteps() {
  m_state->stepsNotBefore = QDeadlineTimer();
  if (m_state->waitingStep >= 0) RunStep(m_state, m_state->waitingStep);
}

void WebLibrary::Answer(const std::shared_ptr<State>& state) {
  // A waiting call may ask again: it is answered at once from here on.
  auto waiting = std::exchange(state->waiting, {});
  for (auto& [context, then] : waiting)
    if (context) then(state->engine);
}

void WebLibrary::WithEngine(QObject* context, std::function<void(WebEngine*)> then) {
  if (!context || !then) return;
  if (m_state->phase == State::Loaded || m_state->phase == State::Failed) {
    then(m_state->engine);
    return;
  }
  m_state->waiting.emplace_back(context, std::move(then));
  Start();
}

}  // namespace platform

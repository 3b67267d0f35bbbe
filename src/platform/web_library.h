// The web views' library (platform/web_view.h), loaded when the first page is to be shown.
//
// It is opened by its absolute path in the program's folder, never through the library search
// path, on a worker thread: the web engine's libraries take from a few tens of milliseconds to
// seconds to map and relocate (more on a busy machine or a cold disk), and the learner's
// window goes on answering meanwhile. The engine then starts on the UI thread (it must) in
// steps, each in a turn of the event loop of its own: the library's entry, the GL context the
// views share, the engine itself. What needs the engine waits for it with WithEngine. Once
// loaded it stays loaded for the life of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace platform {

class WebEngine;

// The file name of the library in the program's folder.
inline constexpr const char* kWebLibraryFileName = "libquillmere_web.so";

class WebLibrary {
 public:
  // The library at that absolute path.
  explicit WebLibrary(std::string path);
  ~WebLibrary();
  WebLibrary(const WebLibrary&) = delete;
  WebLibrary& operator=(const WebLibrary&) = delete;

  // The program's own: kWebLibraryFileName in the executable's folder, or in the folder
  // UseProgramFolder named before.
  static WebLibrary& Program();
  // For programs that run from elsewhere than the program folder (tests, benchmarks, fuzz
  // programs): the built program folder. Before the first use of Program().
  static void UseProgramFolder(const std::string& folder);

  const std::string& Path() const;
  // Starts loading it on a worker thread unless that was started already.
  void Start();
  // Runs `then` on the UI thread once the library is loaded, with its engine, or with null
  // when it could not be loaded; at once when that is known already. Starts the loading.
  // Nothing runs when `context` goes first.
  void WithEngine(QObject* context, std::function<void(WebEngine*)> then);
  // The engine once loaded and started; null before and when it failed.
  WebEngine* Engine() const;
  // Loading on the worker or starting on the UI thread.
  bool IsLoading() const;
  // Keeps the start's steps on the UI thread (not the load on the worker) from running for the
  // next `ms`: what the learner is about to see (a look-up's entry) is drawn first. ResumeSteps
  // lets them go on at once.
  void HoldStepsFor(int ms);
  void ResumeSteps();
  // The steps of the start as they were taken, with their milliseconds: the library's load on
  // the worker ("library"), then each step of the UI thread ("entry", "GL context", "engine").
  const std::vector<std::pair<std::string, double>>& StartSteps() const;
  bool HasFailed() const;
  // Why it could not be loaded, in the learner's words; empty unless it failed.
  const std::string& Problem() const;

 private:
  struct State;
  static void RunStep(const std::shared_ptr<State>& state, int step);
  static void Answer(const std::shared_ptr<State>& state);
  std::shared_ptr<State> m_state;
};

}  // namespace platform

// The web views' library (platform/web_view.h), loaded when the first page is to be shown.
//
// It is opened by its absolute path in the program's folder, never through the library search
// path, on a worker thread: the web engine's libraries take from a few tens of milliseconds to
// seconds to map and relocate (more on a busy machine or a cold disk), and the learner's
// window goes on answering meanwhile. What needs the engine waits for it with WithEngine.
// Once loaded it stays loaded for the life of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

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
  // The engine once loaded; null before and when it failed.
  WebEngine* Engine() const;
  bool IsLoading() const;
  bool HasFailed() const;
  // Why it could not be loaded, in the learner's words; empty unless it failed.
  const std::string& Problem() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace platform

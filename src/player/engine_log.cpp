/*
 * Prints the media engine's messages on stderr, filtered by a level from the environment.
 * OnEngineLog drops what is below that level, then asks EngineMessageIsNew whether this kind was
 * printed before. EngineLogOptions turns the same level into engine options, which are coarser
 * than the callback's test.
 */
#include "player/engine_log.h"

#include <vlc/vlc.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/text_codec.h"

namespace player {

namespace {

bool EngineMessageIsNew(const std::string& module, const std::string& format) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  // Enough for every kind of message the engine has; past that nothing more is shown.
  constexpr std::size_t kMaxKinds = 500;
  std::lock_guard lock(mutex);
  if (seen.size() >= kMaxKinds) return false;
  // The key holds the format, not the finished text, so "retry %d" prints once, with its first
  // value.
  return seen.insert(module + '\n' + format).second;
}

}  // namespace

std::optional<int> EngineLogLevel(const char* value) {
  const std::string v = value ? platform::AsciiLower(platform::TrimAscii(value)) : std::string();
  if (v.empty() || v == "0" || v == "off" || v == "no" || v == "none") return std::nullopt;
  if (v == "debug" || v == "all") return LIBVLC_DEBUG;
  if (v == "info" || v == "notice") return LIBVLC_NOTICE;
  if (v == "warning" || v == "warn") return LIBVLC_WARNING;
  return LIBVLC_ERROR;
}

// Notice (2) gives --verbose=2, warning (3) gives 1 and error (4) gives 0. OnEngineLog itself
// drops debug messages when notice was asked for.
std::vector<std::string> EngineLogOptions(std::optional<int> level) {
  if (!level) return {"--quiet"};
  // The engine's verbosity: 0 errors, 1 warnings, 2 everything (its decoder library's too).
  return {"--verbose=" + std::to_string(*level >= LIBVLC_ERROR ? 0 : *level >= LIBVLC_WARNING ? 1 : 2)};
}

std::optional<int> EngineLogLevelAsked() {
  // Initialised once, even with several threads calling; later changes to the environment have no
  // effect.
  static const std::optional<int> level = EngineLogLevel(std::getenv(kEngineLogVariable));
  return level;
}

void OnEngineLog(void*, int level, const vlc_log_t* context, const char* format, va_list args) {
  const std::optional<int> least = EngineLogLevelAsked();
  if (!least || level < *least || !format) return;
  const char* module = nullptr;
  const char* file = nullptr;
  unsigned line = 0;
  libvlc_log_get_context(context, &module, &file, &line);
  const std::string moduleName = module ? module : "engine";
  // Asked after the level test, so messages filtered out use up none of the remembered kinds.
  if (!EngineMessageIsNew(moduleName, format)) return;
  char text[512];
  // Longer texts are cut to 511 characters and the closing null.
  std::vsnprintf(text, sizeof text, format, args);
  std::fprintf(stderr, "media engine (%s): %s\n", moduleName.c_str(), text);
}

}  // namespace player

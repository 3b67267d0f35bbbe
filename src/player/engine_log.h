// The media engine's own messages. The engine, its decoder library and the plug-ins it loads
// speak on the program's terminal of every device they probe and every picture they drop; a
// learner's terminal would fill with them and hide the program's own. They stay quiet unless
// the environment variable QUILLMERE_ENGINE_LOG asks for them:
//   QUILLMERE_ENGINE_LOG=error    errors (also any other value not listed here, "1" say)
//   QUILLMERE_ENGINE_LOG=warning  warnings and errors
//   QUILLMERE_ENGINE_LOG=debug    everything ("info" and "notice" stop short of debug)
// Unset, empty, "0", "off" or "no": nothing. Each kind of message (where it comes from and its
// text before the values are put in) is printed once per process: the engine retries a
// failing output for every block of media it decodes.
//
// Not covered: libraries the engine loads that print on their own, past the engine's log
// (VDPAU's loader naming a driver it cannot open, libass's "[ass]" lines): they print
// whatever the engine is told.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

struct vlc_log_t;

namespace player {

inline constexpr const char* kEngineLogVariable = "QUILLMERE_ENGINE_LOG";

// The least level (the engine's: 0 debug, 2 notice, 3 warning, 4 error) of the messages a
// value of QUILLMERE_ENGINE_LOG asks for; nullopt for none.
std::optional<int> EngineLogLevel(const char* value);

// The engine options for that choice: "--quiet" for none (the engine's console and its decoder
// library's messages), else the verbosity that lets those through.
std::vector<std::string> EngineLogOptions(std::optional<int> level);

// What the environment asks for, read once.
std::optional<int> EngineLogLevelAsked();

// The engine's log callback (libvlc_log_set): a message at or above the level asked for goes
// to stderr, once for each kind, as "media engine (<module>): <text>".
void OnEngineLog(void* data, int level, const vlc_log_t* context, const char* format, va_list args);

}  // namespace player

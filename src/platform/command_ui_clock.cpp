/*
 * Creates the shared clock on first use and returns that same object afterwards.
 */
#include "platform/command_ui_clock.h"

namespace platform {

CommandUIClock& CommandUIClock::Instance() {
  static CommandUIClock clock;
  return clock;
}

}  // namespace platform

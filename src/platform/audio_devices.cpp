#include "platform/audio_devices.h"

#include "platform/wave_device.h"

namespace platform {
namespace {
std::function<bool()>& Hook() {
  static std::function<bool()> hook;
  return hook;
}
}  // namespace

void SetWaveInDeviceHook(std::function<bool()> hook) { Hook() = std::move(hook); }

// The device is opened by name, not looked for among the sound cards: a microphone behind
// a sound server is on no card this program may open directly.
bool HasWaveInDevice(const std::string& name) {
  if (Hook()) return Hook()();
  return CanOpenCapture(name);
}

}  // namespace platform

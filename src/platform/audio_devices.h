// Whether the machine has a sound-recording device (a capture PCM on any sound card).
#pragma once

#include <functional>

namespace platform {

bool HasWaveInDevice();
// Tests decide the answer; an empty function asks ALSA again.
void SetWaveInDeviceHook(std::function<bool()> hook);

}  // namespace platform

// Whether the machine has a sound-recording device: the named capture device opens.
#pragma once

#include <functional>
#include <string>

namespace platform {

bool HasWaveInDevice(const std::string& name);
// Tests decide the answer; an empty function asks ALSA again.
void SetWaveInDeviceHook(std::function<bool()> hook);

}  // namespace platform

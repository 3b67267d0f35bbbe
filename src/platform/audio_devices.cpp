#include "platform/audio_devices.h"

#include <alsa/asoundlib.h>

#include <string>

namespace platform {
namespace {
std::function<bool()>& Hook() {
  static std::function<bool()> hook;
  return hook;
}
}  // namespace

void SetWaveInDeviceHook(std::function<bool()> hook) { Hook() = std::move(hook); }

bool HasWaveInDevice() {
  if (Hook()) return Hook()();
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, name.c_str(), 0) < 0) continue;
    int device = -1;
    bool found = false;
    while (!found && snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
      snd_pcm_info_t* info = nullptr;
      snd_pcm_info_alloca(&info);
      snd_pcm_info_set_device(info, device);
      snd_pcm_info_set_subdevice(info, 0);
      snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
      found = snd_ctl_pcm_info(ctl, info) == 0;
    }
    snd_ctl_close(ctl);
    if (found) return true;
  }
  return false;
}

}  // namespace platform

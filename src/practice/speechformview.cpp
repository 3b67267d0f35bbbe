#include "practice/speechformview.h"

#include "app/quillmere.h"
#include "platform/audio_devices.h"

bool CSpeechFormView::CheckMicrophone() {
  if (platform::HasWaveInDevice()) return true;
  theApp.PostUserMessage("请接入话筒！", "error", 5000);
  return false;
}

// Text posted to the frame's string-command hub. Whatever the text, the frame acts only on
// the keywords it holds: text without a player keyword leaves the player alone.
#include "app/mainfrm.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/text_codec.h"

namespace {

// Counts what the frame asks of the player.
struct CountingPlayer : IFramePlayer {
  int calls = 0;
  int GetState() override { return 3; }
  int GetTime() override { return 5000; }
  bool GetFullscreen() override { return false; }
  void Play() override { ++calls; }
  void Pause() override { ++calls; }
  void Stop() override { ++calls; }
  bool OpenFile(const std::string&) override { return ++calls, false; }
  void SetTime(int) override { ++calls; }
  void MediaPlay() override { ++calls; }
  void MediaPause() override { ++calls; }
  void Backward10s() override { ++calls; }
  void Forward10s() override { ++calls; }
  void PlayPrevious() override { ++calls; }
  void PlayNext() override { ++calls; }
  void ShowPlayerWindow() override { ++calls; }
  void HideControls() override { ++calls; }
  long long GetLength() override { return 60000; }
  void SetVolume(int) override { ++calls; }
  void SetSubtitleTrack(int) override { ++calls; }
  void SetAudioTrack(int) override { ++calls; }
  void SetSubtitleFile(const std::string&) override { ++calls; }
  void ShowSubtitleMode(int) override { ++calls; }
};

CountingPlayer player;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::Frame().SetPlayer(&player);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMainFrame& frame = qmfuzz::Frame();
  CQuillmereApp& a = theApp;
  a.m_strPlayState = "OnPlay";
  a.m_strPlayWhileDownload.clear();
  player.calls = 0;
  frame.OnFrameCommand(text, text);
  // The downloader is not running here: what would be sent to it is dropped each time.
  frame.m_arrDownloaderQueue.clear();
  if (!platform::Contains(text, "OrvelSoftPlayer")) FUZZ_CHECK(player.calls == 0);
  return 0;
}

// What the player window (with its pop-up menu) and the network-address strip need from the
// frame beyond the string commands they post to it: starting this program folder's
// downloader, and showing subtitles loaded from the player's menu in the reader view.
//
// The frame hands an implementation to both windows when it creates them; tests use a
// scripted one. Without a host a window does without. Every call runs on the UI thread.
#pragma once

namespace subtitles {
struct SubtitleLoadResult;
}

class PlayerHost {
 public:
  virtual ~PlayerHost() = default;
  // Starts the downloader hidden when it is not running (the frame's StartDownloaderIfNeeded).
  virtual void StartDownloaderIfNeeded() = 0;
  // The reader view, when it exists, shows what a course database chosen in the player's
  // menu loaded into the line table.
  virtual void ShowSubtitleLoadResult(const subtitles::SubtitleLoadResult& result) = 0;
};

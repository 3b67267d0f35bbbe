// What the playlist pane needs from the frame: the rebuild of the local media tree, whether
// this program folder's downloader runs, and the mini pop-up browser that shows a talk's
// information.
//
// The frame hands an implementation to the pane when it creates it; tests use a scripted
// one. Without a host the pane does without (and asks the process list about the
// downloader). Every call runs on the UI thread.
#pragma once

#include <string>

class PlaylistHost {
 public:
  virtual ~PlaylistHost() = default;
  // Rebuilds the pane's tree of local media (the frame's RefreshLocalPlaylist).
  virtual void RefreshLocalPlaylist() = 0;
  virtual bool IsDownloaderRunning() = 0;
  // The mini pop-up browser, in screen coordinates.
  virtual void MoveMiniPopup(int x, int y, int width, int height) = 0;
  virtual void ShowMiniPopup(bool show) = 0;
  virtual void NavigateMiniPopup(const std::string& url) = 0;
};

// What the library's browser views need from the frame: the in-app browser view has the
// frame look up the text it just copied; the cloud-drive pane's views ask whether this
// program folder's downloader runs before they start it.
//
// The frame hands an implementation to the browser view and to the cloud-drive pane (which
// lends it to its views); tests use a scripted one. Without a host a view does without (and
// asks the process list about the downloader). Every call runs on the UI thread.
#pragma once

class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  // Looks up the clipboard's text in the dictionary (the frame's LookUpClipboardText).
  virtual void LookUpClipboardText() = 0;
  virtual bool IsDownloaderRunning() = 0;
};

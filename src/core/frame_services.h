// What the application object asks of the main frame. The frame installs itself in
// theApp.m_pFrameServices when it is made and takes itself out when it goes; while no frame
// is there, the application does without.
#pragma once

#include <string>

class FrameServices {
 public:
  virtual ~FrameServices() = default;
  // Shows the document's title in the caption (after a new or an opened document).
  virtual void OnUpdateFrameTitle() = 0;
  // Brings the commands' states up to date soon (after a write into a learner's file reported).
  virtual void RequestCommandUIUpdate() = 0;
  // A user message was queued (on the UI thread): the frame shows it at its next step.
  virtual void OnUserMessagePosted(int /*kind*/, const std::string& /*text*/) {}
  // A write into a learner's file was queued: the frame says it is under way.
  virtual void OnWriteQueued() {}
};

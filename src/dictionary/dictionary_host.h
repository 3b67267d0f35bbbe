// What the dictionary windows need from the frame: a click into the dictionary pane's web
// page makes that page the frame's active view, and the word view has the frame look up the
// text it just copied.
//
// The frame hands an implementation to the pane when it creates it; tests use a scripted
// one. Without a host a window does without. Every call runs on the UI thread.
#pragma once

class QWidget;

class DictionaryHost {
 public:
  virtual ~DictionaryHost() = default;
  // Makes the view the frame's active view without switching views.
  virtual void SetActiveView(QWidget* view) = 0;
  // Looks up the clipboard's text (the frame's LookUpClipboardText).
  virtual void LookUpClipboardText() = 0;
};

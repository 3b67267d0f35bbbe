// The reader view: shows the subtitle text and follows playback. This is the frame's
// first view; its text, layouts and commands come with the reader.
#pragma once

#include "platform/view.h"

class CQuillmereView : public platform::View {
  Q_OBJECT

 public:
  explicit CQuillmereView(QWidget* parent = nullptr) : platform::View(parent) {}
  // Re-applies fonts and colours when the format serial has moved.
  void RefreshFormatIfChanged() {}
  // Applies the application object's face, size and colours to the text.
  void ApplyTextFormat() {}
  QWidget* m_pChineseStrip = nullptr;  // the Chinese strip window, once created
};

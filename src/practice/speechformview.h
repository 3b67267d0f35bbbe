// The speaking-practice view (view 417).
#pragma once

#include "platform/view.h"

class CSpeechFormView : public platform::View {
  Q_OBJECT

 public:
  explicit CSpeechFormView(QWidget* parent = nullptr) : platform::View(parent) {}
  void ResetPractice() {}
  void ApplyFontsIfChanged() {}
  void ApplyListFont() {}
  // False (and "请接入话筒！" queued) when no recording device exists.
  bool CheckMicrophone();
  void ShowEmptyLayout() {}
  void BuildMergedSentences() {}
  void BuildLineSentences() {}
  void ClearTempWaves() {}

  int m_bRecording = 0;
};

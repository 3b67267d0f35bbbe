// The progress window of long jobs that run on the UI thread: a borderless 500 x 30 window,
// horizontally centred with its top edge on the screen's middle line, holding one
// CTextProgressCtrl that fills it. It lives for one job.
#pragma once

#include <QColor>
#include <QDialog>
#include <string>

#include "controls/textprogressctrl.h"

class CProgressDlg : public QDialog {
  Q_OBJECT

 public:
  // Creates, shows and places the window and sets the bar's range 0..steps and the
  // reader's background and text colours.
  CProgressDlg(int steps, const QColor& text, const QColor& background);
  ~CProgressDlg() override;

  // One step: the bar's position, then its text. The window is painted before the call
  // returns, without running timers or user input, so the job cannot be re-entered.
  void Step(int position, const std::string& text);

  CTextProgressCtrl m_ctrlProgress;
};

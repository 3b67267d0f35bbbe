// The progress window of long jobs that run on the UI thread: a borderless 500 x 30 window,
// horizontally centred with its top edge on the screen's middle line, holding one
// CTextProgressCtrl that fills it. It lives for one job.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <cstdint>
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

// The progress window of a job that runs on a worker and reports through queued calls (UI
// thread), one job at a time. The window pumps the event loop as it paints, so the job's later
// calls can run inside the window's own making or step: a call made there shows nothing and
// makes no second window, a step of a job that has ended or been followed by another shows
// nothing, and an end never deletes the window under a step still running.
class JobProgressWindow {
 public:
  JobProgressWindow() = default;
  JobProgressWindow(const JobProgressWindow&) = delete;
  JobProgressWindow& operator=(const JobProgressWindow&) = delete;
  ~JobProgressWindow() { Stop(); }

  // A new job: the window of the one before goes. Its number, for the calls below.
  std::uint64_t Begin();
  // Shows the job's window, with the bar's range 0..steps, if it has none yet.
  void Show(std::uint64_t job, int steps);
  void Step(std::uint64_t job, int position, const std::string& text);
  void End(std::uint64_t job);
  // Ends whatever job runs.
  void Stop() { End(m_running); }
  bool Shown() const { return !m_window.isNull(); }

 private:
  std::uint64_t m_running = 0;  // 0: no job runs
  std::uint64_t m_last = 0;
  bool m_inWindow = false;  // the window is being made or stepped
  QPointer<CProgressDlg> m_window;
};

// Numbered window timers, as the windows of the system use them: SetTimer(id, ms) starts or
// restarts timer `id`, KillTimer(id) stops it, and each expiry calls the window's OnTimer(id)
// on the UI thread. Each timer step is a method of its window that tests call directly.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>

namespace platform {

class WindowTimers {
 public:
  WindowTimers();
  virtual ~WindowTimers();
  WindowTimers(const WindowTimers&) = delete;
  WindowTimers& operator=(const WindowTimers&) = delete;

  // Starts timer `id` with the given period, replacing a running timer of the same id.
  void SetTimer(int id, int milliseconds);
  // The same for a timer that runs for the window's life with a period of whole seconds: it
  // keeps full-second accuracy, and all such timers of the program fire together, so that a
  // program at rest wakes once a second for all of them instead of once for each.
  void SetLifeTimer(int id, int milliseconds);
  void KillTimer(int id);
  bool IsTimerRunning(int id) const;
  int TimerInterval(int id) const;  // 0 when not running
  bool IsLifeTimer(int id) const;    // running, started by SetLifeTimer
  void KillAllTimers();
  // A running timer whose step has nothing to watch until something happens stops here;
  // ResumeTimers starts every timer so stopped again, with its period, unless it was
  // started or stopped meanwhile (which ends its wait).
  void SuspendTimer(int id);
  void ResumeTimers();
  bool IsTimerSuspended(int id) const { return suspended_.count(id) != 0; }

 protected:
  virtual void OnTimer(int id) = 0;

 private:
  QTimer* Timer(int id);
  std::map<int, QTimer*> timers_;
  std::map<int, std::pair<int, Qt::TimerType>> suspended_;  // id -> period and kind
  QObject holder_;  // parent of the QTimer objects
};

}  // namespace platform

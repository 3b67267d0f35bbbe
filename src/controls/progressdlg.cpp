#include "controls/progressdlg.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "controls/colorref.h"
#include "core/quillmere.h"

using controls::ToColorRef;

namespace {

// Lets the window system map and expose the window and delivers paint requests, but runs
// no timer and no user input: the frame's timers cannot start anything meanwhile.
void PumpPaintOnly() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

}  // namespace

CProgressDlg::CProgressDlg(int steps, const QColor& text, const QColor& background)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_ctrlProgress(this) {
  setObjectName(QStringLiteral("ProgressDlg"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  const int cx = theApp.m_nScreenCx, cy = theApp.m_nScreenCy;
  setGeometry(cx / 2 - 250, cy / 2, 500, 30);
  m_ctrlProgress.setGeometry(0, 0, 500, 30);
  m_ctrlProgress.SetRange(0, steps);
  m_ctrlProgress.SetBkColor(ToColorRef(background));
  m_ctrlProgress.SetTextColor(ToColorRef(text));
  show();
  PumpPaintOnly();
}

CProgressDlg::~CProgressDlg() { hide(); }

void CProgressDlg::Step(int position, const std::string& text) {
  const int repaints = m_ctrlProgress.RepaintCount();
  m_ctrlProgress.SetPos(position);
  if (text != m_ctrlProgress.WindowText()) {
    m_ctrlProgress.SetWindowText(text);
    m_ctrlProgress.repaint();
  } else if (repaints == m_ctrlProgress.RepaintCount()) {
    return;  // nothing on the screen changes
  }
  PumpPaintOnly();
}

std::uint64_t JobProgressWindow::Begin() {
  Stop();
  m_running = ++m_last;
  return m_running;
}

void JobProgressWindow::Show(std::uint64_t job, int steps) {
  // Its making paints it and so runs the job's later calls: a step then finds no window yet,
  // and a nested Show makes none.
  if (job == 0 || job != m_running || m_window || m_inWindow) return;
  m_inWindow = true;
  auto* window = new CProgressDlg(steps, controls::ToQColor(theApp.m_crText), controls::ToQColor(theApp.m_crBack));
  m_inWindow = false;
  if (job != m_running) {
    delete window;  // its job ended while it was made
    return;
  }
  m_window = window;
}

void JobProgressWindow::Step(std::uint64_t job, int position, const std::string& text) {
  if (job == 0 || job != m_running || !m_window || m_inWindow) return;
  m_inWindow = true;
  m_window->Step(position, text);
  m_inWindow = false;
}

void JobProgressWindow::End(std::uint64_t job) {
  if (job == 0 || job != m_running) return;
  m_running = 0;
  CProgressDlg* window = m_window.data();
  m_window.clear();
  if (!window) return;
  window->hide();
  // Under its own step the window goes once that step has returned.
  if (m_inWindow)
    window->deleteLater();
  else
    delete window;
}

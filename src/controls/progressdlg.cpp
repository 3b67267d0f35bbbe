#include "controls/progressdlg.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "app/quillmere.h"
#include "controls/colorref.h"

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

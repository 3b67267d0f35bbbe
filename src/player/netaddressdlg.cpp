/*
 * Shows a small frameless strip in which a web address is typed and handed to the main window as a
 * download command. ShowAt fills the idle count and shows the strip, which starts timer 100; each
 * tick lowers the count, and at 0 the strip hides. Mouse moves and typing, seen in eventFilter,
 * fill the count again. OnConfirm checks the address, builds the command, posts it and hides the
 * strip.
 */
#include "player/netaddressdlg.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "core/quillmere.h"
#include "core/shared_types.h"
#include "platform/hosts.h"
#include "platform/icons.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/window_messages.h"

CInputNetAdressDlg::CInputNetAdressDlg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("CInputNetAdressDlg");
  // Without tracking, Qt reports mouse moves only while a button is held, and mere hovering would
  // not keep the strip open.
  setMouseTracking(true);
  m_editAddress = new QLineEdit(this);
  m_editAddress->setProperty("controlId", IDC_EDIT_ADDRESS);
  m_btnConfirm = new QToolButton(this);
  m_btnConfirm->setProperty("controlId", IDC_BUTTON_CONFIRM);
  m_btnConfirm->setIcon(platform::ResourceIcon(485));
  m_btnConfirm->setToolTip(QString::fromUtf8("确定"));
  m_btnDiscard = new QToolButton(this);
  m_btnDiscard->setProperty("controlId", IDC_BUTTON_DISCARD);
  m_btnDiscard->setIcon(platform::ResourceIcon(486));
  m_btnDiscard->setToolTip(QString::fromUtf8("放弃"));
  for (QWidget* w : {static_cast<QWidget*>(m_editAddress), static_cast<QWidget*>(m_btnConfirm),
                     static_cast<QWidget*>(m_btnDiscard)}) {
    w->setMouseTracking(true);
    // Events over a child go to that child, so each one needs the filter for its moves and keys to
    // count as activity.
    w->installEventFilter(this);
  }
  connect(m_btnConfirm, &QToolButton::clicked, this, [this] { OnConfirm(); });
  connect(m_btnDiscard, &QToolButton::clicked, this, [this] { OnDiscard(); });
  connect(m_editAddress, &QLineEdit::textEdited, this, [this] { OnChangeAddress(); });
  // The strip also filters itself, to catch moves over its own surface.
  installEventFilter(this);
  m_nIdleSeconds = 0;
}

void CInputNetAdressDlg::showEvent(QShowEvent* e) {
  // The idle count-down runs while the strip shows (OnTimer stops it once it is hidden).
  if (!IsTimerRunning(100)) SetLifeTimer(100, 1000);
  QWidget::showEvent(e);
}

bool CInputNetAdressDlg::IsValidUrl(const std::string& address) {
  std::string a = platform::TrimAscii(address);
  return platform::StartsWith(a, "http://") || platform::StartsWith(a, "https://") ||
         platform::StartsWith(a, "ftp://");
}

std::string CInputNetAdressDlg::ComposeCommand(const std::string& address, const std::string& cacheFolder) {
  const std::string sep = "    ";
  return "OrvelSoftDlAndPlay:" + sep + address + sep + cacheFolder + sep + kTargetName;
}

void CInputNetAdressDlg::OnConfirm() {
  const std::string typed = platform::TrimAscii(m_editAddress->text().toStdString());
  // The downloader splits its line at blanks: a blank inside the address (a file name with a
  // space, pasted as shown) goes as "%20", as a browser sends it.
  const std::string address = IsValidUrl(typed) ? platform::EncodedWebAddress(typed) : std::string();
  // Empty stands for an address without one of the accepted schemes; the strip stays open with the
  // text kept for correction.
  if (address.empty()) {
    platform::MessageBox(this, "非法网络地址！");
    return;
  }
  CQuillmereApp& a = theApp;
  // The downloader is asked to start before the command that needs it is posted.
  if (m_pHost) m_pHost->StartDownloaderIfNeeded();
  a.m_bResumeAtSaved = 0;
  a.m_nPausedTime = 0;
  a.m_strDownloadCommand = ComposeCommand(address, a.m_strCacheDir);
  platform::PostWindowMessage(a.m_pMainWnd, WM_FRAME_COMMAND, a.m_strDownloadCommand, a.m_strDownloadCommand);
  hide();
}

void CInputNetAdressDlg::OnDiscard() { hide(); }

void CInputNetAdressDlg::LayOut(int cx) {
  // With cx 800 the edit takes 0 to 400 and the buttons start at 400 and 425, filling the 450 (cx
  // / 2 + 50) that ShowAt gives the strip.
  m_editAddress->setGeometry(0, 0, cx / 2, 25);
  m_btnConfirm->setGeometry(cx / 2, 0, 25, 25);
  m_btnDiscard->setGeometry(cx / 2 + 25, 0, 25, 25);
}

void CInputNetAdressDlg::ShowAt(int cx, int y) {
  setGeometry(cx / 4, y, cx / 2 + 50, 25);
  // Set before show(), which starts the timer: a count left at 0 would hide the strip at the first
  // tick.
  m_nIdleSeconds = kIdleSeconds;
  show();
  raise();
  activateWindow();  // the learner types the address straight away
  LayOut(cx);
  m_editAddress->clear();
  m_editAddress->setFocus();
}

void CInputNetAdressDlg::OnTimer(int id) {
  if (id != 100) return;
  --m_nIdleSeconds;
  if (m_nIdleSeconds <= 0 && isVisible()) hide();
  // Also ends the timer after OnConfirm or OnDiscard hid the strip, at the next tick. If the strip
  // is shown again before that, showEvent finds the timer running and leaves it.
  if (!isVisible()) KillTimer(100);
}

bool CInputNetAdressDlg::eventFilter(QObject* watched, QEvent* e) {
  // Only refills the count; the move still goes on to the widget it was meant for.
  if (e->type() == QEvent::MouseMove) m_nIdleSeconds = kIdleSeconds;
  if (e->type() == QEvent::KeyPress && watched == m_editAddress) {
    int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnConfirm();
      // True ends the key press here, so the line edit never handles Return itself.
      return true;
    }
    m_nIdleSeconds = kIdleSeconds;
  }
  return QWidget::eventFilter(watched, e);
}

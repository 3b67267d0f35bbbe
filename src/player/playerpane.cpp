/*
 * Keeps the player window filling the pane. Resizes of the client widget arrive through the event
 * filter and end in OnSize, which sizes both the window and its video surface. The signal for
 * leaving full screen leads there too.
 */
#include "player/playerpane.h"

#include <QContextMenuEvent>
#include <QResizeEvent>

#include "core/quillmere.h"

CPlayerPane::CPlayerPane(QWidget* parent)
    : QDockWidget(QString::fromUtf8(kTitle), parent), m_client(new QWidget(this)), m_dlgPlayer(m_client) {
  setObjectName(QStringLiteral("CPlayerPane"));
  setProperty("paneId", kPaneId);
  m_client->setObjectName(QStringLiteral("PlayerPaneClient"));
  m_client->setMinimumSize(100, 80);
  QPalette pal = m_client->palette();
  pal.setColor(QPalette::Window, Qt::black);
  m_client->setPalette(pal);
  m_client->setAutoFillBackground(true);
  setWidget(m_client);
  m_client->installEventFilter(this);
  m_dlgPlayer.show();
  m_dlgPlayer.setGeometry(0, 0, 500, 500);
  connect(&m_dlgPlayer, &CPlayerDlg::FullScreenChanged, this, [this](bool fullScreen) {
    // Sizes that came during full screen were ignored, so the client's present size is applied
    // now.
    if (!fullScreen) OnSize(m_client->width(), m_client->height());
  });
}

CPlayerPane::~CPlayerPane() {
  // A player window that is full screen at the end is not the client's child any more.
  m_client->removeEventFilter(this);
}

void CPlayerPane::OnSize(int cx, int cy) {
  // Start-up counts as done once this string has at least two characters.
  if (theApp.m_strStartupDone.size() <= 1) return;
  if (m_dlgPlayer.IsFullScreen()) return;
  m_dlgPlayer.setGeometry(0, 0, cx, cy);
  m_dlgPlayer.m_staticVideo->setGeometry(0, 0, cx, cy);
  m_dlgPlayer.update();
}

bool CPlayerPane::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_client && e->type() == QEvent::Resize) {
    auto* r = static_cast<QResizeEvent*>(e);
    OnSize(r->size().width(), r->size().height());
  }
  return QDockWidget::eventFilter(watched, e);
}

// Accepting keeps the event from travelling up to the main window, which would offer its own dock
// menu.
void CPlayerPane::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

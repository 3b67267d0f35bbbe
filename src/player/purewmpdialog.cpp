/*
 * Runs a second, bare video window with a player of its own, and switches that player between
 * overlay subtitles. The subtitle commands find their track by counting back from the end of the
 * player's track list and record the choice in theApp.m_strPureSubtitleMode, from which the ticks
 * are read. One instance is created on demand, shared through theApp and deleted explicitly;
 * closing it just hides it.
 */
#include "player/purewmpdialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "player/player_ids.h"

using namespace player_ids;

CPureWMPDialog::CPureWMPDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("CPureWMPDialog"));
  setModal(false);
  m_staticVideo = new CVideoSurface(this);
  m_staticVideo->setObjectName(QStringLiteral("PureVideoSurface"));
  m_staticVideo->setGeometry(2, 0, 529, 190);
  resize(531, 225);
  // The surface has to exist before the player can be bound to it.
  m_player.SetHwnd(m_staticVideo);
}

// Playback stops while the surface still exists: child widgets and the player member are destroyed
// after this body.
CPureWMPDialog::~CPureWMPDialog() { m_player.Stop(); }

bool CPureWMPDialog::OpenPath(const std::string& path) {
  m_strPath = path;
  if (platform::StartsWith(path, "http:"))
    return m_player.OpenLocation(path, ":network-caching=20000");
  return m_player.OpenMedia(path);
}

void CPureWMPDialog::SelectFromEnd(int fromEnd, const char* mode) {
  m_nSubtitleCount = m_player.GetSubtitleCount();
  theApp.m_strPureSubtitleMode = mode;
  // The engine's chain ends with the subtitle files added last; pick by id.
  auto chain = m_player.GetSubtitleTracks();
  // With 5 entries, 3 from the end gives index 2, then 3 and 4 for the other two. Index 0 is never
  // picked, so with 3 entries a request for the third from the end selects nothing.
  int index = static_cast<int>(chain.size()) - fromEnd;
  if (index >= 1 && index < static_cast<int>(chain.size())) m_player.SetSubtitleId(chain[index].id);
}

void CPureWMPDialog::OnSubtitleBoth() { SelectFromEnd(3, "Both"); }
void CPureWMPDialog::OnSubtitleEng() { SelectFromEnd(2, "Eng"); }
void CPureWMPDialog::OnSubtitleChn() { SelectFromEnd(1, "Chn"); }

void CPureWMPDialog::OnSubtitleNone() {
  m_nSubtitleCount = m_player.GetSubtitleCount();
  theApp.m_strPureSubtitleMode.clear();
  m_player.SetSubtitle(-1);
}

void CPureWMPDialog::OnCommand(int id) {
  switch (id) {
    case ID_PURE_SUBTITLE_BOTH: OnSubtitleBoth(); break;
    case ID_PURE_SUBTITLE_ENG: OnSubtitleEng(); break;
    case ID_PURE_SUBTITLE_CHN: OnSubtitleChn(); break;
    case ID_PURE_SUBTITLE_NONE: OnSubtitleNone(); break;
    default: break;
  }
}

bool CPureWMPDialog::IsCommandChecked(int id) const {
  const std::string& mode = theApp.m_strPureSubtitleMode;
  switch (id) {
    case ID_PURE_SUBTITLE_BOTH: return mode == "Both";
    case ID_PURE_SUBTITLE_ENG: return mode == "Eng";
    case ID_PURE_SUBTITLE_CHN: return mode == "Chn";
    // No stored mode means subtitles are off.
    case ID_PURE_SUBTITLE_NONE: return mode.empty();
    default: return false;
  }
}

void CPureWMPDialog::resizeEvent(QResizeEvent* e) {
  // Until playback has been started once, the surface keeps the geometry it was given, which is
  // why CreatePureWmpDialog sets it itself.
  if (!theApp.m_strPlayStarted.empty()) m_staticVideo->setGeometry(0, 0, e->size().width(), e->size().height());
  QDialog::resizeEvent(e);
}

void CPureWMPDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void CPureWMPDialog::closeEvent(QCloseEvent* e) {
  // Closing only hides: the window lives as long as the program.
  e->ignore();
  hide();
}

CPureWMPDialog* CreatePureWmpDialog() {
  if (theApp.m_pPureWmpDlg) return theApp.m_pPureWmpDlg;
  auto* dlg = new CPureWMPDialog(nullptr);
  theApp.m_pPureWmpDlg = dlg;
  dlg->hide();
  theApp.m_strPureDlgPlaced = "true";
  theApp.m_bPlayerWndShown = 0;
  int screenCx = theApp.m_nScreenCx;
  if (screenCx <= 0 && QGuiApplication::primaryScreen())
    screenCx = QGuiApplication::primaryScreen()->geometry().width();
  // On a screen 1920 wide, x is 1420 and the right edge falls on 1920.
  dlg->setGeometry(screenCx - 500, 50, 500, 400);
  dlg->m_staticVideo->setGeometry(0, 0, 500, 400);
  return dlg;
}

void DestroyPureWmpDialog() {
  delete theApp.m_pPureWmpDlg;
  // Cleared so that a later create call makes a new window instead of returning a deleted one.
  theApp.m_pPureWmpDlg = nullptr;
}

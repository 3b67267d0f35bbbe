// The frame's panes: creating, showing and hiding them; their widths are app/pane_geometry.h's.
// The frame's place on the screen and the pane widths kept from one run to the next.
#include <QCursor>
#include <QDockWidget>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>
#include <algorithm>

#include "app/frame_hosts.h"
#include "app/frame_placement.h"
#include "app/mainfrm.h"
#include "app/pane_geometry.h"
#include "app/popups.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "platform/text_codec.h"

// Builds the frame's four dock panes and decides which of them are seen. The show commands go
// through ShowPane, and the widths they ask for are passed to one shared PaneGeometry.
// CreateDockingWindows has to run first, because the size methods and the loading and saving of
// settings use m_paneGeometry without testing it. The word pane's dragged shares travel from the
// profile into that object at load and back into the profile at save.
bool CMainFrame::CreateDockingWindows() {
  // Each pane is allowed one side only: the learner can float it, but it docks again just where it
  // was first added.
  auto setUp = [this](QDockWidget* pane, const char* objectName, const char* caption, unsigned id,
                      Qt::DockWidgetArea side) {
    pane->setObjectName(objectName);
    pane->setWindowTitle(QString::fromUtf8(caption));
    pane->setProperty("controlId", id);
    pane->setAllowedAreas(side);
    pane->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    pane->resize(200, 400);
    // The role alone is not enough: a child widget paints its own background only once
    // autoFillBackground is on.
    if (QWidget* content = pane->widget()) {
      content->setAutoFillBackground(true);
      content->setBackgroundRole(QPalette::Base);
    }
    addDockWidget(side, pane);
  };
  m_wndPlayListPane = new CPlayListPane(this);
  m_wndPlayListPane->SetHost(MakeFramePlaylistHost(this));
  setUp(m_wndPlayListPane, "CPlayListPane", CPlayListPane::kCaption, IDP_PLAYLIST_PANE, Qt::LeftDockWidgetArea);
  m_wndDetailWordPane = new CDetailWordPane(this);
  m_wndDetailWordPane->SetHost(MakeFrameDictionaryHost(this));
  setUp(m_wndDetailWordPane, "CDetailWordPane", "词典窗口", IDP_DICTIONARY_PANE, Qt::RightDockWidgetArea);
  m_wndPlayFromPanPane = new CPlayFromPanPane(this);
  m_wndPlayFromPanPane->SetHost(MakeFrameBrowserHost(this));
  setUp(m_wndPlayFromPanPane, "CPlayFromPanPane", "网盘浏览器", IDP_PAN_PANE, Qt::RightDockWidgetArea);
  // Has to come before the next call, since it is what sets m_wndPlayerPaneDock.
  CreatePlayerWindows();
  setUp(m_wndPlayerPaneDock, "CPlayerPane", "播放器窗口", IDP_PLAYER_PANE, Qt::LeftDockWidgetArea);
  // Must follow setUp, which has just given this content the Base role.
  m_wndPlayerPaneDock->widget()->setBackgroundRole(QPalette::Window);  // black around the video
  // The casts give the list one element type; m_wndPlayerPaneDock has it already.
  for (QDockWidget* pane : {static_cast<QDockWidget*>(m_wndPlayListPane), static_cast<QDockWidget*>(m_wndDetailWordPane),
                            static_cast<QDockWidget*>(m_wndPlayFromPanPane), m_wndPlayerPaneDock})
    pane->hide();
  // Made after the panes because it takes their pointers. The width is handed over as a function,
  // so a later change of m_nScreenCx is seen.
  m_paneGeometry = new frame::PaneGeometry(
      this, m_wndClientArea, {m_wndPlayListPane, m_wndPlayerPaneDock, m_wndDetailWordPane, m_wndPlayFromPanPane},
      [] { return theApp.m_nScreenCx; });
  // The callback uses m_paneGeometry, hence its place after the object's creation.
  m_wndDetailWordPane->SetAboutToShow([this] { m_paneGeometry->WordPaneAboutToShow(); });
  return true;
}

namespace {

// Loading and saving share these two keys; renaming one makes the shares stored under the old name
// unreachable.
constexpr const char* kWordPaneShareKey = "Frame/DictionaryPaneShare";
constexpr const char* kWordPaneTextShareKey = "Frame/DictionaryPaneTextShare";

}  // namespace

void CMainFrame::LoadFrameSettings() {
  QSettings& profile = theApp.Profile();
  // Made once and kept, so a second load fills the same object.
  if (!m_framePlacement) m_framePlacement = new frame::FramePlacement(this, [] { return theApp.m_bMiniMode != 0; });
  m_framePlacement->Load(profile);
  bool ok = false;
  // A missing or non-numeric value leaves ok false, and the geometry then keeps the share it has.
  const double share = profile.value(kWordPaneShareKey).toDouble(&ok);
  if (ok) m_paneGeometry->SetDraggedWordShare(share);
  const double textShare = profile.value(kWordPaneTextShareKey).toDouble(&ok);
  if (ok) m_paneGeometry->SetDraggedTextShare(textShare);
}

// A share that was never set is not written, so a value stored by an earlier run stays in the
// profile.
void CMainFrame::SaveFrameSettings() {
  QSettings& profile = theApp.Profile();
  if (m_framePlacement) m_framePlacement->Save(profile);
  if (const std::optional<double> share = m_paneGeometry->DraggedWordShare())
    profile.setValue(kWordPaneShareKey, *share);
  if (const std::optional<double> share = m_paneGeometry->DraggedTextShare())
    profile.setValue(kWordPaneTextShareKey, *share);
}

// The plain Qt call serves when LoadFrameSettings has not yet made the placement object.
void CMainFrame::ShowMaximizedAtStart() {
  if (m_framePlacement)
    m_framePlacement->ShowMaximized();
  else
    showMaximized();
}

// A null pane is ignored. Showing docks the pane first and then raises it, which brings it to the
// front when it shares a tab group.
void CMainFrame::ShowPane(QDockWidget* pane, bool show) {
  if (!pane) return;
  if (show) {
    frame::DockPane(pane);
    pane->show();
    pane->raise();
  } else {
    pane->hide();
  }
}

void CMainFrame::SetWordPaneSize(int size) { m_paneGeometry->SizeWordPane(size); }
int CMainFrame::WordPaneOpenWidth() { return m_paneGeometry->WordPaneOpenWidth(); }
void CMainFrame::SetPlayListPaneSize(int size) { m_paneGeometry->Fit(frame::PaneShares::kPlaylist, size); }
void CMainFrame::SetPlayerPaneSize(int size) { m_paneGeometry->Fit(frame::PaneShares::kPlayer, size); }
void CMainFrame::SetPanPaneSize(int size) { m_paneGeometry->Fit(frame::PaneShares::kPan, size); }

// Leaves the playlist as the one visible pane of the four, and so asks for the whole m_nScreenCx.
void CMainFrame::ShowPlayListPane() {
  ShowPane(m_wndPlayListPane, true);
  ShowPane(m_wndDetailWordPane, false);
  ShowPane(m_wndPlayerPaneDock, false);
  ShowPane(m_wndPlayFromPanPane, false);
  SetPlayListPaneSize(theApp.m_nScreenCx);
}

void CMainFrame::OnPlaylistSearch() {
  // A box that opens anew searches its first keyword even when it equals the one searched
  // before the box last closed.
  if (m_dlgSearch && m_dlgSearch->isHidden()) m_strLastSearchText.clear();
  // The isHidden test above has to precede this show, which ends the hidden state. The box opens
  // beside the pointer: with the cursor at 500,400 it lies at 530,380.
  if (m_dlgSearch) {
    m_dlgSearch->show();
    m_dlgSearch->raise();
    m_dlgSearch->activateWindow();
    m_dlgSearch->m_editSearch->setFocus();
    QPoint cursor = QCursor::pos();
    m_dlgSearch->setGeometry(cursor.x() + 30, cursor.y() - 20, 200, 30);
  }
  // A new search command gives the learner another ten seconds to type.
  m_nSearchIdleTicks = 0;
  SetTimer(700, 1000);
  ShowPlayListPane();
}

// Unlike the other openers, this hides no pane, so a look-up leaves the player or playlist in
// view.
void CMainFrame::OnOpenDict() {
  // Sized before it shows: a hidden pane opens at that width in one layout pass.
  SetWordPaneSize(WordPaneOpenWidth());
  ShowPane(m_wndDetailWordPane, true);
}

void CMainFrame::OnPlayFromPan() {
  ShowPane(m_wndDetailWordPane, false);
  ShowPane(m_wndPlayerPaneDock, false);
  ShowPane(m_wndPlayListPane, false);
  ShowPane(m_wndPlayFromPanPane, true);
  SetPanPaneSize(theApp.m_nScreenCx);
}

// The dictionary pane is left as it is, shown or hidden.
void CMainFrame::OnShowPlayerPane() {
  CQuillmereApp& a = theApp;
  ShowPane(m_wndPlayListPane, false);
  ShowPane(m_wndPlayFromPanPane, false);
  // Sound alone needs no picture, so the pane closes and the width step is skipped.
  if (platform::Contains(a.m_strMediaFile, ".mp3")) {
    ShowPane(m_wndPlayerPaneDock, false);
    return;
  }
  ShowPane(m_wndPlayerPaneDock, true);
  if (m_pPlayer) m_pPlayer->ShowPlayerWindow();
  // The blank script does not count as subtitles. With m_nScreenCx at 1920, real subtitles give
  // the player 960, leaving room for the text; otherwise it asks for 1920.
  bool realSubtitles = a.m_strDataFile != a.m_strBlankScript && a.m_bSubtitlesLoaded;
  SetPlayerPaneSize(realSubtitles ? a.m_nScreenCx / 2 : a.m_nScreenCx);
}

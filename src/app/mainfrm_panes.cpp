// The frame's panes: showing, hiding and the widths they open at.
#include <QCursor>
#include <QDockWidget>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

#include "app/frame_player.h"
#include "app/mainfrm.h"
#include "app/pane_layout.h"
#include "app/popups.h"
#include "app/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "platform/text_codec.h"
#include "subtitles/anchored_text_edit.h"

void CMainFrame::ShowPane(QDockWidget* pane, bool show) {
  if (!pane) return;
  if (show) {
    pane->setFloating(false);
    pane->show();
    pane->raise();
  } else {
    pane->hide();
  }
}

void CMainFrame::SetDockSize(QDockWidget* pane, int size) {
  if (!pane || pane->isFloating()) return;
  Qt::DockWidgetArea area = dockWidgetArea(pane);
  if (area == Qt::NoDockWidgetArea) return;
  Qt::Orientation o = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Horizontal : Qt::Vertical;
  resizeDocks({pane}, {size}, o);
}

int CMainFrame::PaneFrameWidth() const {
  // The frame fills the screen once shown; before that the screen is the measure.
  return isVisible() && width() > 0 ? width() : theApp.m_nScreenCx;
}

QDockWidget* CMainFrame::WidestDockedPane(Qt::DockWidgetArea area, const QDockWidget* except) const {
  QDockWidget* widest = nullptr;
  for (QDockWidget* p : {static_cast<QDockWidget*>(m_wndPlayListPane), m_wndPlayerPaneDock,
                         static_cast<QDockWidget*>(m_wndDetailWordPane), static_cast<QDockWidget*>(m_wndPlayFromPanPane)})
    if (p && p != except && !p->isHidden() && !p->isFloating() && dockWidgetArea(p) == area &&
        (!widest || p->width() > widest->width()))
      widest = p;
  return widest;
}

void CMainFrame::FitDockSize(QDockWidget* pane, int requested) {
  if (!pane || pane->isFloating()) return;
  const Qt::DockWidgetArea area = dockWidgetArea(pane);
  if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) {
    SetDockSize(pane, requested);
    return;
  }
  // The widest pane shown on the other side of the reader keeps its width unless the reader
  // would become too narrow to read (app/pane_layout.h).
  const Qt::DockWidgetArea otherArea = area == Qt::LeftDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
  QDockWidget* other = WidestDockedPane(otherArea, pane);
  const frame::PaneWidths w = frame::FitPaneWidths(PaneFrameWidth(), requested, other ? std::max(1, other->width()) : 0);
  if (other)
    resizeDocks({pane, other}, {w.opened, w.other}, Qt::Horizontal);
  else
    resizeDocks({pane}, {w.opened}, Qt::Horizontal);
}

void CMainFrame::UpdateReaderBand() {
  if (!m_wndClientArea || !m_wndDetailWordPane) return;
  int band = 0;
  // A pane the learner docked on the left would open on the reader's left side: no band helps.
  if (m_wndDetailWordPane->isHidden() && dockWidgetArea(m_wndDetailWordPane) == Qt::RightDockWidgetArea) {
    // The pane opens docked on the right (a look-up docks a pane left floating) beside
    // whatever is docked on the left, at the width it will be asked for, fitted by the same
    // rule FitDockSize applies, plus the splitter between it and the reader.
    QDockWidget* left = WidestDockedPane(Qt::LeftDockWidgetArea, m_wndDetailWordPane);
    const int other = left ? std::max(1, left->width()) : 0;
    if (!WidestDockedPane(Qt::RightDockWidgetArea, m_wndDetailWordPane)) {
      const frame::PaneWidths w = frame::FitPaneWidths(PaneFrameWidth(), WordPaneWidthToOpen(), other);
      // Where even the pane's least width leaves the reader too little, the pane on the left
      // gives way and the text moves whatever the band: the reader keeps its whole width.
      if (other == 0 || w.other == other)
        band = std::max(w.opened, m_wndDetailWordPane->minimumSizeHint().width()) +
               style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    }
  }
  for (AnchoredTextEdit* edit : m_wndClientArea->findChildren<AnchoredTextEdit*>()) edit->SetBand(band);
}

void CMainFrame::OnWordPaneRoomEvent(QObject* watched, QEvent* e) {
  if (watched == m_wndClientArea) {
    // The frame, or a pane on the reader's left, resized: the dictionary pane would open at
    // another width. App filters see the resize before the client area lays its views out.
    UpdateReaderBand();
    return;
  }
  if (e->type() == QEvent::HideToParent) {
    m_bWordPaneClosed = true;
    UpdateReaderBand();  // the pane's room comes back as the reader's blank band
  }
  if (e->type() == QEvent::Show) {
    // The band goes before the window is laid out anew: the pane takes its place. Shown and
    // sized in the same turn of the event loop: one layout pass. The pane's Show also comes
    // when the frame itself shows again (full screen's end): only a pane that was closed, or
    // is asked for a width, is fitted anew.
    UpdateReaderBand();
    if (m_bWordPaneClosed || m_nWordPaneShowWidth > 0) {
      m_bWordPaneClosed = false;
      ApplyWordPaneShowWidth();
    }
  }
}

void CMainFrame::SetWordPaneSize(int size) {
  // A width the learner dragged the pane to wins over every default for the rest of the run.
  const int width = m_nWordPaneDraggedWidth > 0 ? m_nWordPaneDraggedWidth : size;
  // A hidden pane takes its width as it shows (ApplyWordPaneShowWidth): sized first and shown
  // later, the window was laid out twice and the reader moved under the learner's pointer.
  if (m_wndDetailWordPane && m_wndDetailWordPane->isHidden()) {
    m_nWordPaneShowWidth = width;
    UpdateReaderBand();
    return;
  }
  FitDockSize(m_wndDetailWordPane, width);
}

int CMainFrame::WordPaneWidthToOpen() {
  if (m_nWordPaneShowWidth > 0) return m_nWordPaneShowWidth;
  return m_nWordPaneDraggedWidth > 0 ? m_nWordPaneDraggedWidth : WordPaneOpenWidth();
}

void CMainFrame::ApplyWordPaneShowWidth() {
  // Whatever shows the pane (a look-up, the dictionary command, a look-up of another window),
  // it opens at the width asked for, else at the learner's or the usual width, by the same
  // rule: the reader gives it room and the player pane stays where it is.
  const int width = WordPaneWidthToOpen();
  m_nWordPaneShowWidth = 0;
  // The pane takes its place in the dock area first, then its width; both before anything
  // is painted, so the learner sees the window change once.
  if (layout()) layout()->activate();
  FitDockSize(m_wndDetailWordPane, width);
  if (layout()) layout()->activate();
}
void CMainFrame::SetPlayListPaneSize(int size) { FitDockSize(m_wndPlayListPane, size); }
void CMainFrame::SetPlayerPaneSize(int size) { FitDockSize(m_wndPlayerPaneDock, size); }
void CMainFrame::SetPanPaneSize(int size) { FitDockSize(m_wndPlayFromPanPane, size); }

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

void CMainFrame::OnOpenDict() {
  // Sized before it shows: a hidden pane opens at that width in one layout pass.
  SetWordPaneSize(WordPaneOpenWidth());
  ShowPane(m_wndDetailWordPane, true);
}

int CMainFrame::WordPaneOpenWidth() {
  // A quarter of the screen: the reader beside the pane keeps a readable line length.
  return theApp.m_nScreenCx / 4;
}

void CMainFrame::OnPlayFromPan() {
  ShowPane(m_wndDetailWordPane, false);
  ShowPane(m_wndPlayerPaneDock, false);
  ShowPane(m_wndPlayListPane, false);
  ShowPane(m_wndPlayFromPanPane, true);
  SetPanPaneSize(theApp.m_nScreenCx);
}

void CMainFrame::OnShowPlayerPane() {
  CQuillmereApp& a = theApp;
  ShowPane(m_wndPlayListPane, false);
  ShowPane(m_wndPlayFromPanPane, false);
  if (platform::Contains(a.m_strMediaFile, ".mp3")) {
    ShowPane(m_wndPlayerPaneDock, false);
    return;
  }
  ShowPane(m_wndPlayerPaneDock, true);
  if (m_pPlayer) m_pPlayer->ShowPlayerWindow();
  bool realSubtitles = a.m_strDataFile != a.m_strBlankScript && a.m_bSubtitlesLoaded;
  SetPlayerPaneSize(realSubtitles ? a.m_nScreenCx / 2 : a.m_nScreenCx);
}

#include "app/pane_geometry.h"

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <utility>

#include "subtitles/anchored_text_edit.h"

namespace frame {

namespace {

bool IsSide(Qt::DockWidgetArea area) { return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea; }

}  // namespace

void DockPane(QDockWidget* pane) {
  if (!pane || !pane->isFloating()) return;
  // With its X window made again (hidden) Qt lets go of the whole window as it docks; the
  // pane stays a plain child widget, as it was before it floated.
  if (!pane->testAttribute(Qt::WA_WState_Created)) {
    pane->winId();
    pane->setAttribute(Qt::WA_NativeWindow, false);
  }
  pane->setFloating(false);
}

PaneGeometry::PaneGeometry(QMainWindow* frame, QWidget* clientArea, std::array<QDockWidget*, PaneShares::kCount> panes,
                           std::function<int()> screenWidth)
    : QObject(frame), m_frame(frame), m_clientArea(clientArea), m_panes(panes), m_screenWidth(std::move(screenWidth)) {
  m_frame->installEventFilter(this);
  m_clientArea->installEventFilter(this);
  for (QDockWidget* p : m_panes)
    if (p) p->installEventFilter(this);
  // The dictionary pane floated keeps its room beside the text as the band and lies over it;
  // docked again, it takes the band's place.
  if (QDockWidget* word = m_panes[PaneShares::kWord])
    connect(word, &QDockWidget::topLevelChanged, this, [this](bool floating) {
      if (floating) NoteWordPaneFloats();
      UpdateBand();
      if (floating) PlaceFloatingWordPane();
    });
}

int PaneGeometry::FrameWidth() const {
  // The frame fills the screen once shown; before that the screen is the measure.
  return m_frame->isVisible() && m_frame->width() > 0 ? m_frame->width() : m_screenWidth();
}

int PaneGeometry::ToFrame(int screenPixels) const {
  const int screen = m_screenWidth();
  if (screen <= 0) return screenPixels;
  return static_cast<int>(std::lround(static_cast<double>(screenPixels) * FrameWidth() / screen));
}

QDockWidget* PaneGeometry::WidestDocked(bool left, const QDockWidget* except) const {
  const Qt::DockWidgetArea area = left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
  QDockWidget* widest = nullptr;
  for (QDockWidget* p : m_panes)
    if (p && p != except && !p->isHidden() && !p->isFloating() && m_frame->dockWidgetArea(p) == area &&
        (!widest || p->width() > widest->width()))
      widest = p;
  return widest;
}

WordPaneRoom PaneGeometry::Room() const {
  QDockWidget* word = m_panes[PaneShares::kWord];
  QDockWidget* left = WidestDocked(true, word);
  QStyle* style = m_frame->style();
  WordPaneRoom room;
  room.frame = FrameWidth();
  room.separator = style->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, m_frame);
  room.left = left ? std::max(1, left->width()) : 0;
  // The text control's frame and its scroll bar, counted whether the bar shows or not: the
  // band must not change as a scroll bar comes and goes with the wrapping it brings.
  room.textChrome = style->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  for (AnchoredTextEdit* edit : m_clientArea->findChildren<AnchoredTextEdit*>())
    if (edit->isVisible()) {
      room.textChrome = m_clientArea->width() - edit->width() + 2 * edit->frameWidth() +
                        edit->verticalScrollBar()->sizeHint().width();
      break;
    }
  room.least = word ? word->minimumSizeHint().width() : 0;
  // A width the learner dragged is theirs: only the reader's fifth bounds it.
  if (m_wordDragged) room.most = room.frame;
  return room;
}

int PaneGeometry::WordWidthToOpen() const {
  const WordPaneRoom room = Room();
  std::optional<int> draggedWidth = m_wordDragged ? m_shares.WidthIn(PaneShares::kWord, room.frame) : std::nullopt;
  int width = draggedWidth ? *draggedWidth : UsualWordPaneWidth(room);
  // A pane that floated docks again at the width it left: the band kept for it meanwhile.
  if (m_floatShare) width = static_cast<int>(std::lround(*m_floatShare * std::max(0, room.frame)));
  // A width dragged or left in a wider reader (another frame width, a pane since opened on the
  // left, an earlier run on a larger screen) leaves the text its share all the same: three
  // fifths, or the share the learner's drag left it.
  const bool dragged = m_wordDragged && m_dragTextShare;
  width = std::min(width, dragged ? MostDraggedWordPaneWidth(room, *m_dragTextShare) : MostWordPaneWidth(room));
  if (m_wordRequest > 0) width = std::min(width, ToFrame(m_wordRequest));
  return FitWordPane(room, width).opened;
}

int PaneGeometry::WordPaneOpenWidth() const {
  const int frame = FrameWidth();
  const int screen = m_screenWidth();
  const int width = WordWidthToOpen();
  if (frame <= 0 || screen <= 0) return width;
  // Rounded up: the width asked back through SizeWordPane is never less than the width.
  return static_cast<int>(std::ceil(static_cast<double>(width) * screen / frame));
}

std::optional<double> PaneGeometry::DraggedWordShare() const {
  return m_wordDragged ? m_shares.Share(PaneShares::kWord) : std::nullopt;
}

void PaneGeometry::SetDraggedWordShare(double share) {
  if (!(share > 0 && share < 1)) return;  // not a share (NaN included)
  m_shares.KeepShare(PaneShares::kWord, share);
  m_wordDragged = true;
  UpdateBand();
}

void PaneGeometry::SetDraggedTextShare(double share) {
  if (!(share >= 0 && share <= 1)) return;
  m_dragTextShare = share;
  UpdateBand();
}

void PaneGeometry::ResizeDocks(const QList<QDockWidget*>& docks, const QList<int>& widths) {
  m_frame->resizeDocks(docks, widths, Qt::Horizontal);
}

void PaneGeometry::FitFramePixels(Pane pane, int width) {
  QDockWidget* p = m_panes[pane];
  if (!p || p->isFloating()) return;
  const Qt::DockWidgetArea area = m_frame->dockWidgetArea(p);
  if (!IsSide(area)) {
    if (area != Qt::NoDockWidgetArea) m_frame->resizeDocks({p}, {width}, Qt::Vertical);
    return;
  }
  // The widest pane shown on the other side of the reader keeps its width unless the reader
  // would become too narrow to read.
  const int frame = FrameWidth();
  QDockWidget* other = WidestDocked(area != Qt::LeftDockWidgetArea, p);
  const int otherWidth = other ? std::max(1, other->width()) : 0;
  PaneWidths w;
  // The dictionary pane's own least width is for the place beside the reader it keeps as the
  // band; sharing the right side with another pane, it is as wide as any pane there.
  if (pane == PaneShares::kWord && !WidestDocked(false, p)) {
    WordPaneRoom room = Room();
    room.left = otherWidth;
    w = FitWordPane(room, width);
  } else {
    // The dictionary pane across the reader keeps the narrower width its own least allows
    // (its band's): widened to a fifth of the frame, it would move the reader's text.
    const int otherLeast = other && other == m_panes[PaneShares::kWord] ? Room().least : -1;
    w = FitPaneWidths(frame, width, otherWidth, -1, -1, otherLeast);
  }
  if (other)
    ResizeDocks({p, other}, {w.opened, w.other});
  else
    ResizeDocks({p}, {w.opened});
  m_shares.Keep(pane, w.opened, frame);
}

void PaneGeometry::Fit(Pane pane, int requested) { FitFramePixels(pane, ToFrame(requested)); }

void PaneGeometry::SetExact(Pane pane, int size) {
  QDockWidget* p = m_panes[pane];
  if (!p || p->isFloating()) return;
  const Qt::DockWidgetArea area = m_frame->dockWidgetArea(p);
  if (area == Qt::NoDockWidgetArea) return;
  m_frame->resizeDocks({p}, {size}, IsSide(area) ? Qt::Horizontal : Qt::Vertical);
}

void PaneGeometry::SizeWordPane(int requested) {
  QDockWidget* word = m_panes[PaneShares::kWord];
  if (!word) return;
  if (word->isHidden()) {
    m_wordRequest = std::max(0, requested);
    UpdateBand();
    return;
  }
  FitFramePixels(PaneShares::kWord, std::min(WordWidthToOpen(), ToFrame(requested)));
}

void PaneGeometry::ApplyWordShowWidth() {
  // Whatever shows the pane (a look-up, the dictionary command, a look-up of another window),
  // it opens at the width asked for, else at the learner's or the usual width, by the same
  // rule: the reader gives it room and the player pane stays where it is. It takes its place
  // in the dock area first, then its width; both before anything is painted, so the learner
  // sees the window change once.
  const int width = WordWidthToOpen();
  m_wordRequest = 0;
  if (m_frame->layout()) m_frame->layout()->activate();
  FitFramePixels(PaneShares::kWord, width);
  if (!m_panes[PaneShares::kWord]->isFloating()) m_floatShare.reset();
  if (m_frame->layout()) m_frame->layout()->activate();
}

void PaneGeometry::FrameResized() {
  const int frame = FrameWidth();
  // The learner may drag a pane wide, but never past the reader's fifth of the frame.
  m_clientArea->setMinimumWidth(std::max(160, MinReaderWidth(frame)));
  QDockWidget* word = m_panes[PaneShares::kWord];
  QDockWidget* left = WidestDocked(true, nullptr);
  QDockWidget* right = WidestDocked(false, nullptr);
  auto shareOf = [&](QDockWidget* p) {
    for (int i = 0; i < PaneShares::kCount; ++i)
      if (m_panes[i] == p) return m_shares.WidthIn(static_cast<Pane>(i), frame).value_or(p->width());
    return p->width();
  };
  const int leftWidth = left ? shareOf(left) : 0;
  QList<QDockWidget*> docks;
  QList<int> widths;
  if (right) {
    PaneWidths w;
    if (right == word) {
      WordPaneRoom room = Room();
      room.left = leftWidth;
      const std::optional<int> dragged = m_wordDragged ? m_shares.WidthIn(PaneShares::kWord, frame) : std::nullopt;
      w = FitWordPane(room, dragged ? *dragged : UsualWordPaneWidth(room));
    } else {
      w = FitPaneWidths(frame, shareOf(right), leftWidth);
    }
    docks << right;
    widths << w.opened;
    if (left) docks << left, widths << w.other;
  } else if (left) {
    docks << left;
    widths << FitPaneWidths(frame, leftWidth, 0).opened;
  }
  if (!docks.isEmpty()) ResizeDocks(docks, widths);
  UpdateBand();
}

void PaneGeometry::UpdateBand() {
  QDockWidget* word = m_panes[PaneShares::kWord];
  if (!word) return;
  int band = 0;
  // A hidden pane opens docked on the right (a look-up docks a pane left floating) beside
  // whatever is docked on the left; a floating one keeps the place it will dock into; a pane
  // of another kind holding the right side leaves no place to keep.
  if ((word->isHidden() || word->isFloating()) && !WidestDocked(false, word)) band = ReaderBand(Room(), WordWidthToOpen());
  for (AnchoredTextEdit* edit : m_clientArea->findChildren<AnchoredTextEdit*>()) edit->SetBand(band);
}

void PaneGeometry::WordPaneAboutToShow() {
  // Shown floating, the pane lies over the band, which stays.
  QDockWidget* word = m_panes[PaneShares::kWord];
  if (word && word->isFloating()) {
    NoteWordPaneFloats();
    UpdateBand();
    return;
  }
  for (AnchoredTextEdit* edit : m_clientArea->findChildren<AnchoredTextEdit*>()) edit->SetBand(0);
}

void PaneGeometry::NoteWordPaneFloats() {
  // The width it had docked, as its share of the frame: the band it leaves and the width it
  // docks again at.
  if (m_floatShare) return;
  const int frame = FrameWidth();
  const int width = m_wordDockedWidth > 0 ? m_wordDockedWidth : WordWidthToOpen();
  if (frame > 0 && width > 0) m_floatShare = static_cast<double>(width) / frame;
}

void PaneGeometry::PlaceFloatingWordPane() {
  // Over the band of the text control shown, at its right end: the text and the scroll bar
  // beside the band stay in view. The pane keeps its height and the height it had docked.
  QDockWidget* word = m_panes[PaneShares::kWord];
  if (!word || !word->isFloating() || !word->isVisible()) return;
  // A pane the learner drags out by its title goes where the pointer takes it.
  if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
  if (m_frame->layout()) m_frame->layout()->activate();
  for (AnchoredTextEdit* edit : m_clientArea->findChildren<AnchoredTextEdit*>()) {
    if (!edit->isVisible() || edit->Band() <= 0) continue;
    QWidget* viewport = edit->viewport();
    const int right = viewport->mapToGlobal(QPoint(viewport->width(), 0)).x();
    const int width = std::min(word->width(), edit->Band());
    word->setGeometry(right - width, word->y(), width, word->height());
    return;
  }
}

void PaneGeometry::OnWordPaneEvent(QEvent* e) {
  if (e->type() == QEvent::HideToParent) {
    m_wordClosed = true;
    UpdateBand();  // the pane's room comes back as the reader's blank band
  }
  if (e->type() == QEvent::Show) {
    // The band goes before the window is laid out anew: the pane takes its place. Shown and
    // sized in the same turn of the event loop: one layout pass. The pane's Show also comes
    // when the frame itself shows again (full screen's end): only a pane that was closed, or
    // is asked for a width, is fitted anew.
    UpdateBand();
    if (m_wordClosed || m_wordRequest > 0) {
      m_wordClosed = false;
      ApplyWordShowWidth();
    }
  }
}

void PaneGeometry::OnFrameMouse(QEvent* e) {
  // The splitters between the panes and the reader are the frame's own: a press on the frame
  // itself where it shows the splitter's pointer starts the learner's drag.
  if (e->type() == QEvent::MouseButtonPress)
    m_dragging = m_frame->cursor().shape() == Qt::SplitHCursor;
  else if (e->type() == QEvent::MouseButtonRelease)
    m_dragging = false;
}

bool PaneGeometry::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_frame) {
    OnFrameMouse(e);
    return false;
  }
  if (watched == m_clientArea) {
    // The frame, or a pane on the reader's left, resized: the dictionary pane would open at
    // another width. Filters see the resize before the client area lays its views out.
    if (e->type() == QEvent::Resize) UpdateBand();
    return false;
  }
  if (watched == m_panes[PaneShares::kWord]) {
    OnWordPaneEvent(e);
    QDockWidget* word = m_panes[PaneShares::kWord];
    if (e->type() == QEvent::Resize && word->isVisible() && !word->isFloating()) m_wordDockedWidth = word->width();
  }
  if (e->type() == QEvent::Resize && m_dragging) {
    // The learner's width stays the pane's share of the frame; the dictionary pane's is its
    // band and its next opening width.
    for (int i = 0; i < PaneShares::kCount; ++i)
      if (m_panes[i] == watched && m_panes[i]->isVisible() && !m_panes[i]->isFloating()) {
        m_shares.Keep(static_cast<Pane>(i), m_panes[i]->width(), FrameWidth());
        if (i == PaneShares::kWord) {
          m_wordDragged = true;
          m_dragTextShare = TextShare(Room(), m_panes[i]->width());
        }
      }
  }
  return false;
}

}  // namespace frame

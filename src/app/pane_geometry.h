// The frame's docked panes across: the widths they open at, the share of the frame each keeps
// as the frame is maximised, restored or resized by its edge, the width the learner drags a
// pane to, and the blank band the reader keeps for the dictionary pane while it is closed.
// The rules themselves are app/pane_layout.h; this applies them to the frame's dock widgets.
#pragma once

#include <QObject>
#include <QList>
#include <array>
#include <functional>
#include <optional>

#include "app/pane_layout.h"

class QDockWidget;
class QMainWindow;
class QWidget;

namespace frame {

// Docks a floating pane, shown or hidden. A floating pane closed with its close button loses
// its X window but keeps Qt's window for it; docked so, that window stayed behind as a
// top-level one, and the pane's close button then closed that window instead of the pane.
void DockPane(QDockWidget* pane);

class PaneGeometry : public QObject {
 public:
  using Pane = PaneShares::Pane;
  // `screenWidth`: the width the panes' requests are given in (their callers ask for
  // fractions of the screen); a pane gets the same share of the frame.
  PaneGeometry(QMainWindow* frame, QWidget* clientArea, std::array<QDockWidget*, PaneShares::kCount> panes,
               std::function<int()> screenWidth);

  // Opens a docked pane at `requested` pixels of the screen, as that share of the frame, as
  // far as the readable widths allow; the pane keeps the share it gets.
  void Fit(Pane pane, int requested);
  // Makes a docked pane exactly `size` pixels wide (mini mode, a pane asked to fill the frame).
  void SetExact(Pane pane, int size);
  // Asks the dictionary pane to open at no more than `requested` pixels of the screen: it
  // opens at the width the learner dragged it to, else at its usual width. A hidden pane
  // takes it as it shows: sized first and shown later, the window would be laid out twice
  // and the reader would move under the learner's pointer.
  void SizeWordPane(int requested);
  // The dictionary pane's opening width in pixels of the screen (what SizeWordPane takes).
  int WordPaneOpenWidth() const;
  // The frame's width the panes are measured against.
  int FrameWidth() const;

  // The width the learner dragged the dictionary pane to, as its share of the frame's width;
  // nullopt while they have not dragged it. Given back (from an earlier run), the pane opens
  // at that share, as after a drag.
  std::optional<double> DraggedWordShare() const;
  void SetDraggedWordShare(double share);
  // The share of the reader its text kept beside the pane as dragged (TextShare): however wide
  // the pane was dragged, it opens no wider than leaves the text that share of the reader, or
  // three fifths; nullopt while none is known.
  std::optional<double> DraggedTextShare() const { return m_dragTextShare; }
  void SetDraggedTextShare(double share);

  // The frame resized: every docked pane keeps its share of it, and the reader a fifth.
  void FrameResized();
  // The reader's band follows the dictionary pane's room (a view switched, a pane changed).
  void UpdateBand();
  // The dictionary pane is about to show: the band gives way before the window is laid out
  // with the pane, so the text keeps the width it wraps at through that layout.
  void WordPaneAboutToShow();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QDockWidget* PaneWidget(Pane pane) const { return m_panes[pane]; }
  // The widest pane shown docked in the area, other than `except`; null when there is none.
  QDockWidget* WidestDocked(bool left, const QDockWidget* except) const;
  WordPaneRoom Room() const;
  // The width the dictionary pane opens at in the frame: asked, dragged or usual.
  int WordWidthToOpen() const;
  // Fits `pane` to `width` pixels of the frame beside the pane across the reader.
  void FitFramePixels(Pane pane, int width);
  void ResizeDocks(const QList<QDockWidget*>& docks, const QList<int>& widths);
  int ToFrame(int screenPixels) const;
  void ApplyWordShowWidth();
  // The dictionary pane floats: the width it had docked is kept for its band.
  void NoteWordPaneFloats();
  // Lays the floating dictionary pane over the reader's band.
  void PlaceFloatingWordPane();
  void OnWordPaneEvent(QEvent* e);
  void OnFrameMouse(QEvent* e);

  QMainWindow* m_frame;
  QWidget* m_clientArea;
  std::array<QDockWidget*, PaneShares::kCount> m_panes;
  std::function<int()> m_screenWidth;
  PaneShares m_shares;
  bool m_wordDragged = false;  // the learner dragged the dictionary pane's width
  std::optional<double> m_dragTextShare;  // the text's share of the reader beside it then
  int m_wordRequest = 0;       // the most a caller asked the hidden pane for (screen pixels); 0: none
  bool m_wordClosed = true;    // the dictionary pane was hidden (it starts hidden)
  bool m_dragging = false;     // the learner drags a splitter between a pane and the reader
  int m_wordDockedWidth = 0;   // the dictionary pane's width when last shown docked
  // The share of the frame the dictionary pane had docked when it floated, until it docks
  // again: its band meanwhile, and its width then.
  std::optional<double> m_floatShare;
};

}  // namespace frame

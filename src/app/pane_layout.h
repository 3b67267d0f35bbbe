// The widths the docked panes open at. A pane beside the reader must be wide enough to use,
// and the reader must keep enough room to read: no pane opens narrower than a fifth of the
// frame or wider than half of it, and the reader keeps at least a fifth. A pane that opens
// takes its width from the reader's side, so nothing else moves: the pane on the other side
// of the reader keeps its width, and the reader's edge on that side stays where it is.
#pragma once

namespace frame {

struct PaneWidths {
  int opened = 0;  // the pane being opened (or resized)
  int other = 0;   // the pane shown on the other side of the reader; 0 when there is none
};

// The narrowest a pane opens at, the widest, and the least the reader keeps.
int MinPaneWidth(int frameWidth);
int MaxPaneWidth(int frameWidth);
int MinReaderWidth(int frameWidth);

// Widths for a pane asked to open `requested` pixels wide while the pane on the other side
// of the reader is `otherWidth` wide (0: no pane there). The pane gets its request as far as
// the reader can give it; where the reader would fall below its least width the pane opens
// narrower, down to its own least width, and only then does the other pane give way. A pane
// beside that was squeezed below the least width grows back to it.
PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth);

}  // namespace frame

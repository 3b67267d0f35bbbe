// The widths the docked panes open at. A pane beside the reader must be wide enough to use
// and must leave the reader enough room to read: no pane opens narrower than a fifth of the
// frame, and the panes together never take more than half of it.
#pragma once

namespace frame {

struct PaneWidths {
  int opened = 0;  // the pane being opened (or resized)
  int other = 0;   // the pane shown on the other side of the reader; 0 when there is none
};

// The narrowest a pane opens at, and the most the panes may take together.
int MinPaneWidth(int frameWidth);
int MaxPanesWidth(int frameWidth);

// Widths for a pane asked to open `requested` pixels wide while the pane on the other side
// of the reader is `otherWidth` wide (0: no pane there). The pane being opened gets its
// request as far as the limits allow, the other one gives way down to the narrowest width.
PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth);

}  // namespace frame

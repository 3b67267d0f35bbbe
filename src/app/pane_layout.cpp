#include "app/pane_layout.h"

#include <algorithm>

namespace frame {

int MinPaneWidth(int frameWidth) { return std::max(0, frameWidth) / 5; }

int MaxPaneWidth(int frameWidth) { return std::max(0, frameWidth) / 2; }

int MinReaderWidth(int frameWidth) { return std::max(0, frameWidth) / 5; }

PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth) {
  const int frame = std::max(0, frameWidth);
  const int least = MinPaneWidth(frame);
  const int reader = MinReaderWidth(frame);
  PaneWidths w;
  w.other = otherWidth > 0 ? std::max(otherWidth, least) : 0;
  w.opened = std::clamp(requested, least, std::max(least, MaxPaneWidth(frame)));
  // The reader gives what it can spare, then the pane opens narrower...
  w.opened = std::max(least, std::min(w.opened, frame - w.other - reader));
  // ...and only then does the pane beside give way.
  if (w.other > 0 && frame - w.other - w.opened < reader) w.other = std::max(least, frame - w.opened - reader);
  return w;
}

}  // namespace frame

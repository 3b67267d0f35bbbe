#include "app/pane_layout.h"

#include <algorithm>

namespace frame {

int MinPaneWidth(int frameWidth) { return std::max(0, frameWidth) / 5; }

int MaxPanesWidth(int frameWidth) { return std::max(0, frameWidth) / 2; }

PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth) {
  const int least = MinPaneWidth(frameWidth);
  const int most = MaxPanesWidth(frameWidth);
  PaneWidths w;
  const bool other = otherWidth > 0;
  w.opened = std::clamp(requested, least, std::max(least, most - (other ? least : 0)));
  if (other) w.other = std::clamp(otherWidth, least, std::max(least, most - w.opened));
  return w;
}

}  // namespace frame

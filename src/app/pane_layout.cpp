#include "app/pane_layout.h"

#include <algorithm>
#include <cmath>

namespace frame {

int MinPaneWidth(int frameWidth) { return std::max(0, frameWidth) / 5; }

int MaxPaneWidth(int frameWidth) { return std::max(0, frameWidth) / 2; }

int MinReaderWidth(int frameWidth) { return std::max(0, frameWidth) / 5; }

PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth, int least, int most, int otherLeast) {
  const int frame = std::max(0, frameWidth);
  if (otherLeast < 0) otherLeast = MinPaneWidth(frame);
  if (least < 0) least = MinPaneWidth(frame);
  const int reader = MinReaderWidth(frame);
  PaneWidths w;
  w.other = otherWidth > 0 ? std::max(otherWidth, otherLeast) : 0;
  w.opened = std::clamp(requested, least, std::max(least, most < 0 ? MaxPaneWidth(frame) : most));
  // The reader gives what it can spare, then the pane opens narrower...
  w.opened = std::max(least, std::min(w.opened, frame - w.other - reader));
  // ...and only then does the pane beside give way.
  if (w.other > 0 && frame - w.other - w.opened < reader) w.other = std::max(otherLeast, frame - w.opened - reader);
  return w;
}

int ReaderWidth(const WordPaneRoom& room) {
  return std::max(0, room.frame - (room.left > 0 ? room.left + room.separator : 0));
}

int MostWordPaneWidth(const WordPaneRoom& room) {
  // With the pane closed the text wraps at the reader's viewport less the band (the pane and
  // its splitter): that keeps kTextSharePercent of the reader when the band is no wider than
  // the rest of the reader's width less the viewport's frame and scroll bar.
  const int reader = ReaderWidth(room);
  return std::max(room.least, reader * (100 - kTextSharePercent) / 100 - room.textChrome - room.separator);
}

double TextShare(const WordPaneRoom& room, int width) {
  const int reader = ReaderWidth(room);
  if (reader <= 0) return 0;
  return std::clamp(static_cast<double>(reader - room.textChrome - width - room.separator) / reader, 0.0, 1.0);
}

int MostDraggedWordPaneWidth(const WordPaneRoom& room, double textShare) {
  const int reader = ReaderWidth(room);
  const int leaving = reader - room.textChrome - room.separator -
                      static_cast<int>(std::lround(std::clamp(textShare, 0.0, 1.0) * reader));
  return std::max(MostWordPaneWidth(room), leaving);
}

int UsualWordPaneWidth(const WordPaneRoom& room) {
  return std::min(std::max(room.least, std::max(0, room.frame) / 4), MostWordPaneWidth(room));
}

PaneWidths FitWordPane(const WordPaneRoom& room, int width) {
  return FitPaneWidths(room.frame, width, room.left, room.least, room.most);
}

int ReaderBand(const WordPaneRoom& room, int width) {
  const PaneWidths w = FitWordPane(room, width);
  if (room.left > 0 && w.other != room.left) return 0;
  return std::max(w.opened, room.least) + room.separator;
}

void PaneShares::Keep(Pane pane, int width, int frameWidth) {
  if (frameWidth <= 0 || width <= 0) return;
  shares_[pane] = static_cast<double>(width) / frameWidth;
}

void PaneShares::KeepShare(Pane pane, double share) {
  if (share > 0 && share < 1) shares_[pane] = share;
}

std::optional<int> PaneShares::WidthIn(Pane pane, int frameWidth) const {
  if (!shares_[pane]) return std::nullopt;
  return static_cast<int>(std::lround(*shares_[pane] * std::max(0, frameWidth)));
}

}  // namespace frame

// The widths the docked panes take. A pane beside the reader must be wide enough to use,
// and the reader must keep enough room to read: no pane opens narrower than a fifth of the
// frame or wider than half of it, and the reader keeps at least a fifth. A pane that opens
// takes its width from the reader's side, so nothing else moves: the pane on the other side
// of the reader keeps its width, and the reader's edge on that side stays where it is.
//
// The dictionary pane is the one the learner opens and closes all day beside the text, and
// the reader keeps its room as a blank band on the text's right while it is closed, so a
// look-up moves no word. Its usual width is a quarter of the frame, and it never opens wider
// than leaves the reader's text three fifths of the reader beside that band (a text column
// pressed to the left by a wide band reads as a fault), whatever the frame's width and
// whatever width it was dragged to in a wider reader (another frame width, another screen):
// a learner who dragged it wider than that keeps the text's share of the reader they chose,
// and only that. Beside a pane at half the frame that is a little under a fifth of the frame,
// so this pane has its own least width: what its controls need.
//
// Every pane keeps the share of the frame it was given (by a command or by the learner's
// drag) when the frame is resized: a pane opened at half of the screen is half of the frame
// at whatever width the frame is.
#pragma once

#include <array>
#include <optional>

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
// narrower, down to its own least width (`least`, MinPaneWidth when negative), and only then
// does the other pane give way, down to its least width (`otherLeast`, MinPaneWidth when
// negative). A pane beside that was squeezed below its least width grows back to it. No pane
// opens wider than `most` (MaxPaneWidth when negative).
PaneWidths FitPaneWidths(int frameWidth, int requested, int otherWidth, int least = -1, int most = -1,
                         int otherLeast = -1);

// The share of the reader's width its text keeps beside the dictionary pane's band.
inline constexpr int kTextSharePercent = 60;

// The dictionary pane's room across the frame, in pixels.
struct WordPaneRoom {
  int frame = 0;       // the frame's width
  int separator = 0;   // the splitter between a docked pane and the reader
  int left = 0;        // the pane docked on the reader's left (the widest there); 0: none
  int textChrome = 0;  // the reader's width less its text control's viewport (frame, scroll bar)
  int least = 0;       // the pane's own least width
  int most = -1;       // the widest it opens at (a width the learner dragged); half the frame when negative
};

// The reader's width with the dictionary pane closed.
int ReaderWidth(const WordPaneRoom& room);
// The widest the dictionary pane opens at: the reader's text keeps kTextSharePercent of the
// reader beside the band it leaves; never below the pane's least width.
int MostWordPaneWidth(const WordPaneRoom& room);
// The share of the reader its text keeps beside the band of a pane `width` wide.
double TextShare(const WordPaneRoom& room, int width);
// The widest a pane the learner dragged opens at, where the drag left the text `textShare` of
// its reader: as wide as leaves the text that share of this reader (the width dragged, in the
// reader it was dragged in; narrower with a narrower reader), or MostWordPaneWidth where that
// is wider.
int MostDraggedWordPaneWidth(const WordPaneRoom& room, double textShare);
// The width the dictionary pane opens at unless the learner dragged it: a quarter of the
// frame, no wider than MostWordPaneWidth.
int UsualWordPaneWidth(const WordPaneRoom& room);
// The pane asked to open at `width`, and the pane on its left, as FitPaneWidths fits them
// with the pane's own least and most widths.
PaneWidths FitWordPane(const WordPaneRoom& room, int width);
// The blank band the reader keeps on its right for the pane that opens at `width`: the
// fitted pane and its splitter. 0 where even the pane's least width would make the pane on
// the left give way: the text moves then anyway, so it keeps its whole width.
int ReaderBand(const WordPaneRoom& room, int width);

// The panes' shares of the frame.
class PaneShares {
 public:
  enum Pane { kPlaylist, kPlayer, kWord, kPan, kCount };
  // The pane was given `width` in a frame `frameWidth` wide.
  void Keep(Pane pane, int width, int frameWidth);
  void Forget(Pane pane) { shares_[pane].reset(); }
  // The share itself (0..1 of the frame's width); nullopt while it has none.
  std::optional<double> Share(Pane pane) const { return shares_[pane]; }
  // Gives the pane that share; one outside (0, 1) is no share.
  void KeepShare(Pane pane, double share);
  // Its width in a frame `frameWidth` wide; nullopt while it has no share.
  std::optional<int> WidthIn(Pane pane, int frameWidth) const;

 private:
  std::array<std::optional<double>, kCount> shares_;
};

}  // namespace frame

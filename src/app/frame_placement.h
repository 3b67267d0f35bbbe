// The frame's restored place: where it stands and how large it is when it is not maximised.
// The program starts maximised; restored, the frame takes the place the learner last gave it,
// kept across runs in the profile, else four fifths of the screen's work area, centred, so
// that its title bar is on the screen to drag it by. A kept place that no longer fits the
// screen (another monitor, a smaller screen) is brought back onto it.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QSettings;
class QWidget;

namespace frame {

// The restored frame on the screen.
struct RestoredPlace {
  QRect frame;   // what the learner sees: title bar and borders included
  QRect client;  // the window's own area inside them
  bool operator==(const RestoredPlace&) const = default;
};

// Four fifths of the work area, centred; at least `least` as far as the work area allows.
QRect DefaultRestoredFrame(const QRect& available, const QSize& least = {});
// The place to restore to on a work area: `saved` with a client of at least `least`, made no
// larger than the work area and moved inside it, the client area shrinking and moving with
// the frame; the default place (with the client as large as the frame) when nothing is saved
// or what is saved is no place (an empty area, a client outside its frame).
RestoredPlace FitRestoredPlace(const std::optional<RestoredPlace>& saved, const QRect& available,
                               const QSize& least = {});

// Keeps the frame's restored place while the program runs: each place the learner gives the
// frame while it is neither maximised nor full screen (nor in a passing style of the
// program's own, such as mini style) is the place it comes back to. Keeps the frame within its
// screen too: its least size is what its bars and panes need, but never more than the
// screen's work area, so that nothing they show (a long message, the ribbon on a small
// screen) makes the frame wider than the screen, its right part and a pane there out of reach;
// what does not fit is squeezed or cut instead.
class FramePlacement : public QObject {
 public:
  // `passing`: true while the frame stands where the program put it for a while.
  FramePlacement(QWidget* frame, std::function<bool()> passing);

  // The place kept in the profile (the frame's group); nothing kept, or nothing usable,
  // leaves the default.
  void Load(QSettings& profile);
  void Save(QSettings& profile) const;
  // Shows the frame maximised, its restored place set on the screen it lies on first (the
  // window manager restores to it). Without a window manager nothing maximises a window: the
  // frame then fills the work area itself.
  void ShowMaximized();
  // The place the frame is restored to; valid once the frame was shown.
  const RestoredPlace& Restored() const { return m_restored; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void KeepCurrentPlace();
  // Sets the frame's least size: its layout's, bounded by its screen's work area.
  void BoundLeastSize();

  QWidget* m_frame;
  std::function<bool()> m_passing;
  std::optional<RestoredPlace> m_saved;
  RestoredPlace m_restored;
};

}  // namespace frame

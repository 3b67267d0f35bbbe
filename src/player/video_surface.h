// CVideoSurface: a place the media engine draws video into. The widget itself has no native
// window of Qt's: it keeps an X window of its own (made on Qt's X connection) inside its
// top-level window, at the widget's place and size and clipped to what is visible of it. That
// X window never changes for the surface's life: when Qt re-creates or replaces the top-level's
// X window (a window that gains a web view, a pane that floats, full screen), the surface's
// window is set aside first, so it is not destroyed with its old parent, and goes into the new
// top-level window once that exists. Qt never paints it; the X server fills it with black
// wherever nothing else is drawn there. It selects no input, so pointer and key events go on
// to the widget (and whoever filters its events) as for any other widget.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace video_surface {

// Where the two X windows go inside the top-level window, in its device pixels: the clip
// window over the visible part of the surface, and the engine's window inside it at the
// surface's full size (outside the clip window nothing of it shows).
struct Placement {
  bool shown = false;  // false: nothing of the surface is visible (the clip window is unmapped)
  QRect clip;          // in the top-level window
  QRect video;         // in the clip window
};

// `surface`: the surface's rectangle in the top-level, in Qt's logical pixels; `visible`:
// the part of it that its ancestors leave visible; `ratio`: device pixels per logical one.
Placement Place(const QRect& surface, const QRect& visible, bool isVisible, double ratio);

}  // namespace video_surface

class CVideoSurface : public QWidget {
  Q_OBJECT

 public:
  explicit CVideoSurface(QWidget* parent = nullptr);
  ~CVideoSurface() override;

  // The X window the engine should draw into: the same for the surface's whole life; 0 under
  // a platform without X windows (offscreen).
  std::uint32_t CurrentXWindow();
  // The X window the surface's window lies in now: its top-level's, or 0 while it is set aside
  // (no top-level window, or the old one is going).
  std::uint32_t HostXWindow() const { return m_host; }
  // Makes the whole surface black again (the last picture of a stopped video goes).
  void Clear();

  // A paused picture at rest. The engine draws its last picture again several times a second
  // for as long as it is paused, converting and scaling it each time. Rest() keeps what the
  // surface shows now in the X server, as the background of a window over the engine's, and
  // makes the engine's window tiny, so that its redrawing costs next to nothing; the X server
  // repaints the kept picture by itself. Wake() gives the engine its window back at full size
  // (before it plays, seeks or changes what it shows); the kept picture goes a moment later,
  // once the engine has drawn again. A change of the surface's place or size wakes it too.
  // Nothing happens where the surface is not shown or has no X window. Wake(true) keeps the
  // picture up until DropStillSoon(): an engine that has to make its picture anew first.
  void Rest();
  void Wake(bool keepStill = false);
  void DropStillSoon();
  // Tells the engine's window its size again (an engine that takes its video up again may
  // start at the size it had when it let it go).
  void Refit();
  bool IsResting() const { return m_resting; }

 signals:
  // The surface's X window is about to be destroyed with the surface (it still exists while
  // this is sent): an engine drawing into it lets it go.
  void NativeWindowGoing();
  // A resting surface woke by itself (its place or size changed), or the surface shows
  // again: what rests on it may rest again once the engine has drawn at the new size.
  void WokeUp();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void WatchAncestors();
  // Wake(), with the kept picture taken down at once rather than after the engine's redraw:
  // the picture goes, or no longer fits the place.
  void WakeAndDropStill();
  // Puts the X window where the widget is now, in the top-level's X window when it has one.
  void Follow();
  // Takes the X window out of the top-level's (unmapped, on the root window).
  void SetAside();
  // The surface or a widget above it is about to change its parent or window flags.
  void ParentAboutToChange();

  std::uint32_t m_clip = 0;   // our window inside the top-level's
  std::uint32_t m_video = 0;  // the engine's window, inside m_clip
  std::uint32_t m_input = 0;  // over m_video, inside m_clip: the pointer's
  std::uint32_t m_still = 0;  // between m_video and m_input: the kept picture while resting
  bool m_resting = false;
  bool m_stillKept = false;   // awake, the kept picture still up until DropStillSoon
  int m_stillGeneration = 0;  // a still taken down later belongs to this rest only
  std::uint32_t m_host = 0;   // the X window m_clip lies in, 0 when set aside
  std::uint32_t m_going = 0;  // the top-level's X window Qt is destroying
  bool m_parentChanging = false;  // between a widget's ParentAboutToChange and ParentChange
  video_surface::Placement m_placed;
  std::vector<QPointer<QObject>> m_watched;  // ancestors, and the top-level's QWindow
};

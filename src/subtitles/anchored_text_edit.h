// The text control of the reader and the bilingual view. Its text wraps at the control's
// width less a blank band on its right, kept for the dictionary pane: while the pane is hidden
// the band stands where it will open, so the lines already wrap at the width they have beside
// it, and when it opens it takes the band's place; no word moves either way. When the width
// the text wraps at does change (a pane beside resized, the frame resized), the line under the
// learner's pointer (else the first line in view) keeps its place on screen as far as the text
// can scroll, so what the learner is reading stays where it is.
#pragma once

#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <vector>

class AnchoredTextEdit : public QTextEdit {
  // Its own meta-object: the frame finds the views' text controls by type among plain ones.
  Q_OBJECT

 public:
  // `pointer`: where the mouse pointer is, in screen coordinates (QCursor::pos when empty).
  explicit AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer = {});

  // While it lives, the text at `position` keeps its place instead of the text under the
  // pointer: a look-up of the selected text from a menu, whose pointer rests where the menu
  // item was.
  class KeepInPlace {
   public:
    KeepInPlace(AnchoredTextEdit* edit, int position) : m_edit(edit) { m_edit->m_keep = position; }
    ~KeepInPlace() { m_edit->m_keep.reset(); }
    KeepInPlace(const KeepInPlace&) = delete;
    KeepInPlace& operator=(const KeepInPlace&) = delete;

   private:
    AnchoredTextEdit* m_edit;
  };

  // The blank band on the right, in pixels. A new band comes with a new layout of the window
  // (a pane opens or closes beside the control): until the event loop's next turn the text
  // keeps the width it wraps at whatever sizes that layout passes through, then wraps at its
  // width less the band once, if that differs.
  void SetBand(int pixels);
  int Band() const { return m_band; }
  // The width the text wraps at; while a new band waits for the event loop's next turn, the
  // width it wraps at until then.
  int WrapWidth() const { return lineWrapColumnOrWidth(); }
  bool RewrapPending() const { return m_rewrapPending; }

  // Sets the control's font and its text's; the same font again lays nothing out anew. A text
  // that wraps anywhere is shown without shaping where its script allows (QFont::PreferNoShaping),
  // and one whose lines alone would be taller than Qt's layout can place in a font this large is
  // shown in a smaller one (FittingFont; a font set on the control itself is made to fit too).
  void SetTextFont(const QFont& font);

  // Replaces the whole text, plain, in `font`; `prepare` may set the new text's frame. Text,
  // font and frame go in before Qt lays anything out: it lays the text out once. What Qt's layout
  // of it costs is bounded whatever its characters (subtitles/shown_text.h): long runs of
  // combining marks are split (reader::SplitLongMarkRuns, one character for one, so every
  // position stays), characters no font has show as boxes in a line longer than any real one
  // (reader::ShowMissingAsBoxes, one for one too), a line longer than reader::kLongestBlock is
  // shown in blocks no longer (reader::CutLongBlocks, one for one too: Qt lays a block out
  // whole, in one step), and it wraps at word boundaries first
  // unless it holds a run Qt cannot break (reader::HasOverlongRun), anywhere then. Qt lays the
  // new text out in steps from its start, as it does a new document: the control's setPlainText
  // alone lays it all out at once, seconds for a long lesson, and a frame format set afterwards
  // all of it again.
  void PutText(const QString& text, const QFont& font, const std::function<void(QTextDocument*)>& prepare = {});

 protected:
  // The viewport's resizes come here too: a scroll bar that comes also narrows the text.
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // The band shows as the place the pane will take: a faint edge where the text column ends.
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Space is not the page-down key of a read-only control: it plays and pauses.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Lets the blocks Qt would rebuild at a cost at every paint and hit test keep their layout
  // (reader::KeepCostlyLayouts), for the document now shown.
  void KeepLayouts();
  // Measures m_leastWrap for the text and font now in the document.
  void MeasureLeastWrap();
  // `font`, or as much smaller a size of it as keeps m_lineCount screen lines below the tallest
  // text Qt's layout can place.
  QFont FittingFont(const QFont& font) const;
  // How tall the text measured last is when each of its lines fills `filled` pixels of
  // every screen line it takes.
  double EstimatedHeight(double filled) const;
  // The width the text wraps at in a viewport this wide: less the band, unless that leaves
  // too little to read; never below m_leastWrap.
  int WrapFor(int viewportWidth) const;
  // Wraps the text at WrapFor the viewport's width, keeping the anchored line in place;
  // or at the event loop's next turn, when the window's layout is done.
  void Rewrap();
  void RewrapSoon();
  // Scrolls to `value`, as far as the text can scroll, however far Qt has laid it out.
  void ScrollTo(int value);

  std::function<QPoint()> m_pointer;
  // The document whose blocks KeepLayouts chose last.
  QPointer<QTextDocument> m_keptLayoutsOf;
  std::optional<int> m_keep;
  int m_band = 0;
  bool m_rewrapPending = false;
  // PutText is setting the text and its font: it measures and wraps once they are in.
  bool m_putting = false;
  // The control's own width and the band when the text last wrapped anew.
  int m_wrappedWidth = -1;
  int m_wrappedBand = -1;
  // The narrowest width the whole text may wrap at: narrower, it would be taller than Qt's
  // layout can place.
  int m_leastWrap = 1;
  // The text measured last: the length of each line between breaks, the average width of a
  // character and the height of a screen line.
  std::vector<int> m_blockLengths;
  // Its lines (a break, a block's end or a line separator, ends each), each a screen line at least.
  int m_lineCount = 1;
  double m_charWidth = 0;
  double m_lineSpacing = 0;
};

#include "subtitles/anchored_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QPainter>
#include <QPaintEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "subtitles/kept_layout.h"
#include "subtitles/shown_text.h"

namespace {

// Qt's text layout cannot place a text taller than about 2^23 pixels: past that its next step
// of layout never ends (the window held for good, the layout's own timer running it). A
// lesson at the line cap, wrapped into a few screen lines a line, is that tall at a width of a
// hundred pixels or so. A text may take four fifths of that at the most.
constexpr double kTallestText = 0.8 * static_cast<double>(1 << 23);
// Narrower than this the text is no use to read: a band that leaves less is not kept.
constexpr int kLeastReadableWrap = 160;

}  // namespace

AnchoredTextEdit::AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer)
    : QTextEdit(parent), m_pointer(std::move(pointer)) {
  // The control sets the width the text wraps at itself: Qt's own wrapping at the widget's
  // width would wrap anew at every size the window's layout passes through.
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(std::max(1, viewport()->width()));
  // The text never runs past the control's right edge, so it never scrolls sideways; a held
  // width wider than the control for a moment must not bring a scroll bar that changes the
  // viewport's height.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void AnchoredTextEdit::SetBand(int pixels) {
  pixels = std::max(0, pixels);
  if (pixels == m_band) return;
  m_band = pixels;
  RewrapSoon();
}

void AnchoredTextEdit::RewrapSoon() {
  if (m_rewrapPending) return;
  m_rewrapPending = true;
  QTimer::singleShot(0, this, [this] {
    m_rewrapPending = false;
    Rewrap();
  });
}

void AnchoredTextEdit::resizeEvent(QResizeEvent* e) {
  QTextEdit::resizeEvent(e);  // with a fixed wrapping width: the scroll bars only
  if (!m_rewrapPending) Rewrap();
}

void AnchoredTextEdit::showEvent(QShowEvent* e) {
  QTextEdit::showEvent(e);
  // A view shown again gets its place in the layout after this: it wraps once that is done.
  RewrapSoon();
}

void AnchoredTextEdit::paintEvent(QPaintEvent* e) {
  // A new text, or a document put in place whole (a copy formatted apart and shown), chooses
  // the blocks that keep their layout before its first paint builds them all again.
  if (m_keptLayoutsOf != document()) KeepLayouts();
  QTextEdit::paintEvent(e);
  if (m_band <= 0) return;
  const int x = lineWrapColumnOrWidth();
  if (x >= viewport()->width() || x < e->rect().left() || x > e->rect().right()) return;
  QPainter painter(viewport());
  QColor edge = palette().color(QPalette::Text);
  edge.setAlpha(48);
  painter.setPen(edge);
  painter.drawLine(x, e->rect().top(), x, e->rect().bottom());
}

void AnchoredTextEdit::KeepLayouts() {
  reader::KeepCostlyLayouts(document());
  m_keptLayoutsOf = document();
}

void AnchoredTextEdit::MeasureLeastWrap() {
  // The text's own characters, a few thousand taken evenly, give the width of an average
  // one; each line (ended by every break: a block's end or a line separator, each a screen
  // line of its own) then takes as many screen lines as its width needs at seven tenths of
  // the width it wraps at (what the ends of lines lose where the next word did not fit).
  const QString text = document()->toRawText();
  const QFontMetricsF metrics(document()->defaultFont());
  std::vector<int>& lengths = m_blockLengths;
  lengths.clear();
  QString sample;
  const qsizetype every = std::max<qsizetype>(1, text.size() / 4096);
  int length = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (reader::BreaksLine(c)) {
      lengths.push_back(length);
      length = 0;
      continue;
    }
    ++length;
    if (i % every == 0) sample += c;
  }
  lengths.push_back(length);
  m_lineCount = static_cast<int>(lengths.size());
  // Taken from a text whose runs of marks are split, the sample may still hold a long one.
  reader::SplitLongMarkRuns(&sample);
  m_charWidth = sample.isEmpty() ? 0 : metrics.horizontalAdvance(sample) / static_cast<double>(sample.size());
  m_lineSpacing = metrics.lineSpacing();
  auto tall = [&](int wrap) { return EstimatedHeight(wrap * 0.7) > kTallestText; };
  int low = 1, high = 1 << 16;
  if (tall(high)) {
    m_leastWrap = high;
    return;
  }
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (tall(mid))
      low = mid + 1;
    else
      high = mid;
  }
  m_leastWrap = low;
}

QFont AnchoredTextEdit::FittingFont(const QFont& font) const {
  // However wide the text wraps, each of its lines takes a screen line at the least: a text of
  // many lines in a large font (a lesson at the line cap two blocks a line at 24 points) is
  // taller than Qt's layout can place at any width. It shows at the largest size that keeps its
  // lines alone within the tallest text; the width it wraps at keeps the rest.
  QFont fitting = font;
  for (int step = 0; step < 8; ++step) {
    const double lines = m_lineCount * QFontMetricsF(fitting).lineSpacing();
    if (lines <= kTallestText) break;
    const double size = fitting.pointSizeF() > 0 ? fitting.pointSizeF() : fitting.pixelSize();
    const double smaller = std::max(1.0, std::floor(size * kTallestText / lines * 0.98 * 4) / 4);
    if (fitting.pointSizeF() > 0)
      fitting.setPointSizeF(smaller);
    else
      fitting.setPixelSize(static_cast<int>(smaller));
    if (smaller <= 1.0) break;
  }
  return fitting;
}

double AnchoredTextEdit::EstimatedHeight(double filled) const {
  double lines = 0;
  for (int n : m_blockLengths) lines += std::max(1.0, std::ceil(n * m_charWidth / filled));
  return lines * m_lineSpacing;
}

int AnchoredTextEdit::WrapFor(int viewportWidth) const {
  const int readable = std::min(viewportWidth, kLeastReadableWrap);
  return std::max({1, viewportWidth - m_band, readable, m_leastWrap});
}

void AnchoredTextEdit::changeEvent(QEvent* e) {
  QTextEdit::changeEvent(e);
  // A larger font makes the text taller at the same width.
  if (e->type() == QEvent::FontChange && !m_putting) {
    const QFont fitting = FittingFont(font());
    if (fitting != font()) {
      m_putting = true;
      setFont(fitting);  // the control's own change handling gives the document the font too
      m_putting = false;
    }
    MeasureLeastWrap();
    if (lineWrapColumnOrWidth() < m_leastWrap) setLineWrapColumnOrWidth(m_leastWrap);
    // A hidden control wraps as it shows.
    if (isVisible()) RewrapSoon();
  }
}

void AnchoredTextEdit::keyPressEvent(QKeyEvent* e) {
  // Space plays and pauses (the frame acts on it on its way here); a read-only text control
  // would also page down, and the playing line would leave the view.
  if (isReadOnly() && e->key() == Qt::Key_Space) {
    e->ignore();
    return;
  }
  QTextEdit::keyPressEvent(e);
}

void AnchoredTextEdit::SetTextFont(const QFont& font) {
  QFont shown = font;
  // A text that wraps anywhere holds a run Qt lays out whole, line after line; shaping is most
  // of what that costs, and such a text is shown without it wherever its script allows (Qt
  // still shapes the scripts that need it).
  if (wordWrapMode() == QTextOption::WrapAnywhere) shown.setStyleStrategy(QFont::PreferNoShaping);
  shown = FittingFont(shown);
  setFont(shown);
  // The same font set on the document again would still lay the whole text out anew.
  if (document()->defaultFont() != shown) document()->setDefaultFont(shown);
}

void AnchoredTextEdit::PutText(const QString& text, const QFont& font,
                               const std::function<void(QTextDocument*)>& prepare) {
  QTextDocument* doc = document();
  QString shown = text;
  reader::SplitLongMarkRuns(&shown);
  reader::ShowMissingAsBoxes(&shown, font);  // by the length of the line, before it is cut
  reader::CutLongBlocks(&shown);
  const bool wrapAnywhere = reader::HasOverlongRun(shown, font);
  // While the page has no size the document lays nothing out; given its size back, it starts
  // on the whole text anew, in steps.
  const QSizeF page = doc->pageSize();
  doc->setPageSize(QSizeF(0, 0));
  // The control's own setPlainText leaves the caret at the start (the document's would push
  // it to the end, and the caret's next move would then lay out the whole text to find it).
  m_putting = true;
  setPlainText(shown);
  // Its first paint chooses the blocks that keep their layout: the layout Qt makes now frees
  // what it built, as for any text.
  m_keptLayoutsOf = nullptr;
  m_lineCount = 1;
  for (QChar c : shown) m_lineCount += reader::BreaksLine(c) ? 1 : 0;
  setWordWrapMode(wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  SetTextFont(font);
  m_putting = false;
  if (prepare) prepare(doc);
  // A text too long for the width it wraps at (a hidden control keeps the width it was made
  // or last shown with) wraps wider; setting the width starts the layout too.
  MeasureLeastWrap();
  int wrap = std::max(lineWrapColumnOrWidth(), m_leastWrap);
  // A text taller than the view brings a scroll bar, which narrows the view: wrapped at the
  // narrower width from the start, Qt lays it out once, not a second time when the bar comes
  // (a long line is laid out whole at every turn). Only a text estimated twice as tall: one
  // that then fits would keep the narrower width until the text widens for another reason.
  QScrollBar* bar = verticalScrollBar();
  if (isVisible() && !bar->isVisible()) {
    const int narrower = std::max(WrapFor(viewport()->width() - bar->sizeHint().width()), m_leastWrap);
    if (narrower < wrap && EstimatedHeight(narrower) > 2.0 * viewport()->height()) {
      wrap = narrower;
      m_wrappedWidth = width();
      m_wrappedBand = m_band;
    }
  }
  if (wrap != lineWrapColumnOrWidth())
    setLineWrapColumnOrWidth(wrap);
  else
    doc->setPageSize(page);
}

void AnchoredTextEdit::Rewrap() {
  // A hidden view keeps the size it had when it was last shown, not the one it will show
  // at: it wraps when it shows, and only wider in the meantime when its text needs it.
  const int least = m_leastWrap;
  if (!isVisible()) {
    if (lineWrapColumnOrWidth() < least) setLineWrapColumnOrWidth(least);
    return;
  }
  const int wrap = WrapFor(viewport()->width());
  if (wrap == lineWrapColumnOrWidth()) return;
  // A vertical scroll bar that comes or goes changes the viewport's width, not the
  // control's. The text narrows for a scroll bar that comes (or it would run under it) but
  // does not widen for one that goes: a text wrapped anew is laid out again from its start,
  // and until Qt has measured it its height is guessed from the part laid out, which could
  // hide the scroll bar, widen the text, lay it out anew, show the bar again and so on for
  // ever. The text widens when the control or the band does.
  if (wrap > lineWrapColumnOrWidth() && lineWrapColumnOrWidth() >= least && width() == m_wrappedWidth &&
      m_band == m_wrappedBand)
    return;
  m_wrappedWidth = width();
  m_wrappedBand = m_band;
  if (document()->isEmpty()) {
    setLineWrapColumnOrWidth(wrap);
    return;
  }
  QTextCursor anchor(document());
  if (m_keep) {
    anchor.setPosition(std::clamp(*m_keep, 0, document()->characterCount() - 1));
  } else {
    QPoint at = viewport()->mapFromGlobal(m_pointer ? m_pointer() : QCursor::pos());
    if (!viewport()->rect().contains(at)) at = QPoint(0, 0);
    anchor = cursorForPosition(at);
  }
  const int before = cursorRect(anchor).top();
  setLineWrapColumnOrWidth(wrap);
  ScrollTo(verticalScrollBar()->value() + cursorRect(anchor).top() - before);
}

void AnchoredTextEdit::ScrollTo(int value) {
  // After a width change Qt lays a long text out in steps, and until the last one the scroll
  // range is an estimate from the part laid out, which can fall short of `value` (lines
  // further on shorter than those before): the scroll would stop short and stay there. Laid
  // out as far as the view reaches at `value`, the text is known to be that long, and no
  // later estimate is less than what is laid out.
  QTextDocument* doc = document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  auto laidOut = [doc] { return doc->lastBlock().layout()->lineCount() > 0; };
  if (!laidOut()) layout->hitTest(QPointF(0, value + viewport()->height()), Qt::FuzzyHit);
  QScrollBar* bar = verticalScrollBar();
  if (laidOut())
    // Laid out to its end, here or by the measuring above: the text's own range, which Qt
    // sets too once its deferred size report comes.
    bar->setMaximum(std::max(0, qRound(layout->documentSize().height()) - viewport()->height()));
  else
    bar->setMaximum(std::max(bar->maximum(), value));
  bar->setValue(value);
}

// One lesson line as anyone may write it, shown in the readers: the bytes, decoded as the
// loader decodes a text file (UTF-8 when they are, else GB18030), are the middle line of a
// three-line lesson (its foreign text and its translation), shown in the reader view in each
// layout, in the bilingual view and in the Chinese strip, and laid out to the end. What must
// hold, besides ending within the time-out:
//  - the reader shows the line at the positions the line table has, one character for one (a
//    mark past a long run of them as a dotted circle, a character no font has as a box in a line
//    longer than any real one, a character as a block's end in a line longer than a block);
//  - no view holds a block longer than reader::kLongestBlock: Qt lays a block out whole;
//  - no run of combining marks shown is longer than reader::kLongestMarkRun;
//  - no view shows a break inside a line but those cuts (the reader, the bilingual view and the
//    strip show every one as a space), and each view's text, laid out, is shorter than Qt can
//    place;
//  - a text in which Qt's own layout finds a run it cannot break, wider than the text's width
//    and longer than twice reader::kLongestUnbrokenRun, wraps anywhere: at word boundaries Qt
//    would lay it out in time growing with the square of the run (twice: the check asks Qt
//    about each stretch apart, and may miss a run that only Qt's splitting of a stretch into
//    items cuts).
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/text_codec.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/showchndlg.h"
#include "subtitles/shown_text.h"

namespace {

struct Readers {
  readertest::FakeHost host;
  CQuillmereView reader;
  CDoubleLangFormView bilingual;
};

Readers& Views() {
  static Readers* views = [] {
    qmfuzz::EnsureApplication();
    auto* v = new Readers;
    v->reader.resize(1000, 700);
    v->reader.SetHost(&v->host);
    v->reader.CreateChineseStrip();
    v->reader.show();
    static_cast<AnchoredTextEdit*>(v->reader.TextControl())->SetBand(300);
    v->bilingual.SetHost(&v->host);
    v->bilingual.resize(600, 400);
    v->bilingual.show();
    return v;
  }();
  return *views;
}

// Lays the whole document out now (Qt would in steps, on the event loop); a text taller than
// Qt can place would never end here.
void LayOut(QTextDocument* doc) {
  const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
  FUZZ_CHECK(last.bottom() < (1 << 23));
}

// No character of the text starts a screen line of its own but the ends of its blocks (as
// many as `blocks`, when given), and no block is longer than a block may be.
void CheckBreaks(QTextDocument* doc, int blocks = -1) {
  if (blocks < 0) blocks = doc->blockCount();
  FUZZ_CHECK(doc->blockCount() == blocks);
  const QString raw = doc->toRawText();
  int ends = 0;
  for (QChar c : raw) ends += reader::BreaksLine(c) ? 1 : 0;
  FUZZ_CHECK(ends == blocks - 1);
  FUZZ_CHECK(readertest::LongestBlock(doc) <= reader::kLongestBlock);
}

bool IsBreakableSpace(QChar c) { return c.isSpace() && c.decompositionTag() != QChar::NoBreak; }

// Qt's own layout of the block, a word a line: whether it holds a word wider than `width` and
// longer than twice the limit.
bool QtFindsOverlongWord(const QTextBlock& block, const QFont& font, int width) {
  const QString text = block.text();
  if (text.size() <= 2 * reader::kLongestUnbrokenRun) return false;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  bool found = false;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(0);
    int n = line.textLength();
    while (n > 0 && IsBreakableSpace(text.at(line.textStart() + n - 1))) --n;
    found = found || (n > 2 * reader::kLongestUnbrokenRun && line.naturalTextWidth() > width);
  }
  layout.endLayout();
  return found;
}

void CheckWrap(QTextEdit* edit, int width) {
  QTextDocument* doc = edit->document();
  LayOut(doc);
  if (edit->wordWrapMode() == QTextOption::WrapAnywhere) return;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    FUZZ_CHECK(!QtFindsOverlongWord(b, doc->defaultFont(), width));
}

void CheckMarkRuns(const QString& text) {
  int run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
    run = QChar::isMark(code) ? run + (pair ? 2 : 1) : 0;
    FUZZ_CHECK(run <= reader::kLongestMarkRun);
    if (pair) ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Views();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A longer line the loaders refuse.
  if (size > subtitles::kMaxLessonLineBytes) return 0;
  const std::string line =
      platform::DecodeTextFile(std::string_view(reinterpret_cast<const char*>(data), size)).substr(0, subtitles::kMaxLessonLineBytes);
  Readers& v = Views();
  readertest::ResetReaderState();
  readertest::ShowLesson(v.reader, {{0, 1000, "A short first line.", "短"}, {1000, 2000, line, line},
                                    {2000, 3000, "The last line.", "完"}});
  auto* edit = static_cast<AnchoredTextEdit*>(v.reader.TextControl());
  QTextDocument* doc = edit->document();
  CheckWrap(edit, edit->WrapWidth());
  CheckBreaks(doc);

  // The line where the line table says, one character for one; the lines after it follow it.
  const QString stored = reader::DisplayLine(theApp.m_arrForeignLines[1]);
  int start = 0, length = 0;
  FUZZ_CHECK(v.reader.GetLineRange(1, &start, &length));
  FUZZ_CHECK(start == doc->findBlockByNumber(1).position() && length == stored.size() + 1);
  FUZZ_CHECK(theApp.m_aLines[1].fgnstartpos == start && theApp.m_aLines[1].fgntxtlen == length);
  FUZZ_CHECK(doc->findBlock(start + length).position() == start + length);
  FUZZ_CHECK(doc->blockCount() == 4 || stored.size() > reader::kLongestBlock);
  const QString shown = readertest::RawRange(doc, start, length - 1);
  readertest::ShownLine as(reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize));
  qsizetype circles = 0;
  FUZZ_CHECK(as.FirstWrong(stored, shown, &circles) == -1);
  CheckMarkRuns(shown);

  // The other layouts, the bilingual view and the strip show the same line (and as the
  // translation too).
  for (unsigned layout : {ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE}) {
    FUZZ_CHECK(v.reader.OnCommand(layout));
    CheckWrap(edit, edit->WrapWidth());
    CheckBreaks(edit->document());
  }
  v.bilingual.FillBilingualText();
  auto* bilingual = static_cast<AnchoredTextEdit*>(v.bilingual.TextControl());
  CheckWrap(bilingual, bilingual->WrapWidth());
  // Each entry two blocks (its number and foreign text, its translation; more when they are
  // longer than a block), and an empty last one.
  CheckBreaks(bilingual->document());
  FUZZ_CHECK(bilingual->document()->blockCount() == 2 * 3 + 1 || stored.size() + 2 > reader::kLongestBlock);
  int entryStart = 0, entryEnd = 0;
  FUZZ_CHECK(v.bilingual.EntryRange(1, &entryStart, &entryEnd));
  FUZZ_CHECK(entryEnd - entryStart == 2 + (stored.size() + 1) + 2 + (stored.size() + 1));
  CheckMarkRuns(bilingual->document()->toRawText());
  CShowChnDlg* strip = v.reader.ChineseStrip();
  strip->SetStripText(theApp.m_arrChineseLines[1]);
  auto* stripText = strip->findChild<QTextEdit*>(QStringLiteral("ChineseStripText"));
  FUZZ_CHECK(stripText != nullptr);
  LayOut(stripText->document());
  CheckBreaks(stripText->document(), 1);
  FUZZ_CHECK(stripText->document()->characterCount() <= CShowChnDlg::kLongestStripText + 1);
  CheckMarkRuns(stripText->document()->toRawText());
  return 0;
}

// The reader view: layouts and line positions, following playback, click-to-read, sentence
// repeat, the format commands and the Chinese strip.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextBlock>
#include <QTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "common/test_support.h"
#include "platform/paths.h"
#include "subtitles/ass_writer.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/showchndlg.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_test_support.h"

using readertest::FakeHost;

namespace {

class ReaderView : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    view.resize(800, 400);
    view.show();  // lines wrap at the window's width: the text is laid out as shown
    view.SetHost(&host);
    view.CreateChineseStrip();
  }
  void Load(const std::vector<readertest::Line>& lines) {
    readertest::ShowLesson(view, lines);
    view.StartFollowing();
  }
  QString DocText() const { return view.TextControl()->document()->toPlainText(); }
  QString RangeText(int line) const {
    int s = 0, l = 0;
    if (!view.GetLineRange(line, &s, &l)) return QStringLiteral("<none>");
    return DocText().mid(s, l);
  }
  void Tick(int time) {
    host.time = time;
    view.OnTimer(300);
  }

  FakeHost host;
  CQuillmereView view;
};

TEST_F(ReaderView, LinePositionsFollowTheDocumentInEveryLayout) {
  Load(readertest::Lesson());
  const int n = theApp.m_nLineCount;
  QTextDocument* doc = view.TextControl()->document();
  // Right after a load: one block per line, recorded in the line table.
  for (int i = 0; i < n; ++i) {
    const QTextBlock b = doc->findBlockByNumber(i);
    EXPECT_EQ(theApp.m_aLines[i].fgnstartpos, b.position()) << i;
    EXPECT_EQ(theApp.m_aLines[i].fgntxtlen, b.length()) << i;
    EXPECT_EQ(b.text(), reader::DisplayLine(theApp.m_arrForeignLines[i])) << i;
  }
  for (const auto& [id, mode] : std::vector<std::pair<unsigned, std::string>>{
           {ID_SCRIPT_PARA, "para"}, {ID_SCRIPT_DOUBLE, "engchn"}, {ID_SCRIPT_SCRIPT, "script"}}) {
    ASSERT_TRUE(view.OnCommand(id));
    EXPECT_EQ(theApp.m_strDisplayMode, mode);
    for (int i = 0; i < n; ++i) {
      const QString foreign = reader::DisplayLine(theApp.m_arrForeignLines[i]);
      int s = 0, l = 0;
      ASSERT_TRUE(view.GetLineRange(i, &s, &l)) << mode << " " << i;
      EXPECT_EQ(DocText().mid(s, foreign.size()), foreign) << mode << " " << i;
      if (mode == "script") {
        EXPECT_EQ(s, doc->findBlockByNumber(i).position());
        EXPECT_EQ(l, doc->findBlockByNumber(i).length());
      }
      if (mode == "engchn") {
        // Foreign block 2i and Chinese block 2i+1, both breaks included.
        const QTextBlock f = doc->findBlockByNumber(2 * i), c = doc->findBlockByNumber(2 * i + 1);
        EXPECT_EQ(s, f.position());
        EXPECT_EQ(l, f.length() + c.length());
        EXPECT_EQ(c.text(), reader::DisplayLine(theApp.m_arrChineseLines[i]));
      }
      if (mode == "para") {
        EXPECT_EQ(theApp.m_nLineShift[i], s - theApp.m_aLines[i].fgnstartpos);
      }
    }
  }
}

TEST_F(ReaderView, LongLinesWrapAtTheRightEdgeInEveryLayout) {
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "wrapping words ";
  Load({{0, 1000, "Short line.", "短"}, {1000, 2000, longLine, "长句"}, {2000, 3000, "End.", "完"}});
  view.resize(400, 300);
  QTextEdit* edit = view.TextControl();
  for (const auto& [id, mode] : std::vector<std::pair<unsigned, std::string>>{
           {0, "script"}, {ID_SCRIPT_PARA, "para"}, {ID_SCRIPT_DOUBLE, "engchn"}, {ID_SCRIPT_SCRIPT, "script"}}) {
    if (id) {
      ASSERT_TRUE(view.OnCommand(id));
    }
    qmtest::ProcessEvents();
    int s = 0, l = 0;
    ASSERT_TRUE(view.GetLineRange(1, &s, &l)) << mode;
    const QTextBlock block = edit->document()->findBlock(s);
    // The long line takes several screen lines, and nothing lies beyond the right edge.
    EXPECT_GT(block.layout()->lineCount(), 1) << mode;
    EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0) << mode;
  }
}

// A pane opening or closing beside the reader changes its width and the lines wrap anew:
// the line under the pointer, or else the first line in view, stays where it was on screen.
TEST_F(ReaderView, TheLineReadStaysInPlaceWhenTheReaderNarrowsOrWidens) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back({i * 1000, i * 1000 + 900, "Line " + std::to_string(i) + " talks about words and more words", ""});
  Load(lines);
  Tick(0);  // following playback has taken line 0 and scrolls nowhere until the line changes
  QTextEdit* edit = view.TextControl();
  auto top = [&](int line) {
    QTextCursor c(edit->document());
    c.setPosition(edit->document()->findBlockByNumber(line).position());
    return edit->cursorRect(c).top();
  };
  auto global = [&](int line) {
    QTextCursor c(edit->document());
    c.setPosition(edit->document()->findBlockByNumber(line).position() + 2);
    return edit->viewport()->mapToGlobal(edit->cursorRect(c).center());
  };
  // Scrolled to line 150; the pointer elsewhere: the first line in view keeps its place.
  view.SetCursorProvider([] { return QPoint(-1000, -1000); });
  edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->value() + top(150));
  qmtest::ProcessEvents();
  const int first = top(150);
  view.resize(300, 400);
  qmtest::ProcessEvents();
  ASSERT_GT(edit->document()->findBlockByNumber(150).layout()->lineCount(), 1) << "the lines do not wrap anew";
  EXPECT_NEAR(top(150), first, 4);
  // The pointer on a line lower down: that line keeps its place as the reader widens.
  const QPoint pointer = global(155);
  view.SetCursorProvider([pointer] { return pointer; });
  const int under = top(155);
  view.resize(800, 400);
  qmtest::ProcessEvents();
  EXPECT_NEAR(top(155), under, 4);
  // A selection looked up from the menu, the pointer where the menu item was: the pane that
  // opens narrows the reader, and the selection keeps its place.
  struct PaneOpeningHost : FakeHost {
    QWidget* reader = nullptr;
    bool LookupWord(const std::string& word) override {
      reader->resize(300, 400);
      return FakeHost::LookupWord(word);
    }
  } opening;
  opening.reader = &view;
  view.SetHost(&opening);
  const int selected = edit->document()->findBlockByNumber(152).position();
  view.Select(selected, selected + 4);
  const int selectedTop = top(152);
  ASSERT_TRUE(view.OnCommand(ID_LOCAL_DICTIONARY));
  qmtest::ProcessEvents();
  EXPECT_EQ(opening.lookups, std::vector<std::string>{"Line"});
  EXPECT_NEAR(top(152), selectedTop, 4);
  view.SetHost(&host);
}

// After a width change Qt lays a long text out in steps, and until the last one its scroll
// range is an estimate from the part laid out. Long lines first and short ones further on
// make that estimate fall short of the place the line read has to scroll to: the line still
// keeps its place, right after the change and once the whole text is laid out.
TEST_F(ReaderView, TheLineReadStaysInPlaceWhileALongLessonIsLaidOutInSteps) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += " and more words";
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 500; ++i)
    lines.push_back({i * 1000, i * 1000 + 900, "Line " + std::to_string(i) + (i < 200 ? words : ""), ""});
  Load(lines);
  Tick(0);  // following playback has taken line 0 and scrolls nowhere until the line changes
  QTextEdit* edit = view.TextControl();
  QTextDocument* doc = edit->document();
  QScrollBar* bar = edit->verticalScrollBar();
  auto top = [&](int line) {
    QTextCursor c(doc);
    c.setPosition(doc->findBlockByNumber(line).position());
    return edit->cursorRect(c).top();
  };
  // Laid out to the end, and the scroll range taken from the whole text.
  auto settled = [&] {
    return doc->lastBlock().layout()->lineCount() > 0 &&
           bar->maximum() == qRound(doc->documentLayout()->documentSize().height()) - edit->viewport()->height();
  };
  view.SetCursorProvider([] { return QPoint(-1000, -1000); });
  ASSERT_TRUE(qmtest::RunUntil(settled, 10000));
  bar->setValue(bar->value() + top(450));
  const int first = top(450);
  ASSERT_LT(first, 4) << "line 450 is not the first line in view";
  view.resize(300, 400);
  EXPECT_NEAR(top(450), first, 4) << "right after the change";
  ASSERT_TRUE(qmtest::RunUntil(settled, 10000));
  EXPECT_NEAR(top(450), first, 4) << "once the text is laid out";
}

TEST_F(ReaderView, ParaLayoutBreaksBeforeCapitalsAndHasNoFixedCapacity) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 2100; ++i) {
    std::string text = (i == 20 || i == 21 ? "and so on " : "Line ") + std::to_string(i);
    if (i == 5) text = "inner\nbreak " + text;
    lines.push_back({i * 1000, i * 1000 + 900, text, ""});
  }
  Load(lines);
  ASSERT_TRUE(view.OnCommand(ID_SCRIPT_PARA));
  ASSERT_EQ(theApp.m_nLineShift.size(), 2100u);
  // Lines 0-21 form the first paragraph (lines 20 and 21 start with "a"); line 22 opens
  // the next.
  EXPECT_EQ(theApp.m_nLineShift[0], 4);
  EXPECT_EQ(theApp.m_nLineShift[21], 4);
  EXPECT_EQ(theApp.m_nLineShift[22], 9);
  EXPECT_EQ(RangeText(5), QStringLiteral("inner break Line 5 "));
  EXPECT_EQ(RangeText(2099), QStringLiteral("Line 2099 "));
  EXPECT_TRUE(DocText().startsWith(QStringLiteral("    Line 0 Line 1 ")));
}

// A lesson whose lines start with no capital (Japanese, or a file made to hold the window)
// is still cut into paragraphs Qt can lay out quickly.
TEST(ReaderText, ParaLayoutKeepsEveryParagraphWithinItsLongest) {
  const std::vector<std::string> foreign(3000, std::string(999, 'w') + "\n");
  const reader::LayoutText layout = reader::BuildLayout("para", foreign, {}, 3000);
  qsizetype longest = 0;
  for (const QString& paragraph : layout.text.split(QLatin1Char('\n'))) longest = std::max(longest, paragraph.size());
  EXPECT_LE(longest, reader::kLongestParagraph);
  EXPECT_GT(layout.text.count(QLatin1Char('\n')), 1);
  // Every line still shows whole, where its range says.
  const int cut = reader::kLongestParagraph / 1000;  // about where the first paragraph ends
  for (int i : {0, cut - 1, cut, cut + 1, 2999})
    EXPECT_EQ(layout.text.mid(layout.start[i], 999), QString(999, QLatin1Char('w'))) << i;
}

TEST_F(ReaderView, FollowSelectsTheLineUnderThePlayerTime) {
  theApp.m_strSkipBlank.clear();
  Load(readertest::Lesson());
  struct Case {
    int time;
    int line;
  };
  // Before the first line nothing is selected; gaps and the end keep the last line.
  const Case cases[] = {{500, 0}, {1000, 0}, {3000, 0}, {3500, 0}, {4000, 1}, {7000, 2}, {9200, 2},
                        {9500, 3}, {14500, 4}, {20000, 4}, {6000, 1}};
  for (const Case& c : cases) {
    Tick(c.time);
    EXPECT_EQ(theApp.m_nCurrentLine, c.line) << c.time;
  }
  // The playing line is selected up to its line break.
  EXPECT_EQ(QString::fromStdString(view.SelectedText()), RangeText(1).chopped(1));
  // The strip shows the playing line's translation.
  EXPECT_FALSE(view.ChineseStrip()->isHidden());
  EXPECT_EQ(view.ChineseStrip()->StripText(), "我爱猫和狗");
  Tick(7500);  // line 2 has no translation
  EXPECT_TRUE(view.ChineseStrip()->isHidden());
}

// Following a long lesson must not lay out the whole document: re-selecting the line that is
// already selected does nothing, and selecting a line measures that line only. Qt lays out a
// block only when something needs it, so the last block stays without lines.
TEST_F(ReaderView, FollowOnALongLessonLaysOutOnlyWhatItShows) {
  theApp.m_strSkipBlank.clear();
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back({i * 1000, i * 1000 + 900, "Line number " + std::to_string(i), ""});
  Load(lines);
  QTextDocument* doc = view.TextControl()->document();
  for (int t : {100, 200, 300, 1100, 1200, 2100}) Tick(t);
  EXPECT_EQ(theApp.m_nCurrentLine, 2);
  EXPECT_EQ(view.SelectedText(), "Line number 2");
  EXPECT_EQ(doc->lastBlock().layout()->lineCount(), 0) << "the whole document was laid out";
}

TEST_F(ReaderView, FollowDoesNothingWhilePausedOrBeforeTheFirstLine) {
  Load(readertest::Lesson());
  theApp.m_strSkipBlank.clear();
  theApp.m_strPlayState = "OnPause";
  Tick(4500);
  EXPECT_EQ(theApp.m_nCurrentLine, 0);
  theApp.m_strPlayState = "OnPlay";
  Tick(200);
  EXPECT_EQ(view.SelectionStart(), view.SelectionEnd());  // no line holds 200 ms
}

TEST_F(ReaderView, SkipRulesSeekOverLongGapsOnly) {
  struct Case {
    std::vector<readertest::Line> lines;
    int offset, current, time;
    std::vector<int> seeks;
  };
  const std::vector<Case> cases = {
      {{{1000, 3000, "One", ""}, {9000, 11000, "Two", ""}}, 0, 0, 3500, {8000}},
      {{{1000, 3000, "One", ""}, {5000, 7000, "Two", ""}}, 0, 0, 3500, {}},
      {{{1000, 3000, "One", ""}, {9000, 11000, "Two", ""}}, 2000, 0, 4000, {}},      // still in line 0
      {{{1000, 3000, "One", ""}, {9000, 11000, "Two", ""}}, 2000, 0, 5500, {10000}},
      {{{700000, 701000, "Late", ""}}, 0, 0, 0, {}},                                 // gap too long
      {{{5000, 6000, "Start", ""}}, 0, 0, 0, {4000}},                                // skip at the start
      {{{1000, 3000, "One", ""}, {9000, 11000, "Two", ""}}, 0, -1, 3500, {}},        // no line yet
      {{{1000, 3000, "One", ""}, {9000, 11000, "Two", ""}}, 0, 1, 20000, {}},        // after the last
  };
  for (const Case& c : cases) {
    readertest::ResetReaderState();
    theApp.m_strSkipBlank = "true";
    host.seeks.clear();
    Load(c.lines);
    theApp.m_nSubtitleOffset = c.offset;
    theApp.m_nCurrentLine = c.current;
    Tick(c.time);
    EXPECT_EQ(host.seeks, c.seeks) << "time " << c.time << " current " << c.current;
  }
}

TEST_F(ReaderView, ClickToReadPlaysTheClickedLineAndPausesAtItsEnd) {
  Load(readertest::Lesson());
  ASSERT_TRUE(view.OnCommand(ID_CLICKMODE));
  ASSERT_EQ(theApp.m_strClickRead, "true");
  // Point at the last line ([12000, 14500]).
  int s = 0, l = 0;
  ASSERT_TRUE(view.GetLineRange(4, &s, &l));
  QTextCursor c(view.TextControl()->document());
  c.setPosition(s + 3);
  const QPoint p = view.TextControl()->cursorRect(c).center();
  view.OnMouseMove(p);
  EXPECT_EQ(view.m_nClickedLine, 4);
  EXPECT_EQ(view.SelectionStart(), s);
  view.OnLeftButtonUp();
  EXPECT_EQ(host.seeks.back(), 11750);
  EXPECT_EQ(theApp.m_nCurrentLine, 3);
  EXPECT_TRUE(view.IsTimerRunning(400));
  host.time = 14400;
  view.OnTimer(400);
  EXPECT_EQ(host.state, 3);
  host.time = 14520;
  view.OnTimer(400);
  EXPECT_EQ(host.state, 4);
  EXPECT_FALSE(view.IsTimerRunning(400));
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  // The follow step moves onto the clicked line.
  Tick(14400);
  EXPECT_EQ(theApp.m_nCurrentLine, 4);
}

TEST_F(ReaderView, ClickOnTheFirstLineSeeksNoEarlierThanZeroAndFollowsSafely) {
  Load({{100, 2000, "First line here", ""}, {5000, 6000, "Second line", ""}});
  theApp.m_strSkipBlank = "true";
  view.OnCommand(ID_CLICKMODE);
  view.m_nClickedLine = 0;
  view.OnLeftButtonUp();
  EXPECT_EQ(host.seeks.back(), 0);
  EXPECT_EQ(theApp.m_nCurrentLine, -1);
  host.seeks.clear();
  Tick(50);  // before line 0: no line -1 is read, nothing is sought
  EXPECT_TRUE(host.seeks.empty());
  Tick(500);
  EXPECT_EQ(theApp.m_nCurrentLine, 0);
}

TEST_F(ReaderView, RepeatLoopsOverTheSelectedLines) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 8; ++i) lines.push_back({i * 3000 + 1000, i * 3000 + 3000, "Sentence " + std::to_string(i), ""});
  theApp.m_strSkipBlank.clear();
  Load(lines);
  int s3 = 0, l3 = 0, s5 = 0, l5 = 0;
  ASSERT_TRUE(view.GetLineRange(3, &s3, &l3));
  ASSERT_TRUE(view.GetLineRange(5, &s5, &l5));
  view.Select(s3 + 2, s5 + 4);
  ASSERT_TRUE(view.OnCommand(ID_REPEAT_2TIMES));
  EXPECT_EQ(theApp.m_nRepeatCount, 2);
  EXPECT_EQ(view.m_nRepeatFirstLine, 3);
  EXPECT_EQ(view.m_nRepeatLastLine, 5);
  EXPECT_EQ(theApp.m_nRepeatStartTime, 10000 - 250);
  EXPECT_EQ(theApp.m_nRepeatEndTime, 18000 + 250);
  EXPECT_EQ(host.seeks.back(), 10000);
  EXPECT_TRUE(host.Called("FramePause") && host.Called("FramePlay"));
  EXPECT_EQ(view.m_nRepeatHlStart, s3);
  EXPECT_EQ(view.m_nRepeatHlEnd, s5 + l5);
  EXPECT_TRUE(view.m_bRangeHighlighted);
  // Twice more from 250 ms before line 3, then on into line 6 without the highlight.
  for (int round = 0; round < 2; ++round) {
    Tick(18300);
    EXPECT_EQ(host.seeks.back(), 9750);
  }
  EXPECT_EQ(theApp.m_nRepeatCount, 0);
  Tick(19500);
  EXPECT_EQ(theApp.m_nCurrentLine, 6);
  EXPECT_FALSE(view.m_bRangeHighlighted);

  // From a paused lesson: sought and played at once, with no pause (a toggle of the engine's)
  // on the way.
  host.FramePause();
  host.calls.clear();
  view.Select(s3 + 2, s5 + 4);
  ASSERT_TRUE(view.OnCommand(ID_REPEAT_2TIMES));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"seek 10000", "FramePlay"}));
  EXPECT_EQ(host.state, 3);
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
}

// A repeat from a pause takes playback over: a line's stop still pending (click-to-read's,
// paused by the learner before the line ended, its timer waiting for the lesson to play) does
// not pause the repeated lines once the engine reports their place.
TEST_F(ReaderView, ARepeatFromAPauseIsNotStoppedByAnEarlierLinesStop) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 8; ++i) lines.push_back({i * 3000 + 1000, i * 3000 + 3000, "Sentence " + std::to_string(i), ""});
  theApp.m_strSkipBlank.clear();
  Load(lines);
  ASSERT_TRUE(view.OnCommand(ID_CLICKMODE));
  view.m_nClickedLine = 1;  // [4000, 6000]
  view.OnLeftButtonUp();
  ASSERT_TRUE(view.IsTimerRunning(400));
  host.time = 4500;
  host.FramePause();
  view.OnTimer(400);  // the lesson does not play: the stop waits
  int s3 = 0, l3 = 0;
  ASSERT_TRUE(view.GetLineRange(3, &s3, &l3));
  view.Select(s3 + 1, s3 + l3 - 1);
  host.calls.clear();
  ASSERT_TRUE(view.OnCommand(ID_REPEAT_2TIMES));
  ASSERT_EQ(host.calls, (std::vector<std::string>{"seek 10000", "FramePlay"}));
  // The engine reports line 3's place; the stop's timer, if still set, ticks again.
  host.time = 10100;
  if (view.IsTimerRunning(400) || view.IsTimerSuspended(400)) view.OnTimer(400);
  Tick(10100);
  EXPECT_FALSE(host.Called("pause"));
  EXPECT_EQ(host.state, 3);
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(theApp.m_nRepeatCount, 2);
}

TEST_F(ReaderView, RepeatWithoutALineUnderTheSelectionStartsNoLoop) {
  Load(readertest::Lesson());
  view.Select(DocText().size(), DocText().size());  // past the last line
  host.seeks.clear();
  view.OnCommand(ID_REPEAT_4TIMES);
  EXPECT_EQ(theApp.m_nRepeatCount, 0);
  EXPECT_TRUE(host.seeks.empty());
  EXPECT_TRUE(view.IsTimerRunning(300));  // following goes on
}

TEST_F(ReaderView, BoldResumesOnlyWhatItPaused) {
  Load(readertest::Lesson());
  // Playing: the command pauses, and its timer resumes.
  view.OnCommand(ID_FONT_BOLD);
  EXPECT_EQ(theApp.m_strPlayState, "OnPause");
  view.OnTimer(800);
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  EXPECT_EQ(view.SelectionStart(), 0);
  // Paused by the learner: it stays paused.
  host.calls.clear();
  theApp.m_strPlayState = "OnPause";
  view.OnCommand(ID_FONT_ITALIC);
  view.OnTimer(900);
  EXPECT_EQ(theApp.m_strPlayState, "OnPause");
  EXPECT_FALSE(host.Called("FramePlay"));
  QTextCursor c(view.TextControl()->document());
  c.setPosition(3);
  EXPECT_TRUE(c.charFormat().fontItalic());
}

TEST_F(ReaderView, AutomaticTextColourUsesThePaletteColour) {
  Load(readertest::Lesson());
  const QColor before = view.TextControl()->palette().color(QPalette::Text);
  EXPECT_EQ(before, QColor(0xFF, 0xFB, 0xF0));
  host.ribbonColor = reader::kAutomaticColor;
  view.OnCommand(ID_FONT_COLOR);
  EXPECT_EQ(theApp.m_crText, reader::kAutomaticColor);
  EXPECT_EQ(view.TextControl()->palette().color(QPalette::Text), QWidget().palette().color(QPalette::Text));
  EXPECT_TRUE(host.Called("ApplyTreeColors"));
}

TEST_F(ReaderView, FontSizeBoxRefusesSizesOutOfRange) {
  Load(readertest::Lesson());
  struct Case {
    const char* text;
    bool accepted;
    int points;
  };
  for (const Case& c : {Case{" 10.5 ", true, 10}, Case{"12pt", false, 0}, Case{"0.5", false, 0},
                        Case{"1638", true, 1638}, Case{"1638.5", false, 0}, Case{"nan", false, 0},
                        Case{"inf", false, 0}}) {
    theApp.m_nFontSize = 12;
    theApp.m_strMsgText.clear();
    host.ribbonText = c.text;
    view.OnCommand(ID_FONT_FONTSIZE);
    EXPECT_EQ(theApp.m_strMsgText.empty(), c.accepted) << c.text;
    EXPECT_EQ(theApp.m_nFontSize, c.accepted ? c.points : 12) << c.text;
  }
  EXPECT_EQ(reader::FormatFontSize(210), "10.5");
  EXPECT_EQ(reader::FormatFontSize(240), "12");
}

TEST_F(ReaderView, PreviewPrintsTheWholeTextAndTheMenuKeyOpensTheMenu) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < 150; ++i) lines.push_back({i * 1000, i * 1000 + 900, "Printed line " + std::to_string(i), ""});
  Load(lines);
  // Looks at the preview once it is up, then closes it.
  QString dialogClass;
  int pages = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    dialogClass = QString::fromUtf8(modal->metaObject()->className());
    if (auto* preview = modal->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    modal->close();
  });
  watch.start(20);
  ASSERT_TRUE(view.OnCommand(ID_FILE_PRINT_PREVIEW));
  watch.stop();
  EXPECT_EQ(dialogClass, QStringLiteral("QPrintPreviewDialog"));
  EXPECT_GT(pages, 1);  // every line, not only the visible page
  bool enabled = false, checked = true;
  ASSERT_TRUE(view.OnUpdateCommand(ID_FILE_PRINT, enabled, checked));
  EXPECT_TRUE(enabled);

  // The context-menu key opens menu 119 where the caret is; a right press does not.
  QTextEdit* edit = view.TextControl();
  const QPoint caret = edit->cursorRect().center();
  QContextMenuEvent mouse(QContextMenuEvent::Mouse, caret, edit->viewport()->mapToGlobal(caret));
  QApplication::sendEvent(edit->viewport(), &mouse);
  EXPECT_EQ(view.findChild<QMenu*>(), nullptr);
  QContextMenuEvent key(QContextMenuEvent::Keyboard, caret, edit->mapToGlobal(caret));
  QApplication::sendEvent(edit, &key);
  QMenu* menu = view.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->title(), QStringLiteral("编辑"));
  menu->hide();
}

TEST_F(ReaderView, LoadShowsWhatTheSubtitleReadersRead) {
  const std::string dir = qmtest::MakeTempDir("reader-load");
  theApp.m_strLanguageCode = "0000";
  std::string srt;
  const auto lesson = readertest::Lesson();
  for (std::size_t i = 0; i < lesson.size(); ++i) {
    char times[64];
    std::snprintf(times, sizeof times, "00:00:%02d,000 --> 00:00:%02d,500\n", static_cast<int>(i * 3 + 1),
                  static_cast<int>(i * 3 + 2));
    srt += std::to_string(i + 1) + "\n" + times + lesson[i].foreign + "\n\n";
  }
  qmtest::WriteFile(dir + "talk.srt", srt);
  view.LoadSubtitles(dir + "talk.srt");
  ASSERT_EQ(theApp.m_nLineCount, 5);
  EXPECT_EQ(theApp.m_strSubtitlesLoaded, "true");
  EXPECT_EQ(theApp.m_strLatinText, "true");
  EXPECT_TRUE(view.IsTimerRunning(5000));
  QTextDocument* doc = view.TextControl()->document();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(doc->findBlockByNumber(i).text(), reader::DisplayLine(theApp.m_arrForeignLines[i])) << i;
    EXPECT_EQ(theApp.m_aLines[i].fgnstartpos, doc->findBlockByNumber(i).position()) << i;
  }
  // A file no reader takes keeps everything; a file with nothing usable says so.
  const QString before = DocText();
  view.LoadSubtitles(dir + "talk.avi");
  EXPECT_EQ(DocText(), before);
  qmtest::WriteFile(dir + "empty.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n");
  view.LoadSubtitles(dir + "empty.srt");
  EXPECT_EQ(DocText(), QStringLiteral("No Subtitle!"));
  int s = 0, l = 0;
  EXPECT_FALSE(view.GetLineRange(0, &s, &l));
}

// A lesson refused (past the caps, too large, damaged, unreadable) leaves the reader as a
// media without subtitles does: "No Subtitle!" in place of the lesson shown before, nothing
// of that lesson to follow, mark, repeat or look up, no Chinese line in the strip and no
// overlay for the player, and the blank database as the data file. Each says why.
TEST_F(ReaderView, ARefusedLessonLeavesNothingOfTheLessonBefore) {
  const std::string dir = qmtest::MakeTempDir("reader-refused");
  CQuillmereApp& a = theApp;
  a.m_strLanguageCode = "0000";
  a.m_strBlankScript = dir + "Blank.script";
  a.m_strAssTemplateBoth = dir + "Script/Both.ass";
  a.m_strAssTemplateEng = dir + "Script/Eng.ass";
  a.m_strAssTemplateChn = dir + "Script/Chn.ass";
  auto cues = [](int count, const std::string& first) {
    std::string srt;
    for (int i = 0; i < count; ++i) {
      char times[64];
      std::snprintf(times, sizeof times, "00:%02d:%02d,000 --> 00:%02d:%02d,900\n", i / 60 % 60, i % 60, i / 60 % 60,
                    i % 60);
      srt += std::to_string(i + 1) + "\n" + times + (i == 0 ? first : "Line " + std::to_string(i)) + "\n中文翻译\n\n";
    }
    return srt;
  };
  // The lesson before is a course database: only its text is marked.
  std::vector<subtest::Row> rows;
  const char* texts[] = {"Hello there, my friend.", "Line 1", "Line 2", "Line 3", "Line 4"};
  for (long long i = 0; i < 5; ++i) rows.push_back({i + 1, i * 1000, i * 1000 + 900, texts[i], "中文翻译"});
  subtest::MakeCourse(dir + "before.script", rows);
  const struct Case {
    const char* name;
    std::function<std::string()> make;  // the refused file's path
    const char* message;
  } cases[] = {
      {"a text file past the line cap",
       [&] {
         qmtest::WriteFile(dir + "lines.srt", cues(subtitles::kMaxLessonLines + 1, "A first line"));
         return dir + "lines.srt";
       },
       subtitles::kLessonTooLongText},
      {"a line past its cap",
       [&] {
         qmtest::WriteFile(dir + "line.srt", cues(2, std::string(subtitles::kMaxLessonLineBytes + 1, 'w')));
         return dir + "line.srt";
       },
       subtitles::kLessonTooLargeText},
      {"a text file past the file cap",
       [&] {
         qmtest::WriteFile(dir + "huge.srt", cues(2, "A real first line"));
         EXPECT_EQ(truncate((dir + "huge.srt").c_str(), static_cast<off_t>(subtitles::kMaxSubtitleFileBytes + 1)), 0);
         return dir + "huge.srt";
       },
       "字幕文件太大，无法读取！"},
      {"a text file that cannot be read",
       [&] {
         platform::MakeDirectories(dir + "folder.srt/");
         return dir + "folder.srt";
       },
       "打开字幕文件失败！"},
      {"a damaged course database",
       [&] {
         qmtest::WriteFile(dir + "damaged.script", std::string("SQLite format 3\0", 16) + std::string(4000, 'x'));
         return dir + "damaged.script";
       },
       "打开播放数据文件失败!"},
      {"a course database past the line cap",
       [&] {
         qmtest::MakeDatabase(dir + "lines.script",
                              "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, "
                              "chnstartpos, chntxtlen, fgntxt, chntxt);"
                              "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'Line', '行' from "
                              "(with recursive c(x) as (select 1 union all select x + 1 from c limit 100001) "
                              "select x from c);");
         return dir + "lines.script";
       },
       subtitles::kLessonTooLongText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refused = c.make();
    // The lesson before: followed, its line in the strip, a word marked, a repeat running,
    // its overlay written.
    a.m_bSubtitlesLoaded = 1;
    view.LoadSubtitles(dir + "before.script");
    ASSERT_EQ(a.m_nLineCount, 5);
    view.StartFollowing();
    Tick(1100);
    ASSERT_EQ(view.SelectedText(), "Line 1");
    ASSERT_EQ(view.ChineseStrip()->StripText(), "中文翻译");
    view.m_bPhraseMarks = 1;
    view.MarkWordForms("Hello:0:0");
    ASSERT_EQ(view.m_aMarkStart.size(), 1u);
    view.OnCommand(ID_REPEAT_2TIMES);
    ASSERT_EQ(a.m_nRepeatCount, 2);
    ASSERT_TRUE(qmtest::WriteOverlay());
    const std::string overlay = a.m_strAssFileBoth;

    a.m_strMsgText.clear();
    view.LoadSubtitles(refused);
    view.StartFollowing();  // as the frame does after every load
    EXPECT_EQ(a.m_strMsgText, c.message);
    EXPECT_EQ(DocText(), QStringLiteral("No Subtitle!"));
    EXPECT_EQ(a.m_nLineCount, 0);
    EXPECT_TRUE(a.m_arrForeignLines.empty() && a.m_arrChineseLines.empty() && a.m_aLines.empty());
    EXPECT_EQ(a.m_strDataFile, a.m_strBlankScript);
    EXPECT_EQ(a.m_bSubtitlesLoaded, 0);
    int s = 0, l = 0;
    EXPECT_FALSE(view.GetLineRange(0, &s, &l));
    EXPECT_TRUE(view.m_arrMarkedLines.empty() && view.m_arrMarkWords.empty() && view.m_aMarkStart.empty());
    EXPECT_TRUE(view.ChineseStrip()->isHidden());
    EXPECT_EQ(view.ChineseStrip()->StripText(), "");
    EXPECT_EQ(a.m_nRepeatCount, 0);
    EXPECT_TRUE(a.m_strAssFileBoth.empty());
    EXPECT_TRUE(qmtest::WaitFor([&] { return !platform::FileExists(overlay); }));  // removed on the worker
    // Following selects nothing; a repeat of the whole text finds no line to loop over.
    const std::size_t seeks = host.seeks.size();
    Tick(3100);
    EXPECT_EQ(view.SelectedText(), "");
    view.Select(0, static_cast<int>(DocText().size()));
    view.OnCommand(ID_REPEAT_2TIMES);
    EXPECT_EQ(a.m_nRepeatCount, 0);
    EXPECT_EQ(host.seeks.size(), seeks);
    bool enabled = true, checked = false;
    view.OnUpdateCommand(ID_MARK_WORDS, enabled, checked);
    EXPECT_FALSE(enabled);
  }
}

TEST_F(ReaderView, RendersInTheLearnersColoursWithTheStrip) {
  Load(readertest::Lesson());
  view.show();
  Tick(4500);
  ASSERT_FALSE(view.ChineseStrip()->isHidden());
  const QImage shot = view.grab().toImage();
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/reader.png");
  // Dark grey page, orange strip at the bottom.
  EXPECT_EQ(shot.pixelColor(shot.width() - 30, 200).rgb(), QColor(0x53, 0x53, 0x53).rgb());
  EXPECT_EQ(shot.pixelColor(shot.width() - 30, shot.height() - 5).rgb(), QColor(0xFF, 0x99, 0x12).rgb());
  // The bilingual layout keeps the playing pair selected after the rebuild.
  view.OnCommand(ID_SCRIPT_DOUBLE);
  int s = 0, l = 0;
  ASSERT_TRUE(view.GetLineRange(1, &s, &l));
  EXPECT_EQ(view.SelectionStart(), s);
  EXPECT_EQ(view.SelectionEnd(), s + l - 1);  // up to the pair's last line break
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    view.grab().toImage().save(QString::fromUtf8(dir) + "/reader-engchn.png");
}

}  // namespace

// Times clamped from a damaged file sit at the ends of the 32-bit range; the offset must not
// wrap them round to the other end.
TEST(ReaderText, FindLineAtKeepsExtremeTimesInRange) {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();
  std::vector<SubtitleLine> lines(2);
  lines[0].starttime = kMin;
  lines[0].endtime = 1000;
  lines[1].starttime = 2000;
  lines[1].endtime = kMax;
  EXPECT_EQ(reader::FindLineAt(lines, 2, 5000, kMax), 1);
  EXPECT_EQ(reader::FindLineAt(lines, 2, 5000, 6500), 2);  // in the gap
  EXPECT_EQ(reader::FindLineAt(lines, 2, -5000, kMin), 0);
  EXPECT_EQ(reader::FindLineAt(lines, 2, -5000, kMax - 5000), 1);
}

// A hit that is no whole word, like a whole one, moves the next search one character past
// its end, as the document's own find does.
TEST(ReaderText, WholeWordPositionsGoOnPastEachHit) {
  struct Case {
    const char* text;
    const char* word;
    int from;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {"Dog, the dog dogs DOG", "dog", 0, {0, 9, 18}},
      {"ba-a-a a-a", "a-a", 0, {7}},  // not 3: the search goes on after the part-word hit at 1
      {"aa aa", "aa", 1, {3}},
      {"hotdog", "dog", 0, {}},
      {"any", "", 0, {}},
      {"Café, CAFÉ café2 x café", "café", 1, {6, 19}},
      {"a dog 猫dog dog猫 dog", "DOG", 0, {2, 16}},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString word = QString::fromUtf8(c.word);
    EXPECT_EQ(reader::WholeWordPositions(text, word, c.from), c.positions) << c.text << " / " << c.word;
    // The index of the text's words finds the same, for words with and without a hyphen.
    EXPECT_EQ(reader::WholeWordIndex(text, c.from).Positions(word), c.positions) << c.text << " / " << c.word;
  }
}

// Lessons of hostile shape within the lesson caps: a lesson at the line cap followed, a line
// that is one 100,000-letter word, tens of thousands of marks on one line. Each shows, follows
// and marks within a bound many times what it takes (the figures are rows of
// bench/reader_bench.cpp), and what the learner sees stays right: the marks where the lists
// say, the text and its positions as the line table has them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "common/ui_gaps.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/kept_layout.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/shown_text.h"

namespace {

double ThreadCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

class ReaderShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    theApp.m_strLanguageCode = "0000";
    theApp.m_strSkipBlank.clear();
    dir = qmtest::MakeTempDir("shapes");
    view.resize(1000, 700);
    view.SetHost(&host);
    view.show();
    // The dictionary pane's room, kept as a band as the frame keeps it while the pane is hidden.
    Edit()->SetBand(300);
    qmtest::ProcessEvents();
  }
  AnchoredTextEdit* Edit() { return static_cast<AnchoredTextEdit*>(view.TextControl()); }
  QTextDocument* Doc() { return view.TextControl()->document(); }
  bool LaidOut() { return Doc()->lastBlock().layout()->lineCount() > 0; }
  bool Marked(int p, COLORREF colour) {
    QTextCursor c(Doc());
    c.setPosition(p + 1);  // the format of the character before the cursor
    return c.charFormat().background().color() == reader::ToQColor(colour, Qt::black);
  }
  // Runs the event loop for `ms` while the player's time runs on from `from`, the player
  // saying so when it leaves the span the reader watches.
  void Play(int from, int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] { host.MoveTo(from + static_cast<int>(clock.elapsed())); });
    player.start(20);
    qmtest::ProcessEvents(ms);
  }

  readertest::FakeHost host;
  CQuillmereView view;
  std::string dir;
};

// A lesson at the line cap, loaded and followed from its first line for two seconds, time
// and again: it loads well within the bound, Qt lays it out in steps to its end, and then
// following it costs next to nothing (once, the layout never ended and held the window).
TEST_F(ReaderShapes, ALessonAtTheLineCapIsFollowedAtLittleCostEveryTime) {
  const std::string srt = dir + "lecture.srt";
  readertest::WriteLongLecture(srt, subtitles::kMaxLessonLines);
  const int scale = qmtest::TimeScale();
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer load;
    load.start();
    view.LoadSubtitles(srt);
    view.StartFollowing();
    ASSERT_EQ(theApp.m_nLineCount, subtitles::kMaxLessonLines);
    EXPECT_LT(load.elapsed(), 30000 * scale) << "run " << run;
    Play(0, 2000);
    ASSERT_TRUE(qmtest::RunUntil([&] { return LaidOut(); }, 60000)) << "run " << run << ": the layout never ended";
    // Laid out: a second of following takes a small share of the thread's time.
    const double before = ThreadCpuSeconds();
    Play(2000, 1000);
    EXPECT_LT(ThreadCpuSeconds() - before, 0.5 * scale) << "run " << run;
    EXPECT_EQ(view.SelectedText(), "This is line number 1 of a long lecture.") << "run " << run;
  }
}

// Qt cannot lay out a text taller than about 2^23 pixels: its layout step then never ends.
// A lesson at the line cap comes near that wrapped at a hundred pixels, the width a reader
// never shown has, or what a band as wide as the reader leaves; in the bilingual view at 48
// points (two blocks a line) its lines alone are twice that tall, however wide it wraps.
// Loaded into any of them, it is laid out to its end, and shown it is no taller than that limit.
TEST_F(ReaderShapes, ALessonAtTheLineCapIsLaidOutToItsEndHoweverNarrowTheReader) {
  std::vector<readertest::Line> lines;
  for (int i = 0; i < subtitles::kMaxLessonLines; ++i)
    lines.push_back({i * 2000, i * 2000 + 1900, "This is line number " + std::to_string(i) + " of a long lecture.",
                     "这是长讲座的第" + std::to_string(i) + "行。"});
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "a band as wide as the reader" : "a reader never shown");
    CQuillmereView reader;
    reader.resize(400, 600);
    reader.SetHost(&host);
    if (shown) reader.show();
    auto* edit = static_cast<AnchoredTextEdit*>(reader.TextControl());
    edit->SetBand(1000);
    qmtest::ProcessEvents();
    readertest::ShowLesson(reader, lines);
    QTextDocument* doc = edit->document();
    ASSERT_TRUE(qmtest::RunUntil([&] { return doc->lastBlock().layout()->lineCount() > 0; }, 60000))
        << "the layout never ended";
    const QTextBlock last = doc->lastBlock();
    EXPECT_LT(last.layout()->position().y() + last.layout()->boundingRect().height(), 1 << 23);
  }
  SCOPED_TRACE("the bilingual view at 48 points");
  theApp.m_nFontSize = 48;
  CDoubleLangFormView bilingual;
  bilingual.resize(400, 600);
  bilingual.show();
  bilingual.FillBilingualText();
  QTextDocument* doc = bilingual.TextControl()->document();
  ASSERT_EQ(doc->blockCount(), 2 * subtitles::kMaxLessonLines + 1);
  ASSERT_TRUE(qmtest::RunUntil([&] { return doc->lastBlock().layout()->lineCount() > 0; }, 60000))
      << "the layout never ended";
  const QTextBlock last = doc->lastBlock();
  EXPECT_LT(last.layout()->position().y() + last.layout()->boundingRect().height(), 1 << 23);
}

// Each shape shows and takes every marking command, on and off again, within the bound; the
// marks stand at the first and the last place the lists give, the line is shown as stored
// (a line that cannot be broken at a space is broken anywhere; a line longer than a block is
// cut into blocks, at spaces where it has them) and the line table's positions are where the
// layout put it.
TEST_F(ReaderShapes, HostileLinesShowAndTakeMarksInBoundedTime) {
  struct Shape {
    const char* name;
    int groups;
    int letters;
    bool oneWord;  // line 1 is a single word of 100,000 letters instead
  };
  const Shape shapes[] = {{"a 100,000-letter word", 2, 2, true},
                          {"a 50 KB line of 8,333 words", 8333, 5, false},
                          {"100,000 words on one line", subtitles::kMaxListGroups, 2, false}};
  const int bound = 20000 * qmtest::TimeScale();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<readertest::Line> lines = readertest::MarkedLesson(dir + shape.name + "-", shape.groups, shape.letters);
    if (shape.oneWord) lines[1].foreign = std::string(100000, 'w');
    QElapsedTimer t;
    t.start();
    readertest::ShowLesson(view, lines);
    view.StartFollowing();
    int start = 0, length = 0;
    ASSERT_TRUE(view.GetLineRange(1, &start, &length));
    QTextCursor end(Doc());
    end.setPosition(start + length - 1);
    view.TextControl()->cursorRect(end);  // laid out to the end of the line
    qmtest::ProcessEvents();
    EXPECT_LT(t.elapsed(), bound) << "show";
    EXPECT_EQ(start, Doc()->findBlockByNumber(1).position());
    EXPECT_EQ(theApp.m_aLines[1].fgnstartpos, start);
    EXPECT_EQ(theApp.m_aLines[1].fgntxtlen, length);
    const QString stored = QString::fromStdString(lines[1].foreign);
    QString shown = readertest::RawRange(Doc(), start, length - 1);
    if (!shape.oneWord) shown.replace(QChar::ParagraphSeparator, QLatin1Char(' '));  // cut at spaces only
    readertest::ShownLine as(Edit()->font());
    qsizetype circles = 0;
    EXPECT_EQ(as.FirstWrong(stored, shown, &circles), -1);
    EXPECT_LE(readertest::LongestBlock(Doc()), reader::kLongestBlock);
    for (QTextBlock block = Doc()->findBlock(start); block.isValid() && block.position() < start + length;
         block = block.next())
      for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), Edit()->WrapWidth()) << "screen line " << i;
    const int last = static_cast<int>((shape.groups - 1) * (shape.letters + 1));
    for (const auto& [command, colour] : {std::pair{ID_MARK_PHRASES, reader::kSeaGreen},
                                          {ID_MARK_WORDS, reader::kSeaGreen},
                                          {ID_MARKLIST_MYWORD, reader::kDarkOrange}}) {
      t.restart();
      ASSERT_TRUE(view.OnCommand(command));
      qmtest::ProcessEvents();
      EXPECT_LT(t.elapsed(), bound) << "marking " << command;
      if (!shape.oneWord) {
        EXPECT_TRUE(Marked(start, colour)) << command;
        EXPECT_TRUE(Marked(start + last + shape.letters - 1, colour)) << command;
        EXPECT_FALSE(Marked(start + last + shape.letters, colour)) << command;
      }
      t.restart();
      ASSERT_TRUE(view.OnCommand(command));  // off again
      qmtest::ProcessEvents();
      EXPECT_LT(t.elapsed(), bound) << "unmarking " << command;
      EXPECT_FALSE(Marked(start, colour)) << command;
    }
  }
}

// A line at the line cap of each costly shape in turn (readertest::HostileRuns), loaded as a
// lesson is, with the line as its own translation (and the first also from a .srt, as a learner
// brings one), then shown in the bilingual view: each view lays it out to its end within the
// bound, the window is never held long on the way (once, a line of no break opportunity held
// the reader for minutes, and a line and translation of line separators the bilingual view for
// good), a text Qt cannot break wraps anywhere, and the line is shown one character for one, at
// the positions the line table has (a break inside it as a space, a mark past a long run of them
// as a dotted circle, a character no font has as a box), in blocks no longer than the limit.
TEST_F(ReaderShapes, LinesAtTheCapShowInEveryViewWithoutHoldingTheWindow) {
  const int scale = qmtest::TimeScale();
  // As the reader shows a stored line: one character for one, without a break but the ends of
  // the blocks it is cut into.
  auto checkShown = [](const QString& shown, const QString& stored) {
    readertest::ShownLine as(reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize));
    qsizetype circles = 0, cuts = 0;
    EXPECT_EQ(as.FirstWrong(stored, shown, &circles, &cuts), -1) << "a character shown as another";
    EXPECT_LE(circles, stored.size() / reader::kLongestMarkRun);
    EXPECT_LE(cuts, stored.size() / (reader::kLongestBlock - reader::kCutReach));
    int breaks = 0, marks = 0, longestMarks = 0;
    for (QChar c : shown) {
      marks = c.isMark() ? marks + 1 : 0;
      longestMarks = std::max(longestMarks, marks);
      breaks += reader::BreaksLine(c) ? 1 : 0;
    }
    EXPECT_EQ(breaks, cuts);
    EXPECT_LE(longestMarks, reader::kLongestMarkRun);
  };
  // Runs `show` and the event loop until `edit` has laid its text out to its end.
  auto showAndLayOut = [&](const char* what, QTextEdit* edit, const std::function<void()>& show) {
    SCOPED_TRACE(what);
    qmtest::UiGaps hold;
    QElapsedTimer clock;
    clock.start();
    show();
    QTextDocument* doc = edit->document();
    ASSERT_TRUE(qmtest::RunUntil([&] { return doc->lastBlock().layout()->lineCount() > 0; }, 60000))
        << "the layout never ended";
    EXPECT_LT(clock.elapsed(), 20000 * scale);
    EXPECT_LT(hold.Longest().count(), 5000 * scale);
  };
  CDoubleLangFormView bilingual;
  bilingual.resize(1000, 700);
  bilingual.SetHost(&host);
  auto check = [&](const readertest::HostileRun& row, const std::string& name, const std::function<void()>& load) {
    SCOPED_TRACE(name);
    bilingual.ClearText();
    showAndLayOut("reader", Edit(), load);
    ASSERT_EQ(theApp.m_nLineCount, 3);
    EXPECT_EQ(Edit()->wordWrapMode() == QTextOption::WrapAnywhere, row.wrapsAnywhere);
    int start = 0, length = 0;
    ASSERT_TRUE(view.GetLineRange(1, &start, &length));
    EXPECT_EQ(start, Doc()->findBlockByNumber(1).position());
    EXPECT_EQ(theApp.m_aLines[1].fgnstartpos, start);
    EXPECT_EQ(theApp.m_aLines[1].fgntxtlen, length);
    const QString stored = reader::DisplayLine(theApp.m_arrForeignLines[1]);
    checkShown(readertest::RawRange(Doc(), start, length - 1), stored);
    EXPECT_LE(readertest::LongestBlock(Doc()), reader::kLongestBlock);
    // The bilingual view: each entry's number and foreign text, then its translation.
    view.hide();
    bilingual.show();
    showAndLayOut("bilingual view", bilingual.TextControl(), [&] { bilingual.FillBilingualText(); });
    QTextDocument* doc = bilingual.TextControl()->document();
    int entry = 0, entryEnd = 0;
    ASSERT_TRUE(bilingual.EntryRange(1, &entry, &entryEnd));
    const QString chinese = reader::DisplayLine(theApp.m_arrChineseLines[1]);
    checkShown(readertest::RawRange(doc, entry + 2, static_cast<int>(stored.size())), stored);
    checkShown(readertest::RawRange(doc, entry + 2 + static_cast<int>(stored.size()) + 3, static_cast<int>(chinese.size())),
               chinese);
    EXPECT_LE(readertest::LongestBlock(doc), reader::kLongestBlock);
    bilingual.hide();
    view.show();
  };
  const std::vector<readertest::HostileRun> rows = readertest::HostileRuns();
  for (const readertest::HostileRun& row : rows) {
    check(row, row.name, [&] {
      readertest::ShowLesson(view, {{0, 1000, "A short first line.", "短"}, {1000, 2000, row.line, row.line},
                                    {2000, 3000, "The last line.", "完"}});
    });
  }
  const std::string srt = dir + "run.srt";
  readertest::WriteThreeCues(srt, rows.front().line);
  check(rows.front(), std::string(".srt: ") + rows.front().name, [&] { view.LoadSubtitles(srt); });
}

// A line longer than a block is cut at a space into blocks: the follow step highlights the
// whole line across the cuts, and a double click on the word before a cut and on the word after
// it picks each whole and looks it up.
TEST_F(ReaderShapes, ALineCutIntoBlocksIsHighlightedAndPickedAcrossTheCut) {
  std::string line;
  for (int i = 0; line.size() < 3 * reader::kLongestBlock; ++i) line += "word" + std::to_string(i) + " ";
  line.pop_back();
  readertest::ShowLesson(view, {{0, 1000, "A short first line.", "短"}, {1000, 2000, line, "长"},
                                {2000, 3000, "The last line.", "完"}});
  view.StartFollowing();
  host.time = 0;
  view.OnTimer(300);  // the first follow step, which scrolls to line 0
  int start = 0, length = 0;
  ASSERT_TRUE(view.GetLineRange(1, &start, &length));
  const QString stored = QString::fromStdString(line);
  const QString shown = readertest::RawRange(Doc(), start, length - 1);
  const qsizetype cut = shown.indexOf(QChar::ParagraphSeparator);
  ASSERT_GT(cut, 0);
  EXPECT_EQ(stored.at(cut), QLatin1Char(' '));
  EXPECT_GT(Doc()->findBlock(start + length - 1).blockNumber(), Doc()->findBlock(start).blockNumber() + 1);

  host.time = 1500;
  view.OnTimer(300);
  ASSERT_EQ(theApp.m_nCurrentLine, 1);
  const QTextCursor highlight = view.TextControl()->textCursor();
  EXPECT_EQ(highlight.selectionStart(), start);
  EXPECT_EQ(highlight.selectionEnd(), start + length - 1);  // up to its line break

  QTextEdit* edit = view.TextControl();
  const qsizetype before = stored.lastIndexOf(QLatin1Char(' '), cut - 1) + 1;
  const qsizetype after = stored.indexOf(QLatin1Char(' '), cut + 1);
  const struct {
    qsizetype at;
    QString word;
  } picks[] = {{cut - 1, stored.mid(before, cut - before)}, {cut + 1, stored.mid(cut + 1, after - cut - 1)}};
  for (const auto& p : picks) {
    SCOPED_TRACE(p.word.toStdString());
    QTextCursor c(Doc());
    c.setPosition(start + static_cast<int>(p.at));
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    host.lookups.clear();
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier,
                       qmtest::MiddleOfCharacter(edit, start + static_cast<int>(p.at)));
    EXPECT_EQ(view.SelectedText(), p.word.toStdString());
    view.OnTimer(100);
    EXPECT_EQ(host.lookups, std::vector<std::string>{p.word.toStdString()});
  }
}

// Qt's own layout, a word a line, of each block of the text: its longest word.
qsizetype QtLongestWord(const QString& text) {
  qsizetype longest = 0;
  for (const QString& block : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(block, QGuiApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(0);
      qsizetype n = line.textLength();
      while (n > 0 && block.at(line.textStart() + n - 1) == QLatin1Char(' ')) --n;
      longest = std::max(longest, n);
    }
    layout.endLayout();
  }
  return longest;
}

// Whether a text wraps anywhere is what Qt's layout of it says: a run it cannot break longer
// than the limit, whatever makes it so (no-break characters, Korean read as words, a sign
// that a Thai neighbour in the block keeps whole), and no other text.
TEST(ReaderText, OnlyARunQtCannotBreakWrapsAnywhere) {
  const int n = reader::kLongestUnbrokenRun;
  auto times = [](int count, const QString& unit) { return unit.repeated(count); };
  const QString thai = QStringLiteral("\u0E01");
  const struct {
    const char* name;
    QString text;
    bool overlong;
  } cases[] = {
      {"a run at the limit", times(n, QStringLiteral("x")), false},
      {"a run past the limit", times(n + 1, QStringLiteral("x")), true},
      {"words and spaces", times(n, QStringLiteral("word ")), false},
      {"words joined by U+00A0", times(n, QStringLiteral("word\u00A0")), true},
      {"words joined by U+2060", times(n, QStringLiteral("word\u2060")), true},
      {"Chinese", times(n * 4, QStringLiteral("\u4E2D")), false},
      {"Korean without spaces", times(n * 2, QStringLiteral("\uD55C")), true},
      {"Korean words", times(n, QStringLiteral("\uD55C\uAD6D\uC5B4 ")), false},
      {"signs after a Latin word", QStringLiteral("a ") + times(n * 2, QStringLiteral("\u20AC")), false},
      {"signs after a Thai word", thai + QStringLiteral(" ") + times(n * 2, QStringLiteral("\u20AC")), true},
      {"signs before a Thai word", times(n * 2, QStringLiteral("\u20AC")) + QStringLiteral(" ") + thai, true},
      {"signs a line after a Thai word", thai + QStringLiteral("\n") + times(n * 2, QStringLiteral("\u20AC")), false},
      {"lines joined into a paragraph", times(5, times(n - 100, QStringLiteral("y")) + QStringLiteral(" ")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QtLongestWord(c.text) > n, c.overlong) << "Qt's layout says otherwise";
    EXPECT_EQ(reader::HasOverlongRun(c.text, QGuiApplication::font()), c.overlong);
  }
  // Past the text Qt is asked about, a long stretch is taken to hold such a run unasked.
  EXPECT_TRUE(reader::HasOverlongRun(times(reader::kLongestProbedText + 1, QStringLiteral("\u4E2D")),
                                     QGuiApplication::font()));
}

// Qt starts an item at each change of script or of strong direction: digits, signs, spaces and
// marks join any, and a character outside the BMP counts once.
TEST(ReaderText, ChangesOfScriptOrDirectionAreCountedAsQtStartsItems) {
  const struct {
    const char* name;
    QString text;
    int changes;
  } cases[] = {
      {"empty", QString(), 0},
      {"Latin words", QStringLiteral("Hello there, my friend."), 0},
      {"Latin then Cyrillic", QStringLiteral("cat \u043A\u043E\u0442"), 1},
      {"letters alternating in script and direction", QStringLiteral("a\u05D0b\u0430"), 3},
      {"digits and signs between Hebrew letters", QStringLiteral("\u05D0 12, \u05D1!"), 0},
      {"marks on Latin letters", QStringLiteral("e\u0301e\u0301e\u0308"), 0},
      {"Arabic after Hebrew, both right to left", QStringLiteral("\u05D0\u0627"), 1},
      {"a letter outside the BMP", QStringLiteral("a") + QString::fromUcs4(U"\U00010400") + QStringLiteral("a"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reader::ScriptOrDirectionChanges(c.text, 100), c.changes);
  }
  // Counting stops once past the limit asked about.
  EXPECT_EQ(reader::ScriptOrDirectionChanges(QStringLiteral("a\u05D0").repeated(1000), 10), 11);
}

// A block whose letters change script or direction at every step keeps what Qt built to lay it
// out from its first paint on, in a text put in the control and in a document shown whole;
// other blocks, and costly ones past the bound on what a document keeps, free theirs.
TEST(ReaderText, OnlyCostlyBlocksKeepTheirLayoutWithinTheBound) {
  const int n = reader::kMostItemsBuiltAgain;
  const QString costly = QStringLiteral("a\u05D0b\u0430").repeated(reader::kLongestBlock / 4);  // a longest block
  QStringList blocks = {
      QStringLiteral("A short first line."),
      QStringLiteral("word ").repeated(reader::kLongestBlock / 5),          // long, one item
      QStringLiteral("x").repeated(n) + QStringLiteral("a\u05D0").repeated(n / 4),  // long, too few changes
  };
  std::vector<bool> kept = {false, false, false};
  // As many as the bound holds keep theirs, the next one does not.
  const int fit = reader::kMostKeptLayoutCharacters / static_cast<int>(costly.size() + 1);
  for (int i = 0; i <= fit; ++i) {
    blocks.push_back(costly);
    kept.push_back(i < fit);
  }
  auto check = [&](QTextDocument* doc) {
    ASSERT_EQ(doc->blockCount(), static_cast<int>(blocks.size()));
    for (int i = 0; i < doc->blockCount(); ++i)
      EXPECT_EQ(doc->findBlockByNumber(i).layout()->cacheEnabled(), kept[i]) << "block " << i;
  };
  AnchoredTextEdit edit(nullptr);
  edit.resize(600, 400);
  edit.PutText(blocks.join(QLatin1Char('\n')), QGuiApplication::font());
  edit.show();
  // Its first paint chooses.
  QTextDocument* put = edit.document();
  ASSERT_TRUE(qmtest::RunUntil([&] { return put->findBlockByNumber(3).layout()->cacheEnabled(); }, 60000));
  {
    SCOPED_TRACE("put in");
    check(edit.document());
  }
  auto* whole = new QTextDocument(&edit);
  whole->setPlainText(blocks.join(QLatin1Char('\n')));
  edit.setDocument(whole);
  ASSERT_TRUE(qmtest::RunUntil([&] { return whole->findBlockByNumber(3).layout()->cacheEnabled(); }, 60000));
  {
    SCOPED_TRACE("shown whole");
    check(whole);
  }
}

// A run of combining marks longer than the limit gets a dotted circle in place of every mark
// that would lengthen it (both units of one outside the BMP); nothing else changes.
TEST(ReaderText, LongRunsOfMarksAreSplitOneForOne) {
  const int k = reader::kLongestMarkRun;
  const QString acute(1, QChar(0x0301));
  const QString tremolo = QString::fromUcs4(U"\U0001D167");  // a mark of two units
  const QString circle(1, QChar(0x25CC));
  const struct {
    const char* name;
    QString text;
    QString shown;
  } cases[] = {
      {"a run at the limit", QStringLiteral("a") + acute.repeated(k) + QStringLiteral("b"),
       QStringLiteral("a") + acute.repeated(k) + QStringLiteral("b")},
      {"a run past the limit", QStringLiteral("a") + acute.repeated(2 * k + 3),
       QStringLiteral("a") + acute.repeated(k) + circle + acute.repeated(k) + circle + acute},
      {"marks outside the BMP", QStringLiteral("a") + tremolo.repeated(k / 2 + 1),
       QStringLiteral("a") + tremolo.repeated(k / 2) + circle + circle},
      {"runs apart", (QStringLiteral("e") + acute.repeated(k)).repeated(3), (QStringLiteral("e") + acute.repeated(k)).repeated(3)},
      {"text without marks", QStringLiteral("plain words 中文 \uD55C\uAD6D"), QStringLiteral("plain words 中文 \uD55C\uAD6D")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString text = c.text;
    reader::SplitLongMarkRuns(&text);
    EXPECT_EQ(text, c.shown);
  }
}

// Characters no font has show as a box the font has in a line longer than any real one, both
// units of one outside the BMP; nothing else changes, and a shorter line keeps them.
TEST(ReaderText, CharactersNoFontHasShowAsBoxesOnlyInOverlongLines) {
  const int n = reader::kLongestExactLine;
  const QString unassigned(1, QChar(0x0378));  // no font has an unassigned code point
  const QString outside = QString::fromUcs4(U"\U0002FA20");
  const QFont font = reader::ReaderFont(theApp.m_strFontName, 12);
  const struct {
    const char* name;
    QString text;
    bool boxed;
  } cases[] = {
      {"a line at the limit", unassigned.repeated(n), false},
      {"a line past the limit", unassigned.repeated(n + 1), true},
      {"outside the BMP", outside.repeated(n), true},
      {"lines at the limit", (unassigned.repeated(n) + QLatin1Char('\n')).repeated(3), false},
      {"letters the font has", QStringLiteral("word\u4E2D").repeated(n), false},
      {"joiners and marks", QStringLiteral("a\u200D\u0301\u2060").repeated(n), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString text = c.text;
    reader::ShowMissingAsBoxes(&text, font);
    ASSERT_EQ(text.size(), c.text.size());
    if (!c.boxed) {
      EXPECT_EQ(text, c.text);
      continue;
    }
    const QChar box = text.at(0);
    EXPECT_TRUE(box == QChar(0x25A1) || box == QChar(0xFFFD) || box == QLatin1Char('?'));
    EXPECT_EQ(text, QString(c.text.size(), box));
  }
}

// A line longer than a block is shown in blocks no longer, one character for one: a paragraph
// separator stands in for the last white space or invisible character within reach of the
// limit, else for the character at the limit (both units of one outside the BMP); a shorter
// line, and lines ending within the limit, stay as they are.
TEST(ReaderText, LinesLongerThanABlockAreCutOneForOne) {
  const int n = reader::kLongestBlock;
  const QChar cut = QChar::ParagraphSeparator;
  const QString x(1, QLatin1Char('x'));
  const QString outside = QString::fromUcs4(U"\U00010400");
  const struct {
    const char* name;
    QString text;
    std::vector<int> cuts;  // where a paragraph separator stands, in order
  } cases[] = {
      {"a line at the limit", x.repeated(n), {}},
      {"lines at the limit", (x.repeated(n) + QLatin1Char('\n')).repeated(3), {}},
      {"a line past the limit, no blank", x.repeated(n + 1), {n}},
      {"a space within reach", x.repeated(n - 10) + QLatin1Char(' ') + x.repeated(20), {n - 10}},
      {"a no-break space within reach", x.repeated(n - 10) + QChar(0x00A0) + x.repeated(20), {n - 10}},
      {"a joiner within reach", x.repeated(n - 10) + QChar(0x2060) + x.repeated(20), {n - 10}},
      {"a space out of reach", QLatin1Char(' ') + x.repeated(n), {n}},
      {"a line separator ends no block", x.repeated(n - 5) + QChar::LineSeparator + x.repeated(10), {n - 5}},
      {"a character outside the BMP at the limit", x.repeated(n - 1) + outside, {n - 1}},
      {"three blocks' worth", x.repeated(3 * n), {n, 2 * n + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString text = c.text;
    reader::CutLongBlocks(&text);
    ASSERT_EQ(text.size(), c.text.size());
    std::vector<int> cuts;
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text.at(i) != c.text.at(i)) {
        ASSERT_EQ(text.at(i), cut) << i;
        cuts.push_back(static_cast<int>(i));
        // The second unit of a character outside the BMP draws nothing.
        if (c.text.at(i).isHighSurrogate()) EXPECT_EQ(text.at(++i), QChar(0x200B));
      }
    EXPECT_EQ(cuts, c.cuts);
    QTextDocument doc;
    doc.setPlainText(text);
    EXPECT_LE(readertest::LongestBlock(&doc), n);
  }
}

// One edit over all ranges formats every character as a cursor over each range would, over
// formats already there, whatever the ranges' order, overlaps and ends.
TEST(ReaderMarks, OneEditFormatsLikeACursorOverEachRange) {
  const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog\nand then some more words\n");
  const std::vector<std::pair<int, int>> ranges = {{4, 9},  {6, 12}, {12, 15}, {30, 20}, {40, 40},
                                                   {-5, 2}, {60, 999}, {44, 47}, {47, 48}};
  QTextDocument reference, batched;
  for (QTextDocument* doc : {&reference, &batched}) {
    doc->setPlainText(text);
    QTextCursor c(doc);
    c.setPosition(10);
    c.setPosition(35, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    c.mergeCharFormat(italic);
  }
  const QTextCharFormat mark = reader::MarkFormat(reader::kSeaGreen);
  for (const auto& [start, end] : ranges) reader::RangeCursor(&reference, start, end).mergeCharFormat(mark);
  reader::MergeFormatOverRanges(&batched, ranges, mark);
  for (int p = 1; p < reference.characterCount(); ++p) {
    QTextCursor a(&reference), b(&batched);
    a.setPosition(p);
    b.setPosition(p);
    EXPECT_EQ(a.charFormat(), b.charFormat()) << "at " << p;
  }
}

}  // namespace

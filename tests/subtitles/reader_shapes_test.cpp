// Lessons of hostile shape within the lesson caps: a lesson at the line cap followed, a line
// that is one 100,000-letter word, tens of thousands of marks on one line. Each shows, follows
// and marks within a bound many times what it takes (the figures are rows of
// bench/reader_bench.cpp), and what the learner sees stays right: the marks where the lists
// say, the text and its positions as the line table has them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"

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
  // Runs the event loop for `ms` while the player's time runs on from `from`.
  void Play(int from, int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] { host.time = from + static_cast<int>(clock.elapsed()); });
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
// never shown has, or what a band as wide as the reader leaves. Loaded into either, it is
// laid out to its end, and shown it is no taller than that limit.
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
}

// Each shape shows and takes every marking command, on and off again, within the bound; the
// marks stand at the first and the last place the lists give, the line is shown as stored
// (a line that cannot be broken at a space is broken anywhere, never changed) and the line
// table's positions are the document's.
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
    const QTextBlock block = Doc()->findBlockByNumber(1);
    QTextCursor end(Doc());
    end.setPosition(block.position() + block.length() - 1);
    view.TextControl()->cursorRect(end);  // laid out to the end of the line
    qmtest::ProcessEvents();
    EXPECT_LT(t.elapsed(), bound) << "show";
    int start = 0, length = 0;
    ASSERT_TRUE(view.GetLineRange(1, &start, &length));
    EXPECT_EQ(start, block.position());
    EXPECT_EQ(length, block.length());
    EXPECT_EQ(block.text(), QString::fromStdString(lines[1].foreign));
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

// A run without a break opportunity longer than the limit wraps the text anywhere; spaces,
// Chinese text and a run at the limit do not.
TEST(ReaderText, OnlyAnOverlongUnbrokenRunWrapsAnywhere) {
  const int n = reader::kLongestUnbrokenRun;
  const struct {
    QString text;
    bool overlong;
  } cases[] = {
      {QString(n, QLatin1Char('x')), false},
      {QString(n + 1, QLatin1Char('x')), true},
      {QStringLiteral("a few words ") + QString(n + 1, QLatin1Char('y')) + QStringLiteral(" and more"), true},
      {QString(n * 4, QChar(0x4E2D)), false},  // Chinese breaks between any two characters
      {QString(n * 2, QLatin1Char('w')).replace(n, 1, QLatin1Char(' ')), false},
      {QString(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(reader::HasOverlongRun(c.text), c.overlong) << c.text.left(20).toStdString();
}

}  // namespace

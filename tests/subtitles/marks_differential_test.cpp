// Marks of a lesson's word and phrase lists land on exactly the characters their stored
// positions name, or nowhere: the places in a line, and random lessons marked by the reader
// against a plain reference computed from the stored bytes.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <optional>
#include <random>
#include <set>

#include "common/gb18030_reference.h"
#include "common/test_support.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"
#include "subtitles/reader_ids.h"
#include "subtitles/reader_text.h"
#include "subtitles/stored_line.h"
#include "subtitle_test_support.h"

using subtitles::ShownRangesOfStoredSpans;
using subtitles::StoredSpan;

namespace {

constexpr std::pair<int, int> kNone{-1, -1};

// a CR LF b 我 U+1F600 0x80 dash c 0x81(cut short): stored bytes 0,1,2,3,4-5,6-9,10,11-12,13,14;
// shown units 0,1,2,3,4,5-6,7,8-9,10,11.
const std::string kLine = std::string("a\r\nb\xCE\xD2\x94\x39\xFC\x36\x80\xA1\xAA" "c\x81");

TEST(StoredLine, SpansLieOnExactlyTheirCharactersOrNowhere) {
  const struct {
    StoredSpan span;
    std::pair<int, int> shown;
  } cases[] = {
      {{0, 1}, {0, 1}},
      {{1, 2}, {1, 3}},    // CR and LF: two characters, shown as two spaces
      {{2, 1}, {2, 3}},
      {{3, 2}, {3, 5}},    // b我
      {{5, 1}, kNone},     // inside 我
      {{6, 1}, {5, 7}},    // a character beyond the BMP: two units
      {{7, 1}, kNone},
      {{9, 1}, kNone},
      {{10, 1}, {7, 8}},   // a byte that decodes to nothing is one character
      {{11, 1}, {8, 10}},  // the full-width dash, shown as two hyphens
      {{12, 1}, kNone},
      {{11, 2}, {8, 11}},
      {{14, 1}, {11, 12}},  // a sequence cut short at the end
      {{14, 2}, kNone},     // runs past the end
      {{15, 1}, kNone},     // at the end
      {{99, 1}, kNone},
      {{0, 10}, {0, 12}},   // the whole line
      {{0, 11}, kNone},
      {{-1, 1}, kNone},
      {{4, 0}, kNone},      // no character
  };
  std::vector<StoredSpan> spans;
  for (const auto& c : cases) spans.push_back(c.span);
  // One walk places every span, in whatever order they come, with or without the closing break.
  for (const char* closing : {"", "\r\n", "\n", "\r"}) {
    const auto placed = ShownRangesOfStoredSpans(kLine + closing, spans);
    ASSERT_EQ(placed.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
      EXPECT_EQ(placed[i], cases[i].shown) << "offset " << spans[i].offset << " x" << spans[i].characters << " closing "
                                           << ::testing::PrintToString(std::string(closing));
  }
  const std::string shown = subtitles::ScriptForeignText(kLine + "\r\n");
  EXPECT_EQ(shown, "a\n\nb我\U0001F600\uFFFD--c\uFFFD\n");
  EXPECT_EQ(reader::DisplayLine(shown), QString::fromUtf8("a  b我\U0001F600\uFFFD--c\uFFFD"));
  // Markup and "*" are shown character for character.
  const std::string marked = "It*s <i>x</i>\\N";
  EXPECT_EQ(subtitles::ScriptForeignText(marked), "It's ---x------\n");
  EXPECT_EQ(ShownRangesOfStoredSpans(marked, {{8, 1}, {2, 1}})[0], std::make_pair(8, 9));
}

// ---- Random lessons against the reference ----

// A line as the reference sees it: its characters (decoded as the C library decodes the
// whole text) and where each begins in the shown text.
struct ReferenceLine {
  std::string body;  // the stored text without its closing break
  std::u32string chars;
  std::vector<int> unitsBefore;  // chars.size() + 1 entries
  QString shown;                 // as the reader shows it
};

ReferenceLine Reference(const std::string& stored) {
  ReferenceLine r;
  r.body = stored;
  if (platform::EndsWith(r.body, "\r\n")) {
    r.body.resize(r.body.size() - 2);
  } else if (!r.body.empty() && (r.body.back() == '\n' || r.body.back() == '\r')) {
    r.body.pop_back();
  }
  r.chars = qmtest::ReferenceGb18030Decode(r.body);
  r.unitsBefore.push_back(0);
  for (char32_t c : r.chars) {
    if (c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x2028 || c == 0x2029) {
      r.shown += QLatin1Char(' ');  // every break its own space
    } else if (c == '*') {
      r.shown += QLatin1Char('\'');
    } else if (c == 0x2014) {
      r.shown += QStringLiteral("--");
    } else {
      r.shown += QString::fromUcs4(&c, 1);
    }
    r.unitsBefore.push_back(static_cast<int>(r.shown.size()));
  }
  return r;
}

// The shown range of a mark holding `text` (its stored bytes) at `offset`: decode the bytes up
// to the offset and count the characters, when the offset splits none.
std::optional<std::pair<int, int>> ReferenceMark(const ReferenceLine& line, int offset, const std::string& text) {
  if (offset < 0 || offset > static_cast<int>(line.body.size())) return std::nullopt;
  const std::u32string before = qmtest::ReferenceGb18030Decode(std::string_view(line.body).substr(0, offset));
  const std::u32string after = qmtest::ReferenceGb18030Decode(std::string_view(line.body).substr(offset));
  if (before + after != line.chars) return std::nullopt;
  const std::size_t first = before.size(), count = qmtest::ReferenceGb18030Decode(text).size();
  if (count == 0 || first + count > line.chars.size()) return std::nullopt;
  return std::make_pair(line.unitsBefore[first], line.unitsBefore[first + count]);
}

struct Mark {
  int line;
  int offset;
  std::string text;  // stored bytes
};

class MarksDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::ResetReaderState();
    theApp.m_strLatinText = "true";
    dir = qmtest::MakeTempDir("marks");
    view.resize(800, 400);
    view.SetHost(&host);
  }

  // Writes the lesson: its lines, and one phrase a mark.
  std::string WriteLesson(int n, const std::vector<std::string>& lines, const std::vector<Mark>& marks) {
    const std::string path = dir + "lesson" + std::to_string(n) + ".script";
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    db->ExecScript("pragma synchronous = off; pragma journal_mode = memory;" + std::string(subtest::kSchema) +
                   "create table phaselist (stroriginalphase text, occ text);");
    db->Transaction([&] {
      for (std::size_t i = 0; i < lines.size(); ++i)
        db->Exec("insert into tablename values (?, ?, ?, 0, 0, 0, 0, cast(? as text), 'tmpchntxt')",
                 {static_cast<long long>(i + 1), static_cast<long long>(i * 1000), static_cast<long long>(i * 1000 + 900),
                  platform::SqlBlob{lines[i]}});
      for (std::size_t k = 0; k < marks.size(); ++k) {
        const std::string cell =
            "(" + marks[k].text + ":" + std::to_string(marks[k].line) + ":" + std::to_string(marks[k].offset) + ")";
        db->Exec("insert into phaselist values (?, cast(? as text))",
                 {"p" + std::to_string(k), platform::SqlBlob{cell}});
      }
      return true;
    });
    return path;
  }

  std::set<int> MarkedPositions() {
    const QColor green = reader::ToQColor(reader::kSeaGreen, Qt::black);
    std::set<int> out;
    QTextDocument* doc = view.TextControl()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().hasProperty(QTextFormat::BackgroundBrush) && f.charFormat().background().color() == green)
          for (int k = 0; k < f.length(); ++k) out.insert(f.position() + k);
      }
    return out;
  }

  std::string dir;
  readertest::FakeHost host;
  CQuillmereView view;
};

// Several hundred random lessons from a fixed seed: lines with line breaks inside them, tabs,
// characters of two and four bytes, bytes that decode to nothing and sequences cut short at
// the end; marks at the first byte, the last, inside characters, at and past the end, and
// longer than the rest of their line. The characters the view formats, the ranges it records
// for the phrases and the text it shows are the reference's.
TEST_F(MarksDifferential, RandomLessonsMarkWhatTheStoredBytesName) {
  std::mt19937 rng(7321);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int placed = 0, refused = 0;
  for (int lesson = 0; lesson < 600; ++lesson) {
    SCOPED_TRACE("lesson " + std::to_string(lesson));
    std::vector<std::string> stored;
    std::vector<ReferenceLine> reference;
    for (int n = 1 + pick(5); n > 0; --n) {
      stored.push_back(qmtest::RandomStoredLine(rng, 10));
      reference.push_back(Reference(stored.back()));
    }
    std::vector<Mark> marks;
    for (int line = 0; line < static_cast<int>(stored.size()); ++line) {
      const std::string& body = reference[line].body;
      std::set<int> offsets;
      for (int m = pick(7); m > 0; --m) {
        const int size = static_cast<int>(body.size());
        const int choice = pick(6);
        const int offset = choice == 0 ? 0 : choice == 1 ? std::max(0, size - 1) : choice == 2 ? size + pick(3) : pick(size + 1);
        if (!offsets.insert(offset).second) continue;  // a list names a place once
        std::string text;
        if (pick(4) == 0) {
          text = std::string(1 + pick(4), 'z');  // text other than the line's: as many characters
        } else if (offset < size) {
          // The line's own bytes from the offset: a few characters, often more than are left.
          text = body.substr(offset, 1 + pick(pick(2) ? 8 : 40));
        }
        // A group is trimmed: its text starts with no blank.
        if (!text.empty() && (platform::TrimAsciiLeft(text).size() != text.size())) text.insert(0, "q");
        if (text.empty()) text = "zz";
        marks.push_back({line, offset, text});
      }
    }
    const std::string path = WriteLesson(lesson, stored, marks);
    theApp.m_strDataFile = path;
    view.LoadSubtitles(path);
    ASSERT_EQ(theApp.m_nLineCount, static_cast<int>(stored.size()));
    const bool para = lesson % 3 == 1;
    if (para) view.OnCommand(ID_SCRIPT_PARA);
    ASSERT_TRUE(view.OnCommand(ID_MARK_PHRASES));
    ASSERT_TRUE(view.m_bPhraseMarks);

    int start0 = 0, length0 = 0;
    if (!view.GetLineRange(0, &start0, &length0)) {
      // Only blanks: the reader shows "No Subtitle!" and nothing is marked.
      for (const std::string& line : stored) ASSERT_TRUE(platform::TrimAscii(Reference(line).body).empty());
      ASSERT_TRUE(MarkedPositions().empty());
      ASSERT_EQ(view.m_nMarkCount, 0);
      continue;
    }
    const QString text = view.TextControl()->document()->toRawText();
    std::set<int> expected;
    std::vector<std::pair<int, int>> recorded;
    for (const Mark& m : marks) {
      int start = 0, length = 0;
      ASSERT_TRUE(view.GetLineRange(m.line, &start, &length));
      const auto range = ReferenceMark(reference[m.line], m.offset, m.text);
      if (!range) {
        ++refused;
        continue;
      }
      ++placed;
      recorded.emplace_back(start + range->first, start + range->second);
      for (int p = range->first; p < range->second; ++p) expected.insert(start + p);
    }
    for (int line = 0; line < static_cast<int>(stored.size()); ++line) {
      int start = 0, length = 0;
      ASSERT_TRUE(view.GetLineRange(line, &start, &length));
      ASSERT_EQ(text.mid(start, length - 1), reference[line].shown)
          << "line " << line << " " << ::testing::PrintToString(stored[line]);
    }
    ASSERT_EQ(MarkedPositions(), expected) << (para ? "para" : "script");
    ASSERT_EQ(view.m_nMarkCount, static_cast<int>(recorded.size()));
    for (std::size_t k = 0; k < recorded.size(); ++k)
      ASSERT_EQ(std::make_pair(view.m_aMarkStart[k], view.m_aMarkEnd[k]), recorded[k]) << "mark " << k;
    if (para) view.OnCommand(ID_SCRIPT_SCRIPT);
  }
  // Both kinds were met many times.
  EXPECT_GT(placed, 1000);
  EXPECT_GT(refused, 500);
}

}  // namespace

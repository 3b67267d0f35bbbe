/*
 * Turns stored subtitle text into display text with a position table, and turns clicks, times and
 * ribbon texts back into lines, words and numbers. BuildLayout passes stored lines through
 * DisplayLine and records where they land. A click goes from point to character to word character
 * to word, each step in document positions. Marks are a clamped range plus a MarkFormat. The
 * functions keep no changing state, so positions hold only while the text they came from is
 * unchanged.
 */
#include "subtitles/reader_text.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "controls/colorref.h"
#include "platform/hosts.h"
#include "platform/text_codec.h"
#include "subtitles/shown_text.h"

namespace reader {

// Only one closing \n goes; in "ab\r\n" the \r stays behind as a trailing space.
QString DisplayLine(const std::string& stored) {
  QString q = QString::fromUtf8(stored);
  if (q.endsWith(QLatin1Char('\n'))) q.chop(1);
  BreaksToSpaces(&q);
  return q;
}

// An unknown mode gives empty text, with every line marked as not shown.
LayoutText BuildLayout(const std::string& mode, const std::vector<std::string>& foreign,
                       const std::vector<std::string>& chinese, int lineCount) {
  LayoutText out;
  // A negative count must become 0 here: assign would take it as a huge size.
  const int n = std::max(0, std::min<int>(lineCount, static_cast<int>(foreign.size())));
  out.start.assign(n, -1);
  out.length.assign(n, 0);
  out.shift.assign(n, 0);
  if (mode == "script") {
    for (int i = 0; i < n; ++i) {
      const QString q = DisplayLine(foreign[i]);
      out.start[i] = static_cast<int>(out.text.size());
      // The length counts the newline, so ranges join without gaps: "ab" and "cde" get starts 0
      // and 3, lengths 3 and 4.
      out.length[i] = static_cast<int>(q.size()) + 1;
      out.text += q;
      out.text += QLatin1Char('\n');
    }
  } else if (mode == "para") {
    static const QString kIndent = QStringLiteral("    ");
    int counter = 0;
    int scriptPos = 0;
    qsizetype paragraphStart = 0;
    for (int i = 0; i < n; ++i) {
      const QString line = DisplayLine(foreign[i]);
      QString t = line + QLatin1Char(' ');
      int indent = 0;
      if (i == 0) {
        t = kIndent + t;
        indent = 4;
      }
      ++counter;
      const QChar first = t.isEmpty() ? QChar() : t.at(0);
      // The counter already includes this line but restarts at 0 after a break, so capitals can
      // first break at index 20, then at index 41.
      const bool capital = counter > 20 && first.unicode() >= 'A' && first.unicode() <= 'Z';
      if (capital || (i > 0 && out.text.size() - paragraphStart + t.size() > kLongestParagraph)) {
        out.text += QLatin1Char('\n');
        paragraphStart = out.text.size();
        t = kIndent + t;
        indent += 4;
        counter = 0;
      }
      // The indent belongs to no line. "ab" then "cd" start at 4 and 7, against 0 and 3 in
      // "script", so both shift by 4; each later paragraph adds 5, its newline and four blanks.
      out.start[i] = static_cast<int>(out.text.size()) + indent;
      out.length[i] = static_cast<int>(line.size()) + 1;
      out.shift[i] = out.start[i] - scriptPos;
      out.text += t;
      scriptPos += out.length[i];
    }
  } else if (mode == "engchn") {
    // Lines without a Chinese partner keep -1/0.
    const int pairs = std::min<int>(n, static_cast<int>(chinese.size()));
    for (int i = 0; i < pairs; ++i) {
      const QString f = DisplayLine(foreign[i]);
      const QString c = DisplayLine(chinese[i]);
      out.start[i] = static_cast<int>(out.text.size());
      // One range spans both blocks: two foreign and two Chinese characters give 2 + 1 + 2 + 1 =
      // 6.
      out.length[i] = static_cast<int>(f.size() + 1 + c.size() + 1);
      out.text += f;
      out.text += QLatin1Char('\n');
      out.text += c;
      out.text += QLatin1Char('\n');
    }
  }
  return out;
}

int FindLineAt(const std::vector<SubtitleLine>& lines, int count, int offset, int t) {
  const int n = std::min<int>(count, static_cast<int>(lines.size()));
  for (int i = 0; i < n; ++i) {
    // In 64 bits: a clamped time from a damaged file plus the offset must not overflow.
    const SubtitleLine& l = lines[i];
    const std::int64_t from = static_cast<std::int64_t>(l.starttime) + offset;
    const std::int64_t to = static_cast<std::int64_t>(l.endtime) + offset;
    if (from <= t && t <= to) return i;
  }
  // Returns count even when the table is shorter, so callers can compare with the number they
  // passed.
  return count;
}

bool ParseOccurrence(const std::string& group, Occurrence* out) {
  const auto first = group.find(':');
  const auto last = group.rfind(':');
  if (first == std::string::npos || last == first) return false;
  const std::string line = group.substr(first + 1, last - first - 1);
  const std::string offset = group.substr(last + 1);
  char* end = nullptr;
  const long n = std::strtol(line.c_str(), &end, 10);
  // An unmoved end pointer tells a text without digits from a real 0.
  if (end == line.c_str()) return false;
  const long o = std::strtol(offset.c_str(), &end, 10);
  if (end == offset.c_str() || n < 0 || o < 0) return false;
  out->text = group.substr(0, first);
  out->line = static_cast<int>(n);
  out->offset = static_cast<int>(o);
  return true;
}

// In "cat concat cat", "cat" is found at 0, 7 and 11; 7 follows a letter, so the result is 0 and
// 11.
std::vector<int> WholeWordPositions(const QString& text, const QString& word, int from) {
  std::vector<int> out;
  if (word.isEmpty()) return out;
  for (qsizetype at = text.indexOf(word, std::max(0, from), Qt::CaseInsensitive); at >= 0;) {
    const qsizetype end = at + word.size();
    if ((at == 0 || !text.at(at - 1).isLetterOrNumber()) && (end == text.size() || !text.at(end).isLetterOrNumber()))
      out.push_back(static_cast<int>(at));
    // The character at end can be skipped: after a letter or digit, no whole word starts there. A
    // start beyond the text ends the loop.
    at = end + 1 > text.size() ? -1 : text.indexOf(word, end + 1, Qt::CaseInsensitive);
  }
  return out;
}

WholeWordIndex::WholeWordIndex(const QString& text, int from) : text_(text), from_(std::max(0, from)) {
  const qsizetype n = text_.size();
  // The scan starts at 0, not from_, to see where runs really begin: from 3 on, "concat" must not
  // yield "cat".
  for (qsizetype i = 0; i < n;) {
    if (!text_.at(i).isLetterOrNumber()) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < n && text_.at(end).isLetterOrNumber()) ++end;
    // A hit inside a run has a letter or digit beside it: only whole runs can match.
    if (i >= from_) starts_[text_.mid(i, end - i).toCaseFolded()].push_back(static_cast<int>(i));
    i = end;
  }
}

std::vector<int> WholeWordIndex::Positions(const QString& word) const {
  if (word.isEmpty()) return {};
  // A word with a blank or hyphen spans several runs and so is no key of the index.
  for (QChar c : word)
    if (!c.isLetterOrNumber()) return WholeWordPositions(text_, word, from_);
  return starts_.value(word.toCaseFolded());
}

// Tabs and breaks become '*', the cut mark, so a '*' already inside the word cuts too.
// "(take)\tv." becomes "(take)*v.", then "(take)", then "take".
QString CleanHoverWord(const QString& word) {
  QString w = word.trimmed();
  for (QChar& c : w) {
    if (c == QLatin1Char('\t') || IsBreak(c)) c = QLatin1Char('*');
  }
  const auto star = w.indexOf(QLatin1Char('*'));
  if (star > 0) w.truncate(star);
  static const QString kDrop = QStringLiteral("(),.!\"?");
  QString cleaned;
  cleaned.reserve(w.size());
  for (QChar c : w) {
    if (!kDrop.contains(c)) cleaned += c;
  }
  // Dropping marks can bare blanks: "( word )" leaves " word ", hence the second trim.
  return cleaned.trimmed();
}

std::string SelectionToUtf8(const QString& selected) {
  QString s = selected;
  s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  s.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return s.toStdString();
}

// The prefix is measured in GB18030, not UTF-8: two Chinese characters before the space give 4,
// not 6.
int FirstSpaceBytePos(const std::string& utf8) {
  const auto p = utf8.find(' ');
  if (p == std::string::npos) return -1;
  return static_cast<int>(platform::Gb18030Length(std::string_view(utf8).substr(0, p)));
}

int ParseFontSize(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) return -1;
  const char* begin = text.c_str() + i;
  char* end = nullptr;
  const double d = std::strtod(begin, &end);
  if (end == begin) return -2;
  while (*end == ' ' || *end == '\t') ++end;
  // "nan" parses as a number but is none (and has no int value).
  if (*end != '\0' || std::isnan(d)) return -2;
  if (d < 0) return 0;
  // Tested before the cast, because converting a double beyond int's range is undefined; infinity
  // ends here too.
  if (d * 20.0 > 2147483647.0) return 2147483647;
  return static_cast<int>(d * 20.0);
}

// Rounds to half points of 10 twips: 210 gives h = 21, odd, so "10.5"; 236 gives h = 24, even, so
// "12".
std::string FormatFontSize(int twips) {
  if (twips < 0) return {};
  char buf[32];
  const int h = (twips + 5) / 10;
  if (h % 2 == 1) {
    std::snprintf(buf, sizeof buf, "%.1f", h / 2.0);
  } else {
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>((twips + 5) / 20));
  }
  return buf;
}

// The digit's value decides, not its place: "32" gives 2 and "20" gives 0, which makes
// OnSentenceRepeatCount end the repeat.
int ParseRepeatCount(const std::string& text) {
  for (char d = '0'; d <= '8'; ++d) {
    if (text.find(d) != std::string::npos) return d - '0';
  }
  return 0;
}

// Searching for a substring lets the box text carry a unit after the number. A text without a
// listed value, such as "2", gives 0.0.
double ParsePauseFactor(const std::string& text) {
  if (text.find("0.0") != std::string::npos) return 0.0;
  for (const char* v : {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}) {
    if (text.find(v) != std::string::npos) return std::atof(v);
  }
  return 0.0;
}

int ParseListenCount(const std::string& text) {
  const auto p = text.find_first_of("0123456789");
  if (p == std::string::npos) return 1;
  const long n = std::strtol(text.c_str() + p, nullptr, 10);
  // Out of range means 1, not the nearest limit: "12" gives 1.
  return (n >= 1 && n <= 10) ? static_cast<int>(n) : 1;
}

std::string EnglishDictionaryUrl(const std::string& word) {
  return platform::OnlineAddress("EnglishDictHost", "/s?wd=", word);
}
std::string JapaneseDictionaryUrl(const std::string& word) {
  return platform::OnlineAddress("JapaneseDictHost", "/jp/jc/", word);
}
// The text travels in the fragment after '#', so two translations differ there alone;
// NavigateWordPane has to load such pages afresh.
std::string GoogleTranslateUrl(const std::string& text) {
  return platform::OnlineAddress("Translator2Host", "/#auto/zh-CN/", text);
}
std::string GoogleTranslateEnglishUrl(const std::string& text) {
  return platform::OnlineAddress("Translator2Host", "/?hl=zh-CN&tab=wT#en/zh-CN/", text);
}
std::string BaiduTranslateUrl(const std::string& text) {
  return platform::OnlineAddress("Translator1Host", "/#auto2auto|", text);
}

QFont ReaderFont(const std::string& face, int pointSize) {
  QFont font = face.empty() ? QGuiApplication::font() : QFont(QString::fromStdString(face).left(31));
  font.setBold(true);
  // Qt accepts only positive point sizes; otherwise the font keeps its own.
  if (pointSize > 0) font.setPointSize(pointSize);
  return font;
}

QPalette ReaderPalette(const QPalette& base, const QColor& text, const QColor& back) {
  QPalette pal = base;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::Base, back);
    // Both groups read base's Active colour; for Inactive this is what keeps the selection from
    // fading.
    pal.setColor(group, QPalette::Highlight, base.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(group, QPalette::HighlightedText, base.color(QPalette::Active, QPalette::HighlightedText));
  }
  return pal;
}

QColor ToQColor(COLORREF c, const QColor& automatic) {
  // COLORREF holds red in its low byte: kOrange, 0x001299FF, is red FF, green 99, blue 12.
  return c == kAutomaticColor ? automatic : controls::ToQColor(c);
}

int CharacterAt(const QTextEdit* edit, const QPoint& viewportPos) {
  // The caret place nearest the point gives its block; within it, the character whose box
  // holds the point's column (the caret place lies after a letter whose right half is hit).
  const QTextCursor c = edit->cursorForPosition(viewportPos);
  const QTextBlock block = c.block();
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return c.position();
  // Viewport to block coordinates: y 30, scrolled by 200, in a block laid out at 210 is 20 within
  // the block.
  const QPointF at = QPointF(viewportPos) + QPointF(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value()) -
                     layout->position();
  // The screen line at the point's height, the nearest one above or below the block's lines.
  QTextLine line = layout->lineAt(layout->lineCount() - 1);
  for (int i = 0; i < layout->lineCount(); ++i)
    if (at.y() < layout->lineAt(i).y() + layout->lineAt(i).height()) {
      line = layout->lineAt(i);
      break;
    }
  const int first = line.textStart();
  const int end = first + line.textLength();
  // An empty line must leave here, since std::clamp needs its lower bound not above the upper one.
  if (end <= first) return block.position() + first;
  // Past the line's end: its last character.
  const int k = std::clamp(line.xToCursor(at.x(), QTextLine::CursorOnCharacter), first, end - 1);
  return block.position() + k;
}

// `character` is filled before the word search, so it is set even when no word is found.
std::optional<dict::PickedWord> PickWordAtPoint(const QTextEdit* edit, const QPoint& viewportPos, int* character,
                                                const dict::KeyProbe& japanese) {
  const int k = CharacterAt(edit, viewportPos);
  if (character) *character = k;
  const int q = ClickedWordCharacter(edit->document(), k);
  if (q < 0) return std::nullopt;
  // An empty probe tests false and skips the dictionary; a failed Japanese pick falls through to
  // the Latin rule.
  std::optional<dict::PickedWord> word = japanese ? JapaneseWordAt(edit->document(), q, japanese) : std::nullopt;
  if (!word) word = LatinWordAt(edit->document(), q);
  return word;
}

int ClickedWordCharacter(QTextDocument* doc, int position) {
  const QTextBlock block = doc->findBlock(position);
  if (!block.isValid()) return -1;
  const int q = dict::WordCharacterFor(block.text(), position - block.position());
  return q < 0 ? -1 : block.position() + q;
}

namespace {

// A rule picking a word out of one line, applied at a document position: the word in
// document positions.
template <typename Pick>
std::optional<dict::PickedWord> PickInBlock(QTextDocument* doc, int position, Pick pick) {
  // The rule sees only line offsets: in a block at 100, position 105 is passed as 5, and a word at
  // 3-8 returns as 103-108.
  const QTextBlock block = doc->findBlock(position);
  if (!block.isValid()) return std::nullopt;
  std::optional<dict::PickedWord> word = pick(block.text(), position - block.position());
  if (!word) return std::nullopt;
  word->start += block.position();
  word->end += block.position();
  return word;
}

}  // namespace

std::optional<dict::PickedWord> LatinWordAt(QTextDocument* doc, int position) {
  return PickInBlock(doc, position, [](const QString& line, int at) { return dict::LatinWordAt(line, at); });
}

std::optional<dict::PickedWord> JapaneseWordAt(QTextDocument* doc, int position, const dict::KeyProbe& probe) {
  return PickInBlock(doc, position,
                     [&](const QString& line, int at) { return dict::PickJapaneseWord(line, at, probe); });
}

QTextCursor RangeCursor(QTextDocument* doc, int start, int end) {
  // characterCount includes the final block separator: "abc" counts 4, so the last cursor position
  // is 3. Qt refuses positions beyond it.
  const int last = std::max(0, doc->characterCount() - 1);
  QTextCursor c(doc);
  c.setPosition(std::clamp(start, 0, last));
  c.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
  return c;
}

void MergeFormatOverRanges(QTextDocument* doc, std::vector<std::pair<int, int>> ranges, const QTextCharFormat& format) {
  const int last = std::max(0, doc->characterCount() - 1);
  for (auto& [start, end] : ranges) {
    start = std::clamp(start, 0, last);
    end = std::clamp(end, 0, last);
    if (start > end) std::swap(start, end);
  }
  // Sorting by start lets one pass join the ranges: 10-15, 3-6, 6-8 and 12-20 become 3-8 and
  // 10-20.
  std::sort(ranges.begin(), ranges.end());
  QTextCursor cursor(doc);
  // Inside one edit the cursor measures no line as it moves, and the document reports one
  // change when the edit ends.
  cursor.beginEditBlock();
  for (std::size_t i = 0; i < ranges.size();) {
    const int start = ranges[i].first;
    int end = ranges[i].second;
    // The maximum keeps a range nested in a longer one from shortening it.
    for (++i; i < ranges.size() && ranges[i].first <= end; ++i) end = std::max(end, ranges[i].second);
    if (end == start) continue;
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
  cursor.endEditBlock();
}

// Only weight and the two colours are set, so merging this leaves the text's face and size alone.
QTextCharFormat MarkFormat(COLORREF background) {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setForeground(ToQColor(kWhite, Qt::white));
  f.setBackground(ToQColor(background, Qt::white));
  return f;
}

}  // namespace reader

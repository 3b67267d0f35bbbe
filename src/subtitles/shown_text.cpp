#include "subtitles/shown_text.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace reader {

namespace {

// Qt's layout ends a word at every white space but the no-break ones.
bool IsBreakableSpace(QChar c) { return c.isSpace() && c.decompositionTag() != QChar::NoBreak; }
bool IsBlockEnd(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// The code point at i and its length in UTF-16 units.
char32_t CodePointAt(const QString& text, qsizetype i, int* units) {
  const QChar c = text.at(i);
  if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text.at(i + 1));
  }
  *units = 1;
  return c.unicode();
}

// The longest word Qt's layout finds in the text: laid out at width 0 and never broken inside a
// word, each line holds one word (a run of zero-width words goes on one line, which only
// counts it longer).
qsizetype LongestWord(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  qsizetype longest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(0);
    longest = std::max<qsizetype>(longest, line.textLength());
  }
  layout.endLayout();
  return longest;
}

bool HasScriptOfItsOwn(char32_t code) { return QChar::script(code) > QChar::Script_Common; }

// Qt lays a block out in items of one script, and breaks lines within Thai by a dictionary:
// a character of no script of its own (a digit, a sign, a space, a mark) joins the item of
// the last letter before it in the block, or at the block's start that of the first character
// of a script after it, and breaks as that item does (a combining mark of another script
// joins its letter's item too). Asked about a stretch of a block, this gives the character
// whose item the stretch's start joins in the block, looking at each character once however
// many stretches it is asked about.
class ItemLetter {
 public:
  explicit ItemLetter(const QString& text) : text_(text) {}
  // A new block starts at `at`.
  void StartBlock(qsizetype at) {
    blockStart_ = scanned_ = at;
    letter_.clear();
    firstFound_ = false;
  }
  // The character whose item text[at] joins, when one comes before it in the block; else
  // empty, and *after is the block's first character of a script of its own (empty if none).
  QString Before(qsizetype at, QString* after) {
    // The last letter before `at`, looked for back to where the last question looked.
    for (qsizetype i = at; i > scanned_;) {
      --i;
      if (i > scanned_ && text_.at(i).isLowSurrogate() && text_.at(i - 1).isHighSurrogate()) --i;
      int units = 1;
      const char32_t code = CodePointAt(text_, i, &units);
      if (HasScriptOfItsOwn(code) && !QChar::isMark(code)) {
        letter_ = QString::fromUcs4(&code, 1);
        break;
      }
    }
    scanned_ = at;
    if (!letter_.isEmpty()) return letter_;
    if (!firstFound_) {
      first_.clear();
      firstAt_ = -1;
      for (qsizetype i = blockStart_; i < text_.size() && !IsBlockEnd(text_.at(i));) {
        int units = 1;
        const char32_t code = CodePointAt(text_, i, &units);
        if (HasScriptOfItsOwn(code)) {
          first_ = QString::fromUcs4(&code, 1);
          firstAt_ = i;
          break;
        }
        i += units;
      }
      firstFound_ = true;
    }
    // A mark of a script before any letter sets the block's first item, as a letter would.
    if (firstAt_ >= 0 && firstAt_ < at) return first_;
    *after = first_;
    return {};
  }

 private:
  const QString& text_;
  qsizetype blockStart_ = 0;
  qsizetype scanned_ = 0;
  QString letter_;
  bool firstFound_ = false;
  QString first_;
  qsizetype firstAt_ = -1;
};

// Characters Qt draws, and looks up in the fallback fonts when its font lacks them (marks go
// with their letter, spaces, controls and format characters draw nothing).
bool IsDrawn(char32_t code) {
  switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
      return false;
    default:
      return true;
  }
}

// Whether no font shows a character, each asked once (see ShowMissingAsBoxes).
class MissingGlyphs {
 public:
  explicit MissingGlyphs(const QFont& font) : metrics_(font), primary_(QRawFont::fromFont(font)) {}
  bool Missing(char32_t code) {
    signed char& known = code < 0x10000 ? bmp_[code] : other_.try_emplace(code, -1).first->second;
    if (known < 0) {
      known = 0;
      if (IsDrawn(code) && !primary_.supportsCharacter(code))
        known = missing_ >= kMostMissingCharacters || !metrics_.inFontUcs4(code) ? 1 : 0;
      missing_ += known;
    }
    return known > 0;
  }
  QChar Box() const {
    for (char16_t c : {u'\u25A1', u'\uFFFD'})
      if (primary_.supportsCharacter(QChar(c))) return QChar(c);
    return QLatin1Char('?');
  }

 private:
  QFontMetricsF metrics_;
  QRawFont primary_;
  std::vector<signed char> bmp_ = std::vector<signed char>(0x10000, -1);
  std::unordered_map<char32_t, signed char> other_;
  int missing_ = 0;
};

}  // namespace

void ShowMissingAsBoxes(QString* text, const QFont& font) {
  const qsizetype size = text->size();
  if (size <= kLongestExactLine) return;
  std::optional<MissingGlyphs> glyphs;
  QChar box;
  qsizetype lineStart = 0;
  for (qsizetype end = 0; end <= size; ++end) {
    if (end < size && !BreaksLine(text->at(end))) continue;
    if (end - lineStart > kLongestExactLine) {
      if (!glyphs) {
        glyphs.emplace(font);
        box = glyphs->Box();
      }
      for (qsizetype i = lineStart; i < end;) {
        int units = 1;
        const char32_t code = CodePointAt(*text, i, &units);
        if (glyphs->Missing(code))
          for (int u = 0; u < units; ++u) (*text)[i + u] = box;
        i += units;
      }
    }
    lineStart = end + 1;
  }
}

bool HasOverlongRun(const QString& text, const QFont& font) {
  if (text.size() <= kLongestUnbrokenRun) return false;
  qsizetype budget = kLongestProbedText;
  ItemLetter items(text);
  qsizetype from = 0;  // where the stretch began
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsBreakableSpace(text.at(i))) continue;
    const qsizetype length = i - from;
    if (length > kLongestUnbrokenRun) {
      if (length > budget) return true;
      budget -= length;
      // Laid out as it is in its block: in the item of the letter before it, or, at the
      // block's start, of the first letter after it, a space apart.
      QString probe = text.mid(from, length);
      QString after;
      const QString before = items.Before(from, &after);
      if (!before.isEmpty())
        probe = before + QLatin1Char(' ') + probe;
      else if (!after.isEmpty())
        probe += QLatin1Char(' ') + after;
      if (LongestWord(probe, font) > kLongestUnbrokenRun) return true;
    }
    if (i < text.size() && IsBlockEnd(text.at(i))) items.StartBlock(i + 1);
    from = i + 1;
  }
  return false;
}

bool BreaksLine(QChar c) {
  return IsBlockEnd(c) || c == QChar::LineSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

void CutLongBlocks(QString* text) {
  const qsizetype size = text->size();
  if (size <= kLongestBlock) return;
  qsizetype blockStart = 0;
  qsizetype blank = -1;  // the last character in the block that shows nothing
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text->at(i);
    if (BreaksLine(c) && c != QChar::LineSeparator) {
      blockStart = i + 1;
      blank = -1;
      continue;
    }
    if (c.isSpace() || (c.category() == QChar::Other_Format && !c.isSurrogate())) blank = i;
    if (i - blockStart < kLongestBlock) continue;
    // Character i would make the block longer than the limit.
    qsizetype cut = blank > i - kCutReach ? blank : i;
    if (cut == i && text->at(i).isLowSurrogate() && text->at(i - 1).isHighSurrogate()) --cut;
    const bool pair = text->at(cut).isHighSurrogate() && cut + 1 < size && text->at(cut + 1).isLowSurrogate();
    (*text)[cut] = QChar::ParagraphSeparator;
    if (pair) (*text)[cut + 1] = QChar(0x200B);
    blockStart = cut + 1;
    blank = -1;
  }
}

bool IsBreak(QChar c) {
  return BreaksLine(c) || c == QLatin1Char('\v') || c == QLatin1Char('\f') || c.unicode() == 0x85;
}

void BreaksToSpaces(QString* text) {
  for (QChar& c : *text)
    if (IsBreak(c)) c = QLatin1Char(' ');
}

void SplitLongMarkRuns(QString* text) {
  const qsizetype size = text->size();
  qsizetype run = 0;
  for (qsizetype i = 0; i < size;) {
    const QChar c = text->at(i);
    if (c.unicode() < 0x300) {  // no mark below U+0300
      run = 0;
      ++i;
      continue;
    }
    const bool pair = c.isHighSurrogate() && i + 1 < size && text->at(i + 1).isLowSurrogate();
    const int units = pair ? 2 : 1;
    const char32_t code = pair ? QChar::surrogateToUcs4(c, text->at(i + 1)) : c.unicode();
    if (!QChar::isMark(code)) {
      run = 0;
    } else if (run + units > kLongestMarkRun) {
      for (int u = 0; u < units; ++u) (*text)[i + u] = QChar(0x25CC);
      run = 0;
    } else {
      run += units;
    }
    i += units;
  }
}

}  // namespace reader

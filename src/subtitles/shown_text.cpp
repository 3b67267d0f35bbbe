#include "subtitles/shown_text.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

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

// Qt lays a block out in items of one script, and its line breaks within Thai follow a
// dictionary: characters of no script of their own (digits, signs, marks) belong to the item
// of the last letter before them, or at the block's start to that of the first letter after
// them, and break as that item does. This follows the item's script along a block as Qt sets
// it: `letter` is a character of that script (empty until the block has one).
struct ScriptTracker {
  QChar::Script script = QChar::Script_Common;
  QString letter;
  void Reset() {
    script = QChar::Script_Common;
    letter.clear();
  }
  void See(char32_t code) {
    const QChar::Script next = QChar::script(code);
    if (next == script || next <= QChar::Script_Common) return;
    // A combining mark stays in its letter's item, whatever its own script.
    if (script > QChar::Script_Common && QChar::isMark(code)) return;
    script = next;
    letter = QString::fromUcs4(&code, 1);
  }
};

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

// The first letter of its own script in text[from, block end), empty when there is none.
QString FirstLetterFrom(const QString& text, qsizetype from) {
  for (qsizetype i = from; i < text.size() && !IsBlockEnd(text.at(i));) {
    int units = 1;
    const char32_t code = CodePointAt(text, i, &units);
    if (QChar::script(code) > QChar::Script_Common) return QString::fromUcs4(&code, 1);
    i += units;
  }
  return {};
}

}  // namespace

bool HasOverlongRun(const QString& text, const QFont& font) {
  if (text.size() <= kLongestUnbrokenRun) return false;
  qsizetype budget = kLongestProbedText;
  ScriptTracker item;
  qsizetype from = 0;  // where the stretch began
  ScriptTracker before;  // the item as the stretch began
  for (qsizetype i = 0; i <= text.size();) {
    if (i < text.size() && !IsBreakableSpace(text.at(i))) {
      int units = 1;
      item.See(CodePointAt(text, i, &units));
      i += units;
      continue;
    }
    const qsizetype length = i - from;
    if (length > kLongestUnbrokenRun) {
      if (length > budget) return true;
      budget -= length;
      // Laid out with what decides its items in the block: the letter before it, or, at the
      // block's start, the first letter after it; a space apart, as in the block.
      QString probe = text.mid(from, length);
      if (!before.letter.isEmpty())
        probe = before.letter + QLatin1Char(' ') + probe;
      else if (item.letter.isEmpty())
        probe += QLatin1Char(' ') + FirstLetterFrom(text, i);
      if (LongestWord(probe, font) > kLongestUnbrokenRun) return true;
    }
    if (i < text.size() && IsBlockEnd(text.at(i))) item.Reset();
    ++i;
    from = i;
    before = item;
  }
  return false;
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

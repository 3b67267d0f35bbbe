/*
 * Turns on layout caching for the blocks of a document whose text switches script or writing
 * direction too often, spending a fixed budget of characters in document order.
 */
#include "subtitles/kept_layout.h"

#include <QChar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace reader {

namespace {

// Strong direction of a character: 1 left to right, 2 right to left, 0 none (it takes its
// neighbours').
int StrongDirection(char32_t code) {
  switch (QChar::direction(code)) {
    case QChar::DirL:
      return 1;
    case QChar::DirR:
    case QChar::DirAL:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

// Counting stops at most + 1, so a result above `most` says only that the limit was passed.
int ScriptOrDirectionChanges(QStringView text, int most) {
  int changes = 0;
  int script = -1;
  int direction = 0;
  for (qsizetype i = 0; i < text.size() && changes <= most;) {
    char32_t code = text[i].unicode();
    qsizetype units = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      units = 2;
    }
    i += units;
    const int s = QChar::script(code);
    const int d = StrongDirection(code);
    bool changed = false;
    // Unknown, inherited and common characters leave the last script standing: "a, b" counts no
    // change.
    if (s > QChar::Script_Common) {
      changed = script >= 0 && s != script;
      script = s;
    }
    if (d != 0) {
      // A Hebrew letter after a Latin one changes script and direction at once, yet counts as one.
      changed = changed || (direction != 0 && d != direction);
      direction = d;
    }
    changes += changed ? 1 : 0;
  }
  return changes;
}

void KeepCostlyLayouts(QTextDocument* doc) {
  int budget = kMostKeptLayoutCharacters;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // A block shorter than the limit cannot change that often.
    const int length = block.length();
    // A block too long for what is left of the budget is passed over; a shorter one further on may
    // still fit.
    if (length <= kMostItemsBuiltAgain || length > budget) continue;
    if (ScriptOrDirectionChanges(block.text(), kMostItemsBuiltAgain) <= kMostItemsBuiltAgain) continue;
    budget -= length;
    block.layout()->setCacheEnabled(true);
  }
}

}  // namespace reader

// What makes Qt's layout of a shown text cost more than its length, and how the reader's text
// controls keep that cost bounded whatever the characters: lesson lines come from anyone, and
// Qt lays each block of a document out whole, on the UI thread.
#pragma once

#include <QFont>
#include <QString>

namespace reader {

// Qt breaks a line only at its own break opportunities: after white space (but for the no-break
// spaces U+00A0, U+2007, U+202F) and where its line-break rules allow it, at the start of a
// shaped cluster. A run of characters without one (a 100,000-letter word, words joined by
// no-break spaces or joiners, Korean without spaces, digits grouped by no-break spaces) it
// measures to its end again for every screen line it fills: the time grows with the square of
// the run (a 1 MB line took minutes). A text holding a run longer than this many characters is
// wrapped anywhere instead, which costs its length once; a real lesson never holds one.
constexpr int kLongestUnbrokenRun = 500;

// Whether Qt's layout would find a run of more than kLongestUnbrokenRun characters without a
// break opportunity in the text (blocks separated by '\n' or U+2029). Qt itself says so: a
// stretch between breakable white spaces longer than the limit is laid out by Qt a word a
// line, beside the letter whose script it takes in its block (a sign or a digit breaks as the
// item of the letter before it does, and Qt breaks Thai by a dictionary), so no guess is made
// of which characters break. That laying out is bounded: a stretch
// longer than kLongestProbedText characters, or one past that many of them in the text, is
// taken to hold such a run unasked (all it costs is that the text wraps anywhere).
bool HasOverlongRun(const QString& text, const QFont& font);
constexpr int kLongestProbedText = 1 << 16;

// HarfBuzz (Qt's shaping) places each combining mark against the marks before it on the same
// letter: a letter under a run of marks takes time growing with the square of the run, up to
// the 4096 characters of one of Qt's items (a letter under 100,000 marks took seconds). An
// invisible character between the marks (a zero-width space or joiner) changes nothing; a
// visible one starts a new stack. No real text stacks more than a few marks on one letter.
constexpr int kLongestMarkRun = 32;
// The text as a reader shows it: in a run of combining marks longer than kLongestMarkRun
// UTF-16 units, every mark that would make it longer becomes a dotted circle (U+25CC, the
// usual stand-in for a mark's missing letter; both units of a mark outside the BMP become one
// each), on which the marks after it stack anew. One character for one: every position stays
// where it was.
void SplitLongMarkRuns(QString* text);

// Qt looks a character its font lacks up in the fallback fonts in turn each time it lays it
// out, and one no installed font has in every one of them, to draw the font's box all the same:
// a line of 350,000 Thai letters without a Thai font installed spent most of its layout there,
// and the cost grows with the fonts installed. In a line (a stretch between breaks) longer than
// kLongestExactLine UTF-16 units, which no real lesson's line is, every letter, digit, sign or
// punctuation that no font has shows as a box the font has (U+25A1, else U+FFFD or '?'; both
// units of one outside the BMP), one character for one; a shorter line keeps every character,
// for copying and look-up. Each character is asked of the fonts once; past
// kMostMissingCharacters characters that none has, one not yet asked about is taken to be
// missing too.
constexpr int kLongestExactLine = 4096;
constexpr int kMostMissingCharacters = 1024;
void ShowMissingAsBoxes(QString* text, const QFont& font);

// Qt lays each block of a document out whole, in one step of its layout, and spends about as
// much on an item of one character as on one of thousands; it starts a new item at each change
// of script, of bidi level (a right-to-left letter, a digit among right-to-left letters, an
// embedding), at each tab or object character and at each change of format. A block of 700,000
// letters alternating in script and direction held the window a second; one of a tab every
// other character as long. Whatever the characters and formats, a block of at most this many
// UTF-16 units costs a few milliseconds. Twice the longest real line: a lesson's line with
// what a layout adds around it (a number, an indent) is one block whole.
constexpr int kLongestBlock = 2 * kLongestExactLine;
// A cut looks this far back for a character that shows nothing (white space, an invisible
// format character) to stand in for.
constexpr int kCutReach = kLongestBlock / 4;
// Every stretch between block ends longer than kLongestBlock is shown in blocks no longer: a
// character every kLongestBlock units at the most becomes a paragraph separator (U+2029), the
// last white space or invisible format character within kCutReach units before the limit when
// there is one, else the character at the limit (both units of one outside the BMP: a
// separator and a zero-width space, U+200B). One character for one: every position stays where
// it was. A block ends at \n, \r, U+2029, U+FDD0 and U+FDD1; a line separator (U+2028) does not
// end one. Text with no stretch that long is left as it is.
void CutLongBlocks(QString* text);

// Whether Qt's layout of a document starts a new screen line at the character: a block
// separator (\n, \r, U+2029, and U+FDD0 or U+FDD1, which open and close frames) or a line
// separator (U+2028). Each takes a screen line of its own, however wide the text wraps.
bool BreaksLine(QChar c);
// A character that breaks a line, or another break of Unicode's line breaking: vertical tab,
// form feed, next line (U+0085, which Qt's layout passes over at a cost: its bidi algorithm
// ends a paragraph at each).
bool IsBreak(QChar c);
// Every break (IsBreak) as a space: one character for one, so a line keeps its length and stays
// one screen line's worth of text to the layout (a line of 262,000 line separators is 262,000
// screen lines, taller than Qt can place). The readers show every line this way.
void BreaksToSpaces(QString* text);

}  // namespace reader

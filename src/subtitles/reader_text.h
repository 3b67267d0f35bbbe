// Text helpers of the reader view: the three layouts and the place of every line in them,
// the follow search, occurrence groups and their positions, word cleaning, the number
// texts of the ribbon boxes, the online addresses, and the document range and format of a
// mark. No widgets here.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_types.h"
#include "dictionary/word_pick.h"
#include "subtitles/shown_text.h"

class QTextEdit;

namespace reader {

// One subtitle line as one display unit: the stored text without its closing line break,
// with every inner break (reader::IsBreak: \n, \r, U+2028, U+2029 ...) turned into a space so
// that the text keeps its length and stays one block of the document.
QString DisplayLine(const std::string& stored);

// The paragraph layout starts a new paragraph before a line that would make the paragraph
// longer than this many characters, capital or not: Qt lays a paragraph out whole, in one
// step that holds the window, and a lesson without capitals (Japanese, or a hostile file) would
// otherwise be one paragraph. At a megabyte, a paragraph of Japanese (an item of Qt's own every
// few characters, at each change of script) held it for about a second. The longest block
// shown: a paragraph of lessons' lines is never cut into blocks (reader::CutLongBlocks), only
// a line longer than this is.
constexpr int kLongestParagraph = kLongestBlock;

// A layout built from the foreign and Chinese texts. The text is plain and holds exactly
// one block per subtitle line ("script"), per paragraph ("para") or two per line
// ("engchn"). start/length are the display range of line i (-1/0 when the layout does not
// show the line); shift is the "para" shift of line i against the "script" position.
struct LayoutText {
  QString text;
  std::vector<int> start;
  std::vector<int> length;
  std::vector<int> shift;
};
LayoutText BuildLayout(const std::string& mode, const std::vector<std::string>& foreign,
                       const std::vector<std::string>& chinese, int lineCount);

// The first line i below count with start(i) + offset <= t <= end(i) + offset; count when
// none holds t.
int FindLineAt(const std::vector<SubtitleLine>& lines, int count, int offset, int t);

// One "text:line:offset" occurrence group of the lesson's word or phrase table (the groups
// come from subtitles::SplitOccurrenceGroups). False when the line or offset is no
// non-negative number.
struct Occurrence {
  std::string text;
  int line = 0;
  int offset = 0;  // GB18030 byte offset within the line's stored foreign text (stored_line.h)
};
bool ParseOccurrence(const std::string& group, Occurrence* out);

// Start positions of `word` standing whole (no letter or digit on either side) in `text`,
// case-insensitive, searched from `from` on; each search goes on one character past the end
// of the previous hit, whole or not. With the document's raw text (non-breaking spaces as
// spaces) this finds what QTextDocument::find with FindWholeWords finds, one call after the
// other, without walking the document's blocks again for every call.
std::vector<int> WholeWordPositions(const QString& text, const QString& word, int from);

// WholeWordPositions for many words over one text: the text's own words (runs of letters and
// digits) are indexed once, so a word made of letters and digits costs a look-up, not a
// search of the whole text. Other words (with a blank or a hyphen) are searched as before.
class WholeWordIndex {
 public:
  WholeWordIndex(const QString& text, int from);
  std::vector<int> Positions(const QString& word) const;

 private:
  QString text_;
  int from_;
  QHash<QString, std::vector<int>> starts_;
};

// The hover word's clean-up: trimmed, cut at the first break or tab, without ( ) , . ! " ?
QString CleanHoverWord(const QString& word);

// Selected text as the program uses it: paragraph and line separators as "\n".
std::string SelectionToUtf8(const QString& selected);

// GB18030 byte position of the first space in the text, -1 when there is none.
int FirstSpaceBytePos(const std::string& utf8);

// Font size text in points to twips: -1 empty, -2 not a number, 0 negative.
int ParseFontSize(const std::string& text);
// Twips to point text ("12", "10.5"); empty for negative values.
std::string FormatFontSize(int twips);

// The per-sentence repeat count: the first of the digits 0..8 (tested in that order) the
// text contains, 0 when none.
int ParseRepeatCount(const std::string& text);
// The pause factor of the pause box: 0.0, 0.5 ... 3.0.
double ParsePauseFactor(const std::string& text);
// The listening-test count: 1..10, 1 when the text shows none.
int ParseListenCount(const std::string& text);

// Online pages: the fixed address followed by the percent-encoded UTF-8 text.
std::string EnglishDictionaryUrl(const std::string& word);
std::string JapaneseDictionaryUrl(const std::string& word);
std::string GoogleTranslateUrl(const std::string& text);
std::string GoogleTranslateEnglishUrl(const std::string& text);
std::string BaiduTranslateUrl(const std::string& text);

// The learner's text font: the face (cut to 31 characters, the application font when none
// is set), bold, at the point size when one is set.
QFont ReaderFont(const std::string& face, int pointSize);
// `base` with the learner's text and background colours; the selection keeps its active
// colours while another window has the focus, so the playing line stays visible.
QPalette ReaderPalette(const QPalette& base, const QColor& text, const QColor& back);

// A COLORREF as a colour; the automatic colour (0xFFFFFFFF) gives the fallback.
QColor ToQColor(COLORREF c, const QColor& automatic);
constexpr COLORREF kAutomaticColor = 0xFFFFFFFF;

// The character under a point of the control's viewport: the one whose box holds the point's
// column, whichever half of it the point is on (not the caret place nearest the point, which
// lies after a letter hit on its right half); past a line's end, its last character.
int CharacterAt(const QTextEdit* edit, const QPoint& viewportPos);
// The document position of the character a double click at `position` means, within its line
// (dict::WordCharacterFor): position itself on a word character, the word character a mark
// stands against, -1 for none.
int ClickedWordCharacter(QTextDocument* doc, int position);
// The Latin word holding the word character at a document position (dict::LatinWordAt within
// its line), in document positions.
std::optional<dict::PickedWord> LatinWordAt(QTextDocument* doc, int position);
// The Japanese word the dictionary (`probe`) cuts at a document position (dict::PickJapaneseWord
// within its line), in document positions; nullopt where the character is no kanji or kana.
std::optional<dict::PickedWord> JapaneseWordAt(QTextDocument* doc, int position, const dict::KeyProbe& probe);
// The word a double click at a point of the viewport means, in document positions: the word
// holding the character under the point, or the word a mark there stands against; nullopt on
// a blank or on marks touching no word. With a `japanese` probe, kanji and kana are cut by the
// dictionary; other text (or without one) takes the Latin word. `character` receives the
// character under the point.
std::optional<dict::PickedWord> PickWordAtPoint(const QTextEdit* edit, const QPoint& viewportPos, int* character,
                                                const dict::KeyProbe& japanese = {});

// A cursor over [start, end) of the document, both ends clamped into the text.
QTextCursor RangeCursor(QTextDocument* doc, int start, int end);
// The format of a mark or highlight: bold white text on the background colour.
QTextCharFormat MarkFormat(COLORREF background);
// Merges `format` into every character of the [start, end) ranges (ends clamped into the text,
// in either order), as a cursor over each range would. The ranges are sorted and joined
// where they overlap or touch, so each character is formatted once however many marks hold
// it, and the whole change is one edit: no cursor is measured on the way and the layout
// hears of it once. A mark costs a step through the text's fragments, not its line.
void MergeFormatOverRanges(QTextDocument* doc, std::vector<std::pair<int, int>> ranges, const QTextCharFormat& format);

// Colours of the reader's marks and highlights.
constexpr COLORREF kOrange = 0x001299FF;      // hover, repeat and strip background
constexpr COLORREF kSeaGreen = 0x00578B2E;    // new-word and phrase marks
constexpr COLORREF kDarkOrange = 0x000077FF;  // vocabulary-list marks
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kStripBlue = 0x00FF0000;

}  // namespace reader

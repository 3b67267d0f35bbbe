// Which blocks of a shown text keep what Qt built to lay them out. Qt lays a block out in
// items, a new one at each change of script or of writing direction, and spends about as much
// on an item of one letter as on one of thousands; once the block is laid out it frees the
// items and their glyphs, and builds them again for the whole block at every paint, hit test or
// caret measure that touches it. A line whose letters alternate in script and direction is an
// item a letter: a block of it at the longest a block is shown (reader::kLongestBlock) is
// 8,192 items built again at every paint, double click or hover over it, and a paint of the
// view goes through several such blocks.
#pragma once

#include <QStringView>

class QTextDocument;

namespace reader {

// A block whose characters change script or strong direction more than this many times keeps
// its items and glyphs between uses (QTextLayout::setCacheEnabled): building them again costs
// a few milliseconds below it.
constexpr int kMostItemsBuiltAgain = 4096;
// What a document keeps is bounded: about 70 bytes a character of the blocks that keep their
// layout, blocks taken in order while their characters total no more than this.
constexpr int kMostKeptLayoutCharacters = 1 << 20;

// How often the text changes script (a letter's own, digits, signs and marks go with any) or
// strong direction (left to right against right to left), counting no further than `most` + 1.
int ScriptOrDirectionChanges(QStringView text, int most);

// Lets each block of a new `doc` whose changes pass kMostItemsBuiltAgain keep its layout,
// within kMostKeptLayoutCharacters; other blocks free theirs as Qt does.
void KeepCostlyLayouts(QTextDocument* doc);

}  // namespace reader

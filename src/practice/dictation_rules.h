// The rules of sentence dictation without a window: the two sentence builders, the live
// check of the typed text against the sentence, the word just completed, and the jump.
//
// The check counts characters (code points) of the sentence and of the typed text; the
// positions it reports are document positions (UTF-16 units), so a character outside the
// Basic Multilingual Plane covers two.
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

namespace practice {

struct Sentence {
  std::string foreign, chinese;  // each line's text preceded by a blank, concatenated
  int start = 0, end = 0;        // ms
};

// Lines merged into sentences by their end punctuation and their lengths (GB18030 bytes);
// lines after the last sentence end belong to no sentence.
std::vector<Sentence> BuildMergedSentences(const StringArray& foreign, const StringArray& chinese,
                                           const std::vector<SubtitleLine>& lines);
// One sentence per line.
std::vector<Sentence> BuildLineSentences(const StringArray& foreign, const StringArray& chinese,
                                         const std::vector<SubtitleLine>& lines);

// Separators of the check: blank , . ' ? ! ; ) ] and the double quote; the look-up's set
// leaves the apostrophe out.
bool IsSeparator(char32_t c);
bool IsLookupSeparator(char32_t c);

struct TypedMark {
  int start = 0, length = 0;  // document positions in the typing box
  bool right = false;
};
struct TypedCheck {
  int typedLength = 0;           // L, in characters
  std::string text;              // the typed text after the replacements
  // Characters replaced: (document position, length in the box before, replacement).
  struct Replacement {
    int position = 0, oldLength = 0;
    std::string text;
  };
  std::vector<Replacement> replacements;  // in text order
  std::vector<TypedMark> marks;           // of the last three characters, over `text`
  int referenceEnd = 0;        // document position in the reference up to which it is marked
  int referenceLength = 0;     // the sentence's length in document positions
  std::string lookupWord;      // the word just completed, "" for none
  bool complete = false;       // as long as the sentence: move on
};
// Checks the typed text against the target; an empty typed text gives typedLength 0 and
// nothing else.
TypedCheck CheckTypedText(const std::string& target, const std::string& typed);
// The word of the target ending at character L when the next character separates words.
std::string CurrentWordAtCaret(const std::string& target, int typedLength);

// The jump box's text against `count` sentences.
struct JumpChoice {
  enum Kind { Next, To, OutOfRange } kind = Next;
  int index = 0;  // for To: the sentence index
};
JumpChoice ParseJump(const std::string& text, int count);

// Plays per sentence for a combo text; 0 for an unknown text.
int PlayTimesOfText(const std::string& text);
// Reference mode for a combo text; 0 for an unknown text.
int ReferenceModeOfText(const std::string& text);

}  // namespace practice

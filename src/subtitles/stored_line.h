// A course line's foreign text, from the bytes the lesson stores to the text the reader shows,
// and the places in it that the lesson's word and phrase lists name by stored byte offsets.
//
// Both walk the stored bytes one character at a time with platform::Gb18030CharAt, the steps
// the database layer's conversion takes, and share the one rule of how each character is
// shown: a stored position finds the character it names by construction, whatever the bytes
// (line breaks inside the line, characters of four bytes, bytes that decode to nothing).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace subtitles {

// The text a course line shows (UTF-8, ending with one "\n"), from its stored GB18030 bytes:
// the closing line break ("\r\n", "\n" or "\r") becomes the one "\n"; every other character
// keeps its place: a carriage return inside the line is a line feed (the reader shows each
// break as a space), "*" an apostrophe, the full-width dash two hyphens, and the markup of
// other formats ("<i>", "\N" ...) as many dashes as it has characters. Stored positions count
// bytes of the text before the closing break.
std::string ScriptForeignText(std::string_view stored);

// A place a list names in a line: `offset` bytes into the line's stored foreign text and the
// number of characters (code points) of the occurrence's text.
struct StoredSpan {
  int offset = 0;
  int characters = 0;
};

// Where each span lies in the line's shown text (ScriptForeignText without its closing "\n",
// counted in UTF-16 units as Qt counts a block's characters): [start, end), or {-1, -1} when
// the span does not lie exactly on characters of the line: its offset falls inside a
// character or at or past the end of the line's text, it runs past that end, or it holds no
// character. out[i] belongs to spans[i]; one walk of the line serves them all, in whatever
// order they come, with memory for the spans only.
std::vector<std::pair<int, int>> ShownRangesOfStoredSpans(std::string_view stored, const std::vector<StoredSpan>& spans);

}  // namespace subtitles

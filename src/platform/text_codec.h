// Text encodings at the program's boundaries.
//
// Inside the program text is UTF-8. What the system stores or exchanges as "ANSI" text
// (database values, UI.data, the downloader's files) is GB18030, a superset of GBK, so files
// written by earlier builds stay readable. Byte-counting rules count GB18030 bytes through
// Gb18030Length() so thresholds and cuts behave as they always have.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One character of GB18030 text: the bytes it takes at the place asked (below gb.size(); 1, 2
// or 4 bytes) and the code point they stand for. A byte that begins no character the code page holds (a stray
// byte, a sequence cut short or one not assigned) is a character of its own: one byte, U+FFFD.
struct Gb18030Char {
  std::size_t length;
  char32_t codePoint;
};
Gb18030Char Gb18030CharAt(std::string_view gb, std::size_t at);

// GB18030 bytes to UTF-8: the characters Gb18030CharAt finds, one after another, so that a
// position counted in stored bytes finds its character by the same steps. Never fails.
std::string Gb18030ToUtf8(std::string_view gb);
// The UTF-8 form of one code point (valid UTF-8 for any scalar value), appended to `out`.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-8 to GB18030 bytes. Malformed UTF-8 sequences become '?'; never fails.
std::string Utf8ToGb18030(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// True when the bytes are valid UTF-8 and hold at least one byte of 0x80 or above: the test
// that decides how a text file of unknown encoding is read.
bool LooksLikeUtf8Text(std::string_view bytes);

// How DecodeTextFile() read a file.
enum class TextFileEncoding { Gb18030, Utf8, Utf16 };

// Decodes the bytes of a subtitle or word-list file. A UTF-16 file with its byte-order mark
// (little or big endian: what many Windows editors save) is decoded as UTF-16, an unpaired
// surrogate or a last odd byte becoming U+FFFD; a UTF-8 mark is dropped; then UTF-8 when
// LooksLikeUtf8Text(), otherwise GB18030. `encoding`, when given, says which it was.
std::string DecodeTextFile(std::string_view bytes, TextFileEncoding* encoding = nullptr);

// Length in GB18030 bytes of a UTF-8 text, as Utf8ToGb18030 writes it. It does not give back
// positions in the bytes a text was decoded from (a byte that decodes to nothing is U+FFFD,
// four bytes here; a few characters have two codes): those are found in the stored bytes.
std::size_t Gb18030Length(std::string_view utf8);
// The longest prefix of a UTF-8 text whose GB18030 length is at most maxBytes; never splits
// a character.
std::string Gb18030Prefix(std::string_view utf8, std::size_t maxBytes);
// Byte offset into the UTF-8 text of the character that starts at GB18030 byte offset
// gbOffset (the end of the text when the offset is past it; a position inside a character
// counts as that character's start).
std::size_t Utf8OffsetOfGb18030Offset(std::string_view utf8, std::size_t gbOffset);

// Decodes the UTF-8 sequence at s[i] (i < s.size()) into *cp when given: its length, 0 when
// it is malformed (cut, overlong, a surrogate or past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, char32_t* cp = nullptr);

// Number of Unicode code points in a UTF-8 text.
std::size_t Utf8CodePointCount(std::string_view utf8);

// ASCII-only helpers: the rules of the system lower-case and trim ASCII only.
std::string AsciiLower(std::string_view s);
std::string TrimAscii(std::string_view s);        // spaces, tabs, CR, LF, VT, FF at both ends
std::string_view TrimAsciiView(std::string_view s);  // the same, without a copy
std::string TrimAsciiRight(std::string_view s);
std::string TrimAsciiLeft(std::string_view s);

// Replaces every occurrence of `from` by `to` (from must not be empty).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
bool Contains(std::string_view text, std::string_view part);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Parses a leading decimal integer the way atoi does (spaces, sign, digits); 0 when none.
long long ParseLeadingInt(std::string_view s);

}  // namespace platform

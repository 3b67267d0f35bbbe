// The text conversions at every boundary: any bytes decode to valid UTF-8 one character at a
// time, valid UTF-8 goes to GB18030 and back unchanged, and the byte-counting helpers agree
// with the conversion.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/text_codec.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string fromGb = Gb18030ToUtf8(bytes);
  FUZZ_CHECK(IsValidUtf8(fromGb));
  // The decoding steps over exactly the input, one character at a time, and each character
  // decodes alone to what it decodes to in its text.
  std::string stepped;
  for (std::size_t at = 0; at < size;) {
    const Gb18030Char c = Gb18030CharAt(bytes, at);
    FUZZ_CHECK(c.length == 1 || c.length == 2 || c.length == 4);
    FUZZ_CHECK(at + c.length <= size);
    FUZZ_CHECK(c.codePoint <= 0x10FFFF && (c.codePoint < 0xD800 || c.codePoint > 0xDFFF));
    std::string one;
    AppendUtf8(one, c.codePoint);
    FUZZ_CHECK(Gb18030ToUtf8(bytes.substr(at, c.length)) == one);
    stepped += one;
    at += c.length;
  }
  FUZZ_CHECK(stepped == fromGb);
  const std::string decoded = DecodeTextFile(bytes);
  FUZZ_CHECK(IsValidUtf8(decoded));
  bool high = false;
  for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
  FUZZ_CHECK(LooksLikeUtf8Text(bytes) == (IsValidUtf8(bytes) && high));

  // Every text below is valid UTF-8, as text inside the program always is.
  for (const std::string& text : {fromGb, decoded}) {
    const std::string gb = Utf8ToGb18030(text);
    // The few private-use characters the code page cannot hold become '?'; all else comes back.
    if (std::count(gb.begin(), gb.end(), '?') == std::count(text.begin(), text.end(), '?'))
      FUZZ_CHECK(Gb18030ToUtf8(gb) == text);
    const std::size_t length = Gb18030Length(text);
    FUZZ_CHECK(length == gb.size());
    FUZZ_CHECK(Utf8CodePointCount(text) <= text.size());

    // Cuts never split a character and never pass their limit.
    const std::size_t limit = size ? data[0] : 0;
    const std::string prefix = Gb18030Prefix(text, limit);
    FUZZ_CHECK(text.compare(0, prefix.size(), prefix) == 0);
    FUZZ_CHECK(IsValidUtf8(prefix));
    FUZZ_CHECK(Gb18030Length(prefix) <= limit);
    if (prefix.size() < text.size())
      FUZZ_CHECK(Gb18030Prefix(text, limit + 4).size() > prefix.size());  // a character takes 4 bytes at most
    const std::size_t offset = Utf8OffsetOfGb18030Offset(text, limit);
    FUZZ_CHECK(offset <= text.size());
    FUZZ_CHECK(IsValidUtf8(std::string_view(text).substr(0, offset)));

    const std::string trimmed = TrimAscii(text);
    FUZZ_CHECK(text.find(trimmed) != std::string::npos);
    FUZZ_CHECK(IsValidUtf8(trimmed) && IsValidUtf8(AsciiLower(text)));
    FUZZ_CHECK(AsciiLower(text).size() == text.size());
  }
  ParseLeadingInt(bytes);
  return 0;
}

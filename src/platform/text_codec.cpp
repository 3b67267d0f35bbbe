#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <atomic>

namespace platform {
namespace {

// One converter per direction and thread: iconv descriptors keep shift state and are not
// thread-safe, and opening one per call is slow for the subtitle readers.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts UTF-8 `in`; a malformed sequence (its lead byte and continuation bytes together,
  // so that one replacement stands for one malformed character) becomes `replacement`
  // (already in the target encoding).
  std::string Run(std::string_view in, std::string_view replacement) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.reserve(in.size() * 3 / 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, dst - buf);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: drop one bad sequence and go on.
      size_t skip = 1;
      while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
      src += skip;
      srcLeft -= skip;
      out.append(replacement);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

  // The one code point that exactly the bytes `in` stand for (the converter must put out
  // UTF-32LE); kNotAssigned when they are not one whole character.
  static constexpr char32_t kNotAssigned = 0xFFFFFFFF;
  char32_t One(std::string_view in) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return kNotAssigned;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    unsigned char buf[8];
    char* dst = reinterpret_cast<char*>(buf);
    size_t dstLeft = sizeof buf;
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0 ||
        sizeof buf - dstLeft != 4)
      return kNotAssigned;
    const char32_t cp = buf[0] | buf[1] << 8 | buf[2] << 16 | static_cast<char32_t>(buf[3]) << 24;
    return cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kNotAssigned : cp;
  }

 private:
  iconv_t cd_;
};

Converter& Utf8ToGb() {
  thread_local Converter c("GB18030", "UTF-8");
  return c;
}

// The converter's answer for one multi-byte GB18030 character, remembered in `slot` (0 while
// not yet asked): text holds the same few thousand characters over and over.
char32_t DecodeMultiByte(std::atomic<char32_t>& slot, std::string_view bytes) {
  char32_t cp = slot.load(std::memory_order_relaxed);
  if (cp == 0) {
    thread_local Converter c("UTF-32LE", "GB18030");
    cp = c.One(bytes);
    slot.store(cp, std::memory_order_relaxed);
  }
  return cp;
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// GB18030 byte length of one code point.
// The length of one code point as Utf8ToGb18030 converts it, a character the code page cannot
// hold (a few private-use ones) being its one '?'.
size_t ConvertedLength(char32_t cp) {
  char in[4];
  size_t n = 0;
  if (cp < 0x800) {
    in[n++] = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    in[n++] = static_cast<char>(0xE0 | (cp >> 12));
    in[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    in[n++] = static_cast<char>(0xF0 | (cp >> 18));
    in[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    in[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  in[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  std::string out = Utf8ToGb().Run(std::string_view(in, n), "?");
  return out.empty() ? 1 : out.size();
}

size_t Gb18030CodePointLength(char32_t cp) {
  if (cp < 0x80) return 1;
  // Most characters beyond the BMP take four bytes, but the converter gives a few of them
  // (CJK characters once kept in the private area) a two-byte code: ask it, as for the BMP.
  if (cp >= 0x10000) return ConvertedLength(cp);
  // Within the BMP, GB18030 uses two bytes for the characters GBK already had and four for
  // the rest. Ask the converter once per code point and remember the answer.
  static std::atomic<unsigned char> lengths[0x10000];
  unsigned char known = lengths[cp].load(std::memory_order_relaxed);
  if (known) return known;
  unsigned char len = 4;
  if (cp < 0xD800 || cp > 0xDFFF) len = static_cast<unsigned char>(ConvertedLength(cp));
  lengths[cp].store(len, std::memory_order_relaxed);
  return len;
}

// No byte of 0x80 or above: the same text in every encoding the program meets.
bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// UTF-16 code units (after the byte-order mark) to UTF-8; what does not decode is U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](size_t i) -> char32_t {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view s, size_t i, char32_t* cp) {
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    if (cp) *cp = b0;
    return 1;
  }
  size_t len;
  char32_t v;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    v = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    v = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && v < 0x10000) || v > 0x10FFFF ||
      (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  if (cp) *cp = v;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Gb18030Char Gb18030CharAt(std::string_view gb, std::size_t at) {
  constexpr Gb18030Char kBad{1, 0xFFFD};
  const std::size_t left = at < gb.size() ? gb.size() - at : 0;
  if (left == 0) return kBad;
  auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(gb[at + k]); };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return {1, b0};
  // A lead byte is 0x81 to 0xFE; a two-byte character's second byte 0x40 to 0xFE but 0x7F; a
  // four-byte one is lead, digit, lead, digit. The converter says which of them are assigned.
  if (b0 == 0x80 || b0 == 0xFF || left < 2) return kBad;
  const unsigned b1 = byte(1);
  if (b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F) {
    static std::atomic<char32_t> twoByte[126 * 191];
    const char32_t cp = DecodeMultiByte(twoByte[(b0 - 0x81) * 191 + (b1 - 0x40)], gb.substr(at, 2));
    return cp == Converter::kNotAssigned ? kBad : Gb18030Char{2, cp};
  }
  if (b1 < 0x30 || b1 > 0x39 || left < 4) return kBad;
  const unsigned b2 = byte(2), b3 = byte(3);
  if (b2 < 0x81 || b2 > 0xFE || b3 < 0x30 || b3 > 0x39) return kBad;
  // Four-byte codes count on from 0x81308130; those from 0x90308130 stand for U+10000 on, in
  // order, up to U+10FFFF. The BMP's (lead 0x81 to 0x84) are the converter's, remembered.
  const std::size_t index = (b0 - 0x81) * 12600 + (b1 - 0x30) * 1260 + (b2 - 0x81) * 10 + (b3 - 0x30);
  constexpr std::size_t kFirstBeyondBmp = (0x90 - 0x81) * 12600;
  if (b0 >= 0x90 && index - kFirstBeyondBmp <= 0x10FFFF - 0x10000)
    return {4, static_cast<char32_t>(0x10000 + index - kFirstBeyondBmp)};
  static std::atomic<char32_t> bmp[4 * 12600];
  std::atomic<char32_t> once{0};
  const char32_t cp = DecodeMultiByte(b0 <= 0x84 ? bmp[index] : once, gb.substr(at, 4));
  return cp == Converter::kNotAssigned ? kBad : Gb18030Char{4, cp};
}

std::string Gb18030ToUtf8(std::string_view gb) {
  if (IsAscii(gb)) return std::string(gb);
  std::string out;
  out.reserve(gb.size() * 3 / 2 + 16);
  for (std::size_t at = 0; at < gb.size();) {
    // A run of ASCII at once: each of its bytes is the character it stands for.
    std::size_t run = at;
    while (run < gb.size() && static_cast<unsigned char>(gb[run]) < 0x80) ++run;
    out.append(gb, at, run - at);
    if (run == gb.size()) break;
    const Gb18030Char c = Gb18030CharAt(gb, run);
    AppendUtf8(out, c.codePoint);
    at = run + c.length;
  }
  return out;
}

std::string Utf8ToGb18030(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Utf8ToGb().Run(utf8, "?");
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool LooksLikeUtf8Text(std::string_view bytes) {
  return !IsAscii(bytes) && IsValidUtf8(bytes);
}

std::string DecodeTextFile(std::string_view bytes, TextFileEncoding* encoding) {
  TextFileEncoding dummy;
  TextFileEncoding& enc = encoding ? *encoding : dummy;
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    enc = TextFileEncoding::Utf16;
    return Utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE');
  }
  enc = TextFileEncoding::Utf8;
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (IsValidUtf8(bytes)) return std::string(bytes);
  }
  if (LooksLikeUtf8Text(bytes)) return std::string(bytes);
  enc = TextFileEncoding::Gb18030;
  return Gb18030ToUtf8(bytes);
}

std::size_t Gb18030Length(std::string_view utf8) {
  size_t total = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t n = Utf8SequenceLength(utf8, i, &cp);
    if (n == 0) {  // a malformed byte converts to '?'
      total += 1;
      i += 1;
      continue;
    }
    total += Gb18030CodePointLength(cp);
    i += n;
  }
  return total;
}

std::string Gb18030Prefix(std::string_view utf8, std::size_t maxBytes) {
  return std::string(utf8.substr(0, Utf8OffsetOfGb18030Offset(utf8, maxBytes)));
}

std::size_t Utf8OffsetOfGb18030Offset(std::string_view utf8, std::size_t gbOffset) {
  std::size_t gbPassed = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    std::size_t n = Utf8SequenceLength(utf8, at, &cp);
    const std::size_t gb = n == 0 ? 1 : Gb18030CodePointLength(cp);
    if (n == 0) n = 1;
    if (gbPassed + gb > gbOffset) return at;
    gbPassed += gb;
    at += n;
  }
  return utf8.size();
}

std::size_t Utf8CodePointCount(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TrimAsciiLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsAsciiSpace(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimAsciiRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsAsciiSpace(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string_view TrimAsciiView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsAsciiSpace(s[b])) ++b;
  while (e > b && IsAsciiSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string TrimAscii(std::string_view s) { return std::string(TrimAsciiView(s)); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

long long ParseLeadingInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsAsciiSpace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < (1LL << 58)) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return neg ? -v : v;
}

}  // namespace platform

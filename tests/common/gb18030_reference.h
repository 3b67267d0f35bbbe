// GB18030 text for differential tests: a plain reference decoder (the C library's converter
// over the whole text, a byte it cannot take becoming U+FFFD and skipped by one) and random
// stored text of every kind a course database may hold.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

namespace qmtest {

inline std::u32string ReferenceGb18030Decode(std::string_view gb) {
  std::u32string out;
  iconv_t cd = iconv_open("UTF-32LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char* src = const_cast<char*>(gb.data());
  size_t left = gb.size();
  while (left > 0) {
    unsigned char buf[4096];
    char* dst = reinterpret_cast<char*>(buf);
    size_t room = sizeof buf;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    for (const unsigned char* p = buf; p + 4 <= reinterpret_cast<unsigned char*>(dst); p += 4)
      out.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<char32_t>(p[3]) << 24);
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    out.push_back(0xFFFD);
    ++src;
    --left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// One random piece of stored text: ASCII words, blanks, tabs, other control characters and "*"
// (how an apostrophe is stored), a line break inside the line (CR LF, a lone CR or LF), a GBK
// character (the
// full-width dash among them), a character of four bytes (in the BMP or beyond it: an emoji,
// CJK Extension B, one that also has a two-byte code, the four-byte code of U+FFFD) or bytes
// that decode to nothing (0x80, 0xFF, a lead byte before ASCII, a four-byte sequence broken
// or not assigned). No ':', '(', ')' or markup: the lists' groups hold such text as it is.
inline std::string RandomStoredPiece(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kFixed[] = {
      "\xCE\xD2",          // 我
      "\xB0\xAE",          // 爱
      "\xA1\xAA",          // the full-width dash
      "\x81\x30\x81\x30",  // U+0080
      "\x81\x36\xA6\x35",  // U+2028, a line separator
      "\x84\x31\xA4\x37",  // U+FFFD, stored as itself
      "\x94\x39\xFC\x36",  // U+1F600
      "\x95\x32\x82\x36",  // U+20000
      "\x95\x32\x90\x31",  // U+20087, which also has the two-byte code FE 51
      "\xFE\x51",          // the same character by its two-byte code
      "\x80",
      "\xFF",
      "\x81" "a",          // a lead byte before ASCII
      "\x81\x30" "x",      // a four-byte sequence broken after two bytes
      "\x84\x31\xA5\x30",  // not assigned
      "\xE4\x30\x81\x30",  // beyond the code space
  };
  switch (pick(9)) {
    case 0:
    case 1: {
      static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCXYZ0123456789.!?'-";
      std::string w;
      for (int n = 1 + pick(6); n > 0; --n) w.push_back(kLetters[pick(sizeof kLetters - 1)]);
      return w;
    }
    case 2: {
      static const char* const kBlanks[] = {" ", " ", "\t", "*", "\r\n", "\r", "\n", "\v", "\f"};
      const int k = pick(10);
      return k == 9 ? std::string(1, '\0') : kBlanks[k];
    }
    case 3: {
      std::string c(2, '\0');
      c[0] = static_cast<char>(0x81 + pick(0xFE - 0x81 + 1));
      do c[1] = static_cast<char>(0x40 + pick(0xFE - 0x40 + 1));
      while (c[1] == '\x7F');
      return c;
    }
    case 4: {  // four bytes in the BMP's range or beyond it, assigned or not
      std::string c(4, '\0');
      c[0] = static_cast<char>(pick(2) ? 0x81 + pick(4) : 0x90 + pick(0xE3 - 0x90 + 1));
      c[1] = static_cast<char>(0x30 + pick(10));
      c[2] = static_cast<char>(0x81 + pick(0xFE - 0x81 + 1));
      c[3] = static_cast<char>(0x30 + pick(10));
      return c;
    }
    default:
      return kFixed[pick(sizeof kFixed / sizeof kFixed[0])];
  }
}

// A random stored line of up to `pieces` pieces, sometimes ending with a sequence cut short,
// then its closing break (CR LF, LF, CR or none).
inline std::string RandomStoredLine(std::mt19937& rng, int pieces) {
  std::string line;
  for (int n = static_cast<int>(rng() % static_cast<unsigned>(pieces + 1)); n > 0; --n) line += RandomStoredPiece(rng);
  static const char* const kCut[] = {"\x81", "\x81\x30", "\x81\x30\x81"};
  if (rng() % 5 == 0) line += kCut[rng() % 3];
  static const char* const kBreaks[] = {"\r\n", "\n", "\r", ""};
  return line + kBreaks[rng() % 4];
}

}  // namespace qmtest

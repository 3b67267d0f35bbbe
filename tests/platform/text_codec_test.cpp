#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "common/gb18030_reference.h"

using namespace platform;

TEST(TextCodec, RoundTripsThroughGb18030IncludingTextGbkCannotHold) {
  // ASCII, GBK Chinese, the full-width dash, Japanese kana, an emoji and a CJK Extension B
  // character (outside the BMP, not in GBK).
  for (std::string s : {"plain ascii", "你好，世界", "——", "こんにちは", "smile 😀", "𠀀 rare", ""}) {
    std::string gb = Utf8ToGb18030(s);
    EXPECT_EQ(Gb18030ToUtf8(gb), s) << s;
  }
  EXPECT_EQ(Utf8ToGb18030("你"), "\xC4\xE3");  // the GBK bytes stay byte-compatible
}

TEST(TextCodec, BadBytesBecomeReplacementsNotErrors) {
  EXPECT_EQ(Gb18030ToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8ToGb18030("a\xC3" "b"), "a?b");
}

// The decoding goes one character at a time: it gives what the C library's converter gives
// over the whole text (a byte it cannot take being one U+FFFD), on random stored text of every
// kind and on random bytes; and the characters it steps over cover the text exactly.
TEST(TextCodec, CharacterStepsDecodeAsTheWholeTextConverts) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string gb;
    if (round % 3 == 0) {
      for (int n = static_cast<int>(rng() % 40); n > 0; --n) gb.push_back(static_cast<char>(rng()));
    } else {
      gb = qmtest::RandomStoredLine(rng, 12);
    }
    std::string expected;
    for (char32_t cp : qmtest::ReferenceGb18030Decode(gb)) AppendUtf8(expected, cp);
    ASSERT_EQ(Gb18030ToUtf8(gb), expected) << ::testing::PrintToString(gb);
    std::size_t at = 0;
    while (at < gb.size()) {
      const Gb18030Char c = Gb18030CharAt(gb, at);
      ASSERT_TRUE(c.length == 1 || c.length == 2 || c.length == 4);
      // A character alone decodes to itself: it splits nothing.
      ASSERT_EQ(qmtest::ReferenceGb18030Decode(std::string_view(gb).substr(at, c.length)), std::u32string(1, c.codePoint));
      at += c.length;
    }
    EXPECT_EQ(at, gb.size());
  }
}

TEST(TextCodec, Gb18030LengthCountsBytesOfTheAnsiForm) {
  struct Case {
    std::string text;
    size_t bytes;
  } cases[] = {{"abc", 3}, {"你好", 4}, {"a你b", 4}, {"😀", 4}, {"€", 2}, {"", 0},
               {"\U0002298F", 2},   // beyond the BMP, yet a two-byte code
               {"\uE791", 1}};      // private use, not in the code page: '?'
  for (const auto& c : cases) {
    EXPECT_EQ(Gb18030Length(c.text), c.bytes) << c.text;
    EXPECT_EQ(Utf8ToGb18030(c.text).size(), c.bytes) << c.text;
  }
}

TEST(TextCodec, Gb18030PrefixNeverSplitsACharacter) {
  EXPECT_EQ(Gb18030Prefix("ab你好", 3), "ab");
  EXPECT_EQ(Gb18030Prefix("ab你好", 4), "ab你");
  EXPECT_EQ(Gb18030Prefix("ab😀", 5), "ab");
  EXPECT_EQ(Gb18030Prefix("abc", 10), "abc");
  EXPECT_EQ(Utf8OffsetOfGb18030Offset("你好a", 2), 3u);
  EXPECT_EQ(Utf8OffsetOfGb18030Offset("你好a", 4), 6u);
  EXPECT_EQ(Utf8OffsetOfGb18030Offset("你好a", 99), 7u);
}

TEST(TextCodec, DecodesFilesAsUtf8OnlyWhenTheyLookLikeIt) {
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFhello"), "hello");
  EXPECT_EQ(DecodeTextFile("你好"), "你好");              // valid UTF-8 with high bytes
  EXPECT_EQ(DecodeTextFile("\xC4\xE3\xBA\xC3"), "你好");  // GBK bytes
  EXPECT_EQ(DecodeTextFile("plain"), "plain");
  EXPECT_FALSE(LooksLikeUtf8Text("plain ascii"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate

  // UTF-16 by its byte-order mark, either order; what does not decode becomes U+FFFD.
  struct {
    std::string bytes;
    std::string text;
    TextFileEncoding encoding;
  } utf16[] = {
      {std::string("\xFF\xFEh\0\x60\x4F", 6), "h你", TextFileEncoding::Utf16},
      {std::string("\xFE\xFF\0h\x4F\x60", 6), "h你", TextFileEncoding::Utf16},
      {std::string("\xFF\xFE\x34\xD8\x1E\xDD", 6), "\xF0\x9D\x84\x9E", TextFileEncoding::Utf16},  // a pair
      {std::string("\xFF\xFE\x34\xD8h\0", 6), "\xEF\xBF\xBDh", TextFileEncoding::Utf16},  // unpaired
      {std::string("\xFF\xFEh\0x", 5), "h\xEF\xBF\xBD", TextFileEncoding::Utf16},            // odd last byte
      {"\xEF\xBB\xBF\xE4\xBD\xA0", "你", TextFileEncoding::Utf8},
      {"\xC4\xE3", "你", TextFileEncoding::Gb18030},
  };
  for (const auto& c : utf16) {
    TextFileEncoding e;
    EXPECT_EQ(DecodeTextFile(c.bytes, &e), c.text);
    EXPECT_EQ(e, c.encoding) << c.text;
  }
}

TEST(TextCodec, LowerCasingAndTrimmingTouchAsciiOnly) {
  EXPECT_EQ(AsciiLower("ÀBC.MKV"), "Àbc.mkv");
  EXPECT_EQ(TrimAscii(" \t\r\n 你好 \n"), "你好");
  EXPECT_EQ(TrimAscii("\xE3\x80\x80x"), "\xE3\x80\x80x");  // the ideographic space stays
  EXPECT_EQ(TrimAsciiRight("\n\nline\n"), "\n\nline");
  EXPECT_EQ(ParseLeadingInt("  -42abc"), -42);
  EXPECT_EQ(ParseLeadingInt("x1"), 0);
}

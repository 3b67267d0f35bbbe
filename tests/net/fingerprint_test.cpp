// The media fingerprint against the system's sha1sum of the same head.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/test_support.h"
#include "net/fingerprint.h"
#include "platform/paths.h"

namespace {

// Gives what the command printed to standard output. The exit status is dropped, so a pipe that
// cannot be opened or a command that fails shows up only as empty or short text.
std::string ShellOut(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

// What sha1sum gives for the first 1000 bytes of the file, zero-padded when shorter.
std::string ReferenceKey(const std::string& path) {
  // A 3-byte file gives its 3 bytes and 997 zeros, while one of 1000 bytes or more leaves no room
  // for zeros. The path stands in single quotes, so it must hold none itself.
  const std::string out = ShellOut("(head -c 1000 '" + path + "'; head -c 1000 /dev/zero) | head -c 1000 | sha1sum");
  return out.substr(0, 40);
}

std::string Pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  // Without the i >> 3 term the bytes would repeat every 256; with it they repeat only after 2048,
  // beyond the hashed head. For i = 8 and seed 5 the sum is 1048 + 35 + 1 = 1084, stored as 60.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
  return s;
}

struct FingerprintTest : ::testing::Test {
  // Declared before head and work, whose initializers read it.
  std::string dir = qmtest::MakeTempDir("sha1");
  std::string head = dir + "sha1hash.data";
  std::string work = dir + "sha1hash2.data";
  CFileSha1 sha;
};

TEST_F(FingerprintTest, KeyEqualsSha1sumOfTheHeadForShortExactAndLongFiles) {
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{999}, std::size_t{1000}, std::size_t{1001},
                        std::size_t{70000}}) {
    SCOPED_TRACE(n);
    const std::string media = dir + "m" + std::to_string(n) + ".mp4";
    qmtest::WriteFile(media, Pattern(n, static_cast<int>(n)));
    const std::string key = sha.HashFileHead(media, head, work);
    EXPECT_EQ(key, ReferenceKey(media));
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Scratch files: the head and the head with its padding, ending in the bit length 8000.
    EXPECT_EQ(qmtest::ReadFile(head).size(), 1000u);
    const std::string w = qmtest::ReadFile(work);
    // 1000 bytes, the 0x80 mark, 15 zeros and an 8-byte length make 16 blocks of 64. The test
    // stops here on a shorter file, since the index and substr below need that size.
    ASSERT_EQ(w.size(), 1024u);
    EXPECT_EQ(static_cast<unsigned char>(w[1000]), 0x80);
    // 8000 is 0x1F40, big-endian. The explicit 8 keeps the leading zero bytes, which would
    // otherwise end the literal.
    EXPECT_EQ(w.substr(1016), std::string("\0\0\0\0\0\0\x1f\x40", 8));
    // A second digest of the same file gives the same text.
    EXPECT_EQ(sha.HashFileHead(media, head, work), key);
  }
}

TEST_F(FingerprintTest, OnlyTheHeadCountsEvenForAFourGigabyteSparseFile) {
  const std::string media = dir + "big.mkv";
  qmtest::WriteFile(media, Pattern(1000, 5));
  const int fd = ::open(media.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Grows the file without writing its data. The size, 2^32, would become 0 if cut to 32 bits.
  ASSERT_EQ(::ftruncate(fd, 4LL * 1024 * 1024 * 1024), 0);
  ASSERT_EQ(::pwrite(fd, "tail", 4, 3LL * 1024 * 1024 * 1024), 4);
  ::close(fd);
  const std::string copy = dir + "other/name.avi";
  qmtest::WriteFile(copy, Pattern(1000, 5) + "different tail");
  const std::string key = sha.HashFileHead(media, head, work);
  EXPECT_EQ(key, ReferenceKey(media));
  EXPECT_EQ(sha.HashFileHead(copy, head, work), key);
}

TEST_F(FingerprintTest, MissingDirectoryOrUnwritableScratchGiveEmptyAndDoNotSpoilTheNextKey) {
  const std::string media = dir + "a.mp3";
  qmtest::WriteFile(media, Pattern(1200, 9));
  const std::string good = sha.HashFileHead(media, head, work);
  ASSERT_EQ(good.size(), 40u);
  qmtest::WriteFile(dir + "keep.txt", "x");
  EXPECT_EQ(sha.HashFileHead(dir + "missing.mp4", head, work), "");
  EXPECT_EQ(sha.HashFileHead(dir, head, work), "");  // a directory is not a media file
  EXPECT_EQ(sha.HashFileHead(media, dir + "no/such/folder/h", work), "");
  EXPECT_EQ(sha.HashFileHead(media, head, dir + "no/such/folder/w"), "");
  // The same object has just failed four times, so any state left over from those calls would
  // change this key.
  EXPECT_EQ(sha.HashFileHead(media, head, work), good);
}

TEST(Sha1Rounds, KnownDigestsOfTheStandard) {
  EXPECT_EQ(CFileSha1::HashBytes("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(CFileSha1::HashBytes(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // These 56 bytes leave no room for the mark and the length in one 64-byte block, so the padding
  // runs into a second.
  EXPECT_EQ(CFileSha1::HashBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

}  // namespace

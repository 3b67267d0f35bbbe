// The fingerprint that names a media file's subtitle package: SHA-1 of the file's first 1000
// bytes as 40 lower-case hexadecimal digits. Only the head counts, so the same media under
// another name or in another folder gets the same key.
//
// The digest goes through two scratch files: a copy of the head (always 1000 bytes; a shorter
// media is padded with zero bytes) and a work copy to which the padding is appended on disk
// (1024 bytes) before its blocks are read back. Both stay after a digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CFileSha1 {
 public:
  static constexpr std::size_t kHeadBytes = 1000;

  // The fingerprint of mediaPath, or "" when the media is not a readable regular file or a
  // scratch file cannot be written. Never throws; every digest starts from a fresh state, so
  // a failed one cannot spoil the next.
  std::string HashFileHead(std::string mediaPath, std::string headPath, std::string workPath);
  // Writes the source's first 1000 bytes (zero-padded) to target; 1 when written, else 0.
  int CopyFileHead(const std::string& sourcePath, const std::string& targetPath);

  // The message schedule: 16 big-endian words of one block in, 80 words out.
  static void ExpandBlock(const std::uint32_t block[16], std::uint32_t schedule[80]);

  using State = std::array<std::uint32_t, 5>;
  static constexpr State kInitialState = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  // The four round steps (rounds 0-19, 20-39, 40-59, 60-79) on the working variables.
  static void Rounds0(State& v, const std::uint32_t w[80]);
  static void Rounds1(State& v, const std::uint32_t w[80]);
  static void Rounds2(State& v, const std::uint32_t w[80]);
  static void Rounds3(State& v, const std::uint32_t w[80]);
  // Runs one 64-byte block into the state.
  static void HashBlock(State& state, const unsigned char block[64]);
  // SHA-1 of a byte string held in memory (the same rounds, no scratch files).
  static std::string HashBytes(const std::string& bytes);
  static std::string ToHex(const State& state);
};

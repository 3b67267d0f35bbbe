// Traditional PKWARE encryption of ZIP entries: three 32-bit keys stirred by every plain byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string_view>

namespace archive {

// The keys depend on every byte so far, so an object serves one stream in one direction, with
// bytes passed in order from the first.
class ZipKeys {
 public:
  explicit ZipKeys(std::string_view password) {
    for (char c : password) Update(static_cast<unsigned char>(c));
  }
  unsigned char Decrypt(unsigned char c) {
    const unsigned char plain = c ^ StreamByte();
    // Both directions stir in the plain byte, after the stream byte is taken; otherwise the two
    // sides' keys would drift apart.
    Update(plain);
    return plain;
  }
  unsigned char Encrypt(unsigned char plain) {
    const unsigned char c = plain ^ StreamByte();
    Update(plain);
    return c;
  }

 private:
  static std::uint32_t Crc(std::uint32_t crc, unsigned char b) {
    return static_cast<std::uint32_t>(get_crc_table()[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  unsigned char StreamByte() const {
    // With t at most 16 bits the product fits 32 bits. For the initial keys_[2], t is 0x7892 and
    // the stream byte 0xAB.
    const std::uint32_t t = (keys_[2] & 0xFFFF) | 2;
    return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
  }
  void Update(unsigned char b) {
    keys_[0] = Crc(keys_[0], b);
    // Each key uses the one just updated, so the order matters; the arithmetic wraps at 32 bits.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

}  // namespace archive

/*
 * Computes SHA-1 digests, either of the padded first kHeadBytes of a media file or of a byte
 * string in memory. HashFileHead lets CopyFileHead write the head file, copies that into the work
 * file, appends the padding and feeds the blocks read back to HashBlock. HashBytes does the same
 * over a string, so both paths share the padding, the rounds and ToHex. No state outlives a call
 * except the scratch files, whose contents the next digest with the same paths overwrites.
 */
#include "net/fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace {

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Gives up the descriptor before closing it, so the destructor cannot close the same number
  // twice. With nothing open it reports success.
  bool Close() {
    const int f = fd;
    fd = -1;
    return f < 0 || ::close(f) == 0;
  }
};

// Reads up to n bytes; the count read, -1 on error.
ssize_t ReadUpTo(int fd, unsigned char* p, std::size_t n) {
  // A count below n means the end of the file was reached: short reads are continued and
  // interrupted ones repeated.
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Follows symbolic links, so a link to a regular file passes. Directories and named pipes are
// refused before an open that could wait on a pipe.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void CFileSha1::ExpandBlock(const std::uint32_t block[16], std::uint32_t schedule[80]) {
  for (int t = 0; t < 16; ++t) schedule[t] = block[t];
  // Must run upwards, as later words build on earlier ones: word 16 comes from words 13, 8, 2 and
  // 0, word 19 already from word 16.
  for (int t = 16; t < 80; ++t)
    schedule[t] = Rol(schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16], 1);
}

// v = {a, b, c, d, e}; each round: temp = rol(a,5) + f(b,c,d) + e + w[t] + k.
#define QM_SHA1_ROUND(F, K)                                   \
  do {                                                        \
    const std::uint32_t temp = Rol(v[0], 5) + (F) + v[4] + w[t] + (K); \
    v[4] = v[3];                                              \
    v[3] = v[2];                                              \
    v[2] = Rol(v[1], 30);                                     \
    v[1] = v[0];                                              \
    v[0] = temp;                                              \
  } while (0)

void CFileSha1::Rounds0(State& v, const std::uint32_t w[80]) {
  // t is the index into the whole schedule, not into this step, and v carries over, so the four
  // steps must run in order.
  for (int t = 0; t < 20; ++t) QM_SHA1_ROUND((v[1] & v[2]) | (~v[1] & v[3]), 0x5A827999u);
}
void CFileSha1::Rounds1(State& v, const std::uint32_t w[80]) {
  for (int t = 20; t < 40; ++t) QM_SHA1_ROUND(v[1] ^ v[2] ^ v[3], 0x6ED9EBA1u);
}
void CFileSha1::Rounds2(State& v, const std::uint32_t w[80]) {
  for (int t = 40; t < 60; ++t) QM_SHA1_ROUND((v[1] & v[2]) | (v[1] & v[3]) | (v[2] & v[3]), 0x8F1BBCDCu);
}
void CFileSha1::Rounds3(State& v, const std::uint32_t w[80]) {
  for (int t = 60; t < 80; ++t) QM_SHA1_ROUND(v[1] ^ v[2] ^ v[3], 0xCA62C1D6u);
}
#undef QM_SHA1_ROUND

void CFileSha1::HashBlock(State& state, const unsigned char block[64]) {
  std::uint32_t words[16];
  // Assembled by shifts, so the result does not depend on the machine's byte order: bytes 61 62 63
  // 80 give 0x61626380.
  for (int i = 0; i < 16; ++i)
    words[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  std::uint32_t w[80];
  ExpandBlock(words, w);
  // The rounds change a copy because the state from before the block is added back in at the end.
  State v = state;
  Rounds0(v, w);
  Rounds1(v, w);
  Rounds2(v, w);
  Rounds3(v, w);
  for (int i = 0; i < 5; ++i) state[i] += v[i];
}

std::string CFileSha1::ToHex(const State& state) {
  std::string out;
  // Eight digits and the terminating zero; %08x keeps leading zeros, so five words always give 40
  // digits.
  char part[9];
  for (std::uint32_t word : state) {
    std::snprintf(part, sizeof part, "%08x", word);
    out += part;
  }
  return out;
}

namespace {
// The padding appended to a message of n bytes: 0x80, zeros to 56 mod 64, the 64-bit length.
std::vector<unsigned char> Padding(std::uint64_t n) {
  // For n = 1000 the 0x80 makes 1001, which is 41 mod 64; 15 zeros bring it to 56 and the length
  // fills the block, 1024 bytes in all. For n = 56 there is no room left, so the padding runs on
  // into another block, 128 in all.
  std::vector<unsigned char> pad{0x80};
  while ((n + pad.size()) % 64 != 56) pad.push_back(0);
  const std::uint64_t bits = n * 8;
  // Highest byte first: 1000 bytes are 8000 bits, 0x1F40, so the padding ends in 1F 40.
  for (int i = 7; i >= 0; --i) pad.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  return pad;
}
}  // namespace

std::string CFileSha1::HashBytes(const std::string& bytes) {
  std::string msg = bytes;
  const auto pad = Padding(bytes.size());
  msg.append(reinterpret_cast<const char*>(pad.data()), pad.size());
  State state = kInitialState;
  for (std::size_t off = 0; off + 64 <= msg.size(); off += 64)
    HashBlock(state, reinterpret_cast<const unsigned char*>(msg.data() + off));
  return ToHex(state);
}

int CFileSha1::CopyFileHead(const std::string& sourcePath, const std::string& targetPath) {
  if (!IsRegularFile(sourcePath)) return 0;
  Fd src(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.fd < 0) return 0;
  std::vector<unsigned char> buffer(kHeadBytes, 0);  // a shorter media leaves zeros behind it
  if (ReadUpTo(src.fd, buffer.data(), buffer.size()) < 0) return 0;
  // Truncates the target, so it is opened only once the source has been read; a failed read leaves
  // an earlier head file as it was.
  Fd dst(::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (dst.fd < 0) return 0;
  if (!platform::WriteAll(dst.fd, std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size())))
    return 0;
  // A write error may surface only at close, so its result decides too.
  return dst.Close() ? 1 : 0;
}

std::string CFileSha1::HashFileHead(std::string mediaPath, std::string headPath, std::string workPath) {
  if (!IsRegularFile(mediaPath)) return {};
  if (CopyFileHead(mediaPath, headPath) != 1) return {};

  // The work copy: the head, then the padding written on disk.
  auto head = platform::ReadFileBytes(headPath);
  if (!head) return {};
  Fd work(::open(workPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (work.fd < 0) return {};
  if (!platform::WriteAll(work.fd, *head)) return {};
  struct stat st {};
  if (::fstat(work.fd, &st) != 0) return {};
  // The padding is worked out from the size on disk, so it fits what was really written.
  const auto n = static_cast<std::uint64_t>(st.st_size);
  const auto pad = Padding(n);
  const std::string_view padding(reinterpret_cast<const char*>(pad.data()), pad.size());
  if (::lseek(work.fd, 0, SEEK_END) < 0 || !platform::WriteAll(work.fd, padding)) return {};

  // The writes left the offset at the end; the blocks are read from the start through the same
  // descriptor.
  if (::lseek(work.fd, 0, SEEK_SET) != 0) return {};
  const std::uint64_t blocks = (n + pad.size()) / 64;
  State state = kInitialState;
  unsigned char block[64];
  for (std::uint64_t i = 0; i < blocks; ++i) {
    // The padded size is a multiple of 64, so a shorter block means the file changed or failed,
    // and no digest is given.
    if (ReadUpTo(work.fd, block, 64) != 64) return {};
    HashBlock(state, block);
  }
  if (!work.Close()) return {};
  return ToHex(state);
}

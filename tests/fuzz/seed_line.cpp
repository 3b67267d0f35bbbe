// Writes one long lesson line as a seed of the reader line target: a pattern again and again,
// as long as fits in a number of bytes (whole patterns only).
//   seed_line OUT BYTES HEX...
// Each HEX is a piece of the pattern in hexadecimal UTF-8 ("e280a8" is U+2028); the pieces
// are joined. Lines at the line cap are a megabyte each: they are made here, not kept.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT BYTES HEX...\n", argv[0]);
    return 2;
  }
  std::string pattern;
  for (int a = 3; a < argc; ++a) {
    const std::string hex = argv[a];
    if (hex.size() % 2 != 0) {
      std::fprintf(stderr, "odd hexadecimal piece: %s\n", argv[a]);
      return 2;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      char* end = nullptr;
      const std::string digits = hex.substr(i, 2);
      const long byte = std::strtol(digits.c_str(), &end, 16);
      if (*end != '\0') {
        std::fprintf(stderr, "not hexadecimal: %s\n", argv[a]);
        return 2;
      }
      pattern += static_cast<char>(byte);
    }
  }
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  if (pattern.empty() || pattern.size() > bytes) {
    std::fprintf(stderr, "no whole pattern fits in %s bytes\n", argv[2]);
    return 2;
  }
  std::string line;
  line.reserve(bytes);
  while (line.size() + pattern.size() <= bytes) line += pattern;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << line;
  return out.good() ? 0 : 1;
}

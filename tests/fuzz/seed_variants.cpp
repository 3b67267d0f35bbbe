// Writes the forms a subtitle file takes in the wild, made from one UTF-8 fixture, as seeds:
//   seed_variants IN OUT_PREFIX
// gives OUT_PREFIX.crlf, .cr (old Mac line ends), .utf8bom, .utf16le and .utf16be (with
// their byte-order marks), the forms the text tests also make of their fixtures.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string LineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      out += end;
    } else {
      out += text[i];
    }
  }
  return out;
}

// UTF-8 to UTF-16 with a byte-order mark; a malformed byte becomes U+FFFD.
std::string Utf16(const std::string& s, bool bigEndian) {
  std::string out;
  auto unit = [&](unsigned u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  };
  unit(0xFEFF);
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    unsigned cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seed_variants IN OUT_PREFIX\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string prefix = argv[2];
  const std::string lf = LineEnds(text, "\n");
  const bool ok = Write(prefix + ".crlf", LineEnds(text, "\r\n")) && Write(prefix + ".cr", LineEnds(text, "\r")) &&
                  Write(prefix + ".utf8bom", "\xEF\xBB\xBF" + lf) && Write(prefix + ".utf16le", Utf16(lf, false)) &&
                  Write(prefix + ".utf16be", Utf16(lf, true));
  return ok ? 0 : 1;
}

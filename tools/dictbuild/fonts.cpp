// The characters the program's fonts can show: the fonts below a folder (the system's, where
// the Debian font packages put theirs), read through fontconfig, as the web view that shows an
// entry finds a font for each character.
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "dictbuild.h"
#include "platform/text_codec.h"

namespace dictbuild {

namespace {

// Every file below dir (links followed), with its size.
void ListFiles(const std::string& dir, int depth, std::vector<std::pair<std::string, long long>>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d || depth > 16) {
    if (d) closedir(d);
    return;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) ListFiles(path, depth + 1, out);
    else if (S_ISREG(st.st_mode)) out->emplace_back(path, static_cast<long long>(st.st_size));
  }
  closedir(d);
}

}  // namespace

FontCoverage::~FontCoverage() {
  if (chars_) FcCharSetDestroy(static_cast<FcCharSet*>(chars_));
}

bool FontCoverage::Load(const std::string& dir) {
  std::vector<std::pair<std::string, long long>> files;
  ListFiles(dir, 0, &files);
  std::sort(files.begin(), files.end());
  // Each face of each font file, read by fontconfig's own reader: no configuration and no
  // cache of the machine's is involved.
  FcCharSet* all = FcCharSetCreate();
  FcFontSet* set = FcFontSetCreate();
  fingerprint_.clear();
  int fonts = 0;
  for (const auto& [path, size] : files) {
    const int before = set->nfont;
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), static_cast<unsigned>(-1), nullptr, nullptr, set);
    if (set->nfont == before) continue;  // not a font
    ++fonts;
    fingerprint_ += path + ":" + std::to_string(size) + "\n";
  }
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch) FcCharSetMerge(all, chars, nullptr);
  }
  FcFontSetDestroy(set);
  if (chars_) FcCharSetDestroy(static_cast<FcCharSet*>(chars_));
  chars_ = all;
  if (fonts == 0) std::fprintf(stderr, "qm_dictbuild: no fonts below %s\n", dir.c_str());
  return fonts > 0;
}

bool FontCoverage::Covers(char32_t c) const {
  if (!chars_ || c < 0x80) return true;  // without fonts nothing is dropped; ASCII is in every font
  return FcCharSetHasChar(static_cast<FcCharSet*>(chars_), c);
}

bool FontCoverage::CoversAll(const std::string& utf8) const {
  bool all = true;
  ForEachCodePoint(utf8, [&](char32_t c, std::size_t, std::size_t) { all = all && Covers(c); });
  return all;
}

std::string FontCoverage::Shown(const std::string& utf8, std::size_t* replaced) const {
  if (!chars_) return utf8;
  std::string out;
  out.reserve(utf8.size());
  ForEachCodePoint(utf8, [&](char32_t c, std::size_t from, std::size_t to) {
    if (Covers(c)) {
      out.append(utf8, from, to - from);
    } else {
      out += kNoGlyphMark;
      if (replaced) ++*replaced;
    }
  });
  return out;
}

void ForEachCodePoint(const std::string& utf8, const std::function<void(char32_t, std::size_t, std::size_t)>& f) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    std::size_t n = platform::Utf8SequenceLength(utf8, i, &c);
    if (n == 0) {
      // A byte of a malformed sequence is the replacement character.
      c = 0xFFFD;
      n = 1;
    }
    f(c, i, i + n);
    i += n;
  }
}

}  // namespace dictbuild

#include "subtitles/srt_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace subtitles {

bool IsSrtTimingLine(std::string_view line) { return ContainsAfterFirst(line, "-->"); }

void ParseSrtTiming(std::string_view line, std::int64_t* startMs, std::int64_t* endMs) {
  std::string s;
  s.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (line.compare(i, 3, "-->") == 0) {
      s.push_back(':');
      i += 2;
    } else if (c == ',' || c == '.') {
      s.push_back(':');
    } else if (c != ' ') {
      s.push_back(c);
    }
  }
  // h1:m1:s1:ms1:h2:m2:s2:ms2, taken one by one up to each ':'; the last is the rest.
  long long f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::string_view rest(s);
  for (int k = 0; k < 8; ++k) {
    size_t colon = k < 7 ? rest.find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) {
      f[k] = platform::ParseLeadingInt(rest);
      break;
    }
    f[k] = platform::ParseLeadingInt(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
  }
  // Absurd field values must not overflow: no field of a real timing line comes near this.
  for (long long& v : f) v = std::clamp(v, -1000000000LL, 1000000000LL);
  *startMs = f[0] * 3600000 + f[1] * 60000 + f[2] * 1000 + f[3];
  *endMs = f[4] * 3600000 + f[5] * 60000 + f[6] * 1000 + f[7];
}

LessonRead LoadSrtEnglish(std::string_view text) {
  TextImport import;
  std::vector<std::string_view> lines = SplitLines(text);
  size_t i = 0;
  const size_t n = lines.size();
  while (i < n) {
    std::string_view line = lines[i++];
    if (!IsSrtTimingLine(line)) continue;
    std::int64_t start = 0, end = 0;
    ParseSrtTiming(line, &start, &end);
    std::string foreign, chinese;
    while (i < n) {
      std::string_view next = lines[i];
      // The next cue's timing line ends this cue and is left for the outer loop: a cue
      // written without a blank line before the next one must not be lost.
      if (IsSrtTimingLine(next)) break;
      ++i;
      if (!Gb18030LongerThan(next, 3) || platform::Contains(next, "-->")) break;
      std::string& target = IsMostlySingleByte(next) ? foreign : chinese;
      target.append(next);
      target.push_back(' ');
    }
    foreign = CleanupLine(foreign);
    chinese = CleanupLine(chinese);
    if (IsJunkLine(foreign)) continue;
    import.StoreLine(start, end, NormalizePunctuation(foreign), chinese);
  }
  return import.Complete();
}

LessonRead LoadSrtJapanese(std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);
  const size_t n = lines.size();

  // Probe: the first text line of the first cues tells which language comes first.
  std::string sample;
  for (size_t i = 0; i < n && platform::Gb18030Length(sample) <= 200; ++i) {
    if (IsSrtTimingLine(lines[i]) && i + 1 < n) sample.append(lines[i + 1]);
  }
  const bool japaneseFirst = HasJapaneseMarkers(sample);

  TextImport import;
  size_t i = 0;
  // Reads the next text line of a cue; a timing line is not taken (it starts the next cue).
  auto nextTextLine = [&]() -> std::string {
    if (i >= n || IsSrtTimingLine(lines[i])) return {};
    return std::string(lines[i++]);
  };
  while (i < n) {
    std::string_view line = lines[i++];
    if (!IsSrtTimingLine(line)) continue;
    std::int64_t start = 0, end = 0;
    ParseSrtTiming(line, &start, &end);
    std::string first = nextTextLine();
    std::string second = nextTextLine();
    std::string foreign = japaneseFirst ? first : second;
    std::string chinese = japaneseFirst ? second : first;
    if (IsMostlySingleByte(foreign)) foreign.clear();
    foreign = CleanupLine(foreign);
    chinese = CleanupLine(chinese);
    if (IsJunkLine(foreign)) continue;
    import.StoreLine(start, end, foreign, chinese);
  }
  return import.Complete();
}

}  // namespace subtitles

/*
 * Turns decoded .ass and .lrc text into timed pairs of a foreign line and its Chinese translation.
 * LoadAssJapanese only samples the events and hands the text to one of two loaders; the other
 * loaders filter the lines, read times at fixed byte positions and pass what survives to a
 * TextImport, whose Complete gives the result. The .ass loaders get both times from the event
 * itself, while the .lrc loaders first gather the kept lines, because a line ends where a
 * following tag begins. The Japanese loaders work on lower-cased copies, so their search strings
 * must be lower case.
 */
#include "subtitles/ass_lrc_reader.h"

#include <unordered_map>
#include <vector>

#include "platform/text_codec.h"

namespace subtitles {

using platform::AsciiLower;
using platform::Contains;
using platform::Gb18030Length;
using platform::ReplaceAll;
using platform::TrimAscii;

namespace {

// Reads a number at a fixed column. A line too short for the column gives 0 and substr clips a
// field cut off by the line's end, so callers need no length checks.
long long FieldAt(std::string_view line, size_t pos, size_t len) {
  if (pos >= line.size()) return 0;
  std::string_view f = line.substr(pos, len);
  // Only digits count: a field that starts with anything else reads as 0.
  if (f.empty() || f[0] < '0' || f[0] > '9') return 0;
  return platform::ParseLeadingInt(f);
}

// Searches the whole line, the spoken text included, and knows only a lower-case "jp", so the
// caller lower-cases first.
bool HasJapaneseStyle(std::string_view line) {
  return Contains(line, "jp") || Contains(line, "日文") || Contains(line, "日语");
}

// Text of an event: after the first "0,,", or after the last "}" when that lies later.
std::string AssEventText(std::string_view line) {
  size_t p1 = line.find("0,,");
  if (p1 == std::string_view::npos) return {};
  size_t from = p1 + 3;
  size_t brace = line.rfind('}');
  // A tag in mid-text cuts off what stands before it: "0,,{\an8}Hello" gives "Hello", but
  // "0,,A{\i1}B" gives only "B".
  if (brace != std::string_view::npos && brace > p1) from = brace + 1;
  return TrimAscii(line.substr(std::min(from, line.size())));
}

// The comma clean-up of the Japanese readers (on lower-cased lines).
std::string JapaneseEventCleanup(std::string s) {
  s = ReplaceAll(s, "default,,", "default,");
  s = ReplaceAll(s, "jp,,", "jp,");
  s = ReplaceAll(s, "cn,,", "cn,");
  s = ReplaceAll(s, "正文,,", "正文,");
  // Must run before AssEventText, which would otherwise drop the text in front of this tag.
  s = ReplaceAll(s, "{\\r}", "");
  return s;
}

// Any bracketed head counts; whether it holds a time is not checked here.
bool StartsWithTag(std::string_view line) {
  return !line.empty() && line[0] == '[' && ContainsAfterFirst(line, "]");
}

// The tagged line that ends line i of an .lrc file: the next line or the one after it; 0
// when neither is tagged (the line stays open to the end).
size_t EndingTagLine(const std::vector<std::string>& kept, size_t i) {
  // A found index is at least 1, which leaves 0 free to mean "none".
  if (i + 1 < kept.size() && StartsWithTag(kept[i + 1])) return i + 1;
  if (i + 2 < kept.size() && StartsWithTag(kept[i + 2])) return i + 2;
  return 0;
}

}  // namespace

// Works only if the line begins with "Dialogue:" and has a one-digit layer. "Dialogue:
// 0,0:01:02.50,0:01:04.00," gives 62500 and 64000.
void ParseAssTimes(std::string_view line, std::int64_t* startMs, std::int64_t* endMs) {
  *startMs = FieldAt(line, 12, 1) * 3600000 + FieldAt(line, 14, 2) * 60000 + FieldAt(line, 17, 2) * 1000 +
             FieldAt(line, 20, 2) * 10;
  *endMs = FieldAt(line, 23, 1) * 3600000 + FieldAt(line, 25, 2) * 60000 + FieldAt(line, 28, 2) * 1000 +
           FieldAt(line, 31, 2) * 10;
}

// The position of "]" tells how many fraction digits there are: "[01:23.45]" closes at 9 and gives
// 83450, "[01:23.456]" closes at 10 and gives 83456, and "[01:23]" gives 83000.
std::int64_t ParseLrcTime(std::string_view line) {
  std::int64_t minutes = FieldAt(line, 1, 2);
  std::int64_t seconds = FieldAt(line, 4, 2);
  std::int64_t fraction = 0;
  size_t close = line.find(']');
  if (close == 9) {
    fraction = FieldAt(line, 7, 2) * 10;  // hundredths
  } else if (close == 10) {
    fraction = FieldAt(line, 7, 3);  // thousandths
  }
  return (minutes * 60 + seconds) * 1000 + fraction;
}

LessonRead LoadAssEnglish(std::string_view text) {
  TextImport import;
  for (std::string_view raw : SplitLines(text)) {
    if (!Contains(raw, "Dialogue:")) continue;
    if (IsJunkLine(raw)) continue;
    std::string line = StripBraceTags(raw);
    line = ReplaceAll(line, "Default,,", "Default,");
    line = ReplaceAll(line, "default,,", "default,");
    line = ReplaceAll(line, "正文,,", "正文,");
    line = ReplaceAll(line, "<i>", "");
    line = ReplaceAll(line, "</i>", "");
    std::int64_t start = 0, end = 0;
    ParseAssTimes(line, &start, &end);

    // The first "0,," is normally the last margin followed by an empty effect column, so the text
    // starts three bytes on.
    size_t p1 = line.find("0,,");
    if (p1 == std::string::npos) continue;
    std::string foreign, chinese;
    size_t p2 = line.find("\\N");
    if (p2 == std::string::npos) p2 = line.find("\\n");
    if (p2 == std::string::npos) {
      foreign = line.substr(p1 + 3);
    } else {
      // The test keeps the unsigned length from wrapping when the break lies at or before the
      // start of the text.
      std::string first = p2 > p1 + 3 ? line.substr(p1 + 3, p2 - p1 - 3) : std::string();
      std::string second = line.substr(std::min(p2 + 2, line.size()));
      // Either language may come first: "你好\NHello" and "Hello\N你好" both store "Hello" as the
      // foreign line. Only the first break splits; later ones stay in the second half.
      if (!IsMostlySingleByte(first)) {
        chinese = std::move(first);
        foreign = std::move(second);
      } else {
        foreign = std::move(first);
        chinese = std::move(second);
      }
    }
    foreign = TrimAscii(foreign);
    // Drops events without an English side, such as a line in Chinese alone.
    if (!IsMostlySingleByte(foreign)) continue;
    import.StoreLine(start, end, NormalizePunctuation(CleanupLine(foreign)), CleanupLine(chinese));
  }
  return import.Complete();
}

LessonRead LoadAssJapanese(std::string_view text) {
  size_t sampled = 0, withBreak = 0;
  for (std::string_view raw : SplitLines(text)) {
    std::string line = AsciiLower(raw);
    if (!Contains(line, "dialogue:")) continue;
    ++sampled;
    // Lower-casing has turned "\N" into "\n", so one search finds both kinds of break.
    if (ContainsAfterFirst(line, "\\n")) ++withBreak;
    if (sampled > 100) break;
  }
  // Integer division still means more than half: 3 of 5 passes (3 > 2), 2 of 4 does not. Without
  // events 0 > 0 fails and the line reader runs.
  if (withBreak > sampled / 2) return LoadAssJapaneseText(text);
  return LoadAssJapaneseLine(text);
}

LessonRead LoadAssJapaneseLine(std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);

  // Partner events (the Chinese ones), by start time: the first one of each time answers.
  std::unordered_map<std::int64_t, std::string> partners;
  // The map is filled in a pass of its own, so a Chinese event may stand before or after its
  // Japanese one.
  for (std::string_view raw : lines) {
    std::string line = AsciiLower(raw);
    if (!Contains(line, "dialogue:") || HasJapaneseStyle(line)) continue;
    std::int64_t start = 0, end = 0;
    ParseAssTimes(line, &start, &end);
    partners.emplace(start, AssEventText(line));
  }

  TextImport import;
  for (std::string_view raw : lines) {
    std::string line = AsciiLower(raw);
    if (IsJunkLine(line)) continue;
    line = JapaneseEventCleanup(std::move(line));
    if (!platform::StartsWith(line, "dialogue:") || !HasJapaneseStyle(line)) continue;
    std::int64_t start = 0, end = 0;
    ParseAssTimes(line, &start, &end);
    std::string foreign = TrimAscii(ReplaceAll(AssEventText(line), "\\n", ""));
    if (foreign.empty()) continue;
    std::string chinese;
    // Only an identical start in milliseconds pairs two events; without a partner the Japanese
    // line is stored with empty Chinese.
    auto it = partners.find(start);
    if (it != partners.end()) chinese = ReplaceAll(it->second, "\\n", "");
    import.StoreLine(start, end, CleanupLine(foreign), CleanupLine(chinese));
  }
  return import.Complete();
}

LessonRead LoadAssJapaneseText(std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);

  // Probe: the text before the line break of the first events.
  std::string sample;
  for (std::string_view raw : lines) {
    if (Gb18030Length(sample) > 200) break;
    std::string line = StripBraceTags(AsciiLower(raw));
    if (!Contains(line, "dialogue:") || !ContainsAfterFirst(line, ",,")) continue;
    // When the actor column is empty, the first ",," follows the style, so the sample takes in the
    // margin columns too.
    size_t from = line.find(",,") + 2;
    size_t to = line.find("\\n");
    if (to != std::string::npos && to > from) sample.append(line, from, to - from);
  }
  // Decided once for the whole file: each event is then split in the same order, whatever its own
  // text looks like.
  const bool japaneseFirst = HasJapaneseMarkers(sample);

  TextImport import;
  for (std::string_view raw : lines) {
    std::string line = StripBraceTags(AsciiLower(raw));
    if (IsJunkLine(line)) continue;
    line = JapaneseEventCleanup(std::move(line));
    if (!Contains(line, "dialogue:")) continue;
    std::string t = AssEventText(line);
    size_t br = t.find("\\n");
    // An event without a break inside its text has no second language: it is skipped.
    if (br == std::string::npos) continue;
    std::string before = t.substr(0, br);
    std::string after = t.substr(br + 2);
    // Both halves must be mainly multi-byte, so an event with a Latin-only half is left out.
    if (IsMostlySingleByte(before) || IsMostlySingleByte(after)) continue;
    // The line is lower-cased, so every break left in the text is a lower-case one.
    std::string rest = ReplaceAll(after, "\\n", "");
    std::string foreign = TrimAscii(japaneseFirst ? before : rest);
    if (foreign.empty()) continue;
    const std::string& chinese = japaneseFirst ? rest : before;
    std::int64_t start = 0, end = 0;
    ParseAssTimes(line, &start, &end);
    import.StoreLine(start, end, CleanupLine(foreign), CleanupLine(chinese));
  }
  return import.Complete();
}

LessonRead LoadLrcEnglish(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string_view raw : SplitLines(text)) {
    std::string line = TrimAscii(raw);
    if (!(Contains(line, "[") || ContainsAfterFirst(line, "]"))) continue;
    // The length includes the tag, so a bare "[01:25.00]" is dropped here and cannot end the line
    // before it.
    if (!Gb18030LongerThan(line, 15)) continue;
    if (ContainsAfterFirst(line, "[") && !Contains(line, "]")) continue;
    // A line opening with "[" must have the shape "[mm:ss."; "[01:23]" fails because byte 6 is
    // "]". The length test above guarantees that line[0] exists.
    if (line[0] == '[' && !(line.size() > 6 && line[3] == ':' && line[6] == '.')) continue;
    kept.push_back(NormalizePunctuation(line));
  }

  TextImport import;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string& line = kept[i];
    if (!Contains(line, "[") || !Contains(line, "]")) continue;
    std::int64_t start = ParseLrcTime(line);
    const size_t ending = EndingTagLine(kept, i);
    std::int64_t end = ending ? ParseLrcTime(kept[ending]) : kOpenEndTime;

    size_t close = line.find(']');
    size_t lead = std::string::npos;
    // In UTF-8 a byte of 0x80 or more belongs to a non-ASCII character, and the first one marks
    // where the Chinese begins: "[00:01.00]Hello there 你好" splits into "Hello there" and "你好".
    for (size_t k = 0; k < line.size(); ++k)
      if (static_cast<unsigned char>(line[k]) >= 0x80) {
        lead = k;
        break;
      }
    std::string foreign, chinese;
    if (lead != std::string::npos) {
      if (lead > close) foreign = TrimAscii(std::string_view(line).substr(close + 1, lead - close - 1));
      chinese = TrimAscii(std::string_view(line).substr(lead));
    } else {
      foreign = TrimAscii(std::string_view(line).substr(close + 1));
      // An all-ASCII line may have its translation on the next kept line. That line is not stored
      // again on its own turn: its foreign part is empty and fails the length test below.
      if (i + 1 < kept.size()) {
        const std::string& next = kept[i + 1];
        size_t nc = next.find(']');
        std::string after = nc == std::string::npos ? std::string() : next.substr(nc + 1);
        if (!IsMostlySingleByte(after)) chinese = after;
      }
    }
    if (!IsMostlySingleByte(foreign) || !Gb18030LongerThan(foreign, 4)) continue;
    import.StoreLine(start, end, foreign, chinese);
  }
  return import.Complete();
}

LessonRead LoadLrcJapanese(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string_view raw : SplitLines(text)) {
    std::string line = TrimAscii(AsciiLower(raw));
    // Unlike the English reader, this keeps lines without brackets, since they may be
    // translations.
    if (Gb18030LongerThan(line, 2)) kept.push_back(std::move(line));
  }

  TextImport import;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string& line = kept[i];
    // Untagged lines get no entry of their own; they are used only through the tagged line before
    // them.
    if (!Contains(line, "[") || !Contains(line, "]")) continue;
    std::int64_t start = ParseLrcTime(line);
    const size_t ending = EndingTagLine(kept, i);
    std::int64_t end = ending ? ParseLrcTime(kept[ending]) : kOpenEndTime;
    // An untagged line between this one and the one that ends it is its translation.
    std::string chinese = ending == i + 2 ? kept[i + 1] : std::string();
    std::string foreign = TrimAscii(std::string_view(line).substr(line.find(']') + 1));
    if (!Gb18030LongerThan(foreign, 4)) continue;
    import.StoreLine(start, end, foreign, chinese);
  }
  return import.Complete();
}

}  // namespace subtitles

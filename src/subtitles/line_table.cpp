#include "subtitles/line_table.h"

#include <algorithm>
#include <limits>

#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/script_db.h"

namespace subtitles {

using platform::Contains;
using platform::ReplaceAll;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 24 + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    lines.push_back(text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CRLF is one end
  }
  return lines;
}

std::string TrimEveryLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::string_view line : SplitLines(text)) {
    out.append(platform::TrimAsciiView(line));
    out.push_back('\n');
  }
  return out;
}

void PrepareLineTableImport() {
  CQuillmereApp& a = theApp;
  // Emptied with their room: a lesson of 100,000 lines leaves megabytes of it, which a short
  // lesson after it would keep for good.
  ReleaseRoom(a.m_aLines);
  ReleaseRoom(a.m_nLineShift);
  ReleaseRoom(a.m_arrChineseLines);
  ReleaseRoom(a.m_arrForeignLines);
  ReleaseRoom(a.m_arrForeignStored);
  // Keep the count in step with the emptied arrays while the reader fills them.
  a.m_nLineCount = 0;
}

SubtitleLoadResult EndWithoutLesson() {
  CQuillmereApp& a = theApp;
  SubtitleLoadResult r;
  r.readerRan = true;
  r.showText = true;
  r.noSubtitle = true;
  r.viewText = kNoSubtitleText;
  a.m_strDataFile = a.m_strBlankScript;
  a.m_strDataFileCopy = a.m_strBlankScript;
  a.m_bSubtitlesLoaded = 0;
  return r;
}

LessonRead RefusedRead(const char* message) {
  LessonRead read;
  read.result.readerRan = true;
  read.end = LessonEnd::Refused;
  read.refusal = message;
  return read;
}

SubtitleLoadResult RefuseLesson(const char* message) {
  PrepareLineTableImport();
  theApp.PostUserMessage(message, "error", 5000);
  return EndWithoutLesson();
}

bool Gb18030LongerThan(std::string_view text, size_t n) {
  // A character takes at least two thirds as many GB18030 bytes as UTF-8 bytes.
  if (text.size() * 2 > n * 3 + 3) return true;
  return platform::Gb18030Length(text) > n;
}

std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

void TextImport::StoreLine(std::int64_t startMs, std::int64_t endMs, std::string_view foreign,
                           std::string_view chinese) {
  if (refusal_) return;
  std::string fgn = platform::TrimAscii(foreign), chn = platform::TrimAscii(chinese);
  bytes_ += fgn.size() + chn.size();
  if (table_.foreign.size() >= static_cast<std::size_t>(kMaxLessonLines))
    refusal_ = kLessonTooLongText;
  else if (bytes_ > kMaxLessonBytes || fgn.size() > kMaxLessonLineBytes || chn.size() > kMaxLessonLineBytes)
    refusal_ = kLessonTooLargeText;
  if (refusal_) return;
  SubtitleLine line;
  line.linecnt = static_cast<std::int32_t>(table_.foreign.size());
  // Media time starts at 0: a negative field in a hostile file must not make a negative time.
  line.starttime = ClampToInt32(std::max<std::int64_t>(startMs, 0));
  line.endtime = ClampToInt32(std::max<std::int64_t>(endMs, 0));
  table_.lines.push_back(line);
  fgn.push_back('\n');
  viewText_ += fgn;
  table_.foreign.push_back(std::move(fgn));
  chn.push_back('\n');
  table_.chinese.push_back(std::move(chn));
}

LessonRead TextImport::Complete() {
  // As a course database past the caps: no line of it is a lesson.
  if (refusal_) return RefusedRead(refusal_);
  LessonRead read;
  read.table = std::move(table_);
  // Only the end is trimmed: trimming the start would drop leading line breaks and move every
  // subtitle line off its text line.
  std::string text = platform::TrimAsciiRight(viewText_);
  ReleaseRoom(viewText_);
  SubtitleLoadResult& r = read.result;
  r.readerRan = true;
  r.showText = true;
  // The few lines accepted stay in the table; the install ends without a lesson (its own
  // result says what the view shows).
  if (!Gb18030LongerThan(text, 9)) {
    read.end = LessonEnd::WithoutLesson;
    return read;
  }
  r.viewText = std::move(text);
  r.applyTextFormat = true;
  r.startPositionTimer = true;
  return read;
}

void UpdateLatinText() {
  const StringArray& f = theApp.m_arrForeignLines;
  // A short lesson is judged by the lines it has: taken for Japanese, an English lesson of a
  // few lines would look every word up in the Japanese dictionary and could not be marked.
  const std::size_t sample = std::min<std::size_t>(f.size(), 3);
  bool latin = std::all_of(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(sample),
                           [](const std::string& line) { return IsMostlySingleByte(line); });
  if (f.empty()) latin = theApp.m_strLanguageCode == "0000";
  theApp.m_strLatinText = latin ? "true" : "";
}

bool IsMostlySingleByte(std::string_view text) {
  std::string t = platform::TrimAscii(text);
  if (t.empty()) return false;
  // Bytes 0x81..0xFE are lead bytes of the code page wherever they stand (trail bytes too).
  std::string gb = platform::Utf8ToGb18030(t);
  size_t single = 0;
  for (char c : gb) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x81 || b == 0xFF) ++single;
  }
  return single > gb.size() / 2;
}

namespace {

constexpr const char* kJunkKeywords[] = {
    "YYeTs", "人人影视", "字幕组", "字幕", "商业用途", "时间轴：", "校对监制：",
    "第一季", "第1季", "第二季", "第2季", "第三季", "第3季", "第四季", "第4季", "第五季", "第5季",
    "第六季", "第6季", "第七季", "第7季", "第八季", "第8季", "第九季", "第9季", "第十季", "第10季",
    "第十一季", "第11季", "第十二季", "第12季", "第十三季", "第13季", "第十四季", "第14季",
    "第十五季", "第15季", "http:", "www.", ".com",
};

constexpr const char* kJapaneseMarkers[] = {"は", "が", "い", "を", "て", "た"};

}  // namespace

bool ContainsAfterFirst(std::string_view text, std::string_view part) {
  return text.size() > 1 && text.find(part, 1) != std::string_view::npos;
}

bool IsJunkLine(std::string_view text) {
  if (text.empty()) return true;
  for (const char* k : kJunkKeywords)
    if (ContainsAfterFirst(text, k)) return true;
  return false;
}

std::string StripBraceTags(std::string_view text) {
  // One pass: each "{" up to the first "}" after it goes; an unmatched "{" and the rest stay.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('{', i);
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    i = close + 1;
  }
  return out;
}

std::string NormalizePunctuation(std::string_view text) {
  std::string s(text);
  if (Contains(s, "\xE3\x80\x82")) s = ReplaceAll(s, "。", ".");
  if (Contains(s, "\xEF\xBC")) {
    s = ReplaceAll(s, "？", "?");
    s = ReplaceAll(s, "！", "!");
    s = ReplaceAll(s, "，", ",");
    s = ReplaceAll(s, "；", ";");
  }
  if (Contains(s, "\xE2\x80")) {
    s = ReplaceAll(s, "“", "\"");
    s = ReplaceAll(s, "”", "\"");
  }
  if (Contains(s, "<")) {
    s = ReplaceAll(s, "<i>", "");
    s = ReplaceAll(s, "</i>", "");
  }
  return s;
}

std::string UndoStoredMarkup(std::string_view text, bool keepLength) {
  std::string s(text);
  if (Contains(s, "*")) s = ReplaceAll(s, "*", "'");
  if (Contains(s, "—")) s = ReplaceAll(s, "—", "--");
  // "0000,," goes before "0000,", which it contains.
  for (std::string_view markup : {"<i>", "</i>", "0000,,", "0000,", "\\N", "{\\r}"}) {
    if (Contains(s, markup)) s = ReplaceAll(s, markup, keepLength ? std::string(markup.size(), '-') : std::string());
  }
  return s;
}

std::string CleanupLine(std::string_view text) {
  std::string s = platform::TrimAscii(text);
  if (Contains(s, "\n")) s = ReplaceAll(s, "\n", "");
  return UndoStoredMarkup(s, false);
}

bool HasJapaneseMarkers(std::string_view text) {
  for (const char* m : kJapaneseMarkers)
    if (Contains(text, m)) return true;
  return false;
}

}  // namespace subtitles

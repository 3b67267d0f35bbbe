#include "subtitles/ass_writer.h"

#include <cstdio>

#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace subtitles {
namespace {

struct AssColour {
  const char* name;
  const char* value;
};
constexpr AssColour kColours[] = {
    {"WeakYellow", "&H004EEE94"}, {"WeakZhiSe", "&H00FF6A6A"}, {"WeakGray", "&H00C6E2FF"},
    {"Green", "&H007FFF00"},      {"QingSe", "&H00EEE685"},    {"Yellow", "&H0063B8FF"},
    {"HighGreen", "&H00458B00"},  {"GoldYellow", "&H0000BFFF"}, {"Pink", "&H00CD69C9"},
};

constexpr const char* kScriptHeader =
    "[Script Info]\nTitle:OrvelSoft\nOriginal Script:OrvelSoft\nSynch Point:1\nScriptType:v4.00+\n"
    "Collisions:Normal\nTimer:100.0000\n\n[V4+ Styles]\n";
constexpr const char* kStyleFormat =
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
constexpr const char* kEventsHeader =
    "[Events]\nFormat: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\n";
constexpr const char* kDialogueHead = "Dialogue: 0,";
constexpr const char* kDialogueStyle = ",*Default,NTP,0000,0000,0000,,";

std::string StyleLine(const std::string& colourName, long long fontSize) {
  std::string primary = "&H00FFFFFF", secondary = "&HF0000000";
  if (colourName != "White") {
    const char* value = "&H0000BFFF";  // GoldYellow for an unknown name
    for (const AssColour& c : kColours)
      if (colourName == c.name) value = c.value;
    primary = secondary = value;
  }
  return "Style: Default,微软雅黑," + std::to_string(fontSize) + "," + primary + "," + secondary +
         ",&H00000000,&H00FFFF,0,0,0,0,100,100,0,0.00,1,1,0,2,5,5,5,134\n\n";
}

std::string OverlayText(const std::string& text) {
  std::string s = text;
  for (const char* drop : {"\r", "\n"})
    if (platform::Contains(s, drop)) s = platform::ReplaceAll(s, drop, "");
  if (platform::Contains(s, "*")) s = platform::ReplaceAll(s, "*", "'");
  for (const char* markup : {"<i>", "</i>", "0000,,", "0000,", "\\N"})
    if (platform::Contains(s, markup)) s = platform::ReplaceAll(s, markup, "");
  return s;
}

// Text with "\n" line ends to the file's CR LF.
void AppendCrLf(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
}

std::string NumberedPath(const std::string& templatePath, int n) {
  // Only the file's own extension takes the number, never a dot of a folder.
  return platform::ReplaceExtension(templatePath, std::to_string(n) + ".ass");
}

}  // namespace

std::string FormatAssTime(std::int64_t ms) {
  if (ms < 0) ms = 0;
  std::int64_t hours = ms / 3600000;
  std::int64_t rest = ms / 1000 - hours * 3600;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(hours),
                static_cast<long long>(rest / 60), static_cast<long long>(rest % 60),
                static_cast<long long>((ms % 1000) / 10));
  return buf;
}

std::string OverlayFileForMode(int subtitleMode) {
  const CQuillmereApp& a = theApp;
  switch (subtitleMode) {
    case 25: return a.m_strAssFileBoth;
    case 26: return a.m_strAssFileEng;
    case 27: return a.m_strAssFileChn;
    default: return {};
  }
}

bool WriteAssSubtitles() {
  CQuillmereApp& a = theApp;
  const std::string previous[] = {a.m_strAssFileBoth, a.m_strAssFileEng, a.m_strAssFileChn};
  const int n = ++a.m_nAssSerial;
  a.m_strAssFileBoth = NumberedPath(a.m_strAssTemplateBoth, n);
  a.m_strAssFileEng = NumberedPath(a.m_strAssTemplateEng, n);
  a.m_strAssFileChn = NumberedPath(a.m_strAssTemplateChn, n);

  std::string head;
  AppendCrLf(head, kScriptHeader);
  AppendCrLf(head, kStyleFormat);
  AppendCrLf(head, StyleLine(a.m_strAssColorName, platform::ParseLeadingInt(a.m_strAssFontSize) + 4));
  AppendCrLf(head, kEventsHeader);
  std::string both = head, eng = head, chn = head;

  const bool engFirst = a.m_strAssLineOrder == "engchn";
  const size_t count = a.m_arrForeignLines.size();
  for (size_t i = 0; i < count; ++i) {
    std::int64_t start = 0, end = 0;
    if (i < a.m_aLines.size()) {
      start = static_cast<std::int64_t>(a.m_aLines[i].starttime) + a.m_nSubtitleOffset;
      end = static_cast<std::int64_t>(a.m_aLines[i].endtime) + a.m_nSubtitleOffset;
    }
    std::string prefix = std::string(kDialogueHead) + FormatAssTime(start) + "," + FormatAssTime(end) + kDialogueStyle;
    std::string fgn = OverlayText(a.m_arrForeignLines[i]);
    std::string zh = i < a.m_arrChineseLines.size() ? OverlayText(a.m_arrChineseLines[i]) : std::string();
    both += prefix + (engFirst ? fgn + "\\N " + zh : zh + "\\N " + fgn) + "\r\n";
    eng += prefix + fgn + "\r\n";
    chn += prefix + zh + "\r\n";
  }

  platform::MakeDirectories(platform::FolderOf(a.m_strAssFileBoth));
  bool ok = platform::WriteFileAtomic(a.m_strAssFileBoth, both);
  ok = platform::WriteFileAtomic(a.m_strAssFileEng, eng) && ok;
  ok = platform::WriteFileAtomic(a.m_strAssFileChn, chn) && ok;
  if (!ok) {
    a.PostUserMessage("写入字幕文件失败！", "error", 5000);
    return false;
  }
  // Every rewrite gets new numbers (the player reloads a file by its name); the files of the
  // write before are no longer shown, so they go instead of piling up in the temp folder.
  for (const std::string& old : previous)
    if (!old.empty() && old != a.m_strAssFileBoth && old != a.m_strAssFileEng && old != a.m_strAssFileChn)
      platform::RemoveFile(old);
  return true;
}

void DropOverlayFiles() {
  CQuillmereApp& a = theApp;
  for (std::string* path : {&a.m_strAssFileBoth, &a.m_strAssFileEng, &a.m_strAssFileChn}) {
    // The template names are never written; only the numbered files of a write are removed.
    if (!path->empty() && *path != a.m_strAssTemplateBoth && *path != a.m_strAssTemplateEng &&
        *path != a.m_strAssTemplateChn)
      platform::RemoveFile(*path);
    path->clear();
  }
}

}  // namespace subtitles

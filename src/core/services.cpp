// The small services of the application object: code pages, media kinds by extension,
// names and paths, network-address tests, processes, folders and random numbers.
#include <array>
#include <cstdio>
#include <string_view>

#include "core/quillmere.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/text_codec.h"

using namespace std::string_view_literals;

namespace {

// Entries are lower case and keep the dot, because the names are lower-cased before the
// comparison. ".wma" stands in the audio list too, but video is tested first, so a .wma file
// counts as video.
constexpr std::array kVideoExtensions = {
    ".avi"sv, ".mkv"sv, ".rm"sv,  ".rmvb"sv, ".mp4"sv, ".mov"sv, ".flv"sv,  ".mpg"sv, ".mpe"sv,  ".3gp"sv, ".wma"sv,
    ".wmv"sv, ".asf"sv, ".m4v"sv, ".f4v"sv,  ".swf"sv, ".ts"sv,  ".m2ts"sv, ".dat"sv, ".vob"sv, ".media"sv};
// ClassifyFile's list has ".data" between ".dat" and ".vob".
constexpr std::array kClassifyVideoExtensions = {
    ".avi"sv, ".mkv"sv, ".rm"sv,  ".rmvb"sv, ".mp4"sv, ".mov"sv, ".flv"sv,  ".mpg"sv, ".mpe"sv,  ".3gp"sv, ".wma"sv,
    ".wmv"sv, ".asf"sv, ".m4v"sv, ".f4v"sv,  ".swf"sv, ".ts"sv,  ".m2ts"sv, ".dat"sv, ".data"sv, ".vob"sv, ".media"sv};
// ".acc" is how older lists spelled AAC; both spellings count as audio.
constexpr std::array kAudioExtensions = {".mp3"sv, ".wma"sv, ".ogg"sv, ".ape"sv, ".acc"sv, ".aac"sv, ".m4a"sv, ".flac"sv};
// GetMediaKind and IsDownloadTempFile compare these with the whole extension; ClassifyFile
// searches for them inside the name, where ".td" already covers ".tdl".
constexpr std::array kDownloadTempExtensions = {".downloading"sv, ".tud"sv, ".yunpantmp"sv, ".td"sv, ".tdl"sv};
// Compared with everything from the last dot of an address, so an entry matches only when nothing
// follows it.
constexpr std::array kDownloadableExtensions = {
    ".avi"sv, ".mkv"sv, ".rm"sv,  ".rmvb"sv, ".mp4"sv, ".mov"sv, ".flv"sv,  ".mpg"sv, ".mpeg"sv, ".3gp"sv,
    ".wma"sv, ".wmv"sv, ".asf"sv, ".m4v"sv,  ".f4v"sv, ".swf"sv, ".ts"sv,   ".vob"sv, ".media"sv, ".mp3"sv,
    ".wma"sv, ".ogg"sv, ".ape"sv, ".acc"sv,  ".aac"sv, ".m4a"sv, ".flac"sv, ".zip"sv, ".rar"sv};

// From the host file: the play page of the outside cloud drive whose video pages cannot be
// downloaded, and the host marker of the cloud drive whose addresses are keyed by their first
// 120 characters. Unset, neither applies.
std::string PanPlayPagePrefix() { return platform::HostValue("PanPlayPage"); }
std::string PanHostMarker() { return platform::HostValue("PanSiteMarker"); }

// Compares whole strings, case included, so callers pass text that is already lower case.
template <size_t N>
bool IsOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  for (auto e : list)
    if (s == e) return true;
  return false;
}

// True when `part` occurs in `text` at an index above 0.
bool ContainsAfterStart(std::string_view text, std::string_view part) {
  size_t at = text.find(part);
  return at != std::string_view::npos && at > 0;
}

// Every number other than CP_UTF8 means GB18030, so CP_ACP, CP_OEMCP and unknown values all behave
// alike.
std::string EncodingOf(int codePage) {
  return codePage == CP_UTF8 ? "UTF-8" : "GB18030";
}

}  // namespace

// ---- Text and code pages ----

std::string CQuillmereApp::ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage) {
  // With only two encodings, different names leave exactly one direction to convert; equal names
  // copy the text without checking its bytes.
  std::string from = EncodingOf(fromCodePage), to = EncodingOf(toCodePage);
  std::string out;
  if (from == to)
    out = text;
  else if (to == "UTF-8")
    out = platform::Gb18030ToUtf8(text);
  else
    out = platform::Utf8ToGb18030(text);
  // The result ends before its first zero byte, as a C string would, even when the text was only
  // copied.
  size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return out;
}

std::string CQuillmereApp::Utf8ToAnsi(const std::string& utf8) { return ConvertCodePage(utf8, CP_UTF8, CP_ACP); }

std::string CQuillmereApp::AnsiToUtf8(const std::string& ansi) { return ConvertCodePage(ansi, CP_ACP, CP_UTF8); }

std::string CQuillmereApp::ToUtf8Path(const std::string& path) {
  // Paths inside the program are UTF-8 already; bytes that are not are taken as GB18030.
  if (platform::IsValidUtf8(path)) return path;
  return AnsiToUtf8(path);
}

// True needs at least one multi-byte sequence and a correct structure throughout. Plain ASCII and
// an empty buffer give false, so false does not by itself mean that the bytes are bad UTF-8.
bool CQuillmereApp::IsUtf8Text(const char* buffer, std::size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer);
  bool high = false;
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    high = true;
    size_t len;
    // The lead byte fixes the length. For E4 BD A0 the lead E4 gives 3, and BD and A0 must both
    // have the top bits 10.
    if (b >= 0xC0 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF7) len = 4;
    else if ((b >= 0xF8 && b <= 0xFB) || b >= 0xFE) len = 5;
    else if (b >= 0xFC && b <= 0xFD) len = 6;
    else return false;  // a continuation byte where a sequence would start
    // This keeps the loop below inside the buffer. It also means that a buffer cut in the middle
    // of a character gives false, so a caller that passes a sample must end it on a character
    // boundary.
    if (i + len > length) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return high;
}

// Counts the bytes that belong to double-byte pairs. A byte that starts no pair is stepped over
// alone and adds nothing: 61 C4 E3 gives 2.
std::size_t CQuillmereApp::CountGbkBytes(const char* buffer, std::size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer);
  size_t count = 0;
  for (size_t i = 0; i < length;) {
    // The test of i + 1 comes before p[i + 1] is read, so a lead byte at the very end is skipped
    // without reading past the buffer.
    if (p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < length && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE && p[i + 1] != 0x7F) {
      count += 2;
      i += 2;
    } else {
      ++i;
    }
  }
  return count;
}

// The UTF-8 counterpart of CountGbkBytes. Unlike IsUtf8Text it does not give up at a bad byte but
// goes on with the next one: 61 E4 BD A0 FF gives 3.
std::size_t CQuillmereApp::CountUtf8Bytes(const char* buffer, std::size_t length) {
  std::string_view s(buffer, length);
  size_t count = 0;
  for (size_t i = 0; i < length;) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The lead byte only proposes a length, with 0 for a byte that cannot start a sequence. The
    // slice is counted only if it fits in the buffer and IsValidUtf8 accepts it.
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len && i + len <= length && platform::IsValidUtf8(s.substr(i, len))) {
      count += len;
      i += len;
    } else {
      ++i;
    }
  }
  return count;
}

// ---- Media files and names ----

int CQuillmereApp::GetMediaKind(const std::string& name) {
  // Returns 1 for video, 2 for audio and 3 for anything else, judged by the last extension.
  std::string ext = platform::AsciiLower(platform::ExtensionOf(name));
  // A name without an extension is treated as video, not as unknown.
  if (ext.empty()) return 1;
  if (IsOneOf(ext, kVideoExtensions)) return 1;
  // A temporary ending hides the real one, so ClassifyFile searches the whole name.
  // "talk.mp4.downloading" gives 1, but "talk.mp3.downloading" gives 3, because only a video is
  // recognised here.
  if (IsOneOf(ext, kDownloadTempExtensions)) return ClassifyFile(name) == 1 ? 1 : 3;
  if (IsOneOf(ext, kAudioExtensions)) return 2;
  return 3;
}

// Returns 1 for video, 2 for audio, 3 for an unfinished download and 9 for none of them.
// Extensions are searched inside the name, so the order of the tests decides: "a.mp4.td" is 1, not
// 3.
int CQuillmereApp::ClassifyFile(const std::string& name) {
  // Only the file name is searched: folder names (dot-folders above all) must not decide.
  std::string lower = platform::AsciiLower(platform::FileNameOf(name));
  // Must come first: in "talk.mp4.cfg" the video list would otherwise find ".mp4" and answer 1.
  if (ContainsAfterStart(lower, ".cfg")) return 9;
  for (auto e : kClassifyVideoExtensions)
    if (ContainsAfterStart(lower, e)) return 1;
  for (auto e : kAudioExtensions)
    if (ContainsAfterStart(lower, e)) return 2;
  for (auto e : kDownloadTempExtensions)
    if (ContainsAfterStart(lower, e)) return 3;
  return 9;
}

// Looks at the last extension alone, so "talk.td.mp4" gives 0.
int CQuillmereApp::IsDownloadTempFile(const std::string& name) {
  return IsOneOf(platform::AsciiLower(platform::ExtensionOf(name)), kDownloadTempExtensions) ? 1 : 0;
}

std::string CQuillmereApp::MediaPathOfUnfinished(const std::string& path) {
  if (platform::AsciiLower(platform::ExtensionOf(path)) != ".downloading") return path;
  std::string media = path.substr(0, path.size() - std::string_view(".downloading").size());
  // What remains must still have an extension to name a media file. "talk.downloading" would leave
  // just "talk", so the path is returned unchanged.
  return platform::ExtensionOf(media).empty() ? path : media;
}

std::string CQuillmereApp::FindMediaForScript(const std::string& scriptPath) {
  // A lesson's course database is its media's name with ".script" (ScriptPathForMedia).
  if (platform::AsciiLower(platform::ExtensionOf(scriptPath)) != ".script") return {};
  std::string base = scriptPath.substr(0, scriptPath.size() - std::string_view(".script").size());
  // The order is the priority, as the first candidate that exists on disk is returned. For a
  // "talk" course "x.script" tries x.mp4, x-480p.mp4, x-light.mp4 and then the other formats.
  std::vector<std::string_view> endings = {".mp4"};
  if (m_strCourseType == "talk") {
    endings.push_back("-480p.mp4");
    endings.push_back("-light.mp4");
  }
  for (auto e : {".avi"sv, ".rmvb"sv, ".mkv"sv, ".mp3"sv}) endings.push_back(e);
  for (auto e : endings) {
    std::string candidate = base + std::string(e);
    if (platform::FileExists(candidate)) return candidate;
  }
  // An empty result means either that the path is no .script file or that no candidate exists.
  return {};
}

void CQuillmereApp::ForgetPracticeOfOldMedia() {
  m_strExerciseReady.clear();
  m_strDictationReady.clear();
  m_strSpeechPrepared.clear();
}

// "talk.mp4.downloading" first becomes "talk.mp4" and then "talk.script", so the lesson keeps its
// name when the download ends.
std::string CQuillmereApp::ScriptPathForMedia(const std::string& mediaPath) {
  // An unfinished download's lesson is the one of the media it becomes, where it stays.
  return platform::ReplaceExtension(MediaPathOfUnfinished(mediaPath), ".script");
}

std::string CQuillmereApp::FileNameFromPath(const std::string& path) { return platform::FileNameOf(path); }

// 0 stands both for an empty file and for a size that could not be read.
std::int64_t CQuillmereApp::GetFileSize64(const std::string& path) {
  auto size = platform::FileSize(path);
  return size ? static_cast<std::int64_t>(*size) : 0;
}

namespace {
// Walks the folder and its subfolders and appends to out without clearing it, so a second call
// adds to the earlier results. The marker may stand anywhere after the first character of the full
// path, not only at its end.
void CollectFiles(const std::string& folder, std::string_view marker, StringArray& out) {
  std::string dir = platform::WithTrailingSlash(folder);
  for (const auto& entry : platform::ListDirectory(dir)) {
    std::string full = dir + entry.name;
    if (entry.isDirectory)
      CollectFiles(full + "/", marker, out);
    else if (ContainsAfterStart(full, marker))
      out.push_back(full);
  }
}
}  // namespace

void CQuillmereApp::CollectDataFiles(const std::string& folder) { CollectFiles(folder, ".data", m_arrStoreFiles); }

void CQuillmereApp::CollectScriptFiles(const std::string& folder) { CollectFiles(folder, ".script", m_arrScriptFiles); }

std::string CQuillmereApp::FormatMinSec(std::uint64_t milliseconds) {
  unsigned long long minutes = milliseconds / 60000;
  // Whole minutes are taken off the whole seconds: 125999 ms is 2 minutes and 125 - 120 = 5
  // seconds, "02:05", the fraction dropped. Hours are not split off, so 3600000 ms is "60:00".
  unsigned long long seconds = milliseconds / 1000 - minutes * 60;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu", minutes, seconds);
  return buf;
}

std::string CQuillmereApp::ExtractEpisodeTag(const std::string& fileName) {
  // Names without ".S" leave here, which spares them up to 30 * 50 = 1500 searches.
  if (!platform::Contains(fileName, ".S")) return {};
  char tag[16];
  // Tags are tried from S00E00 up to S29E49, so a name holding two gives the lower one, not the
  // one that stands first. Higher numbers are not found.
  for (int season = 0; season <= 29; ++season)
    for (int episode = 0; episode <= 49; ++episode) {
      std::snprintf(tag, sizeof tag, "S%02dE%02d", season, episode);
      if (platform::Contains(fileName, tag)) return tag;
    }
  return {};
}

std::string CQuillmereApp::ExtractReleaseTag(const std::string& fileName) {
  // The returned tag has one fixed spelling, so "hdtv" also gives "HDTV". When a name holds
  // several tags, the order of these tests decides.
  if (platform::Contains(fileName, "HDTV") || platform::Contains(fileName, "hdtv")) return "HDTV";
  for (auto tag : {"WEBrip"sv, "BluRay"sv, "DVDrip"sv, "WEB-DL"sv})
    if (platform::Contains(fileName, tag)) return std::string(tag);
  return {};
}

std::vector<std::string> CQuillmereApp::SplitScriptName(const std::string& fileName) {
  std::vector<std::string> parts;
  // Removes ".script" wherever it occurs, not only at the end.
  std::string rest = platform::ReplaceAll(fileName, ".script", "");
  size_t start = 0;
  while (true) {
    size_t dot = rest.find('.', start);
    // Two dots in a row give an empty part, and a name without a dot gives a single part, so the
    // list holds at least one entry here.
    parts.push_back(rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A last part of one byte is dropped: "show.S01.1.script" gives "show" and "S01". A one-letter
  // name therefore gives an empty list, which callers must expect.
  if (!parts.empty() && parts.back().size() == 1) parts.pop_back();
  return parts;
}

// ---- Network addresses ----

int CQuillmereApp::IsDownloadableUrl(const std::string& address) {
  // An unset play page must not rule out any address, so emptiness is tested before the search.
  if (const std::string page = PanPlayPagePrefix(); !page.empty() && platform::Contains(address, page)) return 0;
  std::string a = platform::TrimAscii(address);
  size_t dot = a.rfind('.');
  if (dot == std::string::npos || dot == 0) return 0;
  // The colon is part of the test, so an address that begins with "https:" gives 0.
  if (!platform::StartsWith(a, "http:")) return 0;
  // These three may stand anywhere, so a query behind them does no harm: "a.mp4?t=1" passes here,
  // while "a.zip?t=1" fails the test of the ending below.
  if (platform::Contains(a, ".mp3") || platform::Contains(a, ".mp4") || platform::Contains(a, ".srt")) return 1;
  return IsOneOf(platform::AsciiLower(std::string_view(a).substr(dot)), kDownloadableExtensions) ? 1 : 0;
}

// The first marker found decides, and the later ones are then not tried, even when the address is
// too short to be cut and is returned whole.
std::string CQuillmereApp::MakeNetAddressKey(const std::string& address) {
  // More than 30 bytes from the marker on leave at least 25 behind its own 6, so the key always
  // gets its full 20 bytes. The "fhash=" case works alike: at least 15 remain and 10 are taken.
  size_t at = address.find("/file/");
  if (at != std::string::npos && at > 0)
    return address.size() - at > 30 ? address.substr(at + 6, 20) : address;
  const std::string marker = PanHostMarker();
  // npos makes an unset marker skip this rule.
  at = marker.empty() ? std::string::npos : address.find(marker);
  if (at != std::string::npos && at > 0) return address.size() > 120 ? address.substr(0, 120) : address;
  at = address.find("fhash=");
  if (at != std::string::npos && at > 0)
    return address.size() - at > 20 ? address.substr(at + 6, 10) : address;
  return address;
}

// ---- Processes, folders and numbers ----

bool CQuillmereApp::IsProcessRunning(const std::string& executableName) {
  return platform::IsProcessRunning(executableName);
}

void CQuillmereApp::KillProcessByName(const std::string& executableName) {
  platform::KillProcessByName(executableName);
}

std::string CQuillmereApp::BrowseForFolder(QWidget* owner, const std::string& title) {
  return platform::BrowseForFolder(owner, title);
}

int CQuillmereApp::RandomBelow(int n) { return platform::RandomBelow(n); }

std::string CQuillmereApp::ApplyReplacementPairs(const std::string& text) {
  std::string out = text;
  // The list is flat: text to find, then its replacement. Pairs work in order on the result so
  // far, so a to b followed by b to c turns "a" into "c". Testing i + 1 ignores a last entry
  // without a partner and copes with an empty list.
  for (size_t i = 0; i + 1 < m_arrReplacePairs.size(); i += 2)
    if (!m_arrReplacePairs[i].empty()) out = platform::ReplaceAll(out, m_arrReplacePairs[i], m_arrReplacePairs[i + 1]);
  return out;
}

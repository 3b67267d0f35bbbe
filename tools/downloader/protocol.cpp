#include "protocol.h"

#include <algorithm>
#include <cctype>

#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace qmdl {
namespace {

bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool HasWhiteSpaceOrControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return IsBlankByte(c) || c < 0x20 || c == 0x7f;
  });
}

std::vector<std::string> SplitOn(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::optional<std::uint64_t> ParseU64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

bool IsAcceptableAddress(std::string_view address) {
  if (address.empty() || HasWhiteSpaceOrControl(address)) return false;
  const std::string lower = platform::AsciiLower(address);
  std::size_t hostStart = 0;
  if (platform::StartsWith(lower, "http://")) {
    hostStart = 7;
  } else if (platform::StartsWith(lower, "https://")) {
    hostStart = 8;
  } else {
    return false;
  }
  const std::size_t hostEnd = lower.find_first_of("/?#", hostStart);
  const std::size_t hostLen = (hostEnd == std::string::npos ? lower.size() : hostEnd) - hostStart;
  return hostLen > 0;
}

Command ParseCommand(std::string text) {
  Command cmd;
  const std::string trimmed = platform::TrimAscii(text);
  if (trimmed.empty()) return cmd;

  auto refuse = [&cmd](std::string reason) {
    cmd = Command{};
    cmd.kind = CommandKind::Refused;
    cmd.reason = std::move(reason);
    return cmd;
  };

  if (platform::StartsWith(trimmed, kDownloadAndPlay)) {
    // Keyword, then address, cache folder and name, each after exactly four blanks. The
    // separator is four blanks, so an address with blanks inside cannot be told apart from
    // the fields: it is refused rather than guessed at.
    std::string_view rest = std::string_view(trimmed).substr(kDownloadAndPlay.size());
    if (!platform::StartsWith(rest, kFieldSeparator)) return refuse("fields must follow after four blanks");
    rest.remove_prefix(kFieldSeparator.size());
    std::vector<std::string> fields = SplitOn(rest, kFieldSeparator);
    if (fields.size() != 3) return refuse("expected address, cache folder and name separated by four blanks");
    cmd.address = fields[0];
    cmd.cacheFolder = platform::TrimAscii(fields[1]);
    cmd.placeholder = platform::TrimAscii(fields[2]);
    if (!IsAcceptableAddress(cmd.address)) return refuse("address is not an http address without blanks");
    if (cmd.cacheFolder.empty()) return refuse("cache folder is empty");
    cmd.kind = CommandKind::DownloadAndPlay;
    return cmd;
  }

  struct Word {
    std::string_view word;
    CommandKind kind;
  };
  static constexpr Word kWords[] = {
      {kStopAll, CommandKind::StopAll},   {kDeleteOldTasks, CommandKind::DeleteOldTasks},
      {kRestart, CommandKind::Restart},   {kShowWindow, CommandKind::ShowWindow},
      {kUpdate, CommandKind::Update},
  };
  for (const Word& w : kWords) {
    if (platform::StartsWith(trimmed, w.word)) {
      cmd.kind = w.kind;
      return cmd;
    }
  }
  return refuse("unknown command");
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string SanitizeFileName(std::string name) {
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  std::string clean;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) continue;
    clean.push_back(ch);
  }
  clean = platform::TrimAscii(clean);
  if (clean == "." || clean == "..") return {};
  if (!platform::IsValidUtf8(clean)) clean = platform::Gb18030ToUtf8(clean);
  return clean;
}

std::string NameFromAddress(std::string_view address, bool requireExtension) {
  std::size_t pathStart = address.find("://");
  pathStart = pathStart == std::string_view::npos ? 0 : pathStart + 3;
  const std::size_t slash = address.find('/', pathStart);
  if (slash == std::string_view::npos) return {};
  std::string_view path = address.substr(slash);
  const std::size_t end = path.find_first_of("?#");
  if (end != std::string_view::npos) path = path.substr(0, end);
  const std::size_t last = path.find_last_of('/');
  const std::string name = SanitizeFileName(PercentDecode(path.substr(last + 1)));
  if (requireExtension && platform::ExtensionOf(name).empty()) return {};
  return name;
}

std::string NameFromContentDisposition(std::string_view value) {
  // Parameters separated by ';'; quoted values may hold ';'.
  std::string plain;
  std::string extended;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ';' || IsBlankByte(static_cast<unsigned char>(value[i])))) ++i;
    const std::size_t eq = value.find('=', i);
    const std::size_t semi = value.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      i = semi == std::string_view::npos ? value.size() : semi + 1;
      continue;
    }
    const std::string key = platform::AsciiLower(platform::TrimAscii(value.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < value.size() && IsBlankByte(static_cast<unsigned char>(value[j]))) ++j;
    std::string v;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v.push_back(value[j]);
        ++j;
      }
      if (j < value.size()) ++j;  // closing quote
      const std::size_t next = value.find(';', j);
      i = next == std::string_view::npos ? value.size() : next + 1;
    } else {
      const std::size_t next = value.find(';', j);
      v = platform::TrimAscii(value.substr(j, next == std::string_view::npos ? std::string_view::npos : next - j));
      i = next == std::string_view::npos ? value.size() : next + 1;
    }
    if (key == "filename*") {
      // charset'language'percent-encoded
      const std::size_t q1 = v.find('\'');
      const std::size_t q2 = q1 == std::string::npos ? std::string::npos : v.find('\'', q1 + 1);
      if (q2 != std::string::npos) {
        const std::string charset = platform::AsciiLower(v.substr(0, q1));
        std::string decoded = PercentDecode(v.substr(q2 + 1));
        if (charset == "gb18030" || charset == "gbk" || charset == "gb2312") decoded = platform::Gb18030ToUtf8(decoded);
        extended = decoded;
      }
    } else if (key == "filename") {
      plain = v;
    }
  }
  std::string name = SanitizeFileName(extended);
  if (name.empty()) name = SanitizeFileName(plain);
  return name;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  std::string v = platform::TrimAscii(value);
  if (!platform::StartsWith(platform::AsciiLower(v), "bytes")) return std::nullopt;
  v = platform::TrimAscii(std::string_view(v).substr(5));
  const std::size_t slash = v.find('/');
  if (slash == std::string::npos) return std::nullopt;
  ContentRange range;
  const std::string rangePart = platform::TrimAscii(std::string_view(v).substr(0, slash));
  const std::string totalPart = platform::TrimAscii(std::string_view(v).substr(slash + 1));
  if (rangePart != "*") {
    const std::size_t dash = rangePart.find('-');
    if (dash == std::string::npos) return std::nullopt;
    range.first = ParseU64(rangePart.substr(0, dash));
    if (!range.first || !ParseU64(rangePart.substr(dash + 1))) return std::nullopt;
  }
  if (totalPart != "*") {
    range.total = ParseU64(totalPart);
    if (!range.total) return std::nullopt;
  }
  return range;
}

std::string FormatPercent(std::uint64_t done, std::uint64_t total, bool complete) {
  if (complete) return "100";
  std::uint64_t hundredths = 0;
  if (total > 0) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(done) * 10000u / total;
    hundredths = static_cast<std::uint64_t>(std::min<unsigned __int128>(scaled, 9999));
  }
  std::string text = std::to_string(hundredths / 100) + ".";
  const std::uint64_t frac = hundredths % 100;
  if (frac < 10) text += '0';
  text += std::to_string(frac);
  return text;
}

std::string FormatRecord(const RecordFields& f) {
  const std::uint64_t left = f.total > f.done ? f.total - f.done : 0;
  const std::uint64_t endMark = std::max(f.total, f.done) + 1;
  std::string out;
  auto line = [&out](const std::string& s) {
    out += s;
    out += '\n';
  };
  line(f.path);
  line(std::to_string(f.total));
  line(std::to_string(f.done));
  line(std::to_string(left));
  line(FormatPercent(f.done, f.total, f.complete));
  line(std::to_string(f.speed));
  line(std::to_string(f.elapsedSeconds));
  line(std::to_string(static_cast<int>(f.state)));
  line(f.active ? "1" : "0");
  line(f.taskId);
  line(std::to_string(f.done));
  line(std::to_string(endMark));
  return out;
}

std::vector<std::string> ParseClipboardEntries(std::string_view text) {
  std::vector<std::string> addresses;
  std::size_t at = text.find(kClipboardEntry);
  while (at != std::string_view::npos) {
    const std::size_t start = at + kClipboardEntry.size();
    const std::size_t next = text.find(kClipboardEntry, start);
    std::string_view chunk = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    const std::string address = platform::TrimAscii(chunk);
    if (IsAcceptableAddress(address)) addresses.push_back(address);
    at = next;
  }
  return addresses;
}

std::string UpdateDescriptionUrl(const std::string& programFolder) {
  const auto prd = platform::ReadFileBytes(programFolder + "AppData/CommonData/PrdID.data");
  std::string code = prd ? prd->substr(0, prd->find_first_of("\r\n")) : std::string();
  while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.pop_back();
  while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.erase(0, 1);
  const std::string host = platform::HostValueIn(programFolder, "UpdateHost");
  if (code.empty() || host.empty()) return {};
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  const std::string port = platform::HostValueIn(programFolder, "UpdatePort");
  return "http://" + host + (port.empty() ? "" : ":" + port) + "/update/" + code + "/update.data";
}

}  // namespace qmdl

/*
 * Turns the text the player, the clipboard and HTTP servers hand over into checked values, and
 * turns download state back into text. Command lines and clipboard entries are split and their
 * addresses tested by one shared rule. Names taken from addresses or headers end in the same
 * sanitiser. Resuming rests on the validators: they are cut down to usable values, stored in a
 * note, read back under the same checks, and then weighed with the sizes to decide where an
 * answer's bytes go. The functions share no state and can be called in any order; only the update
 * address needs files from the program folder.
 */
#include "protocol.h"

#include <algorithm>
#include <cctype>

#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace qmdl {
namespace {

bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The cast to unsigned matters: bytes from 0x80 up would be negative in a signed char and count as
// control bytes. As it is, raw UTF-8 in an address passes.
bool HasWhiteSpaceOrControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return IsBlankByte(c) || c < 0x20 || c == 0x7f;
  });
}

// Empty parts are kept, so the number of parts is always the number of separators plus one; the
// callers rely on that to count fields and lines. The separator must not be empty, or the search
// would find it at the same place for ever.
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

// Takes digits only: an empty text, a sign or a blank gives nullopt, not 0.
std::optional<std::uint64_t> ParseU64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With v at
    // 1844674407370955161 a further digit 5 still fits and gives the largest 64-bit value, while a
    // 6 is refused.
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
  // Lower-casing makes the scheme test ignore case. It keeps the length, so offsets found in the
  // copy hold for the address too.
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
  // The host runs to the first '/', '?' or '#', or to the end of the text. If one of these follows
  // the scheme directly, the length is 0 and the address is refused. A port counts as part of the
  // host here.
  const std::size_t hostLen = (hostEnd == std::string::npos ? lower.size() : hostEnd) - hostStart;
  return hostLen > 0;
}

Command ParseCommand(std::string text) {
  Command cmd;
  const std::string trimmed = platform::TrimAscii(text);
  if (trimmed.empty()) return cmd;

  // Starts again from a fresh Command, so a refused one never carries an address or folder that
  // was filled in before the fault was found.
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
    // A name with four blanks inside gives a fourth field, and a missing name leaves two because
    // the trailing blanks were trimmed off; both are refused by the count.
    std::vector<std::string> fields = SplitOn(rest, kFieldSeparator);
    if (fields.size() != 3) return refuse("expected address, cache folder and name separated by four blanks");
    // The address is left untrimmed on purpose of the check below: a fifth blank before it stays
    // in the field and gets the line refused. Extra blanks around the folder or the name are
    // trimmed away instead.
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
  // Only the start of the text is compared, so whatever follows the word is ignored. No word here
  // is the beginning of another, so their order does not matter; a new word must keep that true or
  // stand before the shorter one.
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
    // A '%' with fewer than two characters after it is copied as it stands. Decoding is a single
    // pass: "%2541" becomes "%41" and is not decoded again. The result may hold slashes or control
    // bytes, so names go through SanitizeFileName afterwards.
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
  // Tested after control bytes and outer blanks are gone, because removing them can leave just "."
  // or "..", which would name a folder instead of a file.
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
  // Query and fragment go before the last '/' is looked for, so a slash inside a query is not
  // taken for the end of the path.
  const std::size_t end = path.find_first_of("?#");
  if (end != std::string_view::npos) path = path.substr(0, end);
  const std::size_t last = path.find_last_of('/');
  // The path is split before it is decoded. An encoded slash therefore survives the split, and the
  // sanitiser cuts there: a last segment "a%2Fb.mp4" gives "b.mp4".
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
    // A piece without '=' before its ';' is no parameter, such as the leading "attachment", and is
    // skipped. Every branch moves i past a ';' or to the end, which is what ends the loop.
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
        // A backslash is dropped and the character after it taken literally, so an escaped quote
        // does not end the value.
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
      // Without both apostrophes the extended value is ignored and the plain file name can still
      // serve. Bytes of a charset not named below stay as decoded; the sanitiser reads them as
      // GB18030 if they are not valid UTF-8.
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
  // The fallback looks at the sanitised name, so an extended name that comes down to nothing, such
  // as "..", also gives way to the plain one.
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
    // The last position must be a number but is not kept, nor compared with the first. "bytes
    // 500-1999/2000" gives first 500 and total 2000.
    if (!range.first || !ParseU64(rangePart.substr(dash + 1))) return std::nullopt;
  }
  if (totalPart != "*") {
    range.total = ParseU64(totalPart);
    if (!range.total) return std::nullopt;
  }
  return range;
}

std::string NumberedName(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string ext = platform::ExtensionOf(name);
  // Cuts by the length of the extension, so ExtensionOf must return exactly the tail of the name,
  // dot included.
  const std::string_view stem = name.substr(0, name.size() - ext.size());
  return std::string(stem) + " (" + std::to_string(n) + ")" + ext;
}

std::string FitFileName(std::string name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  std::string ext = platform::ExtensionOf(name);
  // An extension that leaves no room for a stem is no extension worth keeping.
  if (ext.size() * 2 > maxBytes) ext.clear();
  // The index stays inside the name because the name is longer than maxBytes. With a limit of 10,
  // "abcdefghijk.mp4" keeps 6 bytes of stem and becomes "abcdef.mp4".
  std::size_t keep = maxBytes - ext.size();
  // Back to the start of a UTF-8 character.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  name.resize(keep);
  const std::string stem = platform::TrimAsciiRight(name);
  return (stem.empty() ? std::string("download") : stem) + ext;
}

namespace {

bool IsPrintableAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; });
}

// An answer's validators and ours: true when one they both have is equal, false when one they
// both have differs, nullopt when they share none.
std::optional<bool> SameValidators(const Validators& ours, const Validators& theirs) {
  // The entity tag decides alone when both sides have one; the dates are not looked at then, even
  // if they differ.
  if (!ours.etag.empty() && !theirs.etag.empty()) return ours.etag == theirs.etag;
  if (!ours.lastModified.empty() && !theirs.lastModified.empty()) return ours.lastModified == theirs.lastModified;
  return std::nullopt;
}

}  // namespace

bool ValidatorsDisagree(const Validators& ours, const Validators& theirs) {
  return (!ours.etag.empty() && !theirs.etag.empty() && ours.etag != theirs.etag) ||
         (!ours.lastModified.empty() && !theirs.lastModified.empty() && ours.lastModified != theirs.lastModified);
}

bool ProvesSameBody(const Validators& ours, std::uint64_t ourTotal, const Validators& theirs, long long length) {
  // The sign is tested before the cast, which would turn -1 into a huge size. ValidatorsDisagree
  // is needed as well because SameValidators stops at equal tags and would miss differing dates.
  // Sharing no validator proves nothing and gives false.
  return length >= 0 && static_cast<std::uint64_t>(length) == ourTotal && SameValidators(ours, theirs) == true &&
         !ValidatorsDisagree(ours, theirs);
}

std::string StrongETag(std::string_view value) {
  const std::string v = platform::TrimAscii(value);
  if (v.size() < 2 || v.size() > 256 || v.front() != '"' || v.back() != '"') return {};
  const std::string_view inner = std::string_view(v).substr(1, v.size() - 2);
  // Blanks, quotes and bytes outside ASCII are excluded, so an accepted tag also fits on one line
  // of the resume note. A weak tag already failed above, as it begins with W and not with a quote.
  const bool plain = std::all_of(inner.begin(), inner.end(), [](char ch) { return ch > 0x20 && ch < 0x7f && ch != '"'; });
  return plain ? v : std::string();
}

std::string DateValue(std::string_view value) {
  const std::string v = platform::TrimAscii(value);
  if (v.empty() || v.size() > 100 || !IsPrintableAscii(v)) return {};
  return v;
}

std::string IfRangeValue(const Validators& v) { return !v.etag.empty() ? v.etag : v.lastModified; }

std::string FormatResumeNote(const ResumeNote& note) {
  // A missing validator still gets its empty line, so the note has four lines whichever one is
  // known.
  return note.address + "\n" + std::to_string(note.total) + "\n" + note.validators.etag + "\n" +
         note.validators.lastModified + "\n";
}

std::optional<ResumeNote> ParseResumeNote(std::string_view text) {
  if (text.size() > kMaxResumeNoteBytes || text.empty() || text.back() != '\n') return std::nullopt;
  // The final '\n' is required, which catches a note cut short in its last line, and is taken off
  // before splitting because it would otherwise yield a fifth, empty part.
  const std::vector<std::string> lines = SplitOn(text.substr(0, text.size() - 1), "\n");
  if (lines.size() != 4) return std::nullopt;
  ResumeNote note;
  note.address = lines[0];
  const auto total = ParseU64(lines[1]);
  note.validators.etag = lines[2];
  note.validators.lastModified = lines[3];
  // The size is tested for being readable, not for being above zero: 0 is a valid note and means
  // the size is unknown.
  if (!IsAcceptableAddress(note.address) || !total || note.validators.Empty()) return std::nullopt;
  // A stored validator must come through its own filter unchanged. An empty one does, so a note
  // with only a tag or only a date passes.
  if (StrongETag(note.validators.etag) != note.validators.etag) return std::nullopt;
  if (DateValue(note.validators.lastModified) != note.validators.lastModified) return std::nullopt;
  note.total = *total;
  return note;
}

Judgement JudgeAnswer(std::uint64_t held, const Validators& ours, std::uint64_t ourTotal, const Answer& answer) {
  // Starts as Refuse, so each early return of j below that sets no placement means nothing is
  // written.
  Judgement j;
  const std::optional<bool> same = SameValidators(ours, answer.validators);
  // A size of 0 means unknown and never counts as a difference.
  auto otherSize = [&](std::uint64_t total) { return ourTotal > 0 && total > 0 && total != ourTotal; };
  // A file longer than the body it is said to hold is no part of it.
  if (held > 0 && ourTotal > 0 && held > ourTotal && (answer.status == 200 || answer.status == 206)) {
    j.placement = Placement::Anew;
    return j;
  }
  if (answer.status == 206) {
    const auto range = ParseContentRange(answer.contentRange);
    if (!range || !range->first) return j;
    j.total = range->total.value_or(0);
    if (j.total > 0 && *range->first >= j.total) return j;
    if (held == 0) {
      // With nothing held, a part that starts at byte 0 can be written as a new body; one that
      // starts later would leave a gap at the front.
      j.placement = *range->first == 0 ? Placement::FromStart : Placement::Anew;
      return j;
    }
    // The part asked for, of the body held: nothing else may be put after the held bytes.
    if (*range->first != held || otherSize(j.total) || same == false || ours.Empty()) {
      j.placement = Placement::Anew;
      return j;
    }
    // Holding 500 of 2000 bytes, "bytes 500-1999/2000" is appended, while a range from 0 was sent
    // to Anew above. If the answer hides its total behind "*", the size known before is kept.
    if (j.total == 0) j.total = ourTotal;
    j.placement = Placement::Append;
    return j;
  }
  if (answer.status == 200) {
    j.total = answer.contentLength > 0 ? static_cast<std::uint64_t>(answer.contentLength) : 0;
    if (held == 0) {
      j.placement = Placement::FromStart;
      return j;
    }
    // A whole body in answer to a range: the server ignored the range, or (If-Range) the body
    // has changed. The held bytes are never cut: the same body goes on after them, another
    // goes into a file of its own.
    if (otherSize(j.total) || (j.total > 0 && j.total < held) || same == false) {
      j.placement = Placement::Anew;
      return j;
    }
    if (j.total == 0) j.total = ourTotal;
    // Validators that differ have left already, so what remains is proven the same or unproven;
    // only the unproven case needs the bytes compared.
    j.placement = same == true ? Placement::SkipHeld : Placement::CompareHeld;
    return j;
  }
  if (answer.status == 416 && held > 0) {
    // Nothing past the end: the held file is whole when its size is the server's and a range
    // was asked for on the proof of a validator (a changed body would have come whole).
    const auto range = ParseContentRange(answer.contentRange);
    const bool whole = range && range->total && *range->total == held && !ours.Empty() && !otherSize(held);
    j.placement = whole ? Placement::Whole : Placement::Anew;
    j.total = whole ? held : 0;
    return j;
  }
  return j;
}

std::string FormatPercent(std::uint64_t done, std::uint64_t total, bool complete) {
  if (complete) return "100";
  std::uint64_t hundredths = 0;
  if (total > 0) {
    // Multiplying by 10000 could overflow 64 bits for very large sizes, hence the 128-bit product.
    // The cap holds back a file that has all its bytes but is not yet marked complete: 10000
    // becomes 9999, shown as "99.99".
    const unsigned __int128 scaled = static_cast<unsigned __int128>(done) * 10000u / total;
    hundredths = static_cast<std::uint64_t>(std::min<unsigned __int128>(scaled, 9999));
  }
  std::string text = std::to_string(hundredths / 100) + ".";
  const std::uint64_t frac = hundredths % 100;
  // Pads the fraction to two digits: 1 of 2000 bytes is 5 hundredths and must read "0.05", not
  // "0.5".
  if (frac < 10) text += '0';
  text += std::to_string(frac);
  return text;
}

std::string FormatRecord(const RecordFields& f) {
  const std::uint64_t left = f.total > f.done ? f.total - f.done : 0;
  // The extra 1 keeps the end mark above the ready bytes even when all are there or the size is
  // unknown. Total 2000 with 500 done gives left 1500 and mark 2001; total 0 with 500 done gives
  // left 0 and mark 501.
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
  // The enum's number itself is written, so renumbering TaskState changes the record format.
  line(std::to_string(static_cast<int>(f.state)));
  line(f.active ? "1" : "0");
  line(f.taskId);
  line(std::to_string(f.done));
  line(std::to_string(endMark));
  line(f.cause);
  return out;
}

std::vector<std::string> ParseClipboardEntries(std::string_view text) {
  std::vector<std::string> addresses;
  std::size_t at = text.find(kClipboardEntry);
  while (at != std::string_view::npos) {
    const std::size_t start = at + kClipboardEntry.size();
    const std::size_t next = text.find(kClipboardEntry, start);
    // An entry runs to the next entry word or the end of the text, and anything before the first
    // word is ignored. Other text after an address stays in the chunk, and the blank between them
    // makes the entry unacceptable. Repeated addresses are all returned.
    std::string_view chunk = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    const std::string address = platform::TrimAscii(chunk);
    if (IsAcceptableAddress(address)) addresses.push_back(address);
    at = next;
  }
  return addresses;
}

std::string UpdateDescriptionUrl(const std::string& programFolder) {
  const auto prd = platform::ReadFileBytes(programFolder + "AppData/CommonData/PrdID.data");
  // Only the first line of the file counts; without a line break the whole content is used. An
  // unreadable file gives an empty code and so an empty result.
  std::string code = prd ? prd->substr(0, prd->find_first_of("\r\n")) : std::string();
  while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.pop_back();
  while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.erase(0, 1);
  const std::string host = platform::HostValueIn(programFolder, "UpdateHost");
  if (code.empty() || host.empty()) return {};
  // The code becomes a path segment of the address, so only letters and digits are let through: a
  // '/' or '?' in it would change which resource is asked for.
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  const std::string port = platform::HostValueIn(programFolder, "UpdatePort");
  return "http://" + host + (port.empty() ? "" : ":" + port) + "/update/" + code + "/update.data";
}

}  // namespace qmdl

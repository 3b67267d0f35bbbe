/*
 * Holds what the reading and writing sides share: texts for result codes, conversion of stored
 * names and times, creation of directories, and a close that picks the side by the handle's kind.
 * Nothing here keeps state between calls. A DOS date and time goes through mktime to Unix seconds
 * and from there to 100 ns file time.
 */
#include "net/archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "net/archive_reader.h"
#include "net/archive_writer.h"
#include "platform/text_codec.h"

namespace archive {

std::string DecodeEntryName(const std::string& stored) {
  return platform::IsValidUtf8(stored) ? stored : platform::Gb18030ToUtf8(stored);
}

bool NeedsUtf8NameFlag(const std::string& name) { return platform::LooksLikeUtf8Text(name); }

const char* ResultText(ArchiveResult code) {
  switch (code) {
    case 0x00000000: return "Success";
    case 0x00000100: return "Culdn't duplicate handle";
    case 0x00000200: return "Couldn't create/open file";
    case 0x00000300: return "Failed to allocate memory";
    case 0x00000400: return "Error writing to file";
    case 0x00000500: return "File not found in the zipfile";
    case 0x00000600: return "Still more data to unzip";
    case 0x00000700: return "Zipfile is corrupt or not a zipfile";
    case 0x00000800: return "Error reading file";
    case 0x00001000: return "Correct password required";
    case 0x00010000: return "Caller: faulty arguments";
    case 0x00020000: return "Caller: can only get memory of a memory zipfile";
    case 0x00030000: return "Caller: not enough space allocated for memory zipfile";
    case 0x00040000: return "Caller: there was a previous error";
    case 0x00050000: return "Caller: additions to the zip have already been ended";
    case 0x00060000: return "Zip-bug: the anticipated size turned out wrong";
    case 0x00070000: return "Caller: the file had already been partially unzipped";
    case 0x00080000: return "Caller: mixing creation and opening of zip";
    case 0x01000000: return "Zip-bug: internal initialisation not completed";
    case 0x02000000: return "Zip-bug: trying to seek the unseekable";
    case 0x04000000: return "Zip-bug: tried to change mind, but not allowed";
    case 0x05000000: return "Zip-bug: an internal error during flation";
    default: return "unknown zip result code";
  }
}

// The result can exceed what was copied, which tells a caller that the text was cut: "Success"
// into 4 bytes stores "Suc" and returns 7.
std::size_t CopyMessage(const char* text, char* buffer, std::size_t length) {
  const std::size_t n = std::strlen(text);
  if (buffer && length > 0) {
    const std::size_t copied = n < length - 1 ? n : length - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  return n;
}

constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns

std::int64_t UnixTimeToFileTime(std::int64_t unixTime) { return unixTime * 10000000LL + kEpochDifference; }
// The division drops the part below a second.
std::int64_t FileTimeToUnixTime(std::int64_t fileTime) { return (fileTime - kEpochDifference) / 10000000LL; }

std::int64_t DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  std::tm t{};
  // DOS years count from 1980, tm_year from 1900: date 0x5A21 has year field 45, so 125 here, and
  // gives 1 January 2025.
  t.tm_year = ((dosDate >> 9) & 0x7F) + 1980 - 1900;
  t.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  t.tm_mday = dosDate & 0x1F;
  t.tm_hour = (dosTime >> 11) & 0x1F;
  t.tm_min = (dosTime >> 5) & 0x3F;
  t.tm_sec = (dosTime & 0x1F) * 2;
  // Lets mktime work out whether summer time applied on that date.
  t.tm_isdst = -1;
  const std::time_t u = std::mktime(&t);  // the DOS fields are local time
  if (u == static_cast<std::time_t>(-1)) return 0;
  return UnixTimeToFileTime(static_cast<std::int64_t>(u));
}

}  // namespace archive

bool EnsureDirectory(const char* root, const std::string& folder) {
  std::string base = root ? root : "";
  if (!base.empty()) {
    struct stat st {};
    // EEXIST counts as success because another thread or process may create the directory between
    // stat and mkdir.
    if (::stat(base.c_str(), &st) != 0 && ::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  std::string f = folder;
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  if (f.empty()) return true;
  const std::size_t cut = f.find_last_of("/\\");
  // Parents come first: "/a/b/c" makes "/a", then "/a/b", then itself. A cut at 0 is the leading
  // slash and needs no call.
  if (cut != std::string::npos && cut > 0 && !EnsureDirectory(root, f.substr(0, cut))) return false;
  // No separator is put between the two, so root must end with one or folder begin with one.
  const std::string full = base + f;
  struct stat st {};
  if (::stat(full.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return ::mkdir(full.c_str(), 0755) == 0 || errno == EEXIST;
}

// A reading handle is freed by this call and must not be used again.
ArchiveResult CloseArchive(ArchiveHandle h) {
  return IsReadArchive(h) ? CloseReadArchive(h) : CloseWriteArchive(h);
}

// The archive interface: plain functions over handles that read ZIP archives (subtitle
// packages) and write them. Every operation returns a result code and records it as the last
// result of its side on the calling thread; FormatReadArchiveMessage and
// FormatWriteArchiveMessage turn codes into texts.
//
// Files are given by path or as open descriptors; memory blocks are used in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ArchiveHandleRecord {
  std::int32_t kind = 0;  // 1 reading, 2 writing
  void* object = nullptr;
};
using ArchiveHandle = ArchiveHandleRecord*;
using ArchiveResult = std::uint32_t;

namespace archive {
constexpr std::int32_t kReadKind = 1;
constexpr std::int32_t kWriteKind = 2;

// Result codes. 0x100..0x1000 file and data errors, 0x10000..0x80000 errors of the caller,
// 0x1000000 and above internal errors.
constexpr ArchiveResult kOk = 0x00000000;
constexpr ArchiveResult kDuplicateHandle = 0x00000100;
constexpr ArchiveResult kCannotOpen = 0x00000200;
constexpr ArchiveResult kNoMemory = 0x00000300;
constexpr ArchiveResult kWriteError = 0x00000400;
constexpr ArchiveResult kNotFound = 0x00000500;
constexpr ArchiveResult kMoreData = 0x00000600;
constexpr ArchiveResult kCorrupt = 0x00000700;
constexpr ArchiveResult kReadError = 0x00000800;
constexpr ArchiveResult kPassword = 0x00001000;
constexpr ArchiveResult kBadArguments = 0x00010000;
constexpr ArchiveResult kNotMemory = 0x00020000;
constexpr ArchiveResult kMemorySize = 0x00030000;
constexpr ArchiveResult kPreviousError = 0x00040000;
constexpr ArchiveResult kEnded = 0x00050000;
constexpr ArchiveResult kSizeWrong = 0x00060000;
constexpr ArchiveResult kPartlyUnzipped = 0x00070000;
constexpr ArchiveResult kMixed = 0x00080000;
constexpr ArchiveResult kNotInitialised = 0x01000000;
constexpr ArchiveResult kUnseekable = 0x02000000;
constexpr ArchiveResult kChangedMind = 0x04000000;
constexpr ArchiveResult kFlation = 0x05000000;

// The most one package may write when it is unpacked, and the most a download may bring.
constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;

// The text of a code ("unknown zip result code" for any other).
const char* ResultText(ArchiveResult code);
// Copies at most length - 1 characters of text and a NUL into buffer (when given and length
// is above 0); returns the length of the whole text.
std::size_t CopyMessage(const char* text, char* buffer, std::size_t length);

// File times: 100-nanosecond units since 1 January 1601, UTC.
std::int64_t DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime);  // DOS time is local
std::int64_t UnixTimeToFileTime(std::int64_t unixTime);
std::int64_t FileTimeToUnixTime(std::int64_t fileTime);

// General-purpose flag bit 11: the entry's name (and comment) are UTF-8.
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// A stored name as text of the program: UTF-8 when it is valid UTF-8 (whether or not the
// flag says so), otherwise the code page's bytes (GB18030), as Windows tools store them.
std::string DecodeEntryName(const std::string& stored);
// Whether a name written as it is must carry the flag: it is UTF-8 beyond plain ASCII.
bool NeedsUtf8NameFlag(const std::string& name);
}  // namespace archive

// Creates root (when given and missing), then every missing level of root + folder from the
// top down. A trailing separator is harmless.
bool EnsureDirectory(const char* root, const std::string& folder);

// Closes any handle: IsReadArchive decides between the two sides; a null handle goes to the
// writer's close, which answers 0x10000.
ArchiveResult CloseArchive(ArchiveHandle h);

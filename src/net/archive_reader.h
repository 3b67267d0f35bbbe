// The reading side of the archive interface: open a ZIP archive held in a named file, an open
// descriptor (the archive may begin part-way into it) or a memory block; list its entries by
// index or find one by name; extract an entry into a file, a descriptor or a memory buffer.
// minizip walks the directory, reads the headers, inflates and decrypts; the rest is here.
//
// Extraction into a path is safe against hostile archives: a relative target that would leave
// the base directory is refused, link entries are refused, the target is written to a
// temporary file beside it and renamed into place (a failure leaves nothing), nothing inflates
// past its declared size, the CRC is checked, and one archive writes at most
// archive::kMaxPackageBytes.
#pragma once

#include <cstdint>

#include "net/archive.h"

struct ArchiveEntry {
  std::int32_t index = 0;  // position from 0; for entry -1, the number of entries
  char name[260] = {};     // stored name after cleaning
  std::uint32_t attributes = 0;  // read-only 0x01, hidden 0x02, system 0x04, directory 0x10, archive 0x20
  std::int64_t accessTime = 0;
  std::int64_t creationTime = 0;
  std::int64_t modificationTime = 0;
  std::int32_t compressedSize = 0;
  std::int32_t uncompressedSize = 0;
};

ArchiveHandle OpenArchive(const char* fileName, const char* password);
ArchiveHandle OpenArchiveOnHandle(int fd, const char* password);
ArchiveHandle OpenArchiveInMemory(const void* block, std::uint32_t length, const char* password);

ArchiveResult GetArchiveEntry(ArchiveHandle h, std::int32_t index, ArchiveEntry* entry);
ArchiveResult FindArchiveEntry(ArchiveHandle h, const char* name, bool ignoreCase, std::int32_t* index,
                               ArchiveEntry* entry);
ArchiveResult ExtractEntry(ArchiveHandle h, std::int32_t index, const char* targetPath);
ArchiveResult ExtractEntryToHandle(ArchiveHandle h, std::int32_t index, int fd);
ArchiveResult ExtractEntryToMemory(ArchiveHandle h, std::int32_t index, void* buffer, std::uint32_t length);
ArchiveResult SetExtractBaseDir(ArchiveHandle h, const char* directory);
ArchiveResult CloseReadArchive(ArchiveHandle h);
bool IsReadArchive(ArchiveHandle h);
// Code 1 stands for the last result of the reading side on the calling thread.
std::size_t FormatReadArchiveMessage(ArchiveResult code, char* buffer, std::size_t length);

namespace archive {
// The reading side's last result on the calling thread.
ArchiveResult LastReadResult();
// The stored name cleaned of drives, leading separators and "..\" / "../" steps.
std::string CleanEntryName(std::string name);
// The path below base that a relative target names, with "." and ".." steps resolved and
// backslashes taken as separators; false when it would leave base.
bool ResolveRelativeTarget(const std::string& relative, std::string* resolved);
}  // namespace archive

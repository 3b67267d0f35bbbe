// The writing side of the archive interface: create a ZIP archive in a named file, an open
// descriptor or a memory region; add entries from files, descriptors, memory blocks or as
// empty folders, deflated (zlib, raw, level 8) or stored, optionally with traditional PKWARE
// encryption; finish it with its central directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/archive.h"

ArchiveHandle CreateArchive(const char* fileName, const char* password);
ArchiveHandle CreateArchiveOnHandle(int fd, const char* password);
// Without a block the writer maps an anonymous region of `size` bytes itself.
ArchiveHandle CreateArchiveInMemory(void* block, std::uint32_t size, const char* password);

ArchiveResult AddFileToArchive(ArchiveHandle h, const char* name, const char* sourceFile);
ArchiveResult AddMemoryToArchive(ArchiveHandle h, const char* name, const void* block, std::uint32_t length);
ArchiveResult AddHandleToArchive(ArchiveHandle h, const char* name, int fd);
// For a descriptor that cannot seek, length says how many bytes it gives.
ArchiveResult AddHandleToArchiveSized(ArchiveHandle h, const char* name, int fd, std::uint32_t length);
ArchiveResult AddFolderToArchive(ArchiveHandle h, const char* name);
// Finishes a memory archive and gives its bytes; valid until CloseWriteArchive.
ArchiveResult GetArchiveMemory(ArchiveHandle h, void** block, std::uint32_t* length);
ArchiveResult CloseWriteArchive(ArchiveHandle h);
bool IsWriteArchive(ArchiveHandle h);
// Code 1 stands for the writing side's last result on the calling thread.
std::size_t FormatWriteArchiveMessage(ArchiveResult code, char* buffer, std::size_t length);

namespace archive {
// The writing side's last result on the calling thread.
ArchiveResult LastWriteResult();

// One row of the compressor's level table.
struct DeflateLevel {
  int goodLength;
  int lazy;
  int niceLength;
  int chain;
};
extern const DeflateLevel kDeflateLevels[10];
constexpr int kDeflateLevel = 8;
// Flag bits that a deflate level sets in an entry's header.
std::uint16_t DeflateLevelFlags(int level);
}  // namespace archive

// Fuzz target of the archive reader: any bytes as an archive in memory; every entry is
// listed, found by name and extracted piecewise into memory and into a descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/archive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses whether a password is given.
  const char* password = (size > 0 && (data[0] & 1)) ? "secret" : nullptr;
  ArchiveHandle h = OpenArchiveInMemory(data, static_cast<std::uint32_t>(size), password);
  if (!h) return 0;
  static const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ArchiveEntry e;
  if (GetArchiveEntry(h, -1, &e) == 0) {
    const int n = e.index < 64 ? e.index : 64;
    std::vector<char> piece(4096);
    for (int i = 0; i < n; ++i) {
      if (GetArchiveEntry(h, i, &e) != 0) continue;
      std::int32_t found = -1;
      FindArchiveEntry(h, e.name, (i & 1) != 0, &found, nullptr);
      for (int guard = 0; guard < 4096; ++guard)
        if (ExtractEntryToMemory(h, i, piece.data(), static_cast<std::uint32_t>(piece.size())) != archive::kMoreData) break;
      ExtractEntryToHandle(h, i, devnull);
    }
  }
  CloseArchive(h);
  return 0;
}

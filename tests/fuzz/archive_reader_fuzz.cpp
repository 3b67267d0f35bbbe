// Fuzz target of the archive reader: any bytes as an archive in memory; every entry is
// listed, found by name and extracted piecewise into memory and into a descriptor. The same
// bytes then arrive as a fetched package and are unpacked beside a media: whatever they hold,
// the media's .script is a file or absent (never a folder), and nothing else is left in the
// media's folder or outside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/archive_reader.h"
#include "net/package_store.h"

namespace {

void ReadAsArchive(const uint8_t* data, size_t size) {
  // The first byte chooses whether a password is given.
  const char* password = (size > 0 && (data[0] & 1)) ? "secret" : nullptr;
  ArchiveHandle h = OpenArchiveInMemory(data, static_cast<std::uint32_t>(size), password);
  if (!h) return;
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
}

void UnpackAsPackage(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  // root/media/ holds the package and the media's .script; root holds nothing else.
  const fs::path root = qmfuzz::TempDir() + "unpack";
  const fs::path media = root / "media";
  const fs::path package = media / "tmpjpg.jpg";
  const fs::path target = media / "talk.script";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(media, ec);
  qmfuzz::WriteBytes(package.string(), std::string_view(reinterpret_cast<const char*>(data), size));
  SubtitlePackageStore::UnpackPackage(package.string(), target.string());

  FUZZ_CHECK(!fs::is_directory(fs::symlink_status(target, ec)));
  FUZZ_CHECK(!fs::is_symlink(fs::symlink_status(target, ec)));
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    const fs::path& p = entry.path();
    FUZZ_CHECK(p == media || p == package || p == target);
  }
  fs::remove_all(root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAsArchive(data, size);
  UnpackAsPackage(data, size);
  return 0;
}

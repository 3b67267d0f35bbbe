// Fuzz target of the archive reader: any bytes as an archive in memory; every entry is
// listed, found by name and extracted piecewise into memory and into a descriptor. The front
// of the bytes also goes round through the writer as an entry name, both as it is and in the
// other encoding, and must come back as the same text and be found by it. The same bytes then
// arrive as a fetched package and are unpacked beside a media: whatever they hold, the media's
// .script is absent or a course database the reader opens (never a folder, never a file SQLite
// refuses), and nothing else is left in the media's folder or outside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/archive_reader.h"
#include "net/archive_writer.h"
#include "net/package_store.h"
#include "platform/text_codec.h"

namespace {

// Writes a one-entry archive under the name and gives back the name the reader reads, after
// checking that the entry is found both by what was written and by what was read; `flagged`
// says whether the writer marked the name as UTF-8.
std::string WriteAndReadBack(const std::string& name, bool* flagged) {
  std::vector<unsigned char> region(1024 + name.size());
  ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
  FUZZ_CHECK(w != nullptr);
  FUZZ_CHECK(AddMemoryToArchive(w, name.c_str(), "x", 1) == archive::kOk);
  void* block = nullptr;
  std::uint32_t length = 0;
  FUZZ_CHECK(GetArchiveMemory(w, &block, &length) == archive::kOk);
  const std::string bytes(static_cast<const char*>(block), length);
  CloseWriteArchive(w);
  // The central header's general-purpose flags. The header is found through the end record
  // (the last 22 bytes: no comment is written), not by its signature, which the name itself
  // may hold.
  FUZZ_CHECK(bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0);
  const unsigned char* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 22;
  const std::size_t central = end[16] | (end[17] << 8) | (end[18] << 16) | (std::size_t{end[19]} << 24);
  FUZZ_CHECK(central + 10 <= bytes.size() && bytes.compare(central, 4, "PK\x01\x02") == 0);
  const auto* header = reinterpret_cast<const unsigned char*>(bytes.data()) + central;
  const std::uint16_t flags = static_cast<std::uint16_t>(header[8] | (header[9] << 8));
  *flagged = (flags & archive::kUtf8NameFlag) != 0;

  ArchiveHandle r = OpenArchiveInMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
  FUZZ_CHECK(r != nullptr);
  ArchiveEntry e;
  FUZZ_CHECK(GetArchiveEntry(r, 0, &e) == archive::kOk);
  const std::string text = e.name;
  FUZZ_CHECK(platform::IsValidUtf8(text));
  // Found by what was written and by the text read.
  for (const std::string& wanted : {name, text}) {
    std::int32_t index = -1;
    FUZZ_CHECK(FindArchiveEntry(r, wanted.c_str(), false, &index, nullptr) == archive::kOk && index == 0);
  }
  CloseArchive(r);
  return text;
}

void NameRoundTrip(const uint8_t* data, size_t size) {
  // Up to 80 bytes before the first NUL; separators and colons, which the reader's cleaning
  // would take apart, become '_'.
  std::string name;
  for (size_t i = 0; i < size && i < 80 && data[i] != 0; ++i) {
    const char c = static_cast<char>(data[i]);
    name += (c == '/' || c == '\\' || c == ':') ? '_' : c;
  }
  if (name.empty()) return;
  bool ascii = true;
  for (unsigned char c : name)
    if (c >= 0x80) ascii = false;
  const bool utf8 = platform::IsValidUtf8(name);
  bool flagged = false;
  const std::string text = WriteAndReadBack(name, &flagged);
  // A UTF-8 name comes back as it is, marked as UTF-8 unless it is plain ASCII; other bytes are
  // the code page's and come back as their text.
  FUZZ_CHECK(flagged == (utf8 && !ascii));
  FUZZ_CHECK(text == (utf8 ? name : platform::Gb18030ToUtf8(name)));
  // The other way: a UTF-8 name stored in the code page, as a Windows tool stores it, reads as
  // the same text (when those bytes are not UTF-8 by chance and the code page holds the text).
  if (!utf8) return;
  const std::string codePage = platform::Utf8ToGb18030(name);
  // A code-page character may end in the byte of a backslash, which the writer takes for a
  // separator: such a name cannot go through unchanged.
  if (codePage.find('\\') != std::string::npos) return;
  if (platform::IsValidUtf8(codePage) || platform::Gb18030ToUtf8(codePage) != name) return;
  FUZZ_CHECK(WriteAndReadBack(codePage, &flagged) == name);
  FUZZ_CHECK(!flagged);
}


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
      FUZZ_CHECK(platform::IsValidUtf8(e.name));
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
  FUZZ_CHECK(!fs::exists(target, ec) || qmfuzz::OpensAsCourseDatabase(target.string()));
  fs::remove_all(root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NameRoundTrip(data, size);
  ReadAsArchive(data, size);
  UnpackAsPackage(data, size);
  return 0;
}

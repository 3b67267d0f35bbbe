// What reaches the downloader from outside: the command file the player writes (GB18030 text),
// clipboard text, and the addresses and reply headers it derives file names from. Whatever the
// text, an accepted download has an acceptable address, and every name it would create is one
// plain file name in its cache folder.
#include "fuzz_support.h"
#include "platform/text_codec.h"
#include "protocol.h"

namespace {

void CheckFileName(const std::string& name) {
  if (name.empty()) return;
  FUZZ_CHECK(platform::IsValidUtf8(name));
  FUZZ_CHECK(name != "." && name != "..");
  for (char c : name) {
    FUZZ_CHECK(c != '/' && c != '\\');
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::Gb18030ToUtf8(bytes);

  const qmdl::Command cmd = qmdl::ParseCommand(text);
  if (cmd.kind == qmdl::CommandKind::DownloadAndPlay) {
    FUZZ_CHECK(qmdl::IsAcceptableAddress(cmd.address));
    FUZZ_CHECK(!cmd.cacheFolder.empty());
    CheckFileName(qmdl::NameFromAddress(cmd.address));
    CheckFileName(qmdl::NameFromAddress(cmd.address, false));
  }
  if (cmd.kind == qmdl::CommandKind::Refused) FUZZ_CHECK(!cmd.reason.empty());

  for (const std::string& address : qmdl::ParseClipboardEntries(text)) FUZZ_CHECK(qmdl::IsAcceptableAddress(address));

  // The raw bytes as a server would send them in a header.
  CheckFileName(qmdl::SanitizeFileName(std::string(bytes)));
  CheckFileName(qmdl::NameFromContentDisposition(bytes));
  CheckFileName(qmdl::NameFromAddress(bytes, false));
  if (auto range = qmdl::ParseContentRange(bytes)) (void)range;
  const std::string decoded = qmdl::PercentDecode(bytes);
  FUZZ_CHECK(decoded.size() <= bytes.size());
  return 0;
}

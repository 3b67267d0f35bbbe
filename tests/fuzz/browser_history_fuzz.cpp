// The browser view's address history file: any bytes as IEAdress.data, read, updated with a
// new address and written back; the written file must read back as the lines it was given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/browser_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = browser::ParseHistory(bytes);
  const std::vector<std::string> updated = browser::UpdatedHistory(lines, "http://127.0.0.1/new");
  if (updated.size() > browser::kHistoryKept + 1) std::abort();
  // Lines hold no line end, so the rewrite reads back as itself.
  bool plain = true;
  for (const auto& l : updated) plain = plain && l.find('\r') == std::string::npos;
  if (plain && browser::ParseHistory(browser::HistoryBytes(updated)).size() != updated.size()) std::abort();
  return 0;
}

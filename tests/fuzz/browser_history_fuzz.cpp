// The browser view's address history file (IEAdress.data): any bytes are read, updated with a
// new address and written back; the rewrite keeps at most 51 lines, the new address first, and
// reads back as the lines it was given.
#include <string>

#include "fuzz_support.h"
#include "library/browser_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = browser::ParseHistory(bytes);
  FUZZ_CHECK(lines.size() <= qmfuzz::LineBound(bytes));
  const std::string address = "http://127.0.0.1/new";
  const std::vector<std::string> updated = browser::UpdatedHistory(lines, address);
  FUZZ_CHECK(updated.size() <= browser::kHistoryKept + 1);
  FUZZ_CHECK(!updated.empty());
  bool known = false;
  for (const auto& l : lines) known = known || l == address;
  FUZZ_CHECK(known || updated.front() == address);
  // Lines hold no line end of their own, so the rewrite reads back as itself.
  bool plain = true;
  for (const auto& l : updated) plain = plain && l.find('\r') == std::string::npos;
  if (plain) FUZZ_CHECK(browser::ParseHistory(browser::HistoryBytes(updated)) == updated);
  return 0;
}

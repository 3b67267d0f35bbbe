// The cloud-drive pane's address table: any text as a stored address and title (the store is
// a database the learner keeps), shown as a list entry, picked back, completed and tested by
// the download-link rules with every marker set.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/browser_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  const std::string address = text.substr(0, cut);
  const std::string title = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  const std::string picked = browser::AddressOfEntry(browser::EntryOfRecord(address, title));
  bool bad = false;
  const std::string open = browser::AddressToOpen(picked, &bad);
  if (!open.empty() && open.rfind("http", 0) != 0) std::abort();
  browser::PanMarkers m;
  m.homePage1 = "http://127.0.0.1:1/netdisk/index.html";
  m.prefix1 = "http://127.0.0.1:2/";
  m.prefix2 = "http://127.0.0.1:3/download/";
  m.nodePrefix3 = "http://127.0.0.1:8080/cdlnode/dl/";
  m.siteLabel4 = "label4";
  m.nodeFrom = "127.0.0.5";
  m.nodeTo = "127.0.0.6";
  const int rule = browser::DownloadLinkRule(address, m);
  if (rule < 0 || rule > 10) std::abort();
  (void)browser::DownloadAddressOf(address, m);
  return 0;
}

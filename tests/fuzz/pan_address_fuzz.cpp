// The cloud-drive pane's address table ("PanAdressTable" of the key/record store, which the
// learner keeps): any stored address and title shown as a list entry, picked back, completed
// and tested by the download-link rules with every marker set.
#include <string>

#include "fuzz_support.h"
#include "library/browser_rules.h"
#include "platform/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qmfuzz::EnsureApplication();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  const std::string address = text.substr(0, cut);
  const std::string title = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  const std::string picked = browser::AddressOfEntry(browser::EntryOfRecord(address, title));
  FUZZ_CHECK(picked.size() <= address.size() + title.size() + 4);
  bool bad = false;
  const std::string open = browser::AddressToOpen(picked, &bad);
  FUZZ_CHECK(open.empty() || platform::StartsWith(open, "http://") || platform::StartsWith(open, "https://"));
  FUZZ_CHECK(!(bad && !open.empty()));
  browser::PanMarkers m;
  m.homePage1 = "127.0.0.1:1/netdisk/index.html";
  m.prefix1 = "http://127.0.0.1:2/";
  m.prefix2 = "http://127.0.0.1:3/download/";
  m.nodePrefix3 = "http://127.0.0.4:8080/cdlnode/dl/";
  m.siteLabel4 = "label4";
  m.nodeFrom = "127.0.0.5";
  m.nodeTo = "127.0.0.6";
  const int rule = browser::DownloadLinkRule(address, m);
  FUZZ_CHECK(rule >= 0 && rule <= 10);
  const std::string rewritten = browser::DownloadAddressOf(address, m);
  FUZZ_CHECK(rewritten.find(m.nodeFrom) == std::string::npos || address.find(m.nodeFrom) != std::string::npos);
  return 0;
}

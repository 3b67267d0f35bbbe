// The cloud-drive pane's address table ("PanAdressTable" of the key/record store, which the
// learner keeps): any stored address and title shown as a list entry, picked back, completed
// and tested by the download-link rules with every marker set; and any address as it goes to
// the downloader, encoded as the address strip and the pane encode it.
#include <string>

#include "fuzz_support.h"
#include "library/browser_rules.h"
#include "platform/hosts.h"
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
  // Encoded, an address holds no blank, control or non-ASCII byte (the downloader's line splits
  // at blanks), and encoding it again changes nothing.
  const std::string encoded = platform::EncodedWebAddress(address);
  for (const char c : encoded) FUZZ_CHECK(c > ' ' && c < 0x7f);
  FUZZ_CHECK(platform::EncodedWebAddress(encoded) == encoded);
  const int rule = browser::DownloadLinkRule(address, m);
  FUZZ_CHECK(rule >= 0 && rule <= 10);
  const std::string rewritten = browser::DownloadAddressOf(address, m);
  FUZZ_CHECK(rewritten.find(m.nodeFrom) == std::string::npos || address.find(m.nodeFrom) != std::string::npos);
  return 0;
}

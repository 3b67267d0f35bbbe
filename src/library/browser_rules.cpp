/*
 * Works out addresses, history lines and download-link decisions from strings, keeping no state
 * between calls. History bytes pass through ParseHistory, UpdatedHistory and HistoryBytes, while
 * reading and writing the file is left to the caller. Pages, translator hosts and link markers are
 * looked up with platform::HostValue. One PanMarkers value serves both DownloadLinkRule, which
 * classifies a link, and DownloadAddressOf, which rewrites it.
 */
#include "library/browser_rules.h"

#include "core/quillmere.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

using platform::Contains;
using platform::StartsWith;

namespace browser {

std::vector<std::string> ParseHistory(const std::string& bytes) {
  const std::string text = platform::DecodeTextFile(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Blank lines are kept but a final line end adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> UpdatedHistory(const std::vector<std::string>& lines, const std::string& address) {
  std::vector<std::string> out;
  bool known = false;
  for (const auto& l : lines) known = known || l == address;
  if (!known) out.push_back(address);
  // A new address can bring the result to 51 lines. A known one keeps its place: entering b into
  // {a, b} leaves {a, b}.
  for (std::size_t i = 0; i < lines.size() && i < kHistoryKept; ++i) out.push_back(lines[i]);
  return out;
}

std::string HistoryBytes(const std::vector<std::string>& lines) {
  // UTF-8: the file is read back by the text-file rule (valid UTF-8 first, else GB18030), and
  // GB18030 bytes that happen to form valid UTF-8 (森 is C9 AD) would come back as other text.
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::string PageFromHosts(const std::string& key) {
  const std::string value = platform::HostValue(key);
  if (value.empty() || Contains(value, "://") || StartsWith(value, "/")) return value;
  // Nothing is put between the two parts, so the folder has to end with its own separator.
  return platform::ProgramFolder() + value;
}

std::string TranslatorAddress(unsigned command) {
  struct Page {
    unsigned id;
    const char* key;
    const char* path;
  };
  static const Page pages[] = {{32801, "Translator1Host", "/"},
                               {32799, "Translator2Host", "/?hl=zh-CN&tab=wT"},
                               {32800, "Translator3Host", "/translator/"},
                               {32850, "Translator4Host", "/"},
                               {32851, "Translator5Host", "/"}};
  for (const Page& p : pages)
    if (p.id == command) {
      const std::string host = platform::HostValue(p.key);
      return host.empty() ? std::string() : host + p.path;
    }
  return {};
}

std::string AddressOfEntry(const std::string& text) {
  std::string t = text;
  // Only a list entry's own ending: two spaces, "(", a title, ")".
  if (!t.empty() && t.back() == ')') {
    const std::size_t open = t.rfind("  (");
    if (open != std::string::npos && open > 0) t = t.substr(0, open);
  }
  return platform::TrimAscii(t);
}

std::string EntryOfRecord(const std::string& address, const std::string& title) {
  return address + "  (" + title + ")";
}

std::string AddressToOpen(const std::string& text, bool* bad) {
  if (bad) *bad = false;
  std::string a = platform::TrimAscii(text);
  if (platform::Gb18030Length(a) <= 5) return {};
  if (!Contains(a, "http://") && !Contains(a, "https://")) a = "http://" + a;
  if (StartsWith(a, "http://") || StartsWith(a, "https://")) return a;
  if (bad) *bad = true;
  return {};
}

PanMarkers LoadPanMarkers() {
  auto host = [](const char* key) { return platform::HostValue(key); };
  PanMarkers m;
  m.homePage1 = host("PanHomePage1");
  if (const std::string h = host("PanDownloadHost1"); !h.empty()) m.prefix1 = "http://" + h + "/";
  if (const std::string h = host("PanDownloadHost2"); !h.empty()) m.prefix2 = "http://" + h + "/download/";
  if (const std::string h = host("PanNodeHost3"); !h.empty()) m.nodePrefix3 = "http://" + h + ":8080/cdlnode/dl/";
  m.siteLabel4 = host("PanSiteLabel4");
  m.nodeFrom = host("PanNodeFrom");
  m.nodeTo = host("PanNodeTo");
  return m;
}

namespace {
// A substring search finds an empty string in any text, so an unset marker must be ruled out
// first.
bool Has(const std::string& u, const std::string& marker) { return !marker.empty() && Contains(u, marker); }

}  // namespace

int DownloadLinkRule(const std::string& u, const PanMarkers& m) {
  const bool http = StartsWith(u, "http://");
  const bool home = Has(u, m.homePage1);
  if (http && Contains(u, "/file/") && Contains(u, "expires")) return 1;
  if (http && Contains(u, "fid=")) return 2;
  if (http && Contains(u, "method=Download.downloadFile&qid")) return 3;
  if (http && Contains(u, "method=Share.download&fhash")) return 4;
  if (http && Contains(u, "share.php?method=Share.download&")) return 5;
  if (http && (Contains(u, "file=") || Contains(u, "/files/")) && Has(u, m.siteLabel4)) return 6;
  if (!home && ((Has(u, m.prefix1) && Contains(u, "f=") && Contains(u, "h=")) ||
                (Has(u, m.prefix2) && Contains(u, "f=") && Contains(u, "h=")) ||
                (Contains(u, "http://") && Contains(u, "/file/") && Contains(u, "key=") && Contains(u, "mode=download"))))
    return 7;
  if (Has(u, m.nodePrefix3)) return 8;
  if (http && Contains(u, "cts=") && Contains(u, "ctk=")) return 9;
  if (!home && theApp.IsDownloadableUrl(u)) return 10;
  return 0;
}

std::string DownloadAddressOf(const std::string& url, const PanMarkers& m) {
  if (!Has(url, m.nodeFrom)) return url;
  std::string out = url;
  // Only the first occurrence is replaced. The test above guarantees that find succeeds; replace
  // would throw on npos.
  out.replace(out.find(m.nodeFrom), m.nodeFrom.size(), m.nodeTo);
  return out;
}

std::string DownloadAndPlayCommand(const std::string& address, const std::string& cacheFolder,
                                   const std::string& targetName) {
  return "OrvelSoftDlAndPlay:    " + address + "    " + cacheFolder + "    " + targetName;
}

}  // namespace browser

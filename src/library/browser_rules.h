// The rules of the two in-app browsers, without widgets: the address history file of the
// browser view, the cloud-drive pane's typed addresses and list entries, and the download-link
// test of the cloud-drive view with its markers from the host file.
#pragma once

#include <string>
#include <vector>

namespace browser {

// ---- Address history file (one address per line, the most recent first) ----
constexpr std::size_t kHistoryKept = 50;
// The file's lines (UTF-8, or GB18030 as older files hold them); CR LF or LF line ends; a
// missing last line end is fine.
std::vector<std::string> ParseHistory(const std::string& bytes);
// The lines after entering the address: it goes first when no line equals it (exact and
// case-sensitive); then the first 50 old lines.
std::vector<std::string> UpdatedHistory(const std::vector<std::string>& lines, const std::string& address);
// The file bytes: UTF-8 text, CR LF after every line, so every line reads back as written.
std::string HistoryBytes(const std::vector<std::string>& lines);

// ---- Host file values that name pages ----
// A whole address of the host file (BrowserHome, PanHome): a relative path is taken below the
// program folder and given as an absolute path; empty when unset.
std::string PageFromHosts(const std::string& key);
// The translator page of a command (32801, 32799, 32800, 32850, 32851); empty without its host.
std::string TranslatorAddress(unsigned command);

// ---- Cloud-drive pane: addresses ----
// A list entry "address  (title)" gives the address; a typed address is kept whole (only the
// entry's own title part goes). Trimmed.
std::string AddressOfEntry(const std::string& text);
// The entry text of a history record.
std::string EntryOfRecord(const std::string& address, const std::string& title);
// The address to open: "http://" put in front when it holds neither "http://" nor "https://";
// empty (with *bad set) when the result does not begin with either; empty (bad unset) when the
// text has five characters or fewer.
std::string AddressToOpen(const std::string& text, bool* bad);

// ---- Cloud-drive view: download links ----
struct PanMarkers {
  std::string homePage1;    // never intercepted (by the last rules)
  std::string prefix1;      // "http://" + host + "/"
  std::string prefix2;      // "http://" + host + "/download/"
  std::string nodePrefix3;  // "http://" + node + ":8080/cdlnode/dl/"
  std::string siteLabel4;
  std::string nodeFrom, nodeTo;  // an address holding the first gets the second
};
// The markers from the host file; an unset host leaves its marker empty, and an empty marker
// never matches.
PanMarkers LoadPanMarkers();
// Which of the ten rules takes the address (1..10), 0 for none.
int DownloadLinkRule(const std::string& url, const PanMarkers& markers);
// The address the download command carries: the node pair rewritten.
std::string DownloadAddressOf(const std::string& url, const PanMarkers& markers);
// "OrvelSoftDlAndPlay:" + four spaces + address + four spaces + cache folder + four spaces + target.
std::string DownloadAndPlayCommand(const std::string& address, const std::string& cacheFolder,
                                   const std::string& targetName);

}  // namespace browser

// The in-app browsers' rules: the download-link rules of the cloud-drive view as one table
// over markers on 127.0.0.1, the pane's address rules, and the history file of the browser view.
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "library/browser_rules.h"
#include "platform/hosts.h"

// Checks the browser rules through tables of addresses and small lists, without opening any page.
// The link test writes a host file, loads markers from it and asks which rule takes each address.
// The address test passes text through AddressOfEntry and then AddressToOpen, and the history test
// compares whole lists. Markers are read from the host file at load time, so each WriteHosts call
// has to come before the LoadPanMarkers call that should see it.
TEST(PanLinks, TenRulesAndTheirExceptions) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  qmtest::WriteHosts({{"PanHomePage1", "127.0.0.1:81/netdisk/index.html"},
                      {"PanDownloadHost1", "127.0.0.1:82"},
                      {"PanDownloadHost2", "127.0.0.1:83"},
                      {"PanNodeHost3", "127.0.0.4"},
                      {"PanSiteLabel4", "lbl4"},
                      {"PanNodeFrom", "127.0.0.5"},
                      {"PanNodeTo", "127.0.0.6"},
                      {"PanPlayPage", "http://127.0.0.1:84/play/video"}});
  const browser::PanMarkers m = browser::LoadPanMarkers();
  struct Case {
    std::string url;
    // 0 means that no rule takes the address.
    int rule;
  };
  // Several rows differ in just the part that decides. Rules 4 and 5 share method=Share.download
  // and part on the share.php page and the other parameters. talk.mp4 gives rule 10 on a plain
  // host, but 0 under the home page or the play page, so those exceptions win over the file
  // ending.
  const Case cases[] = {
      {"http://127.0.0.1:90/file/abc?expires=9", 1},
      {"https://127.0.0.1:90/file/abc?expires=9", 0},  // rule 1 wants http
      {"http://127.0.0.1:90/get?fid=7", 2},
      {"http://127.0.0.1:90/x?method=Download.downloadFile&qid=1", 3},
      {"http://127.0.0.1:90/x?method=Share.download&fhash=1", 4},
      {"http://127.0.0.1:90/share.php?method=Share.download&a=1", 5},
      {"http://127.0.0.1.lbl4.test/get?file=1", 6},
      {"http://127.0.0.1:90/get?file=1", 0},  // no site label
      {"http://127.0.0.1:82/x?f=1&h=2", 7},
      {"http://127.0.0.1:83/download/x?f=1&h=2", 7},
      {"https://127.0.0.1:90/file/a?key=1&mode=download&from=http://127.0.0.1/", 7},
      {"http://127.0.0.1:82/x?f=1&h=2&r=127.0.0.1:81/netdisk/index.html", 0},  // the home page
      {"http://127.0.0.4:8080/cdlnode/dl/x", 8},
      {"http://127.0.0.1:90/x?cts=1&ctk=2", 9},
      {"http://127.0.0.1:90/talk.mp4", 10},
      {"http://127.0.0.1:90/pack.ZIP", 10},
      {"http://127.0.0.1:81/netdisk/index.html?v=talk.mp4", 0},
      {"http://127.0.0.1:84/play/video/talk.mp4", 0},
      {"http://127.0.0.1:90/index.html", 0},
      {"file:///tmp/talk.mp4", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(browser::DownloadLinkRule(c.url, m), c.rule) << c.url;

  // Unset markers never match: an empty host file intercepts only the marker-free rules.
  qmtest::WriteHosts({});
  // The first address below gave rule 7 with m; the second is taken by its ending alone.
  const browser::PanMarkers none = browser::LoadPanMarkers();
  EXPECT_EQ(browser::DownloadLinkRule("http://127.0.0.1:82/x?f=1&h=2", none), 0);
  EXPECT_EQ(browser::DownloadLinkRule("http://127.0.0.1:90/talk.mp4", none), 10);

  EXPECT_EQ(browser::DownloadAddressOf("http://127.0.0.5:8080/cdlnode/dl/x", m), "http://127.0.0.6:8080/cdlnode/dl/x");
  EXPECT_EQ(browser::DownloadAndPlayCommand("http://h/a.mp4", "/p/CacheFolder", "vavevivez.or4"),
            "OrvelSoftDlAndPlay:    http://h/a.mp4    /p/CacheFolder    vavevivez.or4");
}

TEST(PanAddresses, EntriesAndTypedAddresses) {
  struct Case {
    std::string text, opened;
    bool bad;
  };
  // Text in front of the address makes an entry bad, while "abcde" opens nothing and is still not
  // bad.
  const Case cases[] = {
      {"127.0.0.1:8080/a", "http://127.0.0.1:8080/a", false},
      {"  http://127.0.0.1/page  (A title (2))", "http://127.0.0.1/page", false},
      {"http://127.0.0.1/f(1).html", "http://127.0.0.1/f(1).html", false},  // a typed "(" stays
      {"https://127.0.0.1/x", "https://127.0.0.1/x", false},
      {"see http://127.0.0.1/", "", true},
      {"abcde", "", false},
  };
  for (const auto& c : cases) {
    // Reset for each row, so a true from the row before cannot leak into this one.
    bool bad = false;
    EXPECT_EQ(browser::AddressToOpen(browser::AddressOfEntry(c.text), &bad), c.opened) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
}

TEST(BrowserHistory, FiftyKeptNewFirstKnownStays) {
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i) sixty.push_back("http://127.0.0.1/" + std::to_string(i));
  const auto first50 = std::vector<std::string>(sixty.begin(), sixty.begin() + 50);

  auto added = browser::UpdatedHistory(sixty, "http://127.0.0.1/new");
  // Stops here on a wrong size, before the first element and the range after it are used. The new
  // address comes on top of the 50 kept, hence 51.
  ASSERT_EQ(added.size(), 51u);
  EXPECT_EQ(added[0], "http://127.0.0.1/new");
  EXPECT_EQ(std::vector<std::string>(added.begin() + 1, added.end()), first50);
  EXPECT_EQ(browser::UpdatedHistory(sixty, "http://127.0.0.1/0"), first50);
  // The comparison heeds case: HTTP makes this a new address, so the list grows to 51.
  EXPECT_EQ(browser::UpdatedHistory(sixty, "HTTP://127.0.0.1/0").size(), 51u);
  // added holds 51 entries with /49 last. It is found there, so nothing goes in front, and the cut
  // to 50 then drops /49 itself.
  EXPECT_EQ(browser::UpdatedHistory(added, "http://127.0.0.1/49"), std::vector<std::string>(added.begin(), added.begin() + 50));

  // Written as UTF-8, so text whose GB18030 bytes would also be valid UTF-8 (森) reads back;
  // an older GB18030 file still reads.
  EXPECT_EQ(browser::ParseHistory(browser::HistoryBytes({"a", "森林"})), (std::vector<std::string>{"a", "森林"}));
  // CD F8 is not valid UTF-8, which marks the text as GB18030; the input also mixes both line
  // ends.
  EXPECT_EQ(browser::ParseHistory("a\r\n\xCD\xF8\nc"), (std::vector<std::string>{"a", "网", "c"}));
}

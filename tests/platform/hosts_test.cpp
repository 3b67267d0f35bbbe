// The host file: every outside address comes from it, and an unset host offers no page.
#include <gtest/gtest.h>

#include <QString>

#include "common/test_support.h"
#include "platform/hosts.h"
#include "platform/paths.h"

TEST(Hosts, AddressesComeFromTheHostFileOnly) {
  const std::string home = qmtest::UseFreshProgramFolder();
  EXPECT_EQ(platform::HostAddress("EnglishDictHost"), "");  // no file
  EXPECT_EQ(platform::OnlineAddress("EnglishDictHost", "/s?wd=", "walk"), "");
  // The text mixes CRLF and LF line ends, puts blanks around a key and its value, and ends one
  // address in a slash, and none of these may show in the address read back.
  qmtest::WriteFile(home + platform::kHostsFile,
                    "# comment\r\n[hosts]\r\n EnglishDictHost = http://127.0.0.1:8/ \r\nJapaneseDictHost=\r\n"
                    "Translator1Host=http://127.0.0.1:7\n");
  EXPECT_EQ(platform::HostAddress("EnglishDictHost"), "http://127.0.0.1:8");
  EXPECT_EQ(platform::HostAddress("JapaneseDictHost"), "");
  // Quote, blank, & and # are escaped so that the word stays one query value, and 走 becomes its
  // three UTF-8 bytes, E8 B5 B0.
  EXPECT_EQ(platform::OnlineAddress("EnglishDictHost", "/s?wd=", "don't 走 a&b#"),
            "http://127.0.0.1:8/s?wd=don%27t%20%E8%B5%B0%20a%26b%23");
  EXPECT_EQ(platform::OnlineAddress("JapaneseDictHost", "/jp/jc/", "書く"), "");
  // The middle part is passed on as written, # and | included, and only the word is escaped.
  EXPECT_EQ(platform::OnlineAddress("Translator1Host", "/#auto2auto|", "a b"), "http://127.0.0.1:7/#auto2auto|a%20b");
}

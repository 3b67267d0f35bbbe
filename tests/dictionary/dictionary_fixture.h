// A small dictionary, books and hosts for the dictionary tests, made at test time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace dicttest {

// Entries as the shipped dictionaries store them (apostrophes as "*"); walk's entry holds a
// backslash-n pair, which only a direct hit turns into a line break.
inline const std::vector<std::pair<std::string, std::string>>& EnglishEntries() {
  static const std::vector<std::pair<std::string, std::string>> entries = {
      {"walk", "<b>walk</b><br>走；行走\\nv. to go on foot"},
      {"study", "<b>study</b><br>学习"},
      {"make", "<b>make</b><br>做；制造"},
      {"don*t", "<b>don*t</b><br>不要"},
      {"newline", "\\n<b>newline</b><br>first line"},
      {"ab", "<b>ab</b>"},
  };
  return entries;
}

inline void MakeDictionary(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  platform::MakeDirectories(platform::FolderOf(path));
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("create table oxford7(keyword text, detailtxt text);"));
  ASSERT_TRUE(db->Exec("create index oxford7_keyword on oxford7(keyword);"));
  for (const auto& [k, v] : entries) ASSERT_TRUE(db->Exec("insert into oxford7 values(?, ?);", {k, v}));
}

// Paths of theApp below a fresh program folder, the fixture dictionaries, and the online
// hosts pointing at an address nothing is asked of.
inline std::string SetUpProgramFolder() {
  const std::string home = qmtest::UseFreshProgramFolder();
  CQuillmereApp& a = theApp;
  a.m_strAppDir = home;
  a.m_strDictEngDb = home + "AppData/BasicDict/theBaseDictEng.script";
  a.m_strDictJpDb = home + "AppData/BasicDict/theBaseDictJp.script";
  a.m_strWordHtmlFile = home + "AppData/BasicDict/theDectWord.html";
  a.m_strEngWordBook = home + "AppData/UserData/EngUnKownWord.script";
  a.m_strJpWordBook = home + "AppData/UserData/JpUnKownWord.script";
  a.m_strDictMode = "OnWordHome";
  a.m_strLatinText = "true";
  MakeDictionary(a.m_strDictEngDb, EnglishEntries());
  MakeDictionary(a.m_strDictJpDb, {{"書く", "<b>書く</b><br>【かく】<br>to write"}});
  qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:9"},
                      {"JapaneseDictHost", "http://127.0.0.1:9"},
                      {"Translator1Host", "http://127.0.0.1:9"}});
  return home;
}

}  // namespace dicttest

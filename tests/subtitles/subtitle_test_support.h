// Shared set-up of the subtitle suites: a fresh application state with its subtitle paths
// below a temporary program folder, and course databases made at test time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace subtest {

// Resets the global app before filling in its fields, since a later reset would undo them. The
// paths are built by plain concatenation, so the returned folder must end in a separator; callers
// append file names to it the same way.
inline std::string FreshAppState(const std::string& language = "0000") {
  qmtest::ResetApp();
  std::string dir = qmtest::MakeTempDir("subs");
  CQuillmereApp& a = theApp;
  a.m_strAppDir = dir;
  a.m_strBlankScript = dir + "AppData/CommonData/Blank.script";
  a.m_strAssTemplateBoth = dir + "AppData/Temp/Script/Both.ass";
  a.m_strAssTemplateEng = dir + "AppData/Temp/Script/Eng.ass";
  a.m_strAssTemplateChn = dir + "AppData/Temp/Script/Chn.ass";
  a.m_strAssLineOrder = "engchn";
  a.m_strAssColorName = "White";
  a.m_strAssFontSize = "16";
  a.m_strLanguageCode = language;
  a.m_nCurrentLine = -1;
  return dir;
}

// Returns the fixture's bytes, not its path, so a test can re-encode them and write its own copy
// under the temporary folder.
inline std::string Fixture(const std::string& name) {
  return qmtest::ReadFile(std::string(QM_FIXTURES_DIR) + "/subtitles/" + name);
}

// The column order matters: MakeCourse inserts by position, without naming columns.
inline constexpr const char* kSchema =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);";

struct Row {
  long long linecnt, start, end;
  const char* fgn;
  const char* chn;
};

// A course database whose text is stored as the program stores it (GB18030, bound values).
inline std::string MakeCourse(const std::string& path, const std::vector<Row>& rows,
                              const std::string& extraSql = "") {
  // extraSql follows the schema's closing semicolon, so its statements can already use tablename.
  qmtest::MakeDatabase(path, std::string(kSchema) + extraSql);
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWrite);
  db->Transaction([&] {
    // The start and length columns get the fixed values 0, 0, 5, 6 whatever the text, so they
    // don't describe the row's real strings.
    for (const Row& r : rows)
      if (!db->Exec("insert into tablename values (?, ?, ?, 0, 0, 5, 6, ?, ?)",
                    {r.linecnt, r.start, r.end, std::string(r.fgn), std::string(r.chn)}))
        return false;
    return true;
  });
  return path;
}

// Times are in milliseconds: 00:01:02,500 is 62500. The texts carry no line end.
struct Line {
  int start, end;
  std::string foreign, chinese;
};

// The table holds exactly these lines, in order, and keeps its invariants.
inline void ExpectTable(const std::vector<Line>& want, const std::string& context) {
  const CQuillmereApp& a = theApp;
  // These size checks guard the indexing below. A failed ASSERT leaves only this helper, and the
  // calling test carries on.
  ASSERT_EQ(a.m_nLineCount, static_cast<int>(want.size())) << context;
  ASSERT_EQ(a.m_arrForeignLines.size(), want.size()) << context;
  ASSERT_EQ(a.m_arrChineseLines.size(), want.size()) << context;
  ASSERT_EQ(a.m_aLines.size(), want.size()) << context;
  ASSERT_EQ(a.m_nLineShift.size(), want.size()) << context;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(a.m_aLines[i].linecnt, static_cast<int>(i)) << context << " line " << i;
    EXPECT_EQ(a.m_aLines[i].starttime, want[i].start) << context << " line " << i;
    EXPECT_EQ(a.m_aLines[i].endtime, want[i].end) << context << " line " << i;
    // Stored lines end in a newline, so a missing translation is expected as "\n", not as an empty
    // string.
    EXPECT_EQ(a.m_arrForeignLines[i], want[i].foreign + "\n") << context << " line " << i;
    EXPECT_EQ(a.m_arrChineseLines[i], want[i].chinese + "\n") << context << " line " << i;
  }
}

}  // namespace subtest

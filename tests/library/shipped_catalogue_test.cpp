// The talk catalogue the build ships: every talk's reading and course database are there,
// the course lines are timed inside the reading, the pane lists every talk, and every talk
// opens as an English lesson.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "core/command_ids.h"
#include "library/catalogue.h"
#include "library_support.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/line_table.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"

namespace {

const std::string kProgram = std::string(QM_PROGRAM_DIR) + "/";

// The media's length in milliseconds as ffprobe reads it.
long long MediaLengthMs(const std::string& path) {
  std::string cmd = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return -1;
  char buf[64] = {};
  if (!fgets(buf, sizeof buf, p.get())) return -1;
  return static_cast<long long>(std::atof(buf) * 1000);
}

// The catalogue's rows: the six talks the build ships at least; nothing when fewer.
std::optional<platform::SqlTable> ShippedTalks(platform::Database& db) {
  auto rows = db.Query("select * from tablename ;");
  EXPECT_TRUE(rows && rows->RowCount() >= 6u);
  if (!rows || rows->RowCount() < 6u) return std::nullopt;
  return rows;
}

}  // namespace

TEST(ShippedCatalogue, EveryTalkHasATimedReadingAndCourseDatabase) {
  auto db = platform::Database::Open(kProgram + "AppData/BasicDict/TALKINFO.script", platform::DbOpen::ReadOnly);
  ASSERT_TRUE(db);
  const auto rows = ShippedTalks(*db);
  ASSERT_TRUE(rows);
  std::set<std::string> categories;
  for (std::size_t r = 0; r < rows->RowCount(); ++r) {
    categories.insert(rows->Text(r, catalogue::kCategory));
    const std::string stored = rows->Text(r, catalogue::kMediaName);
    EXPECT_TRUE(platform::EndsWith(stored, ".mp4")) << stored;
    const std::string media = catalogue::ProbeMedia(kProgram + "Playlist/", stored);
    ASSERT_TRUE(platform::FileExists(kProgram + "Playlist/" + media)) << stored;
    const std::string script = catalogue::ScriptPathOfMedia(kProgram + "Playlist/" + media);
    auto course = platform::Database::Open(script, platform::DbOpen::ReadOnly);
    ASSERT_TRUE(course) << script;
    auto lines = course->Query("select linecnt, starttime, endtime, fgntxt, chntxt from tablename ;");
    ASSERT_TRUE(lines && lines->RowCount() > 0) << script;
    const long long length = MediaLengthMs(kProgram + "Playlist/" + media);
    long long last = -1;
    for (std::size_t i = 0; i < lines->RowCount(); ++i) {
      const long long start = std::stoll(lines->Text(i, 1)), end = std::stoll(lines->Text(i, 2));
      EXPECT_GT(start, last) << script << " line " << i;
      EXPECT_GT(end, start) << script << " line " << i;
      last = end;
      EXPECT_TRUE(platform::EndsWith(lines->Text(i, 3), "\n"));
      EXPECT_TRUE(platform::EndsWith(lines->Text(i, 4), "\n"));
      EXPECT_EQ(lines->Text(i, 3).find('\''), std::string::npos);  // apostrophes are stored as "*"
    }
    EXPECT_LE(last, length) << script;
    EXPECT_NEAR(std::stoll(rows->Text(r, catalogue::kDuration)) * 1000, length, 1500) << script;
    // Every occurrence of the word table points at its word, counted as the reader counts a
    // stored line (GB18030 bytes), also after a dash or a quotation mark.
    auto words = course->Query("select stroriginalword, strwordpos from wordlist ;");
    ASSERT_TRUE(words && words->RowCount() > 0) << script;
    for (std::size_t w = 0; w < words->RowCount(); ++w) {
      StringArray groups;
      subtitles::SplitOccurrenceGroups(words->Text(w, 1), groups);
      ASSERT_FALSE(groups.empty()) << words->Text(w, 0);
      for (const std::string& group : groups) {
        reader::Occurrence o;
        ASSERT_TRUE(reader::ParseOccurrence(group, &o)) << group;
        EXPECT_EQ(o.text, words->Text(w, 0));
        ASSERT_LT(static_cast<std::size_t>(o.line), lines->RowCount()) << group;
        const std::string line = lines->Text(static_cast<std::size_t>(o.line), 3);
        const std::size_t at = platform::Utf8OffsetOfGb18030Offset(line, static_cast<std::size_t>(o.offset));
        EXPECT_EQ(platform::AsciiLower(line.substr(at, o.text.size())), o.text) << script << " " << group;
      }
    }
  }
  EXPECT_GE(categories.size(), 3u);
  auto famous = db->Query("select strfamousid from famousid ;");
  ASSERT_TRUE(famous);
  EXPECT_GE(famous->RowCount(), 1u);
}

class ShippedCatalogueInPane : public librarytest::LibraryTest {};

TEST_F(ShippedCatalogueInPane, ListsEveryTalk) {
  theApp.m_strTalkInfoDb = kProgram + "AppData/BasicDict/TALKINFO.script";
  theApp.m_strPlaylistDir = kProgram + "Playlist/";
  pane->LoadPlaylist("", "id");
  auto db = platform::Database::Open(theApp.m_strTalkInfoDb, platform::DbOpen::ReadOnly);
  EXPECT_EQ(static_cast<std::size_t>(tree->topLevelItemCount()), db->Query("select id from tablename ;")->RowCount());
  // Under "Script" (course database without media) nothing is listed.
  theApp.m_strPlaylistFilter = "Script";
  pane->LoadPlaylist("", "id");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Each talk of the catalogue, opened with its course database the way a talk is played, is
// read as English material (the flag by which the reader picks the dictionary, the word book,
// hover look-up and marking): the ribbon offers hover look-up and marking, and every line is
// English with its Chinese translation.
TEST_F(ShippedCatalogueInPane, EveryTalkOpensAsAnEnglishLesson) {
  auto db = platform::Database::Open(kProgram + "AppData/BasicDict/TALKINFO.script", platform::DbOpen::ReadOnly);
  ASSERT_TRUE(db);
  const auto rows = ShippedTalks(*db);
  ASSERT_TRUE(rows);
  const std::string folder = kProgram + "Playlist/";
  for (std::size_t r = 0; r < rows->RowCount(); ++r) {
    const std::string media = folder + catalogue::ProbeMedia(folder, rows->Text(r, catalogue::kMediaName));
    SCOPED_TRACE(media);
    theApp.m_strPlayStarted = "true";  // the talk before it is playing
    frame->PlayMediaWithScript(media);
    ASSERT_TRUE(qmtest::WaitForLessonOpen());
    auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(theApp.m_strDataFile, catalogue::ScriptPathOfMedia(media));
    EXPECT_EQ(theApp.m_strLatinText, "true");
    EXPECT_GE(theApp.m_nLineCount, 8);
    for (int i = 0; i < theApp.m_nLineCount; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      EXPECT_TRUE(subtitles::IsMostlySingleByte(theApp.m_arrForeignLines[at])) << theApp.m_arrForeignLines[at];
      const std::string chinese = platform::TrimAscii(theApp.m_arrChineseLines[at]);
      EXPECT_TRUE(!chinese.empty() && !subtitles::IsMostlySingleByte(chinese)) << "line " << i << ": " << chinese;
    }
    for (unsigned id : {ID_CLICK_GETWORD, ID_MARK_WORDS}) {
      bool enabled = false, checked = false;
      reader->OnUpdateCommand(id, enabled, checked);
      EXPECT_TRUE(enabled) << id;
    }
  }
}

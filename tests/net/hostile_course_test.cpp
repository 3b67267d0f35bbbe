// Course databases someone else wrote, as packages bring them and as a learner opens them:
// whatever the file carries besides rows (triggers, views, generated columns, a table far
// larger than a lesson), the unpacking places only the program's own copy of its rows, and
// the open, the offset save and the word marks end with the lesson or a clear refusal. A
// store look-up whose job is cancelled stops in the middle of its work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "app/quillmere.h"
#include "common/test_support.h"
#include "net/net_support.h"
#include "net/package_store.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "subtitles/course_copy.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

namespace {

constexpr const char* kLines =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);";
constexpr const char* kRows =
    "insert into tablename values (1, 1000, 2500, 0, 0, 0, 0, 'Hello there.' || char(10), 'x');"
    "insert into tablename values (2, 2500, 4000, 0, 0, 0, 0, 'It*s a fine day.' || char(10), 'tmpchntxt');"
    "insert into tablename values (3, 4000, 6000, 0, 0, 0, 0, 'See you soon.' || char(10), 'y');";
constexpr const char* kWords =
    "create table wordlist (stroriginalword text, strwordpos text);"
    "insert into wordlist values ('fine', '(fine:1:7)');";
constexpr const char* kPhrases =
    "create table phaselist (stroriginalphase text, strphasepos text);"
    "insert into phaselist values ('see you', '(see you:2:0)');";

std::string Join(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

std::string SqliteFile(const std::string& path, const std::string& sql) {
  {
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    EXPECT_TRUE(db && db->ExecScript(sql)) << sql;
  }
  return qmtest::ReadFile(path);
}

std::string PackageOf(const std::string& script) { return nettest::PackageOf({{"talk.script", script}}); }

// The names of the schema's objects, "type name" each.
std::vector<std::string> Schema(const std::string& path) {
  std::vector<std::string> out;
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select type || ' ' || name from sqlite_master order by name;") : std::nullopt;
  for (std::size_t i = 0; t && i < t->RowCount(); ++i) out.push_back(t->Text(i, 0));
  return out;
}

long long Count(const std::string& path, const std::string& table) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query("select count(*) from " + table + ";") : std::nullopt;
  return t ? std::stoll(t->Text(0, 0)) : -1;
}

std::string Message() {
  std::string m = theApp.m_strMsgText;
  theApp.m_strMsgText.clear();
  return m;
}

}  // namespace

// Each row is one course database made here, unpacked from a package and opened directly.
TEST(HostileCourse, EveryCaseEndsWithTheLessonOrARefusal) {
  using Unpack = SubtitlePackageStore::Unpack;
  struct Case {
    const char* name;
    std::string sql;
    Unpack unpack;                 // what the unpacking gives
    const char* loadMessage;       // "" when the lesson loads its three lines
    bool wordsRead;                // the word marks read the lesson's word list
    std::optional<subtitles::OffsetSaveResult> save;  // nullopt: the save is never offered
  };
  const std::string fill =
      "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'a', 'b' from "
      "(with recursive c(x) as (select 1 union all select x + 1 from c limit 100001) select x from c);";
  const std::vector<Case> cases = {
      // Triggers that would fill the disk, and one without end, on the offset save.
      {"trigger",
       Join({kLines, kRows, kWords, kPhrases,
             "create table junk (b blob);"
             "create trigger fill after update on tablename begin insert into junk values (zeroblob(50000000)); end;"
             "create trigger again after insert on junk begin insert into junk values (zeroblob(1000)); end;"}),
       Unpack::Done, "", true, subtitles::OffsetSaveResult::Saved},
      // A word list that never ends.
      {"recursive view",
       Join({kLines, kRows, kPhrases,
             "create view wordlist as with recursive c(x) as (select 1 union all select x + 1 from c) "
             "select 'fine' as stroriginalword, '(fine:1:7)' as strwordpos from c;"}),
       Unpack::Broken, "", false, subtitles::OffsetSaveResult::Saved},
      // A text computed at every read from a huge blob.
      {"generated column",
       Join({"create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
             " fgntxtlen integer, chnstartpos integer, chntxtlen integer, chntxt text,"
             " fgntxt blob as (zeroblob(400000000)));"
             "insert into tablename (linecnt, starttime, endtime) values (1, 0, 1000);",
             kWords, kPhrases}),
       Unpack::Broken, "打开播放数据文件失败!", true, subtitles::OffsetSaveResult::OpenFailed},
      // Plain rows, one more than any lesson may hold.
      {"large table", Join({kLines, fill.c_str(), kWords, kPhrases}), Unpack::Broken, subtitles::kLessonTooLongText,
       true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ResetApp();
    const std::string dir = qmtest::MakeTempDir("hostile");
    theApp.m_strLanguageCode = "0000";
    const std::string script = SqliteFile(dir + "brought.script", c.sql);
    const std::string size = std::to_string(script.size());

    // From a package: only our own schema reaches the media, with the package's rows.
    qmtest::WriteFile(dir + "package.zip", PackageOf(script));
    const std::string target = dir + "talk.script";
    EXPECT_EQ(SubtitlePackageStore::UnpackPackage(dir + "package.zip", target), c.unpack);
    if (c.unpack == Unpack::Done) {
      EXPECT_EQ(Schema(target), (std::vector<std::string>{"table phaselist", "table tablename", "table wordlist"}));
      subtitles::LoadSubtitlesIntoLineTable(target);
      EXPECT_EQ(theApp.m_nLineCount, 3);
    } else {
      EXPECT_FALSE(platform::PathExists(target));
    }

    // Opened directly by the learner.
    const std::string path = dir + "brought.script";
    Message();
    const subtitles::SubtitleLoadResult r = subtitles::LoadSubtitlesIntoLineTable(path);
    EXPECT_EQ(Message(), c.loadMessage);
    EXPECT_EQ(theApp.m_nLineCount, *c.loadMessage ? 0 : 3);
    EXPECT_EQ(r.showText, !*c.loadMessage);

    const auto groups = subtitles::ReadWordOccurrences(path, {"fine"});
    EXPECT_EQ(groups.has_value(), c.wordsRead);
    if (groups) {
      EXPECT_EQ(*groups, StringArray{"fine:1:7"});
    }
    EXPECT_TRUE(subtitles::ReadPhraseOccurrences(path).has_value());

    if (c.save) {
      EXPECT_EQ(subtitles::SaveSubtitleOffset(path, -600), *c.save);
      // Nothing of the file's own ran: it holds what it held, and takes no more room.
      if (c.save == subtitles::OffsetSaveResult::Saved) {
        EXPECT_EQ(Count(path, "tablename"), 3);
      }
      if (Count(path, "junk") >= 0) {
        EXPECT_EQ(Count(path, "junk"), 0);
      }
      EXPECT_EQ(std::to_string(qmtest::ReadFile(path).size()), size);
    }
  }
}

// A store look-up cancelled while it copies a lesson out of a stored package stops there: the
// job is asked a few times, not once for every thousand steps of the whole lesson, and nothing
// is placed beside the media.
TEST(HostileCourse, CancelledStoreLookUpStopsInTheMiddleOfItsWork) {
  qmtest::ResetApp();
  const std::string dir = qmtest::MakeTempDir("hostile");
  const std::string lesson = SqliteFile(
      dir + "big.script",
      Join({kLines,
            "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'some text of a line', 'b' from "
            "(with recursive c(x) as (select 1 union all select x + 1 from c limit 50000) select x from c);"}));
  const std::string key(40, 'a');
  const std::string package = dir + "package.zip";
  qmtest::WriteFile(package, PackageOf(lesson));
  platform::MakeDirectories(dir + "SubTitles/");
  SubtitlePackageStore store(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
  ASSERT_TRUE(store.Save(key, package));
  qmtest::WriteFile(dir + "talk.mp4", "media");

  int asked = 0;
  int askedAfterCancel = 0;
  const SubtitlePackageStore::PutGate gate = [&](const std::function<bool()>& put) {
    ++asked;
    if (asked > 3) {
      ++askedAfterCancel;
      return false;
    }
    return put();
  };
  const auto found = store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg", gate);
  EXPECT_TRUE(found.key.empty());
  EXPECT_FALSE(platform::PathExists(dir + "talk.script"));
  EXPECT_GE(askedAfterCancel, 1);
  EXPECT_LE(askedAfterCancel, 4);
  // Not cancelled, the same look-up copies the whole lesson.
  const auto whole = store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg");
  EXPECT_EQ(whole.key, key);
  EXPECT_EQ(Count(dir + "talk.script", "tablename"), 50000);
}

// Dialogue-text and LRC exports: the paragraph rules as one table compared byte for byte, the
// LRC bytes and their reading back by ffmpeg and by our own reader, and the four commands on
// play folders and catalogue items.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <functional>

#include "common/fault_support.h"
#include "core/command_ids.h"
#include "library/study_export.h"
#include "library_support.h"
#include "platform/database.h"
#include "platform/shell.h"
#include "platform/text_codec.h"
#include "subtitles/ass_lrc_reader.h"
#include "subtitles/subtitle_loader.h"

using librarytest::LibraryTest;
using studyexport::DialogueRow;

namespace {
// Builds a foreign line of an exact byte length. It holds no closing punctuation, so in the length
// cases below only the byte counts can end a paragraph.
std::string Text(std::size_t bytes, char c = 'w') { return std::string(bytes, c); }
}  // namespace

// Feeds rows straight to DialogueTextBytes, with no database or file involved. The expected
// strings fix the whole layout: a running number and a dot, the foreign lines joined by single
// spaces, then a second line with a three-space indent and the translations joined the same way.
TEST(DialogueText, ParagraphRules) {
  const std::string t70 = Text(70), t60 = Text(60), t81 = Text(81);
  struct Case {
    const char* what;
    std::vector<DialogueRow> rows;
    std::string expected;
  };
  // Some results are easy to misread. A stored "*" comes out as an apostrophe (Two*s? gives
  // Two's?). An 81-byte line does not close by itself: the 60-byte line still joins it, and "z."
  // then opens paragraph 2. "tmpchntxt" counts as an empty translation, so two of them leave the
  // three-space indent plus one joining space. An empty foreign line adds no extra space, yet its
  // translation 乙 is kept.
  const Case cases[] = {
      {"full stop and question mark close", {{"One.\n", "一。\n"}, {"Two*s?", "二？"}},
       "1.One.\n   一。\n2.Two's?\n   二？\n"},
      {"three short lines, one paragraph", {{"a", "甲"}, {"b", "乙"}, {"c.", "丙"}}, "1.a b c.\n   甲 乙 丙\n"},
      {"a 60-byte line after more than 80", {{t81, "x"}, {t60, "y"}, {"z.", "z"}},
       "1." + t81 + " " + t60 + "\n   x y\n2.z.\n   z\n"},
      {"two 70-byte lines exceed 130", {{t70, "x"}, {t70, "y"}}, "1." + t70 + " " + t70 + "\n   x y\n"},
      {"last lines without punctuation still written", {{"End.", "完"}, {"(Applause)", "（掌声）"}},
       "1.End.\n   完\n2.(Applause)\n   （掌声）\n"},
      {"no translation", {{"a", "tmpchntxt"}, {"b\"", "tmpchntxt"}}, "1.a b\"\n    \n"},
      {"an empty foreign line never closes", {{"a", "甲"}, {"\n", "乙"}, {"b!", "丙"}}, "1.a b!\n   甲 乙 丙\n"},
      {"no rows", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(studyexport::DialogueTextBytes(c.rows), c.expected) << c.what;

  // 65 paragraphs: the asterisk block after the 30th and the 60th only.
  std::vector<DialogueRow> rows(65, DialogueRow{"S.", "句"});
  const std::string stars = Text(64, '*');
  const std::string text = studyexport::DialogueTextBytes(rows);
  const std::string block = stars + "\n" + studyexport::kPromotionLine + "\n" + stars + "\n";
  // The search string spans the end of paragraph 30, the block and the start of 31, so it also
  // proves that nothing else stands between them.
  EXPECT_NE(text.find("30.S.\n   句\n" + block + "31.S."), std::string::npos);
  EXPECT_NE(text.find("60.S.\n   句\n" + block + "61.S."), std::string::npos);
  // The search starts at paragraph 61 to skip the two blocks already found. It relies on the check
  // before it: if "61.S." were absent, the start would be npos and this line would pass without
  // testing anything.
  EXPECT_EQ(text.find(block, text.find("61.S.")), std::string::npos);
}

namespace {
// A course database with (start ms, foreign, Chinese) rows.
void MakeCourse(const std::string& path, const std::vector<std::tuple<int, std::string, std::string>>& rows) {
  // The folder comes first because callers pass paths in subfolders that do not exist yet, such as
  // Course/Unit/. The ASSERTs here leave only this helper; the calling test records the failure
  // but runs on.
  platform::MakeDirectories(platform::FolderOf(path));
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db && db->ExecScript("create table tablename (linecnt integer, starttime text, endtime text, "
                                   "fgntxt text, chntxt text);"));
  // Line numbers start at 1, times are stored as text and each line lasts 900 ms: the first row of
  // kLecture becomes 1, "5", "905". A failed insert makes the callback return false.
  int n = 0;
  ASSERT_TRUE(db->Transaction([&] {
    for (const auto& [start, f, c] : rows)
      if (!db->Exec("insert into tablename values (?, ?, ?, ?, ?);",
                    {static_cast<long long>(++n), std::to_string(start), std::to_string(start + 900), f, c}))
        return false;
    return true;
  }));
}

// The start times probe the time format: 5 ms needs zero padding, 83456 ms is 1 min 23.456 s, and
// 3723004 ms is 62 min 3.004 s, past the hour. The rows also mix a stored "*" apostrophe and a
// text without a line break.
const std::vector<std::tuple<int, std::string, std::string>> kLecture = {
    {5, "It*s five.\n", "五"}, {83456, "No line break here", "没有换行"}, {3723004, "Past the hour.\n", "一小时后"}};
}  // namespace

TEST(LrcExport, BytesReadBackByFfmpegAndOurReader) {
  const std::string dir = qmtest::MakeTempDir("lrc");
  MakeCourse(dir + "talk.script", kLecture);
  ASSERT_EQ(studyexport::ExportLrc(dir + "talk.script", dir + "talk.lrc"), studyexport::ExportResult::Written);
  const std::string bytes = qmtest::ReadFile(dir + "talk.lrc");
  // The promotion line takes time zero, ahead of the course lines, and the translations are left
  // out. Each text ends in exactly one line break, whether or not the course stored one. Minutes
  // run on past 59, hence 62:03.004.
  EXPECT_EQ(bytes, std::string("[00:00.000]") + studyexport::kPromotionLine +
                         "\n[00:00.005]It's five.\n[01:23.456]No line break here\n[62:03.004]Past the hour.\n");
  EXPECT_EQ(studyexport::FormatLrcTime(" 83456 "), "[01:23.456]");

  // ffmpeg's own LRC reader finds the same cue times.
  QProcess ff;
  // Converts the export to SRT on standard output, so the cue times can be compared as text
  // without another file.
  ff.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(dir + "talk.lrc"), "-f", "srt", "-"});
  ASSERT_TRUE(ff.waitForFinished(30000));
  const std::string srt = ff.readAllStandardOutput().toStdString();
  EXPECT_EQ(ff.readAllStandardError().toStdString().find("Invalid UTF-8"), std::string::npos);
  // SRT writes hours, so 62:03.004 must come back as 01:02:03,004. The arrow ties each match to a
  // cue's start; end times are not compared.
  for (const char* t : {"00:00:00,005 -->", "00:01:23,456 -->", "01:02:03,004 -->"})
    EXPECT_NE(srt.find(t), std::string::npos) << t << "\n" << srt;
  EXPECT_NE(srt.find("It's five."), std::string::npos);

  // And so does ours, line for line.
  qmtest::ResetApp();
  subtitles::InstallLesson(subtitles::LoadLrcEnglish(platform::DecodeTextFile(bytes)), "talk.lrc");
  // Must be fatal: the comparison below steps back three elements from the end of starts, which
  // would be out of range with fewer lines.
  ASSERT_GE(theApp.m_nLineCount, 3);
  std::vector<int> starts;
  for (int i = 0; i < theApp.m_nLineCount; ++i) starts.push_back(theApp.m_aLines[static_cast<std::size_t>(i)].starttime);
  // Compares the last three starts because the file opens with the promotion line, which may be
  // read as a line of its own.
  EXPECT_EQ(std::vector<int>(starts.end() - 3, starts.end()), (std::vector<int>{5, 83456, 3723004}));

  // No rows: no file; no database: a failure, no file.
  MakeCourse(dir + "empty.script", {});
  EXPECT_EQ(studyexport::ExportLrc(dir + "empty.script", dir + "empty.lrc"), studyexport::ExportResult::NoRows);
  EXPECT_FALSE(platform::FileExists(dir + "empty.lrc"));
  EXPECT_EQ(studyexport::ExportLrc(dir + "none.script", dir + "none.lrc"), studyexport::ExportResult::OpenFailed);
}

// The exports a learner opens with other programs are UTF-8 with LF line ends, whatever line
// ends the course stored; read back, they and an earlier export's GB18030 with CR LF give the
// same lines.
TEST(StudyExports, WrittenAsUtf8WithLfAndReadBackInEitherForm) {
  const std::string dir = qmtest::MakeTempDir("utf8export");
  // The rows mix CR LF, LF and no line end at all. The curly quotes and the Chinese have different
  // bytes in UTF-8 and GB18030, so a wrong decoding would show.
  MakeCourse(dir + "talk.script", {{1000, "Coffee with milk.\r\n", "加奶的咖啡\r\n"},
                                   {2500, "She said \xE2\x80\x9Chi\xE2\x80\x9D.\n", "她说“你好”。"}});
  struct Case {
    const char* name;
    std::string file;
    std::function<studyexport::ExportResult()> run;
    std::function<std::string(const std::string& bytes)> read;  // what a reader takes from the file
  } cases[] = {
      {"LRC", dir + "talk.lrc", [&] { return studyexport::ExportLrc(dir + "talk.script", dir + "talk.lrc"); },
       [](const std::string& bytes) {
         // The lesson is installed into theApp and this reader runs twice per export, so the state
         // is reset before each reading. Start times go into the result next to the texts, so a
         // shifted time fails the comparison as well.
         qmtest::ResetApp();
         subtitles::InstallLesson(subtitles::LoadLrcEnglish(platform::DecodeTextFile(bytes)), "talk.lrc");
         std::string lines;
         for (int i = 0; i < theApp.m_nLineCount; ++i)
           lines += std::to_string(theApp.m_aLines[static_cast<std::size_t>(i)].starttime) + " " +
                    theApp.m_arrForeignLines[static_cast<std::size_t>(i)] + "|";
         return lines;
       }},
      {"dialogue text", dir + "talk.txt",
       [&] { return studyexport::ExportDialogueText(dir + "talk.script", dir + "talk.txt"); },
       [](const std::string& bytes) { return platform::ReplaceAll(platform::DecodeTextFile(bytes), "\r\n", "\n"); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.run(), studyexport::ExportResult::Written) << c.name;
    const std::string bytes = qmtest::ReadFile(c.file);
    EXPECT_TRUE(platform::IsValidUtf8(bytes)) << c.name;
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << c.name;
    const std::string read = c.read(bytes);
    EXPECT_NE(read.find("Coffee with milk."), std::string::npos) << c.name << ": " << read;
    // Imitates the earlier form from the new bytes: line ends become CR LF first, then the text is
    // re-encoded. Reading it must give the same string as the UTF-8 file.
    EXPECT_EQ(c.read(platform::Utf8ToGb18030(platform::ReplaceAll(bytes, "\n", "\r\n"))), read) << c.name;
  }
}

// An export onto a full disk fails and says so, and the earlier export stays whole.
TEST(StudyExports, AFullDiskKeepsTheEarlierExport) {
  const std::string dir = qmtest::MakeTempDir("fullexport");
  std::vector<std::tuple<int, std::string, std::string>> rows;
  // Enough rows to outgrow the 64 KB disk. In the LRC a row takes about 40 bytes (an 11-byte time
  // stamp, some 28 bytes of text and a line break), so 2000 rows need roughly 80 KB. The dialogue
  // text is larger still, with its numbers and translations.
  for (int i = 0; i < 2000; ++i) rows.emplace_back(i * 1000, "Line number " + std::to_string(i) + " of the talk.\n", "第几行\n");
  MakeCourse(dir + "talk.script", rows);
  qmtest::FullDisk disk(64 * 1024);
  const std::string text = disk.Folder() + "talk.txt", lrc = disk.Folder() + "talk.lrc";
  qmtest::WriteFile(text, "the earlier text");
  qmtest::WriteFile(lrc, "the earlier lrc");
  studyexport::ExportResult textResult{}, lrcResult{};
  // The results are carried out of the callback and compared afterwards, together with the files
  // on the disk.
  ASSERT_TRUE(disk.Within([&] {
    textResult = studyexport::ExportDialogueText(dir + "talk.script", text);
    lrcResult = studyexport::ExportLrc(dir + "talk.script", lrc);
  }));
  EXPECT_EQ(textResult, studyexport::ExportResult::WriteFailed);
  EXPECT_EQ(lrcResult, studyexport::ExportResult::WriteFailed);
  EXPECT_EQ(qmtest::ReadFile(text), "the earlier text");
  EXPECT_EQ(qmtest::ReadFile(lrc), "the earlier lrc");
  // Just the two earlier exports remain, so a failed export leaves no partial or temporary file
  // behind.
  EXPECT_EQ(platform::ListDirectory(disk.Folder()).size(), 2u);
}

namespace {
// Records the paths the program asks the shell to open instead of opening them, so a test can
// count how often a folder is shown.
class ExportCommandTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    platform::SetShellOpenHook([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to be removed before the fixture goes away.
    platform::SetShellOpenHook({});
    LibraryTest::TearDown();
  }
  // Path in the text export folder. The LRC files of local play folders are looked up here too,
  // while catalogue LRC files go to m_strLrcExportDir.
  std::string Exported(const std::string& name) { return theApp.m_strTxtExportDir + "/" + name; }
  std::vector<std::string> opened;
};
}  // namespace

TEST_F(ExportCommandTest, SelectedPlayFolderExportsEveryCourseBelowItAndOpensTheFolderOnce) {
  MakeCourse(home + "Course/one.script", kLecture);
  // This course lies one folder deeper, so its export shows that the command descends into
  // subfolders. The output is flat: two.txt lands directly in the export folder, without Unit.
  MakeCourse(home + "Course/Unit/two.script", {{1000, "Two.\n", "二"}});
  qmtest::WriteFile(home + "Course/one.mp4", "m");
  qmtest::WriteFile(home + "Course/Unit/two.mp3", "m");
  qmtest::WriteFile(home + "Course/Unit/bare.mp4", "m");  // no database
  theApp.SaveKeyRecord(theApp.m_strPlaylistTable, "Course", home + "Course");
  frame->RefreshLocalPlaylist();
  QTreeWidgetItem* course = tree->FindItemByText(tree->FirstVisible(), "Course");
  ASSERT_NE(course, nullptr);
  // Lists the folder's content under its item before the item is selected. Only the folder is
  // selected, not the files in it.
  tree->FillFolderLevel(0, home + "Course", course);
  course->setExpanded(true);
  course->setSelected(true);

  pane->OnCommand(ID_EXPORT_LOCAL_TEXT);
  EXPECT_EQ(opened, std::vector<std::string>{theApp.m_strTxtExportDir});
  EXPECT_EQ(qmtest::ReadFile(Exported("two.txt")), "1.Two.\n   二\n");
  EXPECT_TRUE(platform::FileExists(Exported("one.txt")));
  EXPECT_FALSE(platform::FileExists(Exported("bare.txt")));

  pane->OnCommand(ID_EXPORT_LOCAL_LRC);
  // The list still holds the entry of the text export, so 2 means this command opened the folder
  // once more.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_TRUE(platform::FileExists(Exported("one.lrc")));

  // A file that cannot be written is reported and the others are still written.
  std::filesystem::remove(Exported("two.txt"));
  // A directory takes the place of one.txt, which makes writing a file of that name fail. two.txt
  // was deleted beforehand, so finding it again proves that this run wrote it.
  std::filesystem::create_directory(Exported("one.txt.d"));
  std::filesystem::remove(Exported("one.txt"));
  std::filesystem::rename(Exported("one.txt.d"), Exported("one.txt"));
  pane->OnCommand(ID_EXPORT_LOCAL_TEXT);
  EXPECT_EQ(theApp.m_strMsgText, "写入文件[" + Exported("one.txt") + "]失败！");
  EXPECT_TRUE(platform::FileExists(Exported("two.txt")));

  // Nothing with a database selected: the notice, and the folder is not opened.
  course->setSelected(false);
  // Drops the openings of the three exports above, so that an empty list speaks for the next
  // command alone.
  opened.clear();
  pane->OnCommand(ID_EXPORT_LOCAL_TEXT);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(theApp.m_strMsgText, "没有发现任何Script字幕文件，不能导出对白文本！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
}

TEST_F(ExportCommandTest, CatalogueItemsExportTheirSharedCourseDatabase) {
  // The database is talk.script while the item names talk-480p.mp4: the size suffix is dropped to
  // find the course, but the exported file keeps the media's full name.
  MakeCourse(theApp.m_strPlaylistDir + "talk.script", {{1000, "Hello.\n", "你好"}});
  tree->InsertItem("[1][Talk][E][talk-480p.mp4][c]", 2)->setSelected(true);
  // No course database exists for this item or the next one. They are selected along with the good
  // one to show that the missing database is reported while the first talk is still exported.
  tree->InsertItem("[2][Gone][E][gone.mp4][c]", 2)->setSelected(true);
  tree->InsertItem("[3][No media][E][x.avi][c]", 2)->setSelected(true);

  pane->OnCommand(ID_EXPORT_TALK_LRC);
  EXPECT_EQ(opened, std::vector<std::string>{theApp.m_strLrcExportDir});
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strLrcExportDir + "/talk-480p.lrc"),
            std::string("[00:00.000]") + studyexport::kPromotionLine + "\n[00:01.000]Hello.\n");
  EXPECT_EQ(theApp.m_strMsgText, "字幕文件不存在！");
  pane->OnCommand(ID_EXPORT_TALK_TEXT);
  EXPECT_EQ(qmtest::ReadFile(Exported("talk-480p.txt")), "1.Hello.\n   你好\n");
}

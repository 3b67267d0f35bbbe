// Opening a lesson never holds the window: a lesson on a slow medium (one in log mode too) is
// read off the window's thread while the window says so, a second open replaces the first, an
// oversized log refuses the lesson and stays as it was, and what the learner does meanwhile (a
// tab change, "双语视图") acts on the lesson once it is open.
#include <QAbstractButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/slow_medium.h"
#include "common/ui_gaps.h"
#include "core/command_ids.h"
#include "hub_support.h"
#include "platform/database.h"
#include "platform/ribbon.h"
#include "platform/statusbar.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/lesson_open.h"
#include "subtitles/quillmereview.h"
#include "subtitles/subtitle_loader.h"

using hubtest::HubTest;
using namespace std::chrono_literals;

namespace {

constexpr int kPageSize = 1024;

// A course database of `lines` lines in pages of kPageSize bytes; with `inLog`, left in log
// (WAL) mode by another program, every row still in its log.
void MakeLesson(const std::string& path, int lines, const std::string& word, bool inLog) {
  platform::RemoveFile(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = "PRAGMA page_size=" + std::to_string(kPageSize) + ";";
  if (inLog) sql += "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;";
  sql += "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos, chntxtlen, fgntxt,"
         " chntxt);"
         "insert into tablename select x, x * 1000, x * 1000 + 900, 0, 0, 0, 0, '" +
         word + " line ' || x || ' ' || hex(randomblob(24)) || char(10), '第' || x || '句' from"
         " (with recursive n(x) as (select 1 union all select x + 1 from n limit " +
         std::to_string(lines) + ") select x from n);";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Closed without taking the log in: it stays beside the file, as a program killed leaves it.
  if (inLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  if (inLog) ASSERT_GT(platform::WriteAheadLogSize(path), 0u);
}

std::uint64_t Pages(const std::string& path) {
  return (platform::FileSize(path).value_or(0) + platform::WriteAheadLogSize(path)) / kPageSize;
}

class LessonOpen : public HubTest {
 protected:
  void TearDown() override {
    qmtest::WaitForLessonOpen(120000);
    qmtest::WaitForWrites(120000);
    medium.reset();
    HubTest::TearDown();
  }
  // The learner's double click on a lesson of a play folder: the local playlist plays it, and
  // the frame's timer 2300 (its step taken here) begins opening its lesson at once.
  void PlayFromFolder(const std::string& media) {
    theApp.m_arrLocalPlaylist = {media};
    theApp.m_nLocalPlayIndex = 0;
    frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
    ASSERT_TRUE(frame->IsTimerRunning(2300));
    frame->OnOpenMediaTick();
  }
  CQuillmereView* Reader() { return qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER)); }
  std::string ReaderText() { return Reader()->TextControl()->toPlainText().toStdString(); }
  void SelectTab(const char* name) {
    platform::RibbonBar* r = frame->m_wndRibbonBar;
    for (int i = 0; i < r->GetCategoryCount(); ++i)
      if (r->GetCategoryName(i) == name) return r->TabBar()->setCurrentIndex(i);
    FAIL() << name;
  }
  std::unique_ptr<qmtest::SlowMedium> medium;
};

}  // namespace

// On a slow medium (a stick that takes 20 ms a read) the window's timer keeps running while a
// lesson is read, for far less than the read takes: the reader says the lesson is opening,
// and the media starts once its lines are in. A lesson another program left in log mode has
// its log taken in on the write worker first: its lines show, and no log is left to read again.
TEST_F(LessonOpen, OnASlowMediumTheWindowKeepsRunning) {
  const auto read = 20ms * qmtest::TimeScale();
  // The web engine's start after the first play holds the window by itself: not measured here.
  frame->m_bWebEngineStarting = true;
  for (const bool inLog : {false, true}) {
    SCOPED_TRACE(inLog ? "in log mode" : "a course database");
    const std::string media = Media(inLog ? "logged.mp4" : "talk.mp4");
    const std::string script = platform::ReplaceExtension(media, ".script");
    MakeLesson(script, 1500, "Slow", inLog);
    if (HasFatalFailure()) return;
    const auto pages = Pages(script);
    ASSERT_GT(pages, 100u);
    theApp.m_strLanguageCode = "0000";
    player.calls.clear();
    // The lessons' folder: the program's own files (the play history) are not the lesson's.
    medium = std::make_unique<qmtest::SlowMedium>(home + "Media/",
                                                  qmtest::MediumDelays{.read = read, .write = 1ms, .sync = 50ms});
    qmtest::UiGaps gaps;
    PlayFromFolder(media);
    ASSERT_TRUE(subtitles::LessonOpening());
    EXPECT_EQ(ReaderText(), subtitles::kOpeningLessonText);
    ASSERT_TRUE(qmtest::WaitForLessonOpen(120000));
    qmtest::WaitForWrites(120000);
    const auto longest = gaps.Longest();
    medium.reset();
    // A read on the window's thread would hold it for every page.
    EXPECT_LT(longest, read * pages / 2) << pages << " pages";
    ASSERT_EQ(theApp.m_nLineCount, 1500);
    EXPECT_EQ(theApp.m_arrForeignLines[0].rfind("Slow line 1 ", 0), 0u) << theApp.m_arrForeignLines[0];
    EXPECT_NE(ReaderText().find("Slow line 1500"), std::string::npos);
    EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(media)));
    EXPECT_EQ(platform::WriteAheadLogSize(script), 0u);
  }
}

// A second lesson opened while the first is read replaces it: the first's lines never show,
// its media never opens.
TEST_F(LessonOpen, ASecondOpenReplacesTheFirst) {
  const std::string first = Media("first.mp4"), second = Media("second.mp4");
  MakeLesson(platform::ReplaceExtension(first, ".script"), 800, "First", false);
  MakeLesson(platform::ReplaceExtension(second, ".script"), 20, "Second", false);
  if (HasFatalFailure()) return;
  theApp.m_strLanguageCode = "0000";
  bool firstShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    firstShown = firstShown || ReaderText().find("First line") != std::string::npos ||
                 (!theApp.m_arrForeignLines.empty() && theApp.m_arrForeignLines[0].rfind("First", 0) == 0);
  });
  watch.start(5);
  medium = std::make_unique<qmtest::SlowMedium>(home + "Media/", qmtest::MediumDelays{.read = 10ms * qmtest::TimeScale()});
  PlayFromFolder(first);
  ASSERT_TRUE(subtitles::LessonOpening());
  qmtest::ProcessEvents(50);  // the first read under way
  PlayFromFolder(second);
  ASSERT_TRUE(qmtest::WaitForLessonOpen(120000));
  // The first read is cancelled or dropped; whatever of it was under way has ended by now.
  qmtest::ProcessEvents(100);
  EXPECT_FALSE(firstShown);
  EXPECT_EQ(theApp.m_nLineCount, 20);
  EXPECT_NE(ReaderText().find("Second line 20"), std::string::npos);
  EXPECT_EQ(theApp.m_strDataFile, platform::ReplaceExtension(second, ".script"));
  EXPECT_FALSE(player.Called("OpenFile " + theApp.ToUtf8Path(first)));
  EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(second)));
}

// A log larger than any lesson needs is not read through: the lesson is refused at once, as a
// media without subtitles, and the log stays beside it as it was.
TEST_F(LessonOpen, AnOversizedLogRefusesTheLessonAndStaysAsItWas) {
  const std::string media = Media("huge.mp4");
  const std::string script = platform::ReplaceExtension(media, ".script");
  MakeLesson(script, 3, "Huge", true);
  if (HasFatalFailure()) return;
  // Sparse: a size no lesson needs, without the disk it would take.
  ASSERT_EQ(::truncate((script + "-wal").c_str(), static_cast<off_t>(subtitles::kMaxLessonLogBytes + kPageSize)), 0);
  const std::string log = qmtest::ReadFile(script + "-wal").substr(0, 4096);
  theApp.m_strLanguageCode = "0000";
  qmtest::SaidWatch said;
  PlayFromFolder(media);
  ASSERT_TRUE(qmtest::RunUntil([&] { return player.Called("OpenFile " + theApp.ToUtf8Path(media)); }, 10000));
  EXPECT_TRUE(said.WaitFor(subtitles::kLessonLogTooLargeText));
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  EXPECT_EQ(ReaderText(), subtitles::kNoSubtitleText);
  EXPECT_EQ(platform::WriteAheadLogSize(script), subtitles::kMaxLessonLogBytes + kPageSize);
  EXPECT_EQ(qmtest::ReadFile(script + "-wal").substr(0, 4096), log);
}

// The learner double-clicks a lesson, then "播放列表", then "主页", while it opens: its lines
// still being read, or its media opened and not yet at its first picture. The tab change's
// pause acts on the lesson once it is open, by the tab the learner ended on: back on "主页"
// it plays; left on "播放列表" it is paused, as a change of tab pauses a lesson that plays.
TEST_F(LessonOpen, TabsClickedWhileALessonOpensActOnItOnceOpen) {
  enum When { WhileRead, BeforeFirstPicture };
  const struct Case {
    const char* what;
    When when;
    std::vector<const char*> tabs;
    const char* state;
    const char* shown;
  } cases[] = {
      {"read, back home", WhileRead, {CMainFrame::kTabPlaylist, CMainFrame::kTabHome}, "OnPlay", "播放中"},
      {"first picture, back home", BeforeFirstPicture, {CMainFrame::kTabPlaylist, CMainFrame::kTabHome}, "OnPlay", "播放中"},
      {"read, left on the playlist", WhileRead, {CMainFrame::kTabPlaylist}, "OnPause", "暂停"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectTab(CMainFrame::kTabHome);
    LoadCourse("before", "insert into tablename values (1, 0, 900, 0, 0, 0, 0, 'Before line one', '一');");
    // The lesson before plays.
    theApp.m_strPlayState = "OnPlay";
    player.state = 3;
    player.time = 0;
    const std::string media = Media("talk.mp4");
    MakeLesson(platform::ReplaceExtension(media, ".script"), 50, "Talk", false);
    if (HasFatalFailure()) return;
    player.calls.clear();
    PlayFromFolder(media);
    if (c.when == WhileRead) {
      ASSERT_TRUE(subtitles::LessonOpening());
    } else {
      ASSERT_TRUE(qmtest::RunUntil([&] { return !subtitles::LessonOpening() && frame->IsTimerRunning(600); }, 10000));
    }
    for (const char* tab : c.tabs) SelectTab(tab);
    ASSERT_TRUE(qmtest::WaitForLessonOpen());
    // The engine's first picture.
    player.time = 500;
    ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->LessonStarting() && !frame->IsTimerRunning(610); }, 10000));
    EXPECT_EQ(theApp.m_strPlayState, c.state);
    EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), c.shown);
    EXPECT_EQ(player.state, std::string(c.state) == "OnPlay" ? 3 : 4);
    EXPECT_EQ(theApp.m_nLineCount, 50);
  }
}

// "双语视图" takes the click that reaches it before the ribbon's states are brought up to date
// (the lesson's lines have just arrived), and a click while a lesson opens shows its lines
// there once they arrive.
TEST_F(LessonOpen, TheBilingualElementTakesEveryClick) {
  frame->show();
  auto* button = qobject_cast<QAbstractButton*>(frame->m_wndRibbonBar->ElementWidget(ID_BILINGUAL_VIEW));
  ASSERT_NE(button, nullptr);
  frame->UpdateCommandUI();
  ASSERT_FALSE(button->isEnabled());  // no lesson yet
  auto bilingualShown = [&] { return qobject_cast<CDoubleLangFormView*>(frame->ClientView()) != nullptr; };

  // The lines arrive, and the click comes before the update their arrival asked for.
  theApp.m_strLanguageCode = "0000";
  const std::string first = home + "Media/first.srt";
  qmtest::WriteFile(first, "1\n00:00:01,000 --> 00:00:02,000\nThe first lesson\n\n");
  theApp.m_strDataFile = first;
  subtitles::LoadSubtitlesIntoLineTable(first);
  frame->RequestCommandUIUpdate();
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  EXPECT_TRUE(bilingualShown());
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  ASSERT_FALSE(bilingualShown());

  // While the next lesson opens.
  const std::string second = home + "Media/second.srt";
  qmtest::WriteFile(second, "1\n00:00:01,000 --> 00:00:02,000\nThe second lesson\n\n");
  theApp.m_strDataFile = second;
  frame->LoadCurrentSubtitles();
  ASSERT_TRUE(subtitles::LessonOpening());
  frame->UpdateCommandUI();
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  EXPECT_TRUE(bilingualShown());
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->ClientView());
  ASSERT_NE(bilingual, nullptr);
  EXPECT_TRUE(bilingual->TextControl()->toPlainText().startsWith("1.The second lesson"))
      << bilingual->TextControl()->toPlainText().toStdString();
}

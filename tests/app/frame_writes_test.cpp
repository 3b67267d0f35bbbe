// Writes into the learner's files on a slow medium (a slow stick: 20 ms a write, a second a
// sync, times the time scale), each kind started by the learner's own step: the window's timer
// keeps running all the while, the frame says the write is under way, its end is said, and a
// second write queued behind the first lands after it.
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/mycaptionbar.h"
#include "common/fault_support.h"
#include "common/slow_medium.h"
#include "common/ui_gaps.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/wordmanagementview.h"
#include "net/package_store.h"
#include "net/updatedlg.h"
#include "hub_support.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/write_queue.h"
#include "platform/shell.h"
#include "practice/exercise_fixture.h"
#include "practice/exercisedlg.h"
#include "subtitles/course_copy.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

using hubtest::HubTest;
using namespace std::chrono_literals;

namespace {

// The slow medium's sync: one such wait on the UI thread is a hold the learner sees.
std::chrono::milliseconds SyncDelay() { return 1000ms * qmtest::TimeScale(); }

qmtest::MediumDelays SlowStick() { return {.read = 0us, .write = 20ms, .sync = SyncDelay()}; }

using qmtest::UiGaps;

class FrameWrites : public HubTest {
 public:
  using HubTest::frame;
  using HubTest::home;
  // A two-line lesson loaded as the data file.
  std::string LoadLesson() {
    return LoadCourse("talk", "insert into tablename values (1, 12000, 13000, 0, 3, 0, 1, 'One', '一'),"
                              " (2, 14000, 15000, 0, 3, 0, 1, 'Two', '二');");
  }
  // What the program said since the step began (said.Clear()).
  qmtest::SaidWatch said;
  // Runs the event loop until every write has reported; what was said meanwhile, in turn.
  std::vector<std::string> MessagesUntilWritten() { return MessagesUntil([] { return !theApp.WritesPending(); }); }
  std::vector<std::string> MessagesUntil(const std::function<bool()>& done) {
    EXPECT_TRUE(qmtest::RunUntil(done, 60000));
    return said.Said();
  }
  std::string Caption() const { return frame->m_wndCaptionBar->Text().toStdString(); }
  bool IsCaptionBarVisibleWith() const { return frame->IsCaptionBarVisible() && !Caption().empty(); }
  // The English new-word book, made afresh with its table.
  std::string MakeBook() {
    theApp.m_strLatinText = "true";
    platform::RemoveFile(theApp.m_strEngWordBook);
    qmtest::MakeDatabase(theApp.m_strEngWordBook, "create table tablename (stroriginalword text unique);");
    return theApp.m_strEngWordBook;
  }
  // The vocabulary manager, made at its first use.
  CWordManagementView& WordView() {
    if (!wordView) wordView = std::make_unique<CWordManagementView>();
    return *wordView;
  }
  // The practice database as shipped, and a word exercise of one question to hand in.
  std::string MakeExercise() {
    platform::RemoveFile(theApp.m_strExerciseDb);
    qmtest::MakeDatabase(theApp.m_strExerciseDb,
                         qmtest::ReadFile(std::string(QM_SOURCE_DIR) + "/data/sql/ClissifiedWord.sql"));
    exercise = std::make_unique<CExerciseDlg>();
    exercise->SetPlayer(std::make_unique<exercisetest::ScriptedPracticePlayer>());
    exercise->m_questions = {{"word", " a (      ) line", " 一行", 1000, 1500}};
    exercise->m_strAnswers = {"word"};
    exercise->StartExercise();
    return theApp.m_strExerciseDb;
  }
  void HandIn(const std::string& media) {
    theApp.m_strMediaName = media;
    exercise->OnHandIn();
  }
  void TearDown() override {
    platform::SetFileChooserHook({});
    wordView.reset();
    exercise.reset();
    qmtest::WaitForWrites();
    medium.reset();
    HubTest::TearDown();
  }
  std::unique_ptr<CWordManagementView> wordView;
  std::unique_ptr<CExerciseDlg> exercise;
  std::unique_ptr<qmtest::SlowMedium> medium;
};

// A query's rows as text: the cells of a row joined by ' ', rows by ','.
std::string Rows(const std::string& path, const std::string& sql) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  auto t = db ? db->Query(sql) : std::nullopt;
  std::string out;
  for (std::size_t i = 0; t && i < t->RowCount(); ++i)
    for (std::size_t c = 0; c < t->ColumnCount(); ++c) out += (c ? " " : i ? "," : "") + t->Text(i, c);
  return out;
}

// What each kind's file holds, in the order it went in: a lesson's first start time, a book's words, the store's packages
// (key and bytes), the exercise history's rows (key and media).
std::string FirstStart(const std::string& path) {
  return Rows(path, "select starttime from tablename order by rowid limit 1;");
}
std::string BookWords(const std::string& path) {
  return Rows(path, "select stroriginalword from tablename order by rowid;");
}
std::string StoredPackages(const std::string& path) {
  return Rows(path, "select strkeyword, DATA from tablename order by rowid;");
}
std::string HistoryRows(const std::string& path) {
  return Rows(path, "select linecnt, strvedioname from EXERCISEHISTORY order by rowid;");
}

}  // namespace

TEST_F(FrameWrites, EachKindRunsOffTheWindowSaysItIsUnderWayAndEndsInOrder) {
  struct Kind {
    const char* name;
    // Makes the files it writes (the medium still fast); gives the file.
    std::function<std::string(FrameWrites&)> make;
    // The learner's step; called twice, with 0 and 1.
    std::function<void(FrameWrites&, int)> start;
    const char* underWay;
    std::vector<std::string> messages;
    // What the file holds once both have run.
    std::function<std::string(const std::string& file)> holds;
    std::string expected;
  };
  const std::vector<Kind> kinds = {
      {"the offset save", [](FrameWrites& t) { return t.LoadLesson(); },
       [](FrameWrites& t, int i) {
         theApp.m_nSubtitleOffset = i == 0 ? -600 : -800;
         t.frame->OnSaveScriptChange();
       },
       subtitles::kSavingOffsetText, {"成功更新字幕文件。", "成功更新字幕文件。"}, FirstStart, "11200"},
      {"the book's save", [](FrameWrites& t) { return t.MakeBook(); },
       [](FrameWrites& t, int i) { t.frame->m_wndDetailWordPane->AddWord(i == 0 ? "apple" : "pear"); },
       CDetailWordPane::kSavingWordText, {"保存成功！", "保存成功！"}, BookWords, "apple,pear"},
      {"the book's import",
       [](FrameWrites& t) {
         qmtest::WriteFile(t.home + "in0.txt", "walk\nrun\n");
         qmtest::WriteFile(t.home + "in1.txt", "run\njump\n");
         return t.MakeBook();
       },
       [](FrameWrites& t, int i) {
         const std::string file = t.home + "in" + std::to_string(i) + ".txt";
         platform::SetFileChooserHook([file](const std::string&) { return file; });
         t.WordView().OnImportWord();
       },
       CWordManagementView::kImportingText, {"共导入了2个单词!", "共导入了1个单词!"}, BookWords, "walk,run,jump"},
      {"the exercise history", [](FrameWrites& t) { return t.MakeExercise(); },
       [](FrameWrites& t, int i) { t.HandIn("talk" + std::to_string(i) + ".mp4"); }, CExerciseDlg::kSavingHistoryText,
       {}, HistoryRows, "1 talk0.mp4,2 talk1.mp4"},
      {"the package store",
       [](FrameWrites&) {
         platform::RemoveFile(theApp.m_strSubtitleStore);
         qmtest::WriteFile(theApp.m_strTmpPackage, "first package");
         qmtest::WriteFile(BatchPackageFile(theApp.m_strTmpPackage), "second package");
         return theApp.m_strSubtitleStore;
       },
       [](FrameWrites& t, int i) {
         t.frame->m_wndDetailWordPane->SavePackageFileToStore(
             std::string(40, i == 0 ? 'a' : 'b'), i == 0 ? theApp.m_strTmpPackage : BatchPackageFile(theApp.m_strTmpPackage));
       },
       CDetailWordPane::kSavingStoreText, {}, StoredPackages,
       std::string(40, 'a') + " first package," + std::string(40, 'b') + " second package"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = kind.make(*this);
    said.Clear();
    // The lesson plays all the while: a write never changes whether it does.
    theApp.m_strPlayState = "OnPlay";
    player.state = 3;
    player.calls.clear();
    qmtest::SlowMedium medium(home, SlowStick());
    UiGaps gaps;
    kind.start(*this, 0);
    kind.start(*this, 1);
    EXPECT_EQ(theApp.WriteUnderWay(), kind.underWay);
    // The alert count-down, asleep without an alert, wakes with the write to say it.
    EXPECT_TRUE(frame->IsTimerRunning(2400));
    theApp.m_nAlertSeconds = 0;
    frame->OnAlertTick();
    EXPECT_TRUE(frame->IsCaptionBarVisible());
    EXPECT_EQ(Caption(), kind.underWay);
    EXPECT_EQ(MessagesUntilWritten(), kind.messages);
    EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
    EXPECT_FALSE(player.Called("Pause") || player.Called("EnginePause") || player.Called("Stop"));
    EXPECT_GT(medium.Syncs(), 0);
    // Far less than the syncs each write waits for, which a write on the UI thread would hold
    // it for.
    EXPECT_LT(gaps.Longest(), SyncDelay());
    EXPECT_EQ(kind.holds(file), kind.expected);
    // Done: the frame says nothing more of it once the message has had its time.
    theApp.m_nAlertSeconds = 0;
    frame->OnAlertTick();
    EXPECT_FALSE(frame->IsCaptionBarVisible());
    EXPECT_FALSE(frame->IsTimerRunning(2400));
  }
}

// An engine whose stop waits for the read it is in, which a slow medium serves only after the
// save's sync: a stop while the save runs holds the window that long.
struct EngineOnTheMedium : hubtest::ScriptedPlayer {
  void Stop() override {
    if (theApp.WritesPending()) std::this_thread::sleep_for(SyncDelay());
    ScriptedPlayer::Stop();
  }
};

// A close while a save runs on a slow medium leaves the window up, painting and saying what it
// waits for; the lesson pauses (its engine's stop would wait behind the save), and the window
// closes once the save, and one queued behind it meanwhile, have ended: the lesson holds the
// whole of both, with no journal left beside it, and the engine stops then.
TEST_F(FrameWrites, ACloseWaitsForTheWritesUnderWay) {
  const std::string script = LoadLesson();
  EngineOnTheMedium engine;
  engine.state = 3;
  frame->SetPlayer(&engine);
  frame->show();
  qmtest::SlowMedium medium(home, SlowStick());
  UiGaps gaps;
  theApp.m_nSubtitleOffset = -600;
  frame->OnSaveScriptChange();
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->IsClosingAfterWrites());
  EXPECT_EQ(Caption(), "正在保存字幕文件，请稍候……");
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"EnginePause"}));
  theApp.m_nAlertSeconds = 0;
  frame->OnAlertTick();
  EXPECT_EQ(Caption(), "正在保存字幕文件，请稍候……");
  theApp.m_nSubtitleOffset = -800;
  frame->OnSaveScriptChange();
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->isVisible(); }, 60000));
  EXPECT_FALSE(theApp.WritesPending());
  EXPECT_LT(gaps.Longest(), SyncDelay());
  EXPECT_EQ(FirstStart(script), "11200");
  EXPECT_FALSE(platform::PathExists(script + "-journal"));
  EXPECT_EQ(engine.calls.back(), "Stop");
  frame->SetPlayer(&player);
}

// A close during a save on a slow medium ends with the learner told what was not saved, in a
// message box while the window is still up: a second close cancels the save under way, which
// rolls back without a single sync of the medium (nothing of it reached the lesson) and drops
// the book's save queued behind it; a save that fails while the close waits (the lesson
// replaced meanwhile) is shown all the same. The window paints throughout.
TEST_F(FrameWrites, ACloseDuringASaveEndsTellingWhatWasNotSaved) {
  struct Case {
    const char* what;
    int closes;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"a second close", 2,
       {"已取消保存生词，修改没有保存！",
        platform::StoppedWriteText(platform::StopReason::Cancelled, "字幕文件")}},
      {"a save that fails meanwhile", 1, {subtitles::kLessonReplacedText}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = LoadCourse(
        "talk", "insert into tablename select x, x * 1000 + 11000, x * 1000 + 11900, 0, 4, 0, 1, 'Line ' || x, '行' from"
                " (with recursive n(x) as (select 1 union all select x + 1 from n limit 20000) select x from n);");
    MakeBook();
    const std::string other = home + "Media/other.script";
    platform::RemoveFile(other);
    qmtest::MakeDatabase(other, "create table tablename (linecnt, starttime, endtime);");
    const std::string lesson = qmtest::ReadFile(script);
    std::vector<std::string> told;
    bool toldWhileShown = true;
    platform::SetMessageBoxAnswerer([&](const std::string& text, const std::string&, int) {
      told.push_back(text);
      toldWhileShown = toldWhileShown && frame->isVisible();
      return platform::IDOK;
    });
    frame->show();
    qmtest::SlowMedium medium(home + "Media/", SlowStick());
    UiGaps gaps;
    // For the lesson to be replaced before its save runs, the worker is held until then.
    std::atomic<bool> release{c.closes == 2};
    theApp.Writes().Queue(script, "", [&release] { while (!release) std::this_thread::sleep_for(10ms); }, [] {});
    theApp.m_nSubtitleOffset = -600;
    frame->OnSaveScriptChange();
    frame->m_wndDetailWordPane->AddWord("apple");
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(Caption(), "正在保存字幕文件，请稍候……");
    if (c.closes == 2) {
      // Once the save writes: its statements run.
      ASSERT_TRUE(qmtest::RunUntil([&] { return medium.Writes() > 0; }, 60000));
      EXPECT_FALSE(frame->close());
      EXPECT_EQ(Caption(), CMainFrame::kCancellingWrites);
    } else {
      ASSERT_EQ(std::rename(other.c_str(), script.c_str()), 0);
      release = true;
    }
    const std::string held = qmtest::ReadFile(script);
    ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->isVisible(); }, 120000));
    EXPECT_LT(gaps.Longest(), SyncDelay());
    if (c.closes == 2) EXPECT_EQ(medium.Syncs(), 0);
    std::string text;
    for (const std::string& t : c.told) text += (text.empty() ? "" : "\n") + t;
    EXPECT_EQ(told, std::vector<std::string>{text});
    EXPECT_TRUE(toldWhileShown);
    EXPECT_EQ(qmtest::ReadFile(script), c.closes == 2 ? lesson : held);
    EXPECT_FALSE(platform::PathExists(script + "-journal"));
    platform::SetMessageBoxAnswerer({});
    qmtest::WaitForWrites();
  }
}

// The ends of two writes that report together (a word saved into the book, on the local
// disk, while the offset save on a slow medium ends) are each shown, in turn: the second waits
// until the first has had the bar for its turn.
TEST_F(FrameWrites, TheEndsOfWritesThatReportTogetherAreEachShownInTurn) {
  LoadLesson();
  MakeBook();
  qmtest::SlowMedium medium(home + "Media/", SlowStick());
  theApp.m_nSubtitleOffset = -600;
  frame->OnSaveScriptChange();
  frame->m_wndDetailWordPane->AddWord("apple");
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> shown;
  ASSERT_TRUE(qmtest::RunUntil(
      [&] {
        if (IsCaptionBarVisibleWith() && (shown.empty() || shown.back().first != Caption()))
          shown.emplace_back(Caption(), std::chrono::steady_clock::now());
        return !shown.empty() && shown.back().first == "保存成功！";
      },
      60000));
  std::vector<std::string> texts;
  for (const auto& s : shown)
    if (s.first != subtitles::kSavingOffsetText && s.first != CDetailWordPane::kSavingWordText) texts.push_back(s.first);
  EXPECT_EQ(texts, (std::vector<std::string>{"成功更新字幕文件。", "保存成功！"}));
  ASSERT_GE(shown.size(), 2u);
  EXPECT_GE(shown.back().second - shown[shown.size() - 2].second,
            std::chrono::seconds(CQuillmereApp::kEndOfWriteTurnSeconds) - std::chrono::milliseconds(100));
}

// A fetch that fills the package file again (here the store look-up of another media) starts
// only once the package saved from that file is in the store: behind a slow write, the save
// would otherwise take the other media's package, or none, for its key.
TEST_F(FrameWrites, AFetchRefillsThePackageFileOnlyOnceTheStoreHasSavedIt) {
  const std::string a(40, 'a'), b(40, 'b');
  platform::MakeDirectories(theApp.m_strSubtitleDir);
  qmtest::WriteFile(theApp.m_strTmpPackage, "b's package");
  ASSERT_TRUE(SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore).Save(b, theApp.m_strTmpPackage));
  qmtest::WriteFile(theApp.m_strTmpPackage, "a's package");
  LoadLesson();
  qmtest::SlowMedium medium(home, SlowStick());
  theApp.m_nSubtitleOffset = -600;
  frame->OnSaveScriptChange();  // the worker is busy with it for a while
  frame->m_wndDetailWordPane->SavePackageFileToStore(a, theApp.m_strTmpPackage);
  FetchJob job;
  job.media = Media("film.mp4");
  job.key = b;
  job.packageFile = theApp.m_strTmpPackage;
  job.target = theApp.ScriptPathForMedia(job.media);
  frame->m_dlgUpdate->StartStoreLookUp(job, theApp.m_strSubtitleDir, theApp.m_strSubtitleStore);
  ASSERT_TRUE(qmtest::WaitForWrites(60000));
  EXPECT_NE(StoredPackages(theApp.m_strSubtitleStore).find(a + " a's package"), std::string::npos)
      << StoredPackages(theApp.m_strSubtitleStore);
}

// A lesson opened while a save into it runs, or with a journal beside it that a save cut off
// left (its file already half changed), opens once the write worker is through with it: the
// rollback runs there, the window's timer keeps running, the frame says what it waits for, and
// the lesson opens with what its last complete save left. A journal larger than any lesson
// within the caps needs is set aside whole beside the lesson (a sparse one here: only its
// size counts) instead of being rolled back for minutes, and the learner is told.
TEST_F(FrameWrites, ALessonOpensOnceTheWorkerIsThroughWithIt) {
  struct Case {
    const char* what;
    std::function<void(FrameWrites&)> leave;
    const char* underWay;
    std::optional<int> firstStart;
    std::vector<std::string> told;
  };
  const auto killMidSave = [](FrameWrites& t, std::uint64_t journalSize) {
    ASSERT_TRUE(qmtest::KillMidSave(theApp.m_strDataFile, "update tablename set starttime = starttime + 5000;"));
    if (journalSize > 0) ASSERT_EQ(::truncate((theApp.m_strDataFile + "-journal").c_str(), journalSize), 0);
    t.medium = std::make_unique<qmtest::SlowMedium>(t.home, SlowStick());
  };
  const Case cases[] = {
      {"a journal a save cut off left", [&](FrameWrites& t) { killMidSave(t, 0); }, subtitles::kRestoringLessonText,
       12000, {}},
      {"a save under way",
       [](FrameWrites& t) {
         t.medium = std::make_unique<qmtest::SlowMedium>(t.home, SlowStick());
         theApp.m_nSubtitleOffset = -600;
         t.frame->OnSaveScriptChange();
       },
       subtitles::kSavingOffsetText, 11400, {"成功更新字幕文件。"}},
      {"a journal larger than any lesson's",
       [&](FrameWrites& t) { killMidSave(t, subtitles::kMaxLessonJournalBytes + 1); }, subtitles::kRestoringLessonText,
       std::nullopt, {platform::JournalSetAsideText("字幕文件", "talk.script-journal.aside")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = LoadCourse(
        "talk", "insert into tablename select x, x * 1000 + 11000, x * 1000 + 11900, 0, 4, 0, 1, 'Line', '行' from"
                " (with recursive n(x) as (select 1 union all select x + 1 from n limit 500) select x from n);");
    platform::RemoveFile(script + "-journal.aside");
    said.Clear();
    c.leave(*this);
    if (HasFatalFailure()) return;
    UiGaps gaps;
    theApp.m_strPlayStarted = "true";  // the lesson plays: a new open is no start-up's
    frame->PlayMediaWithScript(home + "Media/talk.mp4");
    EXPECT_EQ(theApp.WriteUnderWay(), c.underWay);
    EXPECT_EQ(MessagesUntil([] { return !theApp.WritesPending() && theApp.m_nLineCount == 500; }), c.told);
    EXPECT_LT(gaps.Longest(), SyncDelay());
    medium.reset();
    ASSERT_EQ(theApp.m_aLines.size(), 500u);
    if (c.firstStart) EXPECT_EQ(theApp.m_aLines[0].starttime, *c.firstStart);
    EXPECT_EQ(subtitles::SavedSubtitleOffset(script), 0);
    EXPECT_FALSE(platform::PathExists(script + "-journal"));
    if (!c.firstStart) EXPECT_EQ(platform::FileSize(script + "-journal.aside"), subtitles::kMaxLessonJournalBytes + 1);
    EXPECT_TRUE(player.Called("OpenFile " + theApp.ToUtf8Path(home + "Media/talk.mp4")));
  }
}

// A book left with the journal of an import a kill cut off is restored on the write worker as
// the frame starts, never by the window's own first read of it: the vocabulary view asked for
// meanwhile waits for it with the window free, and shows the book as it was before the import.
TEST_F(FrameWrites, ABookAnImportLeftHalfWrittenIsRestoredOnTheWorker) {
  const std::string book = MakeBook();
  {
    auto db = platform::Database::Open(book, platform::DbOpen::ReadWrite);
    ASSERT_TRUE(db && db->Exec("insert into tablename values ('walk'), ('run');"));
  }
  ASSERT_TRUE(qmtest::KillMidSave(book, "insert into tablename select 'word' || x from (with recursive n(x) as"
                                        " (select 1 union all select x + 1 from n limit 20000) select x from n);"));
  qmtest::SlowMedium medium(home, SlowStick());
  UiGaps gaps;
  frame->RestoreCutBookWrites();  // the frame's start-up step
  EXPECT_EQ(theApp.WriteUnderWay(), CMainFrame::kRestoringBookText);
  WordView().OnUnkownword();
  ASSERT_TRUE(qmtest::WaitForWrites(60000));
  EXPECT_LT(gaps.Longest(), SyncDelay());
  EXPECT_FALSE(platform::PathExists(book + "-journal"));
  EXPECT_EQ(WordView().m_arrUnknownWords, (std::vector<std::string>{"run", "walk"}));
}

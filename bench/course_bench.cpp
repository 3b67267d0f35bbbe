// Course databases someone else wrote. The hostile cases (a trigger on the offset save, a
// recursive view as the word list, a generated column, six million plain rows, a store
// look-up cancelled while it copies a lesson, a thousand plain indexes under the offset save
// and under a new-word book's import), each timed step by step with the memory it
// took above the process's resident size before it and the change of the disk space the
// save's files take; and a real 3000-line lesson opened, marked, saved and copied by the unpacking, beside
// SQLite reading the same table with nothing of ours around it; and the offset save and the
// open of a 20,000-line lesson on a slow medium, through the workers and on the calling thread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <stdlib.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/fault_support.h"
#include "common/slow_medium.h"
#include "common/ui_gaps.h"
#include "core/quillmere.h"
#include "dictionary/word_lists.h"
#include "net/archive_writer.h"
#include "net/package_store.h"
#include "platform/allocator.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "subtitles/course_copy.h"
#include "subtitles/lesson_open.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

namespace {

char g_dir[] = "/tmp/quillmere-course-bench-XXXXXX";

std::string Folder() {
  static bool made = [] {
    if (!mkdtemp(g_dir)) return false;
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    return true;
  }();
  return made ? std::string(g_dir) + "/" : std::string("/tmp/");
}

constexpr const char* kLines =
    "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
    " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);";
constexpr const char* kRows =
    "insert into tablename values (1, 1000, 2500, 0, 0, 0, 0, 'Hello there.' || char(10), 'x');"
    "insert into tablename values (2, 2500, 4000, 0, 0, 0, 0, 'It*s a fine day.' || char(10), 'tmpchntxt');";
constexpr const char* kLists =
    "create table wordlist (stroriginalword text, strwordpos text);"
    "insert into wordlist values ('fine', '(fine:1:7)');"
    "create table phaselist (stroriginalphase text, strphasepos text);";

std::string Make(const std::string& name, const std::string& sql) {
  const std::string path = Folder() + name;
  std::filesystem::remove(path);
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  if (!db || !db->ExecScript(sql)) std::fprintf(stderr, "fixture %s: %s\n", name.c_str(), db ? db->LastError().c_str() : "");
  return path;
}

std::string Package(const std::string& script, const std::string& name) {
  const std::string bytes = platform::ReadFileBytes(script).value_or("");
  std::vector<char> region(bytes.size() + bytes.size() / 2 + 65536);
  ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
  AddMemoryToArchive(w, "talk.script", bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  void* block = nullptr;
  std::uint32_t length = 0;
  GetArchiveMemory(w, &block, &length);
  const std::string path = Folder() + name;
  platform::WriteFileAtomic(path, std::string(static_cast<char*>(block), length));
  CloseWriteArchive(w);
  return path;
}

// Peak resident memory above what the process held when Start() ran, and the bytes held by
// the files of the benchmark's folder (the lessons, their journals, what an unpacking
// placed): the file system's own free space moves with every other program on a shared
// machine.
struct Footprint {
  long long rssKiB = 0;
  static long long FolderKiB() {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Folder(), ec))
      if (e.is_regular_file(ec)) bytes += std::filesystem::file_size(e.path(), ec);
    return static_cast<long long>(bytes / 1024);
  }
  void Start() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
    rssKiB = platform::ProcessStatusKiB("VmRSS:");
  }
  void Report(benchmark::State& state) const {
    state.counters["peak_MiB_over"] = static_cast<double>(platform::ProcessStatusKiB("VmHWM:") - rssKiB) / 1024.0;
  }
};

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The four steps of a learner on one hostile lesson, each timed: the unpacking of its
// package, then on the file itself the open, "保存" of an offset and "标记词汇".
void Hostile(benchmark::State& state, const std::string& name, const std::string& sql) {
  theApp.m_strLanguageCode = "0000";
  const std::string script = Make(name + ".script", sql);
  const std::string package = Package(script, name + ".zip");
  const std::string target = Folder() + name + "-media.script";
  Footprint f;
  for (auto _ : state) {
    std::filesystem::remove(target);
    f.Start();
    auto t = std::chrono::steady_clock::now();
    const auto unpacked = SubtitlePackageStore::UnpackPackage(package, target);
    state.counters["unpack_ms"] = MsSince(t);
    t = std::chrono::steady_clock::now();
    subtitles::LoadSubtitlesIntoLineTable(script);
    state.counters["open_ms"] = MsSince(t);
    t = std::chrono::steady_clock::now();
    const long long before = Footprint::FolderKiB();
    subtitles::WriteSubtitleOffset(script, -600);
    state.counters["save_ms"] = MsSince(t);
    state.counters["save_disk_change_KiB"] = static_cast<double>(Footprint::FolderKiB() - before);
    t = std::chrono::steady_clock::now();
    subtitles::ReadWordOccurrences(script, {"fine"}, theApp.m_arrForeignLines.size());
    subtitles::ReadPhraseOccurrences(script, theApp.m_arrForeignLines.size());
    state.counters["marks_ms"] = MsSince(t);
    f.Report(state);
    state.counters["unpacked"] = unpacked == SubtitlePackageStore::Unpack::Done ? 1 : 0;
  }
}

void BM_HostileTrigger(benchmark::State& state) {
  Hostile(state, "trigger",
          std::string(kLines) + kRows + kLists +
              "create table junk (b blob);"
              "create trigger fill after update on tablename begin insert into junk values (zeroblob(100000000)); end;"
              "create trigger again after insert on junk begin insert into junk select b from junk; end;");
}
void BM_HostileRecursiveView(benchmark::State& state) {
  Hostile(state, "view",
          std::string(kLines) + kRows +
              "create view wordlist as with recursive c(x) as (select 1 union all select x + 1 from c) "
              "select 'fine' || x as stroriginalword, '(fine:1:7)' as strwordpos from c;"
              "create view phaselist as with recursive c(x) as (select 1 union all select x + 1 from c) "
              "select 'see' || x as stroriginalphase, '(see:0:0)' as strphasepos from c;");
}
void BM_HostileGeneratedColumn(benchmark::State& state) {
  Hostile(state, "generated",
          "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
          " fgntxtlen integer, chnstartpos integer, chntxtlen integer, chntxt text,"
          " fgntxt blob as (zeroblob(linecnt * 5000000)));"
          "insert into tablename (linecnt, starttime, endtime) select x, x, x from "
          "(with recursive c(x) as (select 1 union all select x + 1 from c limit 100) select x from c);" +
              std::string(kLists));
}
void BM_HostileSixMillionRows(benchmark::State& state) {
  Hostile(state, "large",
          std::string(kLines) +
              "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'a', 'b' from "
              "(with recursive c(x) as (select 1 union all select x + 1 from c limit 6000000) select x from c);" +
              kLists);
}
// A thousand plain indexes the program never makes, on what a write must keep up: the
// offset save of a 9 MB lesson (300 lines of 8 KB, the indexes on the start time) and the
// import of 300 words into a 4 MB new-word book (200 words, the indexes on the word). Each
// write is refused before it begins; the time the learner's window waits for it and the
// memory it takes.
std::string ThousandIndexes(const std::string& table, const std::string& column) {
  std::string sql;
  for (int i = 0; i < 1000; ++i) sql += "create index i" + std::to_string(i) + " on " + table + " (" + column + ");";
  return "begin;" + sql + "commit;";
}

void BM_HostilePlainIndexesSave(benchmark::State& state) {
  const std::string script = Make(
      "indexed.script",
      std::string(kLines) +
          "insert into tablename select x, x * 1000, x * 1000 + 900, 0, 0, 0, 0, 'Line ' || x || ' ' || "
          "hex(zeroblob(8000)) || char(10), 'y' from (with recursive c(x) as (select 1 union all select x + 1 from c "
          "limit 300) select x from c);" +
          ThousandIndexes("tablename", "starttime"));
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(script)) / (1 << 20);
  Footprint f;
  for (auto _ : state) {
    f.Start();
    const auto r = subtitles::WriteSubtitleOffset(script, -600);
    f.Report(state);
    state.counters["saved"] = r == subtitles::OffsetSaveResult::Saved ? 1 : 0;
  }
}

void BM_HostilePlainIndexesImport(benchmark::State& state) {
  const std::string book = Make("indexed-book.script",
                                "create table tablename (stroriginalword text unique);"
                                "insert into tablename select 'word' || x from (with recursive c(x) as"
                                " (select 1 union all select x + 1 from c limit 200) select x from c);" +
                                    ThousandIndexes("tablename", "stroriginalword"));
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(book)) / (1 << 20);
  vocab::Strings words;
  for (int i = 0; i < 300; ++i) words.push_back("new" + std::to_string(i));
  Footprint f;
  for (auto _ : state) {
    f.Start();
    const auto r = vocab::ImportIntoBook(book, words);
    f.Report(state);
    state.counters["imported"] = r.inserted;
  }
}

BENCHMARK(BM_HostileTrigger)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileRecursiveView)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileGeneratedColumn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileSixMillionRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePlainIndexesSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePlainIndexesImport)->Unit(benchmark::kMillisecond);

// A store look-up cancelled 50 ms after it began on a stored package of a 90,000-line lesson:
// the time from the cancel to the worker's end, beside the whole look-up's time.
void BM_HostileCancelledLookUp(benchmark::State& state) {
  const std::string lesson =
      Make("cancel.script", std::string(kLines) +
                                "insert into tablename select x, x * 10, x * 10 + 5, 0, 0, 0, 0, 'a line of the lesson', 'b' "
                                "from (with recursive c(x) as (select 1 union all select x + 1 from c limit 90000) select x from c);");
  const std::string dir = Folder() + "store/";
  platform::MakeDirectories(dir + "SubTitles/");
  SubtitlePackageStore store(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
  const std::string key(40, 'a');
  store.Save(key, Package(lesson, "cancel.zip"));
  platform::WriteFileAtomic(dir + "talk.mp4", "media");
  Footprint f;
  // The same look-up left to its end, for the time a cancel saves.
  const auto whole = std::chrono::steady_clock::now();
  store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg");
  state.counters["whole_ms"] = MsSince(whole);
  for (auto _ : state) {
    std::filesystem::remove(dir + "talk.script");
    std::atomic<bool> cancel{false};
    f.Start();
    const SubtitlePackageStore::PutGate gate = [&](const std::function<bool()>& put) { return !cancel && put(); };
    std::thread worker([&] { store.Look(dir + "talk.mp4", key, dir + "talk.script", dir + "tmpjpg.jpg", gate); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t = std::chrono::steady_clock::now();
    cancel = true;
    worker.join();
    state.counters["stop_ms"] = MsSince(t);
    state.counters["placed"] = platform::PathExists(dir + "talk.script") ? 1 : 0;
    f.Report(state);
  }
}
BENCHMARK(BM_HostileCancelledLookUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- A real lesson ----

constexpr int kLessonLines = 3000;

const std::string& Lesson() {
  static std::string path;
  if (!path.empty()) return path;
  path = Make("lesson.script", std::string(subtitles::kLessonSchema));
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWrite);
  db->Transaction([&] {
    for (int i = 0; i < kLessonLines; ++i) {
      const std::string w = "w" + std::to_string(i);
      db->Exec("insert into tablename values (?, ?, ?, 0, 0, 0, 0, ?, ?)",
               {static_cast<long long>(i + 1), static_cast<long long>(i * 2500), static_cast<long long>(i * 2500 + 2000),
                "This is the English line number " + std::to_string(i) + " with " + w + ", it*s said with care.\n",
                "这是第" + std::to_string(i) + "行的中文翻译，说得很仔细。\n"});
      db->Exec("insert into wordlist values (?, ?)", {w, "(" + w + ":" + std::to_string(i) + ":38)"});
      if (i % 10 == 0) db->Exec("insert into phaselist values (?, ?)", {"said with", "(said with:" + std::to_string(i) + ":48)"});
    }
    return true;
  });
  return path;
}

void BM_LessonOpen3000(benchmark::State& state) {
  theApp.m_strLanguageCode = "0000";
  for (auto _ : state) subtitles::LoadSubtitlesIntoLineTable(Lesson());
  if (theApp.m_nLineCount != kLessonLines) state.SkipWithError("not every line was read");
}

void BM_LessonMarks3000(benchmark::State& state) {
  StringArray words;
  for (int i = 0; i < kLessonLines; ++i) words.push_back("w" + std::to_string(i));
  for (auto _ : state) {
    auto groups = subtitles::ReadWordOccurrences(Lesson(), words, kLessonLines);
    auto phrases = subtitles::ReadPhraseOccurrences(Lesson(), kLessonLines);
    if (!groups || groups->size() != static_cast<std::size_t>(kLessonLines) || !phrases) state.SkipWithError("marks");
  }
}

// The save's write itself, as the write worker runs it: each shifts every line by 400 ms, one
// way and back.
void BM_LessonSave3000(benchmark::State& state) {
  int held = 0;
  for (auto _ : state) {
    const int offset = held == 200 ? -200 : 200;
    const auto r = subtitles::WriteSubtitleOffset(Lesson(), offset - held);
    if (r == subtitles::OffsetSaveResult::Saved) held = offset;
    if (r != subtitles::OffsetSaveResult::Saved) state.SkipWithError(("save " + std::to_string(static_cast<int>(r)) + " " + theApp.m_strMsgText).c_str());
  }
}

// The unpacking's copy of the lesson (into memory), from the file's bytes.
void BM_LessonCopy3000(benchmark::State& state) {
  const std::string bytes = platform::ReadFileBytes(Lesson()).value_or("");
  for (auto _ : state) {
    std::vector<unsigned char> image(bytes.begin(), bytes.end());
    std::string copy;
    if (subtitles::CopyCourseDatabase(image.data(), image.size(), &copy) != subtitles::CourseCopy::Done)
      state.SkipWithError("copy");
    benchmark::DoNotOptimize(copy.data());
  }
}

// Anchor: SQLite alone reading the lesson table's columns from the same file.
void BM_Sqlite3ReadLesson3000(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Lesson().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,fgntxt,chntxt "
                       "from tablename ;",
                       -1, &st, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 7));
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
  }
}

// The offset save's write of a lesson at the caps: kMaxLessonLines lines holding
// kMaxLessonBytes of text, within the limits of a write into a file someone else wrote.
void BM_LessonSaveAtTheCaps(benchmark::State& state) {
  const std::string path = Make(
      "caps.script", std::string(subtitles::kLessonSchema) +
                         "insert into tablename select x, x * 1000, x * 1000 + 900, 0, 0, 0, 0, 'Line ' || x || ' ' || "
                         "hex(zeroblob(150)) || char(10), '中文' from (with recursive c(x) as (select 1 union all "
                         "select x + 1 from c limit " + std::to_string(subtitles::kMaxLessonLines) + ") select x from c);");
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  Footprint f;
  int held = 0;
  for (auto _ : state) {
    const int offset = held == 200 ? -200 : 200;
    f.Start();
    const auto r = subtitles::WriteSubtitleOffset(path, offset - held);
    if (r == subtitles::OffsetSaveResult::Saved) held = offset;
    f.Report(state);
    if (r != subtitles::OffsetSaveResult::Saved) state.SkipWithError(("not saved: " + theApp.m_strMsgText).c_str());
  }
}
BENCHMARK(BM_LessonSaveAtTheCaps)->Unit(benchmark::kMillisecond);

// ---- The offset save on a slow medium ----

// A 20,000-line lesson on a slow medium (20 ms a read or write, a second a sync: a slow stick
// or a network share), with the offset's "保存" as the learner gives it: queued on the write
// worker while the window's event loop runs. ui_hold_ms: the longest the window's 10 ms timer
// waited; end_ms: from the command to its end message; saved: 1 when it saved (0: its limits
// stopped it, or it failed). Anchor: the same write on the calling thread, as the window ran it
// before, whose time is the window's hold.
constexpr int kSlowLessonLines = 20000;
constexpr qmtest::MediumDelays kSlowStick{.read = std::chrono::milliseconds(20),
                                          .write = std::chrono::milliseconds(20),
                                          .sync = std::chrono::seconds(1)};

std::string SlowLesson(int lines = kSlowLessonLines) {
  platform::MakeDirectories(Folder() + "slow/");
  return Make("slow/lesson" + std::to_string(lines) + ".script",
              std::string(subtitles::kLessonSchema) +
                  "insert into tablename select x, x * 2500, x * 2500 + 2000, 0, 0, 0, 0, 'This is the English line "
                  "number ' || x || ' with w' || x || ', it*s said with care.' || char(10), '这是第' || x || "
                  "'行的中文翻译，说得很仔细。' || char(10) from (with recursive c(x) as (select 1 union all select x + 1 "
                  "from c limit " + std::to_string(lines) + ") select x from c);");
}

void BM_LessonSaveOnASlowMedium(benchmark::State& state) {
  const std::string path = SlowLesson();
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  int offset = 0;
  for (auto _ : state) {
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    offset = offset == 200 ? -200 : 200;
    std::optional<subtitles::OffsetSaveResult> result;
    qmtest::UiGaps gaps;
    QEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    subtitles::SaveSubtitleOffset(path, offset, [&](subtitles::OffsetSaveResult r) {
      result = r;
      loop.quit();
    });
    loop.exec();
    state.counters["end_ms"] = MsSince(start);
    state.counters["ui_hold_ms"] = static_cast<double>(gaps.Longest().count());
    state.counters["saved"] = *result == subtitles::OffsetSaveResult::Saved ? 1 : 0;
    state.counters["syncs"] = static_cast<double>(medium.Syncs());
  }
}
BENCHMARK(BM_LessonSaveOnASlowMedium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LessonSaveOnASlowMediumOnTheCallingThread(benchmark::State& state) {
  const std::string path = SlowLesson();
  int held = 0;
  for (auto _ : state) {
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    const int offset = held == 200 ? -200 : 200;
    const auto start = std::chrono::steady_clock::now();
    const auto r = subtitles::WriteSubtitleOffset(path, offset - held);
    state.counters["ui_hold_ms"] = MsSince(start);
    if (r == subtitles::OffsetSaveResult::Saved) held = offset;
    state.counters["saved"] = r == subtitles::OffsetSaveResult::Saved ? 1 : 0;
  }
}
BENCHMARK(BM_LessonSaveOnASlowMediumOnTheCallingThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save cancelled (a second close) once its statements write: cancel_to_end_ms, from
// the cancel to its report; syncs: the medium's syncs meanwhile (0: nothing reached the file,
// the rollback wrote nothing); unchanged: 1 when the lesson's bytes are as before. Anchor: the
// whole save's end_ms above, which a close waited for before.
void BM_LessonSaveCancelledOnASlowMedium(benchmark::State& state) {
  const std::string path = SlowLesson();
  const auto before = platform::ReadFileBytes(path);
  for (auto _ : state) {
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    std::optional<subtitles::OffsetSaveResult> result;
    QEventLoop loop;
    subtitles::SaveSubtitleOffset(path, 200, [&](subtitles::OffsetSaveResult r) {
      result = r;
      loop.quit();
    });
    while (medium.Writes() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    theApp.Writes().Cancel();
    if (!result) loop.exec();
    state.counters["cancel_to_end_ms"] = MsSince(start);
    state.counters["syncs"] = static_cast<double>(medium.Syncs());
    state.counters["cancelled"] = *result == subtitles::OffsetSaveResult::Cancelled ? 1 : 0;
    state.counters["unchanged"] = platform::ReadFileBytes(path) == before ? 1 : 0;
  }
}
BENCHMARK(BM_LessonSaveCancelledOnASlowMedium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A journal a killed save of the 20,000-line lesson left, restored on the slow medium: rolled
// back (arg 0: within the bound) or set aside whole (arg 1: a bound below its size, as for a
// journal larger than any lesson needs). restore_ms; journal_MiB.
void BM_CutSaveRestoredOnASlowMedium(benchmark::State& state) {
  const bool setAside = state.range(0) == 1;
  for (auto _ : state) {
    const std::string path = SlowLesson();
    std::filesystem::remove(path + "-journal.aside");
    if (!qmtest::KillMidSave(path, "update tablename set starttime = starttime + 100, endtime = endtime + 100;")) {
      state.SkipWithError("no journal");
      return;
    }
    const auto size = platform::FileSize(path + "-journal").value_or(0);
    state.counters["journal_MiB"] = static_cast<double>(size) / (1 << 20);
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    const auto start = std::chrono::steady_clock::now();
    const auto r = platform::RestoreCutWrite(path, setAside ? size - 1 : size);
    state.counters["restore_ms"] = MsSince(start);
    state.counters["done"] = r.what == (setAside ? platform::JournalRestore::SetAside : platform::JournalRestore::RolledBack);
  }
}
BENCHMARK(BM_CutSaveRestoredOnASlowMedium)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 20,000-line save on a medium whose every read and write costs the saving thread 2 ms of
// system time, as a FUSE file system does: user_ms and sys_ms of the thread, saved 1 when the
// write limit (kForeignWriteTime, limit_ms) let it end. Anchor: limit_ms, which user and system
// time together pass.
void BM_LessonSaveOnAKernelHeavyMedium(benchmark::State& state) {
  const std::string path = SlowLesson();
  int held = 0;
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  for (auto _ : state) {
    qmtest::SlowMedium medium(Folder() + "slow/", {.kernel = std::chrono::milliseconds(2)});
    const int offset = held == 200 ? -200 : 200;
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const auto r = subtitles::WriteSubtitleOffset(path, offset - held);
    getrusage(RUSAGE_THREAD, &after);
    if (r == subtitles::OffsetSaveResult::Saved) held = offset;
    state.counters["user_ms"] = ms(after.ru_utime) - ms(before.ru_utime);
    state.counters["sys_ms"] = ms(after.ru_stime) - ms(before.ru_stime);
    state.counters["limit_ms"] = static_cast<double>(platform::kForeignWriteTime.count());
    state.counters["saved"] = r == subtitles::OffsetSaveResult::Saved ? 1 : 0;
  }
}
BENCHMARK(BM_LessonSaveOnAKernelHeavyMedium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- A lesson opened from a slow medium ----

// A 4,000-line lesson (small enough that the calling-thread anchor ends in seconds on such a
// medium) opened as the frame opens it (read on the lesson worker, its lines put into the
// table when they arrive), with the window's event loop running: ui_hold_ms,
// the longest the window's 10 ms timer waited; end_ms, from the open to its lines in the table.
// In log mode: the lesson as another program left it, every row still in its log, which the
// write worker takes in first. Anchor: the read on the calling thread, as the window ran it
// before (through the log in log mode), whose time is the window's hold.
constexpr int kSlowOpenLines = 4000;

std::string SlowLessonInLogMode() {
  const std::string plain = SlowLesson(kSlowOpenLines);
  const std::string path = Folder() + "slow/logged.script";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; ATTACH '" + plain +
                          "' AS plain; CREATE TABLE tablename AS SELECT * FROM plain.tablename; DETACH plain;";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "log-mode fixture: %s\n", sqlite3_errmsg(db));
  // Closed without taking its log in, as a program killed leaves it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  return path;
}

void OpenOnASlowMedium(benchmark::State& state, bool inLog) {
  theApp.m_strLanguageCode = "0000";
  for (auto _ : state) {
    const std::string path = inLog ? SlowLessonInLogMode() : SlowLesson(kSlowOpenLines);
    state.counters["log_MiB"] = static_cast<double>(platform::WriteAheadLogSize(path)) / (1 << 20);
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    qmtest::UiGaps gaps;
    QEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    subtitles::OpenLesson(path, [&](subtitles::LessonRead&& read) {
      subtitles::InstallLesson(std::move(read), path);
      loop.quit();
    });
    if (subtitles::LessonOpening()) loop.exec();
    state.counters["end_ms"] = MsSince(start);
    state.counters["ui_hold_ms"] = static_cast<double>(gaps.Longest().count());
    state.counters["lines"] = theApp.m_nLineCount;
    // The write worker's take-in has ended before the lines came: nothing of it is left to
    // outlive the medium.
  }
}
void BM_LessonOpenOnASlowMedium(benchmark::State& state) { OpenOnASlowMedium(state, false); }
void BM_LessonOpenInLogModeOnASlowMedium(benchmark::State& state) { OpenOnASlowMedium(state, true); }
BENCHMARK(BM_LessonOpenOnASlowMedium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LessonOpenInLogModeOnASlowMedium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenOnASlowMediumOnTheCallingThread(benchmark::State& state, bool inLog) {
  theApp.m_strLanguageCode = "0000";
  for (auto _ : state) {
    const std::string path = inLog ? SlowLessonInLogMode() : SlowLesson(kSlowOpenLines);
    qmtest::SlowMedium medium(Folder() + "slow/", kSlowStick);
    const auto start = std::chrono::steady_clock::now();
    subtitles::LoadSubtitlesIntoLineTable(path);
    state.counters["ui_hold_ms"] = MsSince(start);
    state.counters["lines"] = theApp.m_nLineCount;
  }
}
void BM_LessonOpenOnASlowMediumOnTheCallingThread(benchmark::State& state) {
  OpenOnASlowMediumOnTheCallingThread(state, false);
}
void BM_LessonOpenInLogModeOnASlowMediumOnTheCallingThread(benchmark::State& state) {
  OpenOnASlowMediumOnTheCallingThread(state, true);
}
BENCHMARK(BM_LessonOpenOnASlowMediumOnTheCallingThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LessonOpenInLogModeOnASlowMediumOnTheCallingThread)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_LessonOpen3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonMarks3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonSave3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonCopy3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ReadLesson3000)->Unit(benchmark::kMillisecond);

}  // namespace

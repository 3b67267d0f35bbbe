// The word exercise's generation for a 3000-line lesson whose word list gives a form for
// each of 5000 book words (search text, keyword choice, table rebuild, loading), first for a
// new media and again for the same one; and one keystroke's live check of the dictation on
// a 300-character sentence, with its marks set in the typing box.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QTextEdit>
#include <filesystem>
#include <string>

#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "practice/dictation_rules.h"
#include "practice/exercise_rules.h"
#include "practice/exercisesentencedlg.h"

namespace {

// Two separate workloads run here. For the exercise, TheLesson writes three small databases and
// matching line arrays once, and Generate takes them through keyword choice, table rebuild and
// loading, in that order because each step needs the one before. For the dictation, the global
// theApp is filled with a one-line lesson before the dialog starts, a silent player replaces the
// media engine, and only the check of the typed text is timed.
char g_dir[] = "/tmp/quillmere-practice-bench-XXXXXX";

// The three strings are database paths. foreign, chinese and table run in parallel: the same index
// means the same subtitle line.
struct Lesson {
  std::string book, lesson, practiceDb;
  StringArray foreign, chinese;
  std::vector<SubtitleLine> table;
};

// Writes i in base 26, lowest digit first, between "w" and "x", so different numbers give
// different words: 0 gives "wx", 27 gives "wbbx" and 3000 gives "wklex".
std::string Word(int i) {
  std::string w = "w";
  for (int n = i; n > 0; n /= 26) w += static_cast<char>('a' + n % 26);
  return w + "x";
}

const Lesson& TheLesson() {
  static Lesson l = [] {
    Lesson r;
    std::string dir = mkdtemp(g_dir);
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    dir += "/";
    r.book = dir + "book.script";
    r.lesson = dir + "talk.script";
    r.practiceDb = dir + "ClissifiedWord.script";
    for (int i = 0; i < 3000; ++i) {
      r.foreign.push_back("Line " + std::to_string(i) + " says " + Word(i) + " and " + Word(i + 3000) +
                          " with some more words around them.");
      r.chinese.push_back("第" + std::to_string(i) + "行");
      SubtitleLine s;
      s.starttime = i * 2000;
      s.endtime = i * 2000 + 1500;
      r.table.push_back(s);
    }
    auto book = platform::Database::Open(r.book, platform::DbOpen::ReadWriteCreate);
    book->Exec("create table tablename (stroriginalword text unique);");
    auto lesson = platform::Database::Open(r.lesson, platform::DbOpen::ReadWriteCreate);
    lesson->Exec("create table wordlist (stroriginalword text, strforms text);");
    book->Transaction([&] {
      return lesson->Transaction([&] {
        for (int i = 0; i < 5000; ++i) {
          book->Exec("insert into tablename values(?);", {Word(i)});
          lesson->Exec("insert into wordlist values(?, ?);",
                       {Word(i), "(" + Word(i) + ":" + std::to_string(i % 3000) + ":10)"});
        }
        return true;
      });
    });
    auto db = platform::Database::Open(r.practiceDb, platform::DbOpen::ReadWriteCreate);
    db->Exec("create table EXERCISE(strkeyword text);");
    return r;
  }();
  return l;
}

void Generate(const Lesson& l, const practice::ExerciseLines& lines) {
  // Asks for as many keywords as there are lines. The result is dereferenced in the next call, so
  // it must hold a value.
  auto words = practice::ChooseKeywords(l.book, l.lesson, {}, lines.lineTexts.size());
  practice::RebuildExerciseTable(l.practiceDb, *words, lines, false);
  // Reads back the table just rebuilt, with the same lines it was built from.
  auto questions = practice::LoadQuestions(l.practiceDb, lines, true);
  benchmark::DoNotOptimize(questions);
}

void BM_ExerciseGenerationNewMedia(benchmark::State& state) {
  const Lesson& l = TheLesson();
  for (auto _ : state) {
    // Building the search text is timed here; the same-media benchmark does it once before its
    // loop.
    auto lines = practice::BuildSearchText(l.foreign, l.chinese, l.table);
    Generate(l, lines);
  }
}
BENCHMARK(BM_ExerciseGenerationNewMedia)->Unit(benchmark::kMillisecond);

void BM_ExerciseGenerationSameMedia(benchmark::State& state) {
  const Lesson& l = TheLesson();
  auto lines = practice::BuildSearchText(l.foreign, l.chinese, l.table);
  for (auto _ : state) Generate(l, lines);
}
BENCHMARK(BM_ExerciseGenerationSameMedia)->Unit(benchmark::kMillisecond);

void BM_DictationKeystroke(benchmark::State& state) {
  std::string sentence;
  while (sentence.size() < 300) sentence += "Every keystroke is checked at once, ";
  // The phrase has 36 characters, so the loop stops at 324; cutting to 299 and adding the full
  // stop gives exactly 300.
  sentence.resize(299);
  sentence += ".";
  theApp.m_strLatinText = "true";
  theApp.m_strDictMode = "OnWordWeb";
  // The foreign, Chinese and timing arrays each get one entry, so that index 0 is valid in all of
  // them.
  theApp.m_arrForeignLines = {sentence};
  theApp.m_arrChineseLines = {"句子"};
  theApp.m_aLines.assign(1, SubtitleLine{});
  theApp.m_strDictationReady.clear();
  CExerciseSentenceDlg dlg;
  // Accepts every call and reports a fixed state and time, so neither a media file nor an engine
  // is needed.
  struct Silent : IPracticePlayer {
    bool OpenFile(const std::string&) override { return true; }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    int GetState() override { return 3; }
    std::int64_t GetTime() override { return 0; }
    void SetTime(std::int64_t) override {}
    void SetSubtitleFile(const std::string&) override {}
  };
  dlg.SetPlayer(std::make_unique<Silent>());
  dlg.StartDictation();
  dlg.m_nReferenceMode = 2;
  // Typed so far: the sentence up to the middle of a word, with a slip in it.
  const std::string typed = sentence.substr(0, 150) + "q";
  // With signals blocked, setting the text triggers no connected handler, and the check runs only
  // when the loop calls it.
  dlg.m_editTyping->blockSignals(true);
  dlg.m_editTyping->setPlainText(QString::fromStdString(typed));
  dlg.m_editTyping->blockSignals(false);
  for (auto _ : state) dlg.CheckTypedText();
}
BENCHMARK(BM_DictationKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

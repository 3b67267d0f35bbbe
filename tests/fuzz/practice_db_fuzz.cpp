// A practice database or a lesson a learner brings: any bytes as the practice database
// (questions read back from EXERCISE, the history listed, added to and deleted from) and as
// the lesson whose word list gives the exercise's keywords.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "platform/paths.h"
#include "practice/exercise_rules.h"

namespace {

struct Env {
  std::string home;
  practice::ExerciseLines lines;
  Env() {
    char dir[] = "/tmp/qm-practice-fuzz-XXXXXX";
    home = std::string(mkdtemp(dir)) + "/";
    std::vector<SubtitleLine> table(4);
    for (int i = 0; i < 4; ++i) table[i].starttime = i * 1000, table[i].endtime = i * 1000 + 900;
    lines = practice::BuildSearchText({"Hello there, river", "I walk (now).", "He went home.", "x"},
                                      {"一", "二", "三", "四"}, table);
  }
};

// What must hold, whatever the file holds.
void Check(bool cond, const char* what) {
  if (!cond) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Env env;
  const std::string db = env.home + "ClissifiedWord.script";
  const std::string lesson = env.home + "talk.script";
  WriteBytes(db, data, size);
  WriteBytes(lesson, data, size);
  if (auto questions = practice::LoadQuestions(db, env.lines, size % 2 == 0)) {
    for (const auto& q : *questions) {
      // Only lines of the current media after the first ask anything, with their blank.
      Check(q.cloze.find(practice::kGap) != std::string::npos, "a question has its blank");
      Check(q.start >= 0 && q.end >= q.start, "a question's times are its line's");
    }
  }
  auto rows = practice::LoadHistoryRows(db);
  practice::HistoryRecord r;
  r.mediaName = "a'b.mp4";
  r.count = 1;
  const bool added = practice::AddHistoryRow(db, r);
  const auto after = practice::LoadHistoryRows(db);
  if (added && !after.empty()) Check(after.size() == rows.size() + 1, "a hand-in adds exactly one row");
  StringArray keys;
  for (const auto& row : rows) keys.push_back(row.key);
  practice::DeleteHistoryRows(db, keys);
  if (auto words = practice::ChooseKeywords(lesson, lesson, {"walk"}, env.lines.lineTexts.size()))
    practice::RebuildExerciseTable(db, *words, env.lines, size % 2 == 1);
  return 0;
}

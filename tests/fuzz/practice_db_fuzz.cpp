// A practice database or a lesson a learner brings: any bytes as the practice database
// (questions read back from EXERCISE, the history listed, added to and deleted from) and as
// the lesson whose word list gives the exercise's keywords.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app_state.h"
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
    lines = practice::BuildSearchText({"Hello there, river", "I walk (now).", "He went home.", "x"},
                                      {"一", "二", "三", "四"}, table);
  }
};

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
  (void)practice::LoadQuestions(db, env.lines);
  auto rows = practice::LoadHistoryRows(db);
  practice::HistoryRecord r;
  r.mediaName = "a'b.mp4";
  r.count = 1;
  practice::AddHistoryRow(db, r);
  StringArray keys;
  for (const auto& row : rows) keys.push_back(row.key);
  practice::DeleteHistoryRows(db, keys);
  if (auto words = practice::ChooseKeywords(lesson, lesson, {"walk"}))
    practice::RebuildExerciseTable(db, *words, env.lines, size % 2 == 1);
  return 0;
}

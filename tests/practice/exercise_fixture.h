// A scripted practice player and the program folder of the word exercise and dictation
// tests: the practice database made from its shipped SQL, a new-word book and a lesson.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "line_table_fixture.h"
#include "platform/message_box.h"
#include "practice/practice_player.h"

namespace exercisetest {

// Stands in for the media engine: commands are logged, while the two getters leave no trace. Time
// never advances by itself, so a test writes state and time directly and then calls the window's
// tick to see how it reacts.
struct ScriptedPracticePlayer : IPracticePlayer {
  int state = 0;
  std::int64_t time = 0;
  bool slowStart = false;  // Play leaves the engine opening, and a seek then is dropped
  std::vector<std::string>* log = nullptr;
  std::vector<std::string> own;
  // With log set, several objects can write into one list and their relative order can be checked;
  // that list must outlive the player.
  std::vector<std::string>& calls() { return log ? *log : own; }
  bool OpenFile(const std::string& p) override {
    calls().push_back("OpenFile " + p);
    state = 0;
    time = 0;
    return true;
  }
  void Play() override {
    calls().push_back("Play");
    // With slowStart, Play from 0 or 5 gives 1 and stays there until the test writes 3; from 3 or
    // 4 it gives 3 at once.
    state = slowStart && state != 3 && state != 4 ? 1 : 3;
  }
  void Pause() override {
    calls().push_back("Pause");
    // A pause outside state 3 is logged but changes nothing, so an opening engine stays at 1.
    if (state == 3) state = 4;
  }
  void Stop() override {
    calls().push_back("Stop");
    state = 5;
  }
  int GetState() override { return state; }
  std::int64_t GetTime() override { return time; }
  void SetTime(std::int64_t ms) override {
    // Logged before the state check, so a dropped seek still appears in the log while time keeps
    // its old value.
    calls().push_back("SetTime " + std::to_string(ms));
    if (state != 1) time = ms;  // an opening engine drops the seek
  }
  void SetSubtitleFile(const std::string& p) override { calls().push_back("SetSubtitleFile " + p); }
};

using practicetest::Line;

using practicetest::SetLines;

class ExerciseTest : public ::testing::Test {
 protected:
  // The reset comes first because the assignments below fill the global application object. Paths
  // are joined to home without a separator, so home must end in one.
  void SetUp() override {
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    CQuillmereApp& a = theApp;
    a.m_strAppDir = home;
    a.m_strExerciseDb = home + "AppData/BasicDict/ClissifiedWord.script";
    a.m_strEngWordBook = home + "AppData/UserData/EngUnKownWord.script";
    a.m_strJpWordBook = home + "AppData/UserData/JpUnKownWord.script";
    a.m_strWordHtmlFile = home + "AppData/BasicDict/theDectWord.html";
    a.m_strBlankAss = home + "AppData/CommonData/Blank.ass";
    a.m_strLatinText = "true";
    a.m_strExerciseKind = "ListeningWord";
    a.m_strDictMode = "OnWordWeb";
    a.m_nLeadMargin = 50;
    a.m_nSubtitleOffset = 0;
    a.m_crMarkBlue = RGB(0, 0, 255);
    a.m_crAlertError = RGB(255, 0, 0);
    a.m_crAlertText = RGB(255, 255, 255);
    a.m_crMarkBack = RGB(238, 238, 238);
    a.m_strMediaFile = home + "Media/talk.mp4";
    a.m_strMediaName = "talk.mp4";
    qmtest::MakeDatabase(a.m_strExerciseDb, qmtest::ReadFile(std::string(QM_SOURCE_DIR) + "/data/sql/ClissifiedWord.sql"));
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:9"}, {"JapaneseDictHost", "http://127.0.0.1:9"}});
    platform::SetMessageBoxAnswerer([this](const std::string& text, const std::string&, int) {
      boxes.push_back(text);
      return platform::IDOK;
    });
  }
  // The answerer captures this fixture, so it is replaced before the fixture is destroyed.
  void TearDown() override { platform::SetMessageBoxAnswerer({}); }

  // A book of these words and, when given, a lesson database with these wordlist rows.
  void MakeBook(const std::vector<std::string>& words) {
    // The column is unique, so a repeated word makes its insert fail.
    std::string sql = "create table tablename (stroriginalword text unique);";
    // Words go into the SQL text unescaped, so an apostrophe would end the literal; tests pass
    // don*t for don't.
    for (const auto& w : words) sql += "insert into tablename values('" + w + "');";
    qmtest::MakeDatabase(theApp.m_strEngWordBook, sql);
  }
  // Also points m_strDataFile at the new lesson, so call it before generating. Each pair is a word
  // and its forms text, such as walk with (walk:1:2).
  void MakeLesson(const std::vector<std::pair<std::string, std::string>>& rows) {
    theApp.m_strDataFile = home + "Media/talk.script";
    std::string sql = "create table wordlist (stroriginalword text, strforms text);";
    for (const auto& [w, f] : rows) sql += "insert into wordlist values('" + w + "', '" + f + "');";
    qmtest::MakeDatabase(theApp.m_strDataFile, sql);
  }

  std::string home;
  std::vector<std::string> boxes;
};

}  // namespace exercisetest

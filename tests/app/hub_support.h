// A scripted main player that records what the frame asks of it, and a frame on a fresh
// program folder that uses it, for the frame, hub, timer and network-play tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/paths.h"
#include "subtitles/subtitle_loader.h"

namespace hubtest {

// Tests set the state, time and length fields directly. Commands are logged in calls, and only
// some of them also change the state: 3 after either play, 4 after either pause, 5 after Stop.
// Play() logs "EnginePlay" while MediaPlay() logs "Play", so a check can tell which of the two
// routes the frame took.
struct ScriptedPlayer : IFramePlayer {
  int state = 0;
  int time = 0;
  long long length = 0;
  bool fullscreen = false;
  bool openFails = false;  // the media cannot be opened (gone, unreadable)
  std::vector<std::string> calls;
  int GetState() override { return state; }
  int GetTime() override { return time; }
  long long GetLength() override { return length; }
  bool GetFullscreen() override { return fullscreen; }
  void Play() override { calls.push_back("EnginePlay"), state = 3; }
  void Pause() override { calls.push_back("EnginePause"), state = 4; }
  void Stop() override { calls.push_back("Stop"), state = 5; }
  // Even with openFails set, the call is logged and time goes back to 0; only the result differs.
  // The state stays as it was, so opening a file does not count as playing it.
  bool OpenFile(const std::string& p) override {
    calls.push_back("OpenFile " + p), time = 0;
    return !openFails;
  }
  void SetTime(int ms) override { calls.push_back("SetTime " + std::to_string(ms)), time = ms; }
  void MediaPlay() override { calls.push_back("Play"), state = 3; }
  void MediaPause() override { calls.push_back("Pause"), state = 4; }
  // The 10-second jumps are only logged: time does not move, so a test that needs a new position
  // sets it itself.
  void Backward10s() override { calls.push_back("Backward10s"); }
  void Forward10s() override { calls.push_back("Forward10s"); }
  void PlayPrevious() override { calls.push_back("PlayPrevious"); }
  void PlayNext() override { calls.push_back("PlayNext"); }
  void ShowPlayerWindow() override { calls.push_back("ShowPlayerWindow"); }
  void HideControls() override { calls.push_back("HideControls"); }
  void SetVolume(int v) override { calls.push_back("SetVolume " + std::to_string(v)); }
  void SetSubtitleTrack(int t) override { calls.push_back("SetSubtitleTrack " + std::to_string(t)); }
  void SetAudioTrack(int t) override { calls.push_back("SetAudioTrack " + std::to_string(t)); }
  void SetSubtitleFile(const std::string& f) override { calls.push_back("SetSubtitleFile " + f); }
  void ShowSubtitleMode(int m) override { calls.push_back("ShowSubtitleMode " + std::to_string(m)); }
  // Compares whole entries, arguments included: "SetVolume 50" is found, "SetVolume" alone is not.
  // Order and repeats are not looked at; clear calls first to ask only about later commands.
  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }
};

struct HubFrame : CMainFrame {
  std::vector<std::string> popupUrls;
  int restarts = 0;
  std::function<void()> afterRestart;
  void NavigateMiniPopup(const std::string& url) override { popupUrls.push_back(url); }
  // Shares popupUrls with the real addresses; the "not found: " prefix tells the two apart.
  void ShowMiniPopupNotFound(const std::string& word) override { popupUrls.push_back("not found: " + word); }
  // The real restart still runs. The hook comes after it, so it sees the state the restart left
  // and can alter it.
  void RestartPlayback() override {
    ++restarts;
    CMainFrame::RestartPlayback();
    if (afterRestart) afterRestart();
  }
};

class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    frame = std::make_unique<HubFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->SetPlayer(&player);
    theApp.m_pMainWnd = frame.get();
    // The tests step the timers themselves.
    frame->KillAllTimers();
  }
  void TearDown() override {
    // Cleared before the frame is destroyed, so that the global never points at a dead window. If
    // OnCreate failed, SetUp returned before setting it, and the comparison leaves it alone.
    if (theApp.m_pMainWnd == frame.get()) theApp.m_pMainWnd = nullptr;
    frame.reset();
  }
  std::string Media(const std::string& name, const std::string& bytes = "media") {
    std::string path = home + "Media/" + name;
    qmtest::WriteFile(path, bytes);
    return path;
  }
  // A course database made afresh beside Media/<name>.mp4, holding the rows the SQL inserts,
  // loaded as the data file.
  std::string LoadCourse(const std::string& name, const std::string& rowsSql) {
    const std::string script = platform::ReplaceExtension(Media(name + ".mp4"), ".script");
    // The create table below has no "if not exists", so it would fail on a script left by an
    // earlier call with the same name.
    platform::RemoveFile(script);
    qmtest::MakeDatabase(script,
                         "create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos,"
                         " chntxtlen, fgntxt, chntxt);" + rowsSql);
    theApp.m_strLanguageCode = "0000";
    theApp.m_strDataFile = script;
    subtitles::LoadSubtitlesIntoLineTable(script);
    theApp.m_bSubtitlesLoaded = 1;
    return script;
  }
  std::string home;
  ScriptedPlayer player;
  // Declared after player, so it is destroyed first and the pointer given to SetPlayer stays valid
  // for the frame's whole life.
  std::unique_ptr<HubFrame> frame;
};

}  // namespace hubtest

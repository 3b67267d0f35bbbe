// A frame with a scripted main player and a scripted second player, and a speaking view on
// the current media's lines; the recorder records from a real ALSA device of the profile.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame_hosts.h"
#include "app/hub_support.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "line_table_fixture.h"
#include "practice/speechformview.h"
#include "practice/wave_fixture.h"

namespace speechtest {

// Stands in for the second player and plays nothing. Each command is logged as one string with its
// argument, such as "SetVolume 75", so a test can check what the view asked for. The state moves
// only on Play (3) and Stop (5); a test sets any other state itself, for instance 6 for a replay
// that has ended.
struct ScriptedSecondPlayer : ISecondPlayer {
  int state = 0;
  std::vector<std::string> calls;
  void Show() override { calls.push_back("Show"); }
  void Hide() override { calls.push_back("Hide"); }
  int GetState() override { return state; }
  void Stop() override { calls.push_back("Stop"), state = 5; }
  void SetVolume(int v) override { calls.push_back("SetVolume " + std::to_string(v)); }
  bool OpenFile(const std::string& p) override {
    calls.push_back("OpenFile " + p);
    return true;
  }
  void Play() override { calls.push_back("Play"), state = 3; }
  // The whole string must match: after SetVolume(75), Called("SetVolume 75") holds but
  // Called("SetVolume") does not.
  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }
};

using practicetest::Line;

class SpeechTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    dog = std::make_unique<wavetest::Watchdog>(120 * qmtest::TimeScale(), "speaking practice test");
    hubtest::HubTest::SetUp();
    frame->SetSecondPlayer(&second);
    wavetest::UseDevices("null", "null");
    theApp.m_strSpeechEnabled = "true";
    theApp.m_strActiveViewClass = "CSpeechFormView";
    theApp.m_nVolume = 75;
    // With margin and offset at zero, the sentences built one per line keep the plain line times,
    // so tests can expect a seek to exactly 10000.
    theApp.m_nLeadMargin = 0;
    theApp.m_nSubtitleOffset = 0;
    theApp.m_strMediaFile = Media("talk.mp4");
    view = std::make_unique<CSpeechFormView>();
    view->SetHost(MakeFramePracticeHost(frame.get()));
    view->resize(800, 600);
  }
  void TearDown() override {
    // The view goes first because its host was made from the frame; the watchdog goes last so that
    // it also covers a teardown that hangs.
    view.reset();
    frame->SetSecondPlayer(nullptr);
    hubtest::HubTest::TearDown();
    dog.reset();
  }
  void SetLines(const std::vector<Line>& lines) { practicetest::SetLines(lines); }
  // Three sentences, one per line.
  void ThreeSentences() {
    SetLines({{10000, 13000, "First one.", "一"}, {20000, 22000, "Second one.", "二"},
              {30000, 31000, "Third one.", "三"}});
    view->BuildLineSentences();
  }
  int TimerInterval(int id) const { return view->TimerInterval(id); }

  std::unique_ptr<wavetest::Watchdog> dog;
  ScriptedSecondPlayer second;
  std::unique_ptr<CSpeechFormView> view;
};

}  // namespace speechtest

// The media-engine wrapper against the real engine, with media made at test time.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/local_http_server.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "media_fixture.h"
#include "player/engine_log.h"
#include "player/vlcplayer.h"

using qmtest::GetTestMedia;
using qmtest::kQuietEngine;
using qmtest::RunUntil;
using qmtest::WaitFor;

namespace {

bool Playing(const CVlcPlayer& p) { return p.GetState() == kVlcPlaying && p.GetTime() > 0; }

class VlcPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    ASSERT_TRUE(GetTestMedia().ok) << "ffmpeg could not make the test media";
  }
};

TEST(TrackListTest, FormatsLimitsAndSkips) {
  std::vector<VlcTrack> chain = {{-1, "Disable"}, {1, "  Track 1 - [English] "}, {2, "x"}, {3, ""}, {7, "Tone"}};
  int ids[kMaxSubtitleTracks] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto list = MakeTrackList(chain, 5, kMaxSubtitleTracks, ids);
  EXPECT_EQ(list, (std::vector<std::string>{"Disable::-1", "Track 1 - [English]::1", "Tone::7"}));
  // Slots follow the chain position; skipped entries leave theirs alone.
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[4], 7);
  // The count limits the visit; counts outside 1..limit give nothing.
  EXPECT_EQ(MakeTrackList(chain, 2, kMaxSubtitleTracks).size(), 2u);
  struct Case { int count; int limit; };
  for (Case c : {Case{0, 9}, Case{-1, 9}, Case{10, 9}, Case{6, 5}})
    EXPECT_TRUE(MakeTrackList(chain, c.count, c.limit).empty()) << c.count << "/" << c.limit;
  int id = 0;
  EXPECT_FALSE(TrackIdOfEntry("a::b::-3", &id));
  EXPECT_TRUE(TrackIdOfEntry("Tone::7", &id));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(TrackIdOfEntry("Tone", &id));
  // A list position gives the id its entry carries; positions outside the list give none.
  EXPECT_TRUE(TrackIdAt(list, 2, &id));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(TrackIdAt(list, 3, &id));
  EXPECT_FALSE(TrackIdAt(list, -1, &id));
}

TEST_F(VlcPlayerTest, EngineOptionsUseAbsoluteConfigBelowProgramFolder) {
  theApp.m_strAppDir = "/opt/quill/";
  auto options = CVlcPlayer::DefaultOptions();
  std::vector<std::string> expected{"--no-ignore-config", "--no-video-title-show",
                                    "--config=/opt/quill/AppData/CommonData/Player.cfg", "--no-sub-autodetect-file"};
  // Then the one log option: quiet unless QUILLMERE_ENGINE_LOG asks (its table is EngineLog's).
  ASSERT_EQ(options.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(options.begin(), options.end() - 1), expected);
  EXPECT_TRUE(options.back() == "--quiet" || options.back().rfind("--verbose=", 0) == 0) << options.back();
  CVlcPlayer player(kQuietEngine);
  EXPECT_TRUE(player.IsValid());
}

TEST_F(VlcPlayerTest, FailedEngineMakesEveryOperationHarmless) {
  CVlcPlayer player({"--this-option-does-not-exist"});
  ASSERT_FALSE(player.IsValid());
  EXPECT_FALSE(player.OpenFile(GetTestMedia().video));
  EXPECT_FALSE(player.OpenLocation("http://127.0.0.1:1/x", ":network-caching=20000"));
  player.Play();
  player.Pause();
  player.SetTime(1000);
  player.SetVolume(50);
  player.SetRate(2.0f);
  player.SetSubtitle(0);
  player.SetAudioTrack(0);
  EXPECT_FALSE(player.SetSubtitleFile(GetTestMedia().srt));
  EXPECT_EQ(player.SubtitleFile(), "");
  theApp.m_arrSubtitleTracks = {"stale::1"};
  player.BuildSubtitleTrackList();
  player.BuildAudioTrackList();
  EXPECT_TRUE(theApp.m_arrSubtitleTracks.empty());
  EXPECT_EQ(player.GetState(), kVlcNothingSpecial);
  EXPECT_EQ(player.GetTime(), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_FALSE(player.GetFullscreen());
  player.Stop();
}

// The engine (its plug-in scan, its sound output) is made when a media needs it, not with the
// player. Until then every call answers as a made engine with nothing opened does, through
// calls that change nothing without media and through a stop; a file that has gone makes no
// engine; what was set reaches the engine once it is made.
TEST_F(VlcPlayerTest, AnswersAsAnEngineWithNothingOpenedUntilAMediaNeedsOne) {
  CVlcPlayer lazy(kQuietEngine), idle(kQuietEngine);
  EXPECT_FALSE(lazy.HasEngine());
  ASSERT_TRUE(idle.IsValid());  // made now
  ASSERT_TRUE(idle.HasEngine());
  struct Answer {
    const char* what;
    std::function<double(CVlcPlayer&)> ask;
  };
  const Answer answers[] = {
      {"state", [](CVlcPlayer& p) { return p.GetState(); }},
      {"time", [](CVlcPlayer& p) { return static_cast<double>(p.GetTime()); }},
      {"length", [](CVlcPlayer& p) { return static_cast<double>(p.GetLength()); }},
      {"position", [](CVlcPlayer& p) { return p.GetPosition(); }},
      {"will play", [](CVlcPlayer& p) { return p.WillPlay(); }},
      {"video size", [](CVlcPlayer& p) { return p.GetVideoSize(nullptr, nullptr); }},
      {"video output", [](CVlcPlayer& p) { return p.HasVideoOutput(); }},
      {"subtitle count", [](CVlcPlayer& p) { return p.GetSubtitleCount(); }},
      {"subtitle", [](CVlcPlayer& p) { return p.GetSubtitleId(); }},
      {"subtitle tracks", [](CVlcPlayer& p) { return static_cast<double>(p.GetSubtitleTracks().size()); }},
      {"audio track count", [](CVlcPlayer& p) { return p.GetAudioTrackCount(); }},
      {"audio track", [](CVlcPlayer& p) { return p.GetAudioTrackId(); }},
      {"audio tracks", [](CVlcPlayer& p) { return static_cast<double>(p.GetAudioTracks().size()); }},
      {"mute", [](CVlcPlayer& p) { return p.GetMute(); }},
      {"rate", [](CVlcPlayer& p) { return p.GetRate(); }},
      {"full screen", [](CVlcPlayer& p) { return p.GetFullscreen(); }},
      {"bytes read", [](CVlcPlayer& p) { return static_cast<double>(p.GetReadBytes()); }},
  };
  auto compare = [&](const char* after) {
    for (const Answer& a : answers) EXPECT_EQ(a.ask(lazy), a.ask(idle)) << a.what << " after " << after;
    EXPECT_FALSE(lazy.HasEngine()) << after;
  };
  compare("nothing");
  const std::function<void(CVlcPlayer&)> calls[] = {
      [](CVlcPlayer& p) { p.Play(); },           [](CVlcPlayer& p) { p.Pause(); },
      [](CVlcPlayer& p) { p.SetTime(1500); },    [](CVlcPlayer& p) { p.SetPosition(0.5f); },
      [](CVlcPlayer& p) { p.SetSubtitle(0); },   [](CVlcPlayer& p) { p.SetSubtitleId(2); },
      [](CVlcPlayer& p) { p.SetAudioTrack(0); }, [](CVlcPlayer& p) { p.SetAudioTrackId(1); },
      [](CVlcPlayer& p) { p.BuildAudioTrackList(); p.BuildSubtitleTrackList(); },
  };
  for (const auto& call : calls) {
    call(lazy);
    call(idle);
  }
  compare("calls that need media");
  EXPECT_FALSE(lazy.SetSubtitleFile(GetTestMedia().srt));
  EXPECT_EQ(lazy.SetSubtitleFile(GetTestMedia().srt), idle.SetSubtitleFile(GetTestMedia().srt));
  lazy.Stop();
  idle.Stop();
  compare("a stop");
  EXPECT_FALSE(lazy.OpenFile(GetTestMedia().dir + "/gone.mkv"));
  EXPECT_FALSE(idle.OpenFile(GetTestMedia().dir + "/gone.mkv"));
  compare("a file that has gone");

  // Set before the engine, taken by it.
  lazy.SetVolume(140);
  lazy.SetMute(true);
  EXPECT_EQ(lazy.GetVolume(), 100);
  EXPECT_TRUE(lazy.GetMute());
  lazy.SetVolume(40);
  EXPECT_EQ(lazy.GetVolume(), 40);
  ASSERT_TRUE(lazy.OpenFile(GetTestMedia().video));
  EXPECT_TRUE(lazy.HasEngine());
  EXPECT_EQ(lazy.GetVolume(), 40);
  EXPECT_TRUE(lazy.GetMute());
  lazy.Play();
  EXPECT_TRUE(WaitFor([&] { return Playing(lazy); })) << "state " << lazy.GetState();
}

// Made ahead on a worker, the engine is there for the first media; the player waits for a
// worker still making it, and one that goes meanwhile waits for it too.
TEST_F(VlcPlayerTest, AnEngineMadeAheadPlaysTheFirstMedia) {
  { CVlcPlayer going(kQuietEngine); going.PrepareEngine(); }
  CVlcPlayer player(kQuietEngine);
  player.SetVolume(30);
  player.PrepareEngine();
  player.PrepareEngine();
  EXPECT_EQ(player.GetTime(), -1);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  EXPECT_TRUE(player.HasEngine());
  EXPECT_EQ(player.GetVolume(), 30);
  player.Play();
  EXPECT_TRUE(WaitFor([&] { return Playing(player); })) << "state " << player.GetState();
}

TEST_F(VlcPlayerTest, PlaysSeeksPausesAndStopsALocalFile) {
  CVlcPlayer player(kQuietEngine);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  EXPECT_NE(player.GetState(), kVlcPlaying);  // opening does not start playback
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player); })) << "state " << player.GetState();
  EXPECT_NEAR(player.GetLength(), 4000, 200);
  std::int64_t t0 = player.GetTime();
  ASSERT_TRUE(WaitFor([&] { return player.GetTime() >= t0 + 300; })) << "time does not advance";

  player.SetTime(2500);
  ASSERT_TRUE(WaitFor([&] { return player.GetTime() >= 2400; }));
  EXPECT_LT(player.GetTime(), 3600);

  player.Pause();
  ASSERT_TRUE(WaitFor([&] { return player.GetState() == kVlcPaused; }));
  std::int64_t paused = player.GetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LE(player.GetTime() - paused, 50);
  player.Pause();  // a toggle: resumes
  ASSERT_TRUE(WaitFor([&] { return player.GetState() == kVlcPlaying; }));

  player.Stop();
  EXPECT_TRUE(player.GetState() == kVlcStopped || player.GetState() == kVlcNothingSpecial) << player.GetState();
  EXPECT_FALSE(Playing(player));
}

// The time watch tells once, on the UI thread, when the time the engine reports leaves the
// span: playing on past its end, or sought back before its start; a watch set while the time
// is outside tells at once; a later watch replaces one not yet told.
TEST_F(VlcPlayerTest, TheTimeWatchTellsOnceWhenTheTimeLeavesItsSpan) {
  CVlcPlayer player(kQuietEngine);
  int told = 0;
  std::int64_t toldAt = -1;
  auto wake = [&] {
    ++told;
    toldAt = player.GetTime();
  };
  player.WatchTime(0, 800, wake);  // set before the engine is made
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  player.Play();
  ASSERT_TRUE(RunUntil([&] { return told > 0; })) << player.GetTime();
  EXPECT_EQ(told, 1);
  EXPECT_GE(toldAt, 800);
  EXPECT_FALSE(player.WatchesTime()) << "told once, the watch is spent";

  // A watch from here to a second ahead, replaced by one reaching past the end before it is
  // told: only the second counts, and a seek back before it tells.
  const std::int64_t now = std::max<std::int64_t>(0, player.GetTime());
  player.WatchTime(now, now + 1000, [&] { told += 100; });
  player.WatchTime(now, 1000000, wake);
  ASSERT_TRUE(player.WatchesTime());
  player.SetTime(0);
  ASSERT_TRUE(RunUntil([&] { return told > 1; })) << player.GetTime();
  EXPECT_EQ(told, 2);
  EXPECT_LT(toldAt, now);

  // Set while the time is outside already: told at once.
  player.WatchTime(1000000, 2000000, wake);
  ASSERT_TRUE(RunUntil([&] { return told > 2; }));
  EXPECT_EQ(told, 3);
  player.Stop();
}

// Without a sound output the engine tries to open one again for every block of sound it
// decodes (AAC comes in blocks of 1024 samples). What reaches stderr is each kind of failure
// once, not a line per block.
TEST_F(VlcPlayerTest, AMissingSoundOutputIsReportedOnceNotForEveryBlock) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    const char* soundServer;  // PULSE_SERVER while the row plays
  };
  const Row rows[] = {
      {"no such ALSA device", {"--aout=alsa", "--alsa-audio-device=qm_no_such_device"}, nullptr},
      {"no sound server", {"--aout=pulse"}, "unix:/nonexistent/qm-sound-server"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.soundServer) setenv("PULSE_SERVER", row.soundServer, 1);
    std::string text;
    std::size_t lines = 0;
    bool played = false;
    {
      qmtest::StderrCapture capture;
      CVlcPlayer p(row.options);
      if (p.OpenFile(GetTestMedia().aac)) {
        p.Play();
        // Each block's attempt at a sound output makes the start slow where the engine runs
        // slowly (ThreadSanitizer): a generous limit.
        played = WaitFor([&] { return Playing(p); }, 30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        p.Stop();
      }
      text = capture.Text();
      lines = capture.Lines();
    }
    if (row.soundServer) unsetenv("PULSE_SERVER");
    EXPECT_TRUE(played);
    EXPECT_LT(lines, 20u) << text.substr(0, 3000);
  }
}

TEST_F(VlcPlayerTest, WaveFilePlaysToTheEnd) {
  CVlcPlayer player(kQuietEngine);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().wave));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player); }));
  EXPECT_NEAR(player.GetLength(), 3000, 200);
  player.SetTime(2800);
  EXPECT_TRUE(WaitFor([&] { return player.GetState() == kVlcEnded; }));
}

TEST_F(VlcPlayerTest, RateGoesBackToNormalForANewMediaAndVolumeStaysInRange) {
  CVlcPlayer player(kQuietEngine);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player); }));
  player.SetRate(1.6f);
  EXPECT_FLOAT_EQ(player.GetRate(), 1.6f);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().wave));
  EXPECT_FLOAT_EQ(player.GetRate(), 1.0f);
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player); }));
  EXPECT_FLOAT_EQ(player.GetRate(), 1.0f);

  struct Case { int set; int expect; };
  for (Case c : {Case{40, 40}, Case{100, 100}, Case{200, 100}, Case{-20, 0}, Case{0, 0}}) {
    player.SetVolume(c.set);
    EXPECT_TRUE(WaitFor([&] { return player.GetVolume() == c.expect; }, 2000))
        << c.set << " -> " << player.GetVolume();
  }
}

TEST_F(VlcPlayerTest, TrackListsAndSelectionByListPosition) {
  CVlcPlayer player(kQuietEngine);
  // Nothing open: both lists empty.
  theApp.m_arrAudioTracks = {"old::1"};
  player.BuildAudioTrackList();
  player.BuildSubtitleTrackList();
  EXPECT_TRUE(theApp.m_arrAudioTracks.empty());
  EXPECT_TRUE(theApp.m_arrSubtitleTracks.empty());

  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player) && player.GetAudioTrackCount() >= 3 && player.GetSubtitleCount() >= 2; }));

  player.BuildAudioTrackList();
  auto audio = theApp.m_arrAudioTracks;
  player.BuildAudioTrackList();
  EXPECT_EQ(theApp.m_arrAudioTracks, audio);  // rebuilt, not doubled
  ASSERT_EQ(audio.size(), 3u);                 // "Disable" and the two tones
  for (const auto& e : audio) EXPECT_NE(e.find("::"), std::string::npos) << e;

  // Each list position selects the track whose id its entry carries.
  for (int pos : {2, 1}) {
    int id = 0;
    ASSERT_TRUE(TrackIdOfEntry(audio[pos], &id));
    player.SetAudioTrack(pos);
    EXPECT_TRUE(WaitFor([&] { return player.GetAudioTrackId() == id; }, 3000))
        << "position " << pos << " wanted id " << id << " got " << player.GetAudioTrackId();
  }

  player.BuildSubtitleTrackList();
  auto subs = theApp.m_arrSubtitleTracks;
  ASSERT_EQ(subs.size(), 2u);
  int subId = 0;
  ASSERT_TRUE(TrackIdOfEntry(subs[1], &subId));
  EXPECT_NE(subId, 1);  // the list position is not the id
  player.SetSubtitle(1);
  EXPECT_TRUE(WaitFor([&] { return player.GetSubtitleId() == subId; }, 3000));
  player.SetSubtitle(-1);
  EXPECT_TRUE(WaitFor([&] { return player.GetSubtitleId() == -1; }, 3000));
  player.SetSubtitle(7);  // past the list: nothing changes
  EXPECT_EQ(player.GetSubtitleId(), -1);
}

TEST_F(VlcPlayerTest, ExternalSubtitleFileBecomesAnotherSelectedTrack) {
  CVlcPlayer player(kQuietEngine);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player) && player.GetSubtitleCount() >= 2; }));
  int before = player.GetSubtitleCount();
  ASSERT_TRUE(player.SetSubtitleFile(GetTestMedia().srt));
  ASSERT_TRUE(WaitFor([&] { return player.GetSubtitleCount() == before + 1; }, 4000));
  auto chain = player.GetSubtitleTracks();
  ASSERT_FALSE(chain.empty());
  EXPECT_TRUE(WaitFor([&] { return player.GetSubtitleId() == player.GetSubtitleTracks().back().id; }, 3000));
  player.BuildSubtitleTrackList();
  EXPECT_EQ(theApp.m_arrSubtitleTracks.size(), static_cast<size_t>(before + 1));
  // The wrapper names the overlay it drew, until a new media replaces it.
  EXPECT_EQ(player.SubtitleFile(), GetTestMedia().srt);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  EXPECT_EQ(player.SubtitleFile(), "");
}

TEST_F(VlcPlayerTest, MissingAndGarbageFilesNeverPlay) {
  CVlcPlayer player(kQuietEngine);
  ASSERT_TRUE(player.OpenFile(GetTestMedia().video));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return Playing(player); }));
  // A file that has gone: the open says so and the old media does not play on in its place.
  EXPECT_FALSE(player.OpenFile(GetTestMedia().dir + "gone.mp4"));
  player.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(Playing(player));

  ASSERT_TRUE(player.OpenFile(GetTestMedia().garbage));
  player.Play();
  EXPECT_TRUE(WaitFor([&] {
    int s = player.GetState();
    return s == kVlcError || s == kVlcEnded;
  })) << "state " << player.GetState();
  EXPECT_LE(player.GetLength(), 0);
}

TEST_F(VlcPlayerTest, PlaysANetworkLocation) {
  qmtest::LocalHttpServer server([](httplib::Server& s) { s.set_mount_point("/media", GetTestMedia().dir); });
  const int port = server.Port();
  ASSERT_GT(port, 0);

  CVlcPlayer player(kQuietEngine);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/media/pattern.mkv";
  ASSERT_TRUE(player.OpenLocation(url, ":network-caching=20000"));
  player.Play();
  EXPECT_TRUE(WaitFor([&] { return Playing(player); }, 15000)) << "state " << player.GetState();
  EXPECT_NEAR(player.GetLength(), 4000, 200);
  player.Stop();
}

}  // namespace

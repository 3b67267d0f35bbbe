// The wave engine on real ALSA devices: what a take holds, and that no sequence of calls
// hangs or loses the end of a take. Every test runs under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "practice/wave_fixture.h"
#include "practice/wavefile.h"
#include "practice/waveio.h"

using namespace std::chrono_literals;
using wavetest::Watchdog;


namespace {

std::string TakeData(const std::string& path) {
  std::string b = qmtest::ReadFile(path);
  return b.size() >= 44 ? b.substr(44) : std::string();
}

class WaveEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    dog = std::make_unique<Watchdog>(120 * qmtest::TimeScale());
    dir = qmtest::MakeTempDir("engine");
    wavetest::UseDevices("null", "null");
  }
  std::unique_ptr<Watchdog> dog;  // fails the run instead of hanging
  std::string dir;
};

}  // namespace

TEST_F(WaveEngine, BuffersAreATenthOfASecondAndEven) {
  struct Case {
    int rate, bits, channels;
    uint32_t size;
  } cases[] = {{44100, 16, 2, 17640}, {11025, 8, 1, 1102}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    CWaveWriter w(dir + "b.wav", c.rate, uint16_t(c.bits), int16_t(c.channels));
    CWaveRecorder rec;
    ASSERT_TRUE(rec.Open(&w));
    EXPECT_EQ(rec.BufferSize(), c.size);
    EXPECT_EQ(rec.FreeCount(), 8);
    EXPECT_TRUE(rec.Close());
    EXPECT_EQ(rec.FreeCount(), 0);
  }
  // Sample sizes the device layer cannot carry are refused at the open.
  CWaveWriter w(dir + "24.wav", 44100, 24, 2);
  CWaveRecorder rec;
  EXPECT_FALSE(rec.Open(&w));
  EXPECT_FALSE(rec.Start());
  EXPECT_TRUE(rec.Close());
}

TEST_F(WaveEngine, FileMicrophoneTakeIsThePrefixOfItsInput) {
  // Nothing lost, repeated or reordered, also across pause and resume.
  wavetest::UseDevices("qm_filemic", "null");
  for (const char* how : {"straight", "pause"}) {
    SCOPED_TRACE(how);
    const std::string mode = how;
    std::string path = dir + std::to_string(mode.size()) + ".wav";
    {
      CWaveWriter w(path, 44100, 16, 2);
      CWaveRecorder rec;
      ASSERT_TRUE(rec.Open(&w));
      ASSERT_TRUE(rec.Start());
      ASSERT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(path, mode == "pause" ? 2 : 5); }));
      if (mode == "pause") {
        rec.Pause();
        std::this_thread::sleep_for(150ms);
        rec.Resume();
        ASSERT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(path, 5); }));
      }
      rec.Close();
      w.Close();
    }
    std::string data = TakeData(path);
    ASSERT_GT(data.size(), 17640u * 4);
    ASSERT_LE(data.size(), wavetest::Ramp().size());
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_TRUE(data == wavetest::Ramp().substr(0, data.size()))
        << "take of " << data.size() << " bytes differs from the microphone's input";
  }
}

TEST_F(WaveEngine, CallsInAnyOrderNeverHang) {
  CWaveWriter a(dir + "a.wav", 44100, 16, 2);
  CWaveWriter b(dir + "b.wav", 44100, 16, 2);
  {
    CWaveRecorder rec;
    ASSERT_TRUE(rec.Open(&a));
    EXPECT_TRUE(rec.Close());  // never started
    ASSERT_TRUE(rec.Open(&a));
    EXPECT_TRUE(rec.Start());
    EXPECT_TRUE(rec.Start());  // already running
    EXPECT_TRUE(rec.IsRunning());
    std::this_thread::sleep_for(100ms);
    rec.Pause();
    EXPECT_TRUE(rec.Close());
    EXPECT_FALSE(rec.Start());  // no store
    ASSERT_TRUE(rec.Open(&a));
    ASSERT_TRUE(rec.Start());
    // Opening on a new store while running closes the old one first.
    ASSERT_TRUE(rec.Open(&b));
    EXPECT_FALSE(rec.IsRunning());
    ASSERT_TRUE(rec.Start());
    EXPECT_TRUE(rec.Open(nullptr));
    EXPECT_FALSE(rec.Start());
    rec.Shutdown();
    rec.Shutdown();
  }
  {
    CWaveRecorder rec;
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(rec.Open(&a));
      ASSERT_TRUE(rec.Start());
      ASSERT_TRUE(rec.Close());
    }
  }
  {
    CWavePlayer player;  // destroyed without any call
  }
}

TEST_F(WaveEngine, UnknownDeviceIsRefused) {
  wavetest::UseDevices("qm_no_such_device", "qm_no_such_device");
  CWaveWriter w(dir + "none.wav", 44100, 16, 2);
  CWaveRecorder rec;
  EXPECT_FALSE(rec.Open(&w));
  EXPECT_FALSE(rec.IsDeviceOpen());
  EXPECT_FALSE(rec.Start());
  EXPECT_TRUE(rec.Close());
  CWavePlayer player;
  EXPECT_FALSE(player.Open(&w));
  EXPECT_FALSE(player.Start());
  EXPECT_TRUE(player.Close());
  w.Close();
  EXPECT_EQ(qmtest::ReadFile(dir + "none.wav").size(), 44u);
}

TEST_F(WaveEngine, PlayerPlaysTheWholeFileInOrder) {
  wavetest::UseDevices("null", "qm_fileout");
  std::string data = wavetest::Ramp().substr(0, 17640 * 3 + 1000);
  std::string path = dir + "play.wav";
  {
    CWaveWriter w(path, 44100, 16, 2);
    int32_t n = int32_t(data.size());
    w.Write(data.data(), n);
  }
  CWaveReader r(path);
  {
    CWavePlayer player;
    ASSERT_TRUE(player.Open(&r));
    ASSERT_TRUE(player.Start());
    // At the end of its data the player stays running and silent until Close.
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(player.IsRunning());
    EXPECT_TRUE(player.Close());
  }
  EXPECT_TRUE(qmtest::ReadFile(wavetest::PlayedPath()) == data);
}

// ---- On a paced sound server, as on a learner's machine ----

class WaveServer : public WaveEngine {
 protected:
  void SetUp() override {
    WaveEngine::SetUp();
    ASSERT_TRUE(server.Start()) << server.Log();
    wavetest::UseDevices("pulse", "pulse");
  }
  wavetest::PulseServer server;
};

// A take's file that notes when the recorder handed it its first buffer: the device has
// started by then, however long a busy machine took to start it.
class FirstWriteNoted : public CWaveWriter {
 public:
  using CWaveWriter::CWaveWriter;
  void Write(const void* data, std::int32_t& length) override {
    if (!m_bWritten.load()) {
      m_first = std::chrono::steady_clock::now();
      m_bWritten.store(true);
    }
    CWaveWriter::Write(data, length);
  }
  bool Written() const { return m_bWritten.load(); }
  std::chrono::steady_clock::time_point First() const { return m_first; }

 private:
  std::chrono::steady_clock::time_point m_first{};
  std::atomic<bool> m_bWritten{false};
};

TEST_F(WaveServer, TakeLastsAsLongAsTheRecordingAndKeepsItsPartialBuffer) {
  std::string path = dir + "timed.wav";
  FirstWriteNoted w(path, 44100, 16, 2);
  CWaveRecorder rec;
  ASSERT_TRUE(rec.Open(&w));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(rec.Start());
  ASSERT_TRUE(qmtest::WaitFor([&] { return w.Written(); })) << "the device never delivered a buffer";
  std::this_thread::sleep_for(1150ms);
  rec.Close();
  const auto end = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(end - t0).count();
  // The first buffer (100 ms of sound) was full when it was handed over.
  const double sinceFirst = std::chrono::duration<double, std::milli>(end - w.First()).count() + 100;
  w.Close();
  double takeMs = w.DataBytes() / 176.4;
  // Nothing the device delivered after its start is lost, and nothing is made up. The sound
  // server of a busy machine (or a slow build) may still hold what it captured last when the
  // take ends: that much more is allowed.
  EXPECT_GT(takeMs, sinceFirst - 100.0 * qmtest::TimeScale())
      << "take " << takeMs << " ms of " << sinceFirst << " ms since the device started";
  EXPECT_LT(takeMs, ms + 50);
  EXPECT_NE(w.DataBytes() % 17640, 0u) << "the last, partly filled buffer is missing";
}

TEST_F(WaveServer, WhatThePlayerPlaysIsRecorded) {
  std::string tone = dir + "tone.wav";
  ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + tone + "' synth 1.5 sine 440 vol 0.5").c_str()), 0);
  std::string path = dir + "heard.wav";
  {
    CWaveWriter w(path, 44100, 16, 2);
    CWaveRecorder rec;
    CWaveReader r(tone);
    CWavePlayer player;
    ASSERT_TRUE(rec.Open(&w));
    ASSERT_TRUE(rec.Start());
    ASSERT_TRUE(player.Open(&r));
    ASSERT_TRUE(player.Start());
    std::this_thread::sleep_for(1800ms);
    player.Close();
    rec.Close();
  }
  std::string stat = wavetest::Run("sox '" + path + "' -n remix 1 stat 2>&1");
  auto field = [&](const std::string& name) {
    size_t at = stat.find(name);
    return at == std::string::npos ? -1.0 : std::atof(stat.c_str() + stat.find(':', at) + 1);
  };
  EXPECT_NEAR(field("Rough   frequency"), 440, 30) << stat;
  EXPECT_GT(field("RMS     amplitude"), 0.15) << stat;
}

TEST_F(WaveServer, ServerGoneMidTakeEndsTheTakeWithWhatWasRecorded) {
  std::string path = dir + "gone.wav";
  CWaveWriter w(path, 44100, 16, 2);
  CWaveRecorder rec;
  ASSERT_TRUE(rec.Open(&w));
  ASSERT_TRUE(rec.Start());
  ASSERT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(path, 3); })) << "the device never started";
  server.Stop();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(rec.Close());  // returns: the device handed back every buffer
  w.Close();
  EXPECT_GT(w.DataBytes(), 176400u / 4);
  std::string b = qmtest::ReadFile(path);
  EXPECT_EQ(b.size(), 44 + w.DataBytes());
}

// Test media made at test time with ffmpeg, once per test executable.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace qmtest {

// Engine options for players under test: machines under test may have neither a sound
// device nor a display for the engine.
inline const std::vector<std::string> kQuietEngine = {"--aout=alsa", "--alsa-audio-device=null", "--vout=dummy"};

struct TestMedia {
  std::string dir;
  std::string video;    // 4 s test pattern, two audio tones (eng, fre), one embedded subtitle
  std::string wave;     // 3 s tone, WAVE
  std::string aac;      // 4 s tone, AAC in MP4 (the engine decodes it in small blocks)
  std::string srt;      // an external subtitle file
  std::string garbage;  // random bytes named like a video
  bool ok = false;
};

inline const TestMedia& GetTestMedia() {
  static TestMedia media = [] {
    TestMedia m;
    m.dir = MakeTempDir("media");
    m.video = m.dir + "pattern.mkv";
    m.wave = m.dir + "tone.wav";
    m.aac = m.dir + "tone.m4a";
    m.srt = m.dir + "outside.srt";
    m.garbage = m.dir + "garbage.mp4";
    WriteFile(m.dir + "inside.srt", "1\n00:00:00,000 --> 00:00:03,500\ninside line\n\n");
    WriteFile(m.srt, "1\n00:00:00,000 --> 00:00:03,500\noutside line\n\n");
    std::string bytes;
    unsigned x = 12345;
    for (int i = 0; i < 200000; ++i) {
      x = x * 1103515245u + 12345u;
      bytes.push_back(static_cast<char>(x >> 16));
    }
    WriteFile(m.garbage, bytes);
    std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
        "-f lavfi -i sine=frequency=440:duration=4 -f lavfi -i sine=frequency=660:duration=4 -i '" +
        m.dir + "inside.srt' -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -q:v 5 -c:a mp2 -c:s srt " +
        "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:s:0 language=eng '" + m.video +
        "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=500:duration=3 '" + m.wave +
        "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=4 -c:a aac '" + m.aac + "'";
    m.ok = std::system(cmd.c_str()) == 0;
    return m;
  }();
  return media;
}

// A 10 min video (test pattern at 2 pictures a second, one tone), made on first use: for
// tests that act on the media while it plays, which a slow engine (the sanitizers, a busy
// machine) would otherwise race with the end of the 4 s one. Empty if ffmpeg failed.
inline const std::string& GetLongTestMedia() {
  static const std::string video = [] {
    const std::string path = MakeTempDir("long-media") + "long.mkv";
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=2:duration=600 "
        "-f lavfi -i sine=frequency=440:sample_rate=16000:duration=600 -c:v mpeg4 -q:v 12 -g 20 -c:a mp2 "
        "-b:a 32k '" + path + "'";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
  }();
  return video;
}

}  // namespace qmtest

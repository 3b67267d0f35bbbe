// Time from opening a local file to its first played frame (playing, time above 0), for the
// media-engine wrapper and, side by side on the same file, for the engine's own command-line
// player (cvlc --play-and-exit, stopped at the first frame). Sound goes to the null device and
// video to no window on both sides, so the machine's devices do not enter the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "player/vlcplayer.h"

namespace {

const std::vector<std::string> kQuiet = {"--aout=alsa", "--alsa-audio-device=null", "--vout=dummy"};

const std::string& BenchMedia() {
  static std::string path = [] {
    std::string dir = "/tmp/quillmere-bench-player";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::all);  // readable for cvlc below
    std::string file = dir + "/clip.mkv";
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=2 "
                      "-f lavfi -i sine=frequency=440:duration=2 -c:v mpeg4 -q:v 5 -c:a mp2 '" + file + "'";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return file;
  }();
  return path;
}

// The first played frame: playing, and the play time above 0 or, for a video, the first
// picture shown. The engine publishes the play time only every 250 ms, so the time alone lags
// the first frame by up to that much; `timeOnly` measures by the time alone.
bool WaitFirstFrame(const CVlcPlayer& player, bool timeOnly) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (player.GetState() == kVlcPlaying && (player.GetTime() > 0 || (!timeOnly && player.GetVideoSize(nullptr, nullptr))))
      return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// Open to first frame on a player whose engine already exists (the program's case). A fresh
// engine each time, created outside the timing: a stopped player keeps its video output.
void OpenToFirstFrame(benchmark::State& state, bool timeOnly) {
  if (BenchMedia().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  for (auto _ : state) {
    state.PauseTiming();
    auto player = std::make_unique<CVlcPlayer>(kQuiet);
    state.ResumeTiming();
    player->OpenFile(BenchMedia());
    player->Play();
    if (!WaitFirstFrame(*player, timeOnly)) return state.SkipWithError("no first frame");
    state.PauseTiming();
    player.reset();
    state.ResumeTiming();
  }
}

void BM_PlayerOpenToFirstFrame(benchmark::State& state) { OpenToFirstFrame(state, false); }
BENCHMARK(BM_PlayerOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PlayerOpenToTimeAboveZero(benchmark::State& state) { OpenToFirstFrame(state, true); }
BENCHMARK(BM_PlayerOpenToTimeAboveZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same with the engine created and released inside the timing, as a separate process does.
void BM_PlayerNewOpenToFirstFrame(benchmark::State& state) {
  if (BenchMedia().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  for (auto _ : state) {
    CVlcPlayer player(kQuiet);
    player.OpenFile(BenchMedia());
    player.Play();
    if (!WaitFirstFrame(player, false)) return state.SkipWithError("no first frame");
  }
}
BENCHMARK(BM_PlayerNewOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// cvlc from start to exit after its first frame (it refuses to run as root: run it as nobody).
void BM_CvlcPlayAndExitToFirstFrame(benchmark::State& state) {
  if (BenchMedia().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  std::string prefix = geteuid() == 0 ? "env HOME=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  std::string cmd = prefix + "cvlc --play-and-exit --stop-time=0.04 --aout=alsa --alsa-audio-device=null "
                             "--vout=dummy '" + BenchMedia() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("cvlc failed (package vlc-bin)");
  }
}
BENCHMARK(BM_CvlcPlayAndExitToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

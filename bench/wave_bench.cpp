// The recorder on a paced device (a private sound server, as on a learner's machine):
// how soon a buffer the device hands back is in the file, how soon a take starts compared
// with arecord on the same device, how long Close takes mid-take, and the CPU a take costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include "practice/wave_fixture.h"
#include "practice/wavefile.h"
#include "practice/waveio.h"

namespace {

using Clock = std::chrono::steady_clock;

// The profile of the benchmarks is a private one: the device settings never reach the
// user's own.
const bool kPrivateProfile = [] {
  std::string dir = wavetest::AlsaHome() + "/config";
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return true;
}();

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class TimedWriter : public CWaveWriter {
 public:
  using CWaveWriter::CWaveWriter;
  void Write(const void* data, std::int32_t& length) override {
    CWaveWriter::Write(data, length);
    std::lock_guard lk(lock);
    writes.push_back(Clock::now());
  }
  std::mutex lock;
  std::vector<Clock::time_point> writes;
};

class TimedRecorder : public CWaveRecorder {
 public:
  std::mutex lock;
  std::vector<Clock::time_point> handedBack;

 protected:
  void OnBufferDone(CWaveHdr* h) override {
    {
      std::lock_guard lk(lock);
      handedBack.push_back(Clock::now());
    }
    CWaveRecorder::OnBufferDone(h);
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// Milliseconds from starting arecord on the device until its first bytes are in its file.
double ArecordFirstBytesMs(const std::string& dir) {
  std::string out = dir + "/arecord.raw";
  std::filesystem::remove(out);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::freopen("/dev/null", "w", stderr);
    (void)f;
    execlp("arecord", "arecord", "-q", "-D", "pulse", "-f", "S16_LE", "-r", "44100", "-c", "2", "-t", "raw",
           out.c_str(), (char*)nullptr);
    _exit(127);
  }
  double ms = -1;
  while (Ms(Clock::now() - t0) < 5000) {
    std::error_code ec;
    if (std::filesystem::file_size(out, ec) > 0 && !ec) {
      ms = Ms(Clock::now() - t0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return ms;
}

}  // namespace

// One take of 3 s closed in the middle of a buffer.
static void BM_RecorderTakeOnSoundServer(benchmark::State& state) {
  wavetest::PulseServer server;
  if (!server.Start()) {
    state.SkipWithError("the private sound server did not start");
    return;
  }
  wavetest::UseDevices("pulse", "null");
  std::string dir = wavetest::AlsaHome();
  std::vector<double> latencies, startMs, closeMs, arecordMs;
  for (auto _ : state) {
    arecordMs.push_back(ArecordFirstBytesMs(dir));
    TimedWriter writer(dir + "/bench.wav", 44100, 16, 2);
    TimedRecorder rec;
    rec.Open(&writer);
    auto t0 = Clock::now();
    rec.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(3050));
    auto c0 = Clock::now();
    rec.Close();
    closeMs.push_back(Ms(Clock::now() - c0));
    std::lock_guard a(writer.lock);
    std::lock_guard b(rec.lock);
    if (!writer.writes.empty()) startMs.push_back(Ms(writer.writes.front() - t0));
    // Buffers are written in the order the device handed them back; the last ones are
    // written by Close itself.
    const size_t n = std::min(writer.writes.size(), rec.handedBack.size());
    for (size_t i = 0; i < n; ++i) latencies.push_back(Ms(writer.writes[i] - rec.handedBack[i]));
  }
  state.counters["handback_to_file_median_ms"] = Percentile(latencies, 0.5);
  state.counters["handback_to_file_worst_ms"] = Percentile(latencies, 1.0);
  state.counters["start_to_first_bytes_ms"] = Percentile(startMs, 0.5);
  state.counters["arecord_first_bytes_ms"] = Percentile(arecordMs, 0.5);
  state.counters["close_mid_take_ms"] = Percentile(closeMs, 1.0);
}
BENCHMARK(BM_RecorderTakeOnSoundServer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU of a 60 s take, every thread of the process (engine and device threads) together, as
// a share of one core.
static void BM_RecorderCpuOfAMinute(benchmark::State& state) {
  wavetest::PulseServer server;
  if (!server.Start()) {
    state.SkipWithError("the private sound server did not start");
    return;
  }
  wavetest::UseDevices("pulse", "null");
  double share = 0;
  for (auto _ : state) {
    CWaveWriter writer(wavetest::AlsaHome() + "/minute.wav", 44100, 16, 2);
    CWaveRecorder rec;
    rec.Open(&writer);
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    auto t0 = Clock::now();
    rec.Start();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    rec.Close();
    getrusage(RUSAGE_SELF, &r1);
    auto cpu = [](const rusage& r) {
      return r.ru_utime.tv_sec * 1000.0 + r.ru_utime.tv_usec / 1000.0 + r.ru_stime.tv_sec * 1000.0 +
             r.ru_stime.tv_usec / 1000.0;
    };
    share = (cpu(r1) - cpu(r0)) / Ms(Clock::now() - t0) * 100.0;
  }
  state.counters["cpu_percent_of_one_core"] = share;
}
BENCHMARK(BM_RecorderCpuOfAMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real ALSA devices for the wave tests, named through the profile:
// - "null": opens anywhere, unpaced, captures nothing useful: structure only;
// - "qm_filemic": a file-backed microphone whose capture returns the bytes of Ramp();
// - "qm_fileout": playback written to PlayedPath();
// - "pulse" on a private sound server (PulseServer) with a null sink whose monitor records
//   what is played: paced, as on a learner's machine.
// The devices live in the .asoundrc of a private HOME, set before the first ALSA call.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <alsa/asoundlib.h>

#include <QSettings>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "core/quillmere.h"

namespace wavetest {

constexpr int kRampSeconds = 12;

inline const std::string& AlsaHome() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/qm-alsa-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}
inline std::string RampPath() { return AlsaHome() + "/ramp.raw"; }
inline std::string PlayedPath() { return AlsaHome() + "/played.raw"; }

// S16_LE stereo, 44100 Hz: left the low 16 bits of the frame number, right the high 16, so
// no two frames are equal and a lost, repeated or swapped stretch shows.
inline const std::string& Ramp() {
  static const std::string bytes = [] {
    const std::uint32_t frames = 44100u * kRampSeconds;
    std::string b(frames * 4, '\0');
    for (std::uint32_t i = 0; i < frames; ++i) {
      b[i * 4] = char(i & 0xFF);
      b[i * 4 + 1] = char((i >> 8) & 0xFF);
      b[i * 4 + 2] = char((i >> 16) & 0xFF);
      b[i * 4 + 3] = char((i >> 24) & 0xFF);
    }
    return b;
  }();
  return bytes;
}

// Writes the fixture and the device definitions and points HOME at them. Runs before main,
// hence before any ALSA call of the process.
inline bool SetUpAlsaHome() {
  std::ofstream(RampPath(), std::ios::binary) << Ramp();
  std::ofstream rc(AlsaHome() + "/.asoundrc");
  rc << "pcm.qm_filemic {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \""
     << RampPath() << "\"\n  format \"raw\"\n}\n"
     << "pcm.qm_fileout {\n  type file\n  slave.pcm \"null\"\n  file \"" << PlayedPath()
     << "\"\n  format \"raw\"\n}\n";
  rc.close();
  setenv("HOME", AlsaHome().c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(AlsaHome()); });
  return true;
}
inline const bool kAlsaHomeReady = SetUpAlsaHome();

// Whether the take being written at `path` holds more than `buffers` full buffers (100 ms of
// 44100 Hz 16-bit stereo each) on disk: what a test waits for instead of a time, since a busy
// machine starts a device late. The file's stream may still hold up to a page of it.
inline bool TakeHolds(const std::string& path, double buffers) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && static_cast<double>(size) > 44 + 4096 + buffers * 17640;
}

inline void UseDevices(const std::string& in, const std::string& out) {
  theApp.Profile().setValue("WaveInDevice", QString::fromStdString(in));
  theApp.Profile().setValue("WaveOutDevice", QString::fromStdString(out));
}

// Fails the test run instead of letting it hang.
class Watchdog {
 public:
  explicit Watchdog(int seconds, std::string what = "wave test") {
    m_thread = std::thread([this, seconds, what] {
      std::unique_lock lk(m_lock);
      if (!m_cv.wait_for(lk, std::chrono::seconds(seconds), [&] { return m_done; })) {
        std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lk(m_lock);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

// A private sound server with a null sink; its monitor is the default source. Reached by
// ALSA's "pulse" device through PULSE_SERVER.
class PulseServer {
 public:
  bool Start() {
    m_dir = AlsaHome() + "/pulse-" + std::to_string(m_count++);
    std::filesystem::create_directories(m_dir);
    m_socket = m_dir + "/native";
    std::ofstream(m_dir + "/server.pa")
        << "load-module module-native-protocol-unix socket=" << m_socket << " auth-anonymous=1\n"
        << "load-module module-null-sink sink_name=qmsink rate=44100 channels=2\n"
        << "set-default-sink qmsink\nset-default-source qmsink.monitor\n";
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that died
      setenv("PULSE_RUNTIME_PATH", m_dir.c_str(), 1);
      setenv("PULSE_STATE_PATH", m_dir.c_str(), 1);
      std::string log = m_dir + "/server.log";
      FILE* f = std::freopen(log.c_str(), "w", stderr);
      (void)f;
      std::string script = m_dir + "/server.pa";
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--disable-shm=yes", "-F", script.c_str(), (char*)nullptr);
      _exit(127);
    }
    if (m_pid < 0) return false;
    setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
    // A loaded machine (a sanitizer build beside others) starts the server slowly: the wait is
    // for its socket or its end, scaled as every wait of the tests.
    bool up = false;
    qmtest::WaitFor(
        [&] {
          if (std::filesystem::exists(m_socket)) return up = true;
          int status = 0;
          if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
          m_pid = -1;
          return true;
        },
        10000, 50);
    if (!up) return false;
    KeepSinkRunning();
    return WarmUp();
  }
  // An idle null sink hands its monitor sound only every second or two; a microphone does
  // not wait like that. A stream of silence played into the sink keeps it going.
  void KeepSinkRunning() {
    m_silencePid = fork();
    if (m_silencePid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      FILE* f = std::freopen("/dev/null", "w", stderr);
      (void)f;
      execlp("aplay", "aplay", "-q", "-D", "pulse", "-f", "S16_LE", "-r", "44100", "-c", "2", "-t", "raw",
             "/dev/zero", (char*)nullptr);
      _exit(127);
    }
  }
  // A fresh server's null sink takes a moment before its monitor delivers anything; wait
  // until a capture gets sound, so that the tests measure the engine, not the server.
  bool WarmUp() {
    return qmtest::WaitFor(
        [] {
          snd_pcm_t* pcm = nullptr;
          if (snd_pcm_open(&pcm, "pulse", SND_PCM_STREAM_CAPTURE, 0) < 0) return false;
          bool got = false;
          if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1,
                                 100000) == 0) {
            static char buf[4410 * 4];
            got = snd_pcm_readi(pcm, buf, 4410) > 0;
          }
          snd_pcm_close(pcm);
          return got;
        },
        5000, 100);
  }
  void Stop() {
    if (m_silencePid > 0) {
      kill(m_silencePid, SIGKILL);
      waitpid(m_silencePid, nullptr, 0);
      m_silencePid = -1;
    }
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  ~PulseServer() { Stop(); }
  std::string Log() const {
    std::ifstream in(m_dir + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static inline int m_count = 0;
  std::string m_dir, m_socket;
  pid_t m_pid = -1;
  pid_t m_silencePid = -1;
};

inline std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace wavetest

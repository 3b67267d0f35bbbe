// A wave-audio device on an ALSA PCM, with the buffer-and-callback shape of a classic wave
// device: the caller submits buffer headers in order, the device fills them (capture) or
// plays them (playback) and hands each finished one back through a callback, in order.
//
// One device thread drives the PCM: after the open only it calls the PCM. It never touches
// the caller's queues or data store, only the headers submitted to it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace platform {

// One buffer header.
struct WaveHdr {
  char* lpData = nullptr;
  std::uint32_t dwBufferLength = 0;
  std::uint32_t dwBytesRecorded = 0;
  std::uintptr_t dwUser = 0;
  std::uint32_t dwFlags = 0;
  std::uint32_t dwLoops = 0;
  WaveHdr* lpNext = nullptr;
  std::uintptr_t reserved = 0;
};

constexpr std::uint32_t WHDR_DONE = 0x1;
constexpr std::uint32_t WHDR_PREPARED = 0x2;
constexpr unsigned WOM_DONE = 0x3BD;
constexpr unsigned WIM_DATA = 0x3C0;

struct WaveFormat {
  std::uint16_t wFormatTag = 1;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

class WaveDevice;
// Called on the device thread for every finished header: (device, WIM_DATA or WOM_DONE,
// instance value, header, 0).
using WaveCallbackFn = void (*)(WaveDevice*, unsigned, std::uintptr_t, std::uintptr_t, std::uintptr_t);

// Silences alsa-lib's messages on stderr (once per process).
void QuietAlsa();

// Whether the named capture device opens (it is closed again at once).
bool CanOpenCapture(const std::string& name);

class WaveDevice {
 public:
  enum class Direction { Capture, Playback };

  // Opens the PCM non-blocking with the format (8 or 16 bits; other sizes fail), about
  // 100 ms latency, and starts the device thread. Null on any failure.
  static std::unique_ptr<WaveDevice> Open(Direction direction, const std::string& name,
                                          const WaveFormat& format, WaveCallbackFn callback,
                                          std::uintptr_t instance);
  ~WaveDevice();
  WaveDevice(const WaveDevice&) = delete;
  WaveDevice& operator=(const WaveDevice&) = delete;

  void PrepareHeader(WaveHdr* h) { h->dwFlags |= WHDR_PREPARED; }
  void UnprepareHeader(WaveHdr* h) { h->dwFlags &= ~WHDR_PREPARED; }
  // Queues a header behind the others (capture: to be filled; playback: to be played).
  void AddBuffer(WaveHdr* h);

  // Each of these waits until the device thread has carried it out.
  // Capture: start recording into the queued headers.
  void Start();
  // Capture: stop; the header being filled goes back with its bytes so far (what the PCM
  // already holds is read first). Playback: pause where the device can, else drop.
  void Stop();
  // Playback: continue after Stop. Capture: as Start.
  void Restart();
  // Stops and hands back every queued header, in order (capture: with its bytes so far).
  void Reset();

  // True once the device has failed (unplugged, server gone); every header it held, and
  // every header submitted later, is handed back at once.
  bool Failed() const;

 private:
  enum class Command { None, Start, Stop, Restart, Reset, Quit };
  WaveDevice(Direction direction, snd_pcm_t* pcm, const WaveFormat& format, WaveCallbackFn callback,
             std::uintptr_t instance);
  void Send(Command command);
  void Run();
  void Carry(Command command, std::vector<WaveHdr*>& done);
  // Moves data between the PCM and the front header; waits at most 20 ms for the PCM.
  void Pump(std::vector<WaveHdr*>& done);
  // Reads, without waiting, what the PCM already holds into the queued headers.
  void ReadHeld(std::vector<WaveHdr*>& done);
  void Fail(std::vector<WaveHdr*>& done);
  void Deliver(std::vector<WaveHdr*>& done);
  bool Recover(long err);

  const Direction m_direction;
  snd_pcm_t* m_pcm;
  const WaveFormat m_format;
  const WaveCallbackFn m_callback;
  const std::uintptr_t m_instance;
  bool m_canPause = false;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<WaveHdr*> m_pending;  // submitted, not yet handed back
  Command m_command = Command::None;
  std::uint64_t m_nCommandsDone = 0;
  bool m_running = false;  // capture started / playback not paused
  bool m_failed = false;
  std::uint32_t m_nPlayOffset = 0;  // bytes of the front header already written (playback)
  std::thread m_thread;
};

}  // namespace platform

/*
 * Streams caller-owned buffers to or from ALSA on one thread per device. AddBuffer queues headers
 * and Run works through them: Pump moves data for the front header, and finished headers collect
 * in a local list that Deliver passes to the callback with the mutex released. Control calls go
 * through Send, which fills the single command slot and blocks until Run has had Carry act on it.
 * The mutex guards the queue, that slot and the running and failed flags. Since Send waits for the
 * device thread, a callback may call AddBuffer but must not start, stop, restart, reset or destroy
 * the device.
 */
#include "platform/wave_device.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace platform {
namespace {

void SilentHandler(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kLatencyUs = 100000;
// Run looks for a command only between pumps, so this bounds how long a silent PCM can delay Stop
// or Reset.
constexpr int kWaitMs = 20;

}  // namespace

void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(SilentHandler); });
}

// The non-blocking open makes a busy device count as unavailable at once instead of holding the
// caller until it is free.
bool CanOpenCapture(const std::string& name) {
  QuietAlsa();
  snd_pcm_t* pcm = nullptr;
  if (name.empty() || snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

std::unique_ptr<WaveDevice> WaveDevice::Open(Direction direction, const std::string& name,
                                             const WaveFormat& format, WaveCallbackFn callback,
                                             std::uintptr_t instance) {
  QuietAlsa();
  snd_pcm_format_t sampleFormat;
  if (format.wBitsPerSample == 16)
    sampleFormat = SND_PCM_FORMAT_S16_LE;
  else if (format.wBitsPerSample == 8)
    sampleFormat = SND_PCM_FORMAT_U8;
  else
    return nullptr;
  // Pump and ReadHeld divide by nBlockAlign, so zero must not get past here. It has to be the size
  // of one frame: 2 channels of 16 bits give 4.
  if (format.nChannels == 0 || format.nSamplesPerSec == 0 || format.nBlockAlign == 0 || name.empty())
    return nullptr;
  snd_pcm_t* pcm = nullptr;
  const auto stream =
      direction == Direction::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return nullptr;
  // The 1 lets ALSA resample when the hardware lacks the asked rate. Success leaves the PCM
  // prepared, so playback can be written to without a Start.
  if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                         format.nSamplesPerSec, 1, kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  std::unique_ptr<WaveDevice> device(new WaveDevice(direction, pcm, format, callback, instance));
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  // If the query fails m_canPause stays false, and Stop drops the PCM instead of pausing it.
  if (snd_pcm_hw_params_current(pcm, hw) == 0) device->m_canPause = snd_pcm_hw_params_can_pause(hw) == 1;
  // Started last, so the thread finds every field set. It holds the raw pointer, which stays valid
  // when the unique_ptr is moved.
  device->m_thread = std::thread([d = device.get()] { d->Run(); });
  return device;
}

WaveDevice::WaveDevice(Direction direction, snd_pcm_t* pcm, const WaveFormat& format,
                       WaveCallbackFn callback, std::uintptr_t instance)
    : m_direction(direction), m_pcm(pcm), m_format(format), m_callback(callback), m_instance(instance) {
  // A playback device plays what it is given; a capture device waits for Start.
  m_running = direction == Direction::Playback;
}

// Quit hands every queued header back through the callback before the join returns, so the
// callback's data must still exist here.
WaveDevice::~WaveDevice() {
  Send(Command::Quit);
  m_thread.join();
}

// Only the pointer is queued: the header and its buffer must stay alive and untouched until the
// callback returns them. The fields are reset before the push because the device thread may use
// the header as soon as it is queued.
void WaveDevice::AddBuffer(WaveHdr* h) {
  if (!h) return;
  h->dwFlags &= ~WHDR_DONE;
  if (m_direction == Direction::Capture) h->dwBytesRecorded = 0;
  std::lock_guard lk(m_mutex);
  m_pending.push_back(h);
  m_cv.notify_all();
}

void WaveDevice::Start() { Send(Command::Start); }
void WaveDevice::Stop() { Send(Command::Stop); }
void WaveDevice::Restart() { Send(Command::Restart); }
void WaveDevice::Reset() { Send(Command::Reset); }

bool WaveDevice::Failed() const {
  std::lock_guard lk(m_mutex);
  return m_failed;
}

// Senders on several threads take turns: each waits for the slot to be empty before filling it.
void WaveDevice::Send(Command command) {
  std::unique_lock lk(m_mutex);
  m_cv.wait(lk, [&] { return m_command == Command::None; });
  m_command = command;
  // With 2 commands done the ticket is 3. Counting, rather than waiting for an empty slot, still
  // wakes this sender when another has already refilled the slot.
  const std::uint64_t ticket = m_nCommandsDone + 1;
  m_cv.notify_all();
  m_cv.wait(lk, [&] { return m_nCommandsDone >= ticket; });
}

void WaveDevice::Run() {
  std::vector<WaveHdr*> done;
  std::unique_lock lk(m_mutex);
  for (;;) {
    if (m_command != Command::None) {
      // The slot stays occupied while the command is carried out, which keeps other senders out
      // until the count goes up.
      const Command command = m_command;
      lk.unlock();
      Carry(command, done);
      // Headers go back before the caller hears the answer: after Reset the caller finds
      // every header returned.
      Deliver(done);
      lk.lock();
      m_command = Command::None;
      ++m_nCommandsDone;
      m_cv.notify_all();
      if (command == Command::Quit) break;
      continue;
    }
    // Headers submitted after a failure are returned from here, so a caller waiting for them does
    // not hang.
    if (m_failed && !m_pending.empty()) {
      done.assign(m_pending.begin(), m_pending.end());
      m_pending.clear();
      lk.unlock();
      Deliver(done);
      lk.lock();
      continue;
    }
    if (!m_running || m_pending.empty()) {
      m_cv.wait(lk, [&] {
        return m_command != Command::None || (!m_pending.empty() && (m_running || m_failed));
      });
      continue;
    }
    lk.unlock();
    Pump(done);
    Deliver(done);
    lk.lock();
  }
  lk.unlock();
  snd_pcm_drop(m_pcm);
  snd_pcm_close(m_pcm);
  m_pcm = nullptr;
}

void WaveDevice::Deliver(std::vector<WaveHdr*>& done) {
  const unsigned message = m_direction == Direction::Capture ? WIM_DATA : WOM_DONE;
  for (WaveHdr* h : done) {
    // Set before the callback, which may resubmit the header and so clear the flag again. The
    // header is not touched after the callback, so its owner may also free it there.
    h->dwFlags |= WHDR_DONE;
    if (m_callback) m_callback(this, message, m_instance, reinterpret_cast<std::uintptr_t>(h), 0);
  }
  done.clear();
}

// Takes the mutex itself, so it must be called without it. Queued headers go behind those already
// in done, which keeps the order of submission.
void WaveDevice::Fail(std::vector<WaveHdr*>& done) {
  snd_pcm_drop(m_pcm);
  std::lock_guard lk(m_mutex);
  m_failed = true;
  m_running = false;
  for (WaveHdr* h : m_pending) done.push_back(h);
  m_pending.clear();
  m_nPlayOffset = 0;
}

// True means the caller may simply try again on a later pump; -EAGAIN only says that no data or
// room was ready.
bool WaveDevice::Recover(long err) {
  if (err == -EAGAIN) return true;
  if (snd_pcm_recover(m_pcm, static_cast<int>(err), 1) < 0) return false;
  // Recovery leaves the PCM prepared. Playback starts again as writes fill it, but capture would
  // stay silent without this start.
  if (m_direction == Direction::Capture) return snd_pcm_start(m_pcm) >= 0;
  return true;
}

void WaveDevice::Pump(std::vector<WaveHdr*>& done) {
  WaveHdr* h = nullptr;
  {
    std::lock_guard lk(m_mutex);
    if (!m_running || m_pending.empty()) return;
    // The header remains at the front after the lock is released, because only the device thread
    // removes headers and AddBuffer appends.
    h = m_pending.front();
  }
  const std::uint32_t frameBytes = m_format.nBlockAlign;
  const int ready = snd_pcm_wait(m_pcm, kWaitMs);
  if (ready < 0) {
    if (!Recover(ready)) Fail(done);
    return;
  }
  if (m_direction == Direction::Capture) {
    const std::uint32_t room = h->dwBufferLength - h->dwBytesRecorded;
    if (room >= frameBytes) {
      // ALSA counts frames, the header bytes: with 4-byte frames, 4096 bytes of which 1000 are
      // filled leave 3096, or 774 frames.
      const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, h->lpData + h->dwBytesRecorded, room / frameBytes);
      if (n < 0) {
        if (!Recover(n)) Fail(done);
        return;
      }
      h->dwBytesRecorded += static_cast<std::uint32_t>(n) * frameBytes;
    }
    // A tail shorter than one frame can never be filled, so the header counts as finished.
    if (h->dwBufferLength - h->dwBytesRecorded < frameBytes) {
      std::lock_guard lk(m_mutex);
      m_pending.pop_front();
      done.push_back(h);
    }
    return;
  }
  const std::uint32_t left = h->dwBufferLength - m_nPlayOffset;
  if (left >= frameBytes) {
    // A write may be partial, and m_nPlayOffset carries the position to the next pump: 1500 frames
    // of 4 bytes taken from an 8192-byte header leave 2192 bytes to write.
    const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, h->lpData + m_nPlayOffset, left / frameBytes);
    if (n == -EAGAIN) {
      // The ring is full but has not started (less data than the start threshold so far).
      if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(m_pcm);
      return;
    }
    if (n < 0) {
      if (!Recover(n)) Fail(done);
      return;
    }
    m_nPlayOffset += static_cast<std::uint32_t>(n) * frameBytes;
  }
  // Finished means fully written to the PCM, not yet heard: the callback can come while the last
  // of the sound is still to play.
  if (h->dwBufferLength - m_nPlayOffset < frameBytes) {
    bool last = false;
    {
      std::lock_guard lk(m_mutex);
      m_pending.pop_front();
      m_nPlayOffset = 0;
      last = m_pending.empty();
    }
    done.push_back(h);
    // Nothing more to write for now: let the device play what it holds.
    if (last && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(m_pcm);
  }
}

void WaveDevice::ReadHeld(std::vector<WaveHdr*>& done) {
  const std::uint32_t frameBytes = m_format.nBlockAlign;
  // Taken once, so the loop ends even while the device goes on recording. An error is negative and
  // skips the loop.
  snd_pcm_sframes_t avail = snd_pcm_avail(m_pcm);
  while (avail > 0) {
    WaveHdr* h = nullptr;
    {
      std::lock_guard lk(m_mutex);
      if (m_pending.empty()) return;
      h = m_pending.front();
    }
    // One batch can span headers: with 1000 frames held and room for 774, the other 226 go into
    // the next header.
    const std::uint32_t room = (h->dwBufferLength - h->dwBytesRecorded) / frameBytes;
    if (room > 0) {
      const snd_pcm_sframes_t n =
          snd_pcm_readi(m_pcm, h->lpData + h->dwBytesRecorded,
                        std::min<snd_pcm_uframes_t>(room, static_cast<snd_pcm_uframes_t>(avail)));
      if (n <= 0) return;
      h->dwBytesRecorded += static_cast<std::uint32_t>(n) * frameBytes;
      avail -= n;
    }
    if (h->dwBufferLength - h->dwBytesRecorded < frameBytes) {
      std::lock_guard lk(m_mutex);
      m_pending.pop_front();
      done.push_back(h);
    }
  }
}

void WaveDevice::Carry(Command command, std::vector<WaveHdr*>& done) {
  bool failed;
  {
    std::lock_guard lk(m_mutex);
    failed = m_failed;
  }
  const bool capture = m_direction == Direction::Capture;
  auto setRunning = [&](bool running) {
    std::lock_guard lk(m_mutex);
    // A failed device can never be set running again, whatever command follows.
    m_running = running && !m_failed;
  };
  auto takeAll = [&] {
    std::lock_guard lk(m_mutex);
    for (WaveHdr* h : m_pending) done.push_back(h);
    m_pending.clear();
    m_nPlayOffset = 0;
  };
  switch (command) {
    case Command::None:
      break;
    case Command::Start:
    case Command::Restart:
      if (failed) break;
      if (capture) {
        // Already capturing: nothing to restart, and nothing held may be dropped.
        if (snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING) {
          setRunning(true);
          break;
        }
        // Stop and Reset drop the PCM, and a dropped PCM must be prepared before it can start.
        if (snd_pcm_state(m_pcm) != SND_PCM_STATE_PREPARED) snd_pcm_prepare(m_pcm);
        if (snd_pcm_start(m_pcm) < 0) {
          Fail(done);
          break;
        }
      } else if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PAUSED) {
        snd_pcm_pause(m_pcm, 0);
      } else if (snd_pcm_state(m_pcm) == SND_PCM_STATE_SETUP) {
        snd_pcm_prepare(m_pcm);
      }
      setRunning(true);
      break;
    case Command::Stop:
      if (failed) break;
      if (capture) {
        bool wasRunning;
        {
          std::lock_guard lk(m_mutex);
          wasRunning = m_running;
        }
        if (wasRunning) ReadHeld(done);
        snd_pcm_drop(m_pcm);
        std::lock_guard lk(m_mutex);
        // The header being filled goes back with what it holds; empty ones wait.
        if (!m_pending.empty() && m_pending.front()->dwBytesRecorded > 0) {
          done.push_back(m_pending.front());
          m_pending.pop_front();
        }
        m_running = false;
      } else {
        // A pause keeps the sound already in the PCM for Restart; a drop loses it, and playback
        // resumes from m_nPlayOffset.
        if (m_canPause && snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING)
          snd_pcm_pause(m_pcm, 1);
        else
          snd_pcm_drop(m_pcm);
        setRunning(false);
      }
      break;
    case Command::Reset:
      if (capture) {
        bool wasRunning;
        {
          std::lock_guard lk(m_mutex);
          wasRunning = m_running;
        }
        if (wasRunning && !failed) ReadHeld(done);
        snd_pcm_drop(m_pcm);
        takeAll();
        setRunning(false);
      } else {
        snd_pcm_drop(m_pcm);
        takeAll();
        // Playback is left prepared and running, so the next AddBuffer plays without a Start;
        // capture needs one after Reset.
        if (!failed) snd_pcm_prepare(m_pcm);
        setRunning(true);
      }
      break;
    case Command::Quit:
      takeAll();
      break;
  }
}

}  // namespace platform

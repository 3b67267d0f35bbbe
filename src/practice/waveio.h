// The wave-audio engine: moves PCM audio between a data store and a wave device in a ring
// of eight buffers of about a tenth of a second. A feeder thread hands prepared buffers to
// the device; a filler thread prepares free buffers and collects the ones the device has
// handed back. CWaveRecorder records into a store, CWavePlayer plays one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wave_device.h"

class CWaveDataStore;

using CWaveHdr = platform::WaveHdr;

// FIFO of buffer headers. The operations take no lock: callers hold Lock around each
// compound step.
class CWaveHdrQueue {
 public:
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }
  bool IsEmpty() const { return m_items.empty(); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CWaveHdr* Front() const { return m_items.empty() ? nullptr : m_items.front(); }
  void PushBack(CWaveHdr* h) { m_items.push_back(h); }
  CWaveHdr* PopFront() {
    if (m_items.empty()) return nullptr;
    CWaveHdr* h = m_items.front();
    m_items.pop_front();
    return h;
  }

 private:
  std::mutex m_lock;
  std::deque<CWaveHdr*> m_items;
};

// Buffers the device has handed back that the filler has not collected yet.
class CWaveDoneCounter {
 public:
  void Increment() {
    std::lock_guard lk(m_lock);
    m_n.fetch_add(1);
  }
  void Decrement() {
    std::lock_guard lk(m_lock);
    m_n.fetch_sub(1);
  }
  void Reset() {
    std::lock_guard lk(m_lock);
    m_n.store(0);
  }
  std::int32_t Get() const { return m_n.load(); }

 private:
  std::mutex m_lock;
  std::atomic<std::int32_t> m_n{0};
};

class CWaveIOBase {
 public:
  static constexpr int kBufferCount = 8;
  static constexpr int kPassMs = 20;
  static constexpr int kStartGapMs = 100;

  CWaveIOBase();
  virtual ~CWaveIOBase();
  CWaveIOBase(const CWaveIOBase&) = delete;
  CWaveIOBase& operator=(const CWaveIOBase&) = delete;

  // Attaches a store (closing any earlier one) and opens the device; the engine stays
  // paused. A null store only closes. False when the device cannot be opened.
  bool Open(CWaveDataStore* store);
  // Starts or continues streaming; false without a store or without an open device.
  bool Start();
  void Pause();
  void Resume();
  // Stops, closes the device, detaches the store and frees the buffers.
  bool Close();
  bool Seek(std::int32_t offset, bool fromStart);
  bool Rewind() { return Seek(0, true); }
  // Ends both workers; the derived destructors call it.
  void Shutdown();

  static void WaveCallback(platform::WaveDevice* device, unsigned message, std::uintptr_t instance,
                           std::uintptr_t param1, std::uintptr_t param2);

  std::uint32_t BufferSize() const { return m_nBufferSize; }
  bool IsDeviceOpen() const { return m_hDevice != nullptr; }
  bool IsRunning() const { return !m_bPaused.load(); }
  int FreeCount() const { return m_queFree.GetCount(); }

 protected:
  virtual bool SubmitBuffer(CWaveHdr* h) = 0;
  virtual bool PrepareBuffer(CWaveHdr* h) = 0;
  virtual bool ReleaseBuffer(CWaveHdr* h) = 0;
  virtual bool OpenDevice() = 0;
  virtual bool CloseDevice() = 0;
  virtual bool StartDevice() = 0;
  virtual bool PauseDevice() = 0;
  virtual bool ResumeDevice() = 0;
  virtual bool ResetDevice() = 0;
  virtual void OnBufferDone(CWaveHdr* h);

  // The device, opened on the profile's device name and this engine's format.
  bool OpenWaveDevice(platform::WaveDevice::Direction direction, const char* settingKey);

  std::unique_ptr<platform::WaveDevice> m_hDevice;
  platform::WaveFormat m_format;
  std::uint32_t m_nBufferSize = 0;
  CWaveDataStore* m_pStore = nullptr;
  CWaveHdrQueue m_queFree;
  CWaveHdrQueue m_queInDevice;
  CWaveHdrQueue m_queFilled;
  CWaveDoneCounter m_doneCounter;
  std::thread m_hFeederThread;
  std::atomic<bool> m_bFeederParked{true};
  std::thread m_hFillerThread;
  std::atomic<bool> m_bFillerParked{true};
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bPaused{true};

 private:
  void Stop();
  void FeederLoop();
  void FillerLoop();
  // At the end of a pass: park while paused, until Start or Shutdown wakes the worker.
  void ParkIfPaused(std::atomic<bool>& parked);
  void FreeBuffers();

  std::mutex m_stateLock;
  std::condition_variable m_stateCv;
};

class CWaveRecorder : public CWaveIOBase {
 public:
  ~CWaveRecorder() override;

 protected:
  bool SubmitBuffer(CWaveHdr* h) override;
  bool PrepareBuffer(CWaveHdr* h) override;
  bool ReleaseBuffer(CWaveHdr* h) override;
  bool OpenDevice() override;
  bool CloseDevice() override;
  bool StartDevice() override;
  bool PauseDevice() override;
  bool ResumeDevice() override;
  bool ResetDevice() override;
};

class CWavePlayer : public CWaveIOBase {
 public:
  ~CWavePlayer() override;

 protected:
  bool SubmitBuffer(CWaveHdr* h) override;
  bool PrepareBuffer(CWaveHdr* h) override;
  bool ReleaseBuffer(CWaveHdr* h) override;
  bool OpenDevice() override;
  bool CloseDevice() override;
  bool StartDevice() override;
  bool PauseDevice() override;
  bool ResumeDevice() override;
  bool ResetDevice() override;
};

// The device names of the program's profile ("WaveInDevice", "WaveOutDevice"), "default"
// when unset; read at every use.
std::string WaveInDeviceName();
std::string WaveOutDeviceName();

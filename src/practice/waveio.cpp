/*
 * Streams PCM between a data store and a wave device through a ring of buffers served by two
 * worker threads. The filler prepares free buffers, reading from the store when playing, and takes
 * back those the device has finished, writing to the store when recording. The feeder hands
 * prepared buffers to the device. Headers travel from m_queFree to m_queFilled to m_queInDevice
 * and back, and the device callback merely counts completions. Callers use Open, Start, Stop and
 * Close in that order, and the derived destructors call Shutdown while their overrides still
 * exist.
 */
#include "practice/waveio.h"

#include <QSettings>
#include <chrono>
#include <cstring>

#include "core/quillmere.h"
#include "practice/wavefile.h"

using platform::WaveDevice;

namespace {
// A missing or empty profile entry both yield an empty string here, so both select "default".
std::string DeviceSetting(const char* key) {
  std::string name = theApp.Profile().value(key).toString().toStdString();
  return name.empty() ? "default" : name;
}
}  // namespace

std::string WaveInDeviceName() { return DeviceSetting("WaveInDevice"); }
std::string WaveOutDeviceName() { return DeviceSetting("WaveOutDevice"); }

// ---- CWaveIOBase ----

CWaveIOBase::CWaveIOBase() {
  // Both workers start parked: they wait until Start or Shutdown clears their flag.
  m_hFeederThread = std::thread([this] { FeederLoop(); });
  m_hFillerThread = std::thread([this] { FillerLoop(); });
}

CWaveIOBase::~CWaveIOBase() {
  // The derived destructors shut down; a worker must never outlive the object.
  if (!m_bQuit.load()) {
    {
      std::lock_guard lk(m_stateLock);
      m_bQuit = true;
      m_bFillerParked = false;
      m_bFeederParked = false;
      m_bPaused = false;
    }
    m_stateCv.notify_all();
  }
  if (m_hFillerThread.joinable()) m_hFillerThread.join();
  if (m_hFeederThread.joinable()) m_hFeederThread.join();
  FreeBuffers();
}

// Uses m_format, which Open must have filled. The device keeps this object's address for its
// callbacks, so it has to be closed before the object goes away.
bool CWaveIOBase::OpenWaveDevice(WaveDevice::Direction direction, const char* settingKey) {
  m_hDevice = WaveDevice::Open(direction, DeviceSetting(settingKey), m_format, &WaveCallback,
                               reinterpret_cast<std::uintptr_t>(this));
  return m_hDevice != nullptr;
}

// The store is borrowed and must stay alive until Close, because stopping can still write to it. A
// null store just closes the current one. When the device does not open, the store and buffers
// stay in place until the next Open or Close, and Start returns false meanwhile.
bool CWaveIOBase::Open(CWaveDataStore* store) {
  if (m_pStore) Close();
  m_pStore = store;
  if (!store) return true;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0, channels = 0;
  store->GetFormat(rate, bits, channels);
  m_format = platform::WaveFormat{};
  m_format.wFormatTag = 1;
  m_format.nChannels = channels;
  m_format.nSamplesPerSec = rate;
  m_format.wBitsPerSample = bits;
  m_format.nBlockAlign = static_cast<std::uint16_t>((bits / 8) * channels);
  m_format.nAvgBytesPerSec = m_format.nBlockAlign * rate;
  m_format.cbSize = 0;
  // At 44100 Hz, 16 bits, 2 channels this is 176400 / 20 * 2 = 17640 bytes, a tenth of a second
  // per buffer.
  m_nBufferSize = (m_format.nAvgBytesPerSec / 20) * 2;
  for (int i = 0; i < kBufferCount; ++i) {
    auto* h = new CWaveHdr();
    h->lpData = new char[m_nBufferSize]();
    h->dwBufferLength = m_nBufferSize;
    m_queFree.PushBack(h);
  }
  return OpenDevice();
}

bool CWaveIOBase::Start() {
  if (!m_pStore || !m_hDevice) return false;
  // Running already, which includes a device held by Pause: that state is left through Resume, not
  // Start.
  if (!m_bPaused.load()) return true;
  {
    std::lock_guard lk(m_stateLock);
    m_bPaused = false;
    m_bFillerParked = false;
  }
  m_stateCv.notify_all();
  // The filler prepares buffers first, so the feeder finds some to hand over.
  std::this_thread::sleep_for(std::chrono::milliseconds(kStartGapMs));
  {
    std::lock_guard lk(m_stateLock);
    m_bFeederParked = false;
  }
  m_stateCv.notify_all();
  StartDevice();
  return true;
}

// Touches only the device. The workers keep running and m_bPaused stays false, so queued buffers
// keep their place.
void CWaveIOBase::Pause() { PauseDevice(); }
void CWaveIOBase::Resume() { ResumeDevice(); }

// Blocks until both workers have parked, so it must not be called from one of them. Buffers filled
// but not yet submitted go back to the free queue unplayed, while the store stays past the data
// read into them.
void CWaveIOBase::Stop() {
  {
    std::unique_lock lk(m_stateLock);
    m_bPaused = true;
    m_stateCv.wait(lk, [&] { return m_bFeederParked.load() && m_bFillerParked.load(); });
  }
  // Both workers are parked: nobody else touches the queues until Start.
  ResetDevice();
  while (CWaveHdr* h = m_queFilled.PopFront()) m_queFree.PushBack(h);
  {
    // The device answers every header it holds; one that has gone away hands them all
    // back at once, so this wait ends.
    std::unique_lock lk(m_stateLock);
    // With three headers submitted and one counted as done, this waits for two more callbacks.
    m_stateCv.wait(lk, [&] { return m_queInDevice.GetCount() == m_doneCounter.Get(); });
  }
  m_doneCounter.Reset();
  while (CWaveHdr* h = m_queInDevice.PopFront()) {
    // For a recorder this writes the last captured bytes, including a partly filled buffer, on the
    // calling thread.
    ReleaseBuffer(h);
    m_queFree.PushBack(h);
  }
}

bool CWaveIOBase::Close() {
  // Must come before the device and store are dropped: it collects the headers from the device and
  // writes their data to the store.
  Stop();
  CloseDevice();
  m_pStore = nullptr;
  FreeBuffers();
  return true;
}

void CWaveIOBase::FreeBuffers() {
  while (CWaveHdr* h = m_queFree.PopFront()) {
    delete[] h->lpData;
    delete h;
  }
}

// Leaves the engine stopped, so Start is needed to go on. The result is the store's own: a
// CWaveWriter returns false even after it has emptied its file.
bool CWaveIOBase::Seek(std::int32_t offset, bool fromStart) {
  if (!m_pStore) return false;
  Stop();
  return m_pStore->Seek(offset, fromStart);
}

void CWaveIOBase::Shutdown() {
  if (m_bQuit.load()) return;
  // Comes before m_bQuit is set, since Stop relies on both workers being able to park.
  Close();
  {
    std::lock_guard lk(m_stateLock);
    m_bQuit = true;
    m_bFillerParked = false;
    m_bFeederParked = false;
    m_bPaused = false;
  }
  m_stateCv.notify_all();
  if (m_hFillerThread.joinable()) m_hFillerThread.join();
  if (m_hFeederThread.joinable()) m_hFeederThread.join();
  m_pStore = nullptr;
}

void CWaveIOBase::WaveCallback(WaveDevice*, unsigned message, std::uintptr_t instance,
                               std::uintptr_t param1, std::uintptr_t) {
  // Only finished buffers may be counted, because Stop compares the count with the length of
  // m_queInDevice.
  if (message != platform::WOM_DONE && message != platform::WIM_DATA) return;
  auto* engine = reinterpret_cast<CWaveIOBase*>(instance);
  if (engine) engine->OnBufferDone(reinterpret_cast<CWaveHdr*>(param1));
}

void CWaveIOBase::OnBufferDone(CWaveHdr*) {
  m_doneCounter.Increment();
  // Stop may be waiting for the device's last answers.
  std::lock_guard lk(m_stateLock);
  m_stateCv.notify_all();
}

void CWaveIOBase::ParkIfPaused(std::atomic<bool>& parked) {
  std::unique_lock lk(m_stateLock);
  if (!m_bPaused.load() || m_bQuit.load()) return;
  parked = true;
  m_stateCv.notify_all();
  // Waits on its own flag rather than on m_bPaused, which Start clears first; the feeder thus
  // stays parked while the filler gets its head start.
  m_stateCv.wait(lk, [&] { return !parked.load(); });
}

void CWaveIOBase::FeederLoop() {
  {
    std::unique_lock lk(m_stateLock);
    m_stateCv.wait(lk, [&] { return !m_bFeederParked.load(); });
  }
  while (!m_bQuit.load()) {
    // Queue locks nest in one direction, m_queFree, then m_queFilled, then m_queInDevice.
    // Reversing a pair could deadlock the two workers.
    m_queFilled.Lock();
    if (!m_queFilled.IsEmpty()) {
      CWaveHdr* h = m_queFilled.PopFront();
      SubmitBuffer(h);
      m_queInDevice.Lock();
      m_queInDevice.PushBack(h);
      m_queInDevice.Unlock();
    }
    m_queFilled.Unlock();
    ParkIfPaused(m_bFeederParked);
    if (m_bQuit.load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
  }
}

void CWaveIOBase::FillerLoop() {
  {
    std::unique_lock lk(m_stateLock);
    m_stateCv.wait(lk, [&] { return !m_bFillerParked.load(); });
  }
  while (!m_bQuit.load()) {
    m_queFree.Lock();
    if (!m_queFree.IsEmpty()) {
      CWaveHdr* h = m_queFree.Front();
      PrepareBuffer(h);
      // A length of 0 (a player at the end of its data) stays in front, to be tried again.
      if (h->dwBufferLength != 0) {
        m_queFree.PopFront();
        m_queFilled.Lock();
        m_queFilled.PushBack(h);
        m_queFilled.Unlock();
      }
    }
    m_queFree.Unlock();

    if (m_doneCounter.Get() != 0) {
      CWaveHdr* h = nullptr;
      m_queInDevice.Lock();
      // The device may finish a buffer before the feeder has queued it here. The count then stays
      // up and a later pass collects the header.
      if (!m_queInDevice.IsEmpty()) {
        h = m_queInDevice.PopFront();
        // Popping and decrementing go together, so the queue length minus the count remains the
        // number of headers the device still owes.
        m_doneCounter.Decrement();
      }
      m_queInDevice.Unlock();
      if (h) {
        ReleaseBuffer(h);
        m_queFree.Lock();
        m_queFree.PushBack(h);
        m_queFree.Unlock();
      }
    }
    ParkIfPaused(m_bFillerParked);
    if (m_bQuit.load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
  }
}

// ---- CWaveRecorder ----

CWaveRecorder::~CWaveRecorder() { Shutdown(); }

bool CWaveRecorder::SubmitBuffer(CWaveHdr* h) {
  if (!h || !m_hDevice) return false;
  m_hDevice->PrepareHeader(h);
  m_hDevice->AddBuffer(h);
  return true;
}

bool CWaveRecorder::PrepareBuffer(CWaveHdr* h) {
  if (!h) return false;
  // Clearing the header wipes the old flags and recorded length, so the buffer's address has to be
  // carried across.
  char* data = h->lpData;
  *h = CWaveHdr{};
  h->lpData = data;
  h->dwBufferLength = m_nBufferSize;
  return true;
}

bool CWaveRecorder::ReleaseBuffer(CWaveHdr* h) {
  if (!h) return false;
  if (m_pStore && h->dwBytesRecorded > 0) {
    std::int32_t n = static_cast<std::int32_t>(h->dwBytesRecorded);
    // Write lowers n on a short write. The value is dropped here; a CWaveWriter remembers the
    // failure in Failed().
    m_pStore->Write(h->lpData, n);
  }
  if (h->dwFlags & platform::WHDR_PREPARED) h->dwFlags &= ~platform::WHDR_PREPARED;
  return true;
}

bool CWaveRecorder::OpenDevice() { return OpenWaveDevice(WaveDevice::Direction::Capture, "WaveInDevice"); }

bool CWaveRecorder::CloseDevice() {
  m_hDevice.reset();
  return true;
}

bool CWaveRecorder::StartDevice() {
  if (m_hDevice) m_hDevice->Start();
  return true;
}

bool CWaveRecorder::PauseDevice() {
  if (m_hDevice) m_hDevice->Stop();
  return true;
}

bool CWaveRecorder::ResumeDevice() {
  if (m_hDevice) m_hDevice->Start();
  return true;
}

bool CWaveRecorder::ResetDevice() {
  if (m_hDevice) m_hDevice->Reset();
  return true;
}

// ---- CWavePlayer ----

CWavePlayer::~CWavePlayer() { Shutdown(); }

bool CWavePlayer::SubmitBuffer(CWaveHdr* h) {
  if (!h || !m_hDevice) return false;
  m_hDevice->PrepareHeader(h);
  m_hDevice->AddBuffer(h);
  return true;
}

bool CWavePlayer::PrepareBuffer(CWaveHdr* h) {
  if (!h) return false;
  char* data = h->lpData;
  *h = CWaveHdr{};
  h->lpData = data;
  h->dwBufferLength = m_nBufferSize;
  if (m_pStore) {
    std::uint32_t n = m_nBufferSize;
    // Read shortens n at the end of the data: 180000 bytes give ten buffers of 17640, one of 3600,
    // then 0. Each retry asks for a full buffer again.
    m_pStore->Read(data, n);
    h->dwBufferLength = n;
  }
  return true;
}

bool CWavePlayer::ReleaseBuffer(CWaveHdr* h) {
  if (!h) return false;
  if (h->dwFlags & platform::WHDR_PREPARED) h->dwFlags &= ~platform::WHDR_PREPARED;
  return true;
}

bool CWavePlayer::OpenDevice() { return OpenWaveDevice(WaveDevice::Direction::Playback, "WaveOutDevice"); }

bool CWavePlayer::CloseDevice() {
  m_hDevice.reset();
  return true;
}

// The device gets no start call for playback; the feeder's submitted buffers are all it receives.
bool CWavePlayer::StartDevice() { return true; }

bool CWavePlayer::PauseDevice() {
  if (m_hDevice) m_hDevice->Stop();
  return true;
}

bool CWavePlayer::ResumeDevice() {
  if (m_hDevice) m_hDevice->Restart();
  return true;
}

bool CWavePlayer::ResetDevice() {
  if (m_hDevice) m_hDevice->Reset();
  return true;
}

// RIFF/WAVE PCM files: the data store the wave engine streams from and into, a writer that
// produces the canonical 44-byte header and patches its sizes on Close, and a reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// Errors of format and file access; thrown by value.
namespace WaveErrors {
class RiffDoesntMatch {};
class WaveDoesntMatch {};
class FmtDoesntMatch {};
class DataDoesntMatch {};
class FileOperation {};
}  // namespace WaveErrors

// Abstract PCM source and sink of the wave engine. Stores are owned and deleted through
// their concrete classes only, hence the protected non-virtual destructor.
class CWaveDataStore {
 public:
  // Appends the bytes.
  virtual void Write(const void* /*data*/, std::int32_t& /*length*/) {}
  // Fills the buffer; length becomes the number of bytes delivered.
  virtual void Read(void* /*buffer*/, std::uint32_t& length) { length = 0; }
  virtual void GetFormat(std::uint32_t& sampleRate, std::uint16_t& bitsPerSample,
                         std::uint16_t& channels) = 0;
  virtual bool Seek(std::int32_t offset, bool fromStart) = 0;

 protected:
  ~CWaveDataStore() = default;
};

// The three header blocks of a WAVE file, kept as the bytes that lie in the file.
class CWaveFile {
 public:
  static constexpr int kRiffSize = 12;
  static constexpr int kFmtSize = 24;
  static constexpr int kDataHeaderSize = 8;

  CWaveFile();
  virtual ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // Whether the four bytes at p are the chunk id.
  static bool CheckId(const std::uint8_t* p, const char* id);

  std::uint32_t SampleRate() const;
  std::uint16_t BitsPerSample() const;
  std::uint16_t Channels() const;

 protected:
  static void Put16(std::uint8_t* p, std::uint16_t v);
  static void Put32(std::uint8_t* p, std::uint32_t v);
  static std::uint16_t Get16(const std::uint8_t* p);
  static std::uint32_t Get32(const std::uint8_t* p);

  std::uint8_t* m_pRiffHeader;
  std::uint8_t* m_pFmtChunk;
  std::uint8_t* m_pDataHeader;
};

class CWaveWriter : public CWaveFile, public CWaveDataStore {
 public:
  // Creates or truncates the file and writes the header; throws WaveErrors::FileOperation
  // when the file cannot be opened or the header cannot be written.
  CWaveWriter(const std::string& path, std::int32_t sampleRate, std::uint16_t bitsPerSample,
              std::int16_t channels);
  ~CWaveWriter() override;

  // Patches the RIFF and data sizes and closes the file; nothing when already closed.
  virtual void Close();

  void Write(const void* data, std::int32_t& length) override;
  void GetFormat(std::uint32_t& sampleRate, std::uint16_t& bitsPerSample,
                 std::uint16_t& channels) override;
  // Only (0, from start) does something: the file starts again empty. Always false.
  bool Seek(std::int32_t offset, bool fromStart) override;

  std::uint32_t DataBytes() const { return m_nDataBytes; }
  bool IsOpen() const { return m_file != nullptr; }
  // Whether a write of the take failed (a full disk): a short data write, the header, or the
  // close. The take then lacks what was recorded. Read from any thread.
  bool Failed() const { return m_bFailed; }

 private:
  bool WriteHeader();

  std::FILE* m_file = nullptr;
  std::atomic<bool> m_bFailed{false};
  std::string m_strPath;
  std::uint32_t m_nHeaderSize = 44;
  std::uint32_t m_nDataBytes = 0;
};

class CWaveReader : public CWaveFile, public CWaveDataStore {
 public:
  // Opens and parses the headers; throws WaveErrors::FileOperation when the file cannot be
  // opened and the format classes for a header that is not a WAVE file's.
  explicit CWaveReader(const std::string& path);
  ~CWaveReader() override;

  virtual void Close();

  void Read(void* buffer, std::uint32_t& length) override;
  void GetFormat(std::uint32_t& sampleRate, std::uint16_t& bitsPerSample,
                 std::uint16_t& channels) override;
  // From the start: a negative offset means the end of the data. Relative: stays inside the
  // data. False only when the file is not open.
  bool Seek(std::int32_t offset, bool fromStart) override;

  // Bytes of sample data the file holds: the header's size, cut to what is there; all the
  // bytes after the header when the header never got its sizes (a take cut off by a crash).
  std::uint32_t DataSize() const { return m_nDataSize; }
  std::uint32_t Remaining() const { return m_nRemaining; }

 private:
  std::FILE* m_file = nullptr;
  std::string m_strPath;
  long m_nDataStart = 0;
  std::uint32_t m_nDataSize = 0;
  std::uint32_t m_nRemaining = 0;
};

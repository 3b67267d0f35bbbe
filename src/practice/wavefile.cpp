#include "practice/wavefile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr std::uint32_t kHeaderBytes = 44;
// The largest data size a RIFF size field can still describe.
constexpr std::uint32_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (kHeaderBytes - 8);
}  // namespace

// ---- CWaveFile ----

CWaveFile::CWaveFile()
    : m_pRiffHeader(new std::uint8_t[kRiffSize]()),
      m_pFmtChunk(new std::uint8_t[kFmtSize]()),
      m_pDataHeader(new std::uint8_t[kDataHeaderSize]()) {}

CWaveFile::~CWaveFile() {
  delete[] m_pRiffHeader;
  delete[] m_pFmtChunk;
  delete[] m_pDataHeader;
}

bool CWaveFile::CheckId(const std::uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i)
    if (p[i] != static_cast<std::uint8_t>(id[i])) return false;
  return true;
}

void CWaveFile::Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void CWaveFile::Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t CWaveFile::Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t CWaveFile::Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// fmt block: id 0, size 4, tag 8, channels 10, rate 12, byte rate 16, align 20, bits 22.
std::uint32_t CWaveFile::SampleRate() const { return Get32(m_pFmtChunk + 12); }
std::uint16_t CWaveFile::BitsPerSample() const { return Get16(m_pFmtChunk + 22); }
std::uint16_t CWaveFile::Channels() const { return Get16(m_pFmtChunk + 10); }

// ---- CWaveWriter ----

CWaveWriter::CWaveWriter(const std::string& path, std::int32_t sampleRate,
                         std::uint16_t bitsPerSample, std::int16_t channels)
    : m_strPath(path) {
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) throw WaveErrors::FileOperation();
  // Unbuffered: the recorder hands whole buffers, and a count of bytes written is then the
  // count of bytes in the file.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  m_nHeaderSize = kHeaderBytes;
  m_nDataBytes = 0;
  const auto ch = static_cast<std::uint16_t>(channels);
  const auto blockAlign = static_cast<std::uint16_t>((bitsPerSample / 8) * ch);
  std::memcpy(m_pRiffHeader, "RIFF", 4);
  Put32(m_pRiffHeader + 4, m_nHeaderSize - 8);
  std::memcpy(m_pRiffHeader + 8, "WAVE", 4);
  std::memcpy(m_pFmtChunk, "fmt ", 4);
  Put32(m_pFmtChunk + 4, 16);
  Put16(m_pFmtChunk + 8, 1);
  Put16(m_pFmtChunk + 10, ch);
  Put32(m_pFmtChunk + 12, static_cast<std::uint32_t>(sampleRate));
  Put32(m_pFmtChunk + 16, blockAlign * static_cast<std::uint32_t>(sampleRate));
  Put16(m_pFmtChunk + 20, blockAlign);
  Put16(m_pFmtChunk + 22, bitsPerSample);
  std::memcpy(m_pDataHeader, "data", 4);
  Put32(m_pDataHeader + 4, 0);
  if (!WriteHeader()) {
    std::fclose(m_file);
    m_file = nullptr;
    throw WaveErrors::FileOperation();
  }
}

CWaveWriter::~CWaveWriter() { CWaveWriter::Close(); }

bool CWaveWriter::WriteHeader() {
  const bool ok = std::fwrite(m_pRiffHeader, 1, kRiffSize, m_file) == kRiffSize &&
                  std::fwrite(m_pFmtChunk, 1, kFmtSize, m_file) == kFmtSize &&
                  std::fwrite(m_pDataHeader, 1, kDataHeaderSize, m_file) == kDataHeaderSize;
  if (!ok) m_bFailed = true;
  return ok;
}

void CWaveWriter::Write(const void* data, std::int32_t& length) {
  if (!m_file || length <= 0) return;
  // Count only what reached the file, so that the sizes Close writes match the data.
  std::uint32_t want = std::min<std::uint32_t>(static_cast<std::uint32_t>(length),
                                               kMaxDataBytes - m_nDataBytes);
  std::size_t written = want ? std::fwrite(data, 1, want, m_file) : 0;
  if (written < static_cast<std::uint32_t>(length)) m_bFailed = true;
  m_nDataBytes += static_cast<std::uint32_t>(written);
  length = static_cast<std::int32_t>(written);
}

void CWaveWriter::GetFormat(std::uint32_t& sampleRate, std::uint16_t& bitsPerSample,
                            std::uint16_t& channels) {
  sampleRate = SampleRate();
  bitsPerSample = BitsPerSample();
  channels = Channels();
}

bool CWaveWriter::Seek(std::int32_t offset, bool fromStart) {
  if (offset != 0 || !fromStart || !m_file) return false;
  m_nDataBytes = 0;
  std::fclose(m_file);
  m_file = std::fopen(m_strPath.c_str(), "wb");
  if (!m_file) {
    m_bFailed = true;
    return false;
  }
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  m_bFailed = false;  // a fresh file
  Put32(m_pRiffHeader + 4, m_nHeaderSize - 8);
  Put32(m_pDataHeader + 4, 0);
  WriteHeader();
  return false;
}

void CWaveWriter::Close() {
  if (!m_file) return;
  if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0) m_bFailed = true;
  Put32(m_pRiffHeader + 4, Get32(m_pRiffHeader + 4) + m_nDataBytes);
  Put32(m_pDataHeader + 4, Get32(m_pDataHeader + 4) + m_nDataBytes);
  WriteHeader();
  if (std::fclose(m_file) != 0) m_bFailed = true;
  m_file = nullptr;
}

// ---- CWaveReader ----

CWaveReader::CWaveReader(const std::string& path) : m_strPath(path) {
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) throw WaveErrors::FileOperation();
  try {
    if (std::fread(m_pRiffHeader, 1, kRiffSize, m_file) != kRiffSize ||
        !CheckId(m_pRiffHeader, "RIFF"))
      throw WaveErrors::RiffDoesntMatch();
    if (!CheckId(m_pRiffHeader + 8, "WAVE")) throw WaveErrors::WaveDoesntMatch();
    if (std::fread(m_pFmtChunk, 1, kFmtSize, m_file) != kFmtSize || !CheckId(m_pFmtChunk, "fmt "))
      throw WaveErrors::FmtDoesntMatch();
    bool found = std::fread(m_pDataHeader, 1, kDataHeaderSize, m_file) == kDataHeaderSize &&
                 CheckId(m_pDataHeader, "data");
    if (!found) {
      // A longer fmt chunk or other chunks stand before the data: look for its id byte by
      // byte from the end of the canonical fmt chunk. After a near miss the scan goes on
      // right behind the 'd', so an id that begins inside the bytes just read is not skipped.
      long pos = 36;
      while (!found) {
        if (std::fseek(m_file, pos, SEEK_SET) != 0) break;
        int c = std::fgetc(m_file);
        if (c == EOF) break;
        ++pos;
        if (c != 'd') continue;
        if (std::fseek(m_file, pos - 1, SEEK_SET) != 0) break;
        if (std::fread(m_pDataHeader, 1, kDataHeaderSize, m_file) != kDataHeaderSize) break;
        found = CheckId(m_pDataHeader, "data");
      }
      if (!found) throw WaveErrors::DataDoesntMatch();
    }
    m_nDataStart = std::ftell(m_file);
    // A cut-off or damaged file promises more than it holds: serve only the bytes there.
    std::fseek(m_file, 0, SEEK_END);
    long end = std::ftell(m_file);
    std::fseek(m_file, m_nDataStart, SEEK_SET);
    std::uint32_t there = end > m_nDataStart ? static_cast<std::uint32_t>(std::min<long>(
                                                   end - m_nDataStart, kMaxDataBytes))
                                             : 0;
    // A take whose writer never reached Close (the program was killed) still has the sizes
    // it had when it began: a data size of 0, or sizes that fall short of the file. Its
    // recorded bytes all follow the header and are served, as a closed take's header would
    // have said. A RIFF size that covers the file is believed (other chunks may follow).
    const std::uint32_t declared = Get32(m_pDataHeader + 4);
    const bool riffShort = static_cast<std::uint64_t>(Get32(m_pRiffHeader + 4)) + 8 < static_cast<std::uint64_t>(end);
    const bool neverClosed = declared == 0 || (riffShort && declared < there);
    m_nDataSize = neverClosed ? there : std::min(declared, there);
    m_nRemaining = m_nDataSize;
  } catch (...) {
    std::fclose(m_file);
    m_file = nullptr;
    throw;
  }
}

CWaveReader::~CWaveReader() { CWaveReader::Close(); }

void CWaveReader::Close() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
}

void CWaveReader::Read(void* buffer, std::uint32_t& length) {
  if (!m_file || m_nRemaining == 0) {
    length = 0;
    return;
  }
  std::size_t got = std::fread(buffer, 1, std::min(length, m_nRemaining), m_file);
  length = static_cast<std::uint32_t>(got);
  m_nRemaining -= length;
}

void CWaveReader::GetFormat(std::uint32_t& sampleRate, std::uint16_t& bitsPerSample,
                            std::uint16_t& channels) {
  sampleRate = SampleRate();
  bitsPerSample = BitsPerSample();
  channels = Channels();
}

bool CWaveReader::Seek(std::int32_t offset, bool fromStart) {
  if (!m_file) return false;
  const std::int64_t size = m_nDataSize;
  std::int64_t target;
  if (fromStart) {
    target = offset < 0 ? size : std::min<std::int64_t>(offset, size);
  } else {
    const std::int64_t now = size - m_nRemaining;
    target = std::clamp<std::int64_t>(now + offset, 0, size);
  }
  std::fseek(m_file, m_nDataStart + static_cast<long>(target), SEEK_SET);
  m_nRemaining = static_cast<std::uint32_t>(size - target);
  return true;
}

// The WAVE reader on arbitrary bytes: headers are parsed, every byte served is inside the
// file, and seeks stay inside the data.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "practice/wavefile.h"

// Puts each input in a file and runs CWaveReader over it, first reading in blocks to the end, then
// seeking and reading again. A broken bound aborts the process, while the five WaveErrors types
// count as an ordinary rejection of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process; the process id keeps fuzzers running side by side off each other's
  // file.
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/wave_reader_fuzz." + std::to_string(getpid()) + ".wav";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    CWaveReader reader(path);
    uint32_t rate = 0;
    uint16_t bits = 0, channels = 0;
    reader.GetFormat(rate, bits, channels);
    if (reader.DataSize() > size) std::abort();
    std::vector<char> buffer(4096);
    uint32_t total = 0;
    for (;;) {
      // Read takes the room in n and gives back the count served, so n is set anew each time.
      uint32_t n = static_cast<uint32_t>(buffer.size());
      reader.Read(buffer.data(), n);
      if (n == 0) break;
      total += n;
      // This also ends the loop if the reader never reports 0 bytes.
      if (total > reader.DataSize()) std::abort();
    }
    const int32_t offsets[] = {0, -1, 7, 1 << 30, -(1 << 30)};
    for (int32_t o : offsets)
      for (bool fromStart : {true, false}) {
        reader.Seek(o, fromStart);
        if (reader.Remaining() > reader.DataSize()) std::abort();
        uint32_t n = static_cast<uint32_t>(buffer.size());
        reader.Read(buffer.data(), n);
      }
  } catch (WaveErrors::RiffDoesntMatch&) {
  } catch (WaveErrors::WaveDoesntMatch&) {
  } catch (WaveErrors::FmtDoesntMatch&) {
  } catch (WaveErrors::DataDoesntMatch&) {
  } catch (WaveErrors::FileOperation&) {
  }
  return 0;
}

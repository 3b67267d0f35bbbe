// qm_wavesilence <out.wav> <milliseconds> <rate> <bits> <channels>: a WAVE file of silence.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "practice/wavefile.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s out.wav milliseconds rate bits channels\n", argv[0]);
    return 2;
  }
  const long ms = std::atol(argv[2]);
  const int rate = std::atoi(argv[3]);
  const int bits = std::atoi(argv[4]);
  const int channels = std::atoi(argv[5]);
  if (ms < 0 || rate <= 0 || (bits != 8 && bits != 16) || channels <= 0) return 2;
  try {
    CWaveWriter writer(argv[1], rate, static_cast<std::uint16_t>(bits), static_cast<std::int16_t>(channels));
    const long frames = rate * ms / 1000;
    // Silence is 0 for signed 16-bit samples and 128 for unsigned 8-bit ones.
    std::vector<char> data(static_cast<size_t>(frames) * (bits / 8) * channels, bits == 8 ? char(128) : 0);
    std::int32_t n = static_cast<std::int32_t>(data.size());
    writer.Write(data.data(), n);
    writer.Close();
    if (n != static_cast<std::int32_t>(data.size())) return 1;
  } catch (...) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// Text conversion at the database and file boundaries runs for every subtitle line.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text_codec.h"

// The input is built before the timed loop, and each pass feeds the encoder's output straight into
// the decoder, so the time covers both directions.
static void BM_Gb18030RoundTrip(benchmark::State& state) {
  std::string line = "Hello there, 你好，这是一行字幕。 It mixes ASCII and 中文 text.\n";
  std::string text;
  for (int i = 0; i < 3000; ++i) text += line;
  for (auto _ : state) {
    std::string gb = platform::Utf8ToGb18030(text);
    benchmark::DoNotOptimize(platform::Gb18030ToUtf8(gb));
  }
  // Doubled because each pass converts twice; both directions count at the UTF-8 size, though the
  // GB18030 form is shorter (two bytes per Chinese character here, not three).
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
}
BENCHMARK(BM_Gb18030RoundTrip);

static void BM_Gb18030Length(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Hello there, 你好，这是一行字幕。\n";
  for (auto _ : state) benchmark::DoNotOptimize(platform::Gb18030Length(text));
  // Counts UTF-8 bytes read, 44 per line, not the length returned.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Gb18030Length);

// The word-frequency index over databases a learner brings: any bytes as the catalogue, as a
// course database and as the word book; the job runs to its end and writes what it can.
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "library/word_index.h"
#include "platform/paths.h"

namespace {
struct Env {
  std::string home;
  Env() {
    char dir[] = "/tmp/qm-wordindex-fuzz-XXXXXX";
    home = std::string(mkdtemp(dir)) + "/";
    platform::MakeDirectories(home + "Playlist");
  }
};
void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Env env;
  Write(env.home + "catalogue.script", data, size);
  Write(env.home + "Playlist/a.script", data, size);
  Write(env.home + "book.script", data, size);
  CWordFrequencyJob job(env.home + "catalogue.script", env.home + "Playlist/", env.home + "book.script", nullptr, {});
  job.start(nullptr);
  job.join();
  if (!job.Finished()) std::abort();
  return 0;
}

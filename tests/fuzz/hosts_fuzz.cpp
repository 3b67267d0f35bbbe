// The host file a learner edits: any bytes as AppData/CommonData/Hosts.ini, through the
// host look-up and the online address builder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <QString>

#include "platform/hosts.h"

// Overwrites one host file with each input and runs the look-ups on it; their results are dropped,
// so only a crash, hang or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string home = [] {
    // The process id keeps parallel fuzz jobs out of each other's file.
    std::string dir = "/tmp/qm-hosts-fuzz-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir + "AppData/CommonData");
    setenv("QUILLMERE_HOME", dir.c_str(), 1);
    return dir;
  }();
  {
    // The block closes the stream, flushing the bytes before the look-ups; truncating drops a
    // longer earlier input's tail.
    std::ofstream f(home + platform::kHostsFile, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* key : {"EnglishDictHost", "JapaneseDictHost", "Translator1Host", "Translator2Host", "=", ""}) {
    platform::HostAddress(key);
    platform::HostValue(key);
    platform::OnlineAddress(key, "/s?wd=", "don't 書く %|#");
  }
  return 0;
}

// Fuzz target of the package store's reading side: any bytes as a store file a learner drops
// into SubTitles/, asked for a key, its package written out and unpacked beside a media as
// the store's look-up does it. Whatever reaches the media's .script opens as a course
// database.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "net/package_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/qm-store-fuzz-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return std::string(made ? made : "/tmp") + "/";
  }();
  const std::string store = dir + "SubTitles/x.data";
  ::mkdir((dir + "SubTitles").c_str(), 0755);
  FILE* f = std::fopen(store.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ::unlink((dir + "SubTitles/x.data-journal").c_str());
  const std::string key(40, 'a');
  const std::string package = dir + "tmpjpg.jpg";
  const std::string media = dir + "media.mp4";
  const std::string target = dir + "media.script";
  ::unlink(package.c_str());
  ::unlink(target.c_str());
  ::unlink((target + "-wal").c_str());
  ::unlink((target + "-shm").c_str());
  if (FILE* m = std::fopen(media.c_str(), "wb")) std::fclose(m);
  SubtitlePackageStore stores(dir + "SubTitles/", dir + "SubTitles/OrvelSoftSub.data");
  const auto found = stores.Look(media, key, target, package);
  struct stat st {};
  const bool made = ::stat(target.c_str(), &st) == 0;
  FUZZ_CHECK(made == !found.key.empty());
  FUZZ_CHECK(!made || qmfuzz::OpensAsCourseDatabase(target));
  return 0;
}

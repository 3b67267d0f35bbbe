// The word-frequency index over databases a learner brings: the bytes are the catalogue, a
// course database and the new-word book at once; the job runs to its end on its worker and
// any index it writes is a whole number no larger than the pairs the input can hold allow.
#include <string>

#include "fuzz_support.h"
#include "library/word_index.h"
#include "platform/database.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string dir = qmfuzz::TempDir();
  platform::MakeDirectories(dir + "Playlist");
  qmfuzz::WriteBytes(dir + "catalogue.script", input);
  qmfuzz::WriteBytes(dir + "Playlist/a.script", input);
  qmfuzz::WriteBytes(dir + "book.script", input);
  CWordFrequencyJob job(dir + "catalogue.script", dir + "Playlist/", dir + "book.script", nullptr, {});
  job.start(nullptr);
  job.join();
  FUZZ_CHECK(job.Finished());
  FUZZ_CHECK(job.m_arrCatalogueRows.size() % 3 == 0);
  // A catalogue that cannot be read stops the job before the folder is listed.
  FUZZ_CHECK(job.m_arrScriptFiles.size() <= 1);
  return 0;
}

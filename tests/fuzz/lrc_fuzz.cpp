// lyrics (.lrc) files as a learner brings them: the bytes go through the subtitle loader as a file
// beside the media, read by the English reader and then by the Japanese one.
#include "app/quillmere.h"
#include "fuzz_support.h"
#include "subtitles/subtitle_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = qmfuzz::TempDir() + "lesson.lrc";
  qmfuzz::WriteBytes(path, input);
  for (const char* language : {"0000", "0100"}) {
    qmfuzz::FreshSubtitleState(language);
    theApp.m_strDataFile = path;
    const subtitles::SubtitleLoadResult result = subtitles::LoadSubtitlesIntoLineTable(path);
    FUZZ_CHECK(result.readerRan);
    qmfuzz::CheckLineTable(input, result, true);
  }
  return 0;
}

// Advanced SubStation (.ass) files as a learner brings them: the bytes go through the subtitle loader as a file
// beside the media, read by the English reader and then by the Japanese one, and again in
// its other forms (line ends, UTF-16), which must give the same lines.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qmfuzz::FuzzSubtitleFile(std::string_view(reinterpret_cast<const char*>(data), size), ".ass");
  return 0;
}

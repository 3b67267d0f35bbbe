// The downloader's reply file as the frame reads it while a download-and-play waits: the
// frame keeps the first line and ends the wait only for a refusal.
#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::Frame();
  platform::MakeDirectories(platform::FolderOf(theApp.m_strDownloaderReplyFile));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CMainFrame& frame = qmfuzz::Frame();
  qmfuzz::WriteBytes(theApp.m_strDownloaderReplyFile, input);
  frame.SetTimer(1400, 1000);
  frame.m_strDownloaderReply.clear();
  frame.ReadDownloaderCommand();
  const std::string& reply = frame.m_strDownloaderReply;
  FUZZ_CHECK(!platform::FileExists(theApp.m_strDownloaderReplyFile));
  FUZZ_CHECK(reply.find('\n') == std::string::npos);
  FUZZ_CHECK(platform::IsValidUtf8(reply));
  // Only a refusal ends the download-and-play watch.
  FUZZ_CHECK(frame.IsTimerRunning(1400) == (reply.find(" refused") == std::string::npos));
  frame.KillTimer(1400);
  return 0;
}

// The downloader's progress records as the frame reads them while a download plays. Two
// kinds of input, told apart by the first byte: raw record bytes (any file may lie in the
// record folder), and a record the downloader itself writes from fields the input gives, which
// the frame must read back field for field.
#include <cstdlib>

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "protocol.h"

namespace {

// Puts the record in the folder with a later one behind it, so the frame reads it.
void ReadRecord(CMainFrame& frame, std::string_view bytes) {
  const std::string& dir = theApp.m_strDownloaderDataDir;
  for (const auto& e : platform::ListDirectory(dir)) platform::RemoveFile(dir + e.name);
  qmfuzz::WriteBytes(dir + "1.data", bytes);
  qmfuzz::WriteBytes(dir + "2.data", "");
  frame.m_nStaleRecordTicks = -1;
  frame.UpdateDownloadProgress();
}

void CheckShown() {
  const CQuillmereApp& a = theApp;
  FUZZ_CHECK(a.m_nDownloadPercent >= 0 && a.m_nDownloadPercent <= 100);
  FUZZ_CHECK(platform::IsValidUtf8(a.m_strDownloadText));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::Frame();
  platform::MakeDirectories(theApp.m_strDownloaderDataDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CMainFrame& frame = qmfuzz::Frame();
  CQuillmereApp& a = theApp;
  a.m_nDownloadPercent = 0;
  a.m_strPlayingDownload.clear();
  if (input.empty() || input[0] != '\x01') {
    ReadRecord(frame, input);
    CheckShown();
    return 0;
  }

  qmfuzz::ByteReader in(input.substr(1));
  qmdl::RecordFields f;
  f.path = "/" + in.Text(40, "abcdefghijklmnopqrstuvwxyz0123456789_-./ ") + ".mp4";
  // Sizes up to a terabyte; a record never holds more.
  f.total = in.Number(5);
  f.done = in.Number(5);
  f.complete = f.total > 0 && in.Number(1) % 2 == 1;
  if (f.complete) f.done = f.total;
  f.speed = in.Number(4);
  f.elapsedSeconds = in.Number(3);
  f.state = static_cast<qmdl::TaskState>(in.Number(1) % 6);
  f.active = in.Number(1) % 2 == 1;
  f.taskId = in.Text(20, "abcdefghijklmnopqrstuvwxyz0123456789-");
  f.cause = in.Text(16, "abcdefghijklmnopqrstuvwxyz0123456789-");
  const std::string percent = qmdl::FormatPercent(f.done, f.total, f.complete);
  ReadRecord(frame, platform::Utf8ToGb18030(qmdl::FormatRecord(f)));
  CheckShown();
  FUZZ_CHECK(frame.m_strDlFilePath == f.path);
  FUZZ_CHECK(a.m_nDownloadFileSize == f.total);
  FUZZ_CHECK(a.m_nDownloadPercent == std::atoi(percent.c_str()));
  FUZZ_CHECK(frame.m_nReadyBytes == f.done);
  FUZZ_CHECK(frame.m_nDlState == static_cast<int>(f.state));
  FUZZ_CHECK(frame.m_nDlActive == (f.active ? 1 : 0));
  FUZZ_CHECK(frame.m_strDlTaskId == f.taskId);
  FUZZ_CHECK(frame.m_strDlCause == f.cause);
  return 0;
}

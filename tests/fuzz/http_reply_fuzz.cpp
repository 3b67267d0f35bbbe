// Fuzz target of the package download's reading of HTTP replies: any bytes as the host's reply
// (head and body) to the existence test and to the download, through a socket on 127.0.0.1.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/raw_responder.h"
#include "net/updatedlg.h"

namespace {

std::mutex g_mutex;
std::string g_reply;

int StartResponder() {
  int port = 0;
  const int listener = qmtest::ListenOnLoopback(&port, 16);
  std::thread([listener] {
    for (;;) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      qmtest::ReadRequestHead(fd);
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        reply = g_reply;
      }
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }).detach();
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = StartResponder();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reply.assign(reinterpret_cast<const char*>(data), size);
  }
  FetchJob job;
  job.url = "http://127.0.0.1:" + std::to_string(port) + "/subtitles/a/" + std::string(40, 'a') + ".jpg";
  job.packageFile = "/tmp/qm-http-fuzz-" + std::to_string(::getpid()) + ".jpg";
  NetTimeouts t;
  t.connectMs = 1000;
  t.checkMs = 1000;
  t.stallMs = 1000;
  std::atomic<bool> cancel{false};
  CUpdateDlg::RunFetch(job, true, t, cancel, [](const std::string&, std::int64_t, std::int64_t) {});
  ::unlink(job.packageFile.c_str());
  return 0;
}

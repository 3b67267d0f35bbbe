// HTTP over libcurl for the worker threads (never the UI thread): GET only, redirects followed
// (at most 5), no Accept-Encoding, the status and the raw Content-Length text of the final
// reply. Every request carries its own time-outs and may be cancelled by a flag.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string url;
  std::string userAgent;
  std::vector<std::string> headers;  // extra header lines ("Name: value")
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 0;      // 0: none
  int stallTimeoutMs = 30000;  // without a byte received
  // Called once with the final reply's status and headers, before its first body byte.
  std::function<void(const struct HttpReply&)> onHead;
};

struct HttpReply {
  bool transferred = false;  // a whole reply head arrived (false: no connection, a head broken off, time-out, cancelled)
  long status = 0;
  bool hasContentLength = false;
  std::string contentLength;  // the header's text after the colon, as sent
  std::string error;
};

// A check: the reply's head only; the transfer stops at the first body byte.
HttpReply HttpCheck(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);
// A download: every piece of the body goes to onData, which stops it by returning false.
HttpReply HttpGet(const HttpRequest& request, const std::function<bool(const char*, std::size_t)>& onData,
                  const std::atomic<bool>* cancel = nullptr);

// Whether a request to url may go out: the host is loopback, or a non-loopback interface is
// up. Tests replace the probe.
bool IsConnectedFor(const std::string& url);
void SetConnectionProbe(std::function<bool(const std::string& url)> probe);
// The host part of an http URL.
std::string UrlHost(const std::string& url);
// Text without the blanks around it.
std::string TrimBlanks(const std::string& s);

}  // namespace platform

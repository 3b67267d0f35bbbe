/*
 * Runs blocking GET transfers through libcurl and tells whether a request may go out at all.
 * HttpCheck and HttpGet each fill a Transfer and hand it to Perform, which sets up a handle of its
 * own, and the callbacks then record progress in that Transfer. What outlives a call is libcurl's
 * one-time initialisation and the replaceable connection probe, which a mutex guards.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cctype>
#include <mutex>

namespace platform {

namespace {

std::once_flag g_curlInit;
std::mutex g_probeMutex;
std::function<bool(const std::string&)> g_probe;

// State of one transfer, shared by the callbacks through their user pointer. The pointers are
// borrowed: request, callbacks and cancel flag must live until Perform returns.
struct Transfer {
  const std::function<bool(const char*, std::size_t)>* onData = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  bool headOnly = false;
  bool stoppedAtBody = false;
  bool headSeen = false;
  bool headEnded = false;  // the last reply's head came whole, to its blank line
  const std::function<void(const HttpReply&)>* onHead = nullptr;
  void* curl = nullptr;
  HttpReply* reply = nullptr;
};

// Gets one header line per call, not null-terminated, hence the copy with an explicit length.
// Returning anything but the full size would make libcurl abort the transfer.
size_t OnHeader(char* buf, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line(buf, size * n);
  if (line.rfind("HTTP/", 0) == 0) {  // a new reply (after a redirect): its headers count
    t->reply->hasContentLength = false;
    t->reply->contentLength.clear();
    t->headEnded = false;
  }
  if (line == "\r\n" || line == "\n") t->headEnded = true;
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive, so "Content-Length" and "content-length" must both match.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "content-length") {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      t->reply->hasContentLength = true;
      t->reply->contentLength = value;
    }
  }
  return size * n;
}

// The first body byte proves that the final head is complete, so status and onHead are handled
// here. A reply without a body therefore never calls onHead.
size_t OnBody(char* buf, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->headSeen) {
    t->headSeen = true;
    curl_easy_getinfo(static_cast<CURL*>(t->curl), CURLINFO_RESPONSE_CODE, &t->reply->status);
    if (t->onHead && *t->onHead) (*t->onHead)(*t->reply);
  }
  if (t->headOnly) {
    // Returning 0 makes libcurl fail with CURLE_WRITE_ERROR; the flag lets Perform tell this
    // intended stop from a real failure or from onData refusing more.
    t->stoppedAtBody = true;
    return 0;
  }
  if (t->onData && !(*t->onData)(buf, size * n)) return 0;
  return size * n;
}

// A non-zero result aborts the transfer. libcurl also calls this while nothing arrives, so a
// cancel takes effect during a stall too.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

// Performs one request and blocks until it ends. The reply counts as transferred only if its head
// was complete and the transfer either ended normally or was stopped on purpose at the body; a
// download that onData stops thus comes back with transferred false and an error text.
HttpReply Perform(const HttpRequest& r, Transfer& t) {
  // Global initialisation must happen once, before any handle exists, though several workers may
  // arrive here together.
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpReply reply;
  t.reply = &reply;
  CURL* c = curl_easy_init();
  if (!c) {
    reply.error = "no handle";
    return reply;
  }
  t.curl = c;
  t.onHead = &r.onHead;
  curl_slist* headers = nullptr;
  for (const auto& h : r.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for time-outs, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are limited as well, so a server cannot send the request on to another scheme such
  // as file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!r.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, r.userAgent.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
  if (r.totalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeoutMs));
  if (r.stallTimeoutMs > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds here, so the time is rounded up: 1500 ms gives 2, and 1 ms
    // gives 1 rather than 0, which would switch the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r.stallTimeoutMs + 999) / 1000));
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl calls the progress function only when this is off; without it the cancel flag would go
  // unseen.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  // A head broken off is no reply: the client library takes its unfinished last line for the
  // start of a body.
  reply.transferred = t.headEnded && (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stoppedAtBody));
  if (!reply.transferred) reply.error = curl_easy_strerror(rc);
  // The header list is not copied by libcurl, so it may be freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return reply;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host == "::1";
}

bool DefaultProbe(const std::string& url) {
  // Loopback needs no network, so it is answered before the interfaces are looked at.
  if (IsLoopbackHost(UrlHost(url))) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (i->ifa_addr && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)) up = true;
  freeifaddrs(list);
  return up;
}

}  // namespace

HttpReply HttpCheck(const HttpRequest& request, const std::atomic<bool>* cancel) {
  Transfer t;
  t.cancel = cancel;
  t.headOnly = true;
  return Perform(request, t);
}

HttpReply HttpGet(const HttpRequest& request, const std::function<bool(const char*, std::size_t)>& onData,
                  const std::atomic<bool>* cancel) {
  Transfer t;
  t.onData = &onData;
  t.cancel = cancel;
  return Perform(request, t);
}

// The probe is copied under the lock and called outside it, so a slow probe blocks nobody and one
// that calls SetConnectionProbe does not deadlock.
bool IsConnectedFor(const std::string& url) {
  std::function<bool(const std::string&)> probe;
  {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    probe = g_probe;
  }
  return probe ? probe(url) : DefaultProbe(url);
}

void SetConnectionProbe(std::function<bool(const std::string&)> probe) {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  g_probe = std::move(probe);
}

// Cuts scheme, path, user part and port in turn: "user@localhost:8080/a" gives "localhost". The
// path goes first, so an '@' inside it is not taken for the end of a user part.
std::string UrlHost(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  const auto end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const auto at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  // An IPv6 host keeps its brackets and must be handled before the search for ':', which would cut
  // inside it. Without a closing bracket, npos + 1 wraps to 0 and the result is empty.
  if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
  const auto colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace platform

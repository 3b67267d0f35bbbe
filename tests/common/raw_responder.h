// A responder on a raw socket on 127.0.0.1, for HTTP servers that misbehave in ways a real
// server library will not: heads written by hand, bodies broken off, trickled or dropped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qmtest {

// A listening TCP socket on 127.0.0.1 at a port the system picks (written to `port`).
inline int ListenOnLoopback(int* port, int backlog = 8) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  ::listen(listener, backlog);
  return listener;
}

// The request's text up to the end of its head (less when the client stops sending).
inline std::string ReadRequestHead(int fd) {
  std::string req;
  char buf[4096];
  while (req.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, static_cast<std::size_t>(n));
  }
  return req;
}

// A responder on a raw socket: it keeps every request's exact text and answers each
// connection by a script (the head as written, body pieces, pauses, a dropped connection).
struct RawResponder {
  int listener = -1;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> requests;
  std::function<void(int fd, int index)> answer;
  std::atomic<bool> stopping{false};

  explicit RawResponder(std::function<void(int fd, int index)> a) : answer(std::move(a)) {
    listener = ListenOnLoopback(&port);
    thread = std::thread([this] {
      for (int index = 0;; ++index) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0 || stopping) {
          if (fd >= 0) ::close(fd);
          return;
        }
        const std::string req = ReadRequestHead(fd);
        {
          std::lock_guard<std::mutex> lock(mutex);
          requests.push_back(req);
        }
        answer(fd, index);
        ::close(fd);
      }
    });
  }
  ~RawResponder() {
    stopping = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    thread.join();
  }
  // False when the client has gone.
  static bool Send(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  int Requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(requests.size());
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

}  // namespace qmtest

// An HTTP server on 127.0.0.1 that serves on a thread of its own for as long as the object
// lives: a failed assertion that leaves the test early still stops and joins it, so the rest
// of the suite runs.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qmtest {

class LocalHttpServer {
 public:
  // routes registers the handlers (they cannot change once the server serves); port 0 takes
  // a free port.
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes, int port = 0) {
    routes(m_server);
    m_port = port == 0 ? m_server.bind_to_any_port("127.0.0.1") : (m_server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (m_port <= 0) return;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Stops serving (responses under way end) and joins the thread; later calls do nothing.
  void Stop() {
    if (!m_thread.joinable()) return;
    m_server.stop();
    m_thread.join();
  }
  // The port, or -1 when none could be bound.
  int Port() const { return m_port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  httplib::Server& Server() { return m_server; }

 private:
  httplib::Server m_server;
  int m_port = -1;
  std::thread m_thread;
};

}  // namespace qmtest

#include "controls/thread.h"

#include <chrono>
#include <system_error>

Thread::~Thread() {
  // The subclass part is gone by now, but the thread only ever entered run() through this
  // object while it was whole: joining here waits for a body the owner forgot to join.
  if (m_bStarted && !m_bReleased) join();
}

bool Thread::start(void* argument) {
  if (m_bStarted) return true;
  try {
    m_thread = std::thread([this, argument, outcome = m_outcome] { outcome->exitCode = run(argument); });
  } catch (const std::system_error&) {
    return false;  // the platform refused the thread
  }
  if (m_bReleased) m_thread.detach();
  m_bStarted = true;
  return true;
}

std::uint32_t Thread::join() {
  if (!m_bStarted || m_bReleased) return 0;
  if (m_thread.joinable()) m_thread.join();
  m_bReleased = true;
  return m_outcome->exitCode;
}

void Thread::detach() {
  if (m_bStarted && !m_bReleased && m_thread.joinable()) m_thread.detach();
  m_bReleased = true;
}

void Thread::sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

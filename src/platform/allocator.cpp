#include "platform/allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace platform {

namespace {
// Blocks from this size on come from the system and go back to it when freed: the largest
// the allocator's own raising would reach, so that no block the engines free every frame
// becomes a call to the system.
constexpr int kFromSystemBytes = 32 * 1024 * 1024;
// A pool keeps this much free at its end: a few decoded pictures of a large video, so that
// the picture freed and allocated again every frame stays in the pool.
constexpr int kKeptAtEndBytes = 8 * 1024 * 1024;
constexpr int kSettleMs = 1000;
bool g_bReturnPending = false;
}  // namespace

void PrepareAllocator() {
  // Setting either turns the allocator's raising of both off.
  mallopt(M_MMAP_THRESHOLD, kFromSystemBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptAtEndBytes);
}

void ReturnFreedMemory() { malloc_trim(0); }

void ReturnFreedMemorySoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    ReturnFreedMemory();
    return;
  }
  if (g_bReturnPending) return;
  g_bReturnPending = true;
  QTimer::singleShot(kSettleMs, app, [] {
    g_bReturnPending = false;
    // Walking the engines' pools takes tens of milliseconds: not on the UI thread.
    QThreadPool::globalInstance()->start([] { ReturnFreedMemory(); });
  });
}

long long ProcessStatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  return 0;
}

}  // namespace platform

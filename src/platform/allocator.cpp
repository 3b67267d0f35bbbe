#include "platform/allocator.h"

#include <malloc.h>

namespace platform {

namespace {
// The C library's own starting values: blocks from 128 KiB come from the system and go back
// to it when freed, and a pool gives back what lies free at its end beyond 128 KiB. Setting
// them turns off their raising.
constexpr int kFromSystemBytes = 128 * 1024;
constexpr int kKeptFreeBytes = 128 * 1024;
}  // namespace

void PrepareAllocator() {
  mallopt(M_MMAP_THRESHOLD, kFromSystemBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

}  // namespace platform

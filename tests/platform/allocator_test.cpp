#include "platform/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"

namespace {

// Anonymous memory of this process, in KiB.
long AnonymousKiB() {
  std::ifstream f("/proc/self/smaps_rollup");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("Anonymous:", 0) == 0) return std::atol(line.c_str() + 10);
  return 0;
}

void* Touched(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (block) std::memset(block, 1, bytes);
  return block;
}

// An engine's thread frees 12.5 MiB of decoded pictures, each between two small blocks that
// stay in use: the freed pages lie inside a pool, not at its end. The small blocks are
// handed back for the caller to free; `held` is the anonymous memory with the pictures.
struct FreedPictures {
  std::vector<void*> kept;
  long held = 0;
  ~FreedPictures() {
    for (void* p : kept) std::free(p);
  }
};

void FreePicturesBetweenBlocksInUse(FreedPictures& out) {
  std::thread engine([&out] {
    std::vector<void*> pictures;
    for (int i = 0; i < 32; ++i) {
      pictures.push_back(Touched(400 << 10));
      out.kept.push_back(Touched(2 << 10));
    }
    out.held = AnonymousKiB();
    for (void* p : pictures) std::free(p);
  });
  engine.join();
}

}  // namespace

// The sanitizers bring allocators of their own, which keep what is freed for a while.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_OWN_ALLOCATOR 1
#endif

// Pictures freed between blocks still in use leave free pages inside a pool, which only a
// return hands back: at once, or (asked for twice in a row) once the event loop goes on.
TEST(Allocator, ReturnHandsBackFreePagesBetweenBlocksInUse) {
#ifdef QM_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks";
#endif
  platform::PrepareAllocator();
  for (const bool soon : {false, true}) {
    SCOPED_TRACE(soon ? "soon" : "at once");
    FreedPictures freed;
    FreePicturesBetweenBlocksInUse(freed);
    EXPECT_GT(AnonymousKiB(), freed.held - (8 << 10)) << "the pictures' pages went back without a return";
    if (soon) {
      platform::ReturnFreedMemorySoon();
      platform::ReturnFreedMemorySoon();
      EXPECT_GT(AnonymousKiB(), freed.held - (8 << 10)) << "returned before the event loop went on";
    } else {
      platform::ReturnFreedMemory();
    }
    EXPECT_TRUE(qmtest::RunUntil([&] { return AnonymousKiB() < freed.held - (10 << 10); }, soon ? 10000 : 0));
  }
}

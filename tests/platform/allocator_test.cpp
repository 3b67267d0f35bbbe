#include "platform/allocator.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

// A block of a few MiB freed on one of the engines' threads, again and again (a stream cache,
// a web view's frame): with the allocator prepared none of it stays in the allocator's pools.
// Left to itself the allocator would serve the second block from a pool after the first was
// freed, and keep it there once freed.
TEST(Allocator, LargeBlocksFreedOnAThreadGoBackToTheSystem) {
  platform::PrepareAllocator();
  platform::PrepareAllocator();  // a second call changes nothing
  constexpr std::size_t kBlock = 6 << 20;
  const std::size_t heldBefore = mallinfo2().fordblks;
  std::thread engine([] {
    for (int i = 0; i < 4; ++i) {
      void* block = std::malloc(kBlock);
      ASSERT_NE(block, nullptr);
      std::memset(block, i + 1, kBlock);
      std::free(block);
    }
  });
  engine.join();
  const std::size_t heldAfter = mallinfo2().fordblks;
  EXPECT_LT(heldAfter, heldBefore + (1 << 20)) << "free bytes kept by the allocator before " << heldBefore
                                                 << ", after " << heldAfter;
}

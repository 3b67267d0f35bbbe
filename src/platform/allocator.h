// How the process's allocator hands memory back, set once before the QApplication exists
// (the program's entry calls it, and the benchmark sessions that stand for the program).
#pragma once

namespace platform {

// Keeps the C library's allocator from holding on to what the program frees. The media
// engine and the web engine free blocks of a few MiB from many threads (stream caches,
// picture pools, a web view's copied frame); by default the allocator then raises its
// threshold for serving blocks from the system to the largest block freed (up to 32 MiB) and
// keeps twice that free in each of its per-thread pools before handing it back. With tens of
// threads in the engines the program grew with every lesson, practice window or page shown
// again, until every pool held its share. Fixed thresholds hand a large block back when it
// is freed. Calling it again changes nothing.
void PrepareAllocator();

}  // namespace platform

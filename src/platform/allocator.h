// How the process's allocator hands memory back to the system.
#pragma once

namespace platform {

// Set once before the QApplication exists (the program's entry calls it, and the benchmark
// sessions that stand for the program). The media engine and the web engine free blocks of a
// few MiB from tens of threads (stream caches, decoded pictures, a web view's copied frame).
// Left to itself the C library's allocator raises its thresholds to the largest block freed:
// each of its per-thread pools then keeps up to twice that (64 MiB at most) free at its end,
// and the program grew with every lesson, practice window and page shown again until every
// pool held its share. Here blocks below 32 MiB still come from the pools (a picture freed
// and allocated again every frame costs no call to the system), and a pool hands back what
// lies free at its end beyond 8 MiB. Calling it again changes nothing.
void PrepareAllocator();

// Hands back to the system the whole pages lying free between the blocks in use in every
// pool, which the allocator does only when asked. Tens of milliseconds in the program.
void ReturnFreedMemory();

// The same on a worker thread, once the event loop has gone on for a second: after a view
// change or a practice window's close, once the engines' threads have let go of what they
// held. Calls within that second make one.
void ReturnFreedMemorySoon();

// A figure of this process's memory from the kernel, in KiB: `field` is a line's name in
// /proc/self/status with its colon ("VmRSS:", "VmHWM:"); 0 when there is none.
long long ProcessStatusKiB(const char* field);

}  // namespace platform

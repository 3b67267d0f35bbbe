// Hand-offs between threads that ThreadSanitizer cannot see by itself. Qt is not built with
// the sanitizer, so the locks of its event queue are invisible to it: what a worker fills
// and then posts to the UI thread (an event, a queued call) would look as if both threads
// touched it at once. The sender marks the hand-off on the object it posts once it has done
// writing it; the receiver marks taking it over, on the same address, before it reads it.
// Outside a ThreadSanitizer build both do nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QM_THREAD_SANITIZER 1
#endif
#endif

#ifdef QM_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

// Everything this thread wrote before is seen by a thread that later calls MarkTakeOver on
// the same object.
#ifdef QM_THREAD_SANITIZER
inline void MarkHandOff(const void* object) { __tsan_release(const_cast<void*>(object)); }
inline void MarkTakeOver(const void* object) { __tsan_acquire(const_cast<void*>(object)); }
#else
inline void MarkHandOff(const void*) {}
inline void MarkTakeOver(const void*) {}
#endif

}  // namespace platform

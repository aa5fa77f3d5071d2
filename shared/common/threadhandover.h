// A hand-over from one thread to another through Qt's event queue, made
// visible to ThreadSanitizer: Qt's own locks are outside its view, so what
// the sending thread wrote before posting would look unsynchronised with
// what the receiving thread reads. Without ThreadSanitizer these are no-ops.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ORV_TSAN_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_TSAN_HANDOVER 1
#endif
#endif

#ifdef ORV_TSAN_HANDOVER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace PDICOMMON {

// On the sending thread, just before posting.
inline void handOver(void *key)
{
#ifdef ORV_TSAN_HANDOVER
    __tsan_release(key);
#else
    (void)key;
#endif
}

// On the receiving thread, first thing in the posted call.
inline void takeOver(void *key)
{
#ifdef ORV_TSAN_HANDOVER
    __tsan_acquire(key);
#else
    (void)key;
#endif
}

} // namespace PDICOMMON

// Allocations that are never reported as leaks: what the application object
// makes while it is built (the offscreen platform plug-in's screen and
// cursor, kept until exit). Nothing of ours is made between the two calls.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORV_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_LSAN 1
#endif
#endif
#ifdef ORV_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace orvtest {

inline void beginUnreportedAllocations()
{
#ifdef ORV_LSAN
    __lsan_disable();
#endif
}

inline void endUnreportedAllocations()
{
#ifdef ORV_LSAN
    __lsan_enable();
#endif
}

} // namespace orvtest

// For the target of the export sessions, which start an SDK instance of
// their own (and its I/O threads) per session: an instance finalised is
// parked once its channels are all free (no callback of it still to come)
// and handed, already started, to the next session of its family that
// initialises one. Nothing of an earlier input reaches a later one.
// The target's own definitions stand before the SDK's.
#pragma once

#include <g2clientgdk/g2clientgdk.h>
#include <g2clientgdk/g2clientgdk_test.h>

#include <dlfcn.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace d5parked {

struct Family {
    Family(const char *initialize, const char *startup, const char *finalize, int (*end)(G2_HANDLE, unsigned))
        : names{initialize, startup, finalize}, disconnect(end)
    {
    }
    const char *names[3];  // the SDK's initialize, startup and finalize
    int (*disconnect)(G2_HANDLE, unsigned);
    void *real[3] = {};
    std::mutex lock;
    std::vector<G2_HANDLE> parked;
    std::map<G2_HANDLE, int> started;  // with its channel count

    template <class F>
    F Real(int which)
    {
        if (!real[which] && !(real[which] = dlsym(RTLD_NEXT, names[which])))
            __builtin_trap();
        return reinterpret_cast<F>(real[which]);
    }
};

inline Family g_search("g2_search_initialize", "g2_search_startup", "g2_search_finalize", &g2_search_disconnect);
inline Family g_searchG2("g2_search_g2_initialize", "g2_search_g2_startup", "g2_search_g2_finalize",
                         &g2_search_g2_disconnect);

inline G2_HANDLE Initialize(Family &family, int flags)
{
    std::lock_guard<std::mutex> l(family.lock);
    if (family.parked.empty())
        return family.Real<G2_HANDLE (*)(int)>(0)(flags);
    const G2_HANDLE h = family.parked.back();
    family.parked.pop_back();
    return h;
}

inline int Startup(Family &family, G2_HANDLE h, int channels)
{
    std::lock_guard<std::mutex> l(family.lock);
    if (family.started.count(h))
        return 1;
    const int r = family.Real<int (*)(G2_HANDLE, int)>(1)(h, channels);
    if (r)
        family.started[h] = channels;
    return r;
}

// Ends what is still connected; a channel still busy half a minute later is
// a hang.
inline int Finalize(Family &family, G2_HANDLE h)
{
    int channels = 0;
    {
        std::lock_guard<std::mutex> l(family.lock);
        const auto it = family.started.find(h);
        if (it == family.started.end())
            return family.Real<int (*)(G2_HANDLE)>(2)(h);
        channels = it->second;
    }
    for (int ch = 0; ch < channels && g2_test_open_channels(h) > 0; ++ch)
        family.disconnect(h, unsigned(ch));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g2_test_open_channels(h) > 0) {
        if (std::chrono::steady_clock::now() > until)
            __builtin_trap();
        std::this_thread::yield();
    }
    std::lock_guard<std::mutex> l(family.lock);
    family.parked.push_back(h);
    return 1;
}

} // namespace d5parked

extern "C" {
G2_HANDLE g2_search_initialize(int flags) { return d5parked::Initialize(d5parked::g_search, flags); }
int g2_search_startup(G2_HANDLE h, int channels) { return d5parked::Startup(d5parked::g_search, h, channels); }
int g2_search_finalize(G2_HANDLE h) { return d5parked::Finalize(d5parked::g_search, h); }
G2_HANDLE g2_search_g2_initialize(int flags) { return d5parked::Initialize(d5parked::g_searchG2, flags); }
int g2_search_g2_startup(G2_HANDLE h, int channels) { return d5parked::Startup(d5parked::g_searchG2, h, channels); }
int g2_search_g2_finalize(G2_HANDLE h) { return d5parked::Finalize(d5parked::g_searchG2, h); }
}

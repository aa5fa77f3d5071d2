// The input form of fuzz_session_notify, shared with the seed recorder:
// byte 0 picks the entry (low two bits: live notification, search
// notification, channel-status reply, search stream record; bit 2 the
// camera's session instead of the recorder's for the live entries). A
// notification is the record's 40 bytes as handed over (its payload word
// replaced), then its payload in the form of its code: a foreign record's
// bytes (stream closed, device event; a video-analytics block after the
// event record), the five times of a record range (ms), a record map
// (start, count, cells), a clip size, or nothing. A channel-status reply is
// the reply text; a stream record its bytes, its video header's and its data.
#pragma once

#include <pdi/pdirecords.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hostinput {

enum Entry : uint8_t { kLiveNotify = 0, kSearchNotify = 1, kChannelStatus = 2, kSearchStream = 3 };
constexpr uint8_t kCameraSession = 4;
constexpr size_t kNotifyBytes = sizeof(_PDINOTIFYMSG);
constexpr size_t kStreamBytes = sizeof(_PDISTREAMDATA);
constexpr size_t kVideoBytes = sizeof(_PDIDATAVIDEO);

struct Reader {
    const uint8_t *p;
    size_t n;
    void bytes(void *out, size_t k)
    {
        const size_t m = std::min(k, n);
        if (m)
            std::memcpy(out, p, m);
        p += m;
        n -= m;
    }
    template <class T>
    T get()
    {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    // At most count cells, as many as are left.
    std::vector<int32_t> cells(size_t count)
    {
        std::vector<int32_t> out(std::min(count, n / 4));
        bytes(out.data(), out.size() * 4);
        return out;
    }
    std::vector<uint8_t> rest()
    {
        std::vector<uint8_t> out(p, p + n);
        p += n;
        n = 0;
        return out;
    }
};

// The writer's side (the seed recorder).
struct Writer {
    std::vector<uint8_t> out;
    void bytes(const void *p, size_t k)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + k);
    }
    template <class T>
    void put(const T &v)
    {
        bytes(&v, sizeof v);
    }
};

} // namespace hostinput

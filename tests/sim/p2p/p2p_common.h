// What the two P2P test peers share: options, the kit's settings, and a log
// line per event on the standard output.
#pragma once

#include <raknet.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace p2psim {

// The DVR peer tells the relay its peer id with this message.
constexpr uint8_t kMsgRegister = 150;

struct Options {
    std::vector<std::pair<std::string, std::string>> items;
    Options(int argc, char **argv)
    {
        for (int i = 1; i < argc; ++i) {
            std::string key = argv[i];
            if (key.rfind("--", 0) != 0)
                continue;
            std::string value = "1";
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                value = argv[++i];
            items.emplace_back(key.substr(2), value);
        }
    }
    std::string get(const char *key, const char *fallback = "") const
    {
        for (const auto &kv : items)
            if (kv.first == key)
                return kv.second;
        return fallback;
    }
    int num(const char *key, int fallback) const
    {
        const std::string v = get(key);
        return v.empty() ? fallback : int(strtol(v.c_str(), nullptr, 0));
    }
    bool has(const char *key) const { return !get(key).empty(); }
};

inline void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void logLine(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    putchar('\n');
    fflush(stdout);
}

inline std::string hex(const uint8_t *d, size_t n, size_t max = 256)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n && i < max; ++i) {
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

// Short timings for tests; every socket on the given loopback address.
inline void applySettings(const Options &o, const std::string &bindHost)
{
    RakNet::Settings s;
    s.connectSpacingMs = o.num("connect-spacing-ms", 100);
    s.lostTimeoutMs = o.num("lost-ms", 3000);
    s.resendMs = 50;
    s.pingMs = 300;
    s.bindHost = bindHost;
    s.dropEvery = o.num("drop-every", 0);
    RakNet::SetSettings(s);
}

} // namespace p2psim

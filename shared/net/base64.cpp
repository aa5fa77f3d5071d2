#include "base64.h"

#include <cstdlib>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kBad = 127;

struct DecodeTable {
    unsigned char v[256];
    DecodeTable()
    {
        for (unsigned char &c : v)
            c = kBad;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};

} // namespace

char *Base64Encode(const void *bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes))
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(count);
    char *out = static_cast<char *>(std::malloc(2 * n + 20));
    if (!out)
        return nullptr;
    const auto *in = static_cast<const unsigned char *>(bytes);
    char *o = out;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    *o = '\0';
    return out;
}

int Base64Decode(char *text, int count)
{
    static const DecodeTable table;
    if (!text)
        return -1;
    auto *s = reinterpret_cast<unsigned char *>(text);
    int read = 0;
    int written = 0;
    while (read < count) {
        if (s[read] == 0)
            break;
        // A group never runs past a zero byte: each position is checked in order.
        const unsigned char c0 = s[read];
        const unsigned char c1 = s[read + 1];
        if (table.v[c0] == kBad || table.v[c1] == kBad)
            return -1;
        const unsigned char c2 = s[read + 2];
        if (c2 != '=' && table.v[c2] == kBad)
            return -1;
        const unsigned char c3 = s[read + 3];
        if (c3 != '=' && table.v[c3] == kBad)
            return -1;
        read += 4;
        s[written++] = static_cast<unsigned char>((table.v[c0] << 2) | (table.v[c1] >> 4));
        if (c2 == '=')
            break;
        s[written++] = static_cast<unsigned char>((table.v[c1] << 4) | (table.v[c2] >> 2));
        if (c3 == '=')
            break;
        s[written++] = static_cast<unsigned char>((table.v[c2] << 6) | table.v[c3]);
    }
    return written;
}

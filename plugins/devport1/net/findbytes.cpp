#include "findbytes.h"

#include <cstring>

int FindBytes(const void *data, int dataLength, const void *pattern, int patternLength)
{
    if (!data || !pattern || patternLength <= 0 || dataLength < patternLength)
        return -1;
    const auto *d = static_cast<const unsigned char *>(data);
    const auto *p = static_cast<const unsigned char *>(pattern);
    int shift[256];
    for (int &s : shift)
        s = patternLength;
    for (int i = 0; i < patternLength - 1; ++i)
        shift[p[i]] = patternLength - 1 - i;
    int pos = 0;
    while (pos <= dataLength - patternLength) {
        const unsigned char last = d[pos + patternLength - 1];
        if (last == p[patternLength - 1] && std::memcmp(d + pos, p, std::size_t(patternLength - 1)) == 0)
            return pos;
        pos += shift[last];
    }
    return -1;
}

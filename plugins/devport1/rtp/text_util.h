// Small text helpers of the SDP parser and the RTSP framing.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace devport1 {

// True when text begins, at position at, with prefix in any ASCII case.
inline bool StartsWithNoCase(const std::string &text, const char *prefix, size_t at = 0)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < at + n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace devport1

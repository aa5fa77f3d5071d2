#include "rtspanswer.h"

#include "findbytes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool startsWithNoCase(const std::string &line, const char *word)
{
    const std::size_t n = std::strlen(word);
    if (line.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

std::string trim(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

std::string headerValue(const std::string &line)
{
    const std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : trim(line.substr(colon + 1));
}

// A decimal number that saturates instead of overflowing; -1 without digits.
long long number(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return -1;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 40);
    return v;
}

} // namespace

RtspHeaderResult ParseRtspAnswer(const uint8_t *data, std::size_t length, std::size_t maxHeader,
                                 std::size_t maxBody, RtspAnswer &out)
{
    out = RtspAnswer();
    const int window = static_cast<int>(std::min(length, maxHeader));
    const int end = FindBytes(data, window, "\r\n\r\n", 4);
    if (end < 0)
        return length > maxHeader ? kRtspHeaderUnusable : kRtspHeaderIncomplete;
    out.headerLength = std::size_t(end) + 4;
    const std::string header(reinterpret_cast<const char *>(data), out.headerLength);

    std::size_t pos = 0;
    bool first = true;
    while (pos < header.size()) {
        std::size_t eol = header.find_first_of("\r\n", pos);
        if (eol == std::string::npos)
            eol = header.size();
        const std::string line = header.substr(pos, eol - pos);
        pos = header.find_first_not_of("\r\n", eol);
        if (pos == std::string::npos)
            pos = header.size();
        if (line.empty())
            continue;
        if (first) {
            first = false;
            const std::size_t sp = line.find(' ');
            const long long status = sp == std::string::npos ? -1 : number(line.substr(sp + 1));
            out.status = status < 0 || status > 999 ? 0 : int(status);
        } else if (startsWithNoCase(line, "CSeq:")) {
            const long long v = number(headerValue(line));
            out.cseq = v < 0 || v > 0x7fffffff ? -1 : int(v);
        } else if (startsWithNoCase(line, "WWW-Authenticate:")) {
            out.challenges.push_back(headerValue(line));
        } else if (startsWithNoCase(line, "Content-length:")) {
            const long long v = number(headerValue(line));
            if (v < 0 || std::size_t(v) > maxBody)
                return kRtspHeaderUnusable;
            out.bodyLength = std::size_t(v);
        } else if (startsWithNoCase(line, "Content-Base:")) {
            out.contentBase = headerValue(line);
        } else if (startsWithNoCase(line, "Session:")) {
            out.session = trim(line.substr(0, line.find(';')));
        } else if (startsWithNoCase(line, "Transport:")) {
            out.transport = headerValue(line);
        } else if (startsWithNoCase(line, "RTP-Info:")) {
            out.rtpInfo = headerValue(line);
        }
    }
    return kRtspHeaderOk;
}

RtspTransport ParseRtspTransport(const std::string &value)
{
    RtspTransport t;
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t semi = value.find(';', pos);
        if (semi == std::string::npos)
            semi = value.size();
        const std::string param = trim(value.substr(pos, semi - pos));
        pos = semi + 1;
        if (startsWithNoCase(param, "interleaved=")) {
            int c1 = -1, c2 = -1;
            if (std::sscanf(param.c_str() + 12, "%d-%d", &c1, &c2) >= 1 && c1 >= 0 && c1 <= 255) {
                t.channel1 = c1;
                t.channel2 = c2 >= 0 && c2 <= 255 ? c2 : -1;
                t.haveChannels = true;
            }
        } else if (startsWithNoCase(param, "ssrc=")) {
            t.ssrc = static_cast<uint32_t>(std::strtoul(param.c_str() + 5, nullptr, 16));
        } else if (startsWithNoCase(param, "server_port=")) {
            const long long v = number(param.substr(12));
            t.serverPort = v > 0 && v <= 65535 ? uint16_t(v) : 0;
        }
    }
    return t;
}

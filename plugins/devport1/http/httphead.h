// Reading of an HTTP/1.1 response head (status line and header block) from
// the bytes received so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum HttpHeadResult { kHttpHeadNeedMore = 0, kHttpHeadOk = 1, kHttpHeadBad = -1 };

struct HttpHead {
    unsigned status = 0;
    std::size_t headLength = 0;  // bytes of status line and headers, the blank line included
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    bool multipart = false;
    std::string boundaryMarker;               // "--" + boundary of a multipart type, else empty
    std::vector<std::string> challenges;      // every WWW-Authenticate value, in order
};

// Scans data[0, size) for a complete head. NeedMore while no blank line has
// arrived within maxHead bytes; Bad for a malformed status line, a head
// longer than maxHead, or a Content-Length that is not a number.
HttpHeadResult ScanHttpHead(const char *data, std::size_t size, std::size_t maxHead, HttpHead &out);

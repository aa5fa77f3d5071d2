// Reading of an HTTP/1.1 response head (status line and header block) from
// the bytes received so far, and decoding of a chunked body (RFC 9112 7.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devport1 {

enum HttpHeadResult { kHttpHeadNeedMore = 0, kHttpHeadOk = 1, kHttpHeadBad = -1 };

struct HttpHead {
    unsigned status = 0;
    std::size_t headLength = 0;  // bytes of status line and headers, the blank line included
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    bool chunked = false;  // Transfer-Encoding ends in "chunked"; Content-Length is then ignored
    bool otherCoding = false;  // a Transfer-Encoding that is not chunked: the body ends at the close
    bool multipart = false;
    std::string boundaryMarker;               // "--" + boundary of a multipart type, else empty
    std::vector<std::string> challenges;      // every WWW-Authenticate value, in order
};

// Scans data[0, size) for a complete head. NeedMore while no blank line has
// arrived within maxHead bytes; Bad for a malformed status line, a head
// longer than maxHead, or a Content-Length that is not a number.
HttpHeadResult ScanHttpHead(const char *data, std::size_t size, std::size_t maxHead, HttpHead &out);

// Decodes a chunked body as it arrives. Chunk-size lines (and their
// extensions) and trailer lines are bounded; a chunk-size that is not hex,
// or overflows, is malformed.
class CHttpChunkDecoder {
public:
    enum Result { kNeedMore, kDone, kBad };
    static constexpr std::size_t kMaxLine = 1024;

    // Takes bytes from data[0, size), appends the decoded ones to out and
    // sets *used to what it took. kDone once the last chunk and the trailer
    // are read (*used then stops there).
    Result Feed(const char *data, std::size_t size, std::size_t *used, std::vector<char> &out);
    void Reset() { *this = CHttpChunkDecoder(); }

private:
    enum State { kSizeLine, kData, kDataEnd, kTrailer, kFinished };
    State m_state = kSizeLine;
    uint64_t m_left = 0;       // bytes of the current chunk still to come
    std::string m_line;        // the line being read (size line or trailer)
};

} // namespace devport1

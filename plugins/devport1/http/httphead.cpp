/*
 * Turns the raw bytes of an HTTP response into a parsed head and, for chunked bodies, into plain
 * body bytes. The head scan keeps nothing between calls: it looks at the whole buffer from its
 * start each time, so received bytes must stay buffered until it succeeds, and headLength then
 * tells where the body begins. The chunk decoder works the other way, carrying its state and any
 * unfinished line from call to call, so each byte it reports as used must be fed only once. Small
 * text helpers on pointer ranges serve the head scan.
 */
#include "httphead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace devport1 {

namespace {

// The range a needs no terminating NUL, while b must have one. Equal lengths are required first,
// so a mere prefix does not match.
bool iequals(const char *a, std::size_t n, const char *b)
{
    if (std::strlen(b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The casts matter: tolower is undefined for a negative char, which bytes above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes the half-open range [b, e). CR and LF count as blanks, so callers may pass a line with its
// CR still on; an all-blank range gives an empty string.
std::string trimmed(const char *b, const char *e)
{
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    return std::string(b, e);
}

// "HTTP/x.y NNN reason": the status code, 0 when the line is not one.
unsigned statusOf(const char *b, const char *e)
{
    if (e - b < 5 || std::memcmp(b, "HTTP/", 5) != 0)
        return 0;
    const char *p = b + 5;
    while (p < e && *p != ' ' && *p != '\t')
        ++p;
    while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
    unsigned code = 0;
    int digits = 0;
    // Up to four digits are read so that a longer number shows itself: "HTTP/1.1 200 OK" gives
    // 200, but "2000" stops with digits at 4 and yields 0.
    while (p < e && std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
        code = code * 10 + unsigned(*p - '0');
        ++p;
        ++digits;
    }
    return digits == 3 ? code : 0;
}

// The boundary parameter of a Content-Type value, unquoted; empty when none.
std::string boundaryOf(const std::string &value, bool &multipart)
{
    multipart = value.size() >= 10 && iequals(value.data(), 10, "multipart/");
    std::string boundary;
    std::size_t pos = value.find(';');
    while (pos != std::string::npos) {
        const std::size_t next = value.find(';', pos + 1);
        const std::string param =
            trimmed(value.data() + pos + 1, value.data() + (next == std::string::npos ? value.size() : next));
        const std::size_t eq = param.find('=');
        // param has no leading blanks, so trimming the name only shortens it at the end and its
        // length can be used with param.data(). This lets "boundary = x" match.
        if (eq != std::string::npos && iequals(param.data(), trimmed(param.data(), param.data() + eq).size(),
                                               "boundary")) {
            for (char c : trimmed(param.data() + eq + 1, param.data() + param.size())) {
                if (c != '"')
                    boundary += c;
            }
            // A boundary parameter is enough to count as multipart, even when the type does not
            // start with "multipart/".
            multipart = true;
        }
        pos = next;
    }
    return boundary;
}

} // namespace

// The fields of out are meant for use only after kHttpHeadOk: a bad header returns at once and
// leaves those parsed before it filled in.
HttpHeadResult ScanHttpHead(const char *data, std::size_t size, std::size_t maxHead, HttpHead &out)
{
    out = HttpHead();
    if (!data)
        return kHttpHeadNeedMore;
    // The blank line must end within maxHead bytes; whatever lies beyond is not searched.
    const std::size_t limit = size < maxHead ? size : maxHead;
    // Find the end of the head: an empty line (LF or CR LF).
    std::size_t end = 0;
    bool found = false;
    for (std::size_t lineStart = 0; lineStart < limit;) {
        const void *lf = std::memchr(data + lineStart, '\n', limit - lineStart);
        if (!lf)
            break;
        const std::size_t lineEnd = std::size_t(static_cast<const char *>(lf) - data);
        const std::size_t lineLength = lineEnd - lineStart;
        // An empty first line does not end the head, hence lineStart > 0. For "HTTP/1.1 200
        // OK\r\n\r\n" the second line starts at 17 and holds just the CR, so end becomes 19.
        if (lineStart > 0 && (lineLength == 0 || (lineLength == 1 && data[lineStart] == '\r'))) {
            end = lineEnd + 1;
            found = true;
            break;
        }
        lineStart = lineEnd + 1;
    }
    if (!found) {
        const void *firstLf = std::memchr(data, '\n', limit);
        // A complete first line that is no status line is refused now rather than after waiting
        // for the rest of the head.
        if (firstLf && statusOf(data, static_cast<const char *>(firstLf)) == 0)
            return kHttpHeadBad;
        return size >= maxHead ? kHttpHeadBad : kHttpHeadNeedMore;
    }

    const char *p = data;
    const char *headEnd = data + end;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(headEnd - p)));
    out.status = statusOf(p, lf);
    if (out.status == 0)
        return kHttpHeadBad;
    for (p = lf + 1; p < headEnd; p = lf + 1) {
        // Never null here, because the head found above ends with a line feed.
        lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(headEnd - p)));
        const char *colon = static_cast<const char *>(std::memchr(p, ':', std::size_t(lf - p)));
        if (!colon)
            continue;
        const std::string name = trimmed(p, colon);
        const std::string value = trimmed(colon + 1, lf);
        if (iequals(name.data(), name.size(), "Content-Type")) {
            bool multipart = false;
            const std::string boundary = boundaryOf(value, multipart);
            if (multipart) {
                out.multipart = true;
                if (!boundary.empty())
                    out.boundaryMarker = "--" + boundary;
            }
        } else if (iequals(name.data(), name.size(), "Content-Length")) {
            if (value.empty())
                return kHttpHeadBad;
            uint64_t n = 0;
            for (char c : value) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return kHttpHeadBad;
                // Keeps n * 10 + 9 within 64 bits, so no digit can make the next step wrap around.
                if (n > (UINT64_MAX - 9) / 10)
                    return kHttpHeadBad;
                n = n * 10 + uint64_t(c - '0');
            }
            // A repeated Content-Length is accepted only with the same value; two different
            // lengths would leave the end of the body ambiguous.
            if (out.hasContentLength && n != out.contentLength)
                return kHttpHeadBad;
            out.hasContentLength = true;
            out.contentLength = n;
        } else if (iequals(name.data(), name.size(), "WWW-Authenticate")) {
            out.challenges.push_back(value);
        } else if (iequals(name.data(), name.size(), "Transfer-Encoding")) {
            // The last coding decides how the body ends.
            std::size_t comma = value.rfind(',');
            // "gzip, chunked" gives "chunked"; without a comma the whole value is taken.
            const std::string last = trimmed(value.data() + (comma == std::string::npos ? 0 : comma + 1),
                                             value.data() + value.size());
            out.chunked = iequals(last.data(), last.size(), "chunked");
            out.otherCoding = !out.chunked;
        }
    }
    out.headLength = end;
    return kHttpHeadOk;
}

// Decoded bytes are appended to out, which is not cleared, and those from before an error stay
// there. After kDone, used stops right behind the blank line ending the trailer, so later bytes
// are left to the caller.
CHttpChunkDecoder::Result CHttpChunkDecoder::Feed(const char *data, std::size_t size, std::size_t *used,
                                                  std::vector<char> &out)
{
    std::size_t pos = 0;
    Result result = kNeedMore;
    // The test for kFinished gives one more round when the final line feed was also the last byte
    // of the input; otherwise kDone would not be reported in that call.
    while (result == kNeedMore && (pos < size || m_state == kFinished)) {
        if (m_state == kFinished) {
            result = kDone;
            break;
        }
        if (m_state == kData) {
            // The minimum is taken in 64 bits because a chunk size may exceed size_t; the result
            // is at most size - pos, so the cast loses nothing.
            const std::size_t take = std::size_t(std::min<uint64_t>(m_left, size - pos));
            out.insert(out.end(), data + pos, data + pos + take);
            pos += take;
            m_left -= take;
            if (m_left == 0)
                m_state = kDataEnd;
            continue;
        }
        // The other states read a line: take bytes up to its line feed.
        bool complete = false;
        while (pos < size && !complete) {
            const char c = data[pos++];
            if (c == '\n')
                complete = true;
            else if (m_line.size() >= kMaxLine)
                result = kBad;
            else
                m_line += c;
        }
        // An incomplete line stays in m_line, and the next call continues it.
        if (result == kBad || !complete)
            break;
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        if (m_state == kSizeLine) {
            // hex digits, then optional blanks and ";extensions"
            uint64_t n = 0;
            std::size_t i = 0;
            for (; i < m_line.size() && std::isxdigit(static_cast<unsigned char>(m_line[i])); ++i) {
                // Another hex digit shifts n by four bits, so the top four must still be clear.
                if (n > (UINT64_MAX >> 4)) {
                    result = kBad;
                    break;
                }
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m_line[i])));
                n = n * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            while (i < m_line.size() && (m_line[i] == ' ' || m_line[i] == '\t'))
                ++i;
            // At least one digit is required, and only an extension may follow: "1A;x=1" gives 1 *
            // 16 + 10 = 26, while "1A x" is refused.
            if (i == 0 || (i < m_line.size() && m_line[i] != ';'))
                result = kBad;
            m_left = n;
            // Size 0 marks the last chunk. Trailer lines are then read and dropped until an empty
            // one comes.
            m_state = n == 0 ? kTrailer : kData;
        } else if (m_state == kDataEnd) {
            if (!m_line.empty())
                result = kBad;  // chunk data longer than its size said
            m_state = kSizeLine;
        } else if (m_line.empty()) {
            m_state = kFinished;  // the blank line after the trailer
        }
        m_line.clear();
    }
    *used = pos;
    return result;
}

} // namespace devport1

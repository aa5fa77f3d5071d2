/*
 * Parses an HTTP reply step by step, gathering raw bytes until the header block is whole and then
 * copying content up to the announced length. feed drives it: readHead checks the status line
 * once, cuts the header block out and passes it to takeHeaders, and leaves any content bytes
 * behind for feed. The state moves from Reading to one of three final states and stays there until
 * reset. A 401 ends with its headers, while a 200 must announce a usable length.
 */
#include "snapshotreply.h"

#include <algorithm>

namespace {

const char kCrLf[] = "\r\n";
const char kEndOfHead[] = "\r\n\r\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Carriage returns are stripped as well, because takeHeaders splits at the line feed and leaves
// one on the value: " 12\r" becomes "12". Text of blanks alone gives an empty string.
std::string Trimmed(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (IsBlank(text[begin]) || text[begin] == '\r'))
        ++begin;
    while (end > begin && (IsBlank(text[end - 1]) || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Folds only the ASCII letters, so the locale has no effect.
bool SameNameNoCase(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Both must end together, or "Content" would match "Content-Length".
    return i == a.size() && !b[i];
}

} // namespace

bool CSnapshotReply::parseStatusLine(const std::string &line, unsigned &status)
{
    if (line.compare(0, 5, "HTTP/") != 0)
        return false;
    std::size_t i = line.find(' ');
    if (i == std::string::npos)
        return false;
    while (i < line.size() && line[i] == ' ')
        ++i;
    unsigned code = 0;
    std::size_t digits = 0;
    // A fourth digit is read on purpose, so that 2000 is refused below instead of passing as 200.
    // For "HTTP/1.1 200 OK" the loop starts at index 9 and stops at the blank with 200.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4) {
        code = code * 10 + unsigned(line[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || digits > 3 || (i < line.size() && line[i] != ' ' && line[i] != '\r'))
        return false;
    status = code;
    return true;
}

bool CSnapshotReply::parseContentLength(const std::string &value, std::size_t &length)
{
    const std::string text = Trimmed(value);
    // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow
    // before the range test. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9)
        return false;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + std::size_t(c - '0');
    }
    if (n < 1 || n > kMaxContentLength)
        return false;
    length = n;
    return true;
}

void CSnapshotReply::reset()
{
    *this = CSnapshotReply();
}

// Drops the buffered bytes but keeps the status and challenges already read.
CSnapshotReply::State CSnapshotReply::fail()
{
    m_state = Failed;
    m_head.clear();
    m_content.clear();
    return m_state;
}

CSnapshotReply::State CSnapshotReply::feed(const char *data, std::size_t size)
{
    if (m_state != Reading || size == 0)
        return m_state;
    if (!m_headDone) {
        m_head.append(data, size);
        const State head = readHead();
        // readHead returns Reading both when it needs more bytes and when the head is finished;
        // m_headDone tells the two apart.
        if (head != Reading || !m_headDone)
            return head;
        // What followed the empty line is the first of the content.
        const std::string rest = m_head;
        m_head.clear();
        m_content.append(rest, 0, std::min(rest.size(), m_contentLength));
    } else {
        // While Reading, the content is shorter than the length, so the subtraction cannot wrap.
        // With length 10 and 8 bytes held, a piece of 5 adds 2.
        m_content.append(data, std::min(size, m_contentLength - m_content.size()));
    }
    if (m_content.size() >= m_contentLength)
        m_state = Complete;
    return m_state;
}

// Leaves the content's first bytes in m_head once the head is done.
CSnapshotReply::State CSnapshotReply::readHead()
{
    const std::size_t lineEnd = m_head.find(kCrLf);
    if (lineEnd == std::string::npos)
        return m_head.size() > kMaxHeaderBytes ? fail() : Reading;
    // Zero means the line has not been parsed yet; later pieces skip this. Any status but 200 and
    // 401 fails here, before the headers arrive.
    if (m_status == 0) {
        unsigned status = 0;
        if (!parseStatusLine(m_head.substr(0, lineEnd), status) || (status != 200 && status != 401))
            return fail();
        m_status = status;
    }
    // The empty line may follow the status line at once (no headers).
    const std::size_t end = m_head.find(kEndOfHead, lineEnd);
    if (end == std::string::npos)
        return m_head.size() > kMaxHeaderBytes ? fail() : Reading;
    // Measures the head alone, since m_head may also hold content from the same piece.
    if (end + 4 > kMaxHeaderBytes)
        return fail();
    const std::size_t first = lineEnd + 2;
    // Keeps the last header's own line end. In "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" first is 17 and
    // end 21, giving the six characters "A: b\r\n".
    const std::string block = end + 2 > first ? m_head.substr(first, end + 2 - first) : std::string();
    m_head.erase(0, end + 4);
    m_headDone = true;
    if (!takeHeaders(block))
        return fail();
    if (m_status == 401) {
        m_head.clear();
        m_state = Unauthorized;
        return m_state;
    }
    // A parsed length is at least 1, so zero means that no Content-Length came.
    if (m_contentLength == 0)
        return fail();
    return Reading;
}

// Needs m_status set, as the length is checked only for a 200. The first Content-Length counts and
// later ones are ignored; lines without a colon are skipped, and challenges beyond eight are
// dropped.
bool CSnapshotReply::takeHeaders(const std::string &block)
{
    bool haveLength = false;
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t next = block.find('\n', at);
        if (next == std::string::npos)
            next = block.size();
        const std::string line = block.substr(at, next - at);
        at = next + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        if (SameNameNoCase(name, "WWW-Authenticate")) {
            if (m_challenges.size() < 8)
                m_challenges.push_back(Trimmed(value));
        } else if (!haveLength && SameNameNoCase(name, "Content-Length")) {
            if (m_status == 200 && !parseContentLength(value, m_contentLength))
                return false;
            haveLength = true;
        }
    }
    return true;
}

CSnapshotReply::State CSnapshotReply::finish()
{
    if (m_state == Reading)
        return fail();
    return m_state;
}

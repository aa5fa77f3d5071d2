// Reads a camera's answer to the snapshot request as its bytes arrive, in
// pieces of any size: the status line, the header block and exactly the
// announced number of content bytes. Nothing it holds grows without bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CSnapshotReply
{
public:
    enum State {
        Reading,      // wants more bytes
        Complete,     // status 200 and the whole content
        Unauthorized, // status 401; challenges() holds the offers
        Failed        // anything else: the exchange ends without a file
    };

    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr std::size_t kMaxContentLength = 16 * 1024 * 1024;

    // Takes the next piece; returns the state after it. Once the state is
    // no longer Reading, further bytes are ignored.
    State feed(const char *data, std::size_t size);
    // The peer closed the connection: a reply that is not complete fails.
    State finish();
    void reset();

    State state() const { return m_state; }
    unsigned statusCode() const { return m_status; }
    std::size_t contentLength() const { return m_contentLength; }
    const std::string &content() const { return m_content; }
    // WWW-Authenticate values of a 401, in order.
    const std::vector<std::string> &challenges() const { return m_challenges; }

    // Exposed for the tests: the status line without its CR LF; false when
    // the version does not begin with "HTTP/" or no code follows.
    static bool parseStatusLine(const std::string &line, unsigned &status);
    // A plain decimal number within 1 .. kMaxContentLength, surrounding
    // blanks allowed; false for anything else.
    static bool parseContentLength(const std::string &value, std::size_t &length);

private:
    State fail();
    State readHead();
    bool takeHeaders(const std::string &block);

    State m_state = Reading;
    bool m_headDone = false;
    std::string m_head;
    unsigned m_status = 0;
    std::size_t m_contentLength = 0;
    std::string m_content;
    std::vector<std::string> m_challenges;
};

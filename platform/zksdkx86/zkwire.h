// The SDK's frames (see zksdkx86.h) without sockets: building them, cutting
// them out of a byte stream, and the length of each request block.
#pragma once

#include "zksdkx86.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zkwire {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

struct Frame {
    Pairs pairs;
    std::vector<unsigned char> block;

    // The first value of the key, or null.
    const std::string *Find(const std::string &key) const;
};

// The frame as bytes; texts longer than kZkMaxText are cut, pairs beyond
// kZkMaxPairs left out.
std::vector<unsigned char> Encode(const Pairs &pairs, const unsigned char *block, std::size_t blockSize);

// Cuts frames out of the bytes of one connection, as they come.
class FrameReader {
public:
    enum Status { NeedMore, HaveFrame, Broken };

    // Appends bytes; they are consumed by Next().
    void Feed(const unsigned char *data, std::size_t size);
    // The next whole frame into *out (HaveFrame), NeedMore, or Broken once
    // the stream is malformed (it stays broken).
    Status Next(Frame *out);
    const std::string &Error() const { return m_error; }

private:
    Status Fail(const char *why);

    std::vector<unsigned char> m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
    std::string m_error;
};

// The record of a frame, for a callback (20 slots would drop pairs: the
// record holds as many slots as the frame has pairs, 1024-byte buffers).
struct RecordHolder {
    explicit RecordHolder(const Pairs &pairs);
    _KeyToValues record;
};

// The length of a request block by its COMMAND and the counts inside it;
// 0 when the command is unknown or a count is out of bounds.
std::size_t RequestBlockSize(std::uint32_t command, const unsigned char *block);

// True when a reply block is a whole reply: at least its 36-byte header,
// and exactly 36 + the data length at offset 4.
bool IsWholeReply(const std::vector<unsigned char> &block);

// The socket kind that carries a request of this command.
int SocketForCommand(std::uint32_t command);

// Unsigned decimal as the records carry numbers: digits from the start,
// stopping at the first other character; 0 for null or empty text.
std::uint32_t ParseUnsigned(const char *text);

} // namespace zkwire

// File transfer and file information over the 0x5AA5 and 0x55AA framings.
#include "vrk_ra_file.h"

#include "vrk_ra.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qelint {

namespace {

// Moves files as request and reply exchanges on one connection: an open carrying a path and a
// mode, reads or writes of blocks, then a close, plus a single question for a file's CRC and size.
// The connection's big_endian flag picks the command numbers, the receive call and the byte order
// of numbers in the bodies. Replies are matched to requests by order alone, so a finished or
// cancelled transfer still has to collect what is in flight, which closeRemote does. A Reply
// points into the received frame and is used up before the next receive.
struct FileCmds {
    uint16_t open, close, read, write, info;
};
constexpr FileCmds kCmdsBe{0x0200, 0x0201, 0x0202, 0x0203, 0x0205};
constexpr FileCmds kCmdsLe{0x0100, 0x0101, 0x0102, 0x0103, 0x000B};

// vrk_ra_login_be sets the flag once the DVR accepts it; the other logins leave it 0 and so get
// the 0x55AA numbers.
const FileCmds &cmds(const vrk_ra *ra) { return ra->big_endian ? kCmdsBe : kCmdsLe; }

struct Reply {
    const uint8_t *body = nullptr;
    size_t length = 0;
};

bool usable(const vrk_ra *ra)
{
    // The DVRS framing has no file commands.
    return vrk_ra_valid(ra) && !(ra->dvrs && !ra->big_endian);
}

int sendCmd(vrk_ra *ra, uint16_t cmd, const void *body, uint32_t length)
{
    return vrk_ra_send_cmd(ra, cmd, body, length);
}

bool recvReply(vrk_ra *ra, Reply *out)
{
    uint8_t *frame = ra->big_endian ? vrk_ra_recv_be(ra) : vrk_ra_recv_frame_le(ra);
    if (!frame)
        return false;
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    if (out) {
        out->body = frame + kFrameHeader;
        // The length is used as it stands for both framings, so vrk_ra_recv_be is relied on to
        // return the header in host order. Numbers inside a 0x5AA5 body still need ntohl.
        out->length = h.len;
    }
    return true;
}

bool sendU32(vrk_ra *ra, uint16_t cmd, uint32_t value)
{
    // A block size of 32768 (0x00008000) goes out as 00 00 80 00 in the 0x5AA5 framing and as 00
    // 80 00 00 in the other.
    const uint32_t wire = ra->big_endian ? htonl(value) : value;
    return sendCmd(ra, cmd, &wire, sizeof wire) > 0;
}

// "fname:%s mode:r|w" with its NUL.
bool sendOpen(vrk_ra *ra, const char *dvr_path, char mode)
{
    const std::string text = std::string("fname:") + dvr_path + " mode:" + mode;
    return sendCmd(ra, cmds(ra).open, text.c_str(), uint32_t(text.size() + 1)) > 0;
}

// The close, then the replies still owed to the requests in flight and
// the close's own; the last one received stays in *last.
bool closeRemote(vrk_ra *ra, int replies, Reply *last = nullptr)
{
    if (sendCmd(ra, cmds(ra).close, nullptr, 0) <= 0)
        return false;
    // A fetch passes 2: the first pass takes the block of the read sent ahead, the second the
    // answer to the close.
    for (int i = 0; i < replies; ++i)
        if (!recvReply(ra, last))
            return false;
    return true;
}

// 0x5AA5 refuses with 30; the 0x55AA open for reading with 29.
int refusalReason(const vrk_ra *ra) { return ra->big_endian ? kReasonDvrFile : kReasonLocalFile; }

// A DVR that sends or acknowledges more than the size must not make the
// percentage wrap, nor run past 100.
int percentOf(int64_t total, int64_t size)
{
    // Size must not be 0 here; both callers test size > 0 first. 49152 of 65536 gives 75.
    const int64_t p = total * 100 / size;
    return p > 100 ? 100 : int(p);
}

} // namespace

bool vrk_ra_parse_open_reply(const uint8_t *body, size_t length, int64_t *size)
{
    if (size)
        *size = 0;
    // The body need not end in a NUL, hence memmem with the length instead of strstr.
    if (!body || !memmem(body, length, "success", 7))
        return false;
    const auto *at = static_cast<const uint8_t *>(memmem(body, length, "size:", 5));
    if (at && size) {
        const uint8_t *p = at + 5;
        const uint8_t *end = body + length;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        int64_t value = 0;
        // An int on the DVR: more digits than that are not read.
        for (int digits = 0; p < end && *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
            value = value * 10 + (*p - '0');
        // Ten digits fit an int64_t but may pass an int: "size:3000000000" becomes 0. A size of 0
        // or below only switches the progress calls off; the fetch itself does not depend on it.
        if (value > INT32_MAX)
            value = 0;
        *size = negative ? -value : value;
    }
    return true;
}

uint32_t vrk_ra_body_u32(const uint8_t *body, size_t length, size_t offset, bool big_endian)
{
    if (!body || length < offset + 4)
        return 0;
    uint32_t v;
    memcpy(&v, body + offset, 4);
    return big_endian ? ntohl(v) : v;
}

bool vrk_ra_body_is_success(const uint8_t *body, size_t length)
{
    if (!body)
        return false;
    const auto *nul = static_cast<const uint8_t *>(memchr(body, 0, length));
    const size_t text = nul ? size_t(nul - body) : length;
    // "success" followed by a NUL and more bytes passes, "successful" does not. The length test
    // comes first so that memcmp stays inside the body.
    return text == 7 && memcmp(body, "success", 7) == 0;
}

int64_t vrk_ra_fetch_into(vrk_ra *ra, const char *dvr_path, FILE *out, const char *local_path,
                          vrk_progress_fn progress, void *context, int64_t *written)
{
    if (written)
        *written = 0;
    if (!usable(ra) || !dvr_path || !out || !local_path)
        return -1;
    Reply r;
    if (!sendOpen(ra, dvr_path, 'r') || !recvReply(ra, &r))
        return -1;
    int64_t size = 0;
    if (!vrk_ra_parse_open_reply(r.body, r.length, &size)) {
        vrk_ra_set_reason(ra, refusalReason(ra), dvr_path);
        return -1;
    }
    const FileCmds &c = cmds(ra);
    int64_t total = 0;
    // This extra read puts the transfer one request ahead. The loop then sends one and receives
    // one, so after each receive exactly one block is still owed, and the exits below close with 2
    // replies.
    if (!sendU32(ra, c.read, kFileBlock))
        return -1;
    for (;;) {
        if (!sendU32(ra, c.read, kFileBlock) || !recvReply(ra, &r))
            return -1;
        if (r.length) {
            const size_t put = fwrite(r.body, 1, r.length, out);
            if (written)
                *written += int64_t(put);
            if (put != r.length) {
                // errno is taken before closeRemote, whose socket calls may change it.
                vrk_ra_set_reason(ra, kReasonLocalFile, local_path, errno);
                closeRemote(ra, 2);
                return -1;
            }
        }
        total += int64_t(r.length);
        // A block shorter than asked for marks the end. A file of 70000 bytes comes as 32768,
        // 32768 and 4464; one of 65536 needs a third, empty block.
        if (r.length < kFileBlock) {
            closeRemote(ra, 2);
            return total;
        }
        // The final short block returns above, so it is not reported: a 70000 byte file gives 46
        // and 93, not 100.
        if (progress && size > 0 && progress(context, percentOf(total, size)) < 0) {
            vrk_ra_set_reason(ra, kReasonProgress);
            closeRemote(ra, 2);
            return -1;
        }
    }
}

int64_t vrk_ra_fetch_file(vrk_ra *ra, const char *dvr_path, const char *local_path, vrk_progress_fn progress,
                          void *context)
{
    // Checked before the fopen, because "wb" empties an existing file at once.
    if (!usable(ra) || !dvr_path || !local_path)
        return -1;
    FILE *out = fopen(local_path, "wb");
    if (!out) {
        vrk_ra_set_reason(ra, kReasonLocalFile, local_path, errno);
        return -1;
    }
    const int64_t got = vrk_ra_fetch_into(ra, dvr_path, out, local_path, progress, context, nullptr);
    fclose(out);
    return got;
}

int vrk_ra_fetch_mem(vrk_ra *ra, const char *dvr_path, char *buffer)
{
    if (!usable(ra) || !dvr_path || !buffer)
        return -1;
    Reply r;
    if (!sendOpen(ra, dvr_path, 'r') || !recvReply(ra, &r))
        return -1;
    if (!vrk_ra_parse_open_reply(r.body, r.length, nullptr)) {
        vrk_ra_set_reason(ra, refusalReason(ra), dvr_path);
        return -1;
    }
    if (!sendU32(ra, cmds(ra).read, kFileMemBlock) || !recvReply(ra, &r))
        return -1;
    // One read is all this sends, so a longer file is cut to its first 20480 bytes. No NUL is
    // added; the returned length tells how much of the buffer is filled.
    const size_t length = r.length < kFileMemBlock ? r.length : kFileMemBlock;
    memcpy(buffer, r.body, length);
    // Nothing was requested ahead, so the close's own reply is the only one to collect.
    if (sendCmd(ra, cmds(ra).close, nullptr, 0) <= 0 || !recvReply(ra, nullptr))
        return -1;
    return int(length);
}

int vrk_ra_put_file(vrk_ra *ra, const char *local_path, vrk_progress_fn progress, void *context)
{
    if (!usable(ra) || !local_path)
        return -1;
    FILE *in = fopen(local_path, "rb");
    if (!in) {
        vrk_ra_set_reason(ra, kReasonLocalFile, local_path, errno);
        return -1;
    }
    // The size serves the percentage alone. If the seek fails it stays 0 and no progress is
    // reported, but the upload goes on.
    int64_t size = 0;
    if (fseeko(in, 0, SEEK_END) == 0)
        size = ftello(in);
    rewind(in);
    Reply r;
    if (!sendOpen(ra, kFirmwareDvrPath, 'w') || !recvReply(ra, &r)) {
        fclose(in);
        return -1;
    }
    if (!vrk_ra_parse_open_reply(r.body, r.length, nullptr)) {
        vrk_ra_set_reason(ra, kReasonDvrFile, kFirmwareDvrPath);
        fclose(in);
        return -1;
    }
    const FileCmds &c = cmds(ra);
    std::vector<uint8_t> block(kFileBlock);
    // The last block is the first shorter one (empty when the size is a
    // multiple of the block); nothing is sent after it.
    bool lastSent = false;
    int inFlight = 0;
    auto sendBlock = [&]() -> bool {
        const size_t n = fread(block.data(), 1, block.size(), in);
        // Without this test a read error would look like the short last block and end the upload
        // as if the file were complete.
        if (ferror(in)) {
            vrk_ra_set_reason(ra, kReasonLocalFile, local_path, errno);
            return false;
        }
        lastSent = n < kFileBlock;
        if (sendCmd(ra, c.write, block.data(), uint32_t(n)) <= 0)
            return false;
        ++inFlight;
        return true;
    };
    int64_t total = 0;
    if (!sendBlock()) {
        fclose(in);
        return -1;
    }
    for (;;) {
        // The block sent before the loop keeps a second one in flight while the first is
        // acknowledged. For 70000 bytes inFlight is 1 after the first and second replies and 0
        // after the third.
        if ((!lastSent && !sendBlock()) || !recvReply(ra, &r)) {
            fclose(in);
            return -1;
        }
        --inFlight;
        const uint32_t count = vrk_ra_body_u32(r.body, r.length, 0, ra->big_endian != 0);
        total += count;
        if (size > 0 && progress && progress(context, percentOf(total, size)) < 0) {
            vrk_ra_set_reason(ra, kReasonProgress);
            fclose(in);
            closeRemote(ra, inFlight + 1);
            return -1;
        }
        // The acknowledged count ends the loop. It differs from a full block for the short last
        // one, for a block the DVR took only in part, and for a reply too short to hold a count,
        // which reads as 0.
        if (count != kFileBlock) {
            Reply last;
            const bool closed = closeRemote(ra, inFlight + 1, &last);
            fclose(in);
            // Since last holds the close's own answer, the DVR's verdict on the whole file decides
            // the result.
            return closed && vrk_ra_body_is_success(last.body, last.length) ? 0 : -1;
        }
    }
}

int vrk_ra_file_info(vrk_ra *ra, const char *dvr_path, uint32_t *crc, uint32_t *size)
{
    if (!usable(ra) || !dvr_path)
        return -1;
    const size_t length = strlen(dvr_path);
    if (length > kFileInfoPathMax) {
        // Cut, it would name another file.
        vrk_ra_set_reason(ra, kReasonFileInfo, dvr_path);
        return -1;
    }
    Reply r;
    if (sendCmd(ra, cmds(ra).info, dvr_path, uint32_t(length + 1)) <= 0 || !recvReply(ra, &r))
        return -1;
    const uint32_t c = vrk_ra_body_u32(r.body, r.length, 0, ra->big_endian != 0);
    const uint32_t s = vrk_ra_body_u32(r.body, r.length, 4, ra->big_endian != 0);
    // A reply too short for the second number also reads as 0 and is taken as no such file. *crc
    // and *size stay untouched on failure.
    if (s == 0) {
        vrk_ra_set_reason(ra, kReasonFileInfo, dvr_path);
        return -1;
    }
    if (crc)
        *crc = c;
    if (size)
        *size = s;
    return 0;
}

} // namespace qelint

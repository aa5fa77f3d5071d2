// The file transfer's replies over any bytes. The first byte picks the
// operation and the framing; the rest is what the DVR answers, read from a
// socket pair (at most 4 KiB, so the requests sent meanwhile always fit in
// the pair's buffer). Also the reply readers on the bytes alone.
#include <vrk_ra.h>
#include <vrk_ra_file.h>

#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_rec_scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

namespace {

std::string scratch(const char *name)
{
    return std::string(fuzzrec::scratchRoot()) + "/fuzz_dvrclient_file_replies." + std::to_string(getpid()) + name;
}

int cancelSometimes(void *context, int percent)
{
    if (percent < 0 || percent > 100)
        abort();
    return *static_cast<int *>(context) && percent > 40 ? -1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int which = data[0] & 3;
    const bool be = data[0] & 4;
    int cancel = (data[0] & 8) ? 1 : 0;
    ++data;
    --size;

    int64_t fileSize = 0;
    std::vector<uint8_t> copy(data, data + size);
    vrk_ra_parse_open_reply(copy.data(), copy.size(), &fileSize);
    vrk_ra_body_is_success(copy.data(), copy.size());
    vrk_ra_body_u32(copy.data(), copy.size(), 4, be);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    if (size && write(pair[1], data, size) != ssize_t(size))
        abort();
    shutdown(pair[1], SHUT_WR);
    vrk_ra *ra = vrk_ra_new(kConnSetup, 1);
    vrk_ra_adopt_socket(ra, pair[0]);
    ra->big_endian = be;
    ra->logged_in = 1;
    switch (which) {
    case 0: {
        const std::string out = scratch(".fetch");
        const int64_t got = vrk_ra_fetch_file(ra, "/dvr/a", out.c_str(), cancelSometimes, &cancel);
        if (got > int64_t(size))
            abort();
        unlink(out.c_str());
        break;
    }
    case 1: {
        std::vector<char> buffer(kFileMemBlock);
        const int got = vrk_ra_fetch_mem(ra, "/dvr/a", buffer.data());
        if (got > int(kFileMemBlock))
            abort();
        break;
    }
    case 2: {
        const std::string in = scratch(".put");
        if (FILE *f = fopen(in.c_str(), "wb")) {
            std::vector<char> image(40000, 'x');
            fwrite(image.data(), 1, image.size(), f);
            fclose(f);
        }
        vrk_ra_put_file(ra, in.c_str(), cancelSometimes, &cancel);
        unlink(in.c_str());
        break;
    }
    default: {
        uint32_t crc = 0, length = 0;
        vrk_ra_file_info(ra, "/dvr/a", &crc, &length);
        break;
    }
    }
    vrk_ra_close(ra);
    vrk_ra_delete(ra);
    close(pair[1]);
    return 0;
}

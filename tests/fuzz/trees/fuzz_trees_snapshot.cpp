// The snapshot reply reader over any bytes: the first byte picks how the
// rest is cut into pieces, and every cut must give what one piece gives.
#include <trees/snapshotreply.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    unsigned seed = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    CSnapshotReply whole;
    whole.feed(bytes, length);
    whole.finish();

    CSnapshotReply pieces;
    size_t at = 0;
    while (at < length) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = 1 + (seed >> 16) % 64;
        const size_t n = piece < length - at ? piece : length - at;
        pieces.feed(bytes + at, n);
        at += n;
    }
    pieces.finish();

    if (whole.state() != pieces.state() || whole.content() != pieces.content()
        || whole.challenges() != pieces.challenges())
        abort();
    if (whole.state() == CSnapshotReply::Complete
        && (whole.content().size() != whole.contentLength() || whole.contentLength() == 0
            || whole.contentLength() > CSnapshotReply::kMaxContentLength))
        abort();
    if (whole.state() != CSnapshotReply::Complete && !whole.content().empty())
        abort();
    return 0;
}

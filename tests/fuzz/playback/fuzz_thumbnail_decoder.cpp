// Input: one byte choosing the thumbnail kind (MJPEG, MPEG-4, H.264, HEVC
// or a kind no decoder has), two bytes of output width and height, then
// one compressed frame as a recorder sends it.
#include <playback/thumbnaildecoder.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    static const int kKinds[] = {8, 13, 28, 174, 27};
    const int kind = kKinds[data[0] % 5];
    // 0 keeps the decoded size; otherwise up to 255 x 255.
    const int width = data[1];
    const int height = data[2];
    // A decoder of each kind, opened at its first input and kept: reopening
    // one decoder whenever the kind changed took most of the time.
    static ThumbnailDecoder decoders[5];
    ThumbnailDecoder &decoder = decoders[data[0] % 5];
    if (decoder.kind() != kind && !decoder.reopen(kind)) {
        if (kind != 27)
            std::abort();
        return 0;
    }
    // Room for the decoded size of any frame the decoders accept here.
    static std::vector<std::uint8_t> out(std::size_t(4096) * 4096 * 4);
    const std::size_t capacity = width && height ? std::size_t(width) * height * 4 : out.size();
    int written = int(capacity);
    if (decoder.decode(data + 3, int(size - 3), width, height, out.data(), &written)
        && (written <= 0 || std::size_t(written) > capacity))
        std::abort();
    return 0;
}

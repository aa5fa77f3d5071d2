// Input: one byte choosing the codec (H.264, H.265, MPEG-4 Part 2), then a
// key frame's payload as a device would send it.
#include <media/nalunits.h>
#include <media/streamframe.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::uint32_t kCodecs[] = {STREAM_VIDEO_H264, STREAM_VIDEO_H265, STREAM_VIDEO_MPEG4};
    const std::uint32_t codec = kCodecs[data[0] % 3];
    const std::uint8_t *payload = data + 1;
    const std::size_t length = size - 1;

    for (const NalSpan &nal : SplitAnnexB(payload, length)) {
        if (nal.data < payload || nal.data + nal.size > payload + length || nal.size == 0)
            std::abort();
    }
    const std::vector<std::uint8_t> sets = ParameterSets(codec, payload, length);
    // Never more than the frame holds, plus a 4-byte start code per unit.
    if (sets.size() > 2 * length + 4)
        std::abort();
    return 0;
}

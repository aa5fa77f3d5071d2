/*
 * Splits a frame at its 00 00 01 start codes and gathers the decoder configuration from it. For
 * H.264 and H.265 the split units are filtered by type and joined again; for MPEG-4 the bytes
 * ahead of the first picture are taken whole. The split units point into the caller's buffer,
 * which must outlive them, whereas the gathered configuration is a copy.
 */
#include "nalunits.h"

#include "streamframe.h"

namespace {

// Position of the next 00 00 01 at or after from, or length.
std::size_t FindStartCode(const std::uint8_t *data, std::size_t length, std::size_t from)
{
    for (std::size_t i = from; i + 2 < length; ++i) {
        // A byte above 1 cannot belong to a start code, so together with the loop's increment the
        // search moves on three positions.
        if (data[i + 2] > 1) {
            i += 2;  // no start code can end inside these three bytes
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return length;
}

void AppendUnit(std::vector<std::uint8_t> &out, const NalSpan &nal)
{
    static const std::uint8_t kStartCode[4] = {0, 0, 0, 1};
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), nal.data, nal.data + nal.size);
}

std::vector<std::uint8_t> PickByType(const std::vector<NalSpan> &units, int (*typeOf)(const NalSpan &),
                                     std::initializer_list<int> required)
{
    std::vector<std::uint8_t> out;
    // The output follows the order of the required list, not of the stream: a PPS standing before
    // its SPS still comes out after it. Repeated units of one type are all kept.
    for (int type : required) {
        bool found = false;
        for (const NalSpan &nal : units) {
            if (typeOf(nal) == type) {
                AppendUnit(out, nal);
                found = true;
            }
        }
        if (!found)
            return {};
    }
    return out;
}

std::vector<std::uint8_t> Mpeg4Headers(const std::uint8_t *data, std::size_t length)
{
    bool haveVol = false;
    for (std::size_t at = FindStartCode(data, length, 0); at < length;
         at = FindStartCode(data, length, at + 3)) {
        // A start code that ends the data has no code byte to read.
        if (at + 3 >= length)
            break;
        const std::uint8_t code = data[at + 3];
        if (code >= 0x20 && code <= 0x2F)
            haveVol = true;
        // The first picture ends the search, so a layer header (0x20 to 0x2F) counts only when it
        // stands in front of it.
        if (code == kMpeg4VopStartCode)
            return haveVol ? std::vector<std::uint8_t>(data, data + at) : std::vector<std::uint8_t>();
    }
    return {};
}

} // namespace

std::vector<NalSpan> SplitAnnexB(const std::uint8_t *data, std::size_t length)
{
    std::vector<NalSpan> units;
    if (!data || length == 0)
        return units;
    std::size_t start = FindStartCode(data, length, 0);
    // For 00 00 00 01 65 the match is at 1 and lead drops to 0, so no leading unit is made.
    // Without any start code, the whole buffer minus trailing zeros becomes one unit.
    std::size_t lead = start;
    while (lead > 0 && data[lead - 1] == 0)
        --lead;  // the first byte of a 4-byte start code
    if (lead > 0)
        units.push_back({data, lead});
    while (start < length) {
        const std::size_t begin = start + 3;
        const std::size_t next = FindStartCode(data, length, begin);
        std::size_t end = next;
        // In 00 00 00 01 67 42 00 00 00 01 68 the first unit begins at 4 and the next match is at
        // 7; trimming the zero at 6 leaves 67 42. Units that shrink to nothing are dropped.
        while (end > begin && data[end - 1] == 0)
            --end;
        if (end > begin)
            units.push_back({data + begin, end - begin});
        start = next;
    }
    return units;
}

std::vector<std::uint8_t> ParameterSets(std::uint32_t codec, const std::uint8_t *data,
                                        std::size_t length)
{
    if (!data || length == 0)
        return {};
    switch (codec) {
    case STREAM_VIDEO_H264:
        return PickByType(SplitAnnexB(data, length), H264NalType, {kH264NalSps, kH264NalPps});
    case STREAM_VIDEO_H265:
        return PickByType(SplitAnnexB(data, length), H265NalType,
                          {kH265NalVps, kH265NalSps, kH265NalPps});
    case STREAM_VIDEO_MPEG4:
        return Mpeg4Headers(data, length);
    default:
        return {};
    }
}

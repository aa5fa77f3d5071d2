#include "qel_live_codec.h"

#if __has_include("vrk_codec.h")
#include "vrk_codec.h"
#define QEL_LIVE_HAS_CODEC 1
#endif

#ifdef QEL_LIVE_HAS_CODEC

#include <utility>
#include <vector>

namespace qelint {

namespace {

constexpr size_t kLivePadding = 4096;

// Parameter sets and slices of an Annex B frame (other units are passed
// over), each without its start code, header byte and emulation-prevention
// bytes, appended to rbsp; at most three.
int splitAnnexB(const uint8_t *p, size_t n, h264_nal_desc *descs, std::vector<uint8_t> *rbsp,
                std::vector<std::pair<size_t, size_t>> *spans)
{
    int count = 0;
    size_t i = 0;
    auto startAt = [&](size_t k) { return k + 3 <= n && p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1; };
    while (i < n && !startAt(i))
        ++i;
    while (i < n && count < 3) {
        i += 3;  // the start code
        if (i >= n)
            break;
        size_t end = i;
        while (end < n && !startAt(end))
            ++end;
        size_t last = end;
        while (last > i && p[last - 1] == 0 && end < n)
            --last;  // the zero of a four-byte start code
        const uint8_t header = p[i];
        const int type = header & 0x1F;
        if (type == 1 || type == 5 || type == 7 || type == 8) {
            const size_t first = rbsp->size();
            int zeros = 0;
            for (size_t k = i + 1; k < last; ++k) {
                if (zeros >= 2 && p[k] == 3) {
                    zeros = 0;
                    continue;
                }
                zeros = p[k] == 0 ? zeros + 1 : 0;
                rbsp->push_back(p[k]);
            }
            descs[count].nal_ref_idc = (header >> 5) & 3;
            descs[count].nal_unit_type = type;
            spans->push_back({first, rbsp->size() - first});
            ++count;
        }
        i = end;
    }
    return count;
}

} // namespace

vrk_codec *live_codec_new(int kind, int parameter)
{
    if (kind != 3 && kind != 256 && kind != 512 && kind != 1024)
        return nullptr;  // kinds 0, 2 and 4 have no decoder
    vrk_codec *codec = vrk_codec_new(uint32_t(kind));
    if (codec && parameter && kind >= 256)
        vrk_codec_set_param(codec, parameter);
    return codec;
}

void live_codec_delete(vrk_codec *codec)
{
    if (codec)
        vrk_codec_delete(codec);
}

int live_codec_decode_video(vrk_codec *codec, const uint8_t *frame, int32_t length, qel_picture *out)
{
    if (!codec || !frame || length <= 0)
        return -1;
    h264_nal_desc descs[3];
    // The decoder reads the payloads as one bit string in a window beyond
    // their end: they go one after the other into a zero-padded buffer.
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size_t(length) + kLivePadding);
    std::vector<std::pair<size_t, size_t>> spans;
    const int count = splitAnnexB(frame, size_t(length), descs, &rbsp, &spans);
    if (count <= 0)
        return -1;
    rbsp.resize(rbsp.size() + kLivePadding, 0);
    for (int i = 0; i < count; ++i) {
        descs[i].payload = rbsp.data() + spans[size_t(i)].first;
        descs[i].length = uint32_t(spans[size_t(i)].second);
    }
    if (vrk_codec_decode(count, descs, codec, 0) != 0)
        return -1;
    return vrk_codec_get_picture(codec, out);
}

int live_codec_decode_audio(vrk_codec *codec, const uint8_t *data, int32_t length, qel_audio *out)
{
    if (!codec || length <= 0 || vrk_codec_decode(length, data, codec, 0) != 0)
        return -1;
    return vrk_codec_get_audio(codec, out);
}

} // namespace qelint

#else

namespace qelint {


vrk_codec *live_codec_new(int, int) { return nullptr; }
void live_codec_delete(vrk_codec *) {}
int live_codec_decode_video(vrk_codec *, const uint8_t *, int32_t, qel_picture *) { return -1; }
int live_codec_decode_audio(vrk_codec *, const uint8_t *, int32_t, qel_audio *) { return -1; }

} // namespace qelint

#endif

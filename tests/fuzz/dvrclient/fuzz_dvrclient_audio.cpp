// The sound decoders and the codec object over any packets. The first byte
// picks the road: 0 G.711, 1 G.726, 2 IMA ADPCM, each straight to its
// decoder; 3, 4, 5 the same through codec objects; 6 H.264 through a codec
// object, the rest laid out as in fuzz_dvrclient_h264 (count byte, then per
// descriptor a type byte and a 16-bit length, then the payloads), bit 7 of
// the first byte setting no_weave. Decoders live across inputs, as a
// stream's do, and every sample and picture row handed back is read.
#include "codec_audio.h"
#include "dl_common.h"
#include "fuzz_nals.h"
#include "vrk_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

volatile int g_sink;

void readAudio(const qel_audio &a, int expectedBytes)
{
    if (a.valid != 1 || a.length != expectedBytes)
        abort();
    int sum = 0;
    for (int i = 0; i < a.length / 2; ++i)
        sum += a.samples[i];
    g_sink = sum;
}

void readPicture(const qel_picture &p)
{
    if (!p.valid)
        return;
    if (p.width <= 0 || p.height <= 0 || p.width > 704 || p.height > 576)
        abort();
    int sum = 0;
    for (int y = 0; y < p.height; ++y)
        sum += p.y[size_t(y) * size_t(p.y_stride) + size_t(p.width) - 1];
    for (int y = 0; y < p.height / 2; ++y)
        sum += p.u[size_t(y) * size_t(p.u_stride) + size_t(p.width / 2) - 1] +
               p.v[size_t(y) * size_t(p.v_stride) + size_t(p.width / 2) - 1];
    g_sink = sum;
}

int adpcmBytes(int n)
{
    int blocks = 0, m = 0;
    adpcm_split(n, &blocks, &m);
    return blocks * (2 * m - 7) * 2;
}

void h264(vrk_codec *codec, const uint8_t *data, size_t size, int noWeave)
{
    fuzzdvr::NalHeads heads;
    if (!fuzzdvr::readNalHeads(data, size, heads))
        return;
    const size_t rest = size - heads.payloadAt;
    std::vector<uint8_t> payload(data + heads.payloadAt, data + size);
    h264_nal_desc descs[3];
    fuzzdvr::cutNals(heads, payload.data(), rest, descs);
    const int r = vrk_codec_decode(heads.count, descs, codec, noWeave);
    qel_picture p;
    if (vrk_codec_get_picture(codec, &p) != 0)
        abort();
    if (r != 0) {
        const qel_picture zero{};
        if (memcmp(&p, &zero, sizeof p) != 0)
            abort();
        return;
    }
    readPicture(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The decoder's reports of damaged frames would only slow the run.
    static const bool ready = (dl_set_log_sink([](const char *) {}), qel_init() >= 0);
    static g711_dec *g711 = g711_new();
    static g726_dec *g726 = g726_new();
    static adpcm_dec *ima = adpcm_new();
    static vrk_codec *codecs[4] = {vrk_codec_new(kCodecG711), vrk_codec_new(kCodecG726), vrk_codec_new(kCodecAdpcm),
                                   vrk_codec_new(kCodecH264)};
    if (!ready || size < 1)
        return 0;
    const int kind = (data[0] & 0x7F) % 7;
    // The packet on the heap at its exact length, so a read past it is caught.
    const int n = int(size - 1);
    uint8_t *packet = static_cast<uint8_t *>(malloc(size_t(n ? n : 1)));
    memcpy(packet, data + 1, size_t(n));
    qel_audio a{};
    switch (kind) {
    case 0:
        if (g711_decode(g711, packet, n, &a) != 0)
            abort();
        readAudio(a, 2 * n);
        break;
    case 1:
        if (g726_decode(g726, packet, n, &a) != 0)
            abort();
        readAudio(a, 2 * (n * 8 / 3));
        break;
    case 2:
        if (adpcm_decode(ima, packet, n, &a) == 0)
            readAudio(a, adpcmBytes(n));
        break;
    case 3:
    case 4:
    case 5: {
        vrk_codec *c = codecs[kind - 3];
        qel_audio before;
        vrk_codec_get_audio(c, &before);
        if (vrk_codec_decode(n, packet, c, 0) == 0) {
            if (vrk_codec_get_audio(c, &a) != 0)
                abort();
            readAudio(a, kind == 3 ? 2 * n : kind == 4 ? 2 * (n * 8 / 3) : adpcmBytes(n));
        } else {
            if (kind != 5 || vrk_codec_get_audio(c, &a) != 0 || memcmp(&a, &before, sizeof a) != 0)
                abort();
        }
        break;
    }
    default:
        h264(codecs[3], packet, size_t(n), data[0] >> 7);
        break;
    }
    free(packet);
    return 0;
}

// G.711 u-law: one byte, one sample through a table built at creation.
#include "codec_audio.h"

#include "dl_common.h"

#include <cstdlib>
#include <new>

namespace qelint {

bool codec_grow(void **buf, int32_t *capacity, int64_t need, size_t elem)
{
    if (need <= *capacity)
        return true;
    // Dividing the limit avoids an overflow in the product. With 2-byte elements up to 1073741823
    // of them pass, so the size in bytes still fits an int32_t.
    if (need > INT32_MAX / int64_t(elem)) {
        *capacity = 0;
        return false;
    }
    // realloc keeps the old buffer on failure: the last record stays valid.
    void *grown = realloc(*buf, size_t(need) * elem);
    // Capacity 0 sends the next call with a positive need back to realloc, while *buf still owns
    // the old block.
    if (!grown) {
        *capacity = 0;
        return false;
    }
    *buf = grown;
    *capacity = int32_t(need);
    return true;
}

g711_dec *g711_new()
{
    return codec_new<g711_dec>(kG711Validity, [](g711_dec &d) {
        for (int i = 0; i < 256; ++i) {
            // The coded byte arrives inverted, and its set top bit means a positive sample. Byte
            // 0x80 gives u = 127 and t = 252 << 7 = 32256, so the sample is 32124; byte 0xFF gives
            // t = 132 and so 0.
            const int u = ~i & 0xFF;
            const int t = ((u & 15) * 8 + 132) << ((u >> 4) & 7);
            d.table[i] = int16_t((i & 0x80) ? t - 132 : 132 - t);
        }
    });
}

void g711_delete(g711_dec *dec) { codec_free(dec, kG711Validity); }

int g711_decode(g711_dec *dec, const uint8_t *in, int length, qel_audio *out)
{
    if (!codec_decode_ok(dec, kG711Validity, in, length, out))
        return -1;
    if (!codec_grow(reinterpret_cast<void **>(&dec->out), &dec->capacity, length, sizeof(int16_t)))
        return -1;
    for (int i = 0; i < length; ++i)
        dec->out[i] = dec->table[in[i]];
    out->valid = 1;
    out->sample_rate = dec->sample_rate;
    out->length = length * 2;
    out->samples = dec->out;
    return 0;
}

} // namespace qelint

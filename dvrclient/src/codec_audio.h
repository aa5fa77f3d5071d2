// The three sound decoders of the DVRs: G.711 u-law, G.726 at 24 kbit/s and
// IMA ADPCM, each to signed 16-bit mono PCM in a buffer of its own that grows
// to the largest need and is reused.
#pragma once

#include "dl_common.h"
#include "qel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qelint {

enum : int32_t { kG711Validity = 16920, kG726Validity = 124, kAdpcmValidity = 40 };

// Packets above this are refused: no DVR sends a second of sound this large.
constexpr int kAudioMaxInput = 1 << 22;

struct g711_dec {
    int16_t table[256];
    int32_t sample_rate;
    int16_t *out;
    int32_t capacity; // samples
    int32_t validity;
};

// The G.726 decoder's state, the standard's variables; dq[] and sr[] hold
// the standard's floating-point form (sign, 4-bit exponent, 6-bit mantissa),
// whose sign travels in the 16-bit word.
struct g726_state {
    int32_t yl;
    int16_t yu, dms, dml, ap;
    int16_t a[2], b[6], pk[2], dq[6], sr[2];
    int16_t td;
};

struct g726_dec {
    g726_state state;
    int16_t *out;
    int32_t capacity; // bytes
    int32_t validity;
};

struct adpcm_dec {
    int32_t sample_rate;
    int16_t *out;
    int32_t capacity; // samples
    int32_t validity;
};

// decode: (decoder, coded bytes, their length, record out) -> 0 or -1; on
// failure the record is left as it was.
g711_dec *g711_new();
void g711_delete(g711_dec *dec);
int g711_decode(g711_dec *dec, const uint8_t *in, int length, qel_audio *out);

g726_dec *g726_new();
void g726_delete(g726_dec *dec);
int g726_decode(g726_dec *dec, const uint8_t *in, int length, qel_audio *out);
void g726_reset(g726_state *state);
// One 3-bit code through the decoder: the reconstructed signal shifted left
// by 2 bits.
int16_t g726_decode_code(g726_state *state, int code);
// The two halves of it: the quantiser step size of the state, and one code
// decoded with a given step size.
int g726_step_size(const g726_state *state);
int16_t g726_decode_step(g726_state *state, int code, int y);

adpcm_dec *adpcm_new();
void adpcm_delete(adpcm_dec *dec);
int adpcm_decode(adpcm_dec *dec, const uint8_t *in, int length, qel_audio *out);
// One block of m bytes (4-byte header, then m - 4 bytes of codes) into
// 2m - 7 samples: their count, or -1 for a block under 4 bytes or a step
// index outside 0..88.
int adpcm_decode_block(const uint8_t *block, int m, int16_t *out);
// How a packet of n bytes splits: the block count and the block size.
void adpcm_split(int n, int *blocks, int *block_size);

// Grows *buf to hold need elements of elem bytes; on failure the capacity
// becomes 0, the buffer stays as it was and false is returned.
bool codec_grow(void **buf, int32_t *capacity, int64_t need, size_t elem);

// A new decoder, made ready by init(*dec) and given its validity word;
// nullptr when memory is short.
template <typename Dec, typename Init>
Dec *codec_new(int32_t validity, Init init)
{
    auto *dec = new (std::nothrow) Dec();
    if (!dec)
        return nullptr;
    init(*dec);
    dec->validity = validity;
    return dec;
}

// A decode's decoder, input and record: a decoder of this validity word, a
// record, and up to kAudioMaxInput bytes.
template <typename Dec>
bool codec_decode_ok(const Dec *dec, int32_t validity, const uint8_t *in, int length, const qel_audio *out)
{
    if (!dl_valid(dec, validity))
        return false;
    return out && length >= 0 && length <= kAudioMaxInput && (length == 0 || in);
}

// Frees a decoder and its buffer; a stale one is asserted and left.
template <typename Dec>
void codec_free(Dec *dec, int32_t validity)
{
    if (!dec)
        return;
    if (!dl_valid(dec, validity))
        return;
    dec->validity = 0;
    free(dec->out);
    delete dec;
}

} // namespace qelint

// IMA ADPCM in blocks: each block starts again from its 4-byte header, four
// bits per sample after it, low nibble first.
#include "codec_audio.h"

#include "dl_common.h"

#include <cstdlib>
#include <new>

namespace qelint {

namespace {

// The low three bits of a code pick the change, so the sign bit has no say in it. Magnitudes 0 to
// 3 move one entry down to a smaller step, 4 to 7 move two to eight entries up.
const int8_t kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

const int16_t kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

} // namespace

void adpcm_split(int n, int *blocks, int *block_size)
{
    // A packet of up to 104 bytes is one block. Above that the count is rounded down, so blocks
    // have at least 104 bytes: 300 bytes make 2 blocks of 150, and 313 make 3 of 104 with the last
    // byte left undecoded.
    if (n <= 104) {
        *blocks = 1;
        *block_size = n;
        return;
    }
    *blocks = n / 104;
    *block_size = n / *blocks;
}

int adpcm_decode_block(const uint8_t *block, int m, int16_t *out)
{
    if (!block || m < 4)
        return -1;
    int predictor = int16_t(uint16_t(block[0] | block[1] << 8));
    int index = int8_t(block[2]);
    if (index < 0 || index > 88)
        return -1;
    int n = 0;
    // The header's predictor is itself the first sample, which makes 1 + 2 * (m - 4) = 2m - 7
    // samples in all: 201 for a block of 104 bytes.
    out[n++] = int16_t(predictor);
    for (int i = 4; i < m; ++i) {
        for (int half = 0; half < 2; ++half) {
            const int c = half ? block[i] >> 4 : block[i] & 15;
            const int step = kStep[index];
            // The step is taken before the index moves, as each code is scaled by the state its
            // predecessors left. From index 0, code 7 gives (15 * 7) >> 3 = 13 and moves the index
            // to 8, so the next code uses step 16.
            const int diff = ((2 * (c & 7) + 1) * step) >> 3;
            predictor += (c & 8) ? -diff : diff;
            // The sum is kept in an int and clamped here, so a loud passage saturates instead of
            // wrapping when it is narrowed to 16 bits.
            if (predictor < -32768)
                predictor = -32768;
            else if (predictor > 32767)
                predictor = 32767;
            index += kIndexStep[c & 7];
            if (index < 0)
                index = 0;
            else if (index > 88)
                index = 88;
            out[n++] = int16_t(predictor);
        }
    }
    return n;
}

adpcm_dec *adpcm_new()
{
    return codec_new<adpcm_dec>(kAdpcmValidity, [](adpcm_dec &) {});
}

void adpcm_delete(adpcm_dec *dec) { codec_free(dec, kAdpcmValidity); }

int adpcm_decode(adpcm_dec *dec, const uint8_t *in, int length, qel_audio *out)
{
    if (!dl_valid(dec, kAdpcmValidity))
        return -1;
    if (!out || !in || length < 4 || length > kAudioMaxInput)
        return -1;
    int blocks = 0, m = 0;
    adpcm_split(length, &blocks, &m);
    // Every header is checked first, so a refused packet leaves the buffer
    // and the record as they were.
    for (int b = 0; b < blocks; ++b) {
        const int index = int8_t(in[b * m + 2]);
        if (index < 0 || index > 88)
            return -1;
    }
    // Must match the sample count of adpcm_decode_block, since it sizes the buffer and places each
    // block's output.
    const int perBlock = 2 * m - 7;
    if (!codec_grow(reinterpret_cast<void **>(&dec->out), &dec->capacity, int64_t(blocks) * perBlock,
                    sizeof(int16_t)))
        return -1;
    for (int b = 0; b < blocks; ++b)
        adpcm_decode_block(in + b * m, m, dec->out + b * perBlock);
    // The record borrows the decoder's buffer: the next decode overwrites or moves it, and
    // adpcm_delete frees it.
    out->valid = 1;
    out->sample_rate = dec->sample_rate;
    out->length = blocks * perBlock * 2;
    out->samples = dec->out;
    return 0;
}

} // namespace qelint

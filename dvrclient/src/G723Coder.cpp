// G.726 at 24 kbit/s: the standard's fixed-point decoder (quantiser scale
// adaptation, adaptive predictor, reconstruction) with its 3-bit tables.
// Codes arrive packed least significant bit first, eight codes in three
// bytes; the state carries over from packet to packet.
#include "codec_audio.h"

#include "dl_common.h"

#include <cstdlib>
#include <new>

namespace qelint {

namespace {

// Log magnitude of the reconstructed difference, scale factor multiplier
// and rate-of-change weight per code (the 24 kbit/s tables).
const int16_t kDqln[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
const int16_t kWi[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
const int16_t kFi[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

// Position of the highest set bit plus one, at most 15: the standard's
// magnitude to exponent step (values from 0 to 0x7FFF).
inline int exponentOf(int mag)
{
    if (mag <= 0)
        return 0;
    const int e = 32 - __builtin_clz(unsigned(mag));
    return e < 15 ? e : 15;
}

// FMULT: a predictor coefficient times a value in floating-point form.
// The product's shift, left by e - 19 (kept to 15 bits) or right by
// 19 - e, is one 64-bit shift pair; the sign is applied without a branch.
inline int fmult(int an, int srn)
{
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int q = exponentOf(anmag);
    const int anmant = anmag ? (anmag << 6) >> q : 32;
    const int e = q + ((srn >> 6) & 0xF);
    const int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    const int retval = int((uint64_t(wanmant) << e) >> 19) & 0x7FFF;
    const int sign = (an ^ srn) >> 31;
    return (retval ^ sign) - sign;
}

// The value in floating-point form: 4-bit exponent, 6-bit mantissa and,
// for negative values, the sign as -0x400.
int16_t toFloat(int value)
{
    if (value == 0)
        return 0x20;
    if (value > 0) {
        const int e = exponentOf(value);
        return int16_t((e << 6) + ((value << 6) >> e));
    }
    if (value > -32768) {
        const int mag = -value;
        const int e = exponentOf(mag);
        return int16_t((e << 6) + ((mag << 6) >> e) - 0x400);
    }
    return int16_t(0xFC20);
}

// Reconstructed difference in sign-magnitude form (sign in bit 15).
int16_t reconstruct(bool sign, int dqln, int y)
{
    const int dql = dqln + (y >> 2);
    if (dql < 0)
        return sign ? int16_t(-0x8000) : 0;
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    const int dq = (dqt << 7) >> (14 - dex);
    return int16_t(sign ? dq - 0x8000 : dq);
}

inline void update(g726_state &s, int y, int wi, int fi, int dq, int sr, int dqsez)
{
    const int pk0 = dqsez < 0 ? 1 : 0;
    const int mag = dq & 0x7FFF;

    // Tone and transition detector.
    const int ylint = s.yl >> 15;
    const int ylfrac = (s.yl >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = s.td != 0 && mag > dqthr;

    // Quantiser scale factor adaptation.
    int yu = y + ((wi - y) >> 5);
    if (yu < 544)
        yu = 544;
    else if (yu > 5120)
        yu = 5120;
    s.yu = int16_t(yu);
    s.yl += yu + ((-s.yl) >> 6);

    int a2p = 0;
    if (tr) {
        for (auto &a : s.a)
            a = 0;
        for (auto &b : s.b)
            b = 0;
    } else {
        const int pks1 = pk0 ^ s.pk[0];
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            const int fa1 = pks1 ? s.a[0] : -s.a[0];
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;
            if (pk0 ^ s.pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p -= 0x80;
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        s.a[1] = int16_t(a2p);

        int a1 = s.a[0] - (s.a[0] >> 8);
        if (dqsez != 0)
            a1 += pks1 == 0 ? 192 : -192;
        const int a1ul = 15360 - a2p;
        if (a1 < -a1ul)
            a1 = -a1ul;
        else if (a1 > a1ul)
            a1 = a1ul;
        s.a[0] = int16_t(a1);

        // Each zero moves 128 towards the sign agreement of the difference
        // and its own delayed difference (not at all for a zero difference).
        const int step = (dq & 0x7FFF) ? 128 : 0;
        for (int i = 0; i < 6; ++i) {
            const int differ = (int16_t(dq) ^ s.dq[i]) >> 31; // -1 or 0
            s.b[i] = int16_t(s.b[i] - (s.b[i] >> 8) + ((step ^ differ) - differ));
        }
    }

    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    if (mag == 0) {
        s.dq[0] = int16_t(int16_t(dq) >= 0 ? 0x20 : 0xFC20);
    } else {
        const int e = exponentOf(mag);
        const int f = (e << 6) + ((mag << 6) >> e);
        s.dq[0] = int16_t(int16_t(dq) >= 0 ? f : f - 0x400);
    }
    s.sr[1] = s.sr[0];
    s.sr[0] = toFloat(sr);
    s.pk[1] = s.pk[0];
    s.pk[0] = int16_t(pk0);

    if (tr)
        s.td = 0;
    else
        s.td = a2p < -11776 ? 1 : 0;

    // Adaptation speed control.
    s.dms = int16_t(s.dms + ((fi - s.dms) >> 5));
    s.dml = int16_t(s.dml + (((fi << 2) - s.dml) >> 7));
    if (tr)
        s.ap = 256;
    else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
        s.ap = int16_t(s.ap + ((0x200 - s.ap) >> 4));
    else
        s.ap = int16_t(s.ap + ((-s.ap) >> 4));
}

// MIX: the product of the difference and the speed control is truncated
// in sign-magnitude form, then added to the slow factor.
inline int stepSize(const g726_state *s)
{
    if (s->ap >= 256)
        return s->yu;
    int y = s->yl >> 6;
    const int dif = s->yu - y;
    const int al = s->ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

inline int16_t decodeStep(g726_state *s, int code, int y)
{
    const int i = code & 7;
    int sezi = 0;
    for (int k = 0; k < 6; ++k)
        sezi += fmult(s->b[k] >> 2, s->dq[k]);
    const int16_t sez = int16_t(int16_t(sezi) >> 1);
    const int16_t sei = int16_t(sezi + fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]));
    const int16_t se = int16_t(sei >> 1);
    const int16_t dq = reconstruct((i & 4) != 0, kDqln[i], y);
    const int16_t sr = int16_t(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
    const int16_t dqsez = int16_t(sr - se + sez);
    update(*s, y, kWi[i], kFi[i], dq, sr, dqsez);
    return int16_t(sr * 4);
}

} // namespace

void g726_reset(g726_state *s)
{
    *s = g726_state();
    s->yl = 34816;
    s->yu = 544;
    for (auto &v : s->sr)
        v = 32;
    for (auto &v : s->dq)
        v = 32;
}

int g726_step_size(const g726_state *s) { return stepSize(s); }
int16_t g726_decode_step(g726_state *s, int code, int y) { return decodeStep(s, code, y); }
int16_t g726_decode_code(g726_state *s, int code) { return decodeStep(s, code, stepSize(s)); }

g726_dec *g726_new()
{
    return codec_new<g726_dec>(kG726Validity, [](g726_dec &d) { g726_reset(&d.state); });
}

void g726_delete(g726_dec *dec) { codec_free(dec, kG726Validity); }

int g726_decode(g726_dec *dec, const uint8_t *in, int length, qel_audio *out)
{
    if (!codec_decode_ok(dec, kG726Validity, in, length, out))
        return -1;
    const int codes = int(int64_t(length) * 8 / 3);
    int32_t capBytes = dec->capacity;
    void *buf = dec->out;
    if (!codec_grow(&buf, &capBytes, int64_t(codes) * 2, 1)) {
        dec->capacity = 0;
        return -1;
    }
    dec->out = static_cast<int16_t *>(buf);
    dec->capacity = capBytes;
    // Codes lie least significant bit first in one continuous bit string.
    uint32_t acc = 0;
    int bits = 0, at = 0;
    for (int k = 0; k < codes; ++k) {
        if (bits < 3) {
            acc |= uint32_t(in[at++]) << bits;
            bits += 8;
        }
        dec->out[k] = decodeStep(&dec->state, int(acc & 7), stepSize(&dec->state));
        acc >>= 3;
        bits -= 3;
    }
    out->valid = 1;
    out->sample_rate = 0;
    out->length = codes * 2;
    out->samples = dec->out;
    return 0;
}

} // namespace qelint

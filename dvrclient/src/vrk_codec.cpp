// The codec object over the built-in H.264 decoder and the sound decoders.
#include "vrk_codec.h"

#include "codec_audio.h"
#include "dl_common.h"

#include <cstring>
#include <new>

namespace qelint {

namespace {

// Wraps one decoder per object behind a single set of calls: creation picks the decoder from the
// type, decoding leaves its result in the object, and the getters copy that result out. H.264 work
// takes the decoder's shared mutex, while creation and deletion also take the library's codec
// lock, and take it first. Pictures taller than 288 rows arrive as two fields, one above the
// other, and are interleaved into a second image unless the caller declines. A separate table
// supplies parameter sets for streams that carry none.
struct BuiltInHeader {
    int widthMbs, heightMbs;
    int length;
    uint8_t bytes[22];
};

// Sequence and picture parameter sets of the DVRs' six frame sizes.
const BuiltInHeader kHeaders[6] = {
    {44, 15, 21, {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x83, 0xf2, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
    {22, 15, 21, {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x0b, 0x0f, 0xc8, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
    {44, 30, 22,
     {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0xec, 0x80, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
    {44, 18, 22,
     {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0x2c, 0x80, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
    {22, 18, 21, {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x0b, 0x04, 0xb2, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
    {44, 36, 22,
     {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x80, 0x93, 0x20, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}},
};

bool isAudio(uint32_t type) { return type == kCodecG711 || type == kCodecG726 || type == kCodecAdpcm; }
// Wider than what can be decoded: 1, 2 and 4 pass this test, so vrk_codec_new refuses them without
// an assertion, whereas an unknown type such as 5 asserts.
bool isVideo(uint32_t type) { return type >= 1 && type <= 4; }

// A null codec is refused quietly; only a stale one is asserted.
bool checked(const vrk_codec *codec) { return codec && dl_valid(codec, kCodecValidity); }

// Handles the sound decoders. H.264 would fall to the default and just lose its pointer, so
// vrk_codec_delete closes that one itself, under the decoder mutex.
void deleteDecoder(vrk_codec *codec)
{
    switch (codec->type) {
    case kCodecG711:
        g711_delete(static_cast<g711_dec *>(codec->decoder));
        break;
    case kCodecG726:
        g726_delete(static_cast<g726_dec *>(codec->decoder));
        break;
    case kCodecAdpcm:
        adpcm_delete(static_cast<adpcm_dec *>(codec->decoder));
        break;
    default:
        break;
    }
    codec->decoder = nullptr;
}

// The picture handed out shows these planes (the decoder's or the woven copy).
void takePlanes(qel_picture &p, const h264_img &img)
{
    // Pointers are copied, not pixels, so the record is good only as long as the image behind it
    // is left alone.
    p.y_stride = img.y_stride;
    p.u_stride = img.u_stride;
    p.v_stride = img.v_stride;
    p.y = img.y;
    p.u = img.u;
    p.v = img.v;
}

// Rows of one plane: the first field's rows from the upper half, the
// second's from the lower half, interleaved.
void weavePlane(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int fieldRows)
{
    // The shorter stride bounds the copy, so neither the source row is overread nor the
    // destination row overrun.
    const int n = srcStride < dstStride ? srcStride : dstStride;
    for (int i = 0; i < fieldRows; ++i) {
        // With 240 rows per field, source rows 0 and 240 become rows 0 and 1, then 1 and 241
        // become rows 2 and 3.
        memcpy(dst + size_t(2 * i) * dstStride, src + size_t(i) * srcStride, size_t(n));
        memcpy(dst + size_t(2 * i + 1) * dstStride, src + size_t(fieldRows + i) * srcStride, size_t(n));
    }
}

int decodeH264(vrk_codec *codec, int count, const h264_nal_desc *descs, int no_weave)
{
    if (count < 1 || count > 3 || !descs) {
        DL_ASSERT();
        return -1;
    }
    h264_img decoded;
    int r;
    {
        std::lock_guard<std::mutex> lock(h264_dec_mutex());
        // The call below gets the address of picture_a and may change it, so the image passed in
        // is remembered here and its description copied before the mutex is let go.
        h264_img *picture = codec->picture_a;
        r = h264_dec_frame(static_cast<h264_dec *>(codec->decoder), &codec->picture_a, descs, count);
        decoded = *picture;
    }
    qel_picture &p = codec->last_picture;
    if (r != 0) {
        // A failed decode resets the record, so the getter no longer hands out the previous
        // picture.
        p = qel_picture();
        return r;
    }
    ++codec->picture_count;
    p.valid = 1;
    p.width = decoded.width;
    p.height = decoded.height;
    // A 44 by 18 macroblock picture is 288 rows high and goes out straight from the decoder's
    // planes; one of 44 by 30 is 480 rows high and is woven.
    if (decoded.height <= 288 || no_weave) {
        takePlanes(p, decoded);
        return 0;
    }
    if (!codec->picture_b) {
        std::lock_guard<std::mutex> lock(h264_dec_mutex());
        // Made once and reused for later tall pictures, so each weave overwrites the one before.
        // It is freed with the codec.
        codec->picture_b = h264_Alloc_Img();
    }
    h264_img *b = codec->picture_b;
    if (!b) {
        p = qel_picture();
        return -1;
    }
    // Each field has half the rows. Chroma has half the height of luma, hence a quarter: 480 rows
    // give 240 luma and 120 chroma rows per field.
    weavePlane(decoded.y, decoded.y_stride, b->y, b->y_stride, decoded.height / 2);
    weavePlane(decoded.u, decoded.u_stride, b->u, b->u_stride, decoded.height / 4);
    weavePlane(decoded.v, decoded.v_stride, b->v, b->v_stride, decoded.height / 4);
    takePlanes(p, *b);
    return 0;
}

} // namespace

vrk_codec *vrk_codec_new(uint32_t type)
{
    if (!isVideo(type) && !isAudio(type)) {
        DL_ASSERT();
        return nullptr;
    }
    if (!qel_library_ready())
        return nullptr;
    dl_codec_lock();
    // The parentheses zero the object, so picture_b starts out null and param at 0.
    auto *codec = new (std::nothrow) vrk_codec();
    if (!codec) {
        dl_log("[codec] vrk_codec_new failed vrk = %d \n", 0);
        dl_codec_unlock();
        return nullptr;
    }
    codec->type = type;
    bool ok = false;
    switch (type) {
    case kCodecH264: {
        std::lock_guard<std::mutex> lock(h264_dec_mutex());
        h264_dec *dec = h264_Dec_Open();
        if (!dec) {
            dl_log("[codec] vrk_codec_new failed h264_Dec_Open \n");
            break;
        }
        codec->picture_a = h264_Alloc_Img();
        if (!codec->picture_a) {
            dl_log("[codec] vrk_codec_new failed h264_Alloc_Img \n");
            // The decoder is not yet stored in the codec, and the cleanup below frees just the
            // object, so it has to be closed here.
            h264_dec_close(dec);
            break;
        }
        codec->decoder = dec;
        ok = true;
        break;
    }
    case kCodecG711:
        codec->decoder = g711_new();
        ok = codec->decoder != nullptr;
        break;
    case kCodecG726:
        codec->decoder = g726_new();
        ok = codec->decoder != nullptr;
        break;
    case kCodecAdpcm:
        codec->decoder = adpcm_new();
        ok = codec->decoder != nullptr;
        break;
    default: // 1, 2, 4: no decoder of ours
        break;
    }
    if (!ok) {
        delete codec;
        dl_codec_unlock();
        return nullptr;
    }
    codec->validity = kCodecValidity;
    dl_log("[codec] vrk_codec_new success \n");
    dl_codec_unlock();
    return codec;
}

void vrk_codec_delete(vrk_codec *codec)
{
    // Library readiness is not required, so codecs can still be deleted after qel_exit.
    if (!checked(codec))
        return;
    dl_codec_lock();
    if (codec->type == kCodecH264) {
        std::lock_guard<std::mutex> lock(h264_dec_mutex());
        h264_free_img(codec->picture_a);
        h264_free_img(codec->picture_b);
        h264_dec_close(static_cast<h264_dec *>(codec->decoder));
        codec->decoder = nullptr;
    } else {
        deleteDecoder(codec);
    }
    codec->validity = 0;
    delete codec;
    dl_log("[codec] codec deleted \n");
    dl_codec_unlock();
}

int vrk_codec_set_param(vrk_codec *codec, int value)
{
    if (!checked(codec) || !isAudio(codec->type))
        return -1;
    // This is the rate that decoding reports for all three formats. The G.711 and ADPCM decoders
    // keep a copy of their own as well.
    codec->param = value;
    if (codec->type == kCodecG711)
        static_cast<g711_dec *>(codec->decoder)->sample_rate = value;
    else if (codec->type == kCodecAdpcm)
        static_cast<adpcm_dec *>(codec->decoder)->sample_rate = value;
    return 0;
}

int vrk_codec_decode(int count_or_length, const void *data, vrk_codec *codec, int no_weave)
{
    if (!qel_library_ready() || !checked(codec))
        return -1;
    const auto *bytes = static_cast<const uint8_t *>(data);
    // Decoding fills a copy, so a failure leaves the last good sound record in place, unlike
    // video, where the record is reset.
    qel_audio a = codec->last_audio;
    int r;
    switch (codec->type) {
    case kCodecH264:
        return decodeH264(codec, count_or_length, static_cast<const h264_nal_desc *>(data), no_weave);
    case kCodecG711:
        r = g711_decode(static_cast<g711_dec *>(codec->decoder), bytes, count_or_length, &a);
        break;
    case kCodecG726:
        r = g726_decode(static_cast<g726_dec *>(codec->decoder), bytes, count_or_length, &a);
        break;
    case kCodecAdpcm:
        r = adpcm_decode(static_cast<adpcm_dec *>(codec->decoder), bytes, count_or_length, &a);
        break;
    default:
        return -1;
    }
    if (r != 0)
        return -1;
    // Replaces whatever rate the decoder filled in. Until vrk_codec_set_param is called this is 0.
    a.sample_rate = codec->param;
    codec->last_audio = a;
    return 0;
}

// Success means that the record was copied, not that it holds a picture; callers have to look at
// its valid field.
int vrk_codec_get_picture(const vrk_codec *codec, qel_picture *out)
{
    if (!qel_library_ready() || !checked(codec) || !isVideo(codec->type) || !out)
        return -1;
    *out = codec->last_picture;
    return 0;
}

int vrk_codec_get_audio(const vrk_codec *codec, qel_audio *out)
{
    if (!checked(codec) || !isAudio(codec->type) || !out)
        return -1;
    *out = codec->last_audio;
    return 0;
}

// Both dimensions must match exactly. For 44 by 30 the caller gets 22 bytes of static data, which
// must not be freed. Either output may be null when it is not wanted.
int vrk_codec_get_header(int width_mbs, int height_mbs, const uint8_t **header, int *length)
{
    for (const auto &h : kHeaders)
        if (h.widthMbs == width_mbs && h.heightMbs == height_mbs) {
            if (header)
                *header = h.bytes;
            if (length)
                *length = h.length;
            return 0;
        }
    return -1;
}

} // namespace qelint

#include "qel_live_codec.h"

#if __has_include("vrk_codec.h")
#include "vrk_codec.h"
#define QEL_LIVE_HAS_CODEC 1
#endif

#ifdef QEL_LIVE_HAS_CODEC

vrk_codec *live_codec_new(int kind, int parameter)
{
    vrk_codec *codec = vrk_codec_new(kind);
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
    (void)codec;
    (void)frame;
    (void)length;
    (void)out;
    return -1;
}

int live_codec_decode_audio(vrk_codec *codec, const uint8_t *data, int32_t length, qel_audio *out)
{
    if (!codec || length <= 0 || vrk_codec_decode(length, data, codec, 0) != 0)
        return -1;
    return vrk_codec_get_audio(codec, out);
}

#else

vrk_codec *live_codec_new(int, int) { return nullptr; }
void live_codec_delete(vrk_codec *) {}
int live_codec_decode_video(vrk_codec *, const uint8_t *, int32_t, qel_picture *) { return -1; }
int live_codec_decode_audio(vrk_codec *, const uint8_t *, int32_t, qel_audio *) { return -1; }

#endif

// The codec object: every stream of the library decodes through one, H.264
// video to qel_picture records (the fields of tall pictures woven) and the
// three sound formats to qel_audio records.
#pragma once

#include "h264/h264dec.h"
#include "qel.h"

#include <cstdint>

namespace qelint {

enum : uint32_t {
    kCodecH264 = 3,
    kCodecG711 = 256,
    kCodecG726 = 512,
    kCodecAdpcm = 1024,
};
enum : int32_t { kCodecValidity = 148 };

struct vrk_codec {
    uint32_t type;
    void *decoder;
    int32_t picture_count;
    qel_picture last_picture;
    h264_img *picture_a;
    h264_img *picture_b; // woven fields, made on first need
    qel_audio last_audio;
    int32_t param;       // sample rate in Hz
    int32_t validity;
};

// True between qel_init and qel_exit.
bool qel_library_ready();

vrk_codec *vrk_codec_new(uint32_t type);
void vrk_codec_delete(vrk_codec *codec);
// Sound codecs only: the sample rate every later qel_audio reports.
int vrk_codec_set_param(vrk_codec *codec, int value);
// H.264: count descriptors (1..3) at data (h264_nal_desc[]); sound: length
// bytes at data. no_weave matters for H.264 only. 0, or negative.
int vrk_codec_decode(int count_or_length, const void *data, vrk_codec *codec, int no_weave);
int vrk_codec_get_picture(const vrk_codec *codec, qel_picture *out);
int vrk_codec_get_audio(const vrk_codec *codec, qel_audio *out);
// The built-in parameter sets for a frame size in macroblocks, for DVR
// frames that carry none: 0 and the constant bytes, or -1.
int vrk_codec_get_header(int width_mbs, int height_mbs, const uint8_t **header, int *length);

} // namespace qelint

// The live session's use of the codec object: made with its parameter,
// fed a video frame as the DVR sent it (Annex B) or an audio packet, read
// back as a picture or PCM. Without the codec object in the build every
// creation fails, which the channel workers treat as a kind without codec.
#pragma once

#include "qel.h"

#include <cstdint>

namespace qelint {

struct vrk_codec;

// A codec of the kind (3 H.264; 256, 512, 1024 audio) with its parameter
// (audio: the sample rate; 0 leaves it unset); nullptr when none can be made.
vrk_codec *live_codec_new(int kind, int parameter);
void live_codec_delete(vrk_codec *codec);
// 0 and the picture, or negative. The frame's NAL units are handed over
// one after the other without start codes and header bytes.
int live_codec_decode_video(vrk_codec *codec, const uint8_t *frame, int32_t length, qel_picture *out);
// 0 and the PCM, or negative.
int live_codec_decode_audio(vrk_codec *codec, const uint8_t *data, int32_t length, qel_audio *out);

} // namespace qelint

// One camera's frames and sound recorded as an AVI file with a fixed frame
// rate: each frame in the slot its time gives, empty video chunks for the
// slots between, a text stamp for every new second and the sound second by
// second as 16-bit PCM, gaps filled with the last sample.
#pragma once

#include "avie.h"
#include "vrk_codec.h"

#include <cstdint>

namespace qelint {

// Audio kinds of the DVRs.
enum : uint32_t {
    kRecAudioAdpcm = 0x80000000u,
    kRecAudioG711 = 0x08000000u,
    kRecAudioG726 = 0x20000000u,
    kRecAudioPcm8 = 0x02000000u,
    kRecAudioPcm16 = 0x04000000u,
};

// Embedded in its owner's record; the owner sets the channel, the name and
// the date. A frame's slot is its second of the day times fps plus its place
// within the second.
struct qel_rec_channel {
    int32_t channel;
    char path[256];
    char name[256]; // UTF-8, written into the stamps
    avie *avi;      // null when closed
    int32_t width, height;
    int32_t fps;
    int32_t video_kind;
    uint32_t audio_kind;
    int32_t sample_rate;
    int32_t last_slot;
    int32_t last_stamp_second;
    int32_t last_audio_second;
    int32_t frames_written;
    int32_t audio_chunks;
    int32_t year, month, day;
    double bytes_written;
    vrk_codec *codec;
    int16_t *pcm;
    int32_t pcm_size; // bytes
    int16_t last_sample;
};

// A live frame further than this from the last one, either way, is a jump
// of the DVR's clock: its owner ends the file there and begins a new one,
// rather than have it take empty chunks (or sound) for the whole gap.
constexpr int kRecJumpSeconds = 5;

// The sound the recorders take: the DVRs' codecs run at 8 kHz (G.711 streams
// at 6032 Hz), PCM at most 48 kHz. A rate beyond is refused rather than
// sizing a buffer by it.
constexpr int32_t kRecMaxSampleRate = 48000;
inline bool qel_rec_rate_ok(int32_t rate) { return rate > 0 && rate <= kRecMaxSampleRate; }

// Names the file for the recorder's date and a second of the day in folder:
// "ch01_20261219100000.avi", or with "_0", "_1" ... before ".avi" while a
// file of that name exists. 0, or -1 (the path left empty) when the name
// does not fit 255 characters.
int qel_rec_channel_name(const char *folder, int second_of_day, qel_rec_channel *rec, int channel);
// Opens the AVI at path: 0 or -1 (also for a sample rate above
// kRecMaxSampleRate; 0 or less: no sound).
int qel_rec_channel_open(int height, qel_rec_channel *rec, const char *path, int video_kind, int width, int fps,
                         uint32_t audio_kind, int sample_rate);
// Whether a frame of this slot would jump the DVR's clock (an open file
// with frames only).
bool qel_rec_channel_jumps(const qel_rec_channel *rec, int slot);
int qel_rec_channel_write_video(qel_rec_channel *rec, const void *data, int length, int key, int slot);
// One second of sound (data may be null: the gap before it filled only).
int qel_rec_channel_write_audio(qel_rec_channel *rec, const void *data, int length, int second);
int qel_rec_channel_close(qel_rec_channel *rec);

} // namespace qelint

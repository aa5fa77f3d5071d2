// The channel AVI recorder over the AVI writer and the codec object.
#include "qel_rec_channel.h"

#include "dl_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qelint {

namespace {

// Names tried with a counter before the recorder gives up.
constexpr int kNameTries = 10000;

// snprintf returns the length the whole text needs, without its terminator, so a result equal to
// size already means the text was cut.
bool fits(int n, size_t size) { return n >= 0 && size_t(n) < size; }

} // namespace

// Builds the path from the record's date and the second of the day, then adds a counter while that
// file exists. Channel 0 at second 3661 gives ch01_, the date and 010101; if that is taken, the
// suffix _0 comes next, then _1.
int qel_rec_channel_name(const char *folder, int second, qel_rec_channel *rec, int channel)
{
    if (!rec)
        return -1;
    // Cleared before the other checks, so a failed call leaves an empty path and not the one from
    // the last recording.
    rec->path[0] = 0;
    if (!folder)
        return -1;
    char time[32];
    snprintf(time, sizeof time, "%04d%02d%02d%02d%02d%02d", rec->year, rec->month, rec->day, second / 3600,
             second / 60 % 60, second % 60);
    char name[256];
    if (!fits(snprintf(name, sizeof name, "%s/ch%02d_%s.avi", folder, channel + 1, time), sizeof name))
        return -1;
    for (int counter = 0; access(name, F_OK) == 0; ++counter) {
        if (counter == kNameTries ||
            !fits(snprintf(name, sizeof name, "%s/ch%02d_%s_%d.avi", folder, channel + 1, time, counter), sizeof name))
            return -1;
    }
    memcpy(rec->path, name, strlen(name) + 1);
    return 0;
}

int qel_rec_channel_open(int height, qel_rec_channel *rec, const char *path, int video_kind, int width, int fps,
                         uint32_t audio_kind, int sample_rate)
{
    // Refused arguments return before the close below, so a recording already under way stays
    // open.
    if (!rec || !path || width <= 0 || height <= 0 || fps < 1 || fps > 60 || sample_rate > kRecMaxSampleRate)
        return -1;
    // The close reads avi, pcm and codec, so the record must be initialised before its first open.
    qel_rec_channel_close(rec);
    // Set again only once the format is accepted; a later failure here leaves avi open with fps 0
    // until the next close or open.
    rec->fps = 0;
    rec->avi = avie_open(path);
    if (!rec->avi)
        return -1;
    if (video_kind != 1 && video_kind != 2)
        return -1;
    const int rate = sample_rate > 0 ? sample_rate : 0;
    if (avie_set_format(rec->avi, width, height, double(fps), "H264", rate, uint16_t(2 * rate)) != 0)
        return -1;
    rec->width = width;
    rec->height = height;
    rec->fps = fps;
    rec->video_kind = video_kind;
    rec->audio_kind = audio_kind;
    rec->sample_rate = rate;
    rec->bytes_written = 0;
    // -1 marks a file without frames; the first video write then sets the starting slot and
    // seconds.
    rec->last_slot = -1;
    rec->frames_written = 0;
    rec->audio_chunks = 0;
    rec->last_sample = 0;
    uint32_t codecType = 0;
    if (audio_kind == kRecAudioAdpcm)
        codecType = kCodecAdpcm;
    else if (audio_kind == kRecAudioG711)
        codecType = kCodecG711;
    else if (audio_kind == kRecAudioG726)
        codecType = kCodecG726;
    rec->codec = codecType ? vrk_codec_new(codecType) : nullptr;
    // Two seconds of 16-bit mono; none without a sound stream.
    if (rate > 0) {
        rec->pcm = static_cast<int16_t *>(calloc(size_t(rate), 4));
        // A failed allocation does not fail the open: video is still written, while the audio
        // writer refuses its calls because pcm is null.
        rec->pcm_size = rec->pcm ? 4 * rate : 0;
    }
    return 0;
}

// Tells whether slot lies more than kRecJumpSeconds from the last frame, forwards or backwards;
// exactly that distance is no jump. The 64-bit gap cannot overflow.
bool qel_rec_channel_jumps(const qel_rec_channel *rec, int slot)
{
    if (!rec || !rec->avi || rec->fps < 1 || rec->last_slot < 0)
        return false;
    const int64_t gap = int64_t(slot) - int64_t(rec->last_slot);
    return gap > int64_t(kRecJumpSeconds) * rec->fps || gap < -int64_t(kRecJumpSeconds) * rec->fps;
}

// A slot is a frame's number counted from midnight at fps per second, so slot / fps is the second
// of the day. Slots skipped since the last frame get empty chunks, which keeps later frames at
// their right time.
int qel_rec_channel_write_video(qel_rec_channel *rec, const void *data, int length, int key, int slot)
{
    // fps stays 0 when the open failed after the file was made.
    if (!rec || !rec->avi || slot < 0 || rec->fps < 1)
        return -1;
    const int fps = rec->fps;
    // With 25 fps and a first slot of 260, last_slot becomes 249 and both seconds 9: slots 250 to
    // 259 are filled and second 10 gets its stamp.
    if (rec->last_slot == -1) {
        // The file starts at the beginning of the frame's second.
        rec->last_slot = fps * (slot / fps) - 1;
        rec->last_stamp_second = slot / fps - 1;
        rec->last_audio_second = slot / fps - 1;
    }
    for (int s = rec->last_slot + 1; s < slot; ++s)
        if (avie_write_chunk(rec->avi, nullptr, 0, kAviVideo) != 0)
            return -1;
    if (avie_write_chunk(rec->avi, data, length, key ? kAviKeyVideo : kAviVideo) != 0)
        return -1;
    rec->last_slot = slot;
    rec->bytes_written += length;
    ++rec->frames_written;
    const int second = slot / fps;
    if (second != rec->last_stamp_second) {
        // Seconds passed over without a frame get their own stamp too.
        for (int s = rec->last_stamp_second + 1; s <= second; ++s) {
            char text[300];
            const int n = snprintf(text, sizeof text, "[%s] %04d/%02d/%02d %02d:%02d:%02d", rec->name, rec->year,
                                   rec->month, rec->day, s / 3600, s / 60 % 60, s % 60);
            // snprintf reports the uncut length, so a long name is held to the 299 characters
            // stored; the chunk adds the terminator.
            const int len = n < int(sizeof text) ? n : int(sizeof text) - 1;
            if (avie_write_chunk(rec->avi, text, len + 1, kAviText) != 0)
                return -1;
            rec->bytes_written += len + 1;
        }
        rec->last_stamp_second = second;
    }
    return 0;
}

// Needs an earlier video frame, which sets last_audio_second. Whole seconds missing before this
// one are filled with the last sample held: after 9, a call for 12 fills 10 and 11 first.
int qel_rec_channel_write_audio(qel_rec_channel *rec, const void *data, int length, int second)
{
    if (!rec || !rec->avi || rec->last_slot < 0 || !rec->pcm)
        return -1;
    const int rate = rec->sample_rate;
    bool filled = false;
    for (int s = rec->last_audio_second + 1; s < second; ++s) {
        if (!filled) {
            for (int i = 0; i < rate; ++i)
                rec->pcm[i] = rec->last_sample;
            filled = true;
        }
        if (avie_write_chunk(rec->avi, rec->pcm, 2 * rate, kAviAudio) != 0)
            return -1;
        rec->bytes_written += 2 * rate;
    }
    // Null data asks for the filling alone, as the close does.
    if (!data)
        return 0;
    const int16_t *pcm = nullptr;
    int bytes = 0;
    if (rec->codec) {
        if (vrk_codec_decode(length, data, rec->codec, 0) != 0)
            return -1;
        qel_audio a;
        if (vrk_codec_get_audio(rec->codec, &a) != 0)
            return -1;
        pcm = a.samples;
        bytes = a.length;
    } else if (rec->audio_kind == kRecAudioPcm8) {
        // Each input byte becomes two in pcm, hence half its size as the limit.
        const int n = length < rec->pcm_size / 2 ? length : rec->pcm_size / 2;
        const auto *in = static_cast<const int8_t *>(data);
        // Signed 8-bit scaled to 16-bit: 100 becomes 25600, -128 becomes -32768.
        for (int i = 0; i < n; ++i)
            rec->pcm[i] = int16_t(in[i] * 256);
        pcm = rec->pcm;
        bytes = 2 * (n > 0 ? n : 0);
    } else if (rec->audio_kind == kRecAudioPcm16) {
        int n = length < rec->pcm_size ? length : rec->pcm_size;
        // Drops an odd last byte, so 641 becomes 640 and no sample is split.
        n = n > 0 ? n & ~1 : 0;
        memcpy(rec->pcm, data, size_t(n));
        pcm = rec->pcm;
        bytes = n;
    } else {
        return 0;
    }
    // Kept for filling a later gap; an empty chunk leaves the former value.
    if (bytes >= 2)
        rec->last_sample = pcm[bytes / 2 - 1];
    if (avie_write_chunk(rec->avi, pcm, bytes, kAviAudio) != 0)
        return -1;
    ++rec->audio_chunks;
    rec->last_audio_second = second;
    rec->bytes_written += bytes;
    return 0;
}

int qel_rec_channel_close(qel_rec_channel *rec)
{
    if (!rec)
        return 0;
    // The filling needs both the open file and pcm, so it comes before either is released. At 25
    // fps a last slot of 274 asks for second 11, which fills up to and including 10.
    if (rec->avi) {
        // A track without sound still lasts as long as the video.
        if (rec->audio_chunks == 0 && rec->fps != 0 && rec->last_slot >= 0)
            qel_rec_channel_write_audio(rec, nullptr, 0, rec->last_slot / rec->fps + 1);
        avie_close(rec->avi);
        rec->avi = nullptr;
    }
    free(rec->pcm);
    rec->pcm = nullptr;
    rec->pcm_size = 0;
    if (rec->codec) {
        vrk_codec_delete(rec->codec);
        rec->codec = nullptr;
    }
    return 0;
}

} // namespace qelint

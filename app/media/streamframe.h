// The frame record every recording path hands to the file writers: clip
// exports, MP4 exports and emergency recordings. The producer zero-fills it,
// then sets the fields; the payload stays the producer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

enum STREAM_MEDIA_TYPE : std::uint32_t {
    STREAM_MEDIA_VIDEO = 1,
    STREAM_MEDIA_AUDIO = 2,
    // Only the native exporter receives it; it carries no payload.
    STREAM_MEDIA_END = 10,
};

// Codec codes of the frame record. Video and audio share the value 80.
enum STREAM_CODEC : std::uint32_t {
    STREAM_CODEC_NONE = 0,
    STREAM_VIDEO_JPEG = 80,
    STREAM_VIDEO_MPEG4 = 96,
    STREAM_VIDEO_H264 = 112,
    STREAM_VIDEO_H265 = 128,
    STREAM_AUDIO_G711A = 80,
    STREAM_AUDIO_G711U = 81,
    STREAM_AUDIO_G726 = 82,
    STREAM_AUDIO_AAC = 83,
};

struct STREAM_FRAME
{
    std::uint8_t reserved0[64];
    std::uint32_t mediaType;
    std::uint32_t reserved1;
    std::int32_t channel;  // the channel record's device_channel, from 0
    // UTC calendar reading of time.
    std::uint16_t year;
    std::uint16_t month;      // 1 to 12
    std::uint16_t dayOfWeek;  // 1 Monday to 7 Sunday
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint32_t time;          // seconds since 1970-01-01 UTC
    std::uint32_t milliseconds;  // 0 to 999
    std::uint32_t reserved2;
    std::uint32_t codec;
    // Video in Annex B byte-stream form, with start codes.
    const std::uint8_t *payload;
    std::uint32_t length;
    // An audio frame keeps its bit rate where a video frame keeps its key
    // flag: test the media type before reading either.
    union {
        struct {
            std::uint8_t keyFrame;   // 1 for a key frame
            std::uint8_t noDisplay;  // read by no writer
        } video;
        std::uint32_t bitRate;  // audio, bit/s
    } media;
    std::uint32_t sampleRate;  // audio, Hz
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t reserved3[6];
    std::uint8_t wakeRequest;  // 1 asks the native exporter to write at once
    std::uint8_t reserved4;
};

static_assert(offsetof(STREAM_FRAME, mediaType) == 64, "frame record layout");
static_assert(offsetof(STREAM_FRAME, time) == 92, "frame record layout");
static_assert(offsetof(STREAM_FRAME, payload) == 112, "frame record layout");
static_assert(offsetof(STREAM_FRAME, media) == 124, "frame record layout");

// A zero-filled frame record.
STREAM_FRAME MakeStreamFrame();
// Sets time and milliseconds and the UTC calendar fields from them.
void SetStreamFrameTime(STREAM_FRAME &frame, std::int64_t secondsSince1970, std::uint32_t ms);
inline std::int64_t StreamFrameMs(const STREAM_FRAME &frame)
{
    return std::int64_t(frame.time) * 1000 + frame.milliseconds;
}
inline bool IsVideoKeyFrame(const STREAM_FRAME &frame)
{
    return frame.mediaType == STREAM_MEDIA_VIDEO && frame.media.video.keyFrame == 1;
}

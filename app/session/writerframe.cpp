/*
 * Turns a plug-in packet into the frame record the writers take: the media type and a readable
 * media header choose the video or audio branch, a switch maps the codec code, and the channel,
 * time and payload are then filled in the same way for both.
 */
#include "writerframe.h"

std::uint32_t WriterVideoCodec(int codec)
{
    switch (codec) {
    case 1: return STREAM_VIDEO_JPEG;
    case 2: return STREAM_VIDEO_MPEG4;
    case 3: return STREAM_VIDEO_H264;
    case 4: return STREAM_VIDEO_H265;
    default: return STREAM_CODEC_NONE;
    }
}

// Codes 1 and 4 have no case, so they give STREAM_CODEC_NONE just like an out-of-range code.
std::uint32_t WriterAudioCodec(int codec)
{
    switch (codec) {
    case 2: return STREAM_AUDIO_G711U;
    case 3: return STREAM_AUDIO_G711A;
    case 5: return STREAM_AUDIO_AAC;
    default: return STREAM_CODEC_NONE;
    }
}

bool FillWriterFrame(STREAM_FRAME &frame, const _PDISTREAMDATA &packet, std::int64_t seconds)
{
    frame = MakeStreamFrame();
    // The plug-in's headers may be shorter than ours: only the bytes both know are read.
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    // An unknown codec does not fail the fill: the function still returns true with
    // STREAM_CODEC_NONE, so a caller that minds must test frame.codec.
    if (packet.mediaType == 1 && PDIReadRecord(packet.mediaHeader, &video)) {
        frame.mediaType = STREAM_MEDIA_VIDEO;
        frame.codec = WriterVideoCodec(video.codec);
        frame.media.video.keyFrame = video.frameType == 1 ? 1 : 0;
        frame.media.video.noDisplay = video.display == 0 ? 1 : 0;
        frame.width = std::uint16_t(video.width);
        frame.height = std::uint16_t(video.height);
    } else if (packet.mediaType == 2 && PDIReadRecord(packet.mediaHeader, &audio)) {
        frame.mediaType = STREAM_MEDIA_AUDIO;
        frame.codec = WriterAudioCodec(audio.codec);
        frame.media.bitRate = std::uint32_t(audio.rate);
        frame.sampleRate = std::uint32_t(audio.clockRate);
    } else {
        return false;
    }
    frame.channel = packet.channel;
    SetStreamFrameTime(frame, seconds, packet.captureMs);
    frame.payload = packet.data;
    // A negative length becomes 0 rather than wrapping: -1 would otherwise turn into 4294967295.
    frame.length = packet.dataLength > 0 ? std::uint32_t(packet.dataLength) : 0;
    return true;
}

/*
 * Fills the host's stream record from a depacketised frame without copying the payload. Frame kind
 * decides which of the two media headers is filled and linked.
 */
#include "streamrecord.h"

#include <cstring>

StreamRecord::StreamRecord(const RtpFrame &frame, int channel)
{
    data.streamId = frame.streamId;
    data.mediaType = frame.mediaKind;
    data.channel = channel;
    // The cast only fits the record's non-const pointer type.
    data.data = const_cast<unsigned char *>(frame.data);
    data.dataLength = frame.length;
    data.captureTime = frame.utc.seconds;
    data.captureMs = frame.utc.milliseconds;
    data.localTime = frame.local.seconds;
    data.localMs = frame.local.milliseconds;
    if (frame.video) {
        video.codec = frame.video->codec;
        video.width = frame.video->width;
        video.height = frame.video->height;
        video.frameType = frame.video->frameKind;
        // Points into this object, so a copied record would refer to the original's header; hence
        // the deleted copy operations.
        data.mediaHeader = &video;
    } else if (frame.audio) {
        audio.codec = frame.audio->codec;
        audio.channels = frame.audio->channels;
        audio.rate = frame.audio->rate;
        audio.clockRate = frame.audio->clockRate;
        // sizeof takes the destination's size, so the frame's config must hold at least that many
        // bytes.
        std::memcpy(audio.config, frame.audio->config, sizeof audio.config);
        audio.extraData = const_cast<unsigned char *>(frame.audio->extraData);
        audio.extraLength = frame.audio->extraLength;
        data.mediaHeader = &audio;
    }
}

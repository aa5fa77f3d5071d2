// The SDK's codec values in the PDI descriptors and the readers of its
// blocks' fields, shared by the live, recorded and export streams.
#pragma once

#include <devport6/sdk/sdkfields.h>
#include <pdi/pdirecords.h>
#include <pdiplugin/camerahandlermanager.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace devport6 {

// The block's whole size as the dispatcher checked it: header and data.
inline std::size_t BlockSize(const unsigned char *b) { return 36 + std::size_t(U32(b, 4)); }

// Video: 1 H.264, 2 H.265, 4 JPEG; anything else counts as MPEG-4.
inline int Devport6VideoCodec(int sdk)
{
    switch (sdk) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 1;
    default: return 2;
    }
}

// Audio; a value the table lacks leaves the descriptor's 0.
inline int Devport6AudioCodec(int sdk)
{
    switch (sdk) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 1;
    case 8: return 5;
    default: return 0;
    }
}

// A live or transferred frame block as the host's record and descriptors;
// the stream id and the times are the caller's. False for a block that
// does not hold its data.
inline bool ReadStreamPacket(const unsigned char *p, _PDISTREAMDATA &data, _PDIDATAVIDEO &video, _PDIDATAAUDIO &audio)
{
    constexpr std::size_t kDataAt = 160;
    const std::size_t size = BlockSize(p);
    if (size < kDataAt)
        return false;
    const int kind = I32(p, 72);
    if (kind != 1 && kind != 2)
        return false;
    // The lengths are the device's word: a packet that does not hold them is dropped.
    const std::int32_t length = I32(p, 140);
    if (length < 0 || std::size_t(length) > size - kDataAt)
        return false;
    data.mediaType = kind;
    data.channel = I32(p, 64);
    data.data = const_cast<unsigned char *>(p + kDataAt);
    data.dataLength = length;
    if (kind == 1) {
        video.codec = Devport6VideoCodec(I32(p, 84));
        video.width = I32(p, 76);
        video.height = I32(p, 80);
        video.display = 1;
        video.frameType = p[88] == 1 ? 1 : 2;
        data.mediaHeader = &video;
        return true;
    }
    if (p[88] == 1) {
        const std::int32_t header = I32(p, 92);
        if (header < 0 || header > length)
            return false;
        data.data += header;
        data.dataLength -= header;
    }
    audio.codec = Devport6AudioCodec(I32(p, 84));
    audio.channels = I32(p, 64);
    audio.rate = I32(p, 80);
    audio.clockRate = I32(p, 76);
    data.mediaHeader = &audio;
    return true;
}

// A live or transferred frame block to the host's stream handlers of
// handle: stamp sets the stream id and the times. The descriptors live on
// this frame until the handlers returned; a handler's throw goes no further.
template <class Stamp>
void DeliverStreamPacket(CCameraHandlerManager &handlers, PDIHANDLE handle, const unsigned char *p, Stamp stamp)
{
    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    if (!ReadStreamPacket(p, data, video, audio))
        return;
    stamp(data);
    try {
        handlers.NotifyStream(handle, &data);
    } catch (...) {
    }
}

} // namespace devport6

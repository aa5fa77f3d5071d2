// A picture of one colour as a live stream hands it to the surface.
#pragma once

#include <dizezaruda/dizezaruda.h>

#include <QRgb>

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvtest {

// Owns the pixels that info() points to, so it must outlive every use of the returned structure.
struct SolidPicture {
    SolidPicture(int w, int h, QRgb colour = 0x7f7f7f) : bytes(size_t(w) * h * 4), width(w), height(h)
    {
        // Alpha is forced to 0xff whatever the caller passes: the default 0x7f7f7f is stored as
        // 0xff7f7f7f.
        const uint32_t pixel = 0xff000000u | colour;
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::memcpy(&bytes[i], &pixel, 4);
    }
    // Describes rows without padding: 640x480 gives a lineSize of 2560 and a bufferSize of
    // 1228800.
    _MEDIA_INFO_T info(int view) const
    {
        _MEDIA_INFO_T m;
        m.view = view;
        m.format = DZ_CODEC_H264;
        m.mediaType = 1;
        m.picture.width = width;
        m.picture.height = height;
        m.picture.format = DZ_OUT_RGB32;
        m.picture.size.out.lineSize = width * 4;
        m.picture.size.out.bufferSize = int(bytes.size());
        m.picture.data = const_cast<uint8_t *>(bytes.data());
        m.width = width;
        m.height = height;
        return m;
    }
    std::vector<uint8_t> bytes;
    int width;
    int height;
};

} // namespace orvtest

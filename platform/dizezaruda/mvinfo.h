// Motion vectors of a decoded picture, for the playback engine's overlay.
// The library hands such a block out and takes it back with
// CDecoder::FreeMV; the decoders here produce none yet.
#pragma once

#include <dizezaruda/dizezaruda_codec.h>

#include <cstdint>

struct _MVINFO
{
    std::int32_t size = sizeof(_MVINFO);
    std::int32_t count = 0;     // vectors in data
    std::int32_t width = 0;     // picture the vectors belong to
    std::int32_t height = 0;
    // count entries of (x, y, dx, dy), in pixels of that picture.
    std::int16_t *data = nullptr;
};

class DZ_API CDecoder
{
public:
    // Releases a block the library handed out; null is allowed.
    static void FreeMV(_MVINFO *info);
};

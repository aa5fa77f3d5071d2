/*
 * Translates the plug-in's codec and fisheye numbers into the surface's and fills the media part
 * of a render record, using the two format mappings for video and audio packets.
 */
#include "renderrecord.h"

#include <pdi/pdiparams.h>

#include <cstring>

int RenderVideoFormat(int codec)
{
    // Codec 1 becomes 0, the same value an unknown codec gets.
    return codec >= 1 && codec <= 4 ? codec - 1 : 0;
}

int RenderAudioFormat(int codec)
{
    // Codecs 1 to 5 become 4 to 8, following the video kinds 0 to 3.
    return codec >= 1 && codec <= 5 ? codec + 3 : 0;
}

int RenderFisheyeMode(unsigned int mode)
{
    switch (mode) {
    case PDI_FILTER_PERI_CEILING: return 1;
    case PDI_FILTER_PERI_WALL: return 2;
    case PDI_FILTER_QUAD_CEILING: return 3;
    case PDI_FILTER_QUAD_WALL: return 4;
    default: return 0;
    }
}

void FillRenderRecord(_MEDIA_INFO_T &info, const _PDISTREAMDATA2 &copy, const _PDIDECODEDATA &decoded)
{
    info.vaState = copy.VAState();
    info.mediaType = copy.mediaType;
    if (copy.mediaType == 1 || copy.mediaType == 2) {
        // The decoder's description of its result passes through unread.
        static_assert(sizeof info.picture == 32, "bytes 8 to 39 of the decode record");
        std::memcpy(&info.picture, reinterpret_cast<const unsigned char *>(&decoded) + 8, sizeof info.picture);
    }
    // Other media types, and packets without their header, leave the fields below as the caller
    // had them.
    if (const _PDIDATAVIDEO *video = copy.mediaType == 1 ? copy.Video() : nullptr) {
        info.format = RenderVideoFormat(video->codec);
        info.width = video->width;
        info.height = video->height;
        info.frame = &decoded.cspType;
    } else if (const _PDIDATAAUDIO *audio = copy.mediaType == 2 ? copy.Audio() : nullptr) {
        info.format = RenderAudioFormat(audio->codec);
        info.audioChannels = audio->channels;
        info.audioRate = audio->clockRate;
        info.audioBits = 16;
    }
}

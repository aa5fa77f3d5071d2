// The rendering interface of a plug-in's decoder object: the renderer draws
// the current picture through it. Implemented by the plug-ins, called by the
// library's surfaces; each operation returns 0 (false) when the decoder has
// no library or handle.
#pragma once

#include "dizezaruda_codec.h"

class CDecoderInterface {
public:
    virtual ~CDecoderInterface() = default;
    virtual int LockPicture() = 0;
    virtual int UnlockPicture() = 0;
    virtual bool GetPicture(DZ_PICTURE *picture, int a, int b) = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual int EnableHW(int on) = 0;
    virtual int IsEnabledHW() = 0;
    virtual int GetImage(uint8_t *buffer, int bufferSize, int c, int d, int e) = 0;
};

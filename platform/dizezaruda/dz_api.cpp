// The exported DECODER_ and ENCODER_ functions: handle lookup, then the
// object's operation. A handle that was never issued or was released finds
// nothing and the call fails.

#include "dizezaruda_codec.h"
#include "dz_decoder.h"
#include "dz_encoder.h"
#include "dz_handletable.h"

using dizezaruda::CDzDecoder;
using dizezaruda::CDzEncoder;
using dizezaruda::CHandleTable;

static_assert(sizeof(DZ_PICTURE_DESC) == 32, "the picture description fills 32 bytes");

namespace {

CHandleTable<CDzDecoder> &Decoders()
{
    static CHandleTable<CDzDecoder> table;
    return table;
}

CHandleTable<CDzEncoder> &Encoders()
{
    static CHandleTable<CDzEncoder> table;
    return table;
}

// Release may come while a renderer holds the picture lock; the object then
// lives on in the caller's reference until its call returns.
template <typename T>
void ReleaseFrom(CHandleTable<T> &table, int *handle)
{
    if (!handle || *handle == 0)
        return;
    table.Take(*handle);
    *handle = 0;
}

constexpr int64_t kNotSupported = -1;

} // namespace

extern "C" {

int DECODER_Create(void)
{
    try {
        return Decoders().Add(std::make_shared<CDzDecoder>());
    } catch (...) {
        return 0;
    }
}

void DECODER_Release(int *handle)
{
    ReleaseFrom(Decoders(), handle);
}

int DECODER_SetDecodeMode(int handle, int mode)
{
    auto d = Decoders().Find(handle);
    if (!d)
        return 0;
    d->SetDecodeMode(mode);
    return 1;
}

int DECODER_SetDecodeAudio(int handle, int on)
{
    auto d = Decoders().Find(handle);
    if (!d)
        return 0;
    d->SetDecodeAudio(on != 0);
    return 1;
}

int DECODER_SetVideoOutput(int handle, int code)
{
    auto d = Decoders().Find(handle);
    return d && d->SetVideoOutput(code) ? 1 : 0;
}

int DECODER_Decode(int handle, const DZ_FRAME *frame, DZ_PICTURE_DESC *picture,
                   DZ_DECODE_OPTIONS *options)
{
    auto d = Decoders().Find(handle);
    if (!d || !frame)
        return 0;
    try {
        return d->Decode(*frame, picture, options) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int DECODER_Process(int handle, const DZ_FRAME *frame, DZ_DECODE_OPTIONS *options)
{
    auto d = Decoders().Find(handle);
    if (!d || !frame)
        return 0;
    try {
        return d->Decode(*frame, nullptr, options) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int DECODER_LockPicture(int handle)
{
    auto d = Decoders().Find(handle);
    if (!d)
        return 0;
    d->LockPicture();
    return 1;
}

int DECODER_UnlockPicture(int handle)
{
    auto d = Decoders().Find(handle);
    if (!d)
        return 0;
    d->UnlockPicture();
    return 1;
}

int DECODER_GetPicture(int handle, DZ_PICTURE *picture, int, int)
{
    auto d = Decoders().Find(handle);
    return d && d->GetPicture(picture) ? 1 : 0;
}

int DECODER_Width(int handle)
{
    auto d = Decoders().Find(handle);
    return d ? d->Width() : 0;
}

int DECODER_Height(int handle)
{
    auto d = Decoders().Find(handle);
    return d ? d->Height() : 0;
}

int DECODER_EnableHW(int handle, int on)
{
    auto d = Decoders().Find(handle);
    if (!d)
        return 0;
    d->EnableHW(on != 0);
    return 1;
}

int DECODER_IsEnabledHW(int)
{
    return 0;
}

int DECODER_GetImage(int handle, uint8_t *buffer, int bufferSize, int, int, int)
{
    auto d = Decoders().Find(handle);
    return d ? d->GetImage(buffer, bufferSize) : 0;
}

int DECODER_AddCallbackFunction(int handle, unsigned int view, DZ_PICTURE_CALLBACK callback,
                                void *surface)
{
    auto d = Decoders().Find(handle);
    return d && d->AddCallback(view, surface, callback) ? 1 : 0;
}

int DECODER_UpdateCallbackFunction(int handle, unsigned int view, DZ_PICTURE_CALLBACK callback,
                                   void *surface)
{
    auto d = Decoders().Find(handle);
    return d && d->UpdateCallback(view, surface, callback) ? 1 : 0;
}

unsigned int DECODER_RemoveCallbackFunction(int handle, unsigned int view, void *surface,
                                            unsigned int, int wait)
{
    auto d = Decoders().Find(handle);
    return d ? d->RemoveCallback(view, surface, wait != 0) : 0;
}

int DECODER_RemoveCallbackFunctionAll(int handle, int wait)
{
    auto d = Decoders().Find(handle);
    return d ? d->RemoveAllCallbacks(wait != 0) : 0;
}

int DECODER_SetFisheyePosition(int handle, const void *position)
{
    auto d = Decoders().Find(handle);
    if (d)
        d->SetFisheyePosition(position);
    return 0;
}

int64_t DECODER_GetPosition(int, void *, void *, void *, void *, void *)
{
    return kNotSupported;
}

int64_t DECODER_GetPositionFromInputVideoPoint(int, int, int, void *, void *)
{
    return kNotSupported;
}

int64_t DECODER_GetPositionFromOutputVideoPoint(int, int, int, void *, void *)
{
    return kNotSupported;
}

int64_t DECODER_GetInputVideoPointFromPosition(int, void *, void *, void *)
{
    return kNotSupported;
}

int64_t DECODER_GetOutputVideoPointFromPosition(int, void *, void *, void *)
{
    return kNotSupported;
}

int ENCODER_Create(void)
{
    try {
        return Encoders().Add(std::make_shared<CDzEncoder>());
    } catch (...) {
        return 0;
    }
}

void ENCODER_Release(int *handle)
{
    ReleaseFrom(Encoders(), handle);
}

int ENCODER_OpenAudio(int handle, int audioType, int sampleRate, int bitRate)
{
    auto e = Encoders().Find(handle);
    return e && e->Open(audioType, sampleRate, bitRate) ? 1 : 0;
}

int ENCODER_GetAudioType(int handle)
{
    auto e = Encoders().Find(handle);
    return e ? e->AudioType() : -1;
}

int ENCODER_EncodeAudio(int handle, const uint8_t *input, int length, uint8_t **output,
                        int *outputLength)
{
    auto e = Encoders().Find(handle);
    if (!e)
        return 0;
    try {
        return e->Encode(input, length, output, outputLength) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void ENCODER_CloseAudio(int handle)
{
    if (auto e = Encoders().Find(handle))
        e->Close();
}

int ENCODER_IsOpenedAudio(int handle)
{
    auto e = Encoders().Find(handle);
    return e && e->IsOpen() ? 1 : 0;
}

int ENCODER_GetAudioBitRate(int handle)
{
    auto e = Encoders().Find(handle);
    return e ? e->BitRate() : 0;
}

int ENCODER_GetAudioSampleRate(int handle)
{
    auto e = Encoders().Find(handle);
    return e ? e->SampleRate() : 0;
}

} // extern "C"

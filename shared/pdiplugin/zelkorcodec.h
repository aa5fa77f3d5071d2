// DizezarUda's decoder and encoder functions, loaded at run time from the
// program's folder and resolved by name. A missing library or function
// leaves its pointer null; callers then fail with their failure value.
#pragma once

#include <dizezaruda/dizezaruda_codec.h>
#include <pdi/libwrapbase.h>

#include <QString>

// Where DizezarUda is looked for: the program's folder unless a test names
// another one.
QString DizezarUdaPath();
void SetDizezarUdaFolder(const QString &folder);

// Loads the library, creates DizezarUda's object through the create
// function and resolves the rest; Unload releases the object first.
class CZelkorLibrary : public CLibWrapBase {
public:
    using CLibWrapBase::Load;
    bool Load(const QString &path) override;
    void Unload() override;

    int handle = 0;

protected:
    CZelkorLibrary(const char *create, const char *release) : m_create(create), m_release(release) {}
    // Called once the object exists (or the library lacks the create function).
    virtual void ResolveFunctions() = 0;
    virtual void ClearFunctions() = 0;

private:
    const char *m_create;
    const char *m_release;
};

class CZelkorDecoder : public CZelkorLibrary {
public:
    CZelkorDecoder() : CZelkorLibrary("DECODER_Create", "DECODER_Release") {}
    ~CZelkorDecoder() override;

    decltype(&DECODER_Decode) Decode = nullptr;
    decltype(&DECODER_Process) Process = nullptr;
    decltype(&DECODER_LockPicture) LockPicture = nullptr;
    decltype(&DECODER_UnlockPicture) UnlockPicture = nullptr;
    decltype(&DECODER_GetPicture) GetPicture = nullptr;
    decltype(&DECODER_Width) Width = nullptr;
    decltype(&DECODER_Height) Height = nullptr;
    decltype(&DECODER_EnableHW) EnableHW = nullptr;
    decltype(&DECODER_IsEnabledHW) IsEnabledHW = nullptr;
    decltype(&DECODER_GetImage) GetImage = nullptr;
    decltype(&DECODER_AddCallbackFunction) AddCallbackFunction = nullptr;
    decltype(&DECODER_UpdateCallbackFunction) UpdateCallbackFunction = nullptr;
    decltype(&DECODER_RemoveCallbackFunction) RemoveCallbackFunction = nullptr;
    decltype(&DECODER_RemoveCallbackFunctionAll) RemoveCallbackFunctionAll = nullptr;
    decltype(&DECODER_SetFisheyePosition) SetFisheyePosition = nullptr;
    decltype(&DECODER_GetPosition) GetPosition = nullptr;
    decltype(&DECODER_GetPositionFromInputVideoPoint) GetPositionFromInputVideoPoint = nullptr;
    decltype(&DECODER_GetPositionFromOutputVideoPoint) GetPositionFromOutputVideoPoint = nullptr;
    decltype(&DECODER_GetInputVideoPointFromPosition) GetInputVideoPointFromPosition = nullptr;
    decltype(&DECODER_GetOutputVideoPointFromPosition) GetOutputVideoPointFromPosition = nullptr;

protected:
    void ResolveFunctions() override;
    void ClearFunctions() override;
};

class CZelkorEncoder : public CZelkorLibrary {
public:
    CZelkorEncoder() : CZelkorLibrary("ENCODER_Create", "ENCODER_Release") {}
    ~CZelkorEncoder() override;

    decltype(&ENCODER_OpenAudio) OpenAudio = nullptr;
    decltype(&ENCODER_GetAudioType) GetAudioType = nullptr;
    decltype(&ENCODER_EncodeAudio) EncodeAudio = nullptr;
    decltype(&ENCODER_CloseAudio) CloseAudio = nullptr;
    decltype(&ENCODER_IsOpenedAudio) IsOpenedAudio = nullptr;
    decltype(&ENCODER_GetAudioBitRate) GetAudioBitRate = nullptr;
    decltype(&ENCODER_GetAudioSampleRate) GetAudioSampleRate = nullptr;

protected:
    void ResolveFunctions() override;
    void ClearFunctions() override;
};

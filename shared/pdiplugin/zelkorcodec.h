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

// The functions each object resolves, as (cache id, name without the
// library prefix); the members, the resolving and the clearing are all made
// from these lists.
#define ZELKOR_DECODER_FUNCTIONS(X)                                                   \
    X(10, Decode) X(11, Process) X(12, LockPicture) X(13, UnlockPicture)               \
    X(14, GetPicture) X(15, Width) X(16, Height) X(17, EnableHW) X(18, IsEnabledHW)    \
    X(19, GetImage) X(20, AddCallbackFunction) X(21, UpdateCallbackFunction)           \
    X(22, RemoveCallbackFunction) X(23, RemoveCallbackFunctionAll)                     \
    X(24, SetFisheyePosition) X(25, GetPosition) X(26, GetPositionFromInputVideoPoint) \
    X(27, GetPositionFromOutputVideoPoint) X(28, GetInputVideoPointFromPosition)       \
    X(29, GetOutputVideoPointFromPosition)

#define ZELKOR_ENCODER_FUNCTIONS(X)                                                   \
    X(10, OpenAudio) X(11, GetAudioType) X(12, EncodeAudio) X(13, CloseAudio)          \
    X(14, IsOpenedAudio) X(15, GetAudioBitRate) X(16, GetAudioSampleRate)

class CZelkorDecoder : public CZelkorLibrary {
public:
    CZelkorDecoder() : CZelkorLibrary("DECODER_Create", "DECODER_Release") {}
    ~CZelkorDecoder() override;

#define ZELKOR_MEMBER(id, name) decltype(&DECODER_##name) name = nullptr;
    ZELKOR_DECODER_FUNCTIONS(ZELKOR_MEMBER)
#undef ZELKOR_MEMBER

protected:
    void ResolveFunctions() override;
    void ClearFunctions() override;
};

class CZelkorEncoder : public CZelkorLibrary {
public:
    CZelkorEncoder() : CZelkorLibrary("ENCODER_Create", "ENCODER_Release") {}
    ~CZelkorEncoder() override;

#define ZELKOR_MEMBER(id, name) decltype(&ENCODER_##name) name = nullptr;
    ZELKOR_ENCODER_FUNCTIONS(ZELKOR_MEMBER)
#undef ZELKOR_MEMBER

protected:
    void ResolveFunctions() override;
    void ClearFunctions() override;
};

#include "zelkorcodec.h"

#include <QCoreApplication>
#include <mutex>

namespace {

std::mutex g_folderMutex;
QString g_folder;

template <typename F>
F Get(CLibWrapBase *lib, int id, const char *name)
{
    return reinterpret_cast<F>(lib->Resolve(id, name));
}

} // namespace

QString DizezarUdaPath()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    const QString folder = g_folder.isEmpty() ? QCoreApplication::applicationDirPath() : g_folder;
    return folder + QStringLiteral("/libDizezarUda.so");
}

void SetDizezarUdaFolder(const QString &folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folder = folder;
}

// Member Name is the library function Prefix + Name.
#define ZELKOR_RESOLVE(id, prefix, name) name = Get<decltype(name)>(this, id, prefix #name)

bool CZelkorLibrary::Load(const QString &path)
{
    if (!CLibWrapBase::Load(path))
        return false;
    if (handle == 0) {
        if (auto create = Get<int (*)()>(this, 1, m_create))
            handle = create();
        ResolveFunctions();
    }
    return IsLoaded();
}

void CZelkorLibrary::Unload()
{
    if (handle) {
        if (auto release = Get<void (*)(int *)>(this, 2, m_release))
            release(&handle);
        handle = 0;
    }
    ClearFunctions();
    CLibWrapBase::Unload();
}

CZelkorDecoder::~CZelkorDecoder()
{
    CZelkorLibrary::Unload();
}

void CZelkorDecoder::ResolveFunctions()
{
    if (handle) {
        if (auto mode = Get<decltype(&DECODER_SetDecodeMode)>(this, 3, "DECODER_SetDecodeMode"))
            mode(handle, 1);
        if (auto audio = Get<decltype(&DECODER_SetDecodeAudio)>(this, 4, "DECODER_SetDecodeAudio"))
            audio(handle, 1);
    }
    ZELKOR_RESOLVE(10, "DECODER_", Decode);
    ZELKOR_RESOLVE(11, "DECODER_", Process);
    ZELKOR_RESOLVE(12, "DECODER_", LockPicture);
    ZELKOR_RESOLVE(13, "DECODER_", UnlockPicture);
    ZELKOR_RESOLVE(14, "DECODER_", GetPicture);
    ZELKOR_RESOLVE(15, "DECODER_", Width);
    ZELKOR_RESOLVE(16, "DECODER_", Height);
    ZELKOR_RESOLVE(17, "DECODER_", EnableHW);
    ZELKOR_RESOLVE(18, "DECODER_", IsEnabledHW);
    ZELKOR_RESOLVE(19, "DECODER_", GetImage);
    ZELKOR_RESOLVE(20, "DECODER_", AddCallbackFunction);
    ZELKOR_RESOLVE(21, "DECODER_", UpdateCallbackFunction);
    ZELKOR_RESOLVE(22, "DECODER_", RemoveCallbackFunction);
    ZELKOR_RESOLVE(23, "DECODER_", RemoveCallbackFunctionAll);
    ZELKOR_RESOLVE(24, "DECODER_", SetFisheyePosition);
    ZELKOR_RESOLVE(25, "DECODER_", GetPosition);
    ZELKOR_RESOLVE(26, "DECODER_", GetPositionFromInputVideoPoint);
    ZELKOR_RESOLVE(27, "DECODER_", GetPositionFromOutputVideoPoint);
    ZELKOR_RESOLVE(28, "DECODER_", GetInputVideoPointFromPosition);
    ZELKOR_RESOLVE(29, "DECODER_", GetOutputVideoPointFromPosition);
}

void CZelkorDecoder::ClearFunctions()
{
    Decode = nullptr;
    Process = nullptr;
    LockPicture = nullptr;
    UnlockPicture = nullptr;
    GetPicture = nullptr;
    Width = nullptr;
    Height = nullptr;
    EnableHW = nullptr;
    IsEnabledHW = nullptr;
    GetImage = nullptr;
    AddCallbackFunction = nullptr;
    UpdateCallbackFunction = nullptr;
    RemoveCallbackFunction = nullptr;
    RemoveCallbackFunctionAll = nullptr;
    SetFisheyePosition = nullptr;
    GetPosition = nullptr;
    GetPositionFromInputVideoPoint = nullptr;
    GetPositionFromOutputVideoPoint = nullptr;
    GetInputVideoPointFromPosition = nullptr;
    GetOutputVideoPointFromPosition = nullptr;
}

CZelkorEncoder::~CZelkorEncoder()
{
    CZelkorLibrary::Unload();
}

void CZelkorEncoder::ResolveFunctions()
{
    ZELKOR_RESOLVE(10, "ENCODER_", OpenAudio);
    ZELKOR_RESOLVE(11, "ENCODER_", GetAudioType);
    ZELKOR_RESOLVE(12, "ENCODER_", EncodeAudio);
    ZELKOR_RESOLVE(13, "ENCODER_", CloseAudio);
    ZELKOR_RESOLVE(14, "ENCODER_", IsOpenedAudio);
    ZELKOR_RESOLVE(15, "ENCODER_", GetAudioBitRate);
    ZELKOR_RESOLVE(16, "ENCODER_", GetAudioSampleRate);
}

void CZelkorEncoder::ClearFunctions()
{
    OpenAudio = nullptr;
    GetAudioType = nullptr;
    EncodeAudio = nullptr;
    CloseAudio = nullptr;
    IsOpenedAudio = nullptr;
    GetAudioBitRate = nullptr;
    GetAudioSampleRate = nullptr;
}

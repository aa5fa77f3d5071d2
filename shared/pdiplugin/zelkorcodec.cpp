/*
 * Binds each decoder or encoder wrapper to one object inside a library opened at run time. Loading
 * opens the library, creates the object and fills the wrapper's function pointers; unloading
 * releases the object, nulls the pointers and closes the library last. The shared base keeps that
 * order and leaves the pointer lists to two hooks of the derived classes. The folder searched is
 * process-wide state behind a mutex.
 */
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

bool CZelkorLibrary::Load(const QString &path)
{
    if (!CLibWrapBase::Load(path))
        return false;
    // A repeated load with a live object keeps it and its pointers. A create that is missing or
    // returns 0 still lets the functions resolve, and the next load tries it again.
    if (handle == 0) {
        if (auto create = Get<int (*)()>(this, 1, m_create))
            handle = create();
        ResolveFunctions();
    }
    return IsLoaded();
}

void CZelkorLibrary::Unload()
{
    // The release function lives in the library, so it must run before the library is closed.
    if (handle) {
        if (auto release = Get<void (*)(int *)>(this, 2, m_release))
            release(&handle);
        handle = 0;
    }
    ClearFunctions();
    CLibWrapBase::Unload();
}

// Member Name is the library function Prefix + Name.
#define ZELKOR_RESOLVE_DECODER(id, name) name = Get<decltype(name)>(this, id, "DECODER_" #name);
#define ZELKOR_RESOLVE_ENCODER(id, name) name = Get<decltype(name)>(this, id, "ENCODER_" #name);
#define ZELKOR_CLEAR(id, name) name = nullptr;

CZelkorDecoder::~CZelkorDecoder()
{
    // This has to happen here: once the base destructor runs, the override of ClearFunctions is
    // gone and the call would reach a pure virtual.
    CZelkorLibrary::Unload();
}

void CZelkorDecoder::ResolveFunctions()
{
    // Both settings need an existing object, so they are skipped when creation gave none.
    if (handle) {
        if (auto mode = Get<decltype(&DECODER_SetDecodeMode)>(this, 3, "DECODER_SetDecodeMode"))
            mode(handle, 1);
        if (auto audio = Get<decltype(&DECODER_SetDecodeAudio)>(this, 4, "DECODER_SetDecodeAudio"))
            audio(handle, 1);
    }
    ZELKOR_DECODER_FUNCTIONS(ZELKOR_RESOLVE_DECODER)
}

void CZelkorDecoder::ClearFunctions()
{
    ZELKOR_DECODER_FUNCTIONS(ZELKOR_CLEAR)
}

CZelkorEncoder::~CZelkorEncoder()
{
    CZelkorLibrary::Unload();
}

void CZelkorEncoder::ResolveFunctions()
{
    ZELKOR_ENCODER_FUNCTIONS(ZELKOR_RESOLVE_ENCODER)
}

void CZelkorEncoder::ClearFunctions()
{
    ZELKOR_ENCODER_FUNCTIONS(ZELKOR_CLEAR)
}

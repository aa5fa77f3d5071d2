/*
 * Forwards decoder and audio encoder requests to functions that a plug-in exports, passing the
 * plug-in handle along with the caller's arguments. Where a method looks the export up itself, a
 * plug-in without it gives a fixed answer (0, -1 or false) or no call at all. The decoder side
 * also keeps some state of its own: the rendering interface, taken in Load and dropped in Unload,
 * the dewarp mode behind the filter switches, and a list of view indexes guarded by a mutex.
 */
#include "pdidecoderadapter.h"

#include <pdi/pdiparams.h>

#include <QMutexLocker>

CPDIDecoderAdapter::~CPDIDecoderAdapter()
{
    // The stream fills this pointer through the reference from Buffer(), so what it stores there
    // must come from new[] or be null.
    delete[] m_buffer;
}

bool CPDIDecoderAdapter::Load(const QString &path)
{
    // The interface getter below needs the handle, so nothing is asked of the plug-in until
    // creation has succeeded.
    if (!LoadAndCreate(path))
        return false;
    // This export is optional: without it Load still returns true, so callers have to test
    // GetDecoderInterface() for null even after a successful load.
    if (auto fn = Export<PDIX_PDIDECODER_GetDecoderInterface>())
        m_decoderInterface = fn(GetHandle());
    return true;
}

void CPDIDecoderAdapter::Unload()
{
    // The interface belongs to the plug-in, so the pointer is dropped before the base class
    // unloads it and cannot be handed out afterwards.
    m_decoderInterface = nullptr;
    CPDIAdapterBase::Unload();
}

bool CPDIDecoderAdapter::Decode(_PDISTREAMDATA *packet, _PDIDECODEDATA *picture)
{
    return CallFlag<PDIX_PDIDECODER_Decode>(packet, picture);
}

bool CPDIDecoderAdapter::Process(_PDISTREAMDATA *record)
{
    return CallFlag<PDIX_PDIDECODER_Process>(record);
}

bool CPDIDecoderAdapter::SetCSPType(int type)
{
    return CallIfPresent<PDIX_PDIDECODER_SetCSPType>(type);
}

int CPDIDecoderAdapter::GetCSPType()
{
    auto fn = Export<PDIX_PDIDECODER_GetCSPType>();
    // A missing export also reads as 0, so a caller cannot tell it from a plug-in that answers 0.
    return fn ? fn(GetHandle()) : 0;
}

void CPDIDecoderAdapter::EnableHW(bool on)
{
    if (auto fn = Export<PDIX_PDIDECODER_EnableHW>())
        fn(GetHandle(), on);
}

bool CPDIDecoderAdapter::IsEnabledHW()
{
    return CallFlag<PDIX_PDIDECODER_IsEnabledHW>();
}

bool CPDIDecoderAdapter::AddCallbackFunction(unsigned int id, void *callback, void *user)
{
    return CallFlag<PDIX_PDIDECODER_AddCallbackFunction>(id, callback, user);
}

bool CPDIDecoderAdapter::UpdateCallbackFunction(unsigned int id, void *callback, void *user)
{
    return CallFlag<PDIX_PDIDECODER_UpdateCallbackFunction>(id, callback, user);
}

unsigned int CPDIDecoderAdapter::RemoveCallbackFunction(unsigned int id, CDizezarUda *surface,
                                                        unsigned int view, bool flag)
{
    auto fn = Export<PDIX_PDIDECODER_RemoveCallbackFunction>();
    return fn ? fn(GetHandle(), id, surface, view, flag) : 0;
}

void CPDIDecoderAdapter::RemoveCallbackFunctionAll(bool flag)
{
    if (auto fn = Export<PDIX_PDIDECODER_RemoveCallbackFunctionAll>())
        fn(GetHandle(), flag);
}

void CPDIDecoderAdapter::SetVideoFilterOption(const QByteArray &option)
{
    // The plug-in gets a pointer into option's own storage, which is good while the array lives
    // unchanged. An empty array gives a pointer to an empty string, not null.
    if (auto fn = Export<PDIX_PDIDECODER_SetVideoFilterOption>())
        fn(GetHandle(), option.constData());
}

void CPDIDecoderAdapter::SetFisheyeControl(const void *control)
{
    if (auto fn = Export<PDIX_PDIDECODER_SetFisheyeControl>())
        fn(GetHandle(), control);
}

bool CPDIDecoderAdapter::GetFIsheyePositionFromPoint(const int point[2], void *a, void *b)
{
    auto fn = Export<PDIX_PDIDECODER_GetFIsheyePositionFromPoint>();
    if (!fn)
        return false;
    // The plug-in works on a local copy, so whatever it writes there does not reach the caller's
    // const array.
    int copy[2] = {point[0], point[1]};
    return fn(GetHandle(), copy, a, b);
}

bool CPDIDecoderAdapter::GetImage(void *buffer, int bufferSize, int c, int d, int e)
{
    return CallFlag<PDIX_PDIDECODER_GetImage>(buffer, bufferSize, c, d, e);
}

void CPDIDecoderAdapter::EnableFilter(int type, bool on)
{
    auto fn = Export<PDIX_PDIDECODER_EnableFilter>();
    if (!fn)
        return;
    // The text describes a single filter and its new state, so changing several filters takes one
    // call per filter.
    CPDIDecoderFilterParam param;
    param.SetFilter(type, on);
    fn(GetHandle(), CXmlSerializer::ToText(param));
}

void CPDIDecoderAdapter::EnableDeinterlace(bool on) { EnableFilter(PDI_FILTER_DEINTERLACE, on); }
void CPDIDecoderAdapter::EnableRotationCW90(bool on) { EnableFilter(PDI_FILTER_ROTATION_CW90, on); }
void CPDIDecoderAdapter::EnableRotationACW90(bool on) { EnableFilter(PDI_FILTER_ROTATION_ACW90, on); }
void CPDIDecoderAdapter::EnableQuadCeiling(bool on) { EnableFilter(PDI_FILTER_QUAD_CEILING, on); }
void CPDIDecoderAdapter::EnableQuadWall(bool on) { EnableFilter(PDI_FILTER_QUAD_WALL, on); }
void CPDIDecoderAdapter::EnablePeriCeiling(bool on) { EnableFilter(PDI_FILTER_PERI_CEILING, on); }
void CPDIDecoderAdapter::EnablePeriWall(bool on) { EnableFilter(PDI_FILTER_PERI_WALL, on); }

// Works as a toggle. From mode 0, choosing PDI_FILTER_QUAD_WALL stores it and sends four offs and
// one on; choosing it again stores 0 and sends just the four offs.
void CPDIDecoderAdapter::SelectFisheyeMode(unsigned int mode)
{
    // Compare before the next line overwrites m_fisheyeMode, or the repeated choice would go
    // unnoticed.
    const bool off = mode == m_fisheyeMode;
    m_fisheyeMode = off ? 0 : mode;
    // The four dewarp filters are cleared first, so that switching from one mode to another leaves
    // at most one of them on. Calling these switches directly does not update m_fisheyeMode.
    EnablePeriCeiling(false);
    EnablePeriWall(false);
    EnableQuadCeiling(false);
    EnableQuadWall(false);
    if (off)
        return;
    switch (mode) {
    case PDI_FILTER_QUAD_CEILING:
        EnableQuadCeiling(true);
        break;
    case PDI_FILTER_QUAD_WALL:
        EnableQuadWall(true);
        break;
    case PDI_FILTER_PERI_CEILING:
        EnablePeriCeiling(true);
        break;
    case PDI_FILTER_PERI_WALL:
        EnablePeriWall(true);
        break;
    // Another value ends here with the four filters off and the value itself recorded as the mode.
    default:
        break;
    }
}

void CPDIDecoderAdapter::AddView(int index)
{
    QMutexLocker lock(&m_viewMutex);
    // An index is kept once however often it is added, and the list stays in order of adding,
    // which is what FirstView relies on.
    if (!m_views.contains(index))
        m_views.append(index);
}

void CPDIDecoderAdapter::RemoveView(int index)
{
    QMutexLocker lock(&m_viewMutex);
    m_views.removeAll(index);
}

bool CPDIDecoderAdapter::HasView(int index) const
{
    QMutexLocker lock(&m_viewMutex);
    return m_views.contains(index);
}

int CPDIDecoderAdapter::FirstView() const
{
    QMutexLocker lock(&m_viewMutex);
    // Gives the earliest added view still present, or -1 when there is none. After adding 3, then
    // 1, and removing 3, the answer is 1.
    return m_views.isEmpty() ? -1 : m_views.first();
}

void CPDIDecoderAdapter::ClearViews()
{
    QMutexLocker lock(&m_viewMutex);
    m_views.clear();
}

bool CPDIEncoderAdapter::OpenAudio(int audioType, int sampleRate, int bitRate)
{
    return CallFlag<PDIX_PDIENCODER_OpenAudio>(audioType, sampleRate, bitRate);
}

int CPDIEncoderAdapter::GetAudioType()
{
    auto fn = Export<PDIX_PDIENCODER_GetAudioType>();
    // A missing export gives -1 here, unlike the decoder's GetCSPType, which falls back to 0.
    return fn ? fn(GetHandle()) : -1;
}

bool CPDIEncoderAdapter::EncodeAudio(const unsigned char *data, int length, unsigned char **outData,
                                     int *outLength)
{
    return CallFlag<PDIX_PDIENCODER_EncodeAudio>(data, length, outData, outLength);
}

void CPDIEncoderAdapter::CloseAudio()
{
    if (auto fn = Export<PDIX_PDIENCODER_CloseAudio>())
        fn(GetHandle());
}

bool CPDIEncoderAdapter::IsOpenedAudio()
{
    return CallFlag<PDIX_PDIENCODER_IsOpenedAudio>();
}

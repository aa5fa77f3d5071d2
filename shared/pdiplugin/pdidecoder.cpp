/*
 * Adapts the host's decoder and encoder calls to DizezarUda's functions, which are looked up at
 * run time and may be absent. Initialize loads the library; after that Decode and Process both
 * turn the host's stream record into the library's frame through Describe, add the current filter
 * flags and option, and make the call. The filter settings share one mutex, so they can be changed
 * while another thread handles a frame. The remaining calls forward almost one to one and answer
 * with a fixed failure value when their function is missing.
 */
#include "pdidecoder.h"

#include <common/lockedcopy.h>

#include <mutex>
#include <cstddef>
#include <cstring>

namespace {

// Frame codes of H.264 and H.265 by the sender's frame kind (1 key frame,
// 2 and 3 the two kinds of inter frame, 4 and 5 the parameter sets that
// start a key frame, 7 the rest); -1 for kinds the sender did not know.
int H264FrameCode(int kind)
{
    // Kind 6 has no code of its own and falls to the default too.
    switch (kind) {
    case 1: return 12;
    case 2: return 10;
    case 3: return 11;
    case 4: return 3;
    case 5: return 4;
    case 7: return 5;
    default: return -1;
    }
}

int H265FrameCode(int kind)
{
    // Not a fixed offset from the H.264 codes: kind 1 goes from 12 to 52, but kind 2 from 10 to 51
    // and kind 3 from 11 to 50, so the two tables must stay separate.
    switch (kind) {
    case 1: return 52;
    case 2: return 51;
    case 3: return 50;
    case 4: return 54;
    case 5: return 55;
    case 7: return 56;
    default: return -1;
    }
}

int Mpeg4FrameCode(int kind)
{
    // The parameter set kinds 4 and 5 give -1 here, as does kind 7.
    switch (kind) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// The configuration block holds a length byte and at most 63 bytes; a
// larger length from a sender must not read past it.
constexpr int kMaxAudioConfig = 63;

} // namespace

void CPDIDecoderBase::Initialize()
{
    m_lib.Load(DizezarUdaPath());
}

void CPDIDecoderBase::Uninitialize()
{
    m_lib.Unload();
}

int CPDIDecoderBase::OutputCode(int cspType)
{
    // The default type 4 gives 0, so 0 is a real code and not a failure mark; a type outside the
    // list gives 1.
    switch (cspType) {
    case 4: return 0;
    case 32: return 4;
    case 64: return 2;
    case 256: return 5;
    case 512: return 6;
    default: return 1;
    }
}

void CPDIDecoderBase::VideoCodes(int codec, int frameKind, int *codecCode, int *frameCode)
{
    *codecCode = 0;
    *frameCode = 0;
    // Both outputs are zeroed first, so JPEG keeps frame code 0 whatever the kind. Codec 3 with
    // kind 1 gives DZ_CODEC_H264 and 12.
    switch (codec) {
    case 1: *codecCode = DZ_CODEC_JPEG; break;
    case 2: *codecCode = DZ_CODEC_MPEG4; *frameCode = Mpeg4FrameCode(frameKind); break;
    case 3: *codecCode = DZ_CODEC_H264; *frameCode = H264FrameCode(frameKind); break;
    case 4: *codecCode = DZ_CODEC_H265; *frameCode = H265FrameCode(frameKind); break;
    default: break;
    }
}

void CPDIDecoderBase::SetCSPType(int type)
{
    // Stored before the library check, so GetCSPType reports the last requested type even when
    // there is no decoder to tell.
    m_cspType = type;
    if (!m_lib.IsLoaded() || !m_lib.handle)
        return;
    if (auto set = reinterpret_cast<decltype(&DECODER_SetVideoOutput)>(
            m_lib.Resolve(5, "DECODER_SetVideoOutput")))
        set(m_lib.handle, OutputCode(type));
}

int CPDIDecoderBase::GetCSPType()
{
    return m_cspType;
}

void CPDIDecoderBase::SetFilter(bool enable, int type, int option)
{
    std::lock_guard<std::mutex> lock(m_filterMutex);
    // Enabling a type again replaces its option, and disabling an absent one changes nothing.
    if (enable)
        m_filters.insert(type, option);
    else
        m_filters.remove(type);
}

bool CPDIDecoderBase::IsFilterEnabled(int type)
{
    std::lock_guard<std::mutex> lock(m_filterMutex);
    return m_filters.contains(type);
}

int CPDIDecoderBase::GetFilterFlags()
{
    // The mutex is not recursive, so the filter methods must not call each other while holding it.
    std::lock_guard<std::mutex> lock(m_filterMutex);
    int flags = 0;
    // Only the keys count, not their options: types 1 and 4 enabled give 5, and an empty map gives
    // 0.
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it)
        flags |= it.key();
    return flags;
}

void CPDIDecoderBase::SetVideoFilterOption(const QByteArray &option)
{
    std::lock_guard<std::mutex> lock(m_filterMutex);
    m_filterOption = option;
}

QByteArray CPDIDecoderBase::GetVideoFilterOption()
{
    return PDICOMMON::LockedCopy(m_filterMutex, m_filterOption);
}

bool CPDIDecoderBase::Describe(const _PDISTREAMDATA *in, DZ_FRAME *frame, _PDIDATAAUDIO *audio)
{
    // Nothing is written to the frame when the record is refused here, so callers must not use it
    // after false.
    if (!PDIHasFullRecord<_PDISTREAMDATA>(in) || !in->data || in->dataLength <= 0)
        return false;
    // The zeroes matter later: a codec without a translation and an audio frame without
    // configuration simply keep them.
    memset(frame, 0, sizeof *frame);
    frame->index = in->channel;
    // The frame borrows the host's buffer without copying, so it is usable only while the host's
    // record is.
    frame->data = in->data;
    frame->length = in->dataLength;
    // The copy below takes its length from the library's field, so this pins it to 16 bytes.
    static_assert(sizeof frame->time == 16, "");
    memcpy(frame->time, &in->captureTime, sizeof frame->time);
    frame->media = -1; // neither video nor audio: the library refuses it

    if (in->mediaType == 1) {
        _PDIDATAVIDEO video;
        if (!PDIReadRecord(in->mediaHeader, &video))
            return false;
        frame->media = DZ_MEDIA_VIDEO;
        frame->width = video.width;
        frame->height = video.height;
        VideoCodes(video.codec, video.frameType, &frame->codec, &frame->frame);
    } else if (in->mediaType == 2) {
        // Read into the caller's record rather than a local one, because frame->config may point
        // into it after this method returns.
        if (!PDIReadRecord(in->mediaHeader, audio))
            return false;
        frame->media = DZ_MEDIA_AUDIO;
        // For audio the two size fields carry the clock rate and the rate instead of a picture
        // size.
        frame->width = audio->clockRate;
        frame->height = audio->rate;
        // Codecs 1 to 5 map to consecutive library codes from DZ_CODEC_PCM on, so codec 3 gives
        // DZ_CODEC_PCM + 2. Others keep code 0.
        if (audio->codec >= 1 && audio->codec <= 5)
            frame->codec = DZ_CODEC_PCM + audio->codec - 1;
        if (audio->codec == 5) {
            // The first byte is the length and the data follows it; a length byte of 80 is cut to
            // 63.
            const int length = audio->config[0];
            frame->config = audio->config + 1;
            frame->configLength = length > kMaxAudioConfig ? kMaxAudioConfig : length;
        }
    }
    // Also reached for a media type other than 1 and 2, with media still -1.
    return true;
}

bool CPDIDecoderBase::Decode(_PDISTREAMDATA *in, _PDIDECODEDATA *out)
{
    if (!m_lib.Decode || !m_lib.handle || !PDIHasFullRecord<_PDIDECODEDATA>(out))
        return false;
    DZ_FRAME frame;
    _PDIDATAAUDIO audio;
    if (!Describe(in, &frame, &audio))
        return false;
    // The local copy must live until the library call returns, since options holds only a pointer
    // to its bytes.
    const QByteArray option = GetVideoFilterOption();
    DZ_DECODE_OPTIONS options;
    memset(&options, 0, sizeof options);
    options.filters = GetFilterFlags();
    options.filterOption = option.constData();
    DZ_PICTURE_DESC desc;
    memset(&desc, 0, sizeof desc);
    // A size is requested only when both sides are given; with 0 in either, the wanted size stays
    // 0 by 0.
    if (out->outWidth != 0 && out->outHeight != 0) {
        desc.size.in.wantWidth = out->outWidth;
        desc.size.in.wantHeight = out->outHeight;
    }
    if (!m_lib.Decode(m_lib.handle, &frame, &desc, &options))
        return false;

    // The description goes over as raw bytes in two halves. The second starts at 24 and ends at 24
    // + 16 = 40, just where cspType begins, so these checks must hold whenever either layout
    // changes.
    static_assert(sizeof desc == 32 && offsetof(_PDIDECODEDATA, outWidth) == 24
                      && offsetof(_PDIDECODEDATA, cspType) == 40,
                  "the picture description fills bytes 8 to 39");
    auto *bytes = reinterpret_cast<unsigned char *>(out);
    memcpy(bytes + offsetof(_PDIDECODEDATA, picture), &desc, 16);
    memcpy(bytes + offsetof(_PDIDECODEDATA, outWidth), reinterpret_cast<unsigned char *>(&desc) + 16,
           16);
    // Zero means the library reported no colour space, and the host's own cspType is kept.
    if (options.colourSpace != 0)
        out->cspType = options.colourSpace;
    if (frame.media == DZ_MEDIA_AUDIO) {
        // Only as far as the sender's record reaches.
        auto *header = static_cast<_PDIDATAAUDIO *>(in->mediaHeader);
        // The results go back into the host's input record, not the local copy, so its size must
        // reach the end of clockRate.
        if (header->size >= static_cast<int>(offsetof(_PDIDATAAUDIO, clockRate) + sizeof(int))) {
            header->channels = options.channels;
            header->clockRate = options.sampleRate;
        }
    }
    return true;
}

bool CPDIDecoderBase::Process(_PDISTREAMDATA *in)
{
    if (!m_lib.Process || !m_lib.handle)
        return false;
    DZ_FRAME frame;
    _PDIDATAAUDIO audio;
    if (!Describe(in, &frame, &audio))
        return false;
    // The library works on a copy held by the object, so the host's bytes are not handed over.
    // Each call overwrites that buffer, so calls on one object must not overlap.
    m_processBuffer.assign(frame.data, frame.data + frame.length);
    frame.data = m_processBuffer.data();
    const QByteArray option = GetVideoFilterOption();
    DZ_DECODE_OPTIONS options;
    memset(&options, 0, sizeof options);
    options.filters = GetFilterFlags();
    options.filterOption = option.constData();
    return m_lib.Process(m_lib.handle, &frame, &options) != 0;
}

int CPDIDecoderBase::AddCallbackFunction(unsigned int id, void *callback, void *user)
{
    if (!m_lib.AddCallbackFunction)
        return 0;
    // The host's untyped pointer is taken as a DZ_PICTURE_CALLBACK, so the function behind it must
    // have exactly that signature.
    return m_lib.AddCallbackFunction(m_lib.handle, id,
                                     reinterpret_cast<DZ_PICTURE_CALLBACK>(callback), user);
}

int CPDIDecoderBase::UpdateCallbackFunction(unsigned int id, void *callback, void *user)
{
    if (!m_lib.UpdateCallbackFunction)
        return 0;
    return m_lib.UpdateCallbackFunction(m_lib.handle, id,
                                        reinterpret_cast<DZ_PICTURE_CALLBACK>(callback), user);
}

unsigned int CPDIDecoderBase::RemoveCallbackFunction(unsigned int id, void *surface,
                                                     unsigned int view, bool wait)
{
    if (!m_lib.RemoveCallbackFunction)
        return 0;
    return m_lib.RemoveCallbackFunction(m_lib.handle, id, surface, view, wait ? 1 : 0);
}

int CPDIDecoderBase::RemoveCallbackFunctionAll(bool wait)
{
    if (!m_lib.RemoveCallbackFunctionAll)
        return 0;
    return m_lib.RemoveCallbackFunctionAll(m_lib.handle, wait ? 1 : 0);
}

int CPDIDecoderBase::SetFisheyeControl(const void *control)
{
    if (!m_lib.SetFisheyePosition || !control)
        return 0;
    // Five ints, then a boolean made from the sixth.
    int host[6];
    // Copied bytewise, so the control needs no particular alignment, but it must hold six ints.
    // Values 1, 2, 3, 4, 5, 7 become five numbers and true.
    memcpy(host, control, sizeof host);
    struct {
        int value[5];
        bool on;
    } position;
    memcpy(position.value, host, sizeof position.value);
    position.on = host[5] != 0;
    return m_lib.SetFisheyePosition(m_lib.handle, &position);
}

bool CPDIDecoderBase::GetPosition(void *a, void *b, void *c, void *d, void *e)
{
    if (!m_lib.GetPosition)
        return false;
    // This function reports success as 0, the reverse of Decode and Process.
    return m_lib.GetPosition(m_lib.handle, a, b, c, d, e) == 0;
}

bool CPDIDecoderBase::GetFisheyePositionFromPoint(const int *point, void *a, void *b)
{
    if (!m_lib.GetPositionFromOutputVideoPoint || !point)
        return false;
    // The point is two ints, x-like first and second as given, and 0 again means success.
    return m_lib.GetPositionFromOutputVideoPoint(m_lib.handle, point[0], point[1], a, b) == 0;
}

int CPDIDecoderBase::LockPicture()
{
    return m_lib.LockPicture ? m_lib.LockPicture(m_lib.handle) : 0;
}

int CPDIDecoderBase::UnlockPicture()
{
    return m_lib.UnlockPicture ? m_lib.UnlockPicture(m_lib.handle) : 0;
}

bool CPDIDecoderBase::GetPicture(DZ_PICTURE *picture, int a, int b)
{
    // A missing function gives false and leaves the picture untouched.
    return m_lib.GetPicture && m_lib.GetPicture(m_lib.handle, picture, a, b) != 0;
}

int CPDIDecoderBase::Width()
{
    return m_lib.Width ? m_lib.Width(m_lib.handle) : 0;
}

int CPDIDecoderBase::Height()
{
    return m_lib.Height ? m_lib.Height(m_lib.handle) : 0;
}

int CPDIDecoderBase::EnableHW(int on)
{
    return m_lib.EnableHW ? m_lib.EnableHW(m_lib.handle, on) : 0;
}

int CPDIDecoderBase::IsEnabledHW()
{
    return m_lib.IsEnabledHW ? m_lib.IsEnabledHW(m_lib.handle) : 0;
}

int CPDIDecoderBase::GetImage(uint8_t *buffer, int bufferSize, int c, int d, int e)
{
    return m_lib.GetImage ? m_lib.GetImage(m_lib.handle, buffer, bufferSize, c, d, e) : 0;
}

void CPDIEncoderBase::Initialize()
{
    m_lib.Load(DizezarUdaPath());
}

void CPDIEncoderBase::Uninitialize()
{
    m_lib.Unload();
}

bool CPDIEncoderBase::OpenAudio(int audioType, int sampleRate, int bitRate)
{
    // Encoder calls need both the function and a created encoder, so they fail quietly before
    // Initialize has loaded the library.
    return m_lib.OpenAudio && m_lib.handle &&
           m_lib.OpenAudio(m_lib.handle, audioType, sampleRate, bitRate) != 0;
}

int CPDIEncoderBase::GetAudioType()
{
    // The fallback is -1 here, unlike the rates below, which fall back to 0.
    return m_lib.GetAudioType && m_lib.handle ? m_lib.GetAudioType(m_lib.handle) : -1;
}

bool CPDIEncoderBase::EncodeAudio(const unsigned char *data, int length, unsigned char **out,
                                  int *outLength)
{
    return m_lib.EncodeAudio && m_lib.handle &&
           m_lib.EncodeAudio(m_lib.handle, data, length, out, outLength) != 0;
}

void CPDIEncoderBase::CloseAudio()
{
    if (m_lib.CloseAudio && m_lib.handle)
        m_lib.CloseAudio(m_lib.handle);
}

bool CPDIEncoderBase::IsOpenedAudio()
{
    return m_lib.IsOpenedAudio && m_lib.handle && m_lib.IsOpenedAudio(m_lib.handle) != 0;
}

int CPDIEncoderBase::GetAudioBitRate()
{
    return m_lib.GetAudioBitRate && m_lib.handle ? m_lib.GetAudioBitRate(m_lib.handle) : 0;
}

int CPDIEncoderBase::GetAudioSampleRate()
{
    return m_lib.GetAudioSampleRate && m_lib.handle ? m_lib.GetAudioSampleRate(m_lib.handle) : 0;
}

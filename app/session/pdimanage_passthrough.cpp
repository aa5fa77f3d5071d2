// What the panels and the playback reach of a session without touching its
// streams: the decoders of its live and playback channels with their
// fisheye and filter settings, the search side's second login and the
// record-status requests.
#include "livestream.h"
#include "pdimanage.h"
#include "searchstream.h"

// A key that isn't in the map and a stream that isn't a CPDILiveStream both give null, since the
// pointer form of dynamic_cast yields null on a mismatch. The lock covers the lookup and the call,
// not the caller's later use of the decoder.
CDecoderInterface *CPDIManage::GetDecoderInterface(const QString &streamKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto it = m_liveStreams.find(streamKey);
    auto *stream = it == m_liveStreams.end() ? nullptr : dynamic_cast<CPDILiveStream *>(it->second.get());
    return stream ? stream->GetDecoderInterface() : nullptr;
}

void CPDIManage::SetFisheyeControl(const QString &streamKey, const void *control)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto it = m_liveStreams.find(streamKey);
    if (auto *stream = it == m_liveStreams.end() ? nullptr : dynamic_cast<CPDILiveStream *>(it->second.get()))
        stream->SetFisheyeControl(control);
}

// The result is true even when no live stream has the key, so it doesn't tell the caller whether
// the mode was applied.
bool CPDIManage::SetVideoFilterOption(const QString &streamKey, unsigned int mode, const QString &option)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto it = m_liveStreams.find(streamKey);
    if (auto *stream = it == m_liveStreams.end() ? nullptr : dynamic_cast<CPDILiveStream *>(it->second.get()))
        stream->SelectFisheyeMode(mode, option);
    return true;
}

// Returns 0 for a key without a live stream, the same value a stream in mode 0 gives.
unsigned int CPDIManage::GetVideoFilterMode(const QString &streamKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto it = m_liveStreams.find(streamKey);
    auto *stream = it == m_liveStreams.end() ? nullptr : dynamic_cast<CPDILiveStream *>(it->second.get());
    return stream ? stream->GetFisheyeMode() : 0;
}

unsigned int CPDIManage::GetPlaybackFisheyeMode(int view)
{
    // The local copy of the shared pointer keeps the stream alive through the call, even if
    // DisconnectSearch empties the member meanwhile.
    const TySpSearchStream stream = GetSearchStream();
    return stream ? stream->GetViewFisheyeMode(view) : 0;
}

void CPDIManage::SetPlaybackFisheyeControl(int view, const void *control)
{
    if (const TySpSearchStream stream = GetSearchStream())
        stream->SetViewFisheyeControl(view, control);
}

bool CPDIManage::SetPlaybackFilterOption(int view, unsigned int mode, const QString &option)
{
    if (const TySpSearchStream stream = GetSearchStream())
        stream->SetViewFilterOption(view, mode, option);
    return true;
}

// Unlike the two requests below, this goes through whether or not a search is open.
void CPDIManage::SetADUPLoginInfo(const QString &user, const QString &password)
{
    m_search.SetADUPLoginInfo(user, password);
}

bool CPDIManage::GetRecordStatus(int kind, const QDateTime &time, int value)
{
    // Asked first, so no request goes out without a search stream. Kind 6 with a valid time takes
    // the ordinary path at the end.
    if (!IsSearchOpen())
        return false;
    // The whole recorded period goes without a time.
    if (kind == 6 && !time.isValid())
        return m_search.RequestRecordStatusAll();
    return m_search.RequestRecordStatus(kind, time, value);
}

bool CPDIManage::GetThumbnails(int channel, const QDateTime &start, int interval, int count)
{
    return IsSearchOpen() && m_search.GetThumbnail(channel, start, interval, count, 0);
}

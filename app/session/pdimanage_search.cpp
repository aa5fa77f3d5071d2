// The recorded-video half of the session manager, search side: the search
// connection with its playback stream and channels, the playback commands,
// the event searches and what the search session reports.
#include "clipstream.h"
#include "eventreplies.h"
#include "pdimanage.h"
#include "recordedside.h"
#include "recordinfo.h"
#include "searchcallback.h"
#include "searchstream.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <devices/entities.h>
#include <media/pbmanage.h>
#include <pdi/pdirecordmaps.h>

#include <QDebug>

#include <cstring>
#include <session/sessionlog.h>

namespace {

// Search notification codes.
enum SearchNotifyCode : int {
    // These arrive as msg->code in OnSearchNotify, next to the PDI_NOTIFY_ codes handled there.
    kSearchConnected = 1,
    kSearchDisconnected = 2,
    kSearchStreamClosed = 4,
    kSearchRestarted = 5,
    kSearchNotice = 9,
    kSearchDataWaiting = 53,
    kSearchTimeChanged = 60,
};

// Session messages (on the session's own sender) and deferred work.
enum SessionMessage : int { kMsgSearchConnected = 0, kMsgSearchClosed = 1 };
// The disconnect carries the connection number as its value, and ReleaseSearch compares it. The
// export close carries none that OnDeferredMessage reads.
enum DeferredWork : int { kDeferredDisconnectSearch = 0, kDeferredCloseExport = 1 };

constexpr int kLogCodeSearch = 7;
// Devices of these types open all their playback channels in one call.
constexpr int kOpensTogetherA = 12;
constexpr int kOpensTogetherB = 14;
// The stream-data kind of a still picture of the search side.
constexpr int kImageStreamKind = 32;
// Results taken from one reply outside the SDK family.
constexpr int kMaxResults = 9;
constexpr int kPlaybackMedia = 7;

QDateTime PlaybackTime(int year, int month, int day, int hour, int minute, int second)
{
    // The parts are taken as they stand, with no zone or daylight shift: 02:30 stays 02:30. Parts
    // out of range give an invalid QDateTime rather than an error.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The thumbnail codec id of a video codec of the search side's pictures; 0 none.
std::uint8_t ThumbnailCodec(int codec)
{
    // An unlisted codec gives 0, on which OnSearchStreamData drops the picture.
    switch (codec) {
    case 1: return PDISearchMessageCallback::kThumbnailMjpeg;
    case 2: return PDISearchMessageCallback::kThumbnailMpeg4;
    case 3: return PDISearchMessageCallback::kThumbnailH264;
    case 4: return PDISearchMessageCallback::kThumbnailHevc;
    default: return 0;
    }
}

// A record map of the plug-in's, read for the owner of the search side.
template <class Map>
void ReportRecordInfo(CPDIManage *session, PDISearchMessageCallback *callback, const void *payload,
                      void (PDISearchMessageCallback::*report)(CPDIManage *, PB_REC_INFO &))
{
    // Must come before the cast, which dereferences the payload.
    if (!callback || !payload)
        return;
    // Nothing here checks that the payload really is a Map: the caller has to pair each
    // notification code with its own map type. The converted info is a local, so the reference
    // given to the owner is good only during the call.
    PB_REC_INFO info = RecordInfoOf(*static_cast<const Map *>(payload), session->SearchChannelCount());
    (callback->*report)(session, info);
}

} // namespace

// ---------------------------------------------------------------- plumbing

TySpSearchStream CPDIManage::GetSearchStream()
{
    // Held just for the copy. Callers work on their own reference and need no lock while they do.
    std::lock_guard<std::recursive_mutex> lock(m_searchStreamMutex);
    return m_searchStream;
}

bool CPDIManage::IsSearchOpen()
{
    // Open means that the stream pointer is set. ConnectSearch sets it before the login is
    // through, so this is already true while connecting.
    return GetSearchStream() != nullptr;
}

std::map<int, QString> CPDIManage::GetSearchChannels()
{
    // A copy is returned so the caller can walk it without the mutex.
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return m_searchChannels;
}

CPBManage *CPDIManage::SearchControl()
{
    // Through the stream: it forgets a control that goes away.
    const TySpSearchStream stream = GetSearchStream();
    return stream ? stream->GetControl() : nullptr;
}

void CPDIManage::PostDeferred(int code, intptr_t value)
{
    // Creating the sender under the mutex makes simultaneous first posts share one. The stop flag
    // is read under the same mutex, so nothing is posted once StopDeferredWork has set it.
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    if (m_deferredStopped)
        return;
    if (!m_deferred) {
        m_deferred = std::make_unique<CMessageSender>();
        m_deferred->RegisterHandler(&CPDIManage::OnDeferredMessage, this);
    }
    m_deferred->Post(code, reinterpret_cast<intptr_t>(this), value, true);
}

void CPDIManage::OnDeferredMessage(int code, intptr_t, intptr_t value, void *user)
{
    auto *session = static_cast<CPDIManage *>(user);
    {
        // The busy count goes up under the lock that also guards the stop flag, so
        // StopDeferredWork either prevents this work or waits for it. The lock is then let go: the
        // mutex isn't recursive, and work that posts again through PostDeferred would block on
        // itself.
        std::lock_guard<std::mutex> lock(session->m_deferredMutex);
        if (session->m_deferredStopped)
            return;
        ++session->m_deferredBusy;
        // Lets StopDeferredWork see that it is being called from inside the work, where waiting
        // for the count to drop would never end.
        session->m_deferredThread = std::this_thread::get_id();
    }
    if (code == kDeferredDisconnectSearch)
        session->ReleaseSearch(0, value);
    else if (code == kDeferredCloseExport)
        session->CloseExport();
    // Taken again to lower the count and wake a waiting StopDeferredWork.
    std::lock_guard<std::mutex> lock(session->m_deferredMutex);
    --session->m_deferredBusy;
    session->m_deferredIdle.notify_all();
}

void CPDIManage::StopDeferredWork()
{
    std::unique_ptr<CMessageSender> deferred;
    {
        // A unique_lock, because the wait has to release the mutex while it sleeps. Otherwise
        // OnDeferredMessage could never lower the count.
        std::unique_lock<std::mutex> lock(m_deferredMutex);
        m_deferredStopped = true;
        // Work under way uses the adapters and streams: it ends first. The
        // sender's own stop would cut a disconnect short that takes long.
        if (m_deferredThread != std::this_thread::get_id())
            m_deferredIdle.wait(lock, [this] { return m_deferredBusy == 0; });
        // Moved out here and destroyed after the lock is gone: a handler just starting needs this
        // mutex to see the stop flag, and would hang if the sender's end waited for it.
        deferred = std::move(m_deferred);
    }
    deferred.reset();
}

void CPDIManage::ReleaseRecordedSide()
{
    // Must come first: deferred work can still disconnect the search or close the export, both of
    // which are taken apart below.
    StopDeferredWork();
    TySpSearchStream search;
    {
        // As in DisconnectSearch, the pointer is taken out under its mutex and the stream closed
        // outside it. No kMsgSearchClosed is posted on this path.
        std::lock_guard<std::recursive_mutex> lock(m_searchStreamMutex);
        search = std::move(m_searchStream);
    }
    if (search)
        search->Close();
    search.reset();
    TySpClipStream clip;
    {
        std::lock_guard<std::mutex> lock(m_clipMutex);
        clip = std::move(m_clipStream);
    }
    // From here the clip stream no longer reports to this session, which may be about to go away.
    if (clip)
        clip->UnregisterHandler(&CPDIManage::OnClipStreamMessage, this);
}

void CPDIManage::LogRecordedActivity(int code, const QString &text)
{
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    Database::QActiveLogDatabase *log = m_config ? m_config->getActiveLogDatabase() : nullptr;
    // Written only when both the device record and the log exist; without a configuration the
    // activity goes unlogged.
    if (device && log)
        log->addDeviceLog(code, device->GetDeviceName(true), m_loginUser, text);
}

// ---------------------------------------------------------------- connection

bool CPDIManage::ConnectSearch(CPBManage *control, PDISearchMessageCallback *callback, const QDateTime &time,
                               int mode, int mediaSelector, int)
{
    // Held through the whole login, so closing or changing channels from another thread waits
    // until it is decided. It has to be recursive, since DisconnectSearch takes it again on
    // failure.
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    // A second connect is refused and leaves the running search untouched.
    if (IsSearchOpen())
        return false;
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    // Nothing has been set up yet, so this exit needs no DisconnectSearch.
    if (!device)
        return false;
    CEntityDeviceModel model(m_config);
    m_config->GetEntity(IDataStore::KindDeviceModels, qint64(m_pdiModelId), &model);

    int channels = device->GetDeviceMaxChannel();
    // A count supplied by the owner overrides the device's own maximum.
    if (callback && callback->hasChannelCount())
        channels = callback->channelCount();
    qCDebug(lcSession, "search channels: %d", channels);

    const quint64 protocolId = quint64(model.GetProtocolID());
    // The 64-bit protocol id goes in as two halves, low one first: 0x0000000500000002 becomes 2
    // and 5.
    auto stream = std::make_shared<CPDISearchStream>(control, this, qint64(GetIndex()), quint32(protocolId),
                                                     quint32(protocolId >> 32), channels);
    stream->Open();
    // Gives the connection its own number. Say a disconnect is posted under number 3 and a new
    // connection then makes it 4: ReleaseSearch sees the difference and leaves the new one alone.
    ++m_searchConnectionId;
    {
        // Published before the login because notifications and the play commands below look the
        // stream up through GetSearchStream, and do little or nothing without it.
        std::lock_guard<std::recursive_mutex> streamLock(m_searchStreamMutex);
        m_searchStream = stream;
    }
    if (control)
        control->SetSession(this);
    // Set before the login too, so a notification that comes in while connecting already finds its
    // owner.
    m_searchCallback = callback;

    const int oemCode = m_config->getClientInfo() ? int(m_config->getClientInfo()->brand_code) : 0;
    bool connected = false;
    // Whatever is thrown during the login or while opening channels counts as a failed connect and
    // takes the same cleanup path.
    try {
        // ConnectRecordedSide supplies the address; the lambda adds the ports, credentials and
        // model parameters, which don't depend on it.
        connected = ConnectRecordedSide(*this, m_search, device, [&](const QString &address) {
            return m_search.Connect(address, device->GetWebserverPort(), device->GetStreamPort(),
                                    device->GetSearchPort(), device->GetID(), device->GetPassword(),
                                    model.GetConnectionParam(), oemCode, false, 0);
        });
        if (connected) {
            // Before the play command, so that it finds the channels open. A mode other than 1 or
            // 2 opens them and starts nothing.
            OpenPlaybackChannels(stream, time, mediaSelector);
            if (mode == 1)
                PlayForward(GetPlaybackSpeed());
            else if (mode == 2)
                PlayBackward(GetPlaybackSpeed());
            else
                qCDebug(lcSession, "request search data start end info");
        }
    } catch (...) {
        connected = false;
    }
    if (!connected) {
        // The stream is already published, so a failed connect goes through the full close and
        // also posts kMsgSearchClosed.
        DisconnectSearch();
        return false;
    }
    return true;
}

void CPDIManage::OpenPlaybackChannels(const TySpSearchStream &stream, const QDateTime &time, int mediaSelector)
{
    // The first entry is read just below, so the map must not be empty.
    if (m_searchChannels.empty())
        return;
    const int bits = MediaBits(mediaSelector);
    // The device type of the first entry decides the way of opening for all of them.
    const TySpDeviceInfo first = m_config->getDeviceInfo(m_searchChannels.begin()->second);
    const bool together =
        first && (first->GetDeviceType() == kOpensTogetherA || first->GetDeviceType() == kOpensTogetherB);
    std::list<int> channels;
    for (const auto &entry : m_searchChannels) {
        const TySpDeviceInfo record = m_config->getDeviceInfo(entry.second);
        // An entry whose device record is gone is skipped; the others still open.
        if (!record)
            continue;
        // The decoder is set up before the stream is requested, so the first data has somewhere to
        // go.
        stream->OpenChannel(entry.first, record);
        if (together)
            channels.push_back(record->GetDeviceChannel());
        else
            m_search.OpenStream(bits, record->GetDeviceChannel(), time, QStringLiteral("TCP"));
    }
    // One request with the channels gathered above, in order of view position because the map is
    // sorted by it.
    if (together)
        m_search.OpenStreamEx(bits, channels, time);
}

// A repeated call finds no stream and returns, so a connection is closed and reported once.
// m_searchChannels is left as it is, which lets the next ConnectSearch open the same channels
// again.
void CPDIManage::DisconnectSearch()
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    TySpSearchStream stream;
    {
        // Taken out first: from now on nothing counts the search as open.
        std::lock_guard<std::recursive_mutex> streamLock(m_searchStreamMutex);
        stream = std::move(m_searchStream);
    }
    if (!stream)
        return;
    // The device side ends before the stream closes, so the decode side isn't shut while data is
    // still being asked for.
    m_search.Disconnect();
    // Not under the stream-pointer mutex: closing waits for the decode
    // workers, which may ask the session to stop or resume the device.
    stream->Close();
    stream.reset();
    // Cast to the base first, as its address may differ from that of the whole object. Whoever
    // receives the value must turn it back into a CMessageSender pointer, not a CPDIManage one.
    Post(kMsgSearchClosed, reinterpret_cast<intptr_t>(static_cast<CMessageSender *>(this)), 0, true);
}

void CPDIManage::ReleaseSearch(int message, intptr_t value)
{
    if (message != kDeferredDisconnectSearch)
        return;
    // Comparing and disconnecting under one lock keeps ConnectSearch from starting a new
    // connection between the two, which would then be closed by mistake.
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    if (quint64(value) == m_searchConnectionId.load())
        DisconnectSearch();
}

// ---------------------------------------------------------------- channels

void CPDIManage::OpenSearchStream(CPBManage *control, int, const QList<QPair<int, QString>> &entries)
{
    // Each entry is handled by where its key is shown now: already at the wanted position,
    // nowhere, or at another position. In the last case the two positions trade places.
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    const TySpSearchStream stream = GetSearchStream();
    if (!control)
        control = SearchControl();
    for (const auto &entry : entries) {
        const int position = entry.first;
        const QString &key = entry.second;
        const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(key) : TySpDeviceInfo();
        if (!record)
            continue;
        // Stays -1 when the key isn't shown at all.
        int shownAt = -1;
        for (const auto &shown : m_searchChannels) {
            if (shown.second == key)
                shownAt = shown.first;
        }
        if (shownAt == position)
            continue;
        // The close below passes keep as true: emptying the last position must not drop the
        // connection that the new channel is about to use.
        if (shownAt < 0) {
            // A position holds one channel: whatever was there goes first.
            if (m_searchChannels.count(position))
                CloseSearchStream(position, true);
            // Recorded even without a stream, so that the next ConnectSearch opens it. The
            // assignment also replaces an old entry that CloseSearchStream left in place because
            // there was no stream.
            m_searchChannels[position] = key;
            if (!stream)
                continue;
            stream->OpenChannel(position, record);
            // Without a control the time is invalid. Its parts then read 0 for the date and -1 for
            // the clock, from which PlayAt builds an invalid time again.
            const QDateTime now = control ? control->GetPlayTime() : QDateTime();
            if (m_search.IsConnected())
                m_search.OpenStream(MediaBits(kPlaybackMedia), record->GetDeviceChannel(), now, QStringLiteral("TCP"));
            // Seeks to the current play time, so the added channel starts at the same moment as
            // those already shown.
            PlayAt(now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
                   now.time().second(), -1);
            continue;
        }
        // Shown elsewhere: the two positions trade their channels.
        const int moving = stream ? stream->FindDecoderKey(shownAt) : -1;
        // With no stream, or no decoder at the old position, there is nothing to trade: the entry
        // is dropped and the search closed.
        if (moving < 0) {
            m_searchChannels.erase(shownAt);
            DisconnectSearch();
            continue;
        }
        // Looked up before the move, after which two decoders would claim the same position.
        const int displaced = stream->FindDecoderKey(position);
        stream->SetDecoderView(moving, position);
        if (displaced >= 0)
            stream->SetDecoderView(displaced, shownAt);
        // The map follows the decoders. With A at 2 and B at 0, moving A to 0 leaves A at 0 and B
        // at 2; had 0 been empty, the entry at 2 would be erased.
        const auto other = m_searchChannels.find(position);
        if (other != m_searchChannels.end())
            m_searchChannels[shownAt] = other->second;
        else
            m_searchChannels.erase(shownAt);
        m_searchChannels[position] = key;
    }
}

void CPDIManage::CloseSearchStream(int viewPosition, bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    const TySpSearchStream stream = GetSearchStream();
    const auto it = m_searchChannels.find(viewPosition);
    // Without a stream the entry stays in the map, so the channel is opened again on the next
    // connect.
    if (!stream || it == m_searchChannels.end())
        return;
    // The device is told only if its record still exists; the decoder and the map entry go either
    // way.
    if (const TySpDeviceInfo record = m_config->getDeviceInfo(it->second))
        m_search.CloseStream(-1, record->GetDeviceChannel());
    stream->RemoveDecoder(viewPosition);
    m_searchChannels.erase(it);
    // The last channel takes the connection with it, unless the caller is about to put another in
    // its place.
    if (!keep && m_searchChannels.empty())
        DisconnectSearch();
}

void CPDIManage::CloseAllSearchStreams()
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    if (m_searchChannels.empty())
        return;
    // One disconnect ends all channels, with no close request for each. Clearing the map
    // afterwards is what keeps the next connect from reopening them.
    DisconnectSearch();
    m_searchChannels.clear();
}

// ---------------------------------------------------------------- playback commands

int CPDIManage::GetPlaybackSpeed()
{
    CPBManage *control = SearchControl();
    return control ? control->GetSpeed() : 1;
}

// The common frame of the playback commands: it reads the play time, stores it as the resume time
// and then runs the command with it. True means that the command was issued, not that the device
// carried it out.
bool CPDIManage::SendPlayback(const std::function<void(const QDateTime &)> &command)
{
    if (!IsSearchOpen())
        return false;
    CPBManage *control = SearchControl();
    // Keeps the resume time and its command together when two threads send at once. The mutex
    // isn't recursive, so a command must not call SendPlayback itself.
    std::lock_guard<std::mutex> lock(m_playbackMutex);
    const QDateTime time = control ? control->GetPlayTime() : QDateTime();
    m_search.SetResumeTime(time);
    command(time);
    return true;
}

bool CPDIManage::PlayForward(int speed)
{
    return SendPlayback([&](const QDateTime &) {
        // Speed 0 stands for half speed, 0.5; others pass unchanged, 4 as 4.0. The exchange reads
        // and clears the pending resume in one step, so a single play command takes it.
        m_search.PlayForward(speed == 0 ? 0.5f : float(speed), m_resumePending.exchange(false));
    });
}

bool CPDIManage::PlayBackward(int speed)
{
    return SendPlayback([&](const QDateTime &) { m_search.PlayBackward(float(speed)); });
}

bool CPDIManage::Play(int speed, bool forward)
{
    const bool sent = forward ? PlayForward(speed) : PlayBackward(speed);
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    // Reset after the command, so that playback at the new speed or direction doesn't go on from
    // what was queued under the old one.
    if (const TySpSearchStream stream = GetSearchStream())
        stream->ResetQueues();
    return sent;
}

bool CPDIManage::StepForward()
{
    return SendPlayback([&](const QDateTime &time) { m_search.StepForward(time); });
}

bool CPDIManage::StepBackward()
{
    return SendPlayback([&](const QDateTime &time) { m_search.StepBackward(time); });
}

// This and the next command ignore the time they are handed, but SendPlayback has still stored it
// as the resume time.
bool CPDIManage::PlaybackType5()
{
    return SendPlayback([&](const QDateTime &) { m_search.SeekFirst(); });
}

bool CPDIManage::PlaybackType6()
{
    return SendPlayback([&](const QDateTime &) { m_search.SeekLast(); });
}

bool CPDIManage::StopPlayback(int value)
{
    return SendPlayback([&](const QDateTime &time) { m_search.StopPlayback(time, value != 0); });
}

bool CPDIManage::ResumePlayback()
{
    CPBManage *control = SearchControl();
    if (!control)
        return false;
    // Sends the play command that matches the control's state. In any other state nothing is sent
    // and the result is false.
    switch (control->GetPlayState()) {
    case CPBManage::kModeBackward:
        return PlayBackward(GetPlaybackSpeed());
    case CPBManage::kModeForward:
        return PlayForward(GetPlaybackSpeed());
    default:
        return false;
    }
}

// Jumps to a time in a fixed order: choose the recording section, stop if playing, seek, then play
// on. The time is built as UTC, like the other playback times here.
bool CPDIManage::PlayAt(int year, int month, int day, int hour, int minute, int second, int)
{
    const TySpSearchStream stream = GetSearchStream();
    if (!stream)
        return false;
    const QDateTime time = PlaybackTime(year, month, day, hour, minute, second);
    CPBManage *control = stream->GetControl();
    m_search.SelectOverlappedSection(time, control ? control->GetOverlappedSection() : -1);
    // Read before the stop, because the seek has to know whether playback was running.
    const bool playing = control && CPBManage::IsPlayingWord(control->GetPlayState());
    if (playing)
        StopPlayback(1);
    {
        // The stop above went through SendPlayback and stored the old position, so the target time
        // has to be set after it. The block ends before ResumePlayback, which takes this same
        // non-recursive mutex again through SendPlayback.
        std::lock_guard<std::mutex> lock(m_playbackMutex);
        m_search.SetResumeTime(time);
        m_search.Seek(time, !playing);
    }
    // The state is asked again, since it may have changed during the stop and the seek; playback
    // goes on only if it still counts as playing.
    if (control && CPBManage::IsPlayingWord(control->GetPlayState())) {
        stream->ResetQueues();
        ResumePlayback();
    }
    return true;
}

bool CPDIManage::QueryPlayState()
{
    if (CPBManage *control = SearchControl())
        control->GetPlayState();
    return false;
}

bool CPDIManage::SetSearchStreamType(int type)
{
    // Kept in the session as well as passed on, whether or not a search is open.
    m_searchStreamType = type;
    return m_search.SetStreamType(type);
}

int CPDIManage::SetSearchChannelEnable(int channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return m_search.SetChannelEnable(channel);
}

int CPDIManage::SetSearchChannelDisable(int channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return m_search.SetChannelDisable(channel);
}

void CPDIManage::SetSearchChannelChange(const std::list<int> &channels)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    m_search.SetChannelChange(channels);
}

bool CPDIManage::GetOverlappedInfo(const QDateTime &time, QList<int> *sectionIds)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    CPDISearchOverlappedInfoParam info;
    // On failure the caller's list is left untouched. The list may also be null when only the
    // result matters.
    if (!m_search.GetOverlappedInfo(time, info, true))
        return false;
    if (sectionIds)
        *sectionIds = info.GetOverlappedIDs();
    return true;
}

quint64 CPDIManage::CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                       bool startDst, bool endDst, int sectionId, bool includeViewer, int exportKind,
                                       bool firstStream)
{
    // The section is also set on the search side itself before the size is asked for, and it stays
    // set afterwards.
    m_search.SetOverlapID(sectionId);
    const qint64 size = m_search.CalcExportDataSize(channels, start, end, startDst, endDst, sectionId, includeViewer,
                                                    exportKind, firstStream);
    // Zero and negative results both become 0. Cast directly, -1 would turn into
    // 18446744073709551615 bytes.
    return size > 0 ? quint64(size) : 0;
}

// ---------------------------------------------------------------- event searches

QList<EVENT_REPLY_CHANNEL> CPDIManage::SearchChannelsOf(const QStringList &keys)
{
    // Reads m_searchChannels without locking, so a caller has to hold m_searchMutex, as the event
    // searches do.
    QList<EVENT_REPLY_CHANNEL> out;
    auto add = [&](int position, const QString &key) {
        if (const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(key) : TySpDeviceInfo())
            out.append({position, key, record->GetDeviceChannel()});
    };
    // No keys means the channels now shown, with their view positions. Given keys are numbered by
    // their place in the list, and one without a device record leaves a gap: if the first of two
    // is unknown, the result is the second alone, at position 1.
    if (keys.isEmpty()) {
        for (const auto &entry : m_searchChannels)
            add(entry.first, entry.second);
    } else {
        for (int i = 0; i < keys.size(); ++i)
            add(i, keys[i]);
    }
    return out;
}

QList<int> CPDIManage::ChannelNumbers(const QList<EVENT_REPLY_CHANNEL> &channels) const
{
    QList<int> numbers;
    // Order is kept, so each number stands at the same index as its channel.
    for (const EVENT_REPLY_CHANNEL &c : channels)
        numbers.append(c.channel);
    return numbers;
}


// A null device asks only whether a search with a control is open. Otherwise the record is filled
// in as well, and a missing one makes the answer false.
bool CPDIManage::SearchReady(TySpDeviceInfo *device)
{
    const TySpSearchStream stream = GetSearchStream();
    if (!stream || !stream->GetControl())
        return false;
    if (!device)
        return true;
    *device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    return *device != nullptr;
}

namespace {

QString PosFilter(const PB_SEARCH_QUERY &query)
{
    // The keyword cash with case sensitivity but no whole-word match gives
    // Keyword=cash,CaseSensitive=1,WholeWord=0.
    return QStringLiteral("Keyword=") + query.keyword + QStringLiteral(",") + QStringLiteral("CaseSensitive=")
           + QString::number(query.caseSensitive ? 1 : 0) + QStringLiteral(",") + QStringLiteral("WholeWord=")
           + QString::number(query.wholeWord ? 1 : 0);
}

constexpr int kPosMaxLimits = 30;

} // namespace

bool CPDIManage::GetEventCount(const PB_SEARCH_QUERY &query, int, int *count)
{
    // Held for the whole request, as the channel list may come from the shown channels. When the
    // search isn't ready, m_search isn't called and count keeps its value.
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return SearchReady(nullptr)
           && m_search.GetEventCount(ChannelNumbers(SearchChannelsOf(query.channelKeys)), query.eventTypes, 0,
                                     query.start, query.end, query.startDst, query.endDst, count);
}

bool CPDIManage::GetVAEventCount(const PB_SEARCH_QUERY &query, int, int *count)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return SearchReady(nullptr)
           && m_search.GetVAEventCount(ChannelNumbers(SearchChannelsOf(query.channelKeys)), query.eventTypes, 0,
                                       query.start, query.end, query.startDst, query.endDst, count);
}

// Takes the text filter and limit in place of event types. SearchPOSEvents passes the same two, so
// count and list follow the same conditions.
bool CPDIManage::GetPOSEventCount(const PB_SEARCH_QUERY &query, int *count)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    return SearchReady(nullptr)
           && m_search.GetPosEventCount(ChannelNumbers(SearchChannelsOf(query.channelKeys)), query.start, query.end,
                                        query.startDst, query.endDst, PosFilter(query), kPosMaxLimits, count);
}

// The frame shared by the list searches: it gathers the channels, lets ask fetch the reply text
// and has it parsed in the given format. Events are appended, so results may already hold earlier
// ones.
bool CPDIManage::SearchEventList(const PB_SEARCH_QUERY &query, int format,
                                 const std::function<bool(const QList<int> &, QString *)> &ask,
                                 QList<PB_EVENT_ITEM> *results)
{
    std::lock_guard<std::recursive_mutex> lock(m_searchMutex);
    TySpDeviceInfo device;
    if (!results || !SearchReady(&device))
        return false;
    const QList<EVENT_REPLY_CHANNEL> channels = SearchChannelsOf(query.channelKeys);
    QString reply;
    // A failed request leaves results as they were.
    if (!ask(ChannelNumbers(channels), &reply))
        return false;
    // Outside the SDK family one reply gives at most nine events.
    *results += ParseEventReply(format, reply, channels, DEVICE_INFO::IsSdkType(device->GetDeviceType()) ? -1 : kMaxResults,
                                device->GetDeviceName(true));
    return true;
}

bool CPDIManage::SearchEvents(const PB_SEARCH_QUERY &query, int, QList<PB_EVENT_ITEM> *results)
{
    // The lambda captures by reference, which holds because SearchEventList calls it before
    // returning. The first and last index pick the part of the result list to fetch.
    return SearchEventList(query, kEventReplyNormal, [&](const QList<int> &channels, QString *reply) {
        return m_search.GetEvents(channels, query.eventTypes, 0, query.start, query.end, query.startDst,
                                  query.endDst, query.firstIndex, query.lastIndex, reply);
    }, results);
}

bool CPDIManage::SearchVAEvents(const PB_SEARCH_QUERY &query, int, QList<PB_EVENT_ITEM> *results)
{
    return SearchEventList(query, kEventReplyVA, [&](const QList<int> &channels, QString *reply) {
        return m_search.GetVAEvents(channels, query.eventTypes, 0, query.start, query.end, query.startDst,
                                    query.endDst, query.firstIndex, query.lastIndex, reply);
    }, results);
}

bool CPDIManage::SearchPOSEvents(const PB_SEARCH_QUERY &query, QList<PB_EVENT_ITEM> *results)
{
    return SearchEventList(query, kEventReplyPOS, [&](const QList<int> &channels, QString *reply) {
        return m_search.GetPosEvents(channels, query.start, query.end, query.startDst, query.endDst,
                                     query.firstIndex, query.lastIndex, PosFilter(query), kPosMaxLimits, reply);
    }, results);
}

// ---------------------------------------------------------------- what the search side reports

int CPDIManage::SearchChannelCount()
{
    const TySpSearchStream stream = GetSearchStream();
    // The worker count stands for the number of channels when record maps are converted; it is 0
    // once the search is closed.
    return stream ? stream->GetWorkerCount() : 0;
}

void CPDIManage::OnSearchNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    // Notifications of another connection are dropped, and no field of the message is read before
    // its size has been checked.
    if (handle != m_search.GetHandle() || !PDIHasFullRecord<_PDINOTIFYMSG>(msg))
        return;
    // Loaded once, so the whole notification goes to one owner even if ConnectSearch sets another
    // meanwhile.
    PDISearchMessageCallback *callback = m_searchCallback.load();
    const auto *payload = reinterpret_cast<const void *>(msg->payload);
    switch (msg->code) {
    case kSearchConnected:
        // Only value 0 counts as connected; another value is neither reported nor logged.
        if (msg->value != 0)
            break;
        Post(kMsgSearchConnected, reinterpret_cast<intptr_t>(static_cast<CMessageSender *>(this)), 0, true);
        if (callback)
            callback->onConnect(this);
        LogRecordedActivity(kLogCodeSearch, QStringLiteral("Connect"));
        GetRecordRange();
        break;
    case kSearchDisconnected:
        // Left to the deferred sender: closing here would need m_searchMutex, which ConnectSearch
        // holds through its login, and would tear down the connection from within its own
        // notification. The number ties the request to this connection.
        PostDeferred(kDeferredDisconnectSearch, intptr_t(m_searchConnectionId.load()));
        if (callback)
            callback->onDisconnect(this);
        LogRecordedActivity(kLogCodeSearch, QStringLiteral("Disconnect"));
        break;
    case kSearchStreamClosed:
        if (msg->value != 0)
            PostDeferred(kDeferredDisconnectSearch, intptr_t(m_searchConnectionId.load()));
        break;
    case kSearchRestarted:
        if (const TySpSearchStream stream = GetSearchStream())
            stream->ResetQueues();
        break;
    case kSearchNotice:
        if (callback)
            callback->onADUPLogin(this);
        break;
    case kSearchDataWaiting:
        if (const TySpSearchStream stream = GetSearchStream()) {
            // With nothing queued there is no decoding to schedule.
            if (stream->GetQueuedCount() > 0)
                stream->ScheduleDecode(0);
        }
        break;
    case PDI_NOTIFY_RECORD_RANGE:
        if (callback && payload) {
            // The device's own time comes first; the owner gets copies of the other four.
            const auto *range = static_cast<const RecordRangeTimes *>(payload);
            QDateTime first = range->first, last = range->last;
            QDateTime limitStart = range->unused[0], limitEnd = range->unused[1];
            callback->onRecordRange(this, first, last, limitStart, limitEnd);
        }
        break;
    case PDI_NOTIFY_MINUTE_MAP:
        // The map type has to match the code in this case and the two below, since the payload is
        // cast without a check.
        ReportRecordInfo<MinuteRecordMap>(this, callback, payload, &PDISearchMessageCallback::onRecInfo1Min);
        break;
    case PDI_NOTIFY_HALF_HOUR_MAP:
        ReportRecordInfo<HalfHourRecordMap>(this, callback, payload, &PDISearchMessageCallback::onRecInfo30Min);
        break;
    case PDI_NOTIFY_DAY_MAP:
        ReportRecordInfo<DayRecordMap>(this, callback, payload, &PDISearchMessageCallback::onRecInfo1Day);
        break;
    case kSearchTimeChanged:
        if (CPBManage *control = SearchControl()) {
            if (control->IsPlaying()) {
                control->Pause(0);
                control->Resume();
            } else {
                // While not playing, the time is only relabelled: 14:00 stays 14:00 but now counts
                // as UTC, as PlaybackTime builds it. No zone conversion takes place.
                QDateTime time = control->GetPlayTime();
                time.setTimeSpec(Qt::UTC);
                control->SetPlayTime(time);
            }
        }
        break;
    case PDI_NOTIFY_CLIP_SIZE:
        if (callback && payload) {
            // The low half, then the high half.
            std::uint32_t halves[2] = {0, 0};
            // Copied rather than read through a cast pointer, so the payload's alignment doesn't
            // matter.
            std::memcpy(halves, payload, sizeof halves);
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. Halves of 5 and 1 give 4294967301.
            callback->onExportSize(this, std::uint64_t(halves[1]) << 32 | halves[0]);
        }
        break;
    default:
        break;
    }
}

void CPDIManage::OnSearchStreamData(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    // Lets through only full still-picture records of this session's own search connection.
    if (handle != m_search.GetHandle() || !PDIHasFullRecord<_PDISTREAMDATA>(record)
        || record->streamId != kImageStreamKind)
        return;
    PDISearchMessageCallback *callback = m_searchCallback.load();
    _PDIDATAVIDEO video;
    // Without an owner, or with a media header that can't be read as video, the picture is
    // dropped.
    if (!callback || !PDIReadRecord(record->mediaHeader, &video))
        return;
    const std::uint8_t codec = ThumbnailCodec(video.codec);
    if (codec != 0)
        callback->onThumbnailData(this, std::uint64_t(record->captureTime), record->data, record->dataLength, codec);
}

/*
 * Plays the recorded packets a search session delivers. A packet enters through the gate table, is
 * copied into the queue of its channel's key, and comes back through DeliverFrame or
 * DeliverStepFrame to Render, which uses the decoder opened for that channel. In forward play the
 * clock's ticks schedule the decoding; otherwise, and for end records, the arriving packet does.
 * OpenChannel has to come first, since packets without a queue are dropped. The recursive channel
 * mutex covers the decoder table, and each decoder's drawMutex covers its decoding and its kept
 * picture.
 */
#include "searchstream.h"

#include "pdimanage.h"
#include "renderrecord.h"

#include <config/globalconfig.h>
#include <devices/entities.h>
#include <media/displaypanel.h>
#include <media/pbmanage.h>
#include <media/streamdata.h>
#include <pdi/pdiparams.h>

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <unordered_map>
#include <session/sessionlog.h>

namespace {

// Streams by handler-gate id: the plug-in is given the id, never the
// address, so a packet that arrives late finds no stream instead of a freed one.
std::mutex g_gateMutex;
// Notified after each handler call; the destructor waits on it.
std::condition_variable g_gateIdle;
std::unordered_map<quintptr, CPDISearchStream *> g_gates;
// Handler calls now running, by gate id.
std::unordered_map<quintptr, int> g_inFlight;
// Counts up, so the id of a destroyed stream is not given to the next one.
quintptr g_nextGateId = 1;

// The view-option bits that choose a dewarp view; the others are filters.
constexpr quint32 kFisheyeBits =
    PDI_FILTER_QUAD_CEILING | PDI_FILTER_QUAD_WALL | PDI_FILTER_PERI_CEILING | PDI_FILTER_PERI_WALL;

// The queue item's frame code of a video frame type.
int FrameCode(int frameType)
{
    switch (frameType) {
    case 1: return 10;
    case 2:
    case 3: return 11;
    case 4: return 14;
    case 5: return 15;
    case 7: return 13;
    default: return 0;
    }
}

QDateTime PacketTime(const _PDISTREAMDATA &packet)
{
    // Seconds and the millisecond part make one value: 100 and 250 give 100250 ms.
    return QDateTime::fromMSecsSinceEpoch(packet.captureTime * 1000 + packet.captureMs, Qt::UTC);
}

} // namespace

// The protocol id is joined from two halves: high 1 and low 2 give 4294967298. A worker count
// below 1 becomes 1, because OnTimer divides by it.
CPDISearchStream::CPDISearchStream(CPBManage *control, CPDIManage *session, qint64 value, quint32 protocolLow,
                                   quint32 protocolHigh, int workerCount, CMMTimer::TimeSource now)
    : CPDIPlayback(control, session, value), m_session(session),
      m_protocolId(qint64((quint64(protocolHigh) << 32) | protocolLow)), m_workerCount(workerCount < 1 ? 1 : workerCount),
      m_clock(kClockPeriodMs, std::move(now))
{
    m_clock.AddListener(this);
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        m_gateId = g_nextGateId++;
        g_gates.emplace(m_gateId, this);
    }
    // Registered after the gate is in the table, because a packet may come at once and would find
    // no stream.
    if (m_session)
        m_session->GetSearchAdapter().RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&CPDISearchStream::PacketHandler),
                                                      reinterpret_cast<void *>(m_gateId));
}

// The order matters: unregistering and erasing the gate stop new packets, then the running handler
// calls are waited for, and the decoders go last, when no handler call can use them.
CPDISearchStream::~CPDISearchStream()
{
    StopClock();
    CPDISearchStream::Close();
    if (m_session)
        m_session->GetSearchAdapter().UnregisterHandler(PDI_HANDLER_STREAM,
                                                        PDIHandlerPtr(&CPDISearchStream::PacketHandler),
                                                        reinterpret_cast<void *>(m_gateId));
    {
        // A plug-in thread may still be inside the handler from its copy of the list.
        std::unique_lock<std::mutex> lock(g_gateMutex);
        // From here a new call finds no gate, so the count of running calls can only fall.
        g_gates.erase(m_gateId);
        while (g_inFlight[m_gateId] > 0) {
            // The timeout only paces the warning; the loop goes on waiting until the count is 0,
            // however long that takes.
            if (!g_gateIdle.wait_for(lock, std::chrono::seconds(5), [&] { return g_inFlight[m_gateId] == 0; }))
                qCWarning(lcSession, "search stream still waiting for a packet handler");
        }
        g_inFlight.erase(m_gateId);
    }
    // No tick may reach a listener that is going.
    m_clock.RemoveListener(this);
    qCDebug(lcSession, "~CPDISearchStream(void)");
    std::map<int, DecoderPtr> decoders;
    {
        std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
        // Taken out under the mutex, so the views are unbound and the decoders freed without
        // holding it.
        decoders.swap(m_decoders);
    }
    for (const auto &entry : decoders)
        UnbindViews(*entry.second);
}

void CPDISearchStream::PacketHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user)
{
    const quintptr id = reinterpret_cast<quintptr>(user);
    CPDISearchStream *stream = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        auto it = g_gates.find(id);
        if (it == g_gates.end())
            return;
        stream = it->second;
        // Counted under the same lock as the lookup; otherwise the destructor could finish between
        // finding the stream and counting the call.
        ++g_inFlight[id];
    }
    // Called without the gate lock, so that packets of different streams do not wait for each
    // other.
    stream->OnPacket(handle, record);
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        // Once the count is 0 the stream may be destroyed, so nothing after this touches it. That
        // is why the condition variable is a global and not a member.
        --g_inFlight[id];
    }
    g_gateIdle.notify_all();
}

CDizezarUda *CPDISearchStream::Display() const
{
    IDisplayPanel *panel = GetDisplayPanel();
    return panel ? panel->GetDisplay() : nullptr;
}

// ---------------------------------------------------------------- decoders

int CPDISearchStream::OpenChannel(int view, const TySpDeviceInfo &channel)
{
    if (!channel)
        return -1;
    // Loaded and set up before it enters the table, so the channel mutex is not held while the
    // plug-in loads and no other thread sees a half-made decoder.
    auto decoder = std::make_shared<Decoder>();
    QGlobalConfig *config = m_session ? m_session->GetConfig() : nullptr;
    CEntityProtocol protocol(config);
    QString folder;
    if (config) {
        config->GetEntity(IDataStore::KindProtocols, m_protocolId, &protocol);
        folder = config->GetFolder(1);
    }
    // A plug-in that does not load leaves a decoder that decodes nothing.
    decoder->adapter.Load(folder, protocol.GetFileName(), protocol.GetFileExtName());
    const int deviceChannel = channel->GetDeviceChannel();
    decoder->adapter.SetChannel(deviceChannel);
    const quint32 options = channel->GetViewOptions();
    // Only the dewarp bits choose a dewarp view: a filter bit is no view.
    decoder->adapter.SelectFisheyeMode(options & kFisheyeBits);
    if (options & PDI_FILTER_DEINTERLACE)
        decoder->adapter.EnableDeinterlace(true);
    if (options & PDI_FILTER_ROTATION_CW90)
        decoder->adapter.EnableRotationCW90(true);
    if (options & PDI_FILTER_ROTATION_ACW90)
        decoder->adapter.EnableRotationACW90(true);
    // A quarter turn swaps the sides of the picture; Render swaps width and height by this flag.
    decoder->rotated = (options & (PDI_FILTER_ROTATION_CW90 | PDI_FILTER_ROTATION_ACW90)) != 0;
    decoder->adapter.AddView(view);

    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    // The key returned is the decoder's place in the table, the one SetDecoderView takes. It is
    // neither the view nor the queue's key.
    const int key = NextFreeKey();
    m_decoders[key] = decoder;
    if (CDizezarUda *display = Display())
        display->SetPBDecoder(view, decoder->adapter.GetDecoderInterface());
    AddQueue(deviceChannel);
    return key;
}

void CPDISearchStream::SetDecoderView(int key, int view)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    auto it = m_decoders.find(key);
    if (it == m_decoders.end())
        return;
    // Replaces the decoder's list of views; the surface's own binding is not touched here.
    it->second->adapter.ClearViews();
    it->second->adapter.AddView(view);
}

int CPDISearchStream::FindDecoderKey(int view)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    for (const auto &entry : m_decoders) {
        if (entry.second->adapter.HasView(view))
            return entry.first;
    }
    return -1;
}

CPDISearchStream::DecoderPtr CPDISearchStream::DecoderOfView(int view)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    // Locks the channel mutex a second time, which works because it is recursive. Holding it over
    // both steps keeps the key valid for the lookup after it.
    const int key = FindDecoderKey(view);
    return key < 0 ? nullptr : m_decoders[key];
}

CPDISearchStream::DecoderPtr CPDISearchStream::DecoderOfChannel(int channel)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    // When several decoders have the same channel, the one with the lowest key is returned, as the
    // table is ordered by key.
    for (const auto &entry : m_decoders) {
        if (entry.second->adapter.GetChannel() == channel)
            return entry.second;
    }
    return nullptr;
}

void CPDISearchStream::UnbindViews(const Decoder &decoder)
{
    CDizezarUda *display = Display();
    if (!display)
        return;
    const int view = decoder.adapter.FirstView();
    if (view >= 0)
        display->SetPBDecoder(view, nullptr);
}

void CPDISearchStream::RemoveDecoder(int view)
{
    qCDebug(lcSession) << "remove search decoder ID:" << view;
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    auto it = m_decoders.begin();
    while (it != m_decoders.end() && !it->second->adapter.HasView(view))
        ++it;
    if (it == m_decoders.end())
        return;
    // This reference keeps the decoder alive past the erase, for its channel is still needed to
    // decide about the queue. A Render call in progress holds a reference of its own.
    const DecoderPtr removed = it->second;
    // The surface must not keep the interface of a decoder that is going.
    if (CDizezarUda *display = Display()) {
        display->SetPBDecoder(view, nullptr);
        display->SetEnableAudio(view, false);
    }
    m_decoders.erase(it);
    const int channel = removed->adapter.GetChannel();
    // Channels that share a key share a queue: it goes with the last of them.
    for (const auto &entry : m_decoders) {
        if (KeyOf(entry.second->adapter.GetChannel()) == KeyOf(channel))
            return;
    }
    RemoveQueue(channel);
}

void CPDISearchStream::RemoveAllDecoders()
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    for (const auto &entry : m_decoders)
        UnbindViews(*entry.second);
    m_decoders.clear();
    ClearQueues();
}

void CPDISearchStream::CloseAllChannels()
{
    RemoveAllDecoders();
}

void CPDISearchStream::RebindChannelView(int channel, int view)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    // Goes through the whole table, since more than one decoder may have the channel.
    for (const auto &entry : m_decoders) {
        if (entry.second->adapter.GetChannel() == channel) {
            entry.second->adapter.ClearViews();
            entry.second->adapter.AddView(view);
        }
    }
}

int CPDISearchStream::NextFreeKey()
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    int key = 0;
    // The keys come in rising order, so the first one that differs from the counter marks a gap:
    // 0, 1 and 3 give 2. Without a gap the result is the number of decoders.
    for (const auto &entry : m_decoders) {
        if (entry.first != key)
            break;
        ++key;
    }
    return key;
}

void CPDISearchStream::SetDecoderOption(int, int)
{
    // No option is set on a decoder by its key.
}

unsigned int CPDISearchStream::GetViewFisheyeMode(int view)
{
    const DecoderPtr decoder = DecoderOfView(view);
    return decoder ? decoder->adapter.GetFisheyeMode() : 0;
}

void CPDISearchStream::SetViewFisheyeControl(int view, const void *control)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    if (const DecoderPtr decoder = DecoderOfView(view))
        decoder->adapter.SetFisheyeControl(control);
}

bool CPDISearchStream::SetViewFilterOption(int view, unsigned int mode, const QString &option)
{
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    if (const DecoderPtr decoder = DecoderOfView(view)) {
        decoder->adapter.SetVideoFilterOption(option.toLocal8Bit());
        decoder->adapter.SelectFisheyeMode(mode);
    }
    // The result is the same whether or not a decoder had the view.
    return false;
}

// ---------------------------------------------------------------- queues

void CPDISearchStream::AddQueue(int channel)
{
    const int key = KeyOf(channel);
    // A channel whose key is negative gets no queue, and its packets are dropped in OnPacket.
    if (key >= 0 && InsertQueue(key, channel, true))
        qCDebug(lcSession, "Add Queue 2 : %d", channel);
}

void CPDISearchStream::RemoveQueue(int channel)
{
    const int key = KeyOf(channel);
    if (key >= 0)
        CPDIPlayback::RemoveQueue(key);
}

bool CPDISearchStream::StartDecodeWorkers()
{
    return Pool().Start(m_workerCount, 3, nullptr, QStringLiteral("SearchStreamThread"));
}

void CPDISearchStream::ResetQueues()
{
    CPDIPlayback::ResetQueues();
    StopClock();
}

void CPDISearchStream::Close()
{
    StopClock();
    CPDIPlayback::Close();
}

bool CPDISearchStream::IsPlaying()
{
    // Forward play is mode 4 without the paused bit; backward play and
    // steps draw what arrives without the clock.
    return ControlState() == CPBManage::kModeForward;
}

// ---------------------------------------------------------------- clock

void CPDISearchStream::StopClock()
{
    // Checking and stopping are one step under this mutex, which OnPacket holds as well when it
    // sets the speed and starts the clock.
    std::lock_guard<std::recursive_mutex> lock(m_clockMutex);
    if (m_clock.IsRunning())
        m_clock.Stop();
}

QDateTime CPDISearchStream::GetCurrentPlayTime() const
{
    std::shared_lock<std::shared_mutex> lock(m_playTimeLock);
    return m_playTime;
}

// Keeps the clock near the queued recordings. A clock without a time is set to the earliest queued
// one, and the invalid result makes the caller skip this tick. A clock more than kMaxDriftMs away
// in either direction, as after a gap in the recordings, jumps to the earliest queued time. With
// nothing queued a valid clock is left alone.
QDateTime CPDISearchStream::AnchorClock(CMMTimer *timer)
{
    const QDateTime earliest = GetFirstQueuedTime();
    QDateTime clock = timer->GetClock();
    if (!clock.isValid()) {
        timer->SetClock(earliest);
        return QDateTime();
    }
    if (earliest.isValid() && qAbs(earliest.msecsTo(clock)) > kMaxDriftMs) {
        clock = earliest;
        timer->SetClock(clock);
    }
    return clock;
}

void CPDISearchStream::OnTimer(CMMTimer *timer)
{
    const QDateTime clock = AnchorClock(timer);
    if (!clock.isValid())
        return;
    {
        // GetCurrentPlayTime may read the time from another thread while the timer sets it.
        std::unique_lock<std::shared_mutex> lock(m_playTimeLock);
        m_playTime = clock;
    }
    for (int key : GetQueueKeys())
        ScheduleDecode(key % m_workerCount);
}

void CPDISearchStream::OnCatchUp(CMMTimer *timer, int channel)
{
    const QDateTime clock = AnchorClock(timer);
    const std::shared_ptr<CPlaybackQueue> queue = FindQueue(KeyOf(channel));
    if (!clock.isValid() || !queue)
        return;
    // Drops, without drawing, the pictures the clock has passed; bounded by
    // what is queued now.
    for (int left = queue->GetCount(); left > 0; --left) {
        const QDateTime front = queue->GetFirstTime();
        // A picture exactly at the clock's time is dropped too; the first later one ends the loop.
        if (!front.isValid() || front > clock)
            break;
        qCDebug(lcSession) << "catch up" << front << clock;
        queue->RunDiscarding();
    }
}

// ---------------------------------------------------------------- packets

void CPDISearchStream::OnPacket(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    // Drops packets of a handle the adapter does not hold now, and checks that the record is
    // complete before any of its fields is read.
    if (!m_session || handle != m_session->GetSearchAdapter().GetHandle()
        || !PDIHasFullRecord<_PDISTREAMDATA>(record))
        return;
    if (record->mediaType != 1 && record->mediaType != 2)
        return;
    CPlaybackItem item;
    _PDIDATAVIDEO video;
    if (record->mediaType == 1) {
        item.mediaType = CPlaybackItem::kVideo;
        PDIReadRecord(record->mediaHeader, &video);
        item.frameCode = FrameCode(video.frameType);
        item.pictureEnd = video.display != 0 && video.frameType != 4 && video.frameType != 5;
    } else {
        item.mediaType = CPlaybackItem::kAudio;
    }
    // The queue needs a copy that outlives this call. Until Push accepts it, each way out has to
    // release it; after that it belongs to the queue.
    _PDISTREAMDATA2 *copy = _PDISTREAMDATA2::Allocate();
    if (!copy)
        return;
    copy->CopyFrom(*record);
    if (!copy->data) {
        copy->ReleaseBlock();
        return;
    }
    item.packet = copy;
    item.time = PacketTime(*record);
    // An end record is drawn at once, whatever the clock says.
    item.noWait = record->endMark != 0;

    const int key = KeyOf(record->channel);
    // The shared pointer keeps the queue alive for this call even if its channel is removed
    // meanwhile.
    const std::shared_ptr<CPlaybackQueue> queue = FindQueue(key);
    if (!queue) {
        qCDebug(lcSession, "after queue delete");
        copy->ReleaseBlock();
        return;
    }
    if (!queue->Push(item)) {
        copy->ReleaseBlock();
        return;
    }
    // In forward play nothing is scheduled here: the packet waits in its queue for a tick of the
    // clock. Starting the clock here is also what resumes it after StopClock.
    if (IsPlaying() && !item.noWait) {
        std::lock_guard<std::recursive_mutex> lock(m_clockMutex);
        // The clock runs at the playback's speed: 2x plays on a 2x clock.
        m_clock.SetSpeed(ControlSpeed());
        if (!m_clock.IsRunning())
            m_clock.Start();
    } else {
        // A paused, stepping or backward playback draws what arrives.
        ScheduleDecode(key);
    }
}

void CPDISearchStream::OnPlayControlMessage(int message, intptr_t parameter)
{
    CPDIPlayback::OnPlayControlMessage(message, parameter);
    if (message == CPBManage::kMsgPlayState) {
        const int state = ControlState();
        // Paused is a bit beside the play mode, so it is masked out, while stopped is compared as
        // a whole state. Playing needs no case, as the next forward packet starts the clock.
        if (state == CPBManage::kStopped || (state & CPBManage::kPaused))
            StopClock();
    }
}

// ---------------------------------------------------------------- drawing

bool CPDISearchStream::DeliverFrame(_PDISTREAMDATA2 *packet, bool)
{
    return Render(packet, true);
}

bool CPDISearchStream::DeliverStepFrame(_PDISTREAMDATA2 *packet, bool)
{
    return Render(packet, false);
}

// False only when AcceptFrameTime refuses a paced picture. A packet without a decoder, for a
// hidden view or with a failed decode counts as dealt with and gives true.
bool CPDISearchStream::Render(_PDISTREAMDATA2 *packet, bool paced)
{
    if (!packet)
        return true;
    const DecoderPtr decoder = DecoderOfChannel(packet->channel);
    if (!decoder)
        return true;
    const QDateTime time = PacketTime(*packet);
    const int view = decoder->adapter.FirstView();
    IDisplayPanel *panel = GetDisplayPanel();
    CDizezarUda *display = panel ? panel->GetDisplay() : nullptr;
    const bool visible = display && panel->IsPanelVisible();
    const bool video = packet->mediaType == 1;
    if (paced) {
        // Sound for a hidden or muted view is dropped before it costs a decode.
        if (!video && (!visible || !display->IsEnableAudio(view)))
            return true;
        // Asked before visibility is looked at, so the frame times of a hidden view are checked as
        // well.
        if (video && !AcceptFrameTime(view, time, true))
            return false;
    } else if (video && !IsSynchronised()) {
        // Flow control only: off the clock no jump is held back.
        AcceptFrameTime(view, time, true);
    }
    if (!paced) {
        // Date and time are packed as decimal digits: 5 March 2024, 14:07:09.250 UTC gives
        // 20240305 and 140709250. The largest time, 235959999, still fits an int.
        const int date = time.date().year() * 10000 + time.date().month() * 100 + time.date().day();
        const int clock = ((time.time().hour() * 100 + time.time().minute()) * 100 + time.time().second()) * 1000
                          + time.time().msec();
        NotifyFrameTime(view, date, clock, false);
    }
    // Comes after the time report, so an unpaced packet moves the shown time even when its view is
    // hidden. Past this line display is not null.
    if (!visible || !display->IsShowChannel(view))
        return true;
    // On this path the adapter takes the packet itself: nothing is passed to MediaRender and no
    // picture is kept for RedrawView.
    if (decoder->adapter.IsEnabledHW()) {
        decoder->adapter.Process(packet->Record());
        return true;
    }
    // Held until the picture is rendered, so RedrawView cannot read the kept picture while it is
    // being replaced.
    std::lock_guard<std::mutex> draw(decoder->drawMutex);
    _PDIDECODEDATA decoded;
    if (!decoder->adapter.Decode(packet->Record(), &decoded)) {
        // The second try starts from an empty result, since the first may have filled part of it.
        // A packet that fails twice is skipped and playback goes on.
        decoded = _PDIDECODEDATA();
        if (!decoder->adapter.Decode(packet->Record(), &decoded)) {
            qCWarning(lcSession, "Decode fail (ERROR)");
            return true;
        }
    }
    if (video) {
        const _PDIDATAVIDEO *header = packet->Video();
        // Checked after decoding, so the decoder has seen the picture in case later ones refer to
        // it, but it is not drawn and does not move the play time.
        if (!header || header->display == 0)
            return true;
        if (time.isValid()) {
            if (CPBManage *control = GetControl())
                control->UpdatePlayTime(time, true);
        }
    }
    _MEDIA_INFO_T info;
    FillRenderRecord(info, *packet, decoded);
    info.view = view;
    info.timeSeconds = packet->captureTime;
    info.timeMs = packet->captureMs;
    info.fisheyeMode = RenderFisheyeMode(decoder->adapter.GetFisheyeMode());
    if (video) {
        // The size comes from the packet's header, which gives it before the turn: 1920 by 1080 is
        // drawn as 1080 by 1920.
        if (decoder->rotated)
            std::swap(info.width, info.height);
        decoder->kept = decoded;
        decoder->keptInfo = info;
        // The copied pointer still leads into the local decode result, which ends with this call;
        // it has to point into the kept copy instead.
        decoder->keptInfo.frame = &decoder->kept.cspType;
        decoder->hasKept = true;
    }
    display->MediaRender(&info, false);
    return true;
}

void CPDISearchStream::RedrawView(int view)
{
    CDizezarUda *display = Display();
    if (!display)
        return;
    // The channel mutex is taken before drawMutex. Render has let go of the channel mutex by the
    // time it locks drawMutex, so the two cannot deadlock over these locks; keep that order.
    std::lock_guard<std::recursive_mutex> lock(ChannelMutex());
    const DecoderPtr decoder = DecoderOfView(view);
    if (!decoder) {
        display->ClearVideo(view);
        return;
    }
    std::lock_guard<std::mutex> draw(decoder->drawMutex);
    // Nothing is kept before the first drawn picture, and then the view is cleared.
    if (decoder->hasKept && decoder->keptInfo.width >= 1 && decoder->keptInfo.height >= 1) {
        // A copy, so the view asked for can be set without changing the kept record.
        _MEDIA_INFO_T info = decoder->keptInfo;
        info.view = view;
        display->MediaRender(&info, false);
    } else {
        display->ClearVideo(view);
    }
}

int CPDISearchStream::GetPlayDirection() const
{
    CPBManage *control = GetControl();
    // Without a control manager the direction counts as forward.
    return control ? control->GetDirection() : CPBManage::kForward;
}

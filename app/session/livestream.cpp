/*
 * Takes media packets from a device plug-in, decodes them and draws them on the views that show
 * the channel. OnStream runs on the plug-in's thread: it checks a packet, copies it and queues the
 * copy for one pool worker, where OnStreamData decides about lateness and key frames, decodes and
 * calls Render. The view list is shared by all these threads under m_viewsLock, and a generation
 * counter tells the worker when its cached sizes and targets are stale. Start must come before
 * packets are taken, and Stop ends that. Talk runs the other way, from the microphone through the
 * encoder to the owner's adapter.
 */
#include "livestream.h"
#include "livedecodepool.h"
#include "pdimanage.h"
#include "renderrecord.h"

#include <config/globalconfig.h>
#include <devices/entities.h>
#include <dizezaruda/dizezaruda.h>
#include <media/displaypanel.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <session/sessionlog.h>

namespace {

// Frame types after which a stream can start decoding again.
bool IsKeyFrame(int frameType)
{
    return frameType == 1 || frameType == 4 || frameType == 5;
}

// Only panels of these kinds get the instant playback check and the fisheye mode in Render.
bool IsLivePanelKind(int kind)
{
    return kind == -2 || (kind >= 0 && kind <= 3);
}

// A packet more than this many seconds behind the stream's clock is late.
constexpr qint64 kMaxLatenessSeconds = 2;

qint64 WallClockSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// ------------------------------------------------------------------ CLiveStream

CLiveStream::CLiveStream(CPDIManage *owner, qint64 channel, const QString &streamKey)
    : m_channel(channel), m_streamKey(streamKey), m_owner(owner)
{
}

CLiveStream::~CLiveStream()
{
    m_started = false;
    std::unique_lock<std::shared_mutex> lock(m_viewsLock);
    m_views.clear();
}

void CLiveStream::Start()
{
    // Both flags are cleared before m_started lets packets in, so the first packet of this start
    // counts as the first again. The raised start count makes the worker look its device up anew.
    m_up = false;
    m_chooseWhenUp = false;
    m_starts.fetch_add(1, std::memory_order_release);
    m_started = true;
}

void CLiveStream::MarkUp()
{
    // The exchanges let just one caller through: the first packet after a start turns m_up on and
    // takes the pending choice with it, and the second finds m_up set and returns.
    if (m_up.exchange(true) || !m_chooseWhenUp.exchange(false))
        return;
    // Sent from the program's main thread, never from the plug-in's own; the
    // session is gone by then when the stream no longer names its owner.
    const qint64 channel = m_channel;
    auto resend = [this, channel] {
        if (CPDIManage *owner = GetOwner())
            owner->ResendStreamChoice(int(channel));
    };
    QCoreApplication *app = QCoreApplication::instance();
    // The queued call may run after the stream has been destroyed, so it holds a weak pointer and
    // does nothing when the lock fails. On the main thread, or without an application object, the
    // choice is sent directly.
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [weak = weak_from_this(), resend] {
            if (const std::shared_ptr<CLiveStream> self = weak.lock())
                resend();
        }, Qt::QueuedConnection);
    else
        resend();
}

void CLiveStream::Stop()
{
    m_started = false;
}

void CLiveStream::CloseSelf()
{
    if (CPDIManage *owner = GetOwner())
        owner->CloseStream(m_streamKey);
}

bool CLiveStream::AddView(IDisplayPanel *panel, int view)
{
    std::unique_lock<std::shared_mutex> lock(m_viewsLock);
    // The subscript creates an empty list for a panel not seen before. A view already in the list
    // leaves the generation alone, so no cache is rebuilt for it.
    QList<int> &views = m_views[panel];
    if (views.contains(view))
        return false;
    views.append(view);
    m_viewsGeneration.fetch_add(1, std::memory_order_release);
    return true;
}

// Returns the views left on this panel, not on the whole stream. With views 1 and 2, removing 2
// returns 1, removing 2 again still returns 1, and removing 1 returns 0 and drops the panel.
int CLiveStream::RemoveView(IDisplayPanel *panel, int view, int)
{
    std::unique_lock<std::shared_mutex> lock(m_viewsLock);
    auto it = m_views.find(panel);
    if (it == m_views.end())
        return 0;
    if (!it->second.removeOne(view))
        return it->second.size();
    m_viewsGeneration.fetch_add(1, std::memory_order_release);
    const int left = it->second.size();
    if (left == 0)
        m_views.erase(it);
    return left;
}

void CLiveStream::RemoveAllViews()
{
    std::unique_lock<std::shared_mutex> lock(m_viewsLock);
    m_views.clear();
    m_viewsGeneration.fetch_add(1, std::memory_order_release);
}

int CLiveStream::GetViewCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_viewsLock);
    // Counts views, not panels: view 0 on two panels counts as two.
    int count = 0;
    for (const auto &entry : m_views)
        count += entry.second.size();
    return count;
}

void CLiveStream::GetPanels(QList<IDisplayPanel *> *panels) const
{
    std::shared_lock<std::shared_mutex> lock(m_viewsLock);
    for (const auto &entry : m_views)
        panels->append(entry.first);
}

// Audio (type 2) is wanted where a view has its sound on, every other type where a view shows the
// channel. A hidden panel or one without a display wants neither. One such view is enough.
bool CLiveStream::IsWanted(int mediaType) const
{
    std::shared_lock<std::shared_mutex> lock(m_viewsLock);
    for (const auto &entry : m_views) {
        IDisplayPanel *panel = entry.first;
        CDizezarUda *display = panel->GetDisplay();
        if (!display || !panel->IsPanelVisible())
            continue;
        for (int view : entry.second) {
            if (mediaType == 2 ? display->IsEnableAudio(view) : display->IsShowChannel(view))
                return true;
        }
    }
    return false;
}

void CLiveStream::GetAudioFormat(int *audioType, int *parameter, int *sampleRate)
{
    *audioType = -1;
    *parameter = 0;
    *sampleRate = 0;
}

// ------------------------------------------------------------------ CPDILiveStream

qint64 CPDILiveStream::NextLiveStreamNumber()
{
    // The first stream gets number 1. The number later chooses the stream's worker, so successive
    // streams spread over the pool.
    static std::mutex mutex;
    static qint64 counter = 0;
    std::lock_guard<std::mutex> lock(mutex);
    return ++counter;
}

CPDILiveStream::CPDILiveStream(CPDIManage *owner, qint64 channel, const QString &streamKey,
                               qint64 protocolId)
    : CLiveStream(owner, channel, streamKey),
      m_sequence(int(quint32(NextLiveStreamNumber() & 0xffffffffu))),
      m_config(owner ? owner->GetConfig() : nullptr)
{
    // A protocol that is not catalogued leaves both unloaded: nothing decodes.
    CEntityProtocol protocol(m_config);
    QString folder;
    // Without a configuration the folder stays empty and the protocol is not looked up.
    if (m_config) {
        m_config->GetEntity(IDataStore::KindProtocols, protocolId, &protocol);
        folder = m_config->GetFolder(1);
    }
    m_decoder.Load(folder, protocol.GetFileName(), protocol.GetFileExtName());
    // Pictures come out in the surfaces' own format: a view of the size
    // asked for only copies them.
    if (m_decoder.GetHandle())
        m_decoder.SetCSPType(kSurfaceCspType);
    m_encoder.Load(folder, protocol.GetFileName(), protocol.GetFileExtName());
}

CPDILiveStream::~CPDILiveStream()
{
    // The steps must keep this order: stopping keeps new packets out, then the views let go of the
    // decoder, then the queued tasks go, and the plug-ins are unloaded last.
    CPDILiveStream::Stop();
    // No surface may keep the decoder's interface once the decoder is gone,
    // and no worker may still be decoding with it.
    UnbindViews();
    if (CThreadPool *pool = LiveDecodePool())
        pool->RemoveTasks(WorkerIndex(pool), this, true);
    m_decoder.Unload();
    m_encoder.Unload();
}

void CPDILiveStream::ReleaseOwner()
{
    // OnStream holds the same mutex for a whole packet, so the owner cannot be released while a
    // packet entry is using it.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    CLiveStream::ReleaseOwner();
}

void CPDILiveStream::Stop()
{
    bool talked = false;
    {
        // Taken so that a stop never overlaps a packet entry.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_started = false;
        talked = m_talkRunning;
    }
    // The plug-in is called without the stream mutex its threads wait on.
    if (talked) {
        // StopMicCapture locks the stream mutex itself; called inside the block above it would
        // lock it twice and hang.
        StopMicCapture();
        if (CPDIManage *owner = GetOwner())
            owner->GetLiveAdapter().EnableAudioTwoWay(false);
    }
}

void CPDILiveStream::UnbindViews()
{
    // The exclusive lock waits for a render in progress, which holds the shared one, before the
    // decoders are taken off the displays.
    std::unique_lock<std::shared_mutex> lock(m_viewsLock);
    for (const auto &entry : m_views) {
        if (CDizezarUda *display = entry.first->GetDisplay()) {
            // Nothing feeds these views any more: their last picture, its
            // clock standing, would pass for live video.
            for (int view : entry.second) {
                display->SetDecoder(view, nullptr);
                display->ClearVideo(view);
            }
        }
    }
    m_views.clear();
    m_viewsGeneration.fetch_add(1, std::memory_order_release);
}

void CPDILiveStream::DetachAll()
{
    // The views go first: a packet still being decoded then finds the generation changed and an
    // empty target list, and draws nothing.
    UnbindViews();
    Flush();
}

// Returns true for a view that was already there too; only a new one is given the decoder.
bool CPDILiveStream::AddView(IDisplayPanel *panel, int view)
{
    if (CLiveStream::AddView(panel, view)) {
        if (CDizezarUda *display = panel->GetDisplay())
            display->SetDecoder(view, m_decoder.GetDecoderInterface());
    }
    return true;
}

int CPDILiveStream::RemoveView(IDisplayPanel *panel, int view, int extra)
{
    if (CDizezarUda *display = panel->GetDisplay())
        display->SetDecoder(view, nullptr);
    return CLiveStream::RemoveView(panel, view, extra);
}

int CPDILiveStream::WorkerIndex(CThreadPool *pool) const
{
    // With 16 workers, sequence number 18 goes to worker 2. The unsigned conversion keeps the
    // index in range when the sequence number is negative. Queueing and removing both use this
    // index, so a flush looks in the queue where the packets are.
    const int count = pool->GetWorkerCount();
    return count > 0 ? int(quint32(m_sequence) % quint32(count)) : 0;
}

void CPDILiveStream::OnStream(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    if (!m_started || !record)
        return;
    CPDIManage *owner = GetOwner();
    // Packets of a handle other than the adapter's present one, and below those of another
    // channel, are ignored without counting as a gap.
    if (!owner || owner->GetLiveAdapter().GetHandle() != handle)
        return;
    if (qint64(record->channel) != m_channel)
        return;
    // Called only after the checks, so a foreign packet cannot mark this stream as up.
    MarkUp();
    // A dropped audio packet changes nothing. A dropped video packet is
    // not told to the worker directly: packets queued before it may still
    // be waiting there, and a key frame among them would end the wait too
    // early, decoding what follows without the dropped packet.
    const bool video = record->mediaType == 1;
    // Dropping a record that is neither video nor audio counts as a gap too, but only a video
    // record carries the mark to the worker.
    const bool gap = record->mediaType != 2;
    if (!IsWanted(record->mediaType)) {
        m_videoGap = m_videoGap.load() || gap;
        return;
    }
    CThreadPool *pool = LiveDecodePool();
    _PDISTREAMDATA2 *copy = pool ? _PDISTREAMDATA2::Allocate() : nullptr;
    if (!copy) {
        m_videoGap = m_videoGap.load() || gap;
        return;
    }
    copy->CopyFrom(*record);
    if (!copy->data) {
        m_videoGap = m_videoGap.load() || gap;
        copy->ReleaseBlock();
        return;
    }
    // The mark travels in the queue with the packet. If packet 5 is dropped and 6 is queued, the
    // worker still decodes 1 to 4 normally and starts waiting for a key frame only when it reaches
    // 6.
    copy->afterGap = video && m_videoGap;
    // A result of 0 means the pool did not take the task, so the copy is still ours to release and
    // the gap stays open.
    if (pool->AddStreamTask(WorkerIndex(pool), &CPDILiveStream::StreamTaskCallback, this, m_sequence,
                            copy) == 0) {
        m_videoGap = m_videoGap.load() || gap;
        copy->ReleaseBlock();
        return;
    }
    // Cleared only once the marked packet is in the queue; clearing it earlier would lose the gap
    // if queueing failed.
    if (video)
        m_videoGap = false;
}

// From here on the block belongs to this side: each path, including those through OnStreamData,
// releases it exactly once.
bool CPDILiveStream::StreamTaskCallback(void *user, int value, IStreamBlock *block, int)
{
    auto *copy = static_cast<_PDISTREAMDATA2 *>(block);
    if (!user) {
        if (copy)
            copy->ReleaseBlock();
        return false;
    }
    if (!copy)
        return true;
    auto *stream = static_cast<CPDILiveStream *>(user);
    // A copy queued before the start, or taken after the stop, is only released.
    if (!stream->m_started) {
        copy->ReleaseBlock();
        return false;
    }
    return stream->OnStreamData(value, copy);
}

void CPDILiveStream::Flush()
{
    if (CThreadPool *pool = LiveDecodePool())
        pool->RemoveTasks(WorkerIndex(pool), this, false);
}

void CPDILiveStream::SetClock(Clock clock)
{
    // The worker copies the clock under this mutex and calls the copy outside it, so the clock can
    // be replaced while packets are being decoded.
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_clock = std::move(clock);
}

void CPDILiveStream::SetDeviceLookup(DeviceLookup lookup)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_deviceLookup = std::move(lookup);
}

bool CPDILiveStream::IsLate(qint64 captureTime, qint64 now, qint64 *lateness)
{
    // A camera whose clock runs behind or ahead is not late for that: the
    // age counts from the smallest delay seen since the stream last resynchronised.
    const qint64 delay = now - captureTime;
    // Capture times 100, 101 and 102 seen at 110, 111 and 115 give delays 10, 10 and 13. The
    // smallest is 10, so the lateness is 0, 0 and 3, and only the third packet is late. A lateness
    // of exactly 2 still passes.
    if (!m_offsetKnown || delay < m_clockOffset) {
        m_clockOffset = delay;
        m_offsetKnown = true;
    }
    *lateness = delay - m_clockOffset;
    return *lateness > kMaxLatenessSeconds;
}

// For a 1920x1080 picture, a 640x360 view gives 640x360, while a 1920x1080 view, or none at all
// (0x0), gives 0x0.
void CPDILiveStream::DecodeSize(int width, int height, int viewWidth, int viewHeight,
                                int *outWidth, int *outHeight)
{
    if (viewWidth > 0 && viewHeight > 0 && (width != viewWidth || height != viewHeight)) {
        *outWidth = viewWidth;
        *outHeight = viewHeight;
    } else {
        *outWidth = 0;
        *outHeight = 0;
    }
}

QSize CPDILiveStream::LargestViewPicture(const QSize &source)
{
    // Both counters are read before the views are walked, so a change during the walk leaves an
    // old value stored and the next packet measures again. With both counters and the source size
    // unchanged, the stored result is returned without locking.
    const quint64 views = m_viewsGeneration.load(std::memory_order_acquire);
    const quint64 epoch = CDizezarUda::GetPictureSizeEpoch();
    if (views == m_largestViews && epoch == m_largestEpoch && source == m_largestFor)
        return m_largestPicture;
    // The rule of the views' rectangles: a view wider or taller than the
    // largest so far replaces both values.
    QSize largest(0, 0);
    {
        std::shared_lock<std::shared_mutex> lock(m_viewsLock);
        for (const auto &entry : m_views) {
            const CDizezarUda *display = entry.first->GetDisplay();
            if (!display)
                continue;
            for (int view : entry.second) {
                const QSize wanted = display->GetPictureSize(view, source);
                // Going from 640x360 to a view of 300x400 gives 300x400, since the second is
                // taller; the two are not merged into 640x400.
                if (wanted.width() > largest.width() || wanted.height() > largest.height())
                    largest = wanted;
            }
        }
    }
    m_largestPicture = largest;
    m_largestFor = source;
    m_largestViews = views;
    m_largestEpoch = epoch;
    return largest;
}

bool CPDILiveStream::OnStreamData(int, _PDISTREAMDATA2 *copy)
{
    const int mediaType = copy->mediaType;
    // Asked again although OnStream has asked already: the sound may have been switched off while
    // the packet was queued.
    if (mediaType == 2 && !IsWanted(2)) {
        copy->ReleaseBlock();
        return true;
    }
    _PDIDECODEDATA decoded;
    if (mediaType == 1) {
        const _PDIDATAVIDEO *video = copy->Video();
        if (copy->afterGap)
            m_keyFrameWait = true;
        // When nobody watches any longer, the packets queued behind this one are thrown away as
        // well. Pictures were skipped, so decoding may resume only at a key frame.
        if (!IsWanted(1)) {
            m_keyFrameWait = true;
            copy->ReleaseBlock();
            Flush();
            return true;
        }
        if (m_keyFrameWait) {
            if (!video || !IsKeyFrame(video->frameType)) {
                copy->ReleaseBlock();
                return true;
            }
            m_keyFrameWait = false;
            // Forgetting the offset makes this key frame set it anew, so its own lateness is 0 and
            // it is decoded. Without that, a lasting rise in delay would make every later key
            // frame late as well.
            m_offsetKnown = false;
        }
        Clock clock;
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            clock = m_clock;
        }
        const qint64 now = clock ? clock() : WallClockSeconds();
        qint64 lateness = 0;
        if (IsLate(copy->captureTime, now, &lateness)) {
            // Read before the release, because the copy must not be touched after it. The log line
            // shows the lateness negated: 3 seconds late reads as -3.
            const int channel = copy->channel;
            copy->ReleaseBlock();
            Flush();
            m_keyFrameWait = true;
            // Told after the flush: what arrives once the line is out is kept.
            qCDebug(lcSession, "Packet timeout( Channel : %d / DiffTime : %d )\n", channel, int(-lateness));
            return true;
        }

        if (video) {
            const QSize view = LargestViewPicture(QSize(video->width, video->height));
            DecodeSize(video->width, video->height, view.width(), view.height(), &decoded.outWidth,
                       &decoded.outHeight);
        }
    }
    if (!m_decoder.Decode(copy->Record(), &decoded)) {
        copy->ReleaseBlock();
        return true;
    }
    Render(copy, decoded);
    copy->ReleaseBlock();
    return true;
}

void CPDILiveStream::Render(_PDISTREAMDATA2 *copy, const _PDIDECODEDATA &decoded)
{
    _MEDIA_INFO_T info;
    FillRenderRecord(info, *copy, decoded);
    // Video and audio carry the packet's local time; other types keep what FillRenderRecord has
    // set.
    if (copy->mediaType == 1 || copy->mediaType == 2) {
        info.timeSeconds = copy->localTime;
        info.timeMs = copy->localMs;
    }

    // Held until the last view is drawn. ResolveRenderTargets reads the view list without locking
    // it itself, and a view being removed has to wait until this packet is done with it.
    std::shared_lock<std::shared_mutex> lock(m_viewsLock);
    ResolveRenderTargets();
    for (const RenderTarget &target : m_renderTargets) {
        for (int view : target.views) {
            // Checked before each view, so a stop takes effect in the middle of a packet.
            if (!m_started)
                break;
            if (target.live) {
                // An instant playback of this device owns the view.
                if (target.panel->isInstantPlaybackView(view, m_renderDevice))
                    continue;
                info.view = view;
                info.fisheyeMode = RenderFisheyeMode(m_decoder.GetFisheyeMode());
            } else {
                info.view = view;
            }
            target.display->MediaRender(&info, false);
        }
    }
}

void CPDILiveStream::ResolveRenderTargets()
{
    // Read before the lookups, so that a change while they run is seen next time.
    const quint64 views = m_viewsGeneration.load(std::memory_order_acquire);
    const quint64 starts = m_starts.load(std::memory_order_acquire);
    const quint64 devices = m_config ? m_config->devicesChanges() : 0;
    // The targets and the device are reused until a view, a start or the device list changes,
    // which spares each packet these lookups.
    if (views == m_renderViews && starts == m_renderStarts && devices == m_renderDevices)
        return;
    DeviceLookup lookup;
    {
        std::lock_guard<std::mutex> guard(m_clockMutex);
        lookup = m_deviceLookup;
    }
    if (lookup)
        m_renderDevice = lookup(m_streamKey);
    else
        m_renderDevice = m_config ? m_config->getDeviceInfo(m_streamKey) : TySpDeviceInfo();
    // Each target keeps its own copy of the panel's view numbers. A panel without a display gets
    // no target.
    m_renderTargets.clear();
    for (const auto &entry : m_views) {
        IDisplayPanel *panel = entry.first;
        if (CDizezarUda *display = panel->GetDisplay())
            m_renderTargets.push_back({panel, display, IsLivePanelKind(panel->getPanelKind()), entry.second});
    }
    // The values read at the top are stored, not the present ones; otherwise a change during the
    // lookups would be missed.
    m_renderViews = views;
    m_renderStarts = starts;
    m_renderDevices = devices;
}

// ------------------------------------------------------------------ two-way audio

int CPDILiveStream::TalkBlockSize(int audioType)
{
    // A size of 0 means no talk is possible with this audio type, and StartMicCapture gives up on
    // it. Types not listed, such as 0, use 640.
    switch (audioType) {
    case -1:
    case 8: return 0;
    case 4: return 1300;
    case 5:
    case 6:
    case 7: return 320;
    default: return 640;
    }
}

bool CPDILiveStream::IsTalkRunning()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return m_talkRunning;
}

void CPDILiveStream::SetMicOnViews(bool on)
{
    std::shared_lock<std::shared_mutex> lock(m_viewsLock);
    for (const auto &entry : m_views) {
        if (CDizezarUda *display = entry.first->GetDisplay()) {
            for (int view : entry.second)
                display->SetEnableMic(view, on);
        }
    }
}

bool CPDILiveStream::StartMicCapture()
{
    const int blockSize = TalkBlockSize(m_talkAudioType);
    if (blockSize == 0)
        return false;
    std::unique_ptr<IAudioCaptureSource> capture = CreateAudioCapture();
    if (!capture || !capture->Setup(m_talkSampleRate, 16, 1, blockSize, this, nullptr))
        return false;
    // Opened before the capture starts, because OnAudioCaptured drops blocks while the encoder is
    // closed.
    m_encoder.OpenAudio(m_talkAudioType, m_talkSampleRate, m_encoderParameter);
    // A capture that does not start leaves talk off rather than reporting it on.
    if (!capture->Start()) {
        capture->Release();
        m_encoder.CloseAudio();
        return false;
    }
    {
        // The capture and the running flag change together under the mutex, so a stop sees either
        // both or neither.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_capture = std::move(capture);
        m_talkRunning = true;
    }
    SetMicOnViews(true);
    return true;
}

void CPDILiveStream::StopMicCapture()
{
    std::unique_ptr<IAudioCaptureSource> capture;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        // Taken out under the mutex but stopped outside it, so the lock is not held while the
        // capture ends. A second call finds no capture and only closes the encoder and turns the
        // microphone off on the views.
        capture = std::move(m_capture);
        m_talkRunning = false;
    }
    if (capture) {
        capture->Stop();
        capture->Release();
    }
    // Closed only after the capture has stopped, since captured blocks go through this encoder.
    m_encoder.CloseAudio();
    SetMicOnViews(false);
}

void CPDILiveStream::GetAudioFormat(int *audioType, int *parameter, int *sampleRate)
{
    // Reading the format ends a running talk: the capture is stopped before the values are handed
    // out.
    StopMicCapture();
    *audioType = m_talkAudioType;
    *parameter = m_encoderParameter;
    *sampleRate = m_talkSampleRate;
}

void CPDILiveStream::OnAudioCaptured(const unsigned char *block, int blockSize, void *)
{
    unsigned char *encoded = nullptr;
    int encodedLength = 0;
    // A block that cannot be encoded is dropped and talk goes on with the next one.
    if (!m_encoder.IsOpenedAudio() || !m_encoder.EncodeAudio(block, blockSize, &encoded, &encodedLength))
        return;
    // The encoded block stays the plug-in's.
    if (CPDIManage *owner = GetOwner())
        owner->GetLiveAdapter().SetMicData(encoded, encodedLength);
}

// ------------------------------------------------------------------ fisheye

void CPDILiveStream::SelectFisheyeMode(unsigned int mode, const QString &option)
{
    m_decoder.SelectFisheyeMode(mode);
    // The converted text lives only until this call ends.
    m_decoder.SetVideoFilterOption(option.toLocal8Bit());
}

void CPDILiveStream::SetFisheyeControl(const void *control)
{
    // Passed on as it is: the record is the plug-in decoder's to read, and
    // a shorter copy would cut its last field off.
    m_decoder.SetFisheyeControl(control);
}

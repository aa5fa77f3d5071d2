#include "playbackqueue.h"

#include "pbmanage.h"
#include "pdiplayback.h"
#include "streamdata.h"

#include <QDebug>
#include <QThread>
#include <media/medialog.h>

CPlaybackQueue::CPlaybackQueue(CPDIPlayback *owner, int key, bool clockPaced)
    : m_owner(owner), m_key(key), m_clockPaced(clockPaced)
{
}

CPlaybackQueue::~CPlaybackQueue()
{
    Clear();
}

void CPlaybackQueue::ReleasePacket(CPlaybackItem &item)
{
    if (item.packet)
        item.packet->ReleaseBlock();
    item.packet = nullptr;
}

bool CPlaybackQueue::Push(const CPlaybackItem &item)
{
    if (!m_started.load() && item.IsVideo() && item.frameCode < 0)
        return false;
    m_started.store(true);
    if (item.mediaType == CPlaybackItem::kVideo) {
        std::unique_lock<std::shared_mutex> lock(m_videoLock);
        m_video.push_back(item);
    } else if (item.mediaType == CPlaybackItem::kAudio) {
        std::unique_lock<std::shared_mutex> lock(m_audioLock);
        m_audio.push_back(item);
    } else {
        qCWarning(lcMedia, "playback item of unknown media type %d ignored", item.mediaType);
    }
    return true;
}

void CPlaybackQueue::Clear()
{
    {
        std::unique_lock<std::shared_mutex> lock(m_videoLock);
        for (CPlaybackItem &item : m_video)
            ReleasePacket(item);
        m_video.clear();
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_audioLock);
        for (CPlaybackItem &item : m_audio)
            ReleasePacket(item);
        m_audio.clear();
    }
    m_shownWhileStopped.store(false);
    m_started.store(false);
}

void CPlaybackQueue::Run(bool)
{
    if (m_skipDecode.load())
        RunDiscarding();
    else
        RunPaced();
}

bool CPlaybackQueue::HeldWhileStopped() const
{
    // A stopped or paused clock-paced queue shows one picture, then waits
    // for a step (kMsgStep clears the mark).
    return !CPBManage::IsPlayingWord(m_owner->ControlState()) && m_shownWhileStopped.load() && m_clockPaced;
}

bool CPlaybackQueue::Deliver(const CPlaybackItem &item, bool step)
{
    const bool flag = m_owner->GetDeliverFlag();
    for (;;) {
        const bool taken = step ? m_owner->DeliverStepFrame(item.packet, flag) : m_owner->DeliverFrame(item.packet, flag);
        if (taken)
            return true;
        // A closing stream never takes it: give up rather than hold the
        // worker (and the stream's Close) forever.
        if (!m_owner->IsOpened())
            return false;
        QThread::msleep(1);
    }
}

void CPlaybackQueue::Delivered(CPlaybackItem &item)
{
    Post(kMsgDelivered, reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(&item), false);
    // A handler that takes the packet clears the pointer; one nobody took is released here.
    ReleasePacket(item);
}

void CPlaybackQueue::RunPaced()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    if (HeldWhileStopped())
        return;
    for (;;) {
        const QDateTime clock = m_owner->GetPlayClock();
        // Off the clock (backward, fast, not clock-paced) nothing waits for it.
        const bool paced = m_clockPaced && m_owner->IsSynchronised();
        {
            std::unique_lock<std::shared_mutex> lock(m_audioLock);
            while (!m_audio.empty()) {
                CPlaybackItem &front = m_audio.front();
                // Sound may run up to a second ahead of the picture.
                if (paced && clock.secsTo(front.time) >= 1)
                    break;
                m_owner->DeliverFrame(front.packet, m_owner->GetDeliverFlag());
                ReleasePacket(front);
                m_audio.pop_front();
            }
        }
        CPlaybackItem item;
        {
            std::unique_lock<std::shared_mutex> lock(m_videoLock);
            if (m_video.empty())
                return;
            item = m_video.front();
            if (paced && !item.noWait && !(clock.isValid() && clock >= item.time))
                return;
            m_video.pop_front();
        }
        // Marked here too, or a paused playback would go on showing every
        // picture that arrives; marked before it is drawn, so that a step
        // that comes while it is drawn lets the next picture through.
        const bool ends = EndsPicture(item);
        if (!Deliver(item, false)) {
            ReleasePacket(item);
            return;
        }
        Delivered(item);
        if (ends)
            return;
    }
}

bool CPlaybackQueue::EndsPicture(const CPlaybackItem &item)
{
    const bool ends = item.IsVideo() && item.pictureEnd;
    if (ends && !CPBManage::IsPlayingWord(m_owner->ControlState()))
        m_shownWhileStopped.store(true);
    return ends;
}

bool CPlaybackQueue::TakeFront(CPlaybackItem &item)
{
    std::unique_lock<std::shared_mutex> lock(m_videoLock);
    if (m_video.empty())
        return false;
    item = m_video.front();
    m_video.pop_front();
    return true;
}

void CPlaybackQueue::RunDiscarding()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    if (HeldWhileStopped())
        return;
    for (;;) {
        CPlaybackItem item;
        if (!TakeFront(item))
            return;
        // Taken as if shown, without decoding.
        const bool ends = EndsPicture(item);
        Delivered(item);
        if (ends)
            return;
    }
}

void CPlaybackQueue::DeliverOne()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    if (HeldWhileStopped())
        return;
    CPlaybackItem item;
    if (!TakeFront(item))
        return;
    if (item.packet)
        qCDebug(lcMedia) << "step frame" << item.packet->captureTime;
    if (!Deliver(item, true)) {
        ReleasePacket(item);
        return;
    }
    Delivered(item);
}

QDateTime CPlaybackQueue::GetFirstTime() const
{
    std::shared_lock<std::shared_mutex> lock(m_videoLock);
    return m_video.empty() ? QDateTime() : m_video.front().time;
}

int CPlaybackQueue::GetCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_videoLock);
    return int(m_video.size());
}

int CPlaybackQueue::GetAudioCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_audioLock);
    return int(m_audio.size());
}

int CPlaybackQueue::IncrementCounter()
{
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return ++m_counter;
}

void CPlaybackQueue::ResetCounter()
{
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_counter = 0;
}

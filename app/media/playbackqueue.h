// One channel's queue of recorded frames waiting for the play clock, and the
// runs that hand the due ones to the playback stream.
#pragma once

#include <common/messagesender.h>

#include <QDateTime>

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>

class CPDIPlayback;
struct _PDISTREAMDATA2;

// One queued frame; copied by value, its packet owned by whoever holds the
// item in the queue until it is delivered or the queue is cleared.
class CPlaybackItem
{
public:
    enum MediaType { kNone = -1, kVideo = 0, kAudio = 1 };

    bool IsVideo() const { return mediaType == kVideo; }

    int mediaType = kNone;
    // Video: 10 key frame, 11 P/B, 13, 14, 15 by the packet's frame kind; 0 else.
    int frameCode = 0;
    _PDISTREAMDATA2 *packet = nullptr;
    // Cleared for a video packet that ends no picture.
    bool pictureEnd = true;
    // Video delivered without waiting for the clock.
    bool noWait = false;
    QDateTime time;  // local wall-clock time tagged UTC
};

class CPlaybackQueue : public CMessageSender
{
public:
    // Posted as Post(kMsgDelivered, queue, &item) for each delivered item;
    // the item is valid only during the call. A handler that keeps or frees
    // the packet clears item->packet; otherwise the queue releases it.
    enum Message { kMsgDelivered = 1 };

    CPlaybackQueue(CPDIPlayback *owner, int key, bool clockPaced);
    ~CPlaybackQueue() override;

    // Queues an item (false: refused, the caller keeps the packet).
    bool Push(const CPlaybackItem &item);
    // Releases every queued packet; the queue counts as not started again.
    void Clear();
    // One run: RunDiscarding when the skip-decode flag is set, else RunPaced.
    void Run(bool stoppedOrPaused);
    // Delivers the due audio and video up to and including one picture.
    void RunPaced();
    // Takes video up to one picture without decoding it.
    void RunDiscarding();
    // Delivers the front video item alone (a single step).
    void DeliverOne();

    // The front video item's time; null when no video is queued.
    QDateTime GetFirstTime() const;
    // Queued video items (audio is not counted).
    int GetCount() const;
    int GetAudioCount() const;
    int IncrementCounter();
    void ResetCounter();

    int GetKey() const { return m_key; }
    bool IsClockPaced() const { return m_clockPaced; }
    bool IsStarted() const { return m_started.load(); }
    bool IsShownWhileStopped() const { return m_shownWhileStopped.load(); }
    void ClearShownWhileStopped() { m_shownWhileStopped.store(false); }
    void SetSkipDecode(unsigned char skip) { m_skipDecode.store(skip); }
    void SetRunParameter(int value) { m_runParameter.store(value); }

private:
    bool HeldWhileStopped() const;
    bool TakeFront(CPlaybackItem &item);
    // True for the item that ends a picture; marks it shown when playback
    // is stopped or paused.
    bool EndsPicture(const CPlaybackItem &item);
    // Offers the packet until the stream takes it; false when the stream
    // closed meanwhile (the packet is released then).
    bool Deliver(const CPlaybackItem &item, bool step);
    void Delivered(CPlaybackItem &item);
    static void ReleasePacket(CPlaybackItem &item);

    std::atomic<unsigned char> m_skipDecode{0};
    std::atomic<int> m_runParameter{0};
    CPDIPlayback *const m_owner;
    const int m_key;
    mutable std::shared_mutex m_videoLock;
    mutable std::shared_mutex m_audioLock;
    std::mutex m_runMutex;
    std::mutex m_counterMutex;
    int m_counter = 0;
    const bool m_clockPaced;
    std::atomic<bool> m_shownWhileStopped{false};
    std::atomic<bool> m_started{false};
    std::deque<CPlaybackItem> m_video;
    std::deque<CPlaybackItem> m_audio;
};

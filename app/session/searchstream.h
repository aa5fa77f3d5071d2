// The receiving end of a playback: the plug-in's recorded packets of one or
// more channels are queued per channel (channels that share a key modulo
// the worker count share a queue and a worker), paced by a 10 ms play clock
// that snaps to the earliest queued frame when the two drift more than a
// second apart, decoded by a decoder of the device's own plug-in and drawn
// in the views of the playback panel while it is visible.
//
// Locks: the channel mutex of the base (decoders), then a decoder's draw
// mutex; the channel mutex may be held while the queue map is locked, never
// the reverse. No session lock is held while the stream is closed.
#pragma once

#include <media/mmtimer.h>
#include <media/pdiplayback.h>
#include <session/pdihost/pdidecoderadapter.h>

#include <dizezaruda/dizezaruda.h>

#include <QDateTime>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

class CPDIManage;

class CPDISearchStream : public CPDIPlayback, public CMMTimerListener
{
public:
    static constexpr int kClockPeriodMs = 10;
    // Frames further than this from the clock move the clock to them.
    static constexpr qint64 kMaxDriftMs = 1000;

    // protocolLow and protocolHigh: the two halves of the protocol catalogue
    // id whose plug-in decodes; workerCount at least 1. now: the play
    // clock's time source (tests step it by hand).
    CPDISearchStream(CPBManage *control, CPDIManage *session, qint64 value, quint32 protocolLow,
                     quint32 protocolHigh, int workerCount, CMMTimer::TimeSource now = CMMTimer::TimeSource());
    ~CPDISearchStream() override;

    // Adds a decoder for the channel record's device channel shown in view,
    // with the record's view options, and the channel's queue; its key.
    int OpenChannel(int view, const TySpDeviceInfo &channel) override;
    // The decoder of key forgets its views and takes view.
    void SetDecoderView(int key, int view);
    // The first key (ascending) whose decoder shows view; -1 when none.
    int FindDecoderKey(int view);
    // Drops the decoder that shows view; the channel's queue goes with the
    // last decoder whose channel shares it.
    void RemoveDecoder(int view);
    void RemoveAllDecoders();
    // Every decoder of the channel forgets its views and takes view.
    void RebindChannelView(int channel, int view);
    // The smallest key the decoders do not use.
    int NextFreeKey();
    // Draws the view's last picture again, or clears the view.
    void RedrawView(int view);
    QDateTime GetCurrentPlayTime() const;

    void CloseAllChannels() override;
    // Decodes and draws one queued packet; false while the frame gate holds it.
    bool DeliverFrame(_PDISTREAMDATA2 *packet, bool deliver) override;
    // The same without the frame gate, for single frames: runs flow control only.
    bool DeliverStepFrame(_PDISTREAMDATA2 *packet, bool deliver) override;
    // Empties the queues and stops the clock.
    void ResetQueues() override;
    void SetDecoderOption(int decoder, int value) override;
    bool GetDeliverFlag() override { return IsSynchronised(); }
    QDateTime GetPlayClock() override { return GetCurrentPlayTime(); }
    void Close() override;
    void OnControlParameter(int value) override { RedrawView(value); }
    void AddQueue(int channel) override;
    void RemoveQueue(int channel) override;
    bool StartDecodeWorkers() override;
    void OnPlayControlMessage(int message, intptr_t parameter) override;
    // Forward play, not paused: packets then wait for the clock.
    bool IsPlaying() override;

    // The clock's listener side.
    void OnCatchUp(CMMTimer *timer, int channel) override;
    void OnTimer(CMMTimer *timer) override;

    // The fisheye and filter settings of the decoder that shows view.
    unsigned int GetViewFisheyeMode(int view);
    void SetViewFisheyeControl(int view, const void *control);
    bool SetViewFilterOption(int view, unsigned int mode, const QString &option);

    CPDIManage *GetSessionManager() const { return m_session; }
    // The playback control's play direction (CPBManage::kForward or kBackward).
    int GetPlayDirection() const;
    bool IsClockRunning() const { return m_clock.IsRunning(); }
    CMMTimer &GetClock() { return m_clock; }
    int GetWorkerCount() const { return m_workerCount; }
    // The queue key of a channel.
    int KeyOf(int channel) const { return channel >= 0 ? channel % m_workerCount : -1; }

    // The packet handler's entry, on the plug-in's threads.
    void OnPacket(PDIHANDLE handle, _PDISTREAMDATA *record);

private:
    struct Decoder {
        CPDIDecoderAdapter adapter;
        // Rotation filters applied: the picture's sides are exchanged.
        bool rotated = false;
        // Taken around a decode and the drawing of its result, so that a
        // redraw never reads a picture the decoder is overwriting.
        std::mutex drawMutex;
        _PDIDECODEDATA kept;
        _MEDIA_INFO_T keptInfo;
        bool hasKept = false;
    };
    using DecoderPtr = std::shared_ptr<Decoder>;

    static void PacketHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user);
    DecoderPtr DecoderOfChannel(int channel);
    DecoderPtr DecoderOfView(int view);
    bool Render(_PDISTREAMDATA2 *packet, bool paced);
    void StopClock();
    // Moves the clock to the earliest queued frame when it is unset or
    // drifted too far; the clock's time afterwards.
    QDateTime AnchorClock(CMMTimer *timer);
    void UnbindViews(const Decoder &decoder);
    CDizezarUda *Display() const;

    CPDIManage *const m_session;
    const qint64 m_protocolId;
    const int m_workerCount;
    CMMTimer m_clock;
    std::recursive_mutex m_clockMutex;
    mutable std::shared_mutex m_playTimeLock;
    QDateTime m_playTime;
    std::map<int, DecoderPtr> m_decoders;  // under the channel mutex
    quintptr m_gateId = 0;
};

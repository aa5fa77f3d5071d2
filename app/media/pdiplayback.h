// The base of a playback stream: one frame queue per channel, run as decode
// tasks on the stream's own worker pool, paced against the play clock, with
// the device stopped while too many frames are queued. It follows the play
// state of its control manager; the search stream derives from it, owns the
// clock and the decoders, and delivers the frames.
#pragma once

#include "playbackqueue.h"
#include "streamreceiver.h"

#include <common/messagesender.h>
#include <common/threadpool.h>
#include <devices/deviceinfo.h>

#include <QDateTime>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

class CPBManage;
class IDisplayPanel;
class IPlaybackSession;
struct _MVINFO;
struct _PDISTREAMDATA2;

class CPDIPlayback : public _IStreamReceiver5, public CMessageSender
{
public:
    // Flow control: the device is stopped above this many queued video
    // frames and resumed only below the lower mark.
    static constexpr unsigned kFlowStopAbove = 1920;
    static constexpr unsigned kFlowResumeBelow = 960;
    // A frame this far past the last one is a jump in the recording.
    static constexpr qint64 kJumpMs = 1500;

    using WallClock = std::function<QDateTime()>;

    CPDIPlayback(CPBManage *control, IPlaybackSession *session, qint64 value);
    ~CPDIPlayback() override;

    // The slots, in table order; the search stream overrides most.
    void OnNotify(_PDINOTIFYMSG *record) override;
    void OnStreamData(_PDISTREAMDATA *record) override;
    virtual void DisconnectSearch();
    // Opens a channel shown in view; returns its key.
    virtual int OpenChannel(int view, const TySpDeviceInfo &channel);
    virtual void SetChannelOption(int channel, int value);
    virtual int FindChannelByDecoder(int decoder);
    virtual void CloseChannel(int channel);
    virtual void CloseAllChannels();
    // Decodes and shows one frame; false asks to be offered it again.
    virtual bool DeliverFrame(_PDISTREAMDATA2 *packet, bool deliver);
    virtual bool DeliverStepFrame(_PDISTREAMDATA2 *packet, bool deliver);
    virtual void ResetQueues();
    virtual void SetDecoderOption(int decoder, int value) = 0;
    virtual bool TextQuery(const QString &text);
    virtual void TextCommand(const QString &text);
    // Forward play at 1x or 2x: frames wait for the clock.
    virtual bool IsSynchronised();
    virtual bool GetDeliverFlag();
    virtual int GetExtraValueA();
    virtual int GetExtraValueB();
    virtual QDateTime GetPlayClock();
    virtual void Open();
    virtual void Close();
    // Queues one decode task for the queue of that key.
    virtual void ScheduleDecode(int worker);
    virtual int GetChannelCount();
    virtual void OnControlParameter(int value);
    virtual void AddQueue(int channel);
    virtual void RemoveQueue(int channel);
    virtual void ClearQueues();
    // Takes a delivered item's packet; this default releases it.
    virtual void OnItemDelivered(CPlaybackItem *item);
    virtual bool StartDecodeWorkers();
    virtual void StopDecodeWorkers();
    // Gate for every video frame before it is shown: false refuses a second
    // jump in the recording within one wall-clock second; also runs flow control.
    virtual bool AcceptFrameTime(int channel, const QDateTime &time, bool checkFlow);
    // The time of a frame shown in view (date yyyyMMdd, time hhmmsszzz).
    virtual void NotifyFrameTime(int view, int date, int time, bool flag);
    virtual void OnPlayControlMessage(int message, intptr_t parameter);

    // The pool task of a queue key.
    void DecodeWorker(int worker);
    // The same for a single step.
    void StepDecodeWorker(int worker);
    void ScheduleStepDecode(int worker);

    unsigned GetQueuedCount() const;
    QDateTime GetFirstQueuedTime() const;
    QDateTime GetLatestFirstQueuedTime() const;
    // Playing: a non-zero play state without the paused bit.
    virtual bool IsPlaying();
    bool IsOpened() const { return m_opened.load(); }
    bool IsDeviceHeld() const { return m_deviceHeld.load(); }
    void SetMotionOverlay(bool on, int channel);
    // Pauses playback once every queue has drained (or timeoutMs passed, or
    // the stream closed). Call it on the control manager's thread.
    void WaitDrainedThenPause(int timeoutMs = 30000);

    IPlaybackSession *GetSession() const { return m_session; }
    CPBManage *GetControl() const;
    IDisplayPanel *GetDisplayPanel() const { return m_panel; }
    void ClearVideo(int view);
    qint64 GetValue() const { return m_value; }
    // The control manager's play state and speed (stopped and 1 once it is gone).
    int ControlState() const;
    int ControlSpeed() const;
    // Tests step the wall clock that spaces jumps apart.
    void SetWallClock(WallClock clock) { m_wallClock = std::move(clock); }

protected:
    // A queue under key, created unless present; false when it was present.
    bool InsertQueue(int key, int channel, bool clockPaced);
    std::shared_ptr<CPlaybackQueue> FindQueue(int key) const;
    QList<int> GetQueueKeys() const;
    CThreadPool &Pool() { return m_pool; }
    std::recursive_mutex &ChannelMutex() { return m_channelMutex; }

private:
    static bool DecodeTask(void *user, int value, IStreamBlock *block, int index);
    static bool StepTask(void *user, int value, IStreamBlock *block, int index);
    static void OnQueueMessage(int code, intptr_t queue, intptr_t item, void *user);
    static void OnControlMessage(int code, intptr_t parameter, void *user);
    // Takes no more control messages and waits for those under way.
    void CloseGate();
    void RunQueue(int worker, bool step);
    // The earliest (or latest) front video time of all queues.
    QDateTime FrontTime(bool latest) const;
    void FreeMotionData();

    std::atomic<bool> m_deviceHeld{false};
    _MVINFO *m_mvInfo = nullptr;
    bool m_mvOverlay = false;
    int m_mvChannel = -1;
    IDisplayPanel *m_panel = nullptr;
    IPlaybackSession *const m_session;
    std::mutex m_overlayMutex;
    mutable std::shared_mutex m_queueLock;
    std::recursive_mutex m_channelMutex;
    std::recursive_mutex m_stateMutex;
    // Read by workers and cleared by the manager's last message.
    mutable std::shared_mutex m_controlLock;
    CPBManage *m_control = nullptr;
    std::map<int, std::shared_ptr<CPlaybackQueue>> m_queues;
    bool m_flowArmed = true;
    quint64 m_lastFrameMs = 0;
    qint64 m_jumpSecond = 0;
    CThreadPool m_pool;
    std::atomic<bool> m_opened{false};
    // The id the control manager knows this stream by while it is open.
    std::atomic<quintptr> m_gateId{0};
    int m_rememberedState = 0;
    const qint64 m_value;
    WallClock m_wallClock;
};

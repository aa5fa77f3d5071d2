// A live channel stream of one device session, from the plug-in to the
// views of the display panels attached to it. The plug-in's handler thread
// only filters, copies and queues each packet; one worker of the live decode
// pool, picked by the stream's sequence number, decodes it through the
// plug-in's decoder straight into the surfaces' format at the size of the
// largest attached view and renders it into every attached view, so one
// stream's packets keep their order: the largest view only copies the
// picture, each view of another size converts it once. The stream also
// carries the microphone side of two-way audio.
#pragma once

#include <devices/deviceinfo.h>
#include <media/audiocapturesource.h>
#include <media/streamdata.h>
#include <session/pdihost/pdidecoderadapter.h>

#include <QList>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class CDizezarUda;
class CPDIManage;
class IDisplayPanel;
class QGlobalConfig;

class CLiveStream : public std::enable_shared_from_this<CLiveStream>
{
public:
    CLiveStream(CPDIManage *owner, qint64 channel, const QString &streamKey);
    virtual ~CLiveStream();
    CLiveStream(const CLiveStream &) = delete;
    CLiveStream &operator=(const CLiveStream &) = delete;

    virtual void Start();
    virtual void Stop();
    virtual bool IsStarted() const { return m_started.load(); }
    // Started and no packet arrived since: the plug-in is still setting it up.
    bool IsSettingUp() const { return m_started.load() && !m_up.load(); }
    // Once the stream is up, its owner sends the stream choice asked last again.
    void ChooseAgainWhenUp() { m_chooseWhenUp.store(true); }
    // Detaches every view.
    virtual void DetachAll() {}
    // Asks the session to close this stream.
    virtual void CloseSelf();
    // False when the panel's view is attached already.
    virtual bool AddView(IDisplayPanel *panel, int view);
    // The panel's view count afterwards: 0 for a panel without views, the
    // count unchanged for a view that was not attached.
    virtual int RemoveView(IDisplayPanel *panel, int view, int extra);
    virtual void RemoveAllViews();
    virtual int GetViewCount() const;
    virtual void GetPanels(QList<IDisplayPanel *> *panels) const;
    // Whether a visible view wants a packet of the media type: video and
    // other kinds need a shown view, audio a view with sound on.
    virtual bool IsWanted(int mediaType) const;
    virtual void GetAudioFormat(int *audioType, int *parameter, int *sampleRate);
    virtual bool StartMicCapture() { return false; }
    virtual void StopMicCapture() {}

    qint64 GetChannel() const { return m_channel; }
    QString GetStreamKey() const { return m_streamKey; }
    CPDIManage *GetOwner() const { return m_owner.load(); }
    // The session is going: the stream, which panels may still hold, must
    // not reach it any more.
    virtual void ReleaseOwner() { m_owner.store(nullptr); }

protected:
    using ViewMap = std::map<IDisplayPanel *, QList<int>>;

    const qint64 m_channel;
    const QString m_streamKey;
    // A packet arrived; the first one, while a choice waits, has it sent again.
    void MarkUp();

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_up{false};
    std::atomic<bool> m_chooseWhenUp{false};
    std::atomic<CPDIManage *> m_owner;
    ViewMap m_views;
    mutable std::shared_mutex m_viewsLock;
    // Changes with every change of m_views.
    std::atomic<quint64> m_viewsGeneration{0};
    // Counts the starts.
    std::atomic<quint64> m_starts{0};
};

class CPDILiveStream : public CLiveStream, public _IAudioCapture
{
public:
    // Seconds since 1970 UTC, the clock the packets' age is measured by.
    using Clock = std::function<qint64()>;
    // The device record of a stream key, as the hub answers it.
    using DeviceLookup = std::function<TySpDeviceInfo(const QString &key)>;

    // Loads the decoder and encoder of the protocol's plug-in file.
    CPDILiveStream(CPDIManage *owner, qint64 channel, const QString &streamKey, qint64 protocolId);
    ~CPDILiveStream() override;

    void Stop() override;
    void DetachAll() override;
    bool AddView(IDisplayPanel *panel, int view) override;
    int RemoveView(IDisplayPanel *panel, int view, int extra) override;
    void GetAudioFormat(int *audioType, int *parameter, int *sampleRate) override;
    bool StartMicCapture() override;
    void StopMicCapture() override;
    void ReleaseOwner() override;

    // Packet entry, on the plug-in's handler thread.
    virtual void OnStream(PDIHANDLE handle, _PDISTREAMDATA *record);
    // The record stream's; nothing here.
    virtual QString GetRecordFileName() { return QString(); }
    virtual QString GetRecordSuffix() { return QString(); }
    virtual bool IsRecordIdle() { return false; }
    virtual void StopRecord() {}
    // Worker step: decodes and renders one copy and releases it. The
    // worker's callback hands over only copies of a started stream.
    virtual bool OnStreamData(int value, _PDISTREAMDATA2 *copy);
    static bool StreamTaskCallback(void *user, int value, IStreamBlock *block, int index);
    // Drops this stream's queued packets; other streams on its worker keep theirs.
    void Flush();

    void SelectFisheyeMode(unsigned int mode, const QString &option);
    void SetFisheyeControl(const void *control);
    unsigned int GetFisheyeMode() const { return m_decoder.GetFisheyeMode(); }
    CDecoderInterface *GetDecoderInterface() const { return m_decoder.GetDecoderInterface(); }

    int GetSequenceNumber() const { return m_sequence; }
    bool IsTalkRunning();
    // Also while a dropped video packet is still to be told to the worker.
    bool IsWaitingForKeyFrame() const { return m_keyFrameWait.load() || m_videoGap.load(); }
    // Replaces the wall clock (tests).
    void SetClock(Clock clock);
    // Replaces the hub's lookup of the stream's device (tests); the next
    // resolution of the device uses it.
    void SetDeviceLookup(DeviceLookup lookup);

    // The block size of a talk audio type; 0 for a type that cannot talk.
    static int TalkBlockSize(int audioType);
    // The size asked of the decoder for a picture of width x height when the
    // largest view wants viewWidth x viewHeight: that size, or 0 x 0 (the
    // picture's own) when it is the same or there is no view.
    static void DecodeSize(int width, int height, int viewWidth, int viewHeight, int *outWidth,
                           int *outHeight);
    // The colour-space type asked of the decoder: the surfaces' own format.
    static constexpr int kSurfaceCspType = 1;

protected:
    void OnAudioCaptured(const unsigned char *block, int blockSize, void *user) override;
    // Held across a packet entry; Stop takes it too, so the two never overlap.
    std::mutex &StreamMutex() { return m_streamMutex; }

private:
    static qint64 NextLiveStreamNumber();
    int WorkerIndex(CThreadPool *pool) const;
    // The stream's own view of the camera's clock: the smallest delay seen
    // since the last resynchronisation.
    bool IsLate(qint64 captureTime, qint64 now, qint64 *lateness);
    void SetMicOnViews(bool on);
    void UnbindViews();
    // Worker: the largest picture an attached view wants of a source of
    // that size, kept until a view attaches, detaches or changes its size.
    QSize LargestViewPicture(const QSize &source);
    void Render(_PDISTREAMDATA2 *copy, const _PDIDECODEDATA &decoded);
    // Worker, under the views lock (read): the device and the attached
    // views again when the stream started, a view came or went or the
    // hub's devices changed since they were last resolved.
    void ResolveRenderTargets();

    std::mutex m_streamMutex;
    CPDIDecoderAdapter m_decoder;
    const int m_sequence;
    // The worker's: decoding waits for a key frame.
    std::atomic<bool> m_keyFrameWait{true};
    // The handler thread's, under the stream mutex: a video packet was
    // dropped before queueing; the next queued video copy carries the mark,
    // so the worker sees the gap in packet order.
    std::atomic<bool> m_videoGap{false};
    int m_talkAudioType = 5;
    int m_encoderParameter = 16;
    int m_talkSampleRate = 8000;
    bool m_talkRunning = false;
    std::unique_ptr<IAudioCaptureSource> m_capture;
    CPDIEncoderAdapter m_encoder;
    QGlobalConfig *m_config = nullptr;

    // Worker-only: the largest view's picture and what it was worked out for.
    QSize m_largestPicture;
    QSize m_largestFor;
    quint64 m_largestViews = ~quint64(0);
    quint64 m_largestEpoch = ~quint64(0);

    // Worker-only: the device and the views a picture is drawn into, and
    // what they were resolved for.
    struct RenderTarget {
        IDisplayPanel *panel;
        CDizezarUda *display;
        bool live;
        QList<int> views;
    };
    std::vector<RenderTarget> m_renderTargets;
    TySpDeviceInfo m_renderDevice;
    quint64 m_renderViews = ~quint64(0);
    quint64 m_renderDevices = ~quint64(0);
    quint64 m_renderStarts = ~quint64(0);
    DeviceLookup m_deviceLookup;

    // Worker-only: the clock offset of the camera.
    bool m_offsetKnown = false;
    qint64 m_clockOffset = 0;
    // Guards the clock and the device lookup.
    std::mutex m_clockMutex;
    Clock m_clock;
};

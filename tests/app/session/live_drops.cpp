// Where the live road loses packets and what the stream does about it: a
// packet dropped on the plug-in's thread while older ones still wait on the
// decode worker, and the session's streams when a second view joins or the
// plug-in fails to open.
#include "sessionfixture.h"
#include "testpanel.h"

#include <common/threadpool.h>
#include <session/livedecodepool.h>
#include <session/livestream.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr qint64 kNow = 1700000000;

PDITestEvent Video(int id, int frameType)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_STREAM;
    e.mediaType = 1;
    e.data = QByteArray(id, 'v');  // the length tells the packets apart
    e.frameType = frameType;
    e.width = 1920;
    e.height = 1080;
    e.captureTime = kNow;
    return e;
}

// Holds one decode worker in a task of its own until opened.
class WorkerGate
{
public:
    static bool Task(void *user, int, IStreamBlock *, int)
    {
        auto *gate = static_cast<WorkerGate *>(user);
        std::unique_lock<std::mutex> lock(gate->m_mutex);
        gate->m_entered = true;
        gate->m_changed.notify_all();
        gate->m_changed.wait_for(lock, std::chrono::seconds(20), [gate] { return gate->m_open; });
        return true;
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

} // namespace

class LiveDrops : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        CDizezarUda::SetRecording(true);
        pool.Start(kWorkers, 0);
        SetLiveDecodePool(&pool);
        camera = AddCamera();
        session = MakeSession(camera);
    }
    void TearDown() override
    {
        gate.Open();
        stream.reset();
        sessions.clear();
        panels.clear();
        SetLiveDecodePool(nullptr);
        pool.Stop();
        CDizezarUda::SetRecording(false);
        SessionTest::TearDown();
    }

    CPDILiveStream *Open()
    {
        EXPECT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &stream));
        auto *live = dynamic_cast<CPDILiveStream *>(stream.get());
        if (live)
            live->SetClock([] { return kNow; });
        return live;
    }
    TestPanel &Panel(int views = 1)
    {
        panels.push_back(std::make_unique<TestPanel>(QSize(640, 360), views));
        EXPECT_TRUE(panels.back()->IsCreated());
        return *panels.back();
    }
    // Lengths of the packets the plug-in's decoder was given.
    QList<qint64> Decoded() const
    {
        QList<qint64> ids;
        for (const PDITestCall &c : Calls("PDIDECODER_Decode"))
            ids << c.values.value(1);
        return ids;
    }
    void Replay(const QList<PDITestEvent> &events)
    {
        replay(session->GetLiveAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(10000));
    }
    // Replays the events and then a key frame of length marker, and waits
    // until that is decoded: every packet before it has been dealt with.
    void ReplayUntilDecoded(QList<PDITestEvent> events, int marker)
    {
        events << Video(marker, 1);
        Replay(events);
        ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded().contains(marker); }, 10000))
            << "marker " << marker << " not decoded";
    }

    static constexpr int kWorkers = 2;
    CThreadPool pool;
    WorkerGate gate;
    std::vector<std::unique_ptr<TestPanel>> panels;
    TySpDeviceInfo camera;
    CPDIManage *session = nullptr;
    TySpLiveStream stream;
};

// The plug-in's thread drops a packet while a key frame queued before it
// still waits for the worker: that key frame must not end the wait, or the
// frames after the drop are decoded without it (a broken picture until the
// next key frame).
TEST_F(LiveDrops, APacketDroppedBehindAQueuedKeyFrameMakesTheStreamWaitForTheNextOne)
{
    CPDILiveStream *live = Open();
    ASSERT_TRUE(live);
    TestPanel &panel = Panel();
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    ReplayUntilDecoded({}, 100);
    ASSERT_FALSE(live->IsWaitingForKeyFrame());

    reset();
    const int worker = int(quint32(live->GetSequenceNumber()) % quint32(pool.GetWorkerCount()));
    ASSERT_GT(pool.AddStreamTask(worker, &WorkerGate::Task, &gate, 0, nullptr), 0);
    ASSERT_TRUE(gate.WaitEntered());
    Replay({Video(11, 1), Video(12, 2)});  // queued behind the gate
    panel.visible = false;
    Replay({Video(13, 2)});  // nobody wants it: dropped before queueing
    panel.visible = true;
    EXPECT_TRUE(live->IsWaitingForKeyFrame());
    Replay({Video(14, 2), Video(15, 2)});
    gate.Open();
    ReplayUntilDecoded({Video(16, 2)}, 101);
    EXPECT_EQ(Decoded(), (QList<qint64>{11, 12, 101}));
    EXPECT_FALSE(live->IsWaitingForKeyFrame());
}

// A stream the plug-in refused to open does not stay in the session: the
// next open asks the plug-in again instead of taking it for a running one.
TEST_F(LiveDrops, AStreamThePluginDidNotOpenLeavesTheSession)
{
    setReturn("PDILIVE_OpenStream", 0);
    TySpLiveStream refused;
    EXPECT_FALSE(session->OpenStream(camera->GetUuid(), 1, 0, &refused));
    EXPECT_FALSE(refused);
    EXPECT_EQ(session->GetStreamCount(), 0);

    reset();
    setReturn("PDILIVE_OpenStream", 1);
    CPDILiveStream *live = Open();
    ASSERT_TRUE(live);
    EXPECT_TRUE(Calls("PDILIVE_IsStreamOpened").isEmpty());
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
    EXPECT_TRUE(live->IsStarted());
    EXPECT_EQ(session->GetStreamCount(), 1);
}

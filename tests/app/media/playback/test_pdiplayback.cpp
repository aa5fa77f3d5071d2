/*
 * Pushes made-up packets into the per-channel queues of a playback stream and checks which ones
 * are shown, when, and what the stream asks of the session in return. The stream under test notes
 * frames instead of drawing them and reads a clock set by the test, so whether a frame is due does
 * not depend on real time. State, speed, steps and jumps come from the manager, which the stream
 * follows. Some tests run a queue directly on their own thread, others schedule it on the pool's
 * workers and wait. The fixture destroys the stream before it counts the pooled packets, so queued
 * ones are not taken for leaks.
 */
#include "recordingsession.h"
#include <testsupport.h>

#include <media/displaypanel.h>
#include <media/pbmanage.h>
#include <media/pdiplayback.h>
#include <media/playbackqueue.h>
#include <media/streamdata.h>

#include <dizezaruda/dizezaruda.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A whole second in UTC, so millisecond offsets show directly which second an item falls into.
const QDateTime kT0(QDate(2024, 6, 1), QTime(8, 0, 0), Qt::UTC);

// The frames of the ffmpeg-made H.264 fixture, one access unit each, the
// parameter sets in front of the key frame.
struct H264Frame {
    QByteArray bytes;
    bool key = false;
};

// Cuts the stream at its start codes and collects units until a slice completes a frame, so
// parameter sets end up in front of the slice that follows them. An empty stream gives an empty
// list, hence the size check in the test that uses it.
std::vector<H264Frame> LoadH264Frames()
{
    const QByteArray stream = orvtest::readFile(orvtest::fixturesDir() + "/rtp/h264_640x360.h264");
    std::vector<H264Frame> frames;
    QByteArray pending;
    // The length is given because the pattern begins with zero bytes; as a plain C string it would
    // be empty.
    int pos = stream.indexOf(QByteArray("\0\0\1", 3));
    while (pos >= 0) {
        int next = stream.indexOf(QByteArray("\0\0\1", 3), pos + 3);
        // The last unit has no start code after it and runs to the end of the stream.
        int end = next < 0 ? stream.size() : next;
        // A four-byte start code belongs to the next unit.
        if (next > 0 && stream[next - 1] == '\0')
            --end;
        // Start codes of three and four bytes are both rewritten to four, which puts the unit's
        // header byte at index 4.
        const QByteArray nal = QByteArray("\0\0\0\1", 4) + stream.mid(pos + 3, end - pos - 3);
        // The low five bits of the header hold the H.264 unit type: 0x65 & 0x1F is 5, a slice of a
        // key frame. A unit without a header byte counts as type 0.
        const int type = nal.size() > 4 ? (uchar(nal[4]) & 0x1F) : 0;
        pending += nal;
        // Types 1 and 5 are slices, and each closes a frame here, so the fixture must have one
        // slice per picture. Other units stay in pending for the next slice.
        if (type == 1 || type == 5) {
            frames.push_back({pending, type == 5});
            pending.clear();
        }
        pos = next;
    }
    return frames;
}

// A pooled copy of a plug-in packet, as the session makes one.
_PDISTREAMDATA2 *MakePacket(int media, int channel, const QDateTime &time, const QByteArray &payload, bool key)
{
    _PDIDATAVIDEO video;
    video.codec = 3;
    video.width = 640;
    video.height = 360;
    video.frameType = key ? 1 : 2;
    _PDIDATAAUDIO audio;
    audio.codec = 2;
    _PDISTREAMDATA source;
    source.mediaType = media;
    source.channel = channel;
    // The source merely points at the payload and at the headers on this stack, so CopyFrom has to
    // run before this function returns. The cast drops const to fit the plug-in's pointer type.
    source.data = reinterpret_cast<unsigned char *>(const_cast<char *>(payload.constData()));
    source.dataLength = payload.size();
    source.mediaHeader = media == 1 ? static_cast<void *>(&video) : static_cast<void *>(&audio);
    // The time is split into whole seconds and milliseconds; DeliverFrame joins the two again to
    // log it.
    source.captureTime = time.toSecsSinceEpoch();
    source.captureMs = std::uint16_t(time.time().msec());
    // Taken from the pool that the fixture counts, so a packet that is not given back fails the
    // test in TearDown.
    _PDISTREAMDATA2 *copy = _PDISTREAMDATA2::Allocate();
    copy->CopyFrom(source);
    return copy;
}

// The defaults describe a complete key picture; the payload is a start code followed by the header
// byte 0x65.
CPlaybackItem MakeItem(int media, int channel, const QDateTime &time, bool pictureEnd = true, bool noWait = false,
                       const QByteArray &payload = QByteArray("\0\0\0\1\x65", 5), bool key = true)
{
    CPlaybackItem item;
    item.mediaType = media == 1 ? CPlaybackItem::kVideo : CPlaybackItem::kAudio;
    item.frameCode = media == 1 ? (key ? 10 : 11) : 0;
    item.packet = MakePacket(media, channel, time, payload, key);
    item.pictureEnd = pictureEnd;
    item.noWait = noWait;
    // The item carries the same time as its packet, so a time logged from the packet can be
    // compared with the one pushed.
    item.time = time;
    return item;
}

// The panel a playback draws into: a recording surface.
class RecordingPanel : public IDisplayPanel {
public:
    RecordingPanel()
    {
        // Recording is switched on before the surface is made, since calls() reads that surface's
        // recorder.
        CDizezarUda::SetRecording(true);
        m_surface = CDizezarUda::CreateDizezarUda();
        m_surface->Create(16, QRect(0, 0, 640, 480), false, nullptr);
    }
    ~RecordingPanel() { CDizezarUda::DestroyDizezarUda(m_surface); }
    CDizezarUda *GetDisplay() const override { return m_surface; }
    bool IsPanelVisible() const override { return true; }
    int getPanelKind() const override { return 4; }
    bool isInstantPlaybackView(int, const TySpDeviceInfo &) const override { return false; }
    QStringList calls(const QString &name) const { return m_surface->GetRecorder()->Calls(name); }

private:
    CDizezarUda *m_surface = nullptr;
};

// A playback stream that shows frames by noting them.
class TestPlayback : public CPDIPlayback {
public:
    struct Shown {
        int media;
        int channel;
        QDateTime time;
    };

    TestPlayback(CPBManage *control, IPlaybackSession *session, int workers = 2)
        : CPDIPlayback(control, session, 7), m_workers(workers)
    {
    }
    // Closed in this class and not left to the base: workers call the overrides and use the
    // members below, which are gone by the time a base destructor runs.
    ~TestPlayback() override { Close(); }

    void SetDecoderOption(int, int) override {}
    bool StartDecodeWorkers() override { return Pool().Start(m_workers, 3, nullptr, QStringLiteral("SearchStreamThread")); }
    // Spreads channels over the workers: with two, channels 0 and 1 run on workers 0 and 1; with
    // one, both share worker 0. The queue is added as clock-paced.
    void AddQueue(int channel) override { InsertQueue(channel % m_workers, channel, true); }
    QDateTime GetPlayClock() override
    {
        // Workers read the clock while the test moves it.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clock;
    }
    void setClock(const QDateTime &clock)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clock = clock;
    }
    // Refuses the next count offers of a video frame.
    void refuse(int count) { m_refusals = count; }
    // Called once, while the next frame is being shown.
    void whileShowing(std::function<void()> call) { m_whileShowing = std::move(call); }

    bool DeliverFrame(_PDISTREAMDATA2 *packet, bool) override
    {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(packet->captureTime, Qt::UTC).addMSecs(packet->captureMs);
        // Just video is refused; false tells the queue to keep the frame and offer it again.
        if (packet->mediaType == 1 && m_refusals.load() > 0) {
            --m_refusals;
            ++m_refused;
            return false;
        }
        // The callback is taken out before it is called, so it runs for one frame even if it
        // causes another delivery. It runs before the lock on the log is taken, so it may look at
        // shown() without a deadlock.
        if (auto call = std::exchange(m_whileShowing, nullptr))
            call();
        {
            std::lock_guard<std::mutex> lock(m_shownMutex);
            m_shown.push_back({packet->mediaType, packet->channel, time});
        }
        m_shownCond.notify_all();
        return true;
    }
    std::vector<Shown> shown()
    {
        // Hands out a copy, so a test can index into it while workers go on adding.
        std::lock_guard<std::mutex> lock(m_shownMutex);
        return m_shown;
    }
    bool waitShown(size_t count, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_shownMutex);
        // Waits for at least count frames and returns false at the time-out; a test that wants no
        // more than that has to compare the size as well.
        return m_shownCond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_shown.size() >= count; });
    }
    int refused() const { return m_refused.load(); }

    using CPDIPlayback::FindQueue;
    using CPDIPlayback::GetQueueKeys;
    using CPDIPlayback::InsertQueue;
    using CPDIPlayback::Pool;

private:
    const int m_workers;
    std::mutex m_mutex;
    QDateTime m_clock;
    // Set by the test's thread and counted down by the one that delivers.
    std::atomic<int> m_refusals{0};
    std::function<void()> m_whileShowing;
    std::atomic<int> m_refused{0};
    std::mutex m_shownMutex;
    std::condition_variable m_shownCond;
    std::vector<Shown> m_shown;
};

// A control manager on a recording session and the stream under test.
// Every pooled record handed to a test is released by the end of it.
class PlaybackTest : public ::testing::Test {
protected:
    // A baseline rather than zero, so records in use before the test do not count against it.
    void SetUp() override { m_records = StreamPools::RecordsInUse(); }
    void TearDown() override
    {
        // Destroying the stream releases the packets still queued; counting before that would
        // report them as leaked.
        m_stream.reset();
        EXPECT_EQ(StreamPools::RecordsInUse(), m_records) << "pooled packets leaked";
    }

    // The stream on pb, with queues for channels when it is opened.
    TestPlayback &make(int workers = 2) { return *(m_stream = std::make_unique<TestPlayback>(&pb, &session, workers)); }
    TestPlayback &open(int workers, std::initializer_list<int> channels)
    {
        TestPlayback &stream = make(workers);
        // The stream is opened before its queues are added.
        stream.Open();
        for (int channel : channels)
            stream.AddQueue(channel);
        return stream;
    }
    // Queues count video items that only count (no packet).
    static void pushCounted(CPlaybackQueue &queue, int count)
    {
        // Items without a packet take nothing from the pool, so nearly two thousand can be queued
        // cheaply. They lie 1 ms apart.
        for (int i = 0; i < count; ++i) {
            CPlaybackItem item;
            item.mediaType = CPlaybackItem::kVideo;
            item.time = kT0.addMSecs(i);
            queue.Push(item);
        }
    }
    void play(int state, int speed) { play(pb, session, state, speed); }

    // Puts the manager into a play state at a speed, through its own commands.
    static void play(CPBManage &pb, RecordingSession &session, int state, int speed)
    {
        pb.SetSession(&session);
        // With the search marked open the commands below play directly instead of connecting
        // first.
        session.searchOpen = true;
        if (CPBManage::IsForwardMode(state))
            pb.PlayInDirection(CPBManage::kForward, speed);
        else if (CPBManage::IsBackwardMode(state))
            pb.PlayInDirection(CPBManage::kBackward, speed);
        // Pausing comes after playing because Pause does nothing on a stopped manager.
        if (state & CPBManage::kPaused)
            pb.Pause(0);
        // Leaves the log empty, so a test sees just its own calls.
        session.take();
    }

    RecordingSession session;  // outlives pb, which reports to it
    CPBManage pb;

private:
    std::unique_ptr<TestPlayback> m_stream;
    long m_records = 0;
};

// Captures the debug lines written during a scope.
class DebugLines {
public:
    // Qt takes a plain function as its message handler, so the lines have to be static. They are
    // emptied here, and one scope at a time may be active.
    DebugLines() { s_lines.clear(), m_old = qInstallMessageHandler(&DebugLines::handler); }
    ~DebugLines() { qInstallMessageHandler(m_old); }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_lines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        // Messages can be written from worker threads.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.append(text);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_old;
    orvtest::ProgramDebugLog m_debugLines;
};

} // namespace

// ---------------------------------------------------------------- due rules

struct DueCase {
    const char *name;
    int state;
    int speed;
    bool clockPaced;
    int media;  // 1 video, 2 audio
    qint64 offsetMs;  // item time minus play clock
    bool noWait;
    bool delivered;
};

void PrintTo(const DueCase &c, std::ostream *os) { *os << c.name; }

// PlaybackTest is a gtest fixture already, so the parameter comes in through the interface class;
// TestWithParam would bring in a second Test base.
class DueRule : public PlaybackTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueRule, FrameIsDeliveredOnlyWhenDue)
{
    const DueCase &c = GetParam();
    play(c.state, c.speed);
    // Neither opened nor scheduled: the queue is run on this thread, so the results stand as soon
    // as RunPaced returns.
    TestPlayback &stream = make();
    stream.setClock(kT0);
    // Inserted directly because AddQueue would make the queue clock-paced in every case.
    stream.InsertQueue(0, 0, c.clockPaced);
    CPlaybackQueue &queue = *stream.FindQueue(0);
    ASSERT_TRUE(queue.Push(MakeItem(c.media, 0, kT0.addMSecs(c.offsetMs), true, c.noWait)));
    queue.RunPaced();
    EXPECT_EQ(stream.shown().size(), c.delivered ? 1u : 0u);
    // A frame that is not due must still be queued, so holding back is told apart from losing.
    // Video and audio are counted separately and added here.
    EXPECT_EQ(queue.GetCount() + queue.GetAudioCount(), c.delivered ? 0 : 1);
}

constexpr int kFwd = CPBManage::kModeForward;
constexpr int kBack = CPBManage::kModeBackward;

// The clock stands at 8:00:00.000. Sound 900 ms ahead still lies in that second and is played,
// while 1000 ms ahead falls into 8:00:01 and waits. Video has no such lead: 500 ms ahead is held
// at 1x and 2x, but at 4x even 5000 ms goes out.
INSTANTIATE_TEST_SUITE_P(
    CPDIPlayback, DueRule,
    ::testing::Values(
        // Synchronised forward play at 1x and 2x holds video for the clock.
        DueCase{"VideoAheadHeld", kFwd, 1, true, 1, 500, false, false},
        DueCase{"VideoAheadHeldAt2x", kFwd, 2, true, 1, 500, false, false},
        DueCase{"VideoAtClock", kFwd, 1, true, 1, 0, false, true},
        DueCase{"VideoBehind", kFwd, 1, true, 1, -500, false, true},
        DueCase{"VideoNoWait", kFwd, 1, true, 1, 500, true, true},
        DueCase{"VideoQueueNotClockPaced", kFwd, 1, false, 1, 500, false, true},
        // Off the clock nothing waits.
        DueCase{"VideoAt4x", kFwd, 4, true, 1, 5000, false, true},
        DueCase{"VideoBackward", kBack, 1, true, 1, 5000, false, true},
        // Sound may lead the clock by less than a whole second.
        DueCase{"Audio900msAhead", kFwd, 1, true, 2, 900, false, true},
        DueCase{"Audio1sAhead", kFwd, 1, true, 2, 1000, false, false},
        DueCase{"AudioBehind", kFwd, 1, true, 2, -3000, false, true},
        DueCase{"AudioOffTheClock", kBack, 1, true, 2, 5000, false, true}),
    [](const ::testing::TestParamInfo<DueCase> &info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, ARunDeliversDueAudioAndOnePicture)
{
    play(kFwd, 1);
    TestPlayback &stream = make(2);
    // Ten seconds past all the first items, so nothing is held for the clock and the picture end
    // alone stops a run.
    stream.setClock(kT0.addSecs(10));
    stream.AddQueue(0);
    CPlaybackQueue &queue = *stream.FindQueue(0);
    // Two slices of one picture, then the next picture.
    queue.Push(MakeItem(1, 0, kT0, false));
    // The first slice is marked as not ending its picture, so the run has to go on to this one.
    queue.Push(MakeItem(1, 0, kT0, true));
    queue.Push(MakeItem(1, 0, kT0.addMSecs(40)));
    queue.Push(MakeItem(2, 0, kT0.addMSecs(20)));
    queue.RunPaced();
    // One sound and two slices of the first picture; the picture at 40 ms stays queued.
    ASSERT_EQ(stream.shown().size(), 3u);
    // The sound was pushed last and is still shown first.
    EXPECT_EQ(stream.shown()[0].media, 2);
    EXPECT_EQ(queue.GetCount(), 1);
    queue.RunPaced();
    EXPECT_EQ(queue.GetCount(), 0);

    // With only sound queued, a run ends once the due sound is out.
    queue.Push(MakeItem(2, 0, kT0.addSecs(10)));
    // The clock is at 10 s, so the sound at 10 s is due and this one at 12 s is not.
    queue.Push(MakeItem(2, 0, kT0.addSecs(12)));
    queue.RunPaced();
    // Four items were out after the second picture, and the due sound makes five.
    EXPECT_EQ(stream.shown().size(), 5u);
    EXPECT_EQ(queue.GetAudioCount(), 1);
}

TEST_F(PlaybackTest, PausedQueueShowsOnePictureUntilAStep)
{
    play(kFwd | CPBManage::kPaused, 1);
    TestPlayback &stream = open(2, {0});
    std::shared_ptr<CPlaybackQueue> queue = stream.FindQueue(0);
    for (int i = 0; i < 5; ++i)
        queue->Push(MakeItem(1, 0, kT0.addMSecs(40 * i)));
    queue->RunPaced();
    // The second run finds the queue marked as shown and delivers nothing.
    queue->RunPaced();
    EXPECT_EQ(stream.shown().size(), 1u);
    EXPECT_TRUE(queue->IsShownWhileStopped());

    // The step message lets each queue show its next picture.
    pb.StepNext();
    EXPECT_FALSE(queue->IsShownWhileStopped());
    queue->RunPaced();
    queue->RunPaced();
    EXPECT_EQ(stream.shown().size(), 2u);

    // A step that comes while a picture is being shown is not lost.
    pb.StepNext();
    // The step arrives in the middle of a delivery. It clears the shown mark, and finishing the
    // current picture must not set it again for good: the first run shows picture 3, the second
    // shows picture 4 for this late step.
    stream.whileShowing([&] { pb.StepNext(); });
    queue->RunPaced();
    queue->RunPaced();
    EXPECT_EQ(stream.shown().size(), 4u);
    queue->RunPaced();
    EXPECT_EQ(stream.shown().size(), 4u) << "one step, one picture";
    stream.Close();
}

TEST_F(PlaybackTest, AFrameRefusedIsOfferedAgainAndNothingIsLost)
{
    play(kFwd, 1);
    TestPlayback &stream = open(2, {0});
    stream.setClock(kT0.addSecs(5));
    CPlaybackQueue &queue = *stream.FindQueue(0);
    queue.Push(MakeItem(1, 0, kT0));
    queue.Push(MakeItem(1, 0, kT0.addMSecs(40)));
    stream.refuse(3);
    // The retries happen inside a run. If a refusal ended the run, two runs would give two
    // refusals and no picture; here the first takes three refusals and then shows one, and the
    // second shows the other.
    queue.RunPaced();
    queue.RunPaced();
    EXPECT_EQ(stream.refused(), 3);
    ASSERT_EQ(stream.shown().size(), 2u);
    // The refused frame keeps its place at the front, so the order is unchanged.
    EXPECT_EQ(stream.shown()[0].time, kT0);
    stream.Close();
}

TEST_F(PlaybackTest, ClosingStreamEndsARefusedDelivery)
{
    play(kFwd, 1);
    TestPlayback &stream = open(1, {0});
    stream.setClock(kT0.addSecs(5));
    stream.FindQueue(0)->Push(MakeItem(1, 0, kT0));
    // The stream refuses for good: the worker must not hold Close forever.
    stream.refuse(1 << 30);
    stream.ScheduleDecode(0);
    // Several refusals show that the worker is inside its retry loop before Close is called.
    ASSERT_TRUE(orvtest::waitUntil([&] { return stream.refused() > 5; }));
    // Close has to break that loop and wait for the worker; if it did not, the test would hang
    // here.
    stream.Close();
    EXPECT_TRUE(stream.shown().empty());
}

// ---------------------------------------------------------------- flow control

TEST_F(PlaybackTest, FlowControlStopsAbove1920AndResumesOnlyBelow960)
{
    play(kFwd, 1);
    TestPlayback &stream = open(2, {0, 1});
    // Splits the count over both queues, so 1921 becomes 960 and 961. Neither queue passes the
    // limit alone, which shows that the sum is what counts.
    auto fill = [&](int count) {
        stream.FindQueue(0)->Clear();
        stream.FindQueue(1)->Clear();
        pushCounted(*stream.FindQueue(0), count / 2);
        pushCounted(*stream.FindQueue(1), count - count / 2);
    };
    // The steps build on each other: what 1000 queued items lead to depends on whether the device
    // is held at that point, so their order matters.
    const struct {
        int queued;
        QStringList calls;
    } steps[] = {
        {1920, {}},
        {1921, {"StopPlayback(0)"}},
        {1921, {}},  // held already
        {1000, {}},  // inside the band: still held
        {960, {}},
        {959, {"SetResumePending(1)", "ResumePlayback"}},
        {959, {}},
        {1921, {"StopPlayback(0)"}},
    };
    for (const auto &step : steps) {
        fill(step.queued);
        // The frame is accepted whether or not the device is held; the flow check shows itself in
        // the session calls alone.
        EXPECT_TRUE(stream.AcceptFrameTime(0, kT0, true));
        EXPECT_EQ(session.take(), step.calls) << step.queued << " queued";
    }
    // Without the check, and while paused, nothing is asked of the device.
    fill(100);
    // The device is held since the last step and 100 is below 960, so with the check on this would
    // resume it.
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0, false));
    pb.Pause(0);
    // Removes the StopPlayback of the pause itself.
    session.take();
    EXPECT_FALSE(stream.IsDeviceHeld());
    // The queues still hold 100 items, but the pause has lifted the hold, so there is nothing to
    // resume.
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0, true));
    EXPECT_TRUE(session.take().isEmpty());
    stream.Close();
}

// ---------------------------------------------------------------- time jumps

TEST_F(PlaybackTest, AJumpIsAcceptedOncePerWallClockSecond)
{
    play(kFwd, 1);
    TestPlayback &stream = make(2);
    QDateTime wall(QDate(2024, 6, 2), QTime(12, 0, 0, 100), Qt::UTC);
    // Captured by reference, so moving wall below moves the stream's clock.
    stream.SetWallClock([&] { return wall; });

    // The first time has nothing before it to be compared with and passes.
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0, false));
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addMSecs(1500), false));  // not more than 1.5 s: no jump
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addMSecs(3500), false));  // first jump of this second
    EXPECT_FALSE(stream.AcceptFrameTime(0, kT0.addMSecs(6000), false)); // second jump, same second
    // From .100 to .900, still within the same second.
    wall = wall.addMSecs(800);
    // A refused time does not become the new reference. If it did, offering 6000 again would be no
    // jump and would pass.
    EXPECT_FALSE(stream.AcceptFrameTime(0, kT0.addMSecs(6000), false));
    wall = wall.addMSecs(200);  // the next second
    // Still a jump of 2.5 s from 3500, the last accepted time, but now the first in its second. It
    // becomes the reference, so 6040 is just 40 ms on.
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addMSecs(6000), false));
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addMSecs(6040), false));

    // Off the clock (4x) jumps are not spaced.
    pb.ChangeSpeed(4);
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addSecs(60), false));
    // Two jumps, of about 54 s and then 60 s, pass within one wall-clock second.
    EXPECT_TRUE(stream.AcceptFrameTime(0, kT0.addSecs(120), false));
}

// ---------------------------------------------------------------- control messages

TEST_F(PlaybackTest, DirectionChangeAndTimeJumpEmptyEveryQueue)
{
    RecordingPanel panel;
    pb.SetContext(&panel);
    play(kFwd, 1);
    TestPlayback &stream = open(2, {0, 1});
    for (int channel : {0, 1})
        for (int i = 0; i < 4; ++i)
            stream.FindQueue(channel)->Push(MakeItem(i % 2 ? 2 : 1, channel, kT0.addMSecs(40 * i)));
    // Eight items were pushed, two videos and two sounds per channel; the count covers the four
    // videos alone.
    EXPECT_EQ(stream.GetQueuedCount(), 4u);
    // The earliest time over both queues, as each begins at kT0.
    EXPECT_EQ(stream.GetFirstQueuedTime(), kT0);

    pb.PlayInDirection(CPBManage::kBackward, 1);
    EXPECT_EQ(stream.GetQueuedCount(), 0u);
    // Sound is not part of GetQueuedCount, so it is checked on its own.
    EXPECT_EQ(stream.FindQueue(0)->GetAudioCount(), 0);
    EXPECT_FALSE(stream.FindQueue(0)->IsStarted());
    EXPECT_EQ(panel.calls("SetAudioClear"), (QStringList{"SetAudioClear(0)", "SetAudioClear(1)"}));

    // The queues are empty by now, so one frame is put back to show that the jump clears them too.
    stream.FindQueue(1)->Push(MakeItem(1, 1, kT0));
    pb.SetPlayTime(kT0.addSecs(3600));
    EXPECT_EQ(stream.GetQueuedCount(), 0u);
    stream.Close();
}

TEST_F(PlaybackTest, StoppingDropsQueuedDecodeTasksAndDisarmsFlowControl)
{
    play(kFwd, 1);
    TestPlayback &stream = open(1, {0});
    // One more than the limit of 1920, so the next checked frame makes the stream hold the device.
    pushCounted(*stream.FindQueue(0), 1921);
    stream.AcceptFrameTime(0, kT0, true);
    EXPECT_TRUE(stream.IsDeviceHeld());
    pb.Pause(0);
    EXPECT_FALSE(stream.IsDeviceHeld());
    EXPECT_EQ(stream.GetQueuedCount(), 1921u);  // frames stay; only tasks go
    stream.Close();
}

TEST_F(PlaybackTest, ManagerGoingAwayIsForgotten)
{
    // These hide the fixture's members of the same names, so the manager can be destroyed while
    // its session and the stream live on.
    RecordingSession session;
    auto pb = std::make_unique<CPBManage>();
    play(*pb, session, kFwd, 1);
    TestPlayback stream(pb.get(), &session);
    stream.Open();
    EXPECT_TRUE(stream.IsSynchronised());
    pb.reset();
    // The stream must drop its pointer when the manager goes, because the queries below would
    // otherwise read a destroyed object. Without a manager it counts as neither synchronised nor
    // playing.
    EXPECT_EQ(stream.GetControl(), nullptr);
    EXPECT_FALSE(stream.IsSynchronised());
    EXPECT_FALSE(stream.IsPlaying());
    stream.Close();
}

// ---------------------------------------------------------------- queue map

TEST_F(PlaybackTest, QueueMapLinesAndMissingQueues)
{
    struct BaseQueues : TestPlayback {
        using TestPlayback::TestPlayback;
        // TestPlayback replaces AddQueue, so the base version, whose debug lines are checked here,
        // has to be brought back.
        void AddQueue(int channel) override { CPDIPlayback::AddQueue(channel); }
    } stream(&pb, &session);
    stream.Open();
    DebugLines debug;
    stream.AddQueue(3);
    stream.AddQueue(3);
    stream.RemoveQueue(5);
    stream.DecodeWorker(5);
    stream.RemoveQueue(3);
    // Five calls give three lines: the second add of channel 3 and the removal of the absent 5 are
    // silent, while running a worker for the absent 5 is reported.
    EXPECT_EQ(debug.lines(), (QStringList{"Add Queue 2 : 3",
                                          "CPDIPlayback::DecodeWorker ERROR - Can't find playback queue(Key: 5)",
                                          "RemoveQueue 2 : 3"}));
    EXPECT_TRUE(stream.GetQueueKeys().isEmpty());
    stream.Close();
}

TEST_F(PlaybackTest, CloseBeforeOpenAndTwiceDoesNothing)
{
    TestPlayback &stream = make();
    // There are no workers yet, so Close has to return without waiting for them.
    stream.Close();
    EXPECT_FALSE(stream.IsOpened());
    stream.Open();
    EXPECT_TRUE(stream.IsOpened());
    stream.Close();
    stream.Close();
    EXPECT_FALSE(stream.IsOpened());
}

// ---------------------------------------------------------------- on the workers

TEST_F(PlaybackTest, WorkersShowTwoChannelsInClockOrder)
{
    const std::vector<H264Frame> frames = LoadH264Frames();
    ASSERT_GE(frames.size(), 10u);
    play(kFwd, 1);
    TestPlayback &stream = open(2, {0, 1});
    // Channel 1 runs 20 ms behind channel 0, 40 ms a frame.
    const int count = 10;
    for (int i = 0; i < count; ++i)
        for (int channel : {0, 1})
            stream.FindQueue(channel)->Push(
                MakeItem(1, channel, kT0.addMSecs(40 * i + 20 * channel), true, false, frames[i].bytes, frames[i].key));
    // Step the clock; after each step every due frame (and no other) is shown.
    size_t expected = 0;
    // The last frame is due at 40 * 9 + 20 = 380 ms, so the clock runs to 400 and covers them all.
    for (int ms = 0; ms <= 40 * count; ms += 10) {
        stream.setClock(kT0.addMSecs(ms));
        // At most one frame per channel comes due in a 10 ms step, so four tasks are more than
        // enough; the spare ones give the queue a chance to show something too early.
        for (int key : stream.GetQueueKeys())
            for (int i = 0; i < 4; ++i)
                stream.ScheduleDecode(key);
        // Counted anew at each step: at 40 ms channel 0 has frames 0 and 1 due and channel 1 has
        // frame 0, which makes 3.
        expected = 0;
        for (int i = 0; i < count; ++i)
            for (int channel : {0, 1})
                expected += 40 * i + 20 * channel <= ms;
        ASSERT_TRUE(stream.waitShown(expected)) << ms;
        // Waits until the spare tasks have left the pool, so that the exact count below can also
        // catch a frame shown before its time.
        ASSERT_TRUE(orvtest::waitUntil([&] { return stream.Pool().QueueLength(0) + stream.Pool().QueueLength(1) == 0; }));
        EXPECT_EQ(stream.shown().size(), expected) << ms;
    }
    const auto shown = stream.shown();
    // Order is checked within a channel alone, since the two channels run on different workers and
    // may overtake each other.
    for (int channel : {0, 1}) {
        QDateTime last;
        for (const auto &s : shown)
            if (s.channel == channel) {
                EXPECT_TRUE(!last.isValid() || last < s.time);
                last = s.time;
            }
    }
    stream.Close();
}

TEST_F(PlaybackTest, WaitDrainedThenPausePausesOnceTheQueuesAreEmpty)
{
    play(kFwd, 1);
    TestPlayback &stream = open(1, {0});
    // Past all three frames at 0, 40 and 80 ms, so the queue can drain.
    stream.setClock(kT0.addSecs(1));
    for (int i = 0; i < 3; ++i)
        stream.FindQueue(0)->Push(MakeItem(1, 0, kT0.addMSecs(40 * i)));
    // A run shows one picture, so three frames need three tasks.
    for (int i = 0; i < 3; ++i)
        stream.ScheduleDecode(0);
    stream.WaitDrainedThenPause();
    EXPECT_EQ(stream.GetQueuedCount(), 0u);
    // The worker adds frames to the log from its own thread, hence a wait and not a plain count.
    EXPECT_TRUE(stream.waitShown(3));
    EXPECT_TRUE(pb.IsPaused());
    // The pause is sent to the device once.
    EXPECT_EQ(session.take(), QStringList{"StopPlayback(0)"});

    // Frames that never come due end the wait at its time-out: paused all the same.
    pb.Resume();
    // The clock stays at 1 s, so this frame at 60 s is not due and the queue cannot drain.
    stream.FindQueue(0)->Push(MakeItem(1, 0, kT0.addSecs(60)));
    stream.WaitDrainedThenPause(50);
    EXPECT_TRUE(pb.IsPaused());
    stream.Close();
}

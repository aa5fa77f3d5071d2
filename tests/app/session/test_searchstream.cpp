// The playback stream of a search session, fed by the recording plug-in's
// handler thread: frames of two channels drawn in time order by a clock the
// test steps, the clock's snap to the data, backward play as the device
// sends, queues shared by channels of one key, and pictures in the views.
#include "recordedfixture.h"

#include "../media/mediasamples.h"

#include <pdi/pdiparams.h>
#include <session/searchstream.h>

#include <QImage>

#include <atomic>
#include <chrono>

using namespace recordedtest;

namespace {

// The search stream's view of a recorded channel: channel record, view.
struct Shown {
    TySpDeviceInfo record;
    int view;
};

} // namespace

class SearchStreamTest : public RecordedTest
{
protected:
    void SetUp() override
    {
        RecordedTest::SetUp();
        recorder = AddRecorder(4);
        session = MakeSession(recorder);
        handle = session->GetSearchAdapter().GetHandle();
        ASSERT_NE(handle, 0u);
    }
    void TearDown() override
    {
        stream.reset();
        RecordedTest::TearDown();
    }

    // A stream of workers decode workers on the stepped clock, showing channels.
    void Open(int workers, const QList<int> &channels)
    {
        stream = std::make_unique<CPDISearchStream>(control.get(), session, 0, 1, 0, workers,
                                                    [this] { return std::chrono::nanoseconds(now.load()); });
        stream->Open();
        for (int i = 0; i < channels.size(); ++i)
            stream->OpenChannel(i, recorder->GetChildren().value(channels[i]));
    }
    void Send(const QList<PDITestEvent> &events)
    {
        replay(handle, events);
        ASSERT_TRUE(waitIdle(5000));
    }
    void Advance(int ms) { now += qint64(ms) * 1000000; }
    // Waits until count packets were decoded; the ids in decode order.
    QList<qint64> WaitDecoded(int count, int channel = -1)
    {
        orvtest::waitUntil([&] { return Decoded(channel).size() >= count; }, 10000);
        return Decoded(channel);
    }

    TySpDeviceInfo recorder;
    CPDIManage *session = nullptr;
    PDIHANDLE handle = 0;
    std::atomic<qint64> now{1000000000};
    std::unique_ptr<CPDISearchStream> stream;
};

TEST_F(SearchStreamTest, two_channels_play_in_time_order_on_a_clock_at_the_playback_speed)
{
    for (int speed : {1, 2}) {
        SCOPED_TRACE(speed);
        reset();
        Open(2, {0, 1});
        control->SetSpeed(speed);
        control->SetDirection(CPBManage::kForward);
        control->SetPlayState(CPBManage::kModeForward);
        // Channel 0 on the even 40 ms steps, channel 1 on the odd ones.
        QList<PDITestEvent> frames;
        QList<QDateTime> times;
        for (int i = 0; i < 12; ++i) {
            times << Clock(10, 0, 0).addMSecs(40 * i);
            frames << Frame(10 + i, i % 2, times.last());
        }
        Send(frames);
        // The first tick sets the clock to the earliest frame: only that one is due.
        EXPECT_EQ(WaitDecoded(1), (QList<qint64>{10}));
        for (int step = 1; step <= 4; ++step) {
            Advance(60);
            const QDateTime clock = Clock(10, 0, 0).addMSecs(60 * step * speed);
            QList<qint64> due[2];
            for (int i = 0; i < times.size(); ++i) {
                if (times[i] <= clock)
                    due[i % 2] << 10 + i;
            }
            WaitDecoded(due[0].size() + due[1].size());
            // Each channel in its own order, neither ahead of the clock.
            EXPECT_EQ(Decoded(0), due[0]) << "step " << step;
            EXPECT_EQ(Decoded(1), due[1]) << "step " << step;
        }
        stream.reset();
    }
}

TEST_F(SearchStreamTest, the_clock_snaps_to_the_earliest_frame_only_beyond_one_second)
{
    Open(2, {0});
    control->SetPlayState(CPBManage::kModeForward | CPBManage::kPaused);
    // Paused: the first frame is shown, the second waits at the front.
    Send({Frame(10, 0, Clock(10, 0, 0)), Frame(11, 0, Clock(10, 0, 5))});
    ASSERT_TRUE(orvtest::waitUntil([&] { return stream->GetQueuedCount() == 1; }));
    ASSERT_FALSE(stream->IsClockRunning());
    CMMTimer &clock = stream->GetClock();
    const QDateTime front = Clock(10, 0, 5);

    clock.SetClock(QDateTime());
    stream->OnTimer(&clock);
    EXPECT_EQ(clock.GetClock(), front) << "an unset clock takes the earliest frame";

    const struct {
        qint64 offsetMs;
        bool snaps;
    } cases[] = {{-1000, false}, {-1001, true}, {1000, false}, {1001, true}, {0, false}};
    for (const auto &c : cases) {
        clock.SetClock(front.addMSecs(c.offsetMs));
        stream->OnTimer(&clock);
        EXPECT_EQ(stream->GetCurrentPlayTime(), c.snaps ? front : front.addMSecs(c.offsetMs)) << c.offsetMs;
    }
}

TEST_F(SearchStreamTest, backward_play_draws_frames_as_the_device_sends_them)
{
    Open(2, {0, 1});
    control->SetDirection(CPBManage::kBackward);
    control->SetPlayState(CPBManage::kModeBackward);
    Send({Frame(10, 0, Clock(10, 0, 9)), Frame(11, 1, Clock(10, 0, 8)), Frame(12, 0, Clock(10, 0, 6)),
          Frame(13, 1, Clock(10, 0, 3)), Frame(14, 0, Clock(10, 0, 0))});
    EXPECT_EQ(WaitDecoded(3, 0), (QList<qint64>{10, 12, 14}));
    EXPECT_EQ(WaitDecoded(2, 1), (QList<qint64>{11, 13}));
    EXPECT_FALSE(stream->IsClockRunning()) << "backward play runs off the clock";
}

TEST_F(SearchStreamTest, channels_sharing_a_key_keep_their_queue_until_the_last_goes)
{
    // Two workers: channels 0 and 2 share queue 0.
    Open(2, {0, 2, 1});
    control->SetPlayState(CPBManage::kModeBackward);
    CDizezarUda *display = panel->GetDisplay();
    ASSERT_NE(display->GetPBDecoder(0), nullptr);

    stream->RemoveDecoder(0);
    EXPECT_EQ(display->GetPBDecoder(0), nullptr) << "the surface lets the decoder go with it";
    Send({Frame(20, 2, Clock(10, 0, 0))});
    EXPECT_EQ(WaitDecoded(1, 2), (QList<qint64>{20})) << "channel 2 still has its queue";

    stream->RemoveDecoder(1);
    Send({Frame(21, 2, Clock(10, 0, 1))});
    EXPECT_TRUE(Log().contains("after queue delete"));
    EXPECT_EQ(Decoded(2), (QList<qint64>{20}));

    // Keys 0, 1 and 3 in use: a new decoder takes the gap.
    Open(2, {0, 1, 2, 3});
    stream->RemoveDecoder(2);
    EXPECT_EQ(stream->NextFreeKey(), 2);
    EXPECT_EQ(stream->OpenChannel(9, recorder->GetChildren().value(2)), 2);
}

TEST_F(SearchStreamTest, only_the_dewarp_bits_of_the_view_options_choose_a_dewarp_view)
{
    const struct {
        quint32 options;
        unsigned int mode;
    } cases[] = {
        {PDI_FILTER_DEINTERLACE, 0},
        {PDI_FILTER_ROTATION_CW90 | PDI_FILTER_ROTATION_ACW90, 0},
        {PDI_FILTER_DEINTERLACE | PDI_FILTER_ROTATION_CW90 | PDI_FILTER_QUAD_CEILING, PDI_FILTER_QUAD_CEILING},
        {PDI_FILTER_PERI_WALL, PDI_FILTER_PERI_WALL},
    };
    Open(1, {});
    for (const auto &c : cases) {
        TySpDeviceInfo channel = recorder->GetChildren().value(0);
        channel->SetViewOptions(c.options);
        const int key = stream->OpenChannel(5, channel);
        EXPECT_EQ(stream->GetViewFisheyeMode(5), c.mode) << c.options;
        stream->RemoveDecoder(5);
        EXPECT_EQ(stream->FindDecoderKey(5), -1);
        EXPECT_GE(key, 0);
    }
    EXPECT_EQ(stream->GetViewFisheyeMode(5), 0u) << "a view without decoder";
}

TEST_F(SearchStreamTest, recorded_pictures_of_two_channels_appear_in_their_views)
{
    const QString sample = mediatest::Sample(QStringLiteral("h264"));
    ASSERT_FALSE(sample.isEmpty());
    std::vector<mediatest::Frame> video = mediatest::VideoFrames(sample, STREAM_VIDEO_H264, 0);
    ASSERT_GE(video.size(), 40u);
    setRealDecode(true);
    Open(2, {0, 1});
    control->SetPlayState(CPBManage::kModeBackward);
    QList<PDITestEvent> events;
    for (int channel = 0; channel < 2; ++channel) {
        // More than the decoder may hold back before its first picture.
        for (int i = 0; i < 40; ++i) {
            PDITestEvent e = Frame(1, channel, Clock(10, 0, 0).addMSecs(40 * i), video[size_t(i)].record.media.video.keyFrame ? 1 : 2);
            e.data = video[size_t(i)].payload;
            events << e;
        }
    }
    Send(events);
    // Every packet drawn; the surface keeps what its slot had room for.
    ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded().size() == 80; })) << Decoded().size();
    EXPECT_TRUE(orvtest::waitUntil([&] { return panel->Recorder()->Count("MediaRender") == 80; }));
    for (int view = 0; view < 2; ++view) {
        ASSERT_TRUE(orvtest::waitUntil([&] { return panel->Recorder()->FrameCount(view) >= 1; })) << view;
        const QImage picture = panel->Recorder()->Frames(view).last();
        ASSERT_FALSE(picture.isNull());
        // A decoded test pattern, not an empty square.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 8)
            for (int x = 0; x < picture.width(); x += 8)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << view;
    }
    EXPECT_EQ(panel->Recorder()->FrameCount(2), 0);
}

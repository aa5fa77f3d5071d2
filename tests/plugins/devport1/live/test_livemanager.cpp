// The live manager without devices: which RTSP session's frames reach the
// owner (and from which key frame on after a switch), event records and
// stream states on their way to the owner, which lost sessions are marked
// for reopening, and a teardown that waits for a delivery under way.

#include <devport1/live/livemanager.h>
#include <devport1/rtsp/rtspclientmgr.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace devport1;

namespace {

// Stands in for the host side and records what the manager hands over. The callbacks lock the
// mutex because they may arrive on another thread. The tests read the vectors without it, so they
// do so only after deliveries made on their own thread or after joining the delivering one.
class Owner : public ILiveManagerOwner {
public:
    void NotifyFromManager(_PDINOTIFYMSG *msg) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(msg->code);
        if (msg->code == 50)
            events.push_back(reinterpret_cast<const _PDIEVENTDATA *>(msg->payload)->eventType);
    }
    // Records one number per frame: a video frame of codec 4 and kind 1 becomes 41, anything else
    // the negated media type, so audio is -2. The recording has its own scope because the mutex is
    // not recursive and the blocking part below locks it again.
    void StreamFromManager(_PDISTREAMDATA *data) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto *v = data->mediaType == 1 ? static_cast<const _PDIDATAVIDEO *>(data->mediaHeader) : nullptr;
            frames.push_back(v ? v->codec * 10 + v->frameType : -data->mediaType);
            EXPECT_EQ(data->channel, 0);
        }
        // Holds the delivery inside the handler until the test clears the flag. The wait gives up
        // the mutex meanwhile, which lets the test take it, and the 30 second cap keeps a failed
        // test from hanging here.
        if (block) {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            wake.notify_all();
            wake.wait_for(lock, std::chrono::seconds(30), [this] { return !block; });
        }
    }
    quint64 OpenedTypes() const override { return types; }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> codes, events, frames;  // frames: codec * 10 + frame kind
    // The default of 4 lets event records through; the event test sets 1 to shut them out and 5,
    // which is 1 and 4 together, to let them in again.
    std::atomic<quint64> types{4};
    std::atomic<bool> block{false};
    bool inside = false;
};

// The returned frame only points at the caller's info, so that must outlive the frame, and the
// next call with the same info overwrites it. The tests therefore deliver each frame before
// building another.
RtpFrame Video(int codec, int kind, RtpVideoInfo &info)
{
    info.codec = codec;
    info.frameKind = kind;
    RtpFrame f;
    f.streamId = 1;
    f.mediaKind = kRtpMediaVideo;
    f.video = &info;
    return f;
}

} // namespace

TEST(LiveManager, frames_of_the_selected_stream_reach_the_owner_from_its_next_key_frame)
{
    Owner owner;
    CLiveManager m(&owner);
    const int main = 0;
    const int sub = 1;
    RtpVideoInfo info;
    // Kind 2 is not a key frame, yet it is delivered: stream 0 needs no key frame to begin with,
    // only a switch does.
    m.OnStreamData(main, Video(3, 2, info));
    m.OnStreamData(sub, Video(4, 1, info));
    EXPECT_EQ(owner.frames, (std::vector<int>{32})) << "a fresh manager delivers stream 0 only";

    // Selecting only asks for the switch. Until the sub stream brings a key frame the main stream
    // goes on, so the picture does not stop in between.
    m.SelectStream(1);
    m.OnStreamData(sub, Video(4, 2, info));   // not a key frame: dropped
    m.OnStreamData(main, Video(3, 2, info));  // main keeps flowing
    RtpAudioInfo audio;
    RtpFrame sound;
    sound.mediaKind = kRtpMediaAudio;
    sound.audio = &audio;
    m.OnStreamData(sub, sound);               // audio does not switch
    m.OnStreamData(sub, Video(4, 1, info));   // key frame: switch
    m.OnStreamData(main, Video(3, 1, info));  // main is dropped from now on
    m.OnStreamData(sub, sound);
    // In order: the frame from before the selection, the main frame during the wait, the sub key
    // frame that switched, and the sound after it. The earlier sound is missing because its stream
    // was not yet the delivered one.
    EXPECT_EQ(owner.frames, (std::vector<int>{32, 32, 41, -2}));
    EXPECT_EQ(m.DeliveredStream(), 1);
}

TEST(LiveManager, event_records_become_notifications_while_events_are_asked_for)
{
    Owner owner;
    CLiveManager m(&owner);
    const QByteArray motion = "event_time=1\r\nMotion=1\r\n\r\n";
    owner.types = 1;
    m.ParseEventRecord(motion.constData(), motion.size());
    EXPECT_TRUE(owner.events.empty()) << "value 4 is not in the opened types";
    owner.types = 5;
    m.ParseEventRecord(motion.constData(), motion.size());
    m.ParseEventRecord(motion.constData(), motion.size());
    EXPECT_EQ(owner.events, (std::vector<int>{2})) << "once while it lasts";
    // After both calls the same motion record counts as new and is reported a second time.
    m.ClearEventState();
    m.Disconnect();  // clears the times too
    m.ParseEventRecord(motion.constData(), motion.size());
    EXPECT_EQ(owner.events.size(), 2u);

    const QByteArray objects = "vca_rule=1\r\nvca_object=1\r\nobject_total_count=1\r\n\r\n";
    m.ParseVcaRecord(objects.constData(), objects.size());
    m.OnNotifyMsg(1, 0);
    m.OnNotifyMsg(2, 0);
    // Three events with code 50, two for motion and one for the object record, then the two plain
    // notifications under their own codes.
    EXPECT_EQ(owner.codes, (std::vector<int>{50, 50, 50, 1, 2}));
    EXPECT_EQ(owner.events.back(), 14);
}

TEST(LiveManager, without_services_every_device_request_reports_failure)
{
    Owner owner;
    CLiveManager m(&owner);
    // Connect succeeds with no service behind it, so its result says nothing about a connection;
    // IsConnected does.
    EXPECT_TRUE(m.Connect("127.0.0.1", 554, 80, "u", "p", "PTZ"));
    EXPECT_FALSE(m.IsConnected());
    EXPECT_FALSE(m.OpenStreamAt(0, RtspOpenParams()));
    EXPECT_FALSE(m.IsStreamOpenedAt(0));
    EXPECT_FALSE(m.EnableAudioTwoWay(0, true));
    EXPECT_EQ(m.SendMicData(0, nullptr, 0), 0);
    _PDIPTZPRESET preset;
    preset.action = 1;
    EXPECT_FALSE(m.DoPtzAction(reinterpret_cast<_PDIPTZBASE *>(&preset)));
    _PDITRIGGERBASE trigger;
    EXPECT_FALSE(m.SendManualTrigger(&trigger));
    EXPECT_FALSE(m.SendManualTrigger(nullptr));
    EXPECT_EQ(m.GetStreamUrl(), "127.0.0.1");
}

TEST(LiveManager, teardown_waits_for_a_delivery_under_way)
{
    Owner owner;
    auto *m = new CLiveManager(&owner);
    const int main = 0;
    // Must be set before the thread starts, or the handler could return without ever blocking.
    owner.block = true;
    std::thread io([&] {
        RtpVideoInfo info;
        m->OnStreamData(main, Video(3, 1, info));
    });
    {
        // The manager may be deleted only once the handler is known to be inside; otherwise the
        // frame could be handed to an object already gone.
        std::unique_lock<std::mutex> lock(owner.mutex);
        ASSERT_TRUE(owner.wake.wait_for(lock, std::chrono::seconds(30), [&] { return owner.inside; }));
    }
    std::atomic<bool> gone{false};
    std::thread closer([&] {
        delete m;
        gone = true;
    });
    // The frame's handler is still running: the manager must not go yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(gone.load());
    {
        // Clearing the flag under the mutex keeps the wake-up from falling between the handler's
        // check of the flag and its going to sleep.
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.block = false;
        owner.wake.notify_all();
    }
    io.join();
    closer.join();
    EXPECT_TRUE(gone.load());
    EXPECT_EQ(owner.frames.size(), 1u);
}

TEST(LiveManager, only_open_streams_that_lost_their_session_are_marked_for_reopening)
{
    RtspMgrTimings timings;
    timings.loopMs = 600000;  // no reopen pass clears a mark during the test
    // The session manager has to exist before the live manager connects, and the inner scope ends
    // the live manager before DestroyInstance below.
    ASSERT_NE(CRtspClientMgr::CreateInstance(timings), nullptr);
    {
        Owner owner;
        CLiveManager m(&owner);
        const quint16 closed = orvtest::freeTcpPort();
        m.Connect("127.0.0.1", closed, closed, QString(), QString(), QString());
        // The key suffix counts from 1 while the stream index counts from 0: "_strm1" is stream 0
        // and "_strm2" is stream 1.
        const std::string mainKey = m.Key().toStdString() + "_strm1";
        const std::string subKey = m.Key().toStdString() + "_strm2";
        auto main = CRtspClientMgr::GetInstance()->FindClient(mainKey);
        auto sub = CRtspClientMgr::GetInstance()->FindClient(subKey);
        // Both sessions can be found right after Connect, before either stream is opened.
        ASSERT_TRUE(main && sub);

        m.OnRtspState(subKey, kRtspFailed, -1);
        EXPECT_FALSE(sub->IsReconnectRequested()) << "never opened";

        const std::string address = "127.0.0.1/1/stream1";
        RtspOpenParams open;
        // Borrows the string's buffer, so the string has to stay alive across the open call.
        open.address = address.c_str();
        ASSERT_TRUE(m.OpenStreamAt(0, open));
        EXPECT_TRUE(orvtest::waitUntil([&] { return main->IsReconnectRequested(); }, 20000))
            << "the refused connection asks for a reopen";
        // Closing takes the mark away again. The failure reported afterwards plays a late message
        // from the old session, which must not bring the stream back.
        m.CloseStream(0);
        ASSERT_TRUE(orvtest::waitUntil([&] { return !main->IsReconnectRequested(); }, 10000));
        m.OnRtspState(mainKey, kRtspFailed, -1);
        EXPECT_FALSE(main->IsReconnectRequested()) << "a stream the host closed stays closed";
    }
    CRtspClientMgr::DestroyInstance();
}

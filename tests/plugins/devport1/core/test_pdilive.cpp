// The live object's documents and notifications, its stream selection and
// the ten-second throttle of channel status, on the object's own clock, with
// the shared services running and no device behind the address, or the
// camera simulator behind it for what the status tells of the device.

#include <camera_peer.h>

#include <common/serialization.h>
#include <devport1/core/devport1objects.h>
#include <devport1/live/liveservices.h>
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace devport1;

namespace {

// Drives a CPDILive directly, feeding it XML request documents and checking return values, reply
// strings and the notifications it raises. OnNote files notifications in one global list under a
// mutex, and tests read them back as a filtered copy. The fixture hands the object a clock that
// reads its own counter, so a test moves time by adding milliseconds instead of waiting. The
// shared services are started before the object exists and ended after it is destroyed.
struct Note {
    int code;
    int channel;
    int type;
};

// Stream notifications come on the calling thread, the event stream's state
// on the HTTP worker.
std::mutex g_mutex;
std::vector<Note> g_notes;

// Returns a copy, so callers can index it without the lock. Other codes are left out because they
// may arrive at any moment from another thread and would upset the exact counts the tests expect.
std::vector<Note> StreamNotes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Note> out;
    for (const Note &n : g_notes)
        if (n.code == 3 || n.code == 4)
            out.push_back(n);
    return out;
}

void OnNote(PDIHANDLE, _PDINOTIFYMSG *msg, void *)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The -99 marks a note whose payload was not looked at; it cannot be mistaken for channel 0 or
    // a stream type.
    Note n{msg->code, -99, -99};
    if (msg->code == 3 || msg->code == 4) {
        // For these two codes the payload is read as the address of a parameter block. Its fields
        // are copied here so that no pointer is kept once the callback returns.
        const auto *p = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload);
        n.channel = p->channel;
        n.type = p->streamDataType;
    }
    g_notes.push_back(n);
}

QString Stream(int type, int channel, const char *protocol = "TCP")
{
    CPDILiveStreamParam p;
    p.Set(type, channel);
    p.SetProtocol(QString::fromLatin1(protocol));
    return CXmlSerializer::ToText(p);
}

class Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The list is global and outlives each test, so leftovers are dropped before the new
            // object can add anything.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_notes.clear();
        }
        LiveServices::Start();
        // The lambda reads the member on each call, so a later "now += 9999" changes the object's
        // time with nothing else to tell it.
        live = std::make_unique<CPDILive>([this] { return now; });
        live->RegisterNotifyHandler(&OnNote, nullptr);
    }
    void TearDown() override
    {
        live.reset();
        LiveServices::End();
    }
    qint64 now = 1700000000000;
    std::unique_ptr<CPDILive> live;
};

} // namespace

TEST_F(Live, open_and_close_send_the_stream_notifications)
{
    EXPECT_TRUE(live->OpenStream(Stream(4, 0)));
    EXPECT_FALSE(live->OpenStream(Stream(1, 1))) << "the device has one channel";
    EXPECT_FALSE(live->OpenStream("not xml"));
    std::vector<Note> notes = StreamNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, 3);
    EXPECT_EQ(notes[0].type, 4);
    // The set is a bit mask: type 4 was accepted, type 1 on channel 1 was refused, and 4 | 1 gives
    // 5. The unreadable text added no bit.
    EXPECT_EQ(live->OpenedTypes(), 5u) << "the refused request still widened the set";

    live->CloseStream(Stream(0, 0));
    EXPECT_EQ(StreamNotes().size(), 1u) << "type 0 closes nothing and says nothing";
    // Type 2 was never opened, yet closing it still sends a notification, unlike type 0 above.
    live->CloseStream(Stream(2, 0));
    live->CloseStreamAll(QString());
    notes = StreamNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].code, 4);
    EXPECT_EQ(notes[1].type, 2);
    EXPECT_EQ(notes[2].code, 4);
    EXPECT_EQ(notes[2].channel, 0) << "the channel that exists";
    EXPECT_EQ(notes[2].type, 4);
    // Between the 5 above and this point bit 1 has gone and bit 4 has stayed, so a close of all
    // does not leave the set at zero.
    EXPECT_EQ(live->OpenedTypes(), 4u);
}

TEST_F(Live, a_video_open_starts_both_sessions_and_reports_the_widened_type)
{
    // Connect succeeds although no device answers, so its result says only that the document was
    // accepted, not that a session exists.
    ASSERT_TRUE(live->Connect("<ConnectionInfo><Address>127.0.0.1</Address><Port>9</Port>"
                              "<Webport>9</Webport></ConnectionInfo>"));
    ASSERT_TRUE(live->OpenStream(Stream(1, 0)));
    const std::vector<Note> notes = StreamNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, 3);
    // Type 1 was asked for and 5 is reported, which is 1 | 4.
    EXPECT_EQ(notes[0].type, 5);
    EXPECT_FALSE(live->IsStreamOpened(Stream(2, 0)));
    EXPECT_FALSE(live->IsStreamOpened(Stream(1, 0))) << "nothing listens on the port";
}

TEST_F(Live, channel_status_answers_once_per_ten_seconds_with_twelve_items)
{
    CPDIChannelStatusParam request;
    request.SetMaxChannel(1);
    const QString text = CXmlSerializer::ToText(request);
    QString reply = "untouched";
    // The first call gets no answer either; it starts the ten seconds. The call at 9999 ms is
    // refused without restarting them, since the one at 10000 ms is answered.
    EXPECT_EQ(live->GetChannelStatus(text, &reply), 0);
    now += 9999;
    EXPECT_EQ(live->GetChannelStatus(text, &reply), 0);
    EXPECT_EQ(reply, "untouched");
    now += 1;
    const int n = live->GetChannelStatus(text, &reply);
    // An answered call returns the length of the reply in characters, so 0 can stand for "no
    // answer" and the reply is then left as it was.
    EXPECT_EQ(n, reply.size());
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, answer));
    const QList<CPDIChannelStatus> items = answer.GetStatusItems();
    ASSERT_EQ(items.size(), 12);
    // Items are compared by index, so their order counts as well as their presence. It is not
    // numeric: 0x10, 0x40 and 0x20 follow 0x8000000.
    const int types[] = {0x1, 0x10000, 0x200000, 0x400000, 0x800000, 0x1000000, 0x8000000, 0x10, 0x40, 0x20,
                         0x10000000, 0x20000000};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(items[i].GetStatusType(), types[i]) << i;
    EXPECT_EQ(items[0].GetValue(), "1");
    EXPECT_EQ(items[1].GetValue(), "0") << "not recording";
    EXPECT_EQ(live->GetChannelStatus(text, &reply), 0) << "again at once";
    now += 10000;
    EXPECT_EQ(live->GetChannelStatus("broken", &reply), 0);
    // This is 11 seconds after the last answer but only one after the broken request. Had the
    // broken request left the throttle alone, this call would be answered.
    now += 1000;
    EXPECT_EQ(live->GetChannelStatus(text, &reply), 0) << "a failed parse restarted the ten seconds";
}

// What the device's configuration reply said reaches the status items, on
// the object's clock (the live session test asks through the library, where
// the ten seconds would have to pass for real).
TEST_F(Live, channel_status_tells_what_the_devices_configuration_said)
{
    camtest::CameraSim camera;
    ASSERT_TRUE(camera.start({"--auth", "digest", "--user", "admin", "--password", "secret"}));
    ASSERT_TRUE(live->Connect(QStringLiteral("<ConnectionInfo><Address>127.0.0.1</Address><Port>9</Port>"
                                             "<Webport>%1</Webport><User>admin</User><Password>secret</Password>"
                                             "</ConnectionInfo>")
                                  .arg(camera.port())));
    CPDIChannelStatusParam request;
    request.SetMaxChannel(1);
    const QString text = CXmlSerializer::ToText(request);
    QList<CPDIChannelStatus> items;
    // Each attempt moves the clock by a full ten seconds, so the throttle lets every poll through.
    // Item 4 stays empty until the camera's configuration has arrived, hence the repeated asking.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            now += 10000;
            QString reply;
            CPDIChannelStatusParam answer;
            if (live->GetChannelStatus(text, &reply) <= 0 || !CXmlSerializer::FromText(reply, answer))
                return false;
            items = answer.GetStatusItems();
            return items.size() == 12 && !items[4].GetValue().isEmpty();
        },
        30000))
        << camera.log().toStdString();
    EXPECT_EQ(items[4].GetValue(), "H.264");
    EXPECT_EQ(items[5].GetValue(), "1920x1080");
    EXPECT_EQ(items[6].GetValue(), "2.4.1");
    EXPECT_EQ(items[10].GetValue(), "1") << "analytics kind";
    // The simulator is a local and is destroyed before TearDown resets the live object, so the
    // connection is ended here while the camera still runs.
    live->Disconnect();
}

TEST_F(Live, stream_type_and_view_layout_select_the_stream)
{
    // Only type 2 follows the layout, giving stream 0 for small and 1 for large. Types 1 and 0 fix
    // the stream: 1 stays 1 in a small view and 0 stays 0 in a large one.
    struct Case {
        int type;
        bool large;
        int stream;
    } cases[] = {{2, false, 0}, {2, true, 1}, {1, false, 1}, {0, true, 0}};
    for (const Case &c : cases) {
        live->SetStreamType(c.type);
        live->SetViewLayout(c.large);
        EXPECT_EQ(live->Manager()->CurrentStream(), c.stream) << c.type << " " << c.large;
        // The getter returns the stream chosen, not the type set: after type 2 with a large view
        // it gives 1.
        EXPECT_EQ(live->StreamType(), c.stream);
    }
}

TEST_F(Live, requests_nothing_carries_out_report_failure)
{
    EXPECT_FALSE(live->ToggleRelay(QString()));
    EXPECT_FALSE(live->ToggleManualRecording(1));
    // The name is a null pointer here, not an empty text, so a caller has to check it before use.
    EXPECT_EQ(live->GetStreamName(0), nullptr);
    // No login yet: the PTZ thread gets nothing and the trigger goes nowhere.
    _PDIPTZPANTILT pan;
    pan.direction = 3;
    EXPECT_EQ(live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&pan)), 0);
    EXPECT_EQ(pan.result, 0);
    _PDITRIGGERBASE trigger;
    trigger.triggerNumber = 2;
    EXPECT_FALSE(live->DoManualTrigger(&trigger));
    EXPECT_EQ(trigger.result, 0) << "the device announced no manual trigger";
}

// Devport5's live object in process against the device simulator: connect,
// losses, streams, frames, events and status on the object's clock seam,
// PTZ commands and presets as the simulator received them.

#include "g2sim.h"
#include "recorder.h"

#include <common/serialization.h>
#include <devport5live.h>
#include <g2clientgdk/g2clientgdk_test.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace devport5;

namespace {

// Drives CPDILive against an in-process device simulator and compares three things: what the
// object returns, what its callbacks reported and which commands the simulator logged. This value
// in milliseconds is the object's clock, so tests of intervals move it instead of sleeping.
// ConnectWith brings a test to a logged-in session whose camera status has reached the object.
// After that, Sync and FrameMarker send a marker behind the traffic under test, so that a missing
// command or notice shows as missing rather than late.
std::atomic<std::int64_t> g_now{0};

QString ConnXml(const QString &address, int port, const QString &password = QStringLiteral("4321"))
{
    CPDILiveConnParam p;
    p.SetAddress(address);
    p.SetPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(password);
    return CXmlSerializer::ToText(p);
}

QString StreamXml(int type, int channel)
{
    CPDILiveStreamParam p;
    p.Set(type, channel);
    return CXmlSerializer::ToText(p);
}

// Cameras present (state) with names "Cam n".
g2_device_status Status(const std::vector<std::pair<int, int>> &states)
{
    // Zeroed, so a camera not listed has state 0 and no name.
    g2_device_status s{};
    for (const auto &st : states) {
        g2_camera_status &c = s.cameras[st.first];
        c.state = st.second;
        const std::string name = "Cam " + std::to_string(st.first);
        // The name is widened character by character, and its length is given separately: "Cam 2"
        // has length 5.
        for (std::size_t i = 0; i < name.size(); ++i)
            c.name[i] = uint16_t(name[i]);
        c.name_length = uint16_t(name.size());
    }
    return s;
}

// Counts the lines that start with prefix, so "login" also matches a line such as "login admin ok
// family 0".
int Count(const std::vector<std::string> &log, const std::string &prefix)
{
    int n = 0;
    for (const auto &l : log)
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The object is declared last and reset in TearDown, so its callbacks end while the recorder and
// the simulator still exist. Nothing is connected in SetUp; a test does that itself or through
// ConnectWith.
class Devport5Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts at the real time and then stands still until a test moves it.
        g_now = QDateTime::currentMSecsSinceEpoch();
        live = std::make_unique<CPDILive>([] { return g_now.load(); });
        live->RegisterNotifyHandler(&Devport5Recorder::OnNotify, &got);
        live->RegisterStreamHandler(&Devport5Recorder::OnStream, &got);
    }
    void TearDown() override { live.reset(); }

    // Connected, with the cameras of status present.
    void ConnectWith(const g2_device_status &status)
    {
        sim.SetStatus(status);
        ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 1);
        ASSERT_TRUE(got.WaitCode(1));
        ASSERT_TRUE(sim.WaitLoggedIn(1));
        // Sent after the login is confirmed, since it needs a session to travel on.
        sim.SendStatus(status);
        int named = -1;
        // Finds the lowest camera with a name. Once the object returns that name, the status has
        // been taken in, and calls that depend on present cameras can follow. With no named camera
        // there is nothing to wait for.
        for (int i = 0; i < 64 && named < 0; ++i) {
            if (status.cameras[i].name_length)
                named = i;
        }
        if (named >= 0) {
            const QString want = QStringLiteral("Cam %1").arg(named);
            ASSERT_TRUE(orvtest::waitUntil([&] { return QString::fromUtf16(live->GetStreamName(named)) == want; }));
        }
    }

    // Waits for a marker command, so that everything sent before it arrived.
    std::vector<std::string> Sync()
    {
        // Static, so numbers do not repeat between tests in one process. The first is 1001, far
        // above the PTZ codes the tests expect, the highest of which is 52.
        static int marker = 1000;
        ++marker;
        g2_ptz_command c{};
        c.code = marker;
        // Goes straight to the SDK on the object's own channel, behind the commands the object has
        // already sent there, and leaves the object's PTZ state untouched.
        g2_watch_set_ptz_command(GetGDKHandleContext()->watch, unsigned(live->ChannelId()), 0, &c);
        const std::string line = "ptz 0 " + std::to_string(marker) + " 0";
        EXPECT_TRUE(sim.WaitLine(line));
        // The log is taken and emptied together, so the next Sync returns just what came after
        // this one. The marker is the last line and is removed from the result.
        std::vector<std::string> log = sim.Log();
        sim.ClearLog();
        log.pop_back();
        return log;
    }

    // A frame on camera 0 (present) that marks the end of what came before.
    void FrameMarker()
    {
        // Tells one marker from the next; it wraps after 255, which does no harm as the newest
        // frame alone is compared.
        static std::uint8_t serial = 0;
        ++serial;
        const std::uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0xAA, serial};
        g2_frame f{};
        f.camera = 0;
        f.codec = G2_CODEC_H264;
        f.data = bytes;
        f.length = sizeof bytes;
        sim.SendFrame(f);
        // The marker has seven bytes with 0xAA before the serial number, so the six-byte frames a
        // test sends cannot be taken for it. The predicate holds the recorder's mutex and
        // therefore reads frames directly.
        ASSERT_TRUE(got.Wait([&] {
            return !got.frames.empty() && got.frames.back().data.size() == sizeof bytes &&
                   got.frames.back().data[5] == 0xAA && got.frames.back().data[6] == serial;
        }));
    }

    G2DeviceSim sim;
    Devport5Recorder got;
    std::unique_ptr<CPDILive> live;
};

} // namespace

TEST_F(Devport5Live, ConnectLogsInOnceAndTheProductNameReachesTheStatus)
{
    ConnectWith(Status({{0, 1}}));
    EXPECT_TRUE(sim.WaitLine("login admin ok family 0"));
    EXPECT_TRUE(live->IsConnected());
    // A second Connect while a channel is held sends nothing.
    EXPECT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 0);
    Sync();
    EXPECT_EQ(Count(sim.Log(), "login"), 0);
    EXPECT_EQ(sim.LoggedIn(), 1);

    QString reply;
    CPDIChannelStatusParam request;
    request.SetMaxChannel(1);
    ASSERT_GT(live->GetChannelStatus(CXmlSerializer::ToText(request), &reply), 0);
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, answer));
    bool product = false;
    // The loop looks for one matching item among the others and does not depend on its position.
    for (const CPDIChannelStatus &item : answer.GetStatusItems())
        product |= item.GetStatusType() == 0x8000000 && item.GetValue() == QStringLiteral("SimNVR-1604");
    EXPECT_TRUE(product) << reply.toStdString();
}

TEST_F(Devport5Live, TheDebugStreamShowsTheConnectButNeverThePassword)
{
    // Turns on the debug output of this one category for the life of the capture.
    orvtest::LogCapture log(QStringLiteral("orv.devport5.debug=true"));
    G2DeviceSim::Options options;
    options.password = u"Zq9-quiet";
    // A separate device, because the fixture's simulator was built with default options.
    G2DeviceSim device(options);
    ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), device.Port(), QStringLiteral("Zq9-quiet"))),
              1);
    ASSERT_TRUE(got.WaitCode(1));
    live->Disconnect();
    QStringList lines;
    for (const auto &m : log.messages()) {
        // Other categories are left out, so the texts below have to come from the object's own
        // category.
        if (m.category == QStringLiteral("orv.devport5"))
            lines << m.text;
    }
    const QString text = lines.join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("Try IDIS Device Connect -> IP : 127.0.0.1 Port : %1 GDK Channel : ")
                                  .arg(device.Port())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("IDIS Device Connect Success-> IP : 127.0.0.1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Try IDIS Device Disconnect -> IP : 127.0.0.1"))) << text.toStdString();
    // Searches for the first part alone, so a cut-off password would be found too.
    EXPECT_FALSE(text.contains(QStringLiteral("Zq9"))) << text.toStdString();
    char buffer[65536];
    // The SDK's record of calls is a second place where the password could show up.
    g2_test_call_log(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer).find("Zq9"), std::string::npos);
}

TEST_F(Devport5Live, FailedConnectsAnswerZeroAndALaterConnectTriesAgain)
{
    // Text that does not parse gives -1, and an address the SDK opens no channel for gives -2.
    // Connect turns the latter into false.
    EXPECT_EQ(live->ConnectResult(QStringLiteral("<nonsense")), -1);
    // No channel from the SDK: nothing kept.
    EXPECT_EQ(live->ConnectResult(ConnXml(QString(), sim.Port())), -2);
    EXPECT_FALSE(live->Connect(ConnXml(QString(), sim.Port())));
    EXPECT_EQ(live->ChannelId(), -1);
    // Neither attempt got as far as a session, so neither connected (1) nor lost (2) is reported.
    EXPECT_EQ(got.Count(1) + got.Count(2), 0);
    ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 1);
    EXPECT_TRUE(got.WaitCode(1));
    EXPECT_TRUE(live->IsConnected());
}

TEST_F(Devport5Live, AConnectRefusedAtOnceIsReportedEveryTime)
{
    // Nothing listens there: the SDK reports the failure as soon as it can,
    // possibly before connect_ras has returned to the object.
    const quint16 closed = orvtest::freeTcpPort();
    // Whether the failure comes before or after the connect call returns depends on timing, so one
    // try would prove little.
    for (int i = 0; i < 30; ++i) {
        got.Clear();
        // The result is 1 although the port refuses: it says that an attempt began, and the
        // failure follows as notice 2.
        ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), closed)), 1) << i;
        ASSERT_TRUE(got.WaitCode(2, 1, 3000)) << i;
        // The channel has to be given up by the time notice 2 is seen. If it were still held, the
        // next round's connect would answer 0 instead of 1.
        EXPECT_EQ(live->ChannelId(), -1) << i;
        EXPECT_EQ(got.Count(1), 0);
    }
}

TEST_F(Devport5Live, CallbacksForAChannelNoObjectHoldsAreIgnored)
{
    ConnectWith(Status({{0, 1}}));
    // An id away from the held one, so the lookup by channel finds no object.
    const intptr_t other = live->ChannelId() + 100;
    g2_frame frame{};
    g2_event event{};
    auto status = std::make_unique<g2_device_status>();
    // The handlers are called directly as the SDK would call them; 0 means that no object took the
    // callback.
    EXPECT_EQ(CPDILive::OnConnected(0, other, 0, 0), 0);
    EXPECT_EQ(CPDILive::OnLost(0, other, 4, 0), 0);
    EXPECT_EQ(CPDILive::OnFrame(0, other, reinterpret_cast<intptr_t>(&frame), 0), 0);
    EXPECT_EQ(CPDILive::OnEvent(0, other, reinterpret_cast<intptr_t>(&event), 0), 0);
    EXPECT_EQ(CPDILive::OnStatus(0, other, reinterpret_cast<intptr_t>(status.get()), 0), 0);
    EXPECT_EQ(CPDILive::OnPtzResult(0, other, 3, 0), 0);
    EXPECT_EQ(got.Notes().size(), 1u);  // the connect notice only
    // The same call with the held channel gives 1, which shows that the zeros above come from the
    // channel and not from the other arguments.
    EXPECT_EQ(CPDILive::OnPtzResult(0, live->ChannelId(), 3, 0), 1);
}

TEST_F(Devport5Live, ALostConnectionNotifiesUnlessStoppedOrLocal)
{
    ConnectWith(Status({{0, 1}}));
    sim.DropAll();
    ASSERT_TRUE(got.WaitCode(2));
    EXPECT_EQ(live->ChannelId(), -1);
    EXPECT_FALSE(live->IsConnected());

    // Connecting again works; a loss with code 1 reports nothing.
    got.Clear();
    ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 1);
    ASSERT_TRUE(got.WaitCode(1));
    const int channel = live->ChannelId();
    // Called by hand, so just the object believes the connection is gone; the simulator still has
    // the session.
    EXPECT_EQ(CPDILive::OnLost(0, channel, 1, 0), 1);
    EXPECT_EQ(live->ChannelId(), -1);
    EXPECT_EQ(CPDILive::OnLost(0, channel, 4, 0), 0);  // no longer in the table
    EXPECT_EQ(got.Notes().size(), 1u);
    // Ends the session left over from the loss made by hand, so that the login count starts from 0
    // for the next part.
    sim.DropAll();
    ASSERT_TRUE(sim.WaitLoggedIn(0));

    // After Disconnect a loss reports nothing, and the object connects again.
    got.Clear();
    ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 1);
    ASSERT_TRUE(got.WaitCode(1));
    live->Disconnect();
    ASSERT_TRUE(sim.WaitLoggedIn(0));
    // Read once the simulator has seen the logout, so the session is known to have ended.
    EXPECT_EQ(got.Count(2), 0);
    EXPECT_EQ(live->ChannelId(), -1);
    ASSERT_EQ(live->ConnectResult(ConnXml(QStringLiteral("127.0.0.1"), sim.Port())), 1);
    // Waits for the second notice, as the one from the connect before Disconnect is still
    // recorded.
    EXPECT_TRUE(got.WaitCode(1, 2));
}

TEST_F(Devport5Live, StreamsChangeTheCameraListAndNotify)
{
    ConnectWith(Status({{0, 1}}));
    sim.ClearLog();
    // The steps run in order and build on each other's mask. A camera takes the bit of its number
    // modulo 32: 33 sets bit 1, giving 2; adding 5 gives 2 + 32 = 34; after 5 is closed, 9 gives 2
    // + 512 = 514 and 2 gives 518. Types 1 and 3 change the list and notify, type 2 just requests
    // the status, and type 0 fails. Closing takes effect with type -1 and is ignored with type 1.
    struct Step {
        const char *op;
        int type;
        int camera;
        bool result;
        std::vector<std::string> sent;
        std::vector<std::vector<int>> notes;  // code, channel, type
    } const steps[] = {
        {"open", 1, 33, true, {"camera_list 2", "status_request"}, {{3, 33, 1}}},
        {"open", 2, 4, true, {"status_request"}, {}},
        {"open", 0, 4, false, {}, {}},
        {"open", 3, 5, true, {"camera_list 34", "status_request"}, {{3, 5, 3}}},
        {"close", 1, 5, false, {}, {}},
        {"close", -1, 5, false, {"camera_list 2"}, {{4, 5, -1}}},
        {"open", 1, 9, true, {"camera_list 514", "status_request"}, {{3, 9, 1}}},
        {"open", 1, 2, true, {"camera_list 518", "status_request"}, {{3, 2, 1}}},
        {"closeall", 1, 0, false, {}, {}},
        // Ascending, and the device's list stays as it was.
        {"closeall", -1, 0, false, {}, {{4, 1, -1}, {4, 2, -1}, {4, 9, -1}}},
    };
    for (const Step &s : steps) {
        got.Clear();
        const QString xml = StreamXml(s.type, s.camera);
        bool result = false;
        if (std::string(s.op) == "open")
            result = live->OpenStream(xml);
        else if (std::string(s.op) == "close")
            live->CloseStream(xml);
        else
            live->CloseStreamAll(xml);
        EXPECT_EQ(result, s.result) << s.op << " " << s.type << " " << s.camera;
        // Sync comes before the notes are read and also empties the log for the next step.
        EXPECT_EQ(Sync(), s.sent) << s.op << " " << s.type << " " << s.camera;
        std::vector<std::vector<int>> notes;
        for (const auto &n : got.Notes())
            notes.push_back({n.code, n.channel, n.type});
        EXPECT_EQ(notes, s.notes) << s.op << " " << s.type << " " << s.camera;
    }
    // The object's own mask is empty now, although the last list sent to the device was 518.
    EXPECT_EQ(live->VideoMask(), 0u);
    EXPECT_FALSE(live->IsStreamOpened(StreamXml(1, 9)));
    // Starts again from an empty mask, so the mask is 512 alone, the value Resume has to give
    // back.
    EXPECT_TRUE(live->OpenStream(StreamXml(1, 9)));
    EXPECT_TRUE(live->IsStreamOpened(StreamXml(1, 9)));
    EXPECT_TRUE(live->IsStreamOpened(StreamXml(1, 41)));  // shares bit 9
    EXPECT_FALSE(live->IsStreamOpened(StreamXml(2, 9)));

    // Pause empties the device's list, Resume gives the mask back.
    Sync();
    live->Pause({});
    live->Resume({});
    EXPECT_EQ(Sync(), (std::vector<std::string>{"camera_list 0", "camera_list 512"}));

    // Once the connection is gone the camera list fails: false, no notify.
    got.Clear();
    sim.DropAll();
    ASSERT_TRUE(got.WaitCode(2));
    // Removes the loss notice, so an empty recorder afterwards means that the failed open reported
    // nothing.
    got.Clear();
    EXPECT_FALSE(live->OpenStream(StreamXml(1, 3)));
    EXPECT_EQ(got.Notes().size(), 0u);
}

TEST_F(Devport5Live, FramesReachTheStreamHandlersWithTheirCodecAndKind)
{
    // Camera 1 has a name but state 0 and counts as absent, while states 1 and 3 count as present.
    ConnectWith(Status({{0, 1}, {1, 0}, {2, 3}}));
    // JPEG, H.264 and H.265 become 1, 3 and 4, and the unknown codec 9 becomes 2. Key frames
    // become type 1 and other frames type 2. Audio, the unknown type 5, the absent camera 1 and
    // camera 70, beyond the 64 places, are dropped.
    struct Row {
        int camera, codec, type;
        bool delivered;
        int pdiCodec, pdiType;
    } const rows[] = {
        {0, G2_CODEC_JPEG, G2_FRAME_KEY, true, 1, 1},  {0, G2_CODEC_H264, G2_FRAME_OTHER, true, 3, 2},
        {2, G2_CODEC_H265, G2_FRAME_KEY, true, 4, 1},  {0, 9, G2_FRAME_OTHER, true, 2, 2},
        {0, G2_CODEC_H264, G2_FRAME_AUDIO, false, 0, 0}, {0, G2_CODEC_H264, 5, false, 0, 0},
        {1, G2_CODEC_H264, G2_FRAME_KEY, false, 0, 0}, {70, G2_CODEC_H264, G2_FRAME_KEY, false, 0, 0},
    };
    got.Clear();
    g2_time when;
    g2_time_from_elements(&when, 2026, 6, 1, 12, 0, 0);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The last byte is the row number, which ties a received frame to the row it came from.
        const std::uint8_t bytes[] = {0, 0, 0, 1, 0x41, std::uint8_t(i)};
        g2_frame f{};
        f.camera = uint16_t(rows[i].camera);
        f.codec = uint16_t(rows[i].codec);
        f.type = uint16_t(rows[i].type);
        f.width = 640;
        f.height = 360;
        f.time = when;
        f.data = bytes;
        f.length = sizeof bytes;
        sim.SendFrame(f);
    }
    FrameMarker();
    const auto frames = got.Frames();
    std::vector<std::vector<int>> seen, want;
    // Leaves out the last frame, the marker. Written as i + 1 < size, as size - 1 would wrap round
    // when no frame arrived.
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
        seen.push_back({frames[i].channel, frames[i].codec, frames[i].frameType, frames[i].data.back()});
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].delivered)
            want.push_back({rows[i].camera, rows[i].pdiCodec, rows[i].pdiType, int(i)});
    }
    EXPECT_EQ(seen, want);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].width, 640);
    EXPECT_EQ(frames[0].height, 360);
    // The device's time read as local wall-clock time (TZ of the test run).
    const std::int64_t utc = g2_time_to_time32_t(&when);
    // With a zone one hour ahead of UTC, the expected value is 3600 higher than utc.
    EXPECT_EQ(frames[0].captureTime, utc + QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc());
}

TEST_F(Devport5Live, EventsPassTheirKindFilterOncePerInterval)
{
    ConnectWith(Status({{0, 1}}));
    got.Clear();
    const std::int64_t t0 = g_now;
    auto send = [&](int kind, int channel) {
        g2_event e{};
        e.kind = kind;
        e.channel = channel;
        // The time carries the kind, so after subtracting the base the fourth column below has to
        // equal the kind sent.
        g2_time_from_uint32(&e.time, 1750000000u + uint32_t(kind));
        sim.SendEvent(e);
    };
    send(1, 3);
    send(100, 4);
    send(7, 5);  // not a kind of ours
    send(201, 6);
    send(205, 7);
    FrameMarker();
    std::vector<std::vector<int>> seen;
    for (const auto &n : got.Notes())
        seen.push_back({n.code, n.type, n.channel, n.eventTime - 1750000000, n.duration, n.index});
    // Kinds 1, 100, 201 and 205 become event types 6, 2, 3 and 20. Kind 7 leaves no row, and the
    // rows keep the order of sending.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{50, 6, 3, 1, 3000, -1},
                                                   {50, 2, 4, 100, 3000, -1},
                                                   {50, 3, 6, 201, 3000, -1},
                                                   {50, 20, 7, 205, 3000, -1}}));
    got.Clear();
    // 2000 ms after the first event of this kind and channel the repeat is held back; at 4000 ms
    // it passes. The held-back event must not restart the interval: it would then be just 2000 ms
    // old at 4000, and the third would be dropped too.
    g_now = t0 + 2000;
    send(100, 4);
    // Once the marker frame is here, an event sent before it would have been recorded, so a count
    // of 0 is final.
    FrameMarker();
    EXPECT_EQ(got.Count(50), 0);
    g_now = t0 + 4000;
    send(100, 4);
    FrameMarker();
    EXPECT_EQ(got.Count(50), 1);
}

TEST_F(Devport5Live, ChannelStatusListsTenItemsPerPresentCameraOncePerTenSeconds)
{
    // States 1, 3 and -100 count as present and state 2 does not. Camera 5 is present but lies
    // beyond the four channels requested.
    g2_device_status status = Status({{0, 1}, {1, 2}, {2, 3}, {3, -100}, {5, 1}});
    status.cameras[2].flag = 1;
    status.cameras[2].level = -5;
    status.cameras[0].flag = 7;  // only 1 counts as set
    ConnectWith(status);
    CPDIChannelStatusParam request;
    request.SetMaxChannel(4);
    const QString text = CXmlSerializer::ToText(request);
    QString reply;
    sim.ClearLog();
    ASSERT_GT(live->GetChannelStatus(text, &reply), 0);
    // The answer comes from the status already held; the call also asks the device for a newer
    // one.
    EXPECT_EQ(Sync(), std::vector<std::string>{"status_request"});
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, answer));
    EXPECT_EQ(answer.GetMaxChannel(), 4);
    std::vector<std::vector<QString>> items;
    for (const CPDIChannelStatus &i : answer.GetStatusItems())
        items.push_back({QString::number(i.GetChannel()), QString::number(i.GetStatusType(), 16), i.GetValue()});
    std::vector<std::vector<QString>> want;
    // Cameras 0, 2 and 3 remain. The flag is "1" for the value 1 alone, so the 7 of camera 0 gives
    // "0".
    const struct {
        int camera;
        QString flag, level;
    } present[] = {{0, "0", "0"}, {2, "1", "-5"}, {3, "0", "0"}};
    for (const auto &p : present) {
        const QString c = QString::number(p.camera);
        // The order within a camera is checked as well: the level item, 40000, comes last despite
        // its lower number.
        want.push_back({c, "1", "1"});
        want.push_back({c, "10000", p.flag});
        for (const char *t : {"80000", "100000", "200000", "400000"})
            want.push_back({c, t, "0"});
        want.push_back({c, "800000", ""});
        want.push_back({c, "1000000", ""});
        want.push_back({c, "8000000", "SimNVR-1604"});
        want.push_back({c, "40000", p.level});
    }
    EXPECT_EQ(items, want);

    // Within ten seconds: 0 and the output as it was.
    g_now += 5000;
    QString second = QStringLiteral("untouched");
    EXPECT_EQ(live->GetChannelStatus(text, &second), 0);
    EXPECT_EQ(second, QStringLiteral("untouched"));
    g_now += 5000;
    EXPECT_GT(live->GetChannelStatus(text, &second), 0);
    EXPECT_EQ(QString::fromUtf16(live->GetStreamName(2)), QStringLiteral("Cam 2"));
    // Index 64 is one past the last camera. The name comes from a buffer the object keeps, which
    // still holds the name asked for just before.
    EXPECT_EQ(QString::fromUtf16(live->GetStreamName(64)), QStringLiteral("Cam 2"));  // unchanged buffer
}

TEST_F(Devport5Live, PanTiltAndLensCommandsAsTheDeviceReceivesThem)
{
    ConnectWith(Status({{0, 1}}));
    sim.ClearLog();
    // The rows run in order on one object, which remembers the last direction and speed. The speed
    // is the larger of pan and tilt: 5 and 3 give 5, so the next row with 3 and 5 is a repeat and
    // sends nothing. A changed speed goes out as code 20 ahead of the direction. The row with
    // direction 1 raises the speed to 9 without sending it, and the rows after it at 9 send no
    // speed either; the 4 of direction 12 is sent again.
    struct Row {
        int direction, a1, a2, a3, pan, tilt;
        int result;
        std::vector<std::string> sent;
    } const rows[] = {
        {2, 0, 0, 0, 5, 3, 1, {"ptz 1 20 5", "ptz 1 0 1"}},
        {2, 0, 0, 0, 3, 5, 0, {}},  // the same direction and speed
        {3, 0, 0, 0, 5, 0, 1, {"ptz 1 7 1"}},
        {1, 0, 0, 0, 9, 0, 1, {"ptz 1 16 1"}},  // direction 1 never sends a speed
        {4, 0, 0, 0, 9, 0, 1, {"ptz 1 6 1"}},
        {5, 0, 0, 0, 9, 0, 1, {"ptz 1 5 1"}},
        {6, 0, 0, 0, 9, 0, 1, {"ptz 1 4 1"}},
        {7, 0, 0, 0, 9, 0, 1, {"ptz 1 3 1"}},
        {8, 0, 0, 0, 9, 0, 1, {"ptz 1 2 1"}},
        {9, 0, 0, 0, 9, 0, 1, {"ptz 1 1 1"}},
        {12, 0, 0, 0, 4, 0, 1, {"ptz 1 20 4", "ptz 1 20 1"}},
        {13, 0, 0, 0, 4, 0, 1, {"ptz 1 0 1"}},
        {0, 1, 0, 0, 0, 0, 1, {"ptz 1 17 1"}},
        {0, 2, 0, 0, 0, 0, 1, {"ptz 1 9 1"}},
        {0, 3, 0, 0, 0, 0, 1, {"ptz 1 8 1"}},
        {0, 7, 0, 0, 0, 0, 1, {"ptz 1 0 1"}},
        {0, 0, 0, 1, 0, 0, 1, {"ptz 1 19 0"}},
        {0, 0, 0, 2, 0, 0, 1, {"ptz 1 12 0"}},
        {0, 0, 0, 3, 0, 0, 1, {"ptz 1 13 0"}},
        {0, 0, 1, 0, 0, 0, 1, {"ptz 1 18 1"}},
        {0, 0, 2, 0, 0, 0, 1, {"ptz 1 11 1"}},
        {0, 0, 3, 0, 0, 0, 1, {"ptz 1 10 1"}},
        {0, 0, 4, 0, 0, 0, 1, {"ptz 1 52 1"}},
        {0, 1, 0, 1, 0, 0, 1, {"ptz 1 17 1"}},  // the first lens word first,
        {0, 0, 1, 2, 0, 0, 1, {"ptz 1 12 0"}},  // then the third, then the second
        {0, 0, 0, 0, 0, 0, 0, {}},
    };
    for (const Row &r : rows) {
        _PDIPTZPANTILT p;
        p.channel = 1;
        p.direction = r.direction;
        p.action1 = r.a1;
        p.action2 = r.a2;
        p.action3 = r.a3;
        p.panSpeed = r.pan;
        p.tiltSpeed = r.tilt;
        EXPECT_EQ(live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&p)), r.result) << r.direction << r.a1 << r.a2 << r.a3;
        // The result is also written back into the caller's structure.
        EXPECT_EQ(p.result, r.result);
        // Checked per row, so a command sent in error is blamed on the row that caused it.
        EXPECT_EQ(Sync(), r.sent) << r.direction << " " << r.a1 << r.a2 << r.a3;
    }
}

TEST_F(Devport5Live, PresetsGoAndStoreInBothListKinds)
{
    ConnectWith(Status({{0, 1}}));
    sim.ClearLog();
    _PDIPTZPRESET go;
    go.channel = 2;
    go.action = 1;
    go.presetIndex = 7;
    // Presets return 0 even when the command goes out, unlike the pan and tilt commands above.
    EXPECT_EQ(live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&go)), 0);
    EXPECT_EQ(Sync(), std::vector<std::string>{"ptz 2 14 7"});

    // The two kinds keep names in different layouts: plain char strings in kind 0, and 16-bit text
    // with its own length in kind 1.
    for (int kind : {0, 1}) {
        auto list = std::make_unique<g2_ptz_preset_list>();
        std::memset(list.get(), 0, sizeof *list);
        list->kind = kind;
        // 127 is the last index a list of kind 0 accepts; kind 1 also takes 200.
        const int index = kind == 0 ? 127 : 200;
        if (kind == 0) {
            std::strcpy(list->u.names[index], "Old name");
            // Slot 3 has to come back unchanged, as the whole list is stored again with one name
            // replaced.
            std::strcpy(list->u.names[3], "Keep");
        } else {
            list->u.entries[index].name[0] = u'X';
            list->u.entries[index].length = 1;
            list->u.entries[3].name[0] = u'K';
            list->u.entries[3].length = 1;
        }
        sim.SetPresetList(*list);
        _PDIPTZPRESET store;
        store.channel = 3;
        store.action = 2;
        store.presetIndex = index;
        EXPECT_EQ(live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&store)), 0);
        // The call returns before the exchange is over: the object first requests the list and
        // stores it when it arrives, so the test has to wait for the simulator's line.
        ASSERT_TRUE(sim.WaitLine("preset_set 3")) << kind;
        auto stored = std::make_unique<g2_ptz_preset_list>();
        std::uint16_t camera = 0;
        ASSERT_TRUE(sim.LastStoredPresets(stored.get(), &camera));
        EXPECT_EQ(camera, 3);
        EXPECT_EQ(stored->kind, kind);
        if (kind == 0) {
            // The new name is the preset's number as text, here in place of the old name.
            EXPECT_STREQ(stored->u.names[index], "127");
            EXPECT_STREQ(stored->u.names[3], "Keep");
        } else {
            EXPECT_EQ(g2wire::FieldText(stored->u.entries[index].name, 33), u"200");
            // The length has to follow the new text: "200" has three characters where the old name
            // had one.
            EXPECT_EQ(stored->u.entries[index].length, 3);
            EXPECT_EQ(g2wire::FieldText(stored->u.entries[3].name, 33), u"K");
        }
        // Without this, the second round's wait would be satisfied by the "preset_set 3" line of
        // the first.
        sim.ClearLog();
    }

    // A pending number outside a list of kind 0 stores nothing.
    auto list = std::make_unique<g2_ptz_preset_list>();
    // All zero, so the list is of kind 0 with empty names.
    std::memset(list.get(), 0, sizeof *list);
    sim.SetPresetList(*list);
    _PDIPTZPRESET outside;
    outside.channel = 4;
    outside.action = 2;
    // The first index past the end of a kind 0 list, one above the 127 stored earlier.
    outside.presetIndex = 128;
    live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&outside));
    // The object does ask for the list; the index is rejected when the list arrives, not before
    // the request.
    ASSERT_TRUE(sim.WaitLine("preset_request 4"));
    sim.SendPtzResult(4, 0);  // behind the list on the same connection
    // Sync runs last, so a store sent in answer to the list would be in the log it returns.
    EXPECT_EQ(Count(Sync(), "preset_set"), 0);
}

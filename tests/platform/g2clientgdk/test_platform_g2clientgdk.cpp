// The SDK stand-in as its callers see it, against the device simulator.

#include "g2sim.h"

#include <g2clientgdk/g2clientgdk.h>
#include <g2clientgdk/g2clientgdk_test.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the callbacks of the instance under test saw.
struct Seen {
    // Callbacks write the fields below under this lock while the test's thread waits on the
    // condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    // Lines stay in order of arrival and are not removed, so a repeated line cannot be told from
    // its first occurrence by waiting for it.
    std::vector<std::string> calls;
    std::vector<g2wire::Bytes> frames;
    // Runs parallel to frames: entry i is the camera of frame i, and both are appended under one
    // lock.
    std::vector<int> frameCameras;
    // This and the two structures below hold just the latest value received; the matching line in
    // calls says that it has come.
    g2_event event{};
    g2_device_status status{};
    g2_ptz_preset_list presets{};

    // Notifies under the lock: a waiter that saw the line may destroy this.
    void Add(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(line);
        changed.notify_all();
    }
    // Searches the whole history for an exact match. The predicate is tested before the first
    // sleep, so a line that came earlier returns at once; false means the timeout passed.
    bool Wait(const std::string &line, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto &c : calls) {
                if (c == line)
                    return true;
            }
            return false;
        });
    }
    // Succeeds once at least n frames are stored, so callers that compare contents should ask for
    // the full number sent.
    bool WaitFrames(std::size_t n, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames.size() >= n; });
    }
    // Returns a copy, so the caller can walk through it while callbacks go on adding lines.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// The callbacks are plain functions with no object of their own, so they find the running test's
// record here. They do not check for null, which is why each TearDown waits for its channels to
// close before resetting it.
Seen *g_seen = nullptr;

intptr_t OnConnected(intptr_t, intptr_t ch, intptr_t, intptr_t)
{
    g_seen->Add("connected " + std::to_string(ch));
    return 1;
}
// The third argument is the loss code. The tests below expect 1 after their own disconnect, 2 when
// nobody listens, 3 for a refused password and 4 when an established connection breaks.
intptr_t OnLost(intptr_t, intptr_t ch, intptr_t code, intptr_t)
{
    g_seen->Add("lost " + std::to_string(ch) + " " + std::to_string(code));
    return 1;
}
intptr_t OnFrame(intptr_t, intptr_t, intptr_t a, intptr_t)
{
    const auto *f = reinterpret_cast<const g2_frame *>(a);
    // Locks and notifies by itself instead of calling Add, since bytes and camera must appear
    // together. The bytes are copied because the test compares them after this callback has
    // returned.
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->frames.emplace_back(f->data, f->data + f->length);
    g_seen->frameCameras.push_back(f->camera);
    g_seen->changed.notify_all();
    return 1;
}
intptr_t OnEvent(intptr_t, intptr_t, intptr_t a, intptr_t)
{
    {
        // The block releases the lock before Add takes it again; std::mutex is not recursive.
        // Storing first means that whoever sees the line also finds the structure filled.
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        g_seen->event = *reinterpret_cast<const g2_event *>(a);
    }
    g_seen->Add("event");
    return 1;
}
intptr_t OnStatus(intptr_t, intptr_t, intptr_t a, intptr_t)
{
    {
        // Stored before the line is added, for the same reason as in OnEvent.
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        g_seen->status = *reinterpret_cast<const g2_device_status *>(a);
    }
    g_seen->Add("status");
    return 1;
}
// Here the fourth argument is the camera, which goes into the line so that a test can tell whose
// presets came: "presets 2".
intptr_t OnPresets(intptr_t, intptr_t, intptr_t a, intptr_t camera)
{
    {
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        g_seen->presets = *reinterpret_cast<const g2_ptz_preset_list *>(a);
    }
    g_seen->Add("presets " + std::to_string(camera));
    return 1;
}
intptr_t OnPtzResult(intptr_t, intptr_t, intptr_t code, intptr_t camera)
{
    // The line puts the camera before the code, the reverse of the argument order: camera 1 with
    // code -7 gives "ptz_result 1 -7".
    g_seen->Add("ptz_result " + std::to_string(camera) + " " + std::to_string(code));
    return 1;
}

// Copies at most capacity - 1 units and writes no terminator, so the field must be zeroed
// beforehand. Longer text is cut: a field of 32 takes 31 units.
void Fill(uint16_t *field, std::size_t capacity, const std::u16string &text)
{
    for (std::size_t i = 0; i < text.size() && i + 1 < capacity; ++i)
        field[i] = text[i];
}

std::unique_ptr<g2_connect_info> Info(const std::string &address, uint16_t port, const std::u16string &user,
                                      const std::u16string &password)
{
    auto info = std::make_unique<g2_connect_info>();
    // Zeroing supplies the terminators that Fill leaves out, and a defined value for each field
    // not set below.
    std::memset(info.get(), 0, sizeof *info);
    Fill(info->address, 256, std::u16string(address.begin(), address.end()));
    Fill(info->user, 32, user);
    Fill(info->password, 198, password);
    info->port = port;
    return info;
}

std::string CallLog()
{
    // The first call, with no buffer, asks for the length; the second gets one byte more for the
    // terminator, which the resize then drops again.
    const int n = g2_test_call_log(nullptr, 0);
    std::string out(std::size_t(n) + 1, '\0');
    g2_test_call_log(&out[0], n + 1);
    out.resize(std::size_t(n));
    return out;
}

// With G2_SEED_DIR set, the fuzz target's seeds come from a simulator's
// traffic: the whole of it with its large frames cut away, read in pieces
// of 1 and of 64 bytes.
void WriteSeeds(const G2DeviceSim &sim, const std::string &name)
{
    // Without the variable nothing is written, so an ordinary test run leaves no files behind.
    const char *dir = std::getenv("G2_SEED_DIR");
    if (!dir)
        return;
    g2wire::FrameReader reader;
    const g2wire::Bytes sent = sim.SentBytes();
    reader.Feed(sent.data(), sent.size());
    g2wire::Bytes small;
    uint16_t type = 0;
    g2wire::Bytes payload;
    // Splits the recorded stream into messages and frames the small ones anew, so the result is
    // still a sequence of whole messages. A payload of exactly 2048 bytes is left out.
    while (reader.Next(&type, &payload) == g2wire::FrameReader::Message) {
        if (payload.size() < 2048) {
            const g2wire::Bytes framed = g2wire::Framed(type, payload);
            small.insert(small.end(), framed.begin(), framed.end());
        }
    }
    // The first byte of a seed is the piece size less one: 0 goes into the file ending in _1, 63
    // into the one ending in _64.
    for (uint8_t piece : {uint8_t(0), uint8_t(63)}) {
        std::ofstream out(std::string(dir) + "/" + name + "_" + std::to_string(piece + 1), std::ios::binary);
        out.put(char(piece));
        out.write(reinterpret_cast<const char *>(small.data()), std::streamsize(small.size()));
    }
}

// One watch instance serves the whole suite, while each test gets its own Seen and its own list of
// open channels. Every test must therefore give back its channels: the instance has just four, and
// a late callback would reach a Seen that is gone.
class G2ClientGdk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Nothing runs before the first instance starts.
        EXPECT_EQ(g2_test_instance_count(), 0);
        // Threads are expected from startup and not from initialize, so the count is checked
        // before and after initialize and again once startup has succeeded.
        EXPECT_EQ(g2_test_thread_count(), 0);
        watch = g2_watch_initialize(0);
        EXPECT_EQ(g2_test_thread_count(), 0);
        // The 4 is the number of channels the instance may have open at once; the test of channel
        // ids relies on it.
        ASSERT_EQ(g2_watch_startup(watch, 4, 0), 1);
        EXPECT_EQ(g2_watch_startup(watch, 4, 0), 0);  // once
        EXPECT_GT(g2_test_thread_count(), 0);
        // Registered once for all tests of the suite; g_seen decides which test's record a
        // callback writes to.
        g2_watch_register_callback(watch, G2_WATCH_CB_CONNECTED, &OnConnected);
        g2_watch_register_callback(watch, G2_WATCH_CB_DISCONNECTED, &OnLost);
        g2_watch_register_callback(watch, G2_WATCH_CB_FRAME, &OnFrame);
        g2_watch_register_callback(watch, G2_WATCH_CB_EVENT, &OnEvent);
        g2_watch_register_callback(watch, G2_WATCH_CB_STATUS, &OnStatus);
        g2_watch_register_callback(watch, G2_WATCH_CB_PRESET_LIST, &OnPresets);
        g2_watch_register_callback(watch, G2_WATCH_CB_PTZ_RESULT, &OnPtzResult);
    }

    void SetUp() override { g_seen = &seen; }
    // No callback may reach seen once it goes.
    void TearDown() override
    {
        // Holds the ids that Connect handed out. Tests that have already seen all their channels
        // end clear the list first.
        for (unsigned ch : open)
            g2_watch_disconnect(watch, ch);
        // Disconnecting finishes in the background, so the count of open channels must reach zero
        // before g_seen is reset and seen is destroyed.
        EXPECT_TRUE(orvtest::waitUntil([] { return g2_test_open_channels(watch) == 0; }));
        g_seen = nullptr;
    }

    // Hands back whatever id the call gave, without judging it, so tests can also use it for
    // connections that must fail. A valid id does not yet mean a login: that is reported later by
    // a callback.
    unsigned Connect(G2DeviceSim &sim, const std::u16string &password = u"4321")
    {
        auto info = Info("127.0.0.1", sim.Port(), u"admin", password);
        int error[3] = {-1, -1, -1};
        const unsigned ch = g2_watch_connect_ras(watch, info.get(), 0, error);
        // Keeps the invalid id that a refused call returns out of the list that TearDown
        // disconnects.
        if (ch < G2_MAX_CHANNELS)
            open.push_back(ch);
        return ch;
    }

    // The EXPECTs record a failure but let the test go on, so the id is returned even if the
    // connection did not come up.
    unsigned ConnectedOrFail(G2DeviceSim &sim)
    {
        const unsigned ch = Connect(sim);
        EXPECT_LT(ch, 256u);
        EXPECT_TRUE(seen.Wait("connected " + std::to_string(ch)));
        return ch;
    }

    static G2_HANDLE watch;
    Seen seen;
    std::vector<unsigned> open;
};

G2_HANDLE G2ClientGdk::watch = nullptr;

} // namespace

TEST(G2Time, ElementsAndSecondsConvertBothWays)
{
    struct Case {
        int y, mo, d, h, mi, s;
        // Wider than 32 bits because the last case, 2147483648, is one more than a signed 32-bit
        // integer holds. For the case of 2000, 10957 days of 86400 seconds make 946684800.
        int64_t seconds;
    } const cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2000, 1, 1, 0, 0, 0, 946684800},
        {2024, 2, 29, 23, 59, 59, 1709251199},
        {2038, 1, 19, 3, 14, 8, 2147483648LL},
    };
    for (const Case &c : cases) {
        g2_time t;
        g2_time_from_elements(&t, c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(g2_time_to_time32_t(&t), c.seconds) << c.y;
        g2_time back;
        // The way back starts from the expected seconds and not from t, so errors in the two
        // directions cannot cancel each other out.
        g2_time_from_uint32(&back, uint32_t(c.seconds));
        int y, mo, d, h, mi, s;
        g2_time_to_elements(&back, &y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}));
    }
    g2_time t;
    g2_time_make_invalid(&t);
    // An invalid time converts to 0, the same as the first case above, so the seconds alone do not
    // tell it from the start of 1970.
    EXPECT_EQ(g2_time_to_time32_t(&t), 0);
    g2_spot spot;
    g2_spot_make_invalid(&spot);
    EXPECT_EQ(g2_spot_is_valid(&spot), 0);
}

TEST_F(G2ClientGdk, LoginReachesTheDeviceWithoutThePasswordAndReportsTheProduct)
{
    G2DeviceSim sim;
    // Empties the log so that the searches below see just this login.
    g2_test_call_log_clear();
    const unsigned ch = ConnectedOrFail(sim);
    // The device sees which kind of client logs in: family 0 for watch here, 2 and 3 for search_g2
    // and device info in later tests.
    EXPECT_TRUE(sim.WaitLine("login admin ok family 0"));
    EXPECT_EQ(g2_watch_is_connected(watch, ch), 1);
    g2_product_info info{};
    ASSERT_EQ(g2_watch_get_product_info(watch, ch, &info), 1);
    EXPECT_EQ(g2wire::FieldText(info.model, 64), u"SimNVR-1604");
    // The length counts characters without a terminator: six letters, a hyphen and four digits
    // make 11.
    EXPECT_EQ(info.model_length, 11);
    const std::string log = CallLog();
    EXPECT_NE(log.find("g2_watch_connect_ras 127.0.0.1:" + std::to_string(sim.Port()) + " user admin"),
              std::string::npos);
    EXPECT_EQ(log.find("4321"), std::string::npos);
}

namespace {
// This callback has its own globals instead of g_seen, as the test using it has no fixture to set
// that pointer.
std::mutex g_recordMutex;
std::condition_variable g_recordSeen;
// Lets the wait succeed when the record arrived before the test began to wait, and keeps a
// spurious wakeup from passing for a record.
bool g_haveRecord = false;
g2_device_record g_record{};
intptr_t OnDeviceRecord(intptr_t, intptr_t, intptr_t a, intptr_t)
{
    {
        std::lock_guard<std::mutex> lock(g_recordMutex);
        g_record = *reinterpret_cast<const g2_device_record *>(a);
        g_haveRecord = true;
    }
    // Notifying after the unlock is possible here because the condition variable is global and
    // outlives every waiter, unlike the one in Seen.
    g_recordSeen.notify_all();
    return 1;
}
} // namespace

TEST(G2DeviceInfo, TheConnectCallbackCarriesTheDeviceRecord)
{
    G2DeviceSim::Options options;
    // Values to be recognised in the record that the callback delivers.
    options.record.flag = 1;
    options.record.protocol = 4;
    G2DeviceSim sim(options);
    G2_HANDLE info = g2_device_info_initialize(0);
    ASSERT_EQ(g2_device_info_startup(info, 256), 1);
    // Registered before connecting, so that the record of this connection cannot arrive while no
    // callback is set.
    g2_device_info_register_callback(info, 0, &OnDeviceRecord);
    auto record = Info("127.0.0.1", sim.Port(), u"admin", u"4321");
    const unsigned ch = g2_device_info_connect_ras(info, record.get(), 0, nullptr);
    ASSERT_LT(ch, 256u);
    {
        std::unique_lock<std::mutex> lock(g_recordMutex);
        ASSERT_TRUE(g_recordSeen.wait_for(lock, std::chrono::seconds(5), [] { return g_haveRecord; }));
        EXPECT_EQ(g_record.flag, 1);
        EXPECT_EQ(g_record.protocol, 4u);
    }
    EXPECT_TRUE(sim.WaitLine("login admin ok family 3"));
    // A watch call on another family's channel does nothing.
    EXPECT_EQ(g2_watch_set_camera_list(info, ch, 1, 0), 0);
    EXPECT_EQ(g2_device_info_disconnect(info, ch), 1);
    // Waits until the simulator counts no login any more, which shows that the disconnect reached
    // the device before the instance is finalized.
    EXPECT_TRUE(sim.WaitLoggedIn(0));
    EXPECT_EQ(g2_device_info_finalize(info), 1);
    EXPECT_EQ(g2_device_info_startup(info, 256), 0);  // gone
}

TEST_F(G2ClientGdk, FailedConnectionsReportTheirLossCode)
{
    G2DeviceSim sim;
    // A wrong password: refused by the device.
    const unsigned refused = Connect(sim, u"wrong");
    // The call itself succeeds and hands out a channel; the refusal comes later through the loss
    // callback.
    ASSERT_LT(refused, 256u);
    EXPECT_TRUE(seen.Wait("lost " + std::to_string(refused) + " 3"));
    EXPECT_TRUE(sim.WaitLine("login admin refused family 0"));
    EXPECT_EQ(g2_watch_is_connected(watch, refused), 0);
    // Nobody listening.
    const quint16 closed = orvtest::freeTcpPort();
    auto info = Info("127.0.0.1", closed, u"admin", u"4321");
    // Called directly, so this id does not enter the open list; the wait below sees its end. The
    // error array may be null.
    const unsigned nobody = g2_watch_connect_ras(watch, info.get(), 0, nullptr);
    ASSERT_LT(nobody, 256u);
    EXPECT_TRUE(seen.Wait("lost " + std::to_string(nobody) + " 2"));
    // No address at all: no channel.
    auto none = Info("", 80, u"admin", u"4321");
    // Starts at zero so that a nonzero error[0] below must have been written by the call.
    int error[3] = {0, 0, 0};
    EXPECT_EQ(g2_watch_connect_ras(watch, none.get(), 0, error), G2_INVALID_CHANNEL);
    EXPECT_NE(error[0], 0);
    EXPECT_EQ(g2_watch_connect_ras(nullptr, none.get(), 0, error), G2_INVALID_CHANNEL);
}

TEST_F(G2ClientGdk, ChannelIdsEndAtTheStartupLimitAndComeBackAfterALoss)
{
    G2DeviceSim sim;
    std::vector<unsigned> ids;
    // Four connections use up the limit given to startup. The set below has four members only if
    // no id was given twice.
    for (int i = 0; i < 4; ++i)
        ids.push_back(ConnectedOrFail(sim));
    EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()).size(), 4u);
    EXPECT_EQ(Connect(sim), G2_INVALID_CHANNEL);
    sim.DropAll();
    for (unsigned ch : ids)
        EXPECT_TRUE(seen.Wait("lost " + std::to_string(ch) + " 4"));
    // These ids are already lost, so TearDown should not disconnect them; the one that the retry
    // below obtains is added to the list again.
    open.clear();
    // The ids are free once each loss callback has returned.
    EXPECT_TRUE(orvtest::waitUntil([&] {
        // The loss line is written inside the callback, so the id may still be taken when the test
        // sees it. Connecting is retried until one comes free.
        const unsigned ch = Connect(sim);
        return ch < 256u;
    }));
}

TEST_F(G2ClientGdk, FramesEventsStatusAndPresetsArriveInOrder)
{
    G2DeviceSim sim;
    const unsigned ch = ConnectedOrFail(sim);
    // The connected callback speaks for the client's side; this waits until the simulator, too,
    // counts the session before it is told to send.
    ASSERT_TRUE(sim.WaitLoggedIn(1));
    const auto units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile((orvtest::fixturesDir() + "/rtp/h264_640x360.h264").toStdString()), false);
    ASSERT_GT(units.size(), 10u);
    ASSERT_TRUE(units[0].key);
    for (std::size_t i = 0; i < units.size(); ++i) {
        g2_frame f{};
        // Spreads the units over three cameras so that a mix-up would show: unit 4 is sent as
        // camera 1.
        f.camera = uint16_t(i % 3);
        f.codec = G2_CODEC_H264;
        f.type = units[i].key ? G2_FRAME_KEY : G2_FRAME_OTHER;
        f.width = 640;
        f.height = 360;
        g2_time_from_uint32(&f.time, 1700000000u);
        // The frame borrows the unit's bytes, so units must stay unchanged while frames are sent;
        // it is also the reference for the comparison below.
        f.data = units[i].data.data();
        f.length = uint32_t(units[i].data.size());
        sim.SendFrame(f);
    }
    // Once all the units have arrived no further frame is due, so the loop below reads the vectors
    // without the lock. Comparing by index also checks the order.
    ASSERT_TRUE(seen.WaitFrames(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(seen.frames[i], units[i].data) << i;
        EXPECT_EQ(seen.frameCameras[i], int(i % 3));
    }

    g2_event e{};
    e.kind = 100;
    e.channel = 5;
    g2_time_from_uint32(&e.time, 1700000123u);
    sim.SendEvent(e);
    ASSERT_TRUE(seen.Wait("event"));
    EXPECT_EQ(seen.event.kind, 100);
    EXPECT_EQ(seen.event.channel, 5);
    EXPECT_EQ(g2_time_to_time32_t(&seen.event.time), 1700000123);

    g2_device_status status{};
    status.cameras[7].state = 1;
    // A negative level checks that the sign survives the way through the device and back.
    status.cameras[7].level = -3;
    const std::u16string name = u"Gate";
    Fill(status.cameras[7].name, 32, name);
    status.cameras[7].name_length = 4;
    // The simulator must hold the status before it is asked, because it answers the request from
    // what was set here.
    sim.SetStatus(status);
    ASSERT_EQ(g2_watch_request_device_status(watch, ch), 1);
    EXPECT_TRUE(sim.WaitLine("status_request"));
    ASSERT_TRUE(seen.Wait("status"));
    EXPECT_EQ(g2wire::FieldText(seen.status.cameras[7].name, 32), name);
    EXPECT_EQ(seen.status.cameras[7].level, -3);

    auto presets = std::make_unique<g2_ptz_preset_list>();
    std::memset(presets.get(), 0, sizeof *presets);
    presets->kind = 0;
    std::strcpy(presets->u.names[4], "Door");
    sim.SetPresetList(*presets);
    // The list carries no camera in the lines above, so the 2 in "presets 2" comes from this
    // request.
    ASSERT_EQ(g2_watch_request_ptz_preset(watch, ch, 2), 1);
    ASSERT_TRUE(seen.Wait("presets 2"));
    EXPECT_STREQ(seen.presets.u.names[4], "Door");
    std::strcpy(presets->u.names[9], "9");
    ASSERT_EQ(g2_watch_set_ptz_preset(watch, ch, 2, presets.get()), 1);
    presets.reset();  // the SDK took its own copy
    // The call returns before the device has the list, so the test waits for it to be stored
    // before reading it back.
    ASSERT_TRUE(sim.WaitStoredPresets());
    g2_ptz_preset_list stored;
    uint16_t camera = 0;
    ASSERT_TRUE(sim.LastStoredPresets(&stored, &camera));
    EXPECT_EQ(camera, 2);
    EXPECT_STREQ(stored.u.names[9], "9");

    g2_ptz_command command{};
    command.code = 20;
    command.parameter = 5;
    ASSERT_EQ(g2_watch_set_ptz_command(watch, ch, 1, &command), 1);
    // The line gives camera, code and parameter: camera 1, code 20, parameter 5.
    EXPECT_TRUE(sim.WaitLine("ptz 1 20 5"));
    sim.SendPtzResult(1, -7);
    EXPECT_TRUE(seen.Wait("ptz_result 1 -7"));

    // Comes last so that the seed holds every small message of this session.
    WriteSeeds(sim, "session");
}

TEST_F(G2ClientGdk, AFrameBeyondTheLimitEndsTheConnection)
{
    G2DeviceSim sim;
    const unsigned ch = ConnectedOrFail(sim);
    ASSERT_TRUE(sim.WaitLoggedIn(1));
    g2wire::Bytes huge = {0xff, 0xff, 0xff, 0x7f, 4, 0};
    // Nothing is sent after these six bytes, so the client has to give up on them alone instead of
    // waiting for a payload.
    sim.SendRaw(huge);
    EXPECT_TRUE(seen.Wait("lost " + std::to_string(ch) + " 4"));
    EXPECT_EQ(g2_watch_is_connected(watch, ch), 0);
    open.clear();
}

TEST_F(G2ClientGdk, CallsOnAChannelThatIsNotConnectedFail)
{
    G2DeviceSim sim;
    const unsigned ch = ConnectedOrFail(sim);
    ASSERT_EQ(g2_watch_disconnect(watch, ch), 1);
    // A disconnect by the client is reported through the same loss callback, with code 1. Waiting
    // for it makes sure that the calls below meet a closed channel.
    EXPECT_TRUE(seen.Wait("lost " + std::to_string(ch) + " 1"));
    open.clear();
    g2_ptz_command command{};
    g2_product_info info;
    EXPECT_EQ(g2_watch_is_connected(watch, ch), 0);
    EXPECT_EQ(g2_watch_set_camera_list(watch, ch, 1, 0), 0);
    EXPECT_EQ(g2_watch_request_device_status(watch, ch), 0);
    EXPECT_EQ(g2_watch_set_ptz_command(watch, ch, 0, &command), 0);
    EXPECT_EQ(g2_watch_get_product_info(watch, ch, &info), 0);
    // 300 lies beyond the ids below 256 that the tests accept as channels, so here the number
    // itself is out of range; the next line leaves out the instance.
    EXPECT_EQ(g2_watch_set_camera_list(watch, 300, 1, 0), 0);
    EXPECT_EQ(g2_watch_is_connected(nullptr, 0), 0);
}

namespace {

// Search and search_g2 instances of their own, their callbacks into Seen.
class G2Search : public ::testing::Test {
protected:
    static intptr_t OnRecordDates(intptr_t, intptr_t, intptr_t a, intptr_t)
    {
        const auto *d = reinterpret_cast<const g2_date_array *>(a);
        // Reports the count and the first date, so the test can check both with one line: "dates 3
        // 1699920000".
        g_seen->Add("dates " + std::to_string(d->count) + " " + std::to_string(g2_time_to_time32_t(&d->dates[0])));
        return 1;
    }
    static intptr_t OnRecords(intptr_t, intptr_t, intptr_t a, intptr_t n)
    {
        const auto *r = reinterpret_cast<const g2_record_info *>(a);
        // Describes the last of the n records, whose values come out right only if the whole array
        // arrived with its element size intact. It needs n of at least 1.
        g_seen->Add("records " + std::to_string(n) + " " + std::to_string(r[n - 1].count) + " " +
                    std::to_string(r[n - 1].ranges[0].camera));
        return 1;
    }
    static intptr_t OnRanges(intptr_t, intptr_t, intptr_t a, intptr_t n)
    {
        const auto *r = reinterpret_cast<const g2_time_range *>(a);
        // Like OnRecords, it looks at the last element and needs at least one.
        g_seen->Add("ranges " + std::to_string(n) + " " + std::to_string(g2_time_to_time32_t(&r[n - 1].end)));
        return 1;
    }
    static intptr_t OnPlayback(intptr_t, intptr_t, intptr_t a, intptr_t b)
    {
        const auto *f = reinterpret_cast<const g2_frame *>(a);
        const auto *s = reinterpret_cast<const g2_spot *>(b);
        // The parts are camera, length in bytes, second position value and time of the spot. Both
        // search families use this callback.
        g_seen->Add("frame " + std::to_string(f->camera) + " " + std::to_string(f->length) + " " +
                    std::to_string(s->position[1]) + " " + std::to_string(g2_time_to_time32_t(&s->time)));
        return 1;
    }
    static intptr_t OnStop(intptr_t, intptr_t, intptr_t, intptr_t)
    {
        g_seen->Add("stop");
        return 1;
    }
    static intptr_t OnChunk(intptr_t, intptr_t, intptr_t a, intptr_t)
    {
        g_seen->Add("chunk " + std::to_string(reinterpret_cast<const g2_record_info *>(a)->kind));
        return 1;
    }
    static intptr_t OnCode(intptr_t, intptr_t, intptr_t code, intptr_t)
    {
        // Serves two events, the end of a record answer and a notice, so the tests tell them apart
        // by the number they send.
        g_seen->Add("code " + std::to_string(code));
        return 1;
    }

    static void SetUpTestSuite()
    {
        search = g2_search_initialize(0);
        g2_search_startup(search, 256);
        searchG2 = g2_search_g2_initialize(0);
        g2_search_g2_startup(searchG2, 256);
        for (G2_HANDLE h : {search, searchG2}) {
            // The two families have separate register functions of the same type; the handle
            // decides which one applies. Events 0 and 1 are connection and loss in both.
            auto reg = h == search ? &g2_search_register_callback : &g2_search_g2_register_callback;
            reg(h, 0, &OnConnected);
            reg(h, 1, &OnLost);
        }
        g2_search_register_callback(search, G2_SEARCH_CB_RECORD_DATES, &OnRecordDates);
        g2_search_register_callback(search, G2_SEARCH_CB_RECORDS, &OnRecords);
        g2_search_register_callback(search, G2_SEARCH_CB_TIME_RANGES, &OnRanges);
        g2_search_register_callback(search, G2_SEARCH_CB_FRAME, &OnPlayback);
        g2_search_register_callback(search, G2_SEARCH_CB_STOP, &OnStop);
        g2_search_g2_register_callback(searchG2, G2_SEARCH_G2_CB_RECORD_CHUNK, &OnChunk);
        g2_search_g2_register_callback(searchG2, G2_SEARCH_G2_CB_RECORD_DONE, &OnCode);
        g2_search_g2_register_callback(searchG2, G2_SEARCH_G2_CB_FRAME, &OnPlayback);
        g2_search_g2_register_callback(searchG2, G2_SEARCH_G2_CB_NOTICE, &OnCode);
    }
    static void TearDownTestSuite()
    {
        g2_search_finalize(search);
        g2_search_g2_finalize(searchG2);
    }
    void SetUp() override { g_seen = &seen; }
    // Every test ends its connection; no callback may reach seen once it goes.
    void TearDown() override
    {
        // Both instances are shared by the suite, so both must be free of channels, whichever one
        // the test used.
        EXPECT_TRUE(orvtest::waitUntil(
            [] { return g2_test_open_channels(search) == 0 && g2_test_open_channels(searchG2) == 0; }));
        g_seen = nullptr;
    }

    // Picks the family by the flag and returns once the client has reported the connection and the
    // simulator counts the login, so a test can send in either direction at once.
    unsigned Connect(bool g2)
    {
        auto info = Info("127.0.0.1", sim.Port(), u"admin", u"4321");
        const unsigned ch = g2 ? g2_search_g2_connect_ras(searchG2, info.get(), 1, 0, nullptr)
                               : g2_search_connect_ras(search, info.get(), 0, nullptr);
        EXPECT_LT(ch, 256u);
        EXPECT_TRUE(seen.Wait("connected " + std::to_string(ch)));
        EXPECT_TRUE(sim.WaitLoggedIn(1));
        return ch;
    }

    static G2_HANDLE search;
    static G2_HANDLE searchG2;
    // A new simulator for each test, so its log is empty and the wait for one login counts just
    // this test's connection.
    G2DeviceSim sim;
    Seen seen;
};

G2_HANDLE G2Search::search = nullptr;
G2_HANDLE G2Search::searchG2 = nullptr;

// Sets just the second position value; the first stays 0. Spot(1700000000, 77) therefore shows up
// in the simulator's lines as "1700000000 0 77 1", ending with the valid flag.
g2_spot Spot(uint32_t seconds, uint32_t position)
{
    g2_spot s{};
    g2_time_from_uint32(&s.time, seconds);
    s.position[1] = position;
    s.valid = 1;
    return s;
}

} // namespace

TEST_F(G2Search, SearchRequestsReachTheDeviceAndTheChannelKeepsItsState)
{
    const unsigned ch = Connect(false);
    const g2_spot spot = Spot(1700000000u, 77);
    g2_time day;
    // Midnight UTC: 19676 days of 86400 seconds.
    g2_time_from_uint32(&day, 1700006400u);
    // The first range stays zero, so its four numbers in the record_hour line are zeros; the
    // second shows that the array is read beyond its first element.
    g2_time_range ranges[2] = {};
    g2_time_from_uint32(&ranges[1].begin, 1700000100u);
    g2_time_from_uint32(&ranges[1].end, 1700000200u);
    ranges[1].camera = 3;
    const uint8_t zero[8] = {};
    // Keeps the call as a function so that it runs inside the loop, after the log is cleared. The
    // line is what the device should note: the mask 0x22 appears in decimal as 34, and a null spot
    // as four zeros.
    struct Row {
        std::function<int()> call;
        const char *line;
    } const rows[] = {
        {[&] { return g2_search_set_camera_list(search, ch, 0x22); }, "set_camera_list 34"},
        {[&] { return g2_search_request_reload_current(search, ch, 0x22, zero); }, "reload_current 34"},
        {[&] { return g2_search_request_playback(search, ch, 1, nullptr); }, "playback 1 0 0 0 0"},
        {[&] { return g2_search_request_playback(search, ch, 110, &spot); }, "playback 110 1700000000 0 77 1"},
        {[&] { return g2_search_request_pause(search, ch, &spot); }, "pause 1700000000 0 77 1"},
        {[&] { return g2_search_request_record_date(search, ch); }, "record_date"},
        {[&] { return g2_search_request_record_time(search, ch, &day); }, "record_time 1700006400"},
        {[&] { return g2_search_request_record_hour(search, ch, ranges, 2, 512, 0); },
         "record_hour 2 0 0 0 0 1700000100 1700000200 3 0"},
    };
    for (const Row &r : rows) {
        // Cleared before each call, so a line left by an earlier row cannot satisfy the wait.
        sim.ClearLog();
        EXPECT_EQ(r.call(), 1) << r.line;
        EXPECT_TRUE(sim.WaitLine(r.line)) << r.line;
    }
    // The mask set by the first row can still be read after all the later requests.
    EXPECT_EQ(g2_search_get_camera_list(search, ch), 0x22u);
    EXPECT_EQ(g2_search_get_play_speed(search, ch), 0);  // paused
    // The pause above left the speed at 0, so playback has to start again; otherwise the zero
    // after the stop would prove nothing.
    g2_search_request_playback(search, ch, 1, nullptr);
    EXPECT_NE(g2_search_get_play_speed(search, ch), 0);
    sim.SendStop();
    ASSERT_TRUE(seen.Wait("stop"));
    EXPECT_EQ(g2_search_get_play_speed(search, ch), 0);
    EXPECT_EQ(g2_search_disconnect(search, ch), 1);
    EXPECT_EQ(g2_search_set_camera_list(search, ch, 1), 0);
}

TEST_F(G2Search, RecorderAnswersReachTheSearchCallbacks)
{
    const unsigned ch = Connect(false);
    auto dates = std::make_unique<g2_date_array>();
    dates->count = 3;
    g2_time_from_uint32(&dates->dates[0], 1699920000u);
    sim.SendRecordDates(*dates);
    EXPECT_TRUE(seen.Wait("dates 3 1699920000"));

    std::vector<g2_record_info> records(2);
    // The callback reports the last record, so the expected values go into the second one and the
    // first stays zero.
    records[1].kind = 1;
    records[1].count = 1408;
    records[1].ranges[0].camera = 9;
    sim.SendRecords(records);
    EXPECT_TRUE(seen.Wait("records 2 1408 9"));

    std::vector<g2_time_range> ranges(3);
    // The end of the third range is the value that the callback puts into its line.
    g2_time_from_uint32(&ranges[2].end, 1700003600u);
    sim.SendTimeRanges(ranges);
    EXPECT_TRUE(seen.Wait("ranges 3 1700003600"));

    const uint8_t bytes[] = {0, 0, 1, 0x65, 1, 2, 3};
    g2_frame f{};
    f.camera = 4;
    f.data = bytes;
    // Seven bytes, which is the 7 in the expected line; 123 is the second position value of the
    // spot.
    f.length = sizeof bytes;
    sim.SendPlaybackFrame(Spot(1700000500u, 123), f);
    EXPECT_TRUE(seen.Wait("frame 4 7 123 1700000500"));
    WriteSeeds(sim, "search");
    g2_search_disconnect(search, ch);
}

TEST_F(G2Search, Search2RequestsAndAnswers)
{
    const unsigned ch = Connect(true);
    EXPECT_TRUE(sim.WaitLine("login admin ok family 2"));
    g2_camera_numbers list{};
    list.count = 2;
    list.cameras[0] = 1;
    // These lists hold camera numbers and not bits: 40 would not fit a 32-bit mask.
    list.cameras[1] = 40;
    const g2_spot spot = Spot(1700000000u, 5);
    g2_play_request play{2, {-1, spot}};
    g2_play_position at{-1, spot};
    g2_time from, to;
    g2_time_from_uint32(&from, 1700000000u);
    g2_time_from_uint32(&to, 1700086400u);
    // Zeroed first, so the count of 2 checked after the loop must have been written by the camera
    // list call.
    g2_camera_numbers out{};
    struct Row {
        std::function<int()> call;
        const char *line;
    } const rows[] = {
        {[&] { return g2_search_g2_set_camera_list_interest(searchG2, ch, &list); }, "g2_interest 2 1 40"},
        {[&] { return g2_search_g2_set_camera_list(searchG2, ch, &list, &spot, 1, &out); },
         "g2_camera_list 1 1700000000 0 5 1 2 1 40"},
        {[&] { return g2_search_g2_request_play(searchG2, ch, &play); }, "g2_play 2 -1 1700000000 0 5 1"},
        {[&] { return g2_search_g2_request_pause(searchG2, ch, 1, &at); }, "g2_pause 1 -1 1700000000 0 5 1"},
        {[&] { return g2_search_g2_request_move_to_spot(searchG2, ch, &spot, 6, 1); },
         "g2_move_to_spot 6 1 1700000000 0 5 1"},
        {[&] { return g2_search_g2_request_move_to_last(searchG2, ch); }, "g2_move_to_last"},
        {[&] { return g2_search_g2_set_play_control_command(searchG2, ch, 1000003); }, "g2_play_control 1000003"},
        {[&] { return g2_search_g2_request_record_time_info_on_time(searchG2, ch, 1, 1, &from, &to, 512, 1, 0); },
         "g2_record_info 1 1 1700000000 1700086400 512 1 0"},
    };
    // The log is not cleared between rows here; no two rows expect the same line.
    for (const Row &r : rows) {
        EXPECT_EQ(r.call(), 1) << r.line;
        EXPECT_TRUE(sim.WaitLine(r.line)) << r.line;
    }
    EXPECT_EQ(out.count, 2u);
    g2_camera_numbers got{};
    ASSERT_EQ(g2_search_g2_get_camera_list(searchG2, ch, &got), 1);
    EXPECT_EQ(got.count, 2u);
    EXPECT_EQ(got.cameras[1], 40);
    ASSERT_EQ(g2_search_g2_get_camera_list_interest(searchG2, ch, &got), 1);
    EXPECT_EQ(got.count, 2u);
    // A count of 300 must be refused by the call itself, which returns 0.
    list.count = 300;
    EXPECT_EQ(g2_search_g2_set_camera_list_interest(searchG2, ch, &list), 0);

    g2_record_info record{};
    record.kind = 7;
    sim.SendRecordChunk(record);
    EXPECT_TRUE(seen.Wait("chunk 7"));
    sim.SendRecordDone(2);
    EXPECT_TRUE(seen.Wait("code 2"));
    sim.SendNotice(1000003);
    EXPECT_TRUE(seen.Wait("code 1000003"));
    // A message of the other search family is not this one's.
    sim.SendStop();
    const uint8_t bytes[] = {0, 0, 1, 0x65};
    g2_frame f{};
    f.camera = 1;
    f.data = bytes;
    f.length = sizeof bytes;
    sim.SendPlaybackFrame(Spot(1700000001u, 9), f);
    EXPECT_TRUE(seen.Wait("frame 1 4 9 1700000001"));
    for (const auto &c : seen.Calls())
        EXPECT_NE(c, "stop");
    // The seed is taken after the last answer was received, so it covers all the small messages of
    // this family's session.
    WriteSeeds(sim, "search_g2");
    g2_search_g2_disconnect(searchG2, ch);
}

// Devport5.pdi as the host sees it: loaded by absolute path, the names it
// exports, the SDK started once by its first objects and never by loading,
// and the host's live adapter receiving video from the device simulator,
// with FFmpeg counting the frames it got.

#include "g2sim.h"
#include "recorder.h"

#include <g2clientgdk/g2clientgdk_test.h>
#include <pdi/libwrapbase.h>
#include <pdi/pdiexports.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the entries under /proc/self/task, where Linux keeps one directory per thread. The figure
// covers the whole process, test runner included, so it only means something when compared with a
// count taken earlier.
int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Reads the log in two calls: one with no buffer to learn the length, one to fill a string of that
// size. The extra byte takes the terminator and the resize drops it again, so a log of 3
// characters uses a buffer of 4 and comes back as 3.
std::string CallLog()
{
    const int n = g2_test_call_log(nullptr, 0);
    std::string out(std::size_t(n) + 1, '\0');
    g2_test_call_log(&out[0], n + 1);
    out.resize(std::size_t(n));
    return out;
}

// Splits at newlines without adding an empty last element: "a\nb\n" and "a\nb" both give two
// lines, and empty text gives none. That lets a test compare the result with an exact list of
// calls.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // On a last line without a newline end is npos, and the oversized length is cut by substr
        // to what remains.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Loads the plugin anew for each test through its own wrapper and looks exports up by name, the
// way a host does without linking to them.
class Devport5Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the load, or threads started by loading would already be in the
        // figure they are compared with.
        threadsBefore = ThreadCount();
        lib = std::make_unique<CLibWrapBase>();
        // A fatal failure in SetUp keeps the test body from running, so the tests use lib without
        // checking it.
        ASSERT_TRUE(lib->Load(orvtest::binDir(), "Devport5", "pdi"));
    }
    template <typename F>
    F Fn(const char *name)
    {
        // The mask clears the top bit, so the id passed with the name is never negative.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        // Nothing checks F against the export's real signature. A missing export comes back as
        // null, which the tests for absent names rely on, so calling the result is only valid for
        // a name that exists.
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }

    int threadsBefore = 0;
    std::unique_ptr<CLibWrapBase> lib;
};

// Builds both the type and the string from one word: FN(PDIClose) becomes
// Fn<PFN_PDIClose>("PDIClose"), so the signature and the name looked up cannot drift apart.
#define FN(name) Fn<PFN_##name>(#name)

} // namespace

// The SDK starts once per process: the two cases below need a process of
// their own, as CTest gives every case.
#define NEEDS_FRESH_PROCESS()                                                                      \
    if (g2_test_instance_count() != 0)                                                             \
    GTEST_SKIP() << "the SDK was started by an earlier case of this process"

TEST_F(Devport5Plugin, LoadingStartsNothingAndTheNamesAreItsOwn)
{
    // GTEST_SKIP returns from the test body, so nothing below runs once an instance exists.
    NEEDS_FRESH_PROCESS();
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(g2_test_instance_count(), 0);
    EXPECT_EQ(g2_test_thread_count(), 0);
    EXPECT_EQ(FN(PDIGetProtocolID)(), 2);
    // Kind 6 is one past the last kind made in the loop below. It must give the zero handle, and
    // the instance count after it shows that a refused kind does not start the SDK either.
    EXPECT_EQ(FN(PDICreate)(6), 0u);
    EXPECT_EQ(g2_test_instance_count(), 0);
    for (const char *name : {"PDILIVE_GetStreamName", "PDISEARCH_OpenStreamEx", "PDIEXPORT_OpenStreamEx",
                             "PDILIVE_Pause", "PDILIVE_Resume", "PDISETUP_UpgradeFirmware2"})
        EXPECT_NE(Fn<void (*)()>(name), nullptr) << name;
    // These must not resolve, which separates a missing export from one that is present and merely
    // refuses the call.
    for (const char *name : {"PDILIVE_DoManualTrigger", "PDIFreeStrMemory", "GetGDKHandleContext"})
        EXPECT_EQ(Fn<void (*)()>(name), nullptr) << name;

    // Every kind is made and closed; a decoder or encoder like the others.
    for (unsigned kind = 0; kind <= 5; ++kind) {
        PDIHANDLE h = FN(PDICreate)(kind);
        ASSERT_NE(h, 0u) << kind;
        // Close takes the address of the handle, because it also sets the caller's copy to zero.
        EXPECT_EQ(FN(PDIClose)(&h), 1);
        EXPECT_EQ(h, 0u);
    }
    // A zero handle and a null pointer both answer 0 where a real close answers 1.
    PDIHANDLE none = 0;
    EXPECT_EQ(FN(PDIClose)(&none), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);
}

// Holds sixteen threads at a gate and lets them create objects together, so that the first-use
// start of the SDK is contended. The call log then shows whether it ran once and in which order.
TEST_F(Devport5Plugin, ObjectsCreatedAtOnceStartTheSdkOnceInOrder)
{
    NEEDS_FRESH_PROCESS();
    // The exact comparisons of the log below need it to begin empty.
    g2_test_call_log_clear();
    constexpr int kThreads = 16;
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    std::vector<PDIHANDLE> handles(kThreads, 0);
    std::vector<std::thread> threads;
    // Looked up once here, so the threads share a plain function pointer and do not go through
    // lib.
    auto create = FN(PDICreate);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers a thread that arrives after the notification, as well as a
                // spurious wake-up.
                go.wait(lock, [&] { return started; });
            }
            // Each thread writes its own element and the vector never changes size, so no lock is
            // needed. Odd indexes make live objects and even ones search objects, eight of each.
            handles[std::size_t(i)] = create(i % 2 ? PDI_TYPE_LIVE : PDI_TYPE_SEARCH);
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so a thread cannot test the flag, miss the notification and then
        // sleep for good.
        started = true;
    }
    go.notify_all();
    for (std::thread &t : threads)
        t.join();
    for (PDIHANDLE h : handles)
        EXPECT_NE(h, 0u);
    // Five instances match the ten calls listed next, an initialize and a startup for each;
    // device_info appears twice.
    EXPECT_EQ(g2_test_instance_count(), 5);
    EXPECT_EQ(Lines(CallLog()), (std::vector<std::string>{
                                    "g2_watch_initialize", "g2_watch_startup 256", "g2_search_initialize",
                                    "g2_search_startup 256", "g2_search_g2_initialize", "g2_search_g2_startup 256",
                                    "g2_device_info_initialize", "g2_device_info_startup 256",
                                    "g2_device_info_initialize", "g2_device_info_startup 256"}));
    for (PDIHANDLE &h : handles)
        EXPECT_EQ(FN(PDIClose)(&h), 1);
    // The instances stay started until the process ends.
    EXPECT_EQ(g2_test_instance_count(), 5);
    PDIHANDLE again = FN(PDICreate)(PDI_TYPE_LIVE);
    // The log has not been cleared since the start, so still ten lines means that creating an
    // object after all the others were closed started nothing.
    EXPECT_EQ(Lines(CallLog()).size(), 10u);
    FN(PDIClose)(&again);
}

// Calls with broken input or for features not offered must return their failure value and leave
// the object usable, which the successful closes at the end confirm.
TEST_F(Devport5Plugin, WhatDevport5DoesNotOfferIsRefused)
{
    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    // The text is not well-formed XML, so there is no address to connect to.
    EXPECT_EQ(FN(PDILIVE_Connect)(live, QStringLiteral("<x")), 0);
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(live));
    EXPECT_FALSE(FN(PDILIVE_EnableAudioTwoWay)(live, 1));
    EXPECT_EQ(FN(PDILIVE_SetMicData)(live, nullptr, 0), 0);
    EXPECT_FALSE(FN(PDILIVE_IsSupportDdvrls)(live));
    bool flag = true;
    // A preset value makes a write visible: the refused call below must return 0 and leave this
    // text as it was.
    QString text = QStringLiteral("kept");
    EXPECT_EQ(FN(PDILIVE_GetCameraConfig)(live, 0, &flag, &text, 0), 0);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(FN(PDILIVE_GetEventLogCount)(live, 0, 0, QDateTime(), QDateTime(), 10), 0);
    EXPECT_EQ(FN(PDIClose)(&live), 1);

    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    PDIHANDLE exportObject = FN(PDICreate)(PDI_TYPE_EXPORT);
    PDIHANDLE setup = FN(PDICreate)(PDI_TYPE_SETUP);
    // Unreadable connection XML.
    EXPECT_FALSE(FN(PDISEARCH_Connect)(search, QStringLiteral("<x")));
    EXPECT_FALSE(FN(PDIEXPORT_Start)(exportObject, QString()));
    EXPECT_FALSE(FN(PDISETUP_Connect)(setup, QString()));
    EXPECT_FALSE(FN(PDISETUP_Connect2)(setup, QStringLiteral("127.0.0.1"), 1, QStringLiteral("u"), QString()));
    EXPECT_FALSE(FN(PDISETUP_OpenSetup)(setup, QString()));
    EXPECT_FALSE(FN(PDISETUP_ShowSetup)(setup));
    for (PDIHANDLE *h : {&search, &exportObject, &setup})
        EXPECT_EQ(FN(PDIClose)(h), 1);
}

namespace {

// One row of the live test: a raw video file, how to cut and probe it, and the camera and size the
// simulated device gives its frames.
struct Capture {
    const char *file;
    // Passed to ffprobe as the input format, since a bare elementary stream has no container that
    // names it.
    const char *format;
    bool hevc;
    int codec;   // the SDK's
    // Used as the index into the device status, as the camera of each frame sent, and as the
    // channel expected on each frame received.
    int camera;
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Capture. Without it a failure would print the struct as raw bytes.
void PrintTo(const Capture &c, std::ostream *os)
{
    *os << c.file;
}

class Devport5EndToEnd : public ::testing::TestWithParam<Capture> {};

} // namespace

// Sends every unit of a capture through the simulator, the plugin and the host's adapter, joins
// what arrives and has ffprobe count the pictures. A lost, repeated or damaged unit shows up as a
// wrong count or a probe error.
TEST_P(Devport5EndToEnd, TheHostsAdapterGetsEveryFrameTheDeviceSent)
{
    const Capture c = GetParam();
    G2DeviceSim sim;
    g2_device_status status{};
    // Set before the client connects, so that the answer to its status request already lists the
    // camera.
    status.cameras[c.camera].state = 1;
    sim.SetStatus(status);
    const auto units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile((orvtest::fixturesDir() + "/rtp/" + c.file).toStdString()), c.hevc);
    // Also guards against an empty cut, with which the wait for all frames would be met at once
    // and prove nothing.
    ASSERT_GT(units.size(), 5u);

    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport5"), QStringLiteral("pdi")));
    Devport5Recorder got;
    // Both handlers go in before Connect, so that notice 1 cannot pass unseen. The address of got
    // is the user pointer handed back to the static callbacks.
    live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Devport5Recorder::OnNotify)), &got);
    live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Devport5Recorder::OnStream)), &got);
    ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.Port(), 80, QStringLiteral("admin"),
                             QStringLiteral("4321"), QString(), 0, false, 0, QString()));
    ASSERT_TRUE(got.WaitCode(1));
    EXPECT_TRUE(live.IsConnected());
    ASSERT_TRUE(live.OpenStream(1, c.camera));
    ASSERT_TRUE(got.WaitCode(3));
    // The device answers the status request (the camera present) on the
    // same connection before the frames below.
    ASSERT_TRUE(sim.WaitLine("status_request"));
    for (const auto &u : units) {
        g2_frame f{};
        f.camera = uint16_t(c.camera);
        f.codec = uint16_t(c.codec);
        f.type = u.key ? G2_FRAME_KEY : G2_FRAME_OTHER;
        f.width = uint16_t(c.width);
        f.height = uint16_t(c.height);
        // The frame only points at the bytes; units owns them and keeps them until the test ends.
        f.data = u.data.data();
        f.length = uint32_t(u.data.size());
        sim.SendFrame(f);
    }
    // Frames arrive on another thread, so the test waits up to 20 seconds for the full number
    // instead of reading the list straight away.
    ASSERT_TRUE(got.Wait([&] { return got.frames.size() >= units.size(); }, 20000)) << got.Frames().size();

    QByteArray bytes;
    for (const auto &f : got.Frames()) {
        EXPECT_EQ(f.channel, c.camera);
        // The host's codec numbers differ from the SDK's constant used for sending: 4 is expected
        // for H.265 and 3 for H.264.
        EXPECT_EQ(f.codec, c.hevc ? 4 : 3);
        // Joined in order of arrival, the payloads form an elementary stream again, which ffprobe
        // can read from a file.
        bytes.append(reinterpret_cast<const char *>(f.data.data()), int(f.data.size()));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("received"));
    ASSERT_TRUE(orvtest::writeFile(file, bytes));
    // With -count_frames ffprobe decodes the stream and reports nb_read_frames from that, and the
    // output format leaves bare key=value lines to search.
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", c.format, "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames,width,height", "-of",
                                    "default=noprint_wrappers=1", file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains(QByteArray("nb_read_frames=") + QByteArray::number(int(units.size()))))
        << probe.out.toStdString() << " sent " << units.size();
    EXPECT_TRUE(probe.out.contains(QByteArray("width=") + QByteArray::number(c.width))) << probe.out.toStdString();

    live.Disconnect();
    // Waits until the simulator has no client logged in, which shows that the disconnect reached
    // the device.
    ASSERT_TRUE(sim.WaitLoggedIn(0));
    // Notice 2 reports a lost connection, so a disconnect the host asked for must not produce it.
    EXPECT_EQ(got.Count(2), 0);
    // The adapter holds a pointer to got, which is destroyed before live, so the handlers are
    // removed while both still exist.
    live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    live.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    live.CloseAndUnload();
}

// The rows use cameras 0 and 5, so a channel that always came out as 0 would fail the second. The
// suffix must differ per row, as GoogleTest wants unique names.
INSTANTIATE_TEST_SUITE_P(Captures, Devport5EndToEnd,
                         ::testing::Values(Capture{"h264_640x360.h264", "h264", false, G2_CODEC_H264, 0, 640, 360},
                                           Capture{"h265_1920x1080.h265", "hevc", true, G2_CODEC_H265, 5, 1920,
                                                   1080}),
                         [](const ::testing::TestParamInfo<Capture> &info) {
                             return std::string(info.param.hevc ? "H265" : "H264");
                         });

namespace {

struct Played {
    Capture capture;
    int protocol;  // of the device record: 4 search_g2
};

void PrintTo(const Played &p, std::ostream *os)
{
    *os << p.capture.file << " protocol " << p.protocol;
}

class Devport5PlaybackEndToEnd : public ::testing::TestWithParam<Played> {};

} // namespace

// Plays a simulated recording from a seek one second in, once per search family, and checks that
// the host gets everything from the preceding key frame to the end.
TEST_P(Devport5PlaybackEndToEnd, TheHostsSearchAdapterGetsEveryFramePlayedFromTheSeek)
{
    const Capture c = GetParam().capture;
    G2DeviceSim::Options options;
    options.record.protocol = std::uint32_t(GetParam().protocol);
    G2DeviceSim sim(options);
    G2DeviceSim::Recording r;
    g2_time_from_elements(&r.start, 2026, 3, 2, 8, 0, 0);
    r.dates = {r.start};
    r.units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile((orvtest::fixturesDir() + "/rtp/" + c.file).toStdString()), c.hevc);
    ASSERT_GT(r.units.size(), 10u);
    // At this rate unit n lies n / 5 seconds after the start, which is what turns the seek time
    // into a unit index below.
    r.fps = 5;
    r.camera = std::uint16_t(c.camera);
    r.codec = std::uint16_t(c.codec);
    sim.SetRecording(r);

    CPDISearchAdapter search;
    ASSERT_TRUE(search.Load(orvtest::binDir(), QStringLiteral("Devport5"), QStringLiteral("pdi")));
    Devport5Recorder got;
    search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Devport5Recorder::OnNotify)), &got);
    search.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Devport5Recorder::OnStream)), &got);
    ASSERT_TRUE(search.Connect(QStringLiteral("127.0.0.1"), sim.Port(), 0, 0, QStringLiteral("admin"),
                               QStringLiteral("4321"), QString(), 0, false, 0));
    ASSERT_TRUE(search.IsConnected());
    ASSERT_TRUE(got.WaitCode(1));
    const QDateTime from(QDate(2026, 3, 2), QTime(8, 0, 1));
    ASSERT_TRUE(search.OpenStream(1, c.camera, from));
    ASSERT_TRUE(got.WaitCode(3));
    // This family makes a move of its own after connecting. Waiting for the play control that
    // follows keeps that move from overtaking the seek below.
    if (GetParam().protocol == 4)
        ASSERT_TRUE(sim.WaitLine("g2_play_control 1000003"));
    search.Seek(from, false);
    search.PlayForward(1, false);
    // One second in at five frames a second, from the key frame before.
    std::size_t key = 5;
    // Decoding can only begin at a key frame, so the expected start walks back from unit 5. It
    // stops at 0 even if no earlier key frame is found.
    while (key > 0 && !r.units[key].key)
        --key;
    // With a key frame at unit 0 this is the whole recording; with one at unit 5 it is five fewer.
    const std::size_t sent = r.units.size() - key;
    ASSERT_TRUE(got.Wait([&] { return got.frames.size() >= sent; }, 20000)) << got.Frames().size();
    // The simulator's own count tells frames it never sent, or sent twice, from frames mishandled
    // on the way.
    EXPECT_EQ(sim.PlayedFrames(), int(sent));

    QByteArray bytes;
    for (const auto &f : got.Frames()) {
        EXPECT_EQ(f.channel, c.camera);
        EXPECT_EQ(f.codec, c.hevc ? 4 : 3);
        bytes.append(reinterpret_cast<const char *>(f.data.data()), int(f.data.size()));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("played"));
    ASSERT_TRUE(orvtest::writeFile(file, bytes));
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", c.format, "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "default=noprint_wrappers=1",
                                    file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains(QByteArray("nb_read_frames=") + QByteArray::number(int(sent))))
        << probe.out.toStdString() << " sent " << sent;

    search.Disconnect();
    EXPECT_FALSE(search.IsConnected());
    search.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    search.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    search.CloseAndUnload();
}

INSTANTIATE_TEST_SUITE_P(
    Families, Devport5PlaybackEndToEnd,
    ::testing::Values(Played{{"h264_640x360.h264", "h264", false, G2_CODEC_H264, 0, 640, 360}, 0},
                      Played{{"h265_1920x1080.h265", "hevc", true, G2_CODEC_H265, 5, 1920, 1080}, 4}),
    [](const ::testing::TestParamInfo<Played> &info) {
        return std::string(info.param.protocol == 4 ? "SearchG2H265" : "SearchH264");
    });

// Exports three seconds from the middle of a recording. Unlike playback it must also stop by
// itself at the end time, so the frame count is compared exactly.
TEST(Devport5ExportEndToEnd, TheHostsExportAdapterGetsEveryFrameBetweenTheTwoTimes)
{
    G2DeviceSim::Options options;
    options.record.protocol = 4;
    G2DeviceSim sim(options);
    G2DeviceSim::Recording r;
    g2_time_from_elements(&r.start, 2026, 3, 2, 8, 0, 0);
    r.dates = {r.start};
    g2_record_info day{};
    day.start = r.start;
    day.value = 7;
    r.days = {day};
    r.units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile((orvtest::fixturesDir() + "/rtp/h264_640x360.h264").toStdString()), false);
    // The last unit expected is number 24, so there must be more after it for the end time to cut
    // anything off.
    ASSERT_GT(r.units.size(), 25u);
    r.fps = 5;
    r.camera = 1;
    sim.SetRecording(r);

    CPDIExportAdapter exporter;
    ASSERT_TRUE(exporter.Load(orvtest::binDir(), QStringLiteral("Devport5"), QStringLiteral("pdi")));
    Devport5Recorder got;
    exporter.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Devport5Recorder::OnNotify)), &got);
    exporter.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Devport5Recorder::OnStream)), &got);
    // The port is the third argument here and the second in the other adapters' Connect.
    ASSERT_TRUE(exporter.Connect(QStringLiteral("127.0.0.1"), 0, sim.Port(), QStringLiteral("admin"),
                                 QStringLiteral("4321"), QString(), 0, false, 0));
    ASSERT_TRUE(exporter.IsConnected());
    const QDateTime from(QDate(2026, 3, 2), QTime(8, 0, 1), Qt::UTC), to(QDate(2026, 3, 2), QTime(8, 0, 4), Qt::UTC);
    ASSERT_TRUE(exporter.OpenStream(1, 1, from));
    EXPECT_TRUE(exporter.Start(QString(), from, to, false, false, 0, QString(), false));
    // IsStarted answers false even after a successful start, so the test takes the end of the
    // export from notice 71.
    EXPECT_FALSE(exporter.IsStarted());
    ASSERT_TRUE(got.WaitCode(71, 1, 20000));
    // From the key frame before the start to the last frame of second 4.
    std::size_t key = 5;
    while (key > 0 && !r.units[key].key)
        --key;
    // The whole of second 4 belongs to the range: at five frames a second it holds units 20 to 24,
    // so the end is 25. With the key frame at unit 0 that gives 25 frames.
    const std::size_t sent = 25 - key;
    // Checked without another wait, so every frame must have been delivered before notice 71.
    ASSERT_EQ(got.Frames().size(), sent);

    QByteArray bytes;
    for (const auto &f : got.Frames())
        bytes.append(reinterpret_cast<const char *>(f.data.data()), int(f.data.size()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exported"));
    ASSERT_TRUE(orvtest::writeFile(file, bytes));
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", "h264", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "default=noprint_wrappers=1",
                                    file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains(QByteArray("nb_read_frames=") + QByteArray::number(int(sent))))
        << probe.out.toStdString() << " sent " << sent;
    exporter.Disconnect();
    exporter.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    exporter.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    exporter.CloseAndUnload();
}

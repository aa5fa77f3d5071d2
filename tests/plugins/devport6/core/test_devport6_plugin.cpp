// Devport6.pdi as the host sees it: loaded by absolute path through the
// binding layer, exactly its names, its objects of every kind, and its
// live, search and export objects driven by the host's adapters against
// the device simulator through the SDK stand-in.

#include "zksdk_peer.h"

#include <pdi/libwrapbase.h>
#include <pdi/pdiexports.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include <mutex>
#include <set>
#include <string>

namespace {

// Loads the plugin once for all tests of the suite and looks its functions up by name, as the host
// does. The helpers compare two lists of names: what the built library exports and what its
// version script promises.
class Devport6Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lib = new CLibWrapBase;
        ASSERT_TRUE(lib->Load(orvtest::binDir(), "Devport6", "pdi"));
    }
    static void TearDownTestSuite()
    {
        delete lib;
        lib = nullptr;
    }
    template <typename F>
    static F Fn(const char *name)
    {
        // The binding takes a number along with the name. It is the hash of the name with the top
        // bit cleared, so it is never negative.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }
    static std::set<std::string> Exported(const QString &path)
    {
        const auto r = orvtest::runProcess("nm", {"-D", "--defined-only", path});
        EXPECT_TRUE(r.finished && r.exitCode == 0);
        std::set<std::string> names;
        // A line of nm's output is address, type and name, so the name is the third part. Shorter
        // lines, such as the empty one after the last newline, are skipped.
        for (const QByteArray &line : r.out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 3)
                names.insert(parts[2].toStdString());
        }
        return names;
    }
    // The names of the version script, one a line between "global:" and "local:".
    static std::set<std::string> MapNames()
    {
        const QByteArray map = orvtest::readFile(orvtest::sourceDir() + "/plugins/devport6/core/devport6.map");
        EXPECT_FALSE(map.isEmpty());
        std::set<std::string> names;
        bool inGlobal = false;
        // Only lines that end in ';' between the two labels count, and the ';' is cut off:
        // "PDICreate;" gives "PDICreate". Braces and blank lines fall through.
        for (QByteArray line : map.split('\n')) {
            line = line.trimmed();
            if (line == "global:")
                inGlobal = true;
            else if (line.startsWith("local:"))
                inGlobal = false;
            else if (inGlobal && line.endsWith(';'))
                names.insert(line.chopped(1).toStdString());
        }
        return names;
    }

    static CLibWrapBase *lib;
};

CLibWrapBase *Devport6Plugin::lib = nullptr;

// Builds both the type and the text from one word: FN(PDIClose) is Fn<PFN_PDIClose>("PDIClose"),
// so the signature can't be paired with another function's name.
#define FN(name) Fn<PFN_##name>(#name)

// Collects what the live adapter delivers. The handlers run while the test polls, so the counting
// methods take the mutex and the handlers change the fields only under it.
struct Received {
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Received *>(user);
        // Only video of channel 0 that has a media header is counted; sound and other channels
        // don't add to the frames.
        if (data->mediaType != 1 || data->channel != 0 || !data->mediaHeader)
            return;
        const auto *video = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->frames;
        self->codec = video->codec;
        // from the first key frame on, so that the capture decodes
        if (video->frameType == 1 || !self->bytes.isEmpty())
            self->bytes.append(reinterpret_cast<const char *>(data->data), data->dataLength);
    }
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
        if (msg->code == 50)
            self->eventTypes.push_back(reinterpret_cast<const _PDIEVENTDATA *>(msg->payload)->eventType);
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(codes.begin(), codes.end(), code));
    }
    // With an eventType only the list of event types is searched and the code is not looked at.
    // That list is filled by code 50 alone, so the code to pass with it is 50.
    bool Has(int code, int eventType = -1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (eventType >= 0)
            return std::find(eventTypes.begin(), eventTypes.end(), eventType) != eventTypes.end();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    std::mutex mutex;
    int frames = 0;
    int codec = 0;
    QByteArray bytes;
    std::vector<int> codes;
    std::vector<int> eventTypes;
};

} // namespace

TEST_F(Devport6Plugin, ExportsExactlyItsNamesEachByItsPlainName)
{
    const std::set<std::string> want = MapNames();
    // Pins the number as well, so a script read as empty or cut short can't pass by matching an
    // equally short list.
    EXPECT_EQ(want.size(), 132u);
    // Compares whole sets: a name too many fails just as a missing one does.
    EXPECT_EQ(Exported(lib->GetPath()), want);
    for (const std::string &name : want)
        EXPECT_NE(Fn<void (*)()>(name.c_str()), nullptr) << name;
    // decorated-only elsewhere, plain here
    for (const char *name : {"PDIDECODER_EnableHW", "PDIDECODER_RemoveCallbackFunction",
                             "PDIDECODER_RemoveCallbackFunctionAll", "PDILIVE_GetCameraConfig"})
        EXPECT_EQ(want.count(name), 1u) << name;
    // Names that the plugin must not have. Looking them up gives null.
    for (const char *name : {"PDILIVE_DoManualTrigger", "PDIFreeStrMemory", "PDILIVE_Pause", "PDISEARCH_OpenStreamEx"})
        EXPECT_EQ(Fn<void (*)()>(name), nullptr) << name;
    EXPECT_EQ(FN(PDIGetProtocolID)(), 1);
}

TEST_F(Devport6Plugin, EveryKindIsMadeAndClosedAndTheSetupObjectRefuses)
{
    for (unsigned int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        PDIHANDLE h = FN(PDICreate)(kind);
        ASSERT_NE(h, 0u);
        // Takes the address of the handle and sets it to 0, so the caller is not left with a
        // handle to a closed object.
        FN(PDIClose)(&h);
        EXPECT_EQ(h, 0u);
    }
    // 5 is the last valid kind: 6 is the first beyond it and 0xffffffff the largest value.
    for (unsigned int kind : {6u, 0xffffffffu})
        EXPECT_EQ(FN(PDICreate)(kind), 0u) << kind;
    PDIHANDLE none = 0;
    // Closing a handle of 0, or passing no handle at all, does nothing and returns 0.
    EXPECT_EQ(FN(PDIClose)(&none), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);

    PDIHANDLE setup = FN(PDICreate)(PDI_TYPE_SETUP);
    // The request is well formed, so it is the setup object that refuses and not the parser.
    EXPECT_FALSE(FN(PDISETUP_Connect)(setup, QStringLiteral("<ConnectionInfo><Address>127.0.0.1</Address></ConnectionInfo>")));
    EXPECT_FALSE(FN(PDISETUP_IsConnected)(setup));
    EXPECT_FALSE(FN(PDISETUP_ShowSetup)(setup));
    EXPECT_FALSE(FN(PDISETUP_OpenSetup)(setup, QString()));
    FN(PDIClose)(&setup);

    // search and export refuse until they are built
    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    EXPECT_FALSE(FN(PDISEARCH_Connect)(search, QStringLiteral("<ConnectionInfo/>")));
    FN(PDIClose)(&search);
    PDIHANDLE exp = FN(PDICreate)(PDI_TYPE_EXPORT);
    EXPECT_FALSE(FN(PDIEXPORT_Connect)(exp, QStringLiteral("<ConnectionInfo/>")));
    FN(PDIClose)(&exp);

    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    EXPECT_EQ(QString::fromUtf16(FN(PDILIVE_GetStreamName)(live, 0)), "Video Stream 1");
    EXPECT_EQ(FN(PDILIVE_Connect)(live, QStringLiteral("no xml")), 0);
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(live));
    EXPECT_EQ(FN(PDILIVE_GetCameraConfig)(live, 0, nullptr, nullptr, 0), 0);
    QString server = QStringLiteral("ns.example"), id = QStringLiteral("dev1"), unused;
    FN(PDILIVE_SetSupportDdvrls)(live, true, &server, &id, &unused);
    EXPECT_TRUE(FN(PDILIVE_IsSupportDdvrls)(live));
    QString address;
    // Gives back the server that was passed in above.
    FN(PDILIVE_GetDdvrlsAddress)(live, &address);
    EXPECT_EQ(address, server);
    FN(PDIClose)(&live);
}

TEST_F(Devport6Plugin, TheHostsAdapterGetsLiveVideoEventsTheLossOfTheDeviceAndItsReturn)
{
    zksdktest::DeviceSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    ASSERT_TRUE(sim.start({"--video", h264, "--loop", "50"}));
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport6"), QStringLiteral("pdi")));
    Received got;
    live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Received::OnStream)), &got);
    live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Received::OnNotify)), &got);
    // Connects through the host's adapter, which takes separate values where the plugin itself
    // takes one XML text.
    ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                             QStringLiteral("secret"), QString(), 0, false, 0, QString()));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 15000));
    ASSERT_TRUE(live.OpenStream(1, 0));
    // Asks for channel 0 on the main stream, whose video the handler then counts.
    live.SetChannel(0, 1, 0, 1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return got.Frames() >= 60; }, 20000));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ch0.h264"));
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        // 3 is what the SDK's video codec 1 is translated to; the fixture is an H.264 file.
        EXPECT_EQ(got.codec, 3);
        ASSERT_TRUE(orvtest::writeFile(file, got.bytes));
    }
    // An independent check of the payload: the saved bytes must be readable as plain H.264 with
    // the fixture's 640x360, which a lost or shifted start would spoil.
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", "h264", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains("codec_name=h264")) << probe.out.toStdString();
    EXPECT_TRUE(probe.out.contains("width=640")) << probe.out.toStdString();
    EXPECT_TRUE(probe.out.contains("height=360")) << probe.out.toStdString();

    sim.command("LIVEEVENT 1 0 0");
    // The simulated event must come out at the host as code 50 with event type 2.
    EXPECT_TRUE(orvtest::waitUntil([&] { return got.Has(50, 2); }, 10000));

    sim.command("DROP 1");
    // Each of the three sessions loses its live socket.
    EXPECT_TRUE(orvtest::waitUntil([&] { return got.Count(2) == 3; }, 10000));
    EXPECT_TRUE(orvtest::waitUntil([&] { return !live.IsConnected(); }, 10000));

    // The host's reconnect: the same sessions log in again and their live
    // sockets open anew, carrying the channel that was set.
    const int liveHellos = sim.count(QStringLiteral("^HELLO .* socket=1 "));
    // Both counts are taken after the drop and before the reconnect, so what is added later
    // belongs to the new connection.
    const int before = got.Frames();
    EXPECT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                             QStringLiteral("secret"), QString(), 0, false, 0, QString()));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 15000));
    // SetChannel is not called again. New frames therefore show that the session kept its channel
    // set and sent it on the new live socket.
    EXPECT_TRUE(orvtest::waitUntil([&] { return got.Frames() >= before + 60; }, 20000));
    EXPECT_GE(sim.count(QStringLiteral("^HELLO .* socket=1 ")), liveHellos + 2);
    EXPECT_EQ(sim.count(QStringLiteral("^HELLO .* socket=5 ")), 3);  // no new session
    // The record is declared after the adapter and so is destroyed before it. The handlers hold
    // its address and have to be removed first.
    live.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    live.CloseAndUnload();
}

namespace {

// Counts what reaches the host's handlers of a recorded-video object.
struct Tally {
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Tally *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Only video with a media header and stream id 2 is counted; the byte total is kept for
        // comparison with the simulator's own.
        if (data->streamId == 2 && data->mediaType == 1 && data->mediaHeader) {
            ++self->frames;
            self->bytes += std::size_t(data->dataLength);
        }
    }
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Tally *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Code 1 is left out so that a test can compare the remaining codes as an exact list.
        if (msg->code != 1)
            self->codes.push_back(msg->code);
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    std::mutex mutex;
    int frames = 0;
    std::size_t bytes = 0;
    std::vector<int> codes;
};

} // namespace

// Playback to the host's stream handler through the search adapter (10,000
// frames, for the leak check at exit), and a backup through the export
// adapter from its start to the device's end.
TEST_F(Devport6Plugin, TheHostsSearchAndExportAdaptersPlayBackAndBackUp)
{
    zksdktest::DeviceSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    ASSERT_TRUE(sim.start({"--video", h264, "--pb-frames", "10000", "--backup-frames", "40"}));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1583298367, Qt::UTC);

    CPDISearchAdapter search;
    ASSERT_TRUE(search.Load(orvtest::binDir(), QStringLiteral("Devport6"), QStringLiteral("pdi")));
    Tally played;
    search.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Tally::OnStream)), &played);
    search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Tally::OnNotify)), &played);
    ASSERT_TRUE(search.Connect(QStringLiteral("127.0.0.1"), 1, sim.port(), 0, QStringLiteral("admin"),
                               QStringLiteral("secret"), QString(), 0, false, 0));
    EXPECT_TRUE(search.IsConnected());
    // The stream is opened at the start time and the resume time set to the same moment before
    // playback begins.
    ASSERT_TRUE(search.OpenStream(1, 0, start));
    search.SetResumeTime(start);
    search.PlayForward(1, false);
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^PLAYED .* frames=10000"), 1, 60000));
    // The simulator's log only says that the frames were sent. The handler must have received all
    // 10,000 of them too.
    EXPECT_TRUE(orvtest::waitUntil([&] { return played.Frames() == 10000; }, 60000)) << played.Frames();
    // -1 closes every type. One channel was open, so exactly one notification with code 4 is
    // expected.
    search.CloseStreamAll(-1);
    EXPECT_TRUE(orvtest::waitUntil([&] {
        const auto codes = played.Codes();
        return std::count(codes.begin(), codes.end(), 4) == 1;
    }));

    CPDIExportAdapter exporter;
    ASSERT_TRUE(exporter.Load(orvtest::binDir(), QStringLiteral("Devport6"), QStringLiteral("pdi")));
    Tally saved;
    exporter.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Tally::OnStream)), &saved);
    exporter.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Tally::OnNotify)), &saved);
    ASSERT_TRUE(exporter.Connect(QStringLiteral("127.0.0.1"), sim.port(), sim.port(), QStringLiteral("admin"),
                                 QStringLiteral("secret"), QString(), 0, false, 0));
    // Ten minutes from the start time, for channel 0 alone.
    ASSERT_TRUE(exporter.Start(QString(), start, start.addSecs(600), false, false, -1, QString(), false, {0}));
    ASSERT_TRUE(orvtest::waitUntil([&] { return saved.Codes().size() >= 2; }, 20000));
    // The order counts: 70 comes first and 71 second, with no other code before, between or after.
    EXPECT_EQ(saved.Codes(), (std::vector<int>{70, 71}));
    // Nothing here stops the export: reaching the device's end must clear the started state by
    // itself.
    EXPECT_FALSE(exporter.IsStarted());
    const QRegularExpressionMatch sent =
        QRegularExpression(QStringLiteral("BACKUP conn=\\d+ frames=40 bytes=(\\d+)")).match(QString::fromUtf8(sim.log()));
    // Without a match the captured text would be empty and the byte count would be compared with
    // 0.
    ASSERT_TRUE(sent.hasMatch());
    EXPECT_EQ(saved.Frames(), 40);
    // Equal totals on both sides show that no payload was cut or delivered twice on its way
    // through the plugin and the adapter.
    EXPECT_EQ(saved.bytes, sent.captured(1).toULongLong());

    // Both tallies are declared after their adapters and are destroyed before them, so their
    // handlers are removed before the adapters close.
    search.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    search.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    exporter.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    exporter.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    search.CloseAndUnload();
    exporter.CloseAndUnload();
}

// Devport3.pdi as the host sees it: loaded by absolute path through the
// binding layer, the names it exports, its objects of every kind and the
// shared I/O pool that runs around them; then the host's live adapter
// against the PWT DVR simulator, with FFmpeg reading what it received.

#include "pwt_peer.h"

#include <pdi/libwrapbase.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <pdi/pdiexports.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

namespace {

// The test below compares this table with the plug-in's symbol table as a set, in both directions.
// An export that is added, dropped or renamed therefore needs the same change here, while the
// order of the entries does not matter.
const char *const kExports[] = {
    "PDICreate", "PDIClose", "PDIGetProtocolID", "PDILIVE_Connect", "PDILIVE_Disconnect", "PDILIVE_IsConnected",
    "PDILIVE_OpenStream", "PDILIVE_CloseStream", "PDILIVE_CloseStreamAll", "PDILIVE_IsStreamOpened",
    "PDILIVE_SetChannel", "PDILIVE_RemoveChannel", "PDILIVE_RemoveAllChannel", "PDILIVE_SetStreamType",
    "PDILIVE_SetViewLayout", "PDILIVE_Pause", "PDILIVE_Resume", "PDILIVE_SetSupportDdvrls",
    "PDILIVE_IsSupportDdvrls", "PDILIVE_GetDdvrlsAddress", "PDILIVE_EnableAudioTwoWay", "PDILIVE_SetMicData",
    "PDILIVE_DoPTZAction", "PDILIVE_DoPTZActions", "PDILIVE_SetPTZAction", "PDILIVE_ToggleRelay",
    "PDILIVE_ToggleManualRecording", "PDILIVE_GetChannelStatus", "PDILIVE_GetCameraConfig",
    "PDILIVE_SetEventChannel", "PDILIVE_RequestVCAMeta", "PDILIVE_GetEventLog", "PDILIVE_GetEventLogCount",
    "PDILIVE_GetSystemLog", "PDILIVE_GetSystemLogCount", "PDILIVE_RegisterHandler", "PDILIVE_UnregisterHandler",
    "PDILIVE_UnregisterAllHandlers", "PDISEARCH_CalcExportDataSize", "PDISEARCH_CloseStream",
    "PDISEARCH_CloseStreamAll", "PDISEARCH_Connect", "PDISEARCH_Disconnect", "PDISEARCH_DoPlayback",
    "PDISEARCH_GetEventCount", "PDISEARCH_GetEvents", "PDISEARCH_GetOverlappedInfo",
    "PDISEARCH_GetPosEventCount", "PDISEARCH_GetPosEvents", "PDISEARCH_GetRecordStatus",
    "PDISEARCH_GetThumbnail", "PDISEARCH_GetVAEventCount", "PDISEARCH_GetVAEvents", "PDISEARCH_IsConnected",
    "PDISEARCH_IsStreamOpened", "PDISEARCH_OpenStream", "PDISEARCH_QueryEventCount", "PDISEARCH_QueryEvents",
    "PDISEARCH_RegisterHandler", "PDISEARCH_SelectOverlappedSection", "PDISEARCH_SetADUPLoginInfo",
    "PDISEARCH_SetChannelChange", "PDISEARCH_SetChannelDisable", "PDISEARCH_SetChannelEnable",
    "PDISEARCH_SetStreamType", "PDISEARCH_SetViewLayout", "PDISEARCH_UnregisterAllHandlers",
    "PDISEARCH_UnregisterHandler", "PDIEXPORT_CalcDataSize", "PDIEXPORT_CloseStream",
    "PDIEXPORT_CloseStreamAll", "PDIEXPORT_Connect", "PDIEXPORT_Disconnect", "PDIEXPORT_IsConnected",
    "PDIEXPORT_IsEnableP2P", "PDIEXPORT_IsStarted", "PDIEXPORT_IsStreamOpened", "PDIEXPORT_OpenStream",
    "PDIEXPORT_RegisterHandler", "PDIEXPORT_SetP2PInfo", "PDIEXPORT_Start", "PDIEXPORT_Stop",
    "PDIEXPORT_UnregisterAllHandlers", "PDIEXPORT_UnregisterHandler", "PDISETUP_Connect", "PDISETUP_Connect2",
    "PDISETUP_Disconnect", "PDISETUP_IsConnected", "PDISETUP_OpenSetup", "PDISETUP_RegisterHandler",
    "PDISETUP_ShowSetup", "PDISETUP_UnregisterAllHandlers", "PDISETUP_UnregisterHandler",
    "PDISETUP_UpgradeFirmware", "PDISETUP_UpgradeFirmware2", "PDIDECODER_AddCallbackFunction",
    "PDIDECODER_Decode", "PDIDECODER_EnableFilter", "PDIDECODER_GetCSPType", "PDIDECODER_GetDecoderInterface",
    "PDIDECODER_GetFIsheyePositionFromPoint", "PDIDECODER_GetImage", "PDIDECODER_IsEnabledHW",
    "PDIDECODER_Process", "PDIDECODER_SetCSPType", "PDIDECODER_SetFisheyeControl",
    "PDIDECODER_SetVideoFilterOption", "PDIDECODER_UpdateCallbackFunction", "PDIDECODER_EnableHW",
    "PDIDECODER_RemoveCallbackFunction", "PDIDECODER_RemoveCallbackFunctionAll", "PDIENCODER_CloseAudio",
    "PDIENCODER_EncodeAudio", "PDIENCODER_GetAudioBitRate", "PDIENCODER_GetAudioSampleRate",
    "PDIENCODER_GetAudioType", "PDIENCODER_IsOpenedAudio", "PDIENCODER_OpenAudio",
};

// The threads of this process: the pool's workers are the only ones the
// plug-in starts.
int ThreadCount()
{
    // Linux keeps one directory per thread here, the main thread included. The absolute number
    // means little, so callers compare it with a count taken earlier in the same test.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A joined thread can stay listed for a moment after its join returned.
bool ThreadsBackTo(int count)
{
    return orvtest::waitUntil([count] { return ThreadCount() == count; }, 5000);
}

// One loaded copy of the plug-in serves the whole suite through the static lib, and Fn turns an
// exported name into a callable pointer. The adapter tests at the end load the plug-in through
// their own adapter object instead.
class Devport3Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lib = new CLibWrapBase;
        // The pointer is stored before the load is checked, so TearDownTestSuite still deletes the
        // object when this assertion returns early.
        ASSERT_TRUE(lib->Load(orvtest::binDir(), "Devport3", "pdi"));
    }
    static void TearDownTestSuite()
    {
        delete lib;
        lib = nullptr;
    }
    // The cast checks nothing: F has to match the real signature of the export. A name that cannot
    // be resolved comes back as null, which the export test relies on.
    template <typename F>
    static F Fn(const char *name)
    {
        // Resolve wants a number beside the name, so one is derived from the name itself. The mask
        // clears the top bit to keep the int from going negative: a hash of 0x80000005 becomes 5.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }
    static std::set<std::string> Exported(const QString &path)
    {
        // -D reads the dynamic symbols and --defined-only drops those the library merely imports,
        // such as Qt's, leaving what it offers itself.
        const auto r = orvtest::runProcess("nm", {"-D", "--defined-only", path});
        // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // here and whatever was parsed is still returned.
        EXPECT_TRUE(r.finished && r.exitCode == 0);
        std::set<std::string> names;
        for (const QByteArray &line : r.out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // A defined symbol prints as address, type and name, for example "0000000000001a20 T
            // PDICreate", which puts the name at index 2. The empty piece after the last newline
            // has a single part and is skipped.
            if (parts.size() >= 3)
                names.insert(parts[2].toStdString());
        }
        return names;
    }

    static CLibWrapBase *lib;
};

CLibWrapBase *Devport3Plugin::lib = nullptr;

// FN(PDIClose) becomes Fn<PFN_PDIClose>("PDIClose"), so the pointer type and the looked-up name
// come from one word and cannot drift apart. Fn is a protected member, so the macro works only
// inside the fixture's tests.
#define FN(name) Fn<PFN_##name>(#name)

} // namespace

TEST_F(Devport3Plugin, ExportsExactlyItsNamesEachByItsPlainName)
{
    const std::set<std::string> want(std::begin(kExports), std::end(kExports));
    ASSERT_EQ(want.size(), std::size(kExports));  // no name twice in the table
    // Set equality catches extra names as well as missing ones. A C++ function exported with a
    // mangled name would also fail here, since its symbol differs from the plain name.
    EXPECT_EQ(Exported(lib->GetPath()), want);
    for (const char *name : kExports)
        EXPECT_NE(Fn<void (*)()>(name), nullptr) << name;
    // names the plug-in has shells for but does not offer
    for (const char *name : {"PDILIVE_GetStreamName", "PDILIVE_DoManualTrigger", "PDILIVE_SetP2PInfo",
                             "PDIFreeStrMemory", "PDIEXPORT_OpenStreamEx"})
        EXPECT_EQ(Fn<void (*)()>(name), nullptr) << name;
}

// The second plug-in is loaded into its own wrapper, so the shared one stays as it is. The total
// pins the size of the export list, and the names after it sample which ones belong.
TEST_F(Devport3Plugin, Devport1KeepsItsHundredNames)
{
    CLibWrapBase other;
    ASSERT_TRUE(other.Load(orvtest::binDir(), "Devport1", "pdi"));
    const std::set<std::string> names = Exported(other.GetPath());
    EXPECT_EQ(names.size(), 100u);
    for (const char *name : {"PDILIVE_RemoveAllChannel", "PDISETUP_Connect2", "PDISEARCH_GetThumbnail"})
        EXPECT_EQ(names.count(name), 1u) << name;
    // These three are in kExports, so they are what Devport3 offers and Devport1 must not.
    for (const char *name : {"PDILIVE_GetCameraConfig", "PDISEARCH_GetVAEvents", "PDILIVE_GetSystemLog"})
        EXPECT_EQ(names.count(name), 0u) << name;
}

TEST_F(Devport3Plugin, ThePoolRunsFromTheFirstObjectToTheLastClose)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts a thread of its own with the first thread";
#endif
    EXPECT_EQ(FN(PDIGetProtocolID)(), 4);
    // The baseline has to be taken while no object is open. An object left behind by an earlier
    // test in the same process could already have the workers running, and the later "greater than
    // idle" check would then fail.
    const int idle = ThreadCount();
    // Kinds 0 to 5 are created further down, so 6 is the first number past them. The refusal shows
    // as a zero handle.
    EXPECT_EQ(FN(PDICreate)(6), 0u);
    EXPECT_EQ(ThreadCount(), idle);  // an unknown kind starts nothing

    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    ASSERT_NE(live, 0u);
    const int running = ThreadCount();
    // Only growth is checked, which leaves the number of workers free to change.
    EXPECT_GT(running, idle);
    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    ASSERT_NE(search, 0u);
    EXPECT_EQ(ThreadCount(), running);  // started once
    // PDIClose takes the address of the handle because it also sets the caller's variable to 0.
    EXPECT_EQ(FN(PDIClose)(&live), 1);
    EXPECT_EQ(live, 0u);
    EXPECT_EQ(ThreadCount(), running);  // the search object still holds it
    EXPECT_EQ(FN(PDIClose)(&search), 1);
    EXPECT_TRUE(ThreadsBackTo(idle)) << ThreadCount();  // stopped with the last close

    // any kind starts it; every kind is made and closed
    for (unsigned int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        PDIHANDLE h = FN(PDICreate)(kind);
        ASSERT_NE(h, 0u);
        EXPECT_GT(ThreadCount(), idle);
        EXPECT_EQ(FN(PDIClose)(&h), 1);
        EXPECT_EQ(h, 0u);
        // Each round waits for the workers to be gone before the next begins. Otherwise threads
        // left from one kind could satisfy the growth check for the following kind.
        EXPECT_TRUE(ThreadsBackTo(idle)) << ThreadCount();
    }
    // A zero handle and a null pointer are both answered with 0, where a real close answers 1.
    PDIHANDLE none = 0;
    EXPECT_EQ(FN(PDIClose)(&none), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);
}

TEST_F(Devport3Plugin, ObjectsNotBuiltYetRefuseAndTheLiveObjectAnswersWithoutADvr)
{
    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    PDIHANDLE exportObject = FN(PDICreate)(PDI_TYPE_EXPORT);
    PDIHANDLE setup = FN(PDICreate)(PDI_TYPE_SETUP);
    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    // a text that is not XML connects nothing
    EXPECT_FALSE(FN(PDISEARCH_Connect)(search, QStringLiteral("<x")));
    EXPECT_FALSE(FN(PDIEXPORT_Start)(exportObject, QString()));
    EXPECT_FALSE(FN(PDISETUP_Connect2)(setup, QStringLiteral("127.0.0.1"), 1, QStringLiteral("u"), QString()));
    EXPECT_TRUE(FN(PDISETUP_OpenSetup)(setup, QString()));  // no setup window of its own: done
    // a handle of another family finds nothing
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(search));
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(live));
    // Both outputs start with values that a careless default would overwrite, true and "kept".
    // Finding them unchanged shows that a call returning 0 wrote nothing.
    bool flag = true;
    QString text = QStringLiteral("kept");
    EXPECT_EQ(FN(PDILIVE_GetCameraConfig)(live, 0, &flag, &text, 0), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, QStringLiteral("kept"));
    // Without a connection, and with no samples at all, the call still reports 1.
    EXPECT_EQ(FN(PDILIVE_SetMicData)(live, nullptr, 0), 1);
    // The list holds pointers because PDIClose writes through them. EXPECT lets the loop go on
    // after a failure, so one bad close does not leave the other objects open for later tests.
    for (PDIHANDLE *h : {&search, &exportObject, &setup, &live})
        EXPECT_EQ(FN(PDIClose)(h), 1);
}

namespace {

// Channel 0's video as the host's stream handler got it.
struct Received {
    // The user pointer is the Received object given to RegisterHandler. The callback can run while
    // the test thread is reading, so everything it changes is changed under the mutex.
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Received *>(user);
        // The header is read as a video header only after the type check, and the null check must
        // come before the cast result is used.
        if (data->mediaType != 1 || data->channel != 0 || !data->mediaHeader)
            return;
        const auto *video = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->frames;
        self->codec = video->codec;
        // The append copies the data, so nothing kept here points into the plug-in's buffer after
        // the callback returns. Joined in order of arrival, the pieces form the raw stream that
        // ffprobe reads later.
        self->bytes.append(reinterpret_cast<const char *>(data->data), data->dataLength);
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // Guards frames, codec and bytes together.
    std::mutex mutex;
    int frames = 0;
    int codec = 0;
    QByteArray bytes;
};

} // namespace

TEST_F(Devport3Plugin, TheHostsAdapterGetsLiveVideoFromTheDvr)
{
    pwttest::InstallTestMask();
    pwttest::PwtSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    ASSERT_TRUE(sim.start({"--video", h264, "--loops", "0", "--fps", "100"}));
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
    Received got;
    // The handler is in place before the connection is made, so the first frames are not missed. A
    // raw H.264 stream cannot be read without the parameter sets that come with them.
    live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Received::OnStream)), &got);
    ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                             QStringLiteral("secret"), QString(), 0, false, 0, QString()));
    // A true result from Connect is not taken as a finished login; the state is polled until it
    // says so.
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 15000));
    // the stream opened, then its channel chosen; the opened streams are
    // asked for again after every login
    ASSERT_TRUE(live.OpenStream(1, 0));
    live.SetChannel(0, 1, 0, 1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return got.Frames() >= 60; }, 20000));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ch0.h264"));
    {
        // Frames are still arriving while the file is written, and an append could move the
        // buffer. The lock is released at the end of the block, also when the assertion returns
        // early.
        std::lock_guard<std::mutex> lock(got.mutex);
        EXPECT_EQ(got.codec, 3);
        ASSERT_TRUE(orvtest::writeFile(file, got.bytes));
    }
    // The file has no container, so the format is named with -f. The output is plain key=value
    // lines, which the checks below search for the size given in the fixture's name.
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", "h264", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains("codec_name=h264")) << probe.out.toStdString();
    EXPECT_TRUE(probe.out.contains("width=640")) << probe.out.toStdString();
    EXPECT_TRUE(probe.out.contains("height=360")) << probe.out.toStdString();

    // after a disconnect, connecting again brings the frames back
    live.Disconnect();
    EXPECT_FALSE(live.IsConnected());
    // The counter is never reset, so the wait after reconnecting is measured from here: with 75
    // frames so far it ends at 105.
    const int before = got.Frames();
    ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                             QStringLiteral("secret"), QString(), 0, false, 0, QString()));
    // OpenStream, SetChannel and RegisterHandler are not repeated after the second Connect. New
    // frames therefore show that the opened stream and the handler outlive a disconnect.
    ASSERT_TRUE(orvtest::waitUntil([&] { return got.Frames() >= before + 30; }, 20000));
    // The adapter holds the address of got, a local variable, so the handler is removed before the
    // test ends.
    live.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    live.CloseAndUnload();
}

namespace {

// The search object's stops as the host's notify handler got them.
struct Stops {
    // Other notifications arrive through the same handler and are ignored. A lone counter needs no
    // mutex, so it is atomic.
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        if (msg->code == 5)
            ++static_cast<Stops *>(user)->count;
    }
    std::atomic<int> count{0};
};

} // namespace

TEST_F(Devport3Plugin, TheHostsSearchAdapterPlaysRecordedVideo)
{
    pwttest::InstallTestMask();
    pwttest::PwtSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    ASSERT_TRUE(sim.start({"--search", "--video", h264, "--play-kind", "2", "--play-fps", "100"}));
    CPDISearchAdapter search;
    ASSERT_TRUE(search.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
    Received got;
    Stops stops;
    search.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Received::OnStream)), &got);
    search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Stops::OnNotify)), &stops);
    // the search session speaks on the stream port
    ASSERT_TRUE(search.Connect(QStringLiteral("127.0.0.1"), 1, sim.port(), 2, QStringLiteral("admin"),
                               QStringLiteral("secret"), QString(), 0, false, 0));
    ASSERT_TRUE(orvtest::waitUntil([&] { return search.IsConnected(); }, 15000));
    const QDateTime from(QDate(2018, 8, 21), QTime(15, 0, 0));
    ASSERT_TRUE(search.OpenStream(1, 0, from));
    // Seek and OpenStream get the same moment, and the play request checked below must carry it.
    search.Seek(from, false);
    search.PlayForward(2, false);
    ASSERT_TRUE(orvtest::waitUntil([&] { return got.Frames() >= 30; }, 20000));
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        EXPECT_EQ(got.codec, 3);
    }
    // value(0) gives an empty array when no such message was received, so the size check fails
    // cleanly instead of an index running out of range.
    const QByteArray play = sim.received(5, 14).value(0);
    // The six bytes compared next start at offset 24, so the message needs at least 24 + 6 = 30.
    ASSERT_GE(play.size(), 30);
    // The bytes are the requested time, one per field: 0x12 is 18 for 2018, then 8 for the month,
    // 0x15 is day 21, 0x0f is hour 15, and minutes and seconds are zero.
    EXPECT_EQ(play.mid(24, 6), QByteArray::fromHex("1208150f0000"));
    search.StopPlayback(from, true);
    // The count must be exactly one, so a stop already reported before StopPlayback would keep
    // this from passing once the requested one arrives.
    ASSERT_TRUE(orvtest::waitUntil([&] { return stops.count.load() == 1; }, 10000));
    // The stop is checked on the simulator's side as well; the pattern accepts any connection
    // number.
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^CTRL conn=\\d+ cmd=10 ")));
    search.Disconnect();
    EXPECT_FALSE(search.IsConnected());
    // Both handlers were given addresses of locals in this test, so both are removed before the
    // plug-in is unloaded.
    search.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    search.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    search.CloseAndUnload();
}

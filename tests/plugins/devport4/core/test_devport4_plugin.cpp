// Devport4.pdi as the host sees it: loaded by absolute path through the
// binding layer, the names it exports and nothing else, its objects of
// every kind, the framework's decoder, and the search, export and setup
// objects that refuse whatever they are given.

#include <devport4/core/devport4objects.h>
#include <dizezaruda/dizezaruda_codec.h>
#include <pdi/libwrapbase.h>
#include <pdi/pdiexports.h>
#include <pdiplugin/pdiinstances.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

using namespace devport4;

namespace {

// The complete list of exported names, compared with the library's symbol table in both
// directions. A new or dropped export has to be entered here too.
const char *const kExports[] = {
    "PDICreate", "PDIClose", "PDIGetProtocolID",
    "PDILIVE_Connect", "PDILIVE_Disconnect", "PDILIVE_IsConnected", "PDILIVE_OpenStream", "PDILIVE_CloseStream",
    "PDILIVE_CloseStreamAll", "PDILIVE_IsStreamOpened", "PDILIVE_GetChannelStatus", "PDILIVE_SetStreamType",
    "PDILIVE_SetViewLayout", "PDILIVE_DoPTZAction", "PDILIVE_DoPTZActions", "PDILIVE_SetPTZAction",
    "PDILIVE_DoManualTrigger", "PDILIVE_ToggleRelay", "PDILIVE_ToggleManualRecording", "PDILIVE_RegisterHandler",
    "PDILIVE_UnregisterHandler", "PDILIVE_UnregisterAllHandlers",
    "PDISEARCH_Connect", "PDISEARCH_IsConnected", "PDISEARCH_OpenStream", "PDISEARCH_IsStreamOpened",
    "PDISEARCH_Disconnect", "PDISEARCH_CloseStream", "PDISEARCH_CloseStreamAll", "PDISEARCH_DoPlayback",
    "PDISEARCH_RegisterHandler", "PDISEARCH_UnregisterHandler", "PDISEARCH_UnregisterAllHandlers",
    "PDISEARCH_GetEventCount", "PDISEARCH_GetEvents", "PDISEARCH_GetPosEventCount", "PDISEARCH_GetPosEvents",
    "PDISEARCH_QueryEvents", "PDISEARCH_SelectOverlappedSection", "PDISEARCH_GetThumbnail",
    "PDISEARCH_GetOverlappedInfo", "PDISEARCH_GetRecordStatus", "PDISEARCH_QueryEventCount",
    "PDISEARCH_CalcExportDataSize",
    "PDIEXPORT_Connect", "PDIEXPORT_IsConnected", "PDIEXPORT_IsStarted", "PDIEXPORT_IsStreamOpened",
    "PDIEXPORT_OpenStream", "PDIEXPORT_Start", "PDIEXPORT_Disconnect", "PDIEXPORT_CloseStream",
    "PDIEXPORT_CloseStreamAll", "PDIEXPORT_Stop", "PDIEXPORT_RegisterHandler", "PDIEXPORT_UnregisterHandler",
    "PDIEXPORT_UnregisterAllHandlers", "PDIEXPORT_CalcDataSize",
    "PDISETUP_Connect", "PDISETUP_Connect2", "PDISETUP_IsConnected", "PDISETUP_OpenSetup", "PDISETUP_ShowSetup",
    "PDISETUP_UpgradeFirmware", "PDISETUP_UpgradeFirmware2", "PDISETUP_Disconnect", "PDISETUP_RegisterHandler",
    "PDISETUP_UnregisterHandler", "PDISETUP_UnregisterAllHandlers",
    "PDIDECODER_AddCallbackFunction", "PDIDECODER_Decode", "PDIDECODER_EnableFilter", "PDIDECODER_GetCSPType",
    "PDIDECODER_GetDecoderInterface", "PDIDECODER_GetFIsheyePositionFromPoint", "PDIDECODER_GetImage",
    "PDIDECODER_IsEnabledHW", "PDIDECODER_Process", "PDIDECODER_SetCSPType", "PDIDECODER_SetFisheyeControl",
    "PDIDECODER_SetVideoFilterOption", "PDIDECODER_UpdateCallbackFunction", "PDIDECODER_EnableHW",
    "PDIDECODER_RemoveCallbackFunction", "PDIDECODER_RemoveCallbackFunctionAll",
};

// Loads the library once for all tests of the suite. Each test makes its own objects and closes
// them, so the tests share no handles.
class Devport4Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lib = new CLibWrapBase;
        ASSERT_TRUE(lib->Load(orvtest::binDir(), "Devport4", "pdi"));
    }
    static void TearDownTestSuite()
    {
        delete lib;
        lib = nullptr;
    }
    template <typename F>
    static F Fn(const char *name)
    {
        // Resolve wants a number beside the name. It is made from the name's hash, and the mask
        // clears the sign bit so that it is never negative: 0x80000005 becomes 5.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }
    // Lists the dynamic symbols that the library defines itself. nm prints address, type and name,
    // so the name is the third part, and shorter lines such as the empty last one are skipped.
    static std::set<std::string> Exported(const QString &path)
    {
        const auto r = orvtest::runProcess("nm", {"-D", "--defined-only", path});
        // An ASSERT can't stand here, as it returns without a value and this function has to
        // return a set.
        EXPECT_TRUE(r.finished && r.exitCode == 0);
        std::set<std::string> names;
        for (const QByteArray &line : r.out.split('\n')) {
            // Runs of blanks are folded into one first, or the split would yield empty parts and
            // shift the name.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 3)
                names.insert(parts[2].toStdString());
        }
        return names;
    }

    static CLibWrapBase *lib;
};

CLibWrapBase *Devport4Plugin::lib = nullptr;

// Builds the function type and the symbol name from one word: FN(PDIClose) becomes
// Fn<PFN_PDIClose>("PDIClose"), so the two can't drift apart. Fn is a protected member, so this
// works just in tests of the fixture.
#define FN(name) Fn<PFN_##name>(#name)

// Atomic, as a handler might be called from a thread other than the test's.
std::atomic<int> g_notified{0};
std::atomic<int> g_streamed{0};
void CountNotify(PDIHANDLE, _PDINOTIFYMSG *, void *) { ++g_notified; }
void CountStream(PDIHANDLE, _PDISTREAMDATA *, void *) { ++g_streamed; }

} // namespace

// Checks the table against the file on disk and then against the loaded library, where every name
// must resolve to an address.
TEST_F(Devport4Plugin, ExportsExactlyItsNamesAndNoEncoderNorCppSymbols)
{
    const std::set<std::string> want(std::begin(kExports), std::end(kExports));
    ASSERT_EQ(want.size(), std::size(kExports));  // no name twice in the table
    // Comparing whole sets catches a missing name as well as an extra one, such as a C++ symbol
    // that slipped out.
    EXPECT_EQ(Exported(lib->GetPath()), want);
    for (const char *name : kExports)
        EXPECT_NE(Fn<void (*)()>(name), nullptr) << name;
    // Names that the plug-in leaves out must resolve to null, which is how a caller can tell that
    // they are not there.
    for (const char *name : {"PDIENCODER_OpenAudio", "PDIENCODER_EncodeAudio", "PDILIVE_SetChannel",
                             "PDILIVE_GetStreamName", "PDIFreeStrMemory", "PDISEARCH_GetVAEvents"})
        EXPECT_EQ(Fn<void (*)()>(name), nullptr) << name;
    EXPECT_EQ(FN(PDIGetProtocolID)(), 4);
    // The PTZ library goes unused, so it is not loaded with the plug-in.
    const auto deps = orvtest::runProcess("readelf", {"-d", lib->GetPath()});
    ASSERT_TRUE(deps.finished && deps.exitCode == 0);
    EXPECT_TRUE(deps.out.contains("(NEEDED)"));
    EXPECT_FALSE(deps.out.contains("REDAvo")) << deps.out.toStdString();
}

// PDIClose takes the address of the handle, sets it to 0 and returns 1, so a closed handle can't
// be used again by mistake.
TEST_F(Devport4Plugin, EveryKindUpToSetupIsMadeAndClosedTheEncoderIsNot)
{
    for (unsigned int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        PDIHANDLE h = FN(PDICreate)(kind);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(FN(PDIClose)(&h), 1);
        EXPECT_EQ(h, 0u);
    }
    // A refused kind yields handle 0, so there is nothing to close afterwards.
    for (unsigned int kind : {5u, 6u, 0xffffffffu})
        EXPECT_EQ(FN(PDICreate)(kind), 0u) << kind;
    // Closing handle 0 or a null pointer is allowed and returns 0.
    PDIHANDLE none = 0;
    EXPECT_EQ(FN(PDIClose)(&none), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);
}

// The instance table over Devport4's factory, in process: an encoder
// request makes and counts nothing, and closing a decoder deletes it.
TEST(Devport4Instances, TheEncoderKindIsNotCountedAndTheDecoderIsDeletedOnClose)
{
    CPDIInstances instances(&CreateDevport4Object, nullptr, nullptr, CPDIInstances::Steps::AroundAll);
    EXPECT_EQ(instances.Create(PDI_TYPE_ENCODER), 0u);
    // Both forms are accepted, an empty table or an entry of 0. The empty check has to come first,
    // because at() throws for a missing key.
    EXPECT_TRUE(instances.Counts().empty() || instances.Counts().at(PDI_TYPE_ENCODER) == 0);
    PDIHANDLE decoder = instances.Create(PDI_TYPE_DECODER);
    ASSERT_NE(decoder, 0u);
    EXPECT_EQ(instances.Counts().at(PDI_TYPE_DECODER), 1);
    // A weak pointer watches the object without keeping it alive. A shared one would hold it past
    // Close and hide whether the table had let go of the last reference.
    std::weak_ptr<CPDIObjectBase> watched = instances.Find(decoder);
    // The object has to be alive at this point, or its expiry after Close would show nothing.
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(instances.Close(&decoder), 1);
    EXPECT_EQ(decoder, 0u);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(instances.Counts()[PDI_TYPE_DECODER], 0);
}

// Encodes a small picture in memory, decodes it through the exported functions and reads the size
// back from the result.
TEST_F(Devport4Plugin, TheDecoderDecodesAJpegPictureUntilItIsClosed)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));

    PDIHANDLE dec = FN(PDICreate)(PDI_TYPE_DECODER);
    ASSERT_NE(dec, 0u);
    FN(PDIDECODER_SetCSPType)(dec, 4);
    EXPECT_EQ(FN(PDIDECODER_GetCSPType)(dec), 4);
    _PDIDATAVIDEO video;
    video.codec = 1;
    video.width = 160;
    video.height = 120;
    video.frameType = 1;
    _PDISTREAMDATA data;
    data.streamId = 1;
    data.mediaType = 1;
    // Points into jpeg without copying, so the array must stay unchanged until the last Decode
    // call below.
    data.data = reinterpret_cast<unsigned char *>(jpeg.data());
    data.dataLength = jpeg.size();
    data.mediaHeader = &video;
    _PDIDECODEDATA out;
    ASSERT_TRUE(FN(PDIDECODER_Decode)(dec, &data, &out));
    DZ_PICTURE_DESC desc;
    // The picture description starts 8 bytes into the output record. Copying it with memcpy avoids
    // reading the record through a pointer of another type.
    std::memcpy(&desc, reinterpret_cast<char *>(&out) + 8, sizeof desc);
    EXPECT_EQ(desc.width, 160);
    EXPECT_EQ(desc.height, 120);
    EXPECT_EQ(FN(PDIClose)(&dec), 1);
    _PDIDECODEDATA after;
    // The close has set dec to 0, so this call goes in without a valid handle and has to be
    // refused, not crash.
    EXPECT_FALSE(FN(PDIDECODER_Decode)(dec, &data, &after));
}

// Search, export and setup connect to nothing whatever they get, and a
// playback request on the search object sends nothing to its handlers.
TEST_F(Devport4Plugin, SearchExportAndSetupRefuseEverythingAndSendNothing)
{
    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    PDIHANDLE exp = FN(PDICreate)(PDI_TYPE_EXPORT);
    PDIHANDLE setup = FN(PDICreate)(PDI_TYPE_SETUP);
    ASSERT_TRUE(search && exp && setup);
    // From an empty string over unrelated XML and plain rubbish to a plausible connection text, so
    // the refusal is shown not to depend on whether the text can be read.
    const QString texts[] = {QString(), QStringLiteral("<x/>"), QStringLiteral("not xml at all <<<"),
                             QStringLiteral("<?xml version=\"1.0\"?><CPDIConnectParam><Address>127.0.0.1</Address>"
                                            "<Port>554</Port></CPDIConnectParam>")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(FN(PDISEARCH_Connect)(search, text));
        EXPECT_FALSE(FN(PDIEXPORT_Connect)(exp, text));
        EXPECT_FALSE(FN(PDISETUP_Connect)(setup, text));
        EXPECT_FALSE(FN(PDISEARCH_OpenStream)(search, text));
        EXPECT_FALSE(FN(PDIEXPORT_Start)(exp, text));
        EXPECT_FALSE(FN(PDISETUP_OpenSetup)(setup, text));
    }
    // Registered before the playback requests, so anything sent in answer would be counted.
    FN(PDISEARCH_RegisterHandler)(search, PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(CountNotify)), nullptr);
    FN(PDISEARCH_RegisterHandler)(search, PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(CountStream)), nullptr);
    FN(PDISEARCH_DoPlayback)(search, QStringLiteral("<CPDIPlaybackParam><Command>1</Command></CPDIPlaybackParam>"));
    FN(PDISEARCH_DoPlayback)(search, QString());

    // Marker values for the output arguments: a refused call must leave them alone, which is
    // checked once all the calls are done.
    QString reply = QStringLiteral("kept");
    int count = 7;
    EXPECT_FALSE(FN(PDISEARCH_IsConnected)(search));
    EXPECT_FALSE(FN(PDISEARCH_IsStreamOpened)(search, QString()));
    EXPECT_EQ(FN(PDISEARCH_GetRecordStatus)(search, QString(), &reply), 0);
    EXPECT_EQ(FN(PDISEARCH_GetOverlappedInfo)(search, QString(), &reply), 0);
    EXPECT_EQ(FN(PDISEARCH_QueryEventCount)(search, QString()), 0);
    EXPECT_FALSE(FN(PDISEARCH_QueryEvents)(search, QString(), &reply));
    EXPECT_FALSE(FN(PDISEARCH_GetEventCount)(search, QString(), &count));
    EXPECT_FALSE(FN(PDISEARCH_GetEvents)(search, QString(), &reply));
    EXPECT_FALSE(FN(PDISEARCH_GetPosEventCount)(search, QString(), &count));
    EXPECT_FALSE(FN(PDISEARCH_GetPosEvents)(search, QString(), &reply));
    EXPECT_FALSE(FN(PDISEARCH_SelectOverlappedSection)(search, QString()));
    EXPECT_FALSE(FN(PDISEARCH_GetThumbnail)(search, 0, QDateTime::currentDateTime(), 0, 0, 0));
    EXPECT_EQ(FN(PDISEARCH_CalcExportDataSize)(search, QString()), 0);
    EXPECT_FALSE(FN(PDIEXPORT_IsConnected)(exp));
    EXPECT_FALSE(FN(PDIEXPORT_IsStarted)(exp));
    EXPECT_FALSE(FN(PDIEXPORT_OpenStream)(exp, QString()));
    EXPECT_FALSE(FN(PDIEXPORT_IsStreamOpened)(exp, QString()));
    EXPECT_EQ(FN(PDIEXPORT_CalcDataSize)(exp, QString()), 0);
    EXPECT_FALSE(FN(PDISETUP_IsConnected)(setup));
    EXPECT_FALSE(FN(PDISETUP_ShowSetup)(setup));
    // A complete address, port and user are refused as well, so it is not missing input that makes
    // the setup object say no.
    EXPECT_FALSE(FN(PDISETUP_Connect2)(setup, QStringLiteral("127.0.0.1"), 80, QStringLiteral("u"), QString()));
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware)(setup));
    QString path = QStringLiteral("/tmp/firmware.bin");
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware2)(setup, nullptr, 0, &path));
    // Looked at after the last call, so one check covers every function that was given reply or
    // count.
    EXPECT_EQ(reply, QStringLiteral("kept"));
    EXPECT_EQ(count, 7);
    // The counters belong to the whole process. They can be compared with 0 because no other test
    // registers these two handlers.
    EXPECT_EQ(g_notified.load(), 0);
    EXPECT_EQ(g_streamed.load(), 0);
    // Goes through pointers to the handles, as PDIClose needs their addresses to reset them.
    for (PDIHANDLE *h : {&search, &exp, &setup})
        EXPECT_EQ(FN(PDIClose)(h), 1);
}

// The live object answers without a camera: PTZ and triggers move
// nothing and report 0.
TEST_F(Devport4Plugin, TheLiveObjectsPtzAndTriggerReportZero)
{
    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    ASSERT_NE(live, 0u);
    _PDIPTZPANTILT pan;
    pan.direction = 1;
    // Set to 9 beforehand, so that the 0 found afterwards must have been written by the plug-in
    // and was not there from the start.
    pan.result = 9;
    EXPECT_EQ(FN(PDILIVE_DoPTZAction)(live, reinterpret_cast<_PDIPTZBASE *>(&pan)), 0);
    EXPECT_EQ(pan.result, 0);
    _PDIPTZPRESET preset;
    preset.action = 2;
    preset.result = 9;
    // The second PTZ function gets another record type through the same base pointer and has to
    // clear its result field too.
    EXPECT_EQ(FN(PDILIVE_SetPTZAction)(live, reinterpret_cast<_PDIPTZBASE *>(&preset)), 0);
    EXPECT_EQ(preset.result, 0);
    FN(PDILIVE_ToggleRelay)(live, QStringLiteral("<x/>"));  // does nothing
    // Nothing has been connected, so the object must report that it is not.
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(live));
    EXPECT_EQ(FN(PDIClose)(&live), 1);
}

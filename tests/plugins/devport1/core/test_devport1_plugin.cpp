// Devport1.pdi as the host sees it: loaded through the binding layer by
// absolute path, every export found by its plain name, objects of all six
// kinds created and closed, stale and foreign handles refused, and real
// decoding through the decoder exports.

#include <common/serialization.h>
#include <dizezaruda/dizezaruda_codec.h>
#include <dz_fixtures.h>
#include <pdi/libwrapbase.h>
#include <pdi/pdiexports.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <set>
#include <cstring>
#include <thread>
#include <vector>

using dztest::Ffmpeg;
using dztest::MaxDifference;
using dztest::ScratchFile;

namespace {

// Every export of Devport1, by family.
const char *const kExports[] = {
    "PDICreate", "PDIClose", "PDIGetProtocolID",
    // live
    "PDILIVE_Connect", "PDILIVE_Disconnect", "PDILIVE_IsConnected", "PDILIVE_OpenStream",
    "PDILIVE_CloseStream", "PDILIVE_CloseStreamAll", "PDILIVE_IsStreamOpened",
    "PDILIVE_DoPTZAction", "PDILIVE_DoPTZActions", "PDILIVE_SetPTZAction", "PDILIVE_ToggleRelay",
    "PDILIVE_GetChannelStatus", "PDILIVE_ToggleManualRecording", "PDILIVE_DoManualTrigger",
    "PDILIVE_RegisterHandler", "PDILIVE_UnregisterHandler", "PDILIVE_UnregisterAllHandlers",
    "PDILIVE_EnableAudioTwoWay", "PDILIVE_SetMicData", "PDILIVE_SetEventChannel",
    "PDILIVE_SetStreamType", "PDILIVE_SetViewLayout", "PDILIVE_Pause", "PDILIVE_Resume",
    "PDILIVE_SetChannel", "PDILIVE_RemoveChannel", "PDILIVE_RemoveAllChannel",
    // search
    "PDISEARCH_Connect", "PDISEARCH_Disconnect", "PDISEARCH_IsConnected", "PDISEARCH_OpenStream",
    "PDISEARCH_CloseStream", "PDISEARCH_CloseStreamAll", "PDISEARCH_IsStreamOpened",
    "PDISEARCH_GetRecordStatus", "PDISEARCH_DoPlayback", "PDISEARCH_GetOverlappedInfo",
    "PDISEARCH_SelectOverlappedSection", "PDISEARCH_QueryEventCount", "PDISEARCH_QueryEvents",
    "PDISEARCH_CalcExportDataSize", "PDISEARCH_GetEventCount", "PDISEARCH_GetEvents",
    "PDISEARCH_GetPosEventCount", "PDISEARCH_GetPosEvents", "PDISEARCH_GetThumbnail",
    "PDISEARCH_RegisterHandler", "PDISEARCH_UnregisterHandler", "PDISEARCH_UnregisterAllHandlers",
    // export
    "PDIEXPORT_Connect", "PDIEXPORT_Disconnect", "PDIEXPORT_IsConnected", "PDIEXPORT_OpenStream",
    "PDIEXPORT_CloseStream", "PDIEXPORT_CloseStreamAll", "PDIEXPORT_IsStreamOpened",
    "PDIEXPORT_Start", "PDIEXPORT_Stop", "PDIEXPORT_IsStarted", "PDIEXPORT_CalcDataSize",
    "PDIEXPORT_RegisterHandler", "PDIEXPORT_UnregisterHandler", "PDIEXPORT_UnregisterAllHandlers",
    // setup
    "PDISETUP_Connect", "PDISETUP_Disconnect", "PDISETUP_IsConnected", "PDISETUP_ShowSetup",
    "PDISETUP_OpenSetup", "PDISETUP_UpgradeFirmware2", "PDISETUP_Connect2",
    "PDISETUP_UpgradeFirmware", "PDISETUP_RegisterHandler", "PDISETUP_UnregisterHandler",
    "PDISETUP_UnregisterAllHandlers",
    // decoder
    "PDIDECODER_SetCSPType", "PDIDECODER_GetCSPType", "PDIDECODER_EnableFilter",
    "PDIDECODER_SetVideoFilterOption", "PDIDECODER_Decode", "PDIDECODER_Process",
    "PDIDECODER_GetDecoderInterface", "PDIDECODER_AddCallbackFunction",
    "PDIDECODER_UpdateCallbackFunction", "PDIDECODER_RemoveCallbackFunction",
    "PDIDECODER_RemoveCallbackFunctionAll", "PDIDECODER_SetFisheyeControl",
    "PDIDECODER_GetFIsheyePositionFromPoint", "PDIDECODER_EnableHW", "PDIDECODER_IsEnabledHW",
    "PDIDECODER_GetImage",
    // encoder
    "PDIENCODER_OpenAudio", "PDIENCODER_GetAudioType", "PDIENCODER_EncodeAudio",
    "PDIENCODER_CloseAudio", "PDIENCODER_IsOpenedAudio", "PDIENCODER_GetAudioBitRate",
    "PDIENCODER_GetAudioSampleRate"};

// Holds one loaded library for the whole suite. The tests share it but create and close their own
// handles, so they do not depend on each other's objects.
class Plugin : public ::testing::Test {
protected:
    // Runs once before the first test. The directory, base name and extension are passed
    // separately, and the binding layer makes the path from them.
    static void SetUpTestSuite()
    {
        lib = new CLibWrapBase;
        ASSERT_TRUE(lib->Load(orvtest::binDir(), "Devport1", "pdi"));
    }
    // Resets the pointer as well, so nothing can reach the deleted wrapper through it.
    static void TearDownTestSuite()
    {
        delete lib;
        lib = nullptr;
    }

    // Looks up one export and casts it to F. The cast is not checked, so F must match the export's
    // real signature; the FN macro below takes care of that pairing.
    template <typename F>
    static F Fn(const char *name)
    {
        // The cache id only has to be distinct per name.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }

    // Static because the suite-level set-up and tear-down are static functions and run without a
    // test object.
    static CLibWrapBase *lib;
};

CLibWrapBase *Plugin::lib = nullptr;

// Derives the function type and the export name from one word, so the two cannot drift apart:
// FN(PDIClose) becomes Fn<PFN_PDIClose>("PDIClose").
#define FN(name) Fn<PFN_##name>(#name)

} // namespace

// Resolves the full list and also requires a separate address for each name, so two exports bound
// to one function by mistake would be noticed.
TEST_F(Plugin, every_export_resolves_by_its_plain_name)
{
    std::set<void *> seen;
    for (const char *name : kExports) {
        void *p = reinterpret_cast<void *>(Fn<void (*)()>(name));
        EXPECT_NE(p, nullptr) << name;
        // insert reports false when the address is already in the set, which points at the second
        // name of the pair.
        EXPECT_TRUE(seen.insert(p).second) << name << " shares an address";
    }
    // The families add up as 3 + 27 + 22 + 14 + 11 + 16 + 7 = 100. Adding or removing an export
    // means changing this number and its breakdown, or the test does not compile.
    static_assert(std::size(kExports) == 100, "3 base, 27 live, 22 search, 14 export, 11 setup, 16 decoder, 7 encoder");
    EXPECT_EQ(seen.size(), std::size(kExports));
}

// The reverse of the test above: that one finds missing names, this one finds extra symbols that
// leak from the library's dynamic table.
TEST_F(Plugin, only_the_interface_names_are_exported)
{
    const auto r = orvtest::runProcess("nm", {"-D", "--defined-only", lib->GetPath()});
    ASSERT_TRUE(r.finished && r.exitCode == 0);
    std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    for (const QByteArray &line : r.out.split('\n')) {
        // A line of nm output for a defined symbol is address, type and name. simplified() folds
        // runs of blanks so that the name is always the third part.
        const QList<QByteArray> parts = line.simplified().split(' ');
        // Skips lines without a symbol, such as the empty piece that split leaves after the last
        // newline.
        if (parts.size() < 3)
            continue;
        const std::string name = parts[2].toStdString();
        EXPECT_TRUE(expected.count(name)) << "unexpected export " << name;
    }
}

// The valid kinds are 0 to 5, and 6 is the first value past them, for which creation returns the
// null handle 0.
TEST_F(Plugin, all_six_kinds_are_created_and_closed)
{
    EXPECT_EQ(FN(PDIGetProtocolID)(), 4);
    std::vector<PDIHANDLE> handles;
    for (unsigned int kind = 0; kind <= 5; ++kind) {
        const PDIHANDLE h = FN(PDICreate)(kind);
        EXPECT_NE(h, 0u) << kind;
        handles.push_back(h);
    }
    // A set drops duplicates, so a size of six proves that the objects, all still open, have
    // different handles.
    EXPECT_EQ(std::set<PDIHANDLE>(handles.begin(), handles.end()).size(), 6u);
    EXPECT_EQ(FN(PDICreate)(6), 0u);
    // Iterates by reference because PDIClose writes 0 through the pointer, and the check after it
    // reads that same variable.
    for (PDIHANDLE &h : handles) {
        EXPECT_EQ(FN(PDIClose)(&h), 1);
        EXPECT_EQ(h, 0u);
    }
    PDIHANDLE zero = 0;
    // Closing a zero handle or passing no pointer is answered with 0, where a real close returns
    // 1.
    EXPECT_EQ(FN(PDIClose)(&zero), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);
}

// A handle must be refused when it names an object of another kind, no object, or one already
// closed. Each export then gives its own neutral result, such as false, 0, -1 or null.
TEST_F(Plugin, stale_and_foreign_handles_are_refused)
{
    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    PDIHANDLE dec = FN(PDICreate)(PDI_TYPE_DECODER);
    PDIHANDLE enc = FN(PDICreate)(PDI_TYPE_ENCODER);
    ASSERT_TRUE(live && dec && enc);

    EXPECT_TRUE(FN(PDILIVE_SetStreamType)(live, 1));
    EXPECT_FALSE(FN(PDILIVE_SetStreamType)(dec, 1)) << "a decoder is not a live object";
    // A new decoder reports 4. The live handle on the next line gets 0, which is how a refusal can
    // be told from the default.
    EXPECT_EQ(FN(PDIDECODER_GetCSPType)(dec), 4);
    EXPECT_EQ(FN(PDIDECODER_GetCSPType)(live), 0);
    EXPECT_EQ(FN(PDIENCODER_GetAudioType)(dec), -1);
    EXPECT_NE(FN(PDIDECODER_GetDecoderInterface)(dec), nullptr);
    EXPECT_EQ(FN(PDIDECODER_GetDecoderInterface)(live), nullptr);
    EXPECT_EQ(FN(PDIDECODER_GetDecoderInterface)(0), nullptr);

    // Registry exports on objects without a registry, on null and unknown
    // handles, and the kinds each family ignores: nothing happens.
    auto notify = [](PDIHANDLE, _PDINOTIFYMSG *, void *) {};
    // These calls return nothing to compare, so the check is that they come back without harm for
    // two objects of other kinds, a null handle and a number no call returned here.
    for (PDIHANDLE h : {dec, enc, PDIHANDLE(0), PDIHANDLE(987654)}) {
        FN(PDILIVE_RegisterHandler)(h, 0, PDIHandlerPtr(PDINotifyHandler(notify)), nullptr);
        FN(PDISETUP_UnregisterAllHandlers)(h, 0);
    }
    FN(PDILIVE_RegisterHandler)(live, 2, PDIHandlerPtr(PDINotifyHandler(notify)), nullptr);
    FN(PDILIVE_UnregisterAllHandlers)(live, 0);

    // PTZ records: an unknown kind stores and returns 0.
    _PDIPTZBASE ptz;
    ptz.ptzKind = 5;
    // 77 is a marker: the call must overwrite it with 0, which shows that the result is stored in
    // the record as well as returned.
    ptz.result = 77;
    EXPECT_EQ(FN(PDILIVE_DoPTZAction)(live, &ptz), 0);
    EXPECT_EQ(ptz.result, 0);
    _PDIPTZPANTILT pan;
    pan.result = 77;
    // This record is a real pan and tilt request, but the live object has no connection, so the
    // result is 0 here too.
    EXPECT_EQ(FN(PDILIVE_DoPTZAction)(live, reinterpret_cast<_PDIPTZBASE *>(&pan)), 0);
    EXPECT_EQ(pan.result, 0);

    // PDIClose clears the variable it is given, so the old value has to be copied first to test it
    // afterwards.
    PDIHANDLE stale = live;
    ASSERT_EQ(FN(PDIClose)(&live), 1);
    EXPECT_FALSE(FN(PDILIVE_SetStreamType)(stale, 1));
    EXPECT_FALSE(FN(PDILIVE_IsConnected)(stale));
    EXPECT_EQ(FN(PDILIVE_DoPTZAction)(stale, &ptz), 0);
    EXPECT_EQ(FN(PDIClose)(&stale), 0);
    EXPECT_NE(stale, 0u) << "a refused close leaves the handle";
    // Created right after the close, when reusing the old number would be most likely. If it were
    // reused, a host still holding the stale handle would act on the new object.
    PDIHANDLE fresh = FN(PDICreate)(PDI_TYPE_LIVE);
    EXPECT_NE(fresh, stale) << "a closed handle never names a newer object";
    FN(PDIClose)(&fresh);
    FN(PDIClose)(&dec);
    FN(PDIClose)(&enc);
}

// Calls session exports where no connection can succeed. They must return failure values promptly
// and leave their outputs alone, and the objects must still close normally.
TEST_F(Plugin, session_objects_without_a_device_fail_cleanly)
{
    PDIHANDLE live = FN(PDICreate)(PDI_TYPE_LIVE);
    PDIHANDLE search = FN(PDICreate)(PDI_TYPE_SEARCH);
    PDIHANDLE exp = FN(PDICreate)(PDI_TYPE_EXPORT);
    PDIHANDLE setup = FN(PDICreate)(PDI_TYPE_SETUP);
    // Nothing listens on the port: the connection is refused at once.
    const QString xml = QStringLiteral("<ConnectionInfo><Address>127.0.0.1</Address><Port>%1</Port></ConnectionInfo>")
                            .arg(orvtest::freeTcpPort());
    EXPECT_FALSE(FN(PDISEARCH_Connect)(search, xml));
    EXPECT_FALSE(FN(PDISEARCH_IsConnected)(search));
    // Starts at -1 so that a failed query which still wrote a count, even 0, would show up below.
    int count = -1;
    EXPECT_FALSE(FN(PDISEARCH_GetEventCount)(search, xml, &count));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(FN(PDISEARCH_CalcExportDataSize)(search, xml), 0);
    EXPECT_FALSE(FN(PDIEXPORT_Connect)(exp, xml));
    EXPECT_FALSE(FN(PDIEXPORT_Start)(exp, xml));
    // A setup object answers true here and also accepts the address of a closed port in Connect.
    // Its results say nothing about whether a device can be reached, unlike those of search and
    // export.
    EXPECT_TRUE(FN(PDISETUP_IsConnected)(setup)) << "before any Connect";
    EXPECT_TRUE(FN(PDISETUP_Connect)(setup, xml));
    EXPECT_FALSE(FN(PDISETUP_ShowSetup)(setup));
    // Names a file in a folder that does not exist. The second name below has no folder part at
    // all, and both must be refused.
    QString missing = orvtest::scratchDir() + "/no/fw.bin";
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware2)(setup, nullptr, 0, &missing));
    QString noFolder = "fw.bin";
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware2)(setup, nullptr, 0, &noFolder));
    EXPECT_TRUE(FN(PDISETUP_OpenSetup)(0, xml)) << "needs no handle";
    // Search, export and setup objects all carry a registry.
    auto notify = [](PDIHANDLE, _PDINOTIFYMSG *, void *) {};
    // One family's registry exports are used on all four kinds on purpose: the registration goes
    // by the handle's object, not by the prefix of the export.
    for (PDIHANDLE h : {live, search, exp, setup}) {
        FN(PDIEXPORT_RegisterHandler)(h, 0, PDIHandlerPtr(PDINotifyHandler(notify)), nullptr);
        FN(PDIEXPORT_UnregisterHandler)(h, 0, PDIHandlerPtr(PDINotifyHandler(notify)), nullptr);
    }
    // Goes through pointers so that PDIClose clears the four variables themselves and not copies
    // of them.
    for (PDIHANDLE *h : {&live, &search, &exp, &setup})
        EXPECT_EQ(FN(PDIClose)(h), 1);
}

// Encodes one generated picture with ffmpeg, decodes it through the exports and compares the
// result with ffmpeg's own decoding of the same bytes.
TEST_F(Plugin, decoder_exports_decode_an_h264_key_frame)
{
    // A stream of one frame starts with a key frame, so it can be decoded with nothing before it.
    // The options also rule out B-frames.
    const QByteArray frame = Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "1", "-c:v",
         "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
        "plugin_key.h264");
    ASSERT_FALSE(frame.isEmpty());
    // The raw yuv420p reference for 320 x 240 takes 320 * 240 * 3 / 2 = 115200 bytes.
    const QByteArray reference = Ffmpeg({"-i", ScratchFile("plugin_key.in", frame), "-f",
                                         "rawvideo", "-pix_fmt", "yuv420p"},
                                        "plugin_key.yuv");
    PDIHANDLE dec = FN(PDICreate)(PDI_TYPE_DECODER);
    ASSERT_NE(dec, 0u);
    FN(PDIDECODER_SetCSPType)(dec, 4);

    _PDIDATAVIDEO video;
    video.codec = 3;
    video.width = 320;
    video.height = 240;
    video.frameType = 1;
    _PDISTREAMDATA data;
    data.streamId = 1;
    data.mediaType = 1;
    // The field is not const, hence the cast. The record only points at the frame and at the video
    // header, so both have to outlive the Decode calls below.
    data.data = reinterpret_cast<unsigned char *>(const_cast<char *>(frame.constData()));
    data.dataLength = frame.size();
    data.mediaHeader = &video;
    _PDIDECODEDATA out;
    ASSERT_TRUE(FN(PDIDECODER_Decode)(dec, &data, &out));
    DZ_PICTURE_DESC desc;
    // The picture description starts 8 bytes into the output record. It is copied out, which
    // avoids reading the record through a pointer of another type.
    memcpy(&desc, reinterpret_cast<char *>(&out) + 8, sizeof desc);
    EXPECT_EQ(desc.width, 320);
    EXPECT_EQ(desc.height, 240);
    // H.264 defines the decoded samples exactly, so two correct decoders agree and the allowed
    // difference is 0.
    EXPECT_EQ(MaxDifference(QByteArray(reinterpret_cast<const char *>(desc.data),
                                       desc.size.out.bufferSize),
                            reference),
              0);

    // Filters arrive as a "FilterItems" document: rotation on, then off.
    for (bool on : {true, false}) {
        // Built anew on each pass, so the second document says "off" for the rotation and does not
        // just leave out a change.
        CPDIDecoderFilterParam filters;
        filters.SetFilter(PDI_FILTER_ROTATION_CW90, on);
        FN(PDIDECODER_EnableFilter)(dec, CXmlSerializer::ToText(filters));
        _PDIDECODEDATA turned;
        ASSERT_TRUE(FN(PDIDECODER_Decode)(dec, &data, &turned));
        memcpy(&desc, reinterpret_cast<char *>(&turned) + 8, sizeof desc);
        // A quarter turn swaps the sides: 320 x 240 becomes 240 wide. Getting 320 again on the
        // second pass shows that the filter can really be switched off.
        EXPECT_EQ(desc.width, on ? 240 : 320);
    }

    EXPECT_FALSE(FN(PDIDECODER_IsEnabledHW)(dec));
    FN(PDIClose)(&dec);
    _PDIDECODEDATA after;
    // The same input decoded correctly before, so the refusal here comes from the closed handle,
    // which PDIClose has set to 0.
    EXPECT_FALSE(FN(PDIDECODER_Decode)(dec, &data, &after));
}

// Opens the encoder for 8000 samples a second at 16 bits, encodes one buffer and closes it again.
// The getters must reflect the open format.
TEST_F(Plugin, encoder_exports_encode_talk_audio)
{
    PDIHANDLE enc = FN(PDICreate)(PDI_TYPE_ENCODER);
    ASSERT_TRUE(FN(PDIENCODER_OpenAudio)(enc, 6, 8000, 16));
    EXPECT_TRUE(FN(PDIENCODER_IsOpenedAudio)(enc));
    EXPECT_EQ(FN(PDIENCODER_GetAudioType)(enc), 6);
    // 8000 samples a second at 8 bits each after encoding make 64000 bits a second.
    EXPECT_EQ(FN(PDIENCODER_GetAudioBitRate)(enc), 64000);
    EXPECT_EQ(FN(PDIENCODER_GetAudioSampleRate)(enc), 8000);
    // 640 bytes are 320 samples of 16 bits. The encoder puts out one byte for each sample, so 320
    // bytes are expected.
    const QByteArray pcm(640, '\0');
    unsigned char *out = nullptr;
    int outLen = 0;
    ASSERT_TRUE(FN(PDIENCODER_EncodeAudio)(enc, reinterpret_cast<const unsigned char *>(pcm.constData()),
                                           pcm.size(), &out, &outLen));
    EXPECT_EQ(outLen, 320);
    FN(PDIENCODER_CloseAudio)(enc);
    // Closing the audio ends only the encoding session. The handle stays valid for this query and
    // is closed separately.
    EXPECT_FALSE(FN(PDIENCODER_IsOpenedAudio)(enc));
    FN(PDIClose)(&enc);
}

// Four threads create, use and close objects at the same time, which puts load on the handle table
// that the exports share.
TEST_F(Plugin, host_threads_create_use_and_close_at_once)
{
    // The exports are resolved before the threads start, so the threads call only the plug-in and
    // do not enter the binding layer's lookup together.
    auto create = FN(PDICreate);
    auto close = FN(PDIClose);
    auto streamType = FN(PDILIVE_SetStreamType);
    auto csp = FN(PDIDECODER_GetCSPType);
    // Threads count their failures here, and the main thread makes the single check after joining
    // them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Odd threads use live objects and even ones decoders, so handles of both kinds
                // are mixed. Over 50 rounds each, that makes 200 objects.
                const unsigned int kind = (t % 2) ? PDI_TYPE_LIVE : PDI_TYPE_DECODER;
                PDIHANDLE h = create(kind);
                // A handle confused with another thread's object of the other kind would fail
                // here: the live call returns false for a decoder, and the decoder call returns 0
                // for a live object.
                const bool ok = kind == PDI_TYPE_LIVE ? streamType(h, 0) : csp(h) == 4;
                if (!h || !ok || close(&h) != 1)
                    ++failures;
            }
        });
    }
    // The lambdas refer to locals of this test, so the threads have to finish before it returns
    // and before the count is final.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

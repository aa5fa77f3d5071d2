// Devport7.pdi as the host sees it: loaded by absolute path, the names it
// exports, the library started by its first live object and ended when it
// is unloaded, the refusing export and setup objects, and a live view of
// the DVR simulator through the C interface.

#include "devport7_recorder.h"

#include <dvr_peer.h>
#include <pdi/libwrapbase.h>
#include <pdi/pdiexports.h>
#include <pdi/pdiparams.h>
#include <common/serialization.h>
#include <qel.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <dlfcn.h>

#include <functional>
#include <map>
#include <memory>

#include <algorithm>
#include <set>
#include <string>

using dp7test::Recorder;

namespace {

// Load and the residency check in Unload both take the path from here, so they ask about the same
// file.
QString PluginPath()
{
    return orvtest::binDir() + QStringLiteral("/Devport7.pdi");
}

// Each case loads its own copy of the plug-in in SetUp, after the settings are written. Handles,
// recorders and closers are locals of the test body, so they are gone before the fixture drops the
// library that holds their code.
class Devport7Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library reads its settings when it starts.
        ASSERT_TRUE(dvrtest::WriteSettings());
        lib = std::make_unique<CLibWrapBase>();
        ASSERT_TRUE(lib->Load(PluginPath()));
    }
    // The cast is unchecked: F has to be the exact signature of the export, which is why the cases
    // go through FN instead of naming a type by hand.
    template <typename F>
    F Fn(const char *name)
    {
        // Resolve wants a number beside the name, so one is derived from the name's hash. The mask
        // clears the sign bit and keeps the int non-negative, and one name gives the same number
        // on repeated calls.
        const int id = int(qHash(QByteArray(name)) & 0x7fffffff);
        return reinterpret_cast<F>(lib->Resolve(id, name));
    }
    // Unloads and answers whether the plug-in left the process.
    bool Unload()
    {
        // After this lib is null, so nothing may be resolved or closed through the plug-in any
        // more; objects have to be closed first.
        lib->Unload();
        lib.reset();
        // With RTLD_NOLOAD dlopen loads nothing and only finds a library that is already mapped,
        // so a null answer means that the plug-in is gone.
        return dlopen(PluginPath().toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
    }
    // qel_init's answer, the library left as it was found.
    static int InitAnswer()
    {
        // An answer of 0 means that this very call started the library, so it is ended again at
        // once. The cases expect 1 while a plug-in context has it running, and then the probe must
        // not call qel_exit, or it would end the library under that context.
        const int answer = qel_init();
        if (answer == 0)
            qel_exit();
        return answer;
    }

    // Closes the object when the case ends, also when a check ends it first
    // (declared after the recorder, it goes before it).
    using Closer = std::unique_ptr<PDIHANDLE, std::function<void(PDIHANDLE *)>>;
    // The closer keeps the address of the handle, not its value, so the handle variable must
    // outlive it. PDIClose then sees the current value and can set it to 0. The deleter runs once
    // at most: reset() closes early, and release() hands the closing back to the case.
    Closer CloseAtEnd(PDIHANDLE *h)
    {
        // Resolved now and captured by value, so the deleter needs neither the fixture nor another
        // lookup.
        const auto close = Fn<PFN_PDIClose>("PDIClose");
        return Closer(h, [close](PDIHANDLE *p) { close(p); });
    }
    // The recorder takes the object's notices (handler 0) and records (1).
    template <typename Register>
    static void Feed(Register registerHandler, PDIHANDLE h, Recorder &rec)
    {
        // The callbacks travel as plain void pointers with the recorder's address as their
        // context. The recorder must therefore stay alive until the object is closed.
        registerHandler(h, 0, reinterpret_cast<void *>(&Recorder::OnNotify), &rec);
        registerHandler(h, 1, reinterpret_cast<void *>(&Recorder::OnStream), &rec);
    }

    std::unique_ptr<CLibWrapBase> lib;
};

// One name yields both the function type and the export's string, so the two cannot drift apart:
// FN(PDIClose) becomes Fn<PFN_PDIClose>("PDIClose").
#define FN(name) Fn<PFN_##name>(#name)

QString LiveConnText(quint16 port, const QString &user = QStringLiteral("admin"))
{
    CPDILiveConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetUser(user);
    p.SetPassword(QStringLiteral("1234"));
    return CXmlSerializer::ToText(p);
}

// The type comes first and the channel second, the reverse of PDILIVE_SetChannel, which begins
// with the channel. LiveStreamText(1, 3) is type 1 of channel 3, and type -1 stands for every
// kind.
QString LiveStreamText(int type, int channel)
{
    CPDILiveStreamParam p;
    p.Set(type, channel);
    return CXmlSerializer::ToText(p);
}

std::vector<uint32_t> BeWords(const QByteArray &frame)
{
    // Frames as logged: 8 header bytes, then big-endian words.
    std::vector<uint32_t> out;
    // A tail of fewer than four bytes is dropped, and a frame under 12 bytes gives no words, so
    // callers check for empty before reading word 0. A frame of 24 bytes gives four words, read at
    // 8, 12, 16 and 20.
    for (int at = 8; at + 4 <= frame.size(); at += 4)
        out.push_back(qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(frame.constData()) + at));
    return out;
}

} // namespace

TEST_F(Devport7Plugin, ExportsExactlyItsNames)
{
    QProcess nm;
    // Only the dynamic symbols that the plug-in itself defines are listed; what it imports would
    // otherwise spoil the comparison.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), PluginPath()});
    ASSERT_TRUE(nm.waitForFinished(20000));
    std::set<std::string> names;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        // A defined symbol is printed as address, type and name, so only lines of three words
        // count. The empty piece after the last newline falls out here too.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3)
            names.insert(words[2].toStdString());
    }
    std::set<std::string> want = {"PDICreate", "PDIClose", "PDIGetProtocolID"};
    const char *live[] = {"Connect", "Disconnect", "IsConnected", "OpenStream", "CloseStream", "CloseStreamAll",
                          "IsStreamOpened", "DoPTZAction", "DoPTZActions", "SetPTZAction", "ToggleRelay",
                          "GetChannelStatus", "ToggleManualRecording", "GetStreamName", "SetChannel",
                          "EnableAudioTwoWay", "SetMicData", "GetEventLog", "GetEventLogCount", "GetSystemLog",
                          "GetSystemLogCount", "IsSupportDdvrls", "GetDdvrlsAddress", "SetEventChannel",
                          "SetStreamType", "SetSupportDdvrls", "SetViewLayout", "RegisterHandler",
                          "UnregisterHandler", "UnregisterAllHandlers"};
    const char *search[] = {"Connect", "Disconnect", "IsConnected", "OpenStream", "OpenStreamEx", "CloseStream",
                            "CloseStreamAll", "IsStreamOpened", "GetRecordStatus", "DoPlayback",
                            "GetOverlappedInfo", "SelectOverlappedSection", "QueryEventCount", "QueryEvents",
                            "CalcExportDataSize", "GetEventCount", "GetEvents", "GetThumbnail", "SetChannelChange",
                            "SetChannelDisable", "SetChannelEnable", "SetStreamType", "SetViewLayout",
                            "RegisterHandler", "UnregisterHandler", "UnregisterAllHandlers"};
    const char *exports[] = {"Connect", "Disconnect", "IsConnected", "OpenStream", "OpenStreamEx", "CloseStream",
                             "CloseStreamAll", "IsStreamOpened", "Start", "Stop", "IsStarted", "CalcDataSize",
                             "RegisterHandler", "UnregisterHandler", "UnregisterAllHandlers"};
    const char *setup[] = {"Connect", "Connect2", "Disconnect", "IsConnected", "OpenSetup", "ShowSetup",
                           "UpgradeFirmware", "UpgradeFirmware2", "RegisterHandler", "UnregisterHandler",
                           "UnregisterAllHandlers"};
    for (const char *n : live)
        want.insert(std::string("PDILIVE_") + n);
    for (const char *n : search)
        want.insert(std::string("PDISEARCH_") + n);
    for (const char *n : exports)
        want.insert(std::string("PDIEXPORT_") + n);
    for (const char *n : setup)
        want.insert(std::string("PDISETUP_") + n);
    // The framework's decoder and encoder exports, unchanged.
    std::set<std::string> codec;
    // These names are taken from the plug-in itself and added to the wanted set, so the final
    // comparison cannot fail over them. The two explicit checks below make sure that both families
    // are really there.
    for (const std::string &n : names) {
        if (n.rfind("PDIDECODER_", 0) == 0 || n.rfind("PDIENCODER_", 0) == 0)
            codec.insert(n);
    }
    EXPECT_TRUE(codec.count("PDIDECODER_Decode"));
    EXPECT_TRUE(codec.count("PDIENCODER_EncodeAudio"));
    want.insert(codec.begin(), codec.end());
    // Equality of the sets works both ways: an export that is gone and a new one that is not in
    // the lists both fail.
    EXPECT_EQ(names, want);
}

TEST_F(Devport7Plugin, LoadingWithoutALiveObjectStartsNothing)
{
    EXPECT_EQ(FN(PDIGetProtocolID)(), 2);
    // A kind outside the known range gives the zero handle. Closing a zero handle or a null
    // pointer then answers 0 instead of the 1 of a real close.
    EXPECT_EQ(FN(PDICreate)(6), 0u);
    PDIHANDLE none = 0;
    EXPECT_EQ(FN(PDIClose)(&none), 0);
    EXPECT_EQ(FN(PDIClose)(nullptr), 0);
    // Kinds other than live can be created and closed without starting the library. The close also
    // zeroes the caller's handle.
    for (unsigned kind : {2u, 3u, 4u, 5u}) {
        PDIHANDLE h = FN(PDICreate)(kind);
        ASSERT_NE(h, 0u) << kind;
        EXPECT_EQ(FN(PDIClose)(&h), 1);
        EXPECT_EQ(h, 0u);
    }
    EXPECT_TRUE(Unload());
    EXPECT_EQ(InitAnswer(), 0);
}

TEST_F(Devport7Plugin, LiveObjectsShareOneContextUntilTheUnload)
{
    PDIHANDLE a = FN(PDICreate)(PDI_TYPE_LIVE);
    PDIHANDLE b = FN(PDICreate)(PDI_TYPE_LIVE);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(FN(PDIClose)(&a), 1);
    // One live object is still open. The probe leaves a running library alone, so asking between
    // the two closes does not disturb what the next checks see.
    EXPECT_EQ(InitAnswer(), 1);
    EXPECT_EQ(FN(PDIClose)(&b), 1);
    // Even the last close keeps the library running; the context belongs to the loaded plug-in and
    // not to its objects.
    EXPECT_EQ(InitAnswer(), 1);
    // The unload really unmaps the plug-in, and its context ends the library.
    EXPECT_TRUE(Unload());
    EXPECT_EQ(InitAnswer(), 0);
}

TEST_F(Devport7Plugin, ExportAndSetupObjectsRefuse)
{
    Recorder rec;
    PDIHANDLE x = FN(PDICreate)(PDI_TYPE_EXPORT);
    ASSERT_NE(x, 0u);
    // Only handler 0 is registered, so the recorder sees notices and no records from this object.
    FN(PDIEXPORT_RegisterHandler)(x, 0, reinterpret_cast<void *>(&Recorder::OnNotify), &rec);
    CPDISearchConnParam conn;
    conn.SetAddress(QStringLiteral("127.0.0.1"));
    // Connect answers whether the text could be read, not whether a connection exists: well-formed
    // text gives true, yet IsConnected stays false. The cut-off "<x" takes the parse failure path
    // here and in the calls below.
    EXPECT_TRUE(FN(PDIEXPORT_Connect)(x, CXmlSerializer::ToText(conn)));
    EXPECT_FALSE(FN(PDIEXPORT_Connect)(x, QStringLiteral("<x")));
    EXPECT_FALSE(FN(PDIEXPORT_IsConnected)(x));
    CPDISearchStreamParam stream;
    stream.Set(1, 2, 1704164645, QStringLiteral("TCP"));
    const QString streamText = CXmlSerializer::ToText(stream);
    std::list<int> channels{0, 1};
    // Opening sends notice 3 and closing notice 4, both with the channel and type of the text, but
    // no stream ever counts as opened.
    EXPECT_TRUE(FN(PDIEXPORT_OpenStreamEx)(x, streamText, &channels));
    EXPECT_FALSE(FN(PDIEXPORT_OpenStream)(x, QStringLiteral("<x")));
    FN(PDIEXPORT_CloseStream)(x, streamText);
    FN(PDIEXPORT_CloseStream)(x, QStringLiteral("<x"));
    EXPECT_FALSE(FN(PDIEXPORT_IsStreamOpened)(x, streamText));
    // The start answers false and still sends notice 70. The unreadable text after it answers
    // false and sends nothing.
    EXPECT_FALSE(FN(PDIEXPORT_Start)(x, CXmlSerializer::ToText(CPDIExportInfoParam())));
    EXPECT_FALSE(FN(PDIEXPORT_Start)(x, QStringLiteral("<x")));
    EXPECT_FALSE(FN(PDIEXPORT_IsStarted)(x));
    FN(PDIEXPORT_Stop)(x);
    EXPECT_EQ(FN(PDIEXPORT_CalcDataSize)(x, QString()), 0);
    const auto notices = rec.notices();
    // The exact count proves that the other calls were silent: 3 from the open, 4 from the close,
    // 70 from the start. There is no wait, so the notices must have arrived before those calls
    // returned.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].code, 3);
    EXPECT_EQ(notices[0].stream.channel, 2);
    EXPECT_EQ(notices[0].stream.streamDataType, 1);
    EXPECT_EQ(notices[1].code, 4);
    EXPECT_EQ(notices[1].stream.channel, 2);
    // The start is acknowledged once; the stop sends no 71.
    EXPECT_EQ(notices[2].code, 70);
    EXPECT_FALSE(notices[2].hasPayload);
    EXPECT_EQ(FN(PDIClose)(&x), 1);

    PDIHANDLE s = FN(PDICreate)(PDI_TYPE_SETUP);
    ASSERT_NE(s, 0u);
    EXPECT_FALSE(FN(PDISETUP_Connect)(s, QString()));
    EXPECT_FALSE(FN(PDISETUP_Connect2)(s, QStringLiteral("127.0.0.1"), 1, QStringLiteral("u"), QString()));
    EXPECT_FALSE(FN(PDISETUP_IsConnected)(s));
    EXPECT_FALSE(FN(PDISETUP_OpenSetup)(s, QString()));
    EXPECT_FALSE(FN(PDISETUP_ShowSetup)(s));
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware)(s));
    QString path = QStringLiteral("/nonexistent");
    EXPECT_FALSE(FN(PDISETUP_UpgradeFirmware2)(s, nullptr, 0, &path));
    EXPECT_EQ(FN(PDIClose)(&s), 1);
}

namespace {

// Frames file of the simulator: every fifth frame a key frame.
QString FramesFile(int count)
{
    std::vector<std::pair<bool, QByteArray>> frames;
    for (int k = 0; k < count; ++k) {
        // The key frame prefix is one byte longer than the other. Frame k then gets 20 + k filler
        // bytes of value k + 1, which lets the reader recover k from the size and check it against
        // the last byte. The filler is never zero, so it cannot form a start code.
        QByteArray payload = QByteArray::fromHex(k % 5 == 0 ? "00000001658880" : "0000000141e0");
        payload.append(QByteArray(20 + k, char(k + 1)));
        frames.emplace_back(k % 5 == 0, payload);
    }
    return dvrtest::WriteLiveFrames(frames, QStringLiteral("dp7_live.frames"));
}

} // namespace

TEST_F(Devport7Plugin, LiveViewOfTheSimulator)
{
    // The last index, here 9, must not be a multiple of five: the end check below counts on the
    // six-byte prefix of a frame that is not a key frame.
    constexpr int kFrames = 10;
    const QString frames = FramesFile(kFrames);
    ASSERT_FALSE(frames.isEmpty());
    // The DVR streams its ten rounds once, from the watch start of the
    // connect on: held until the three selections are in, or a slow host
    // selects the second camera after its last key frame and sees nothing.
    const QString go = orvtest::makeTempDir(QStringLiteral("dp7live")) + QStringLiteral("/go");
    dvrtest::DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                           "--live-frames", frames, "--live-streams", "4", "--live-interval-ms", "60",
                           "--live-go-file", go}));
    Recorder rec;
    PDIHANDLE h = FN(PDICreate)(PDI_TYPE_LIVE);
    ASSERT_NE(h, 0u);
    Closer guard = CloseAtEnd(&h);
    // Registered before Connect, so that the connected notice cannot come before there is a
    // handler for it.
    Feed(FN(PDILIVE_RegisterHandler), h, rec);

    EXPECT_EQ(FN(PDILIVE_Connect)(h, QStringLiteral("<ConnectionInfo")), 0);
    // The 1 only says that the attempt was accepted. Being connected is reported by notice 1,
    // which has to be waited for before IsConnected is asked.
    EXPECT_EQ(FN(PDILIVE_Connect)(h, LiveConnText(sim.port())), 1);
    ASSERT_TRUE(rec.waitNotice(1));
    EXPECT_TRUE(FN(PDILIVE_IsConnected)(h));
    // Connected: a second Connect changes nothing.
    EXPECT_EQ(FN(PDILIVE_Connect)(h, LiveConnText(sim.port())), 1);

    // The fourth argument picks the mask that carries the channel's bit. Selecting channel 3 again
    // with 1 moves its bit from the first mask to the second, and channel 0 is then added to the
    // first.
    FN(PDILIVE_SetChannel)(h, 3, 1, 0, 0);
    FN(PDILIVE_SetChannel)(h, 3, 1, 1, 0);
    EXPECT_TRUE(FN(PDILIVE_IsStreamOpened)(h, LiveStreamText(1, 3)));
    EXPECT_FALSE(FN(PDILIVE_IsStreamOpened)(h, LiveStreamText(1, 2)));
    EXPECT_FALSE(FN(PDILIVE_IsStreamOpened)(h, LiveStreamText(0, 3)));
    FN(PDILIVE_SetChannel)(h, 0, 1, 0, 0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0303 "), 3));
    const auto selections = sim.received(QStringLiteral("0303"));
    std::vector<std::vector<uint32_t>> masks;
    for (const QByteArray &s : selections) {
        const auto w = BeWords(s);
        // Other messages may share the command, so only those whose first word is 2 are kept. The
        // checks below count from the end, which leaves room for selections sent earlier.
        if (!w.empty() && w[0] == 2)
            masks.push_back(w);
    }
    // The log is past the second Connect: it opened nothing.
    EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), 1);
    ASSERT_GE(masks.size(), 3u);
    // Bit 3 in the first mask, then only in the second.
    EXPECT_EQ(masks[masks.size() - 3], (std::vector<uint32_t>{2, 0x8, 0, 0}));
    EXPECT_EQ(masks[masks.size() - 2], (std::vector<uint32_t>{2, 0, 0x8, 0}));
    EXPECT_EQ(masks[masks.size() - 1], (std::vector<uint32_t>{2, 0x1, 0x8, 0}));
    ASSERT_TRUE(orvtest::writeFile(go, QByteArray()));

    // The two cameras' frames, undecoded and in order, as the DVR sent
    // them; the last frame of the file ends each camera's stream.
    const auto lastOfBoth = [&] {
        // The last frame is 6 + 20 + 9 = 35 bytes long, and no other frame has that size. Channels
        // are gathered in a set, so one camera cannot count twice.
        std::set<int> ended;
        for (const dp7test::Frame &f : rec.frames())
            if (f.payload.size() == 6 + 20 + kFrames - 1)
                ended.insert(f.data.channel);
        return ended.size() == 2;
    };
    ASSERT_TRUE(orvtest::waitUntil(lastOfBoth, 15000));
    std::map<int, std::vector<int>> indices;
    for (const dp7test::Frame &f : rec.frames()) {
        // The size alone is ambiguous: frames 5 and 6 are both 32 bytes. The type byte after the
        // start code settles it, as a key frame gives 32 - 26 - 1 = 5 and the other 32 - 26 = 6.
        const int k = f.payload.size() - 26 - (f.payload.at(4) == char(0x65) ? 1 : 0);
        indices[f.data.channel].push_back(k);
        EXPECT_EQ(f.data.streamId, 1);
        EXPECT_EQ(f.data.mediaType, 1);
        EXPECT_EQ(f.video.codec, 3);
        EXPECT_EQ(f.video.display, 1);
        EXPECT_EQ(f.video.frameType, k % 5 == 0 ? 1 : 2) << k;
        EXPECT_EQ(f.payload.back(), char(k + 1));
        EXPECT_GT(f.data.captureTime, 1700000000);
    }
    ASSERT_EQ(indices.size(), 2u);
    for (int channel : {0, 3}) {
        const std::vector<int> &got = indices[channel];
        ASSERT_FALSE(got.empty()) << channel;
        // Order and the final frame are what is checked here; a camera's list need not begin at
        // index 0.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << channel;
        EXPECT_EQ(got.back(), kFrames - 1) << channel;
    }

    // A close of the video alone keeps the stream; of every kind ends it.
    FN(PDILIVE_CloseStream)(h, LiveStreamText(1, 3));
    EXPECT_TRUE(rec.of(4).empty());
    EXPECT_TRUE(FN(PDILIVE_IsStreamOpened)(h, LiveStreamText(1, 3)));
    FN(PDILIVE_CloseStream)(h, LiveStreamText(-1, 3));
    const auto closed = rec.of(4);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].stream.channel, 3);
    EXPECT_EQ(closed[0].stream.streamDataType, -1);
    EXPECT_FALSE(FN(PDILIVE_IsStreamOpened)(h, LiveStreamText(1, 3)));

    // The DVR goes away: notify 2 for no channel.
    sim = dvrtest::DvrSim();
    ASSERT_TRUE(rec.waitNotice(2));
    const auto lost = rec.of(2);
    EXPECT_EQ(lost[0].stream.channel, -1);
    EXPECT_EQ(lost[0].stream.streamDataType, 0);
    // The closer gives up the handle first, or it would close it a second time after the explicit
    // close that is checked here.
    guard.release();
    EXPECT_EQ(FN(PDIClose)(&h), 1);
}

namespace {

// The fixture's access units (each from its access unit delimiter on), with
// whether it holds an IDR slice.
std::vector<std::pair<bool, QByteArray>> AccessUnits()
{
    QFile f(orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264"));
    // An unreadable fixture gives an empty list, which the caller's check on the number of units
    // catches.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    const QByteArray aud = QByteArray::fromHex("00000109");
    std::vector<int> starts;
    // A delimiter may have a four-byte start code. If a zero stands before the match, the unit
    // begins one byte earlier: a match at 100 with a zero at 99 starts at 99, so that zero does
    // not end up at the tail of the previous unit.
    for (int at = all.indexOf(aud); at >= 0; at = all.indexOf(aud, at + 4))
        starts.push_back(at > 0 && all.at(at - 1) == 0 ? at - 1 : at);
    // The end of the file closes the last unit, so n delimiters give n units and a file without
    // one gives none.
    starts.push_back(all.size());
    std::vector<std::pair<bool, QByteArray>> out;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const QByteArray au = all.mid(starts[k], starts[k + 1] - starts[k]);
        bool idr = false;
        // The low five bits after a start code are the NAL unit type, and 5 is an IDR slice: 0x65
        // & 0x1F = 5. The bound on at + 3 keeps a start code at the very end from being read past.
        for (int at = au.indexOf(QByteArray::fromHex("000001")); at >= 0 && at + 3 < au.size();
             at = au.indexOf(QByteArray::fromHex("000001"), at + 3))
            idr = idr || (au.at(at + 3) & 0x1F) == 5;
        out.emplace_back(idr, au);
    }
    return out;
}

} // namespace

TEST_F(Devport7Plugin, LiveFramesReachFfprobeAndTheDecoder)
{
    auto aus = AccessUnits();
    ASSERT_GE(aus.size(), 12u);
    aus.resize(12);
    // Decoding has to begin at a key frame, or the decoded counts below would fall short of
    // twelve.
    ASSERT_TRUE(aus[0].first);
    const QString frames = dvrtest::WriteLiveFrames(aus, QStringLiteral("dp7_e2e.frames"));
    ASSERT_FALSE(frames.isEmpty());
    dvrtest::DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                           "--live-frames", frames, "--live-streams", "1", "--live-interval-ms", "40"}));
    Recorder rec;
    PDIHANDLE h = FN(PDICreate)(PDI_TYPE_LIVE);
    ASSERT_NE(h, 0u);
    Closer guard = CloseAtEnd(&h);
    Feed(FN(PDILIVE_RegisterHandler), h, rec);
    ASSERT_EQ(FN(PDILIVE_Connect)(h, LiveConnText(sim.port())), 1);
    // Chosen before the log-in ends, so the stream is seen from its start.
    FN(PDILIVE_SetChannel)(h, 0, 1, 0, 0);
    ASSERT_TRUE(rec.waitNotice(1));
    ASSERT_TRUE(rec.waitFrames(aus.size()));
    // Closing the object before the frames are read means that the list is final when it is
    // compared.
    guard.reset();

    const auto got = rec.frames();
    ASSERT_EQ(got.size(), aus.size());
    QByteArray stream;
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Byte equality shows that the units pass through whole: neither split, joined nor
        // stripped of their start codes.
        EXPECT_EQ(got[k].payload, aus[k].second) << k;
        EXPECT_EQ(got[k].video.frameType, aus[k].first ? 1 : 2) << k;
        stream.append(got[k].payload);
    }
    const QString saved = orvtest::scratchDir() + QStringLiteral("/dp7_e2e.h264");
    ASSERT_TRUE(orvtest::writeFile(saved, stream));
    QProcess probe;
    // Counting frames makes ffprobe decode the stream, not just read its headers. It prints the
    // size before the count, whatever order they were asked in, so the wanted line is 640,360,12.
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_frames,width,height", "-of", "csv=p=0", saved});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              QStringLiteral("640,360,%1").arg(aus.size()));

    // The host's decoder object takes the records as they came.
    PDIHANDLE decoder = FN(PDICreate)(PDI_TYPE_DECODER);
    ASSERT_NE(decoder, 0u);
    int decoded = 0;
    // The loop works on copies. The pointers inside the record must be aimed at the copy's own
    // payload and video header before the decoder reads through them.
    for (dp7test::Frame f : got) {
        f.data.data = reinterpret_cast<unsigned char *>(f.payload.data());
        f.data.mediaHeader = &f.video;
        _PDIDECODEDATA out;
        decoded += FN(PDIDECODER_Decode)(decoder, &f.data, &out) ? 1 : 0;
    }
    EXPECT_EQ(decoded, int(aus.size()));
    EXPECT_EQ(FN(PDIClose)(&decoder), 1);
}

TEST_F(Devport7Plugin, PlaybackFramesReachFfprobeAndTheDecoder)
{
    const QString folder = dp7test::RecordingFolder();
    ASSERT_FALSE(folder.isEmpty());
    dvrtest::DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--cameras", "4", "--search-folder", folder, "--play-slots", "0"}));
    Recorder rec;
    PDIHANDLE h = FN(PDICreate)(PDI_TYPE_SEARCH);
    ASSERT_NE(h, 0u);
    Closer guard = CloseAtEnd(&h);
    Feed(FN(PDISEARCH_RegisterHandler), h, rec);
    CPDISearchConnParam conn;
    conn.SetAddress(QStringLiteral("127.0.0.1"));
    // A search object takes its port from the search port field, unlike the live connection text,
    // which uses SetPort.
    conn.SetSearchPort(sim.port());
    conn.SetUser(QStringLiteral("admin"));
    conn.SetPassword(QStringLiteral("1234"));
    ASSERT_TRUE(FN(PDISEARCH_Connect)(h, CXmlSerializer::ToText(conn)));
    ASSERT_TRUE(rec.waitNotice(1, 1, 20000));
    // A seek to the day's start plays slot 0: two frames of each camera.
    CPDISearchPlaybackParam seek;
    seek.Set(7, QDateTime(QDate(2026, 12, 19), QTime(0, 0, 0)), 1.0f);
    seek.SetStop(false);
    FN(PDISEARCH_DoPlayback)(h, CXmlSerializer::ToText(seek));
    // Gives a fresh copy of channel 0's frames on each call, so it serves both as the wait
    // condition and for the final reading after the close.
    const auto channel0 = [&] {
        std::vector<dp7test::Frame> out;
        for (const dp7test::Frame &f : rec.frames())
            if (f.data.channel == 0)
                out.push_back(f);
        return out;
    };
    ASSERT_TRUE(orvtest::waitUntil([&] { return channel0().size() >= 2; }, 15000));
    // Notice 1 and frames have come by now, yet a search object is expected to answer false here.
    EXPECT_FALSE(FN(PDISEARCH_IsConnected)(h));
    guard.reset();

    // Slot 0's two frames come first (play may go on into the next slot
    // before the object is closed).
    auto got = channel0();
    ASSERT_GE(got.size(), 2u);
    got.resize(2);
    QByteArray stream;
    // Midnight is taken as UTC, so the expected seconds do not depend on the host's time zone. The
    // slot's two frames lie at 5 and 6 seconds past it.
    const qint64 day = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 0), Qt::UTC).toSecsSinceEpoch();
    for (std::size_t k = 0; k < got.size(); ++k) {
        const dp7test::Frame &f = got[k];
        // Playback records carry stream id 2 where live ones carry 1.
        EXPECT_EQ(f.data.streamId, 2);
        EXPECT_EQ(f.data.syncPlayback, 1);
        EXPECT_EQ(f.data.captureTime, day + 5 + qint64(k));
        stream.append(f.payload);
    }
    const QString saved = orvtest::scratchDir() + QStringLiteral("/dp7_play.h264");
    ASSERT_TRUE(orvtest::writeFile(saved, stream));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_frames,width,height", "-of", "csv=p=0", saved});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("640,360,2"));

    PDIHANDLE decoder = FN(PDICreate)(PDI_TYPE_DECODER);
    ASSERT_NE(decoder, 0u);
    int decoded = 0;
    // As with the live frames, the record's pointers are set anew for each copy before it is
    // decoded.
    for (dp7test::Frame f : got) {
        f.data.data = reinterpret_cast<unsigned char *>(f.payload.data());
        f.data.mediaHeader = &f.video;
        _PDIDECODEDATA out;
        decoded += FN(PDIDECODER_Decode)(decoder, &f.data, &out) ? 1 : 0;
    }
    EXPECT_EQ(decoded, 2);
    EXPECT_EQ(FN(PDIClose)(&decoder), 1);
}

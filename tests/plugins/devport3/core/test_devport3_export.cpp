// Devport3's export object in process: its open-channel bookkeeping and
// notifications, the frame records it hands to the host (a table on built
// frames), and against the PWT DVR simulator its login outcome, its size
// query and an export from its start to the DVR's close.
#include "pwt_peer.h"
#include "recordinghost.h"

#include <devport3/core/devport3export.h>
#include <devport3/pwt/iopool.h>
#include <pdi/pdiparams.h>
#include <common/serialization.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <cstring>
#include <map>

using namespace devport3;

namespace {

// Stream type and channel travel as the serialized text of one CPDIExportStreamParam, the argument
// form shared by OpenStream, CloseStream, CloseStreamAll and IsStreamOpened.
QString StreamXml(int type, int channel)
{
    CPDIExportStreamParam p;
    p.SetStreamDataType(type);
    p.SetChannel(channel);
    return CXmlSerializer::ToText(p);
}

// The default password is the one the simulator accepts; the login test passes another one to get
// a refusal.
QString ConnXml(quint16 port, const QString &password = QStringLiteral("secret"))
{
    CPDIExportConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(password);
    return CXmlSerializer::ToText(p);
}

// The size test spells this instant out again as the bytes 1a 01 0f 0a 14 1e, that is 26, 1, 15,
// 10, 20, 30. Whoever changes it must change those expectations too.
const QDateTime kStart(QDate(2026, 1, 15), QTime(10, 20, 30), Qt::UTC);

QString RangeXml(bool calc, QList<int> channels, int overlapId = -1, int seconds = 10)
{
    CPDIExportCalcSizeParam size;
    CPDIExportInfoParam info;
    // A reference to the common base lets one set of setters fill either parameter type, and the
    // chosen object is not sliced to its base here.
    CPDIExportInfoParam &p = calc ? size : info;
    p.SetStartTime(kStart);
    // With the default of 10 seconds the end is 10:20:40, whose 40 is the 0x28 at the end of the
    // size test's second time field.
    p.SetEndTime(kStart.addSecs(seconds));
    p.SetChannels(channels);
    p.SetOverlapID(overlapId);
    // No test expects 55 on the wire. The section checks look for 7, 0xFFFFFFFF, 9 and 4, so
    // mixing up the two IDs would show.
    p.SetOverlappedID(55);
    return CXmlSerializer::ToText(p);
}

// A frame record as an export session hands it on: the header, its video
// and audio views, the payload.
struct BuiltFrame {
    // Zeroed first, so a header field that a row does not set reads as 0.
    _PWTFRAMEDATA frame{};
    // Owns the bytes frame.payload points at. Copying or moving a QByteArray keeps the buffer's
    // address, so the pointer survives that; changing payload later could detach it and leave the
    // pointer behind.
    QByteArray payload;
    // The map keys are byte offsets into the header. Fields go in as 32-bit values and single
    // bytes after them, so a byte wins where both cover the same place.
    BuiltFrame(uint32_t kind, std::map<int, uint32_t> fields, std::map<int, uint8_t> bytes, QByteArray body)
        : payload(std::move(body))
    {
        std::memcpy(frame.header, pwt::kMagic, 8);
        pwt::PutU32(frame.header, 8, kind);
        // The size comes from the member, because body has already been moved from.
        pwt::PutU32(frame.header, 12, uint32_t(payload.size()));
        for (const auto &f : fields)
            pwt::PutU32(frame.header, size_t(f.first), f.second);
        for (const auto &b : bytes)
            frame.header[b.first] = b.second;
        // Both views begin at header offset 12, so an offset in a view is the header offset less
        // 12: the channel at header 32 is at 20 in the video view. Copying must come after all
        // header writes, or the views would miss them.
        std::memcpy(frame.video, frame.header + 12, sizeof frame.video);
        std::memcpy(frame.audio, frame.header + 12, sizeof frame.audio);
        frame.payload = reinterpret_cast<const uint8_t *>(payload.constData());
    }
};

// 2024-03-05 07:08:09 on the recorder's clock, 250 ms, channel 6.
BuiltFrame Video(uint8_t codec, uint32_t frameType, uint32_t dst)
{
    // Bytes 56 to 59 are the year less 2000, month, day and hour; minute and second follow apart
    // at 72 and 73. The 250999 at 64 is in microseconds and is cut, not rounded, to 250 ms. The
    // payload needs its explicit length 5 because it starts with NUL bytes.
    return BuiltFrame(2, {{16, frameType}, {32, 6}, {36, 640}, {40, 360}, {64, 250999}, {68, dst}},
                      {{56, 24}, {57, 3}, {58, 5}, {59, 7}, {72, 8}, {73, 9}, {75, codec}}, QByteArray("\0\0\0\1e", 5));
}

BuiltFrame Audio(uint32_t kind, const QByteArray &payload, uint32_t time = 1709622489)
{
    // Sound carries Unix seconds instead of calendar fields: 1709622489 is 07:08:09 UTC on
    // 2024-03-05, the same reading as in Video. The 7000 microseconds after it become 7 ms.
    return BuiltFrame(kind, {{16, 6}, {20, time}, {24, 7000}}, {}, payload);
}

// Each test gets a fresh export object with one recording host on both its notify and its stream
// handler. Tests without a simulator drive the object directly, the others connect it first.
class ExportObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        CPwtConnection::SetWaitScale(100);  // 5 s waits last 500 ms
        StartIoServicePool();
        object = std::make_unique<CPDIExport>();
        object->RegisterNotifyHandler(&RecordingHost::OnNotify, &host);
        object->RegisterStreamHandler(&RecordingHost::OnStream, &host);
    }
    // Undoes SetUp in reverse: the object shuts down and is destroyed while the pool still runs,
    // and only then does the pool stop. The wait scale is static, so without the reset to the
    // unscaled 1000 it would carry over into later tests of the process.
    void TearDown() override
    {
        // There is no null check, so a test that destroys the object must put another in its
        // place.
        object->Uninitialize();
        object.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }

    // Declared before object, and so destroyed after it: the handlers hold this address.
    RecordingHost host;
    std::unique_ptr<CPDIExport> object;
};

} // namespace

// All rows run on one object, so each mask builds on the one before: channel 5 gives 0x20, channel
// 0 makes it 0x21, and channel 35 adds bit 3 for 0x29. Reordering the rows changes the expected
// masks.
TEST_F(ExportObject, OpenAndCloseKeepTheChannelMaskAndNotify)
{
    // Nothing is connected: the mask changes all the same.
    const struct {
        // Type 0 is refused. Type 2 is accepted but sets no bit and notifies nobody, while types 1
        // and 3 set the channel's bit.
        int type, channel;
        bool result;
        uint32_t mask;  // afterwards
        int notified;   // code 3 for this channel, or -1
    } opens[] = {
        {0, 1, false, 0x0, -1},
        {2, 1, true, 0x0, -1},
        {1, 5, true, 0x20, 5},
        {3, 0, true, 0x21, 0},
        {1, 35, true, 0x29, 35},  // bit 35 mod 32
        {1, -1, true, 0x29, -1},  // no bit
    };
    for (const auto &row : opens) {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.channel);
        host.Clear();
        EXPECT_EQ(object->OpenStream(StreamXml(row.type, row.channel)), row.result);
        EXPECT_EQ(object->GetOpenChannels(), row.mask);
        const std::vector<HostNotify> n = host.Notifies();
        if (row.notified < 0) {
            EXPECT_TRUE(n.empty());
        } else {
            ASSERT_EQ(n.size(), 1u);
            EXPECT_EQ(n[0].code, 3);
            EXPECT_EQ(n[0].channel, row.notified);
            EXPECT_EQ(n[0].streamDataType, row.type);
        }
    }
    EXPECT_FALSE(object->OpenStream(QStringLiteral("<not xml")));
    EXPECT_TRUE(object->IsStreamOpened(StreamXml(1, 5)));
    // 37 mod 32 is 5, so this asks about the bit that channel 5 set.
    EXPECT_TRUE(object->IsStreamOpened(StreamXml(3, 37)));
    // The bit of channel 5 is set, yet type 2 does not count as opened.
    EXPECT_FALSE(object->IsStreamOpened(StreamXml(2, 5)));
    EXPECT_FALSE(object->IsStreamOpened(StreamXml(1, 4)));
    EXPECT_FALSE(object->IsStreamOpened(StreamXml(1, -1)));

    // Only -1 closes.
    host.Clear();
    for (int type : {0, 1, 2})
        object->CloseStream(StreamXml(type, 5));
    EXPECT_EQ(object->GetOpenChannels(), 0x29u);
    EXPECT_TRUE(host.Notifies().empty());
    // Clears bit 5, which takes 0x29 to 0x09. The notification repeats the -1 of the close, not
    // the type the channel was opened with.
    object->CloseStream(StreamXml(-1, 5));
    EXPECT_EQ(object->GetOpenChannels(), 0x09u);
    ASSERT_EQ(host.Notifies().size(), 1u);
    EXPECT_EQ(host.Notifies()[0].code, 4);
    EXPECT_EQ(host.Notifies()[0].channel, 5);
    EXPECT_EQ(host.Notifies()[0].streamDataType, -1);

    // All: code 4 per open bit from 0 upwards, the mask 0.
    host.Clear();
    object->CloseStreamAll(StreamXml(1, -1));
    EXPECT_EQ(object->GetOpenChannels(), 0x09u);
    object->CloseStreamAll(StreamXml(-1, -1));
    EXPECT_EQ(object->GetOpenChannels(), 0u);
    // 0x09 is bits 0 and 3. Channel 35 is therefore reported closed as channel 3, since the mask
    // keeps no more than the bit.
    const std::vector<HostNotify> closed = host.Notifies();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].channel, 0);
    EXPECT_EQ(closed[1].channel, 3);
    for (const HostNotify &n : closed) {
        EXPECT_EQ(n.code, 4);
        EXPECT_EQ(n.streamDataType, -1);
    }

    // Not connected: nothing starts, stops or is measured.
    host.Clear();
    EXPECT_FALSE(object->Start(RangeXml(false, {0})));
    object->Stop();
    EXPECT_EQ(object->CalcDataSize(RangeXml(true, {0})), 0);
    EXPECT_EQ(object->CalcExportDataSize(RangeXml(true, {0})), 0);
    EXPECT_FALSE(object->IsStarted());
    EXPECT_TRUE(host.Notifies().empty());

    // P2P settings are kept for the host only.
    EXPECT_FALSE(object->IsEnableP2P());
    object->SetP2PInfo(1, QStringLiteral("peer"), QStringLiteral("two"), QStringLiteral("relay"));
    EXPECT_TRUE(object->IsEnableP2P());
    // The three texts are counted from 0, so index 2 is the last one passed.
    EXPECT_EQ(object->GetP2PText(2), QStringLiteral("relay"));
}

// Frames go straight into OnIdisFrameLoaded, without a connection. The rows must stay in order,
// because a sound record takes its DST from the last video before it: rows 0, 3 and 5 expect 0, 1
// and 0.
TEST_F(ExportObject, FramesReachTheStreamHandlersAsExportRecords)
{
    // The first four bytes are a descriptor that is cut off before the host, so 6 of these 10
    // bytes arrive. A payload below four bytes is dropped; one of exactly four still gives an
    // empty record here, while the live conversion drops it.
    const QByteArray samples("\1\0\x50\0abcdef", 10);
    const struct {
        BuiltFrame frame;
        bool delivered;
        // Media 1 is video and 2 is sound. Codec bytes 0x40 and 0x41 become 3 and 4, picture types
        // 0 and 1 become 1 and 2, and the sound kinds 3 and 18 become codecs 0 and 2.
        int media, codec, frameType, dst;
    } rows[] = {
        {Audio(3, samples), true, 2, 0, 0, 0},  // before any video: DST 0
        {Video(0x40, 0, 0), true, 1, 3, 1, 0},
        {Video(0x41, 1, 1), true, 1, 4, 2, 1},
        {Audio(18, samples), true, 2, 2, 0, 1},  // the last video's DST
        {Video(0x42, 7, 2), true, 1, 0, 0, 2},   // unknown codec and type: still delivered
        {Audio(3, samples), true, 2, 0, 0, 0},   // DST 2 is not DST
        {Audio(3, QByteArray("\1\2\3", 3)), false, 0, 0, 0, 0},
        {Audio(3, QByteArray("\1\2\3\4", 4)), true, 2, 0, 0, 0},
        {BuiltFrame(16, {{16, 6}}, {}, samples), false, 0, 0, 0, 0},
        {BuiltFrame(19, {{32, 6}}, {}, samples), false, 0, 0, 0, 0},
    };
    for (const auto &row : rows) {
        const size_t before = host.Frames().size();
        object->OnIdisFrameLoaded(row.frame.frame);
        const std::vector<HostFrame> frames = host.Frames();
        // The count must be exact before frames.back() is read, otherwise a dropped frame would be
        // judged by the record of an earlier row.
        ASSERT_EQ(frames.size(), before + (row.delivered ? 1 : 0));
        if (!row.delivered)
            continue;
        const HostFrame &f = frames.back();
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        // Export records carry stream ID 2, where the live conversion writes 1.
        EXPECT_EQ(f.data.streamId, 2);
        EXPECT_EQ(f.data.mediaType, row.media);
        EXPECT_EQ(f.data.channel, 6);
        EXPECT_EQ(f.data.captureDst, row.dst);
        EXPECT_EQ(f.data.localTime, 0);
        if (row.media == 1) {
            EXPECT_EQ(f.bytes, row.frame.payload);
            EXPECT_EQ(f.video.codec, row.codec);
            EXPECT_EQ(f.video.frameType, row.frameType);
            EXPECT_EQ(f.video.width, 640);
            EXPECT_EQ(f.video.height, 360);
            // The recorder's wall clock counted as UTC.
            EXPECT_EQ(f.data.captureTime, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC).toSecsSinceEpoch());
            EXPECT_EQ(f.data.captureMs, 250);
        } else {
            EXPECT_EQ(f.bytes, row.frame.payload.mid(4));
            EXPECT_EQ(f.data.dataLength, row.frame.payload.size() - 4);
            EXPECT_EQ(f.audio.codec, row.codec);
            EXPECT_EQ(f.audio.channels, 6);
            EXPECT_EQ(f.audio.rate, 8000);
            EXPECT_EQ(f.audio.clockRate, 8000);
            EXPECT_EQ(f.data.captureMs, 7);
            // This computer's wall clock at the stamp, counted as UTC.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(1709622489, Qt::LocalTime);
            // The stamp is turned into local wall time and those digits are read as UTC. On a
            // computer one hour ahead of UTC, 07:08:09 UTC is recorded as 08:08:09 UTC.
            EXPECT_EQ(f.data.captureTime, QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch());
        }
    }
    // A throwing handler keeps neither the next handler nor the next frame away.
    RecordingHost second;
    object->RegisterStreamHandler(&RecordingHost::OnStream, &second);
    host.ThrowOnFrame(true);
    const size_t before = host.Frames().size();
    object->OnIdisFrameLoaded(Video(0x40, 0, 0).frame);
    object->OnIdisFrameLoaded(Video(0x40, 1, 0).frame);
    // The host records a frame before it throws, so two more frames show that the first exception
    // did not stop the second delivery.
    EXPECT_EQ(host.Frames().size(), before + 2);
    EXPECT_EQ(second.Frames().size(), 2u);
    // second is local to this test and dies before TearDown shuts the object down, so its handler
    // has to be withdrawn here.
    object->UnregisterStreamHandler(&RecordingHost::OnStream, &second);
}

TEST_F(ExportObject, ConnectGivesTheLoginsOutcome)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export"}));
    // Unreadable connection text fails before the network is touched, which is why the simulator
    // must not have logged a connection.
    EXPECT_FALSE(object->Connect(QStringLiteral("<ConnectionInfo")));
    EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), 0);
    // A refused login within the wait is refused.
    EXPECT_FALSE(object->Connect(ConnXml(sim.port(), QStringLiteral("wrong"))));
    EXPECT_FALSE(object->IsConnected());
    EXPECT_TRUE(object->Connect(ConnXml(sim.port())));
    EXPECT_TRUE(object->IsConnected());
    host.Clear();
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=\\d+ form=scrambled session=127 .* ok$")));
    object->Disconnect();
    EXPECT_FALSE(object->IsConnected());
    EXPECT_FALSE(host.WaitCode(2, 1, 200));  // a host disconnect is no loss
}

TEST_F(ExportObject, DataSizeFromTheFirstOverlappedSectionOrTheRequestedOne)
{
    const struct {
        long long high, low;
        int sections, overlapId;
        // The high part counts units of 2^30 and the low part is added as a signed 32-bit number:
        // 3 * 1073741824 + 5 = 3221225477, 4 * 1073741824 = 4294967296, and 0 with 0xFFFFFFFF
        // gives -1.
        long long size;
        // A section reported by the DVR wins over the requested one. With none reported the
        // request's OverlapID goes out, -1 as 0xFFFFFFFF.
        uint32_t sentSection;
    } rows[] = {
        {3, 5, 1, -1, 3221225477LL, 7u},         // the section the DVR reports
        {4, 0, 0, -1, 4294967296LL, 0xFFFFFFFFu}, // none reported: "OverlapID"
        {0, 0xFFFFFFFFLL, 0, 9, -1LL, 9u},        // the remainder is signed
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.size);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--export", "--size-high", QString::number(row.high), "--size-low",
                               QString::number(row.low), "--overlap-count", QString::number(row.sections),
                               "--overlap-id", "7"}));
        // Channel 4 would give the mask 0x10. The request names channels 1 and 2, so the 0x6
        // checked below can come only from the request.
        object->OpenStream(StreamXml(1, 4));
        ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
        host.Clear();
        EXPECT_EQ(object->CalcDataSize(RangeXml(true, {1, 2}, row.overlapId)), row.size);
        ASSERT_TRUE(host.WaitCode(73, 1, 2000));
        EXPECT_EQ(host.Notifies().back().size, row.size);
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=62 ")));
        // Command 48 asks for the overlapped sections and command 62 for the size; the second
        // carries the section that the first one found.
        const QByteArray probe = sim.received(5, 48).value(0);
        const QByteArray sizeRequest = sim.received(5, 62).value(0);
        ASSERT_EQ(probe.size(), 76);
        ASSERT_EQ(sizeRequest.size(), 76);
        const pwt::DateTime start{2026, 1, 15, 10, 20, 30};
        EXPECT_EQ(pwt::U32(reinterpret_cast<const uint8_t *>(probe.constData()), 24), pwt::PackDateTime(start));
        const auto *r = reinterpret_cast<const uint8_t *>(sizeRequest.constData());
        EXPECT_EQ(pwt::U32(r, 16), row.sentSection);
        // the request's channels, not the open ones
        EXPECT_EQ(pwt::U32(r, 20), 0x6u);
        // The size request holds each time as six single bytes, start at 24 and end at 36, while
        // the probe packs the start into one 32-bit value at 24.
        EXPECT_EQ(sizeRequest.mid(24, 6), QByteArray("\x1a\x01\x0f\x0a\x14\x1e", 6));
        EXPECT_EQ(sizeRequest.mid(36, 6), QByteArray("\x1a\x01\x0f\x0a\x14\x28", 6));
        // The object is shared by the rows: it must leave this simulator before the next one
        // starts, and drop channel 4 so that the next OpenStream begins from an empty mask.
        object->Disconnect();
        object->CloseStreamAll(StreamXml(-1, -1));
    }
}

// The first round leaves the section probe unanswered, the second the size request, so both waits
// of CalcDataSize run out once.
TEST_F(ExportObject, AnUnansweredProbeOrSizeGivesZero)
{
    for (const char *ignored : {"48", "62"}) {
        SCOPED_TRACE(ignored);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--export", "--ignore", ignored}));
        ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(object->CalcDataSize(RangeXml(true, {0})), 0);
        // At the fixture's scale a 5 s wait ends after 500 ms. A single unscaled wait would
        // already break this bound.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(object->CalcDataSize(QStringLiteral("<ExportCalcSize")), 0);
        object->Disconnect();
    }
}

namespace {

// What the simulator sends of --video for one channel: its access units.
QByteArray SimulatorUnitsDigest(const QString &video)
{
    // Lets the simulator's own access_units split the file, then prints the SHA-256 of the joined
    // units and their number, separated by a space.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, hashlib; sys.path.insert(0, sys.argv[1]); import pwt_sim; "
                        "units = pwt_sim.access_units(open(sys.argv[2], 'rb').read(), False); "
                        "print(hashlib.sha256(b''.join(u for u, _ in units)).hexdigest(), len(units))"),
         orvtest::sourceDir() + QStringLiteral("/tests/sim/pwt"), video});
    // An empty result means that Python did not finish or failed; the caller asserts against it
    // before comparing.
    return r.finished && r.exitCode == 0 ? r.out.trimmed() : QByteArray();
}

} // namespace

TEST_F(ExportObject, AnExportRunsFromStartToTheRecordersClose)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    // paced, so that the export is still running when it is started again
    ASSERT_TRUE(sim.start({"--export", "--video", h264, "--fps", "100", "--dst", "1"}));
    ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
    ASSERT_TRUE(object->OpenStream(StreamXml(1, 0)));
    // The range names channel 3 while only channel 0 is open. The mask 1 in the simulator's SELECT
    // line shows that an export takes the open channels, unlike the size query, which takes the
    // requested ones.
    ASSERT_TRUE(object->Start(RangeXml(false, {3}, 4)));
    EXPECT_TRUE(object->IsStarted());
    EXPECT_FALSE(object->Start(RangeXml(false, {0})));
    ASSERT_TRUE(host.WaitCode(71, 1, 15000));
    EXPECT_FALSE(object->IsStarted());
    EXPECT_FALSE(object->IsConnected());
    // 3 comes from OpenStream, 70 from the start and 71 from the end. The full list also rules out
    // a code 2 for the connection the DVR closed.
    EXPECT_EQ(host.Codes(), (std::vector<int>{3, 70, 71}));

    // The range and the open channels went out.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EXPORTED conn=1 channel=0 frames=45$")));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=63 ")));
    const QByteArray start = sim.received(5, 63).value(0);
    ASSERT_EQ(start.size(), 76);
    EXPECT_EQ(pwt::U32(reinterpret_cast<const uint8_t *>(start.constData()), 16), 4u);
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^SELECT conn=1 mask=1$")));

    QByteArray video;
    int videos = 0, audios = 0;
    // Starting at -1 makes a sound record that arrives before the first picture fail the
    // comparison below.
    qint64 lastVideoTime = -1;
    for (const HostFrame &f : host.Frames()) {
        EXPECT_EQ(f.data.streamId, 2);
        EXPECT_EQ(f.data.channel, 0);
        EXPECT_EQ(f.data.captureDst, 1);
        if (f.data.mediaType == 1) {
            video += f.bytes;
            ++videos;
            lastVideoTime = f.data.captureTime;
        } else {
            ++audios;
            EXPECT_EQ(f.data.dataLength, 160);
            // the recorder's wall clock, as its video carries it
            EXPECT_EQ(f.data.captureTime, lastVideoTime);
        }
    }
    EXPECT_EQ(videos, 45);
    EXPECT_EQ(audios, 45);
    const QByteArray digest = SimulatorUnitsDigest(h264);
    ASSERT_FALSE(digest.isEmpty());
    // Rebuilds the "hash count" text that the Python script prints, so one comparison covers the
    // bytes and the number of units.
    EXPECT_EQ(QCryptographicHash::hash(video, QCryptographicHash::Sha256).toHex() + " 45", digest);

    // A stop after the end sends nothing more.
    object->Stop();
    EXPECT_EQ(host.Codes(), (std::vector<int>{3, 70, 71}));
}

TEST_F(ExportObject, AHostStopEndsTheExportOnce)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    // At 10 frames a second the 45 frames of this file take over four seconds, so the stop below
    // falls into a running export.
    ASSERT_TRUE(sim.start({"--export", "--video", h264, "--fps", "10"}));
    ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
    object->Stop();  // never started: nothing
    EXPECT_TRUE(host.Codes().empty());
    ASSERT_TRUE(object->OpenStream(StreamXml(1, 2)));
    // An empty channel list is no obstacle, because the open channel 2 supplies the mask 1 << 2 =
    // 4.
    ASSERT_TRUE(object->Start(RangeXml(false, {})));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^SELECT conn=1 mask=4$")));
    object->Stop();
    // The second stop finds nothing running and must not send another 71.
    object->Stop();
    EXPECT_FALSE(object->IsStarted());
    EXPECT_EQ(host.Codes(), (std::vector<int>{3, 70, 71}));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    EXPECT_FALSE(host.WaitCode(2, 1, 300));
}

TEST_F(ExportObject, NothingReachesTheHostOnceTheObjectIsGone)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export", "--video", h264, "--fps", "40"}));
    ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
    ASSERT_TRUE(object->OpenStream(StreamXml(1, 0)));
    ASSERT_TRUE(object->Start(RangeXml(false, {0})));
    // Waits until frames really flow, so the shutdown below hits a transfer in progress.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Frames().size() >= 6; }, 10000));
    // closed mid-transfer, as PDIClose does it
    object->Uninitialize();
    object.reset();
    // Counted only after the object is destroyed, so a record that arrives later shows up as a
    // difference.
    const size_t frames = host.Frames().size();
    const size_t notifies = host.Notifies().size();
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    EXPECT_FALSE(orvtest::waitUntil([&] { return host.Frames().size() > frames; }, 300));
    EXPECT_EQ(host.Notifies().size(), notifies);
    object = std::make_unique<CPDIExport>();  // for TearDown
}

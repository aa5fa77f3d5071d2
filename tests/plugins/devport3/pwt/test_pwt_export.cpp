// The export session and its facade: the records it reads on byte spans,
// the clock offset in the time zone of the run, and the session against the
// PWT DVR simulator over loopback (requests on the wire, waits, the end of
// the data, a clip of two channels end to end).
#include "pwt_peer.h"
#include "pwtexportowner.h"

#include <devport3/pwt/iopool.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using namespace devport3;

namespace {

// Checks the export path at two levels. Hand-built records are fed straight to the session's
// parser to test consumption, unmasking, filtering and time stamps, and a facade drives a real
// session against a simulated recorder, where the received bytes, the delivered frames and the
// notification codes are compared. An export runs in a fixed order: connect, query the overlap and
// size, set the delivery mask, mark the owner as running, Start, then CloseStream. These two dates
// are the range most tests use.
const pwt::DateTime kStart{2026, 1, 15, 10, 20, 30};
const pwt::DateTime kEnd{2026, 1, 15, 10, 20, 40};

// Built with the library's own pwt::NewRequest, so the comparisons below cover the fields a
// request adds and not the common header.
QByteArray Request(uint32_t kind, uint32_t command)
{
    const std::vector<uint8_t> r = pwt::NewRequest(kind, command);
    return QByteArray(reinterpret_cast<const char *>(r.data()), int(r.size()));
}

void Put(QByteArray &r, int off, uint32_t v)
{
    // data() detaches a shared QByteArray, so a copy made earlier is not changed.
    pwt::PutU32(reinterpret_cast<uint8_t *>(r.data()), size_t(off), v);
}

// A record with header fields and a payload, as the recorder sends it.
QByteArray Record(uint32_t kind, uint32_t command, std::map<int, uint32_t> fields = {},
                  const QByteArray &payload = QByteArray(), std::map<int, uint8_t> bytes = {})
{
    QByteArray r = Request(kind, command);
    for (const auto &f : fields)
        Put(r, f.first, f.second);
    // Single bytes are written after the 32-bit fields, so they win where the two overlap.
    for (const auto &b : bytes)
        r[b.first] = char(b.second);
    // Nothing here works out the payload's length. For media kinds the callers pass it as command,
    // such as 6 for "delta!"; for device text they put it at offset 20.
    return r + payload;
}

// A session fed bytes directly, with a recording owner.
struct Parsed {
    // Declared before the session, so it is destroyed after it.
    ExportOwner owner;
    std::shared_ptr<CPwtExportCmdManager> session = CPwtExportCmdManager::Create();
    Parsed() { session->SetCallback(&ExportOwner::OnFrame, &owner); }
    ~Parsed() { session->SetCallback(nullptr, nullptr); }
    // Takes the bytes by value because the parser may rewrite them in place. A test that wants to
    // see the rewritten bytes calls ParseBytes itself.
    PwtCutResult Feed(QByteArray bytes)
    {
        return session->ParseBytes(reinterpret_cast<uint8_t *>(bytes.data()), size_t(bytes.size()));
    }
};

// A video record whose recorder-local date is 2026-01-15 10:00:00 and whose
// UTC stamp is 01:00:00 the same day: a recorder nine hours ahead.
QByteArray NineHoursAheadVideo(uint32_t channel)
{
    const uint32_t stamp = uint32_t(QDateTime(QDate(2026, 1, 15), QTime(1, 0), Qt::UTC).toSecsSinceEpoch());
    // Bytes 56 to 59 hold 26, 1, 15 and 10: the year less 2000, the month, the day and the hour.
    // The payload needs its explicit length of 4, since as a C string it would end at the first
    // zero.
    return Record(2, 4, {{16, 1}, {32, channel}, {60, stamp}}, QByteArray("\0\0\0\1", 4),
                  {{56, 26}, {57, 1}, {58, 15}, {59, 10}, {72, 0}, {73, 0}});
}

} // namespace

TEST(PwtExportRecords, HandlersOnBytes)
{
    pwttest::InstallTestMask();
    Parsed p;
    // Bit n stands for channel n, so 0x06 selects channels 1 and 2.
    p.session->SetDeliveryMask(0x06);
    const QByteArray key = QByteArray(60, '\x5A');

    // Short records wait for more; a device text without its flags is a bare header.
    EXPECT_EQ(p.Feed(Record(2, 10, {{32, 1}}, "abc")).consumed, 0u);
    EXPECT_EQ(p.Feed(Record(5, 62, {}, "1234")).consumed, 0u);
    // With 0 at offset 16 only the 76 header bytes are taken. The text behind them is not read, so
    // the flag stays off although the text contains it.
    EXPECT_EQ(p.Feed(Record(5, 72, {{16, 0}, {20, 20}}, "GDPR_ENC=1")).consumed, 76u);
    EXPECT_FALSE(p.session->HasEncryptedMedia());
    // compared without regard to case
    const QByteArray text("VER=2 gdpr_enc=1\0", 17);
    EXPECT_EQ(p.Feed(Record(5, 72, {{16, 1}, {20, uint32_t(text.size())}}, text)).consumed, size_t(76 + text.size()));
    EXPECT_TRUE(p.session->HasEncryptedMedia());

    // An undelivered key frame is still unmasked in place and moves the clock.
    QByteArray hidden = NineHoursAheadVideo(5);
    Put(hidden, 12, uint32_t(key.size()));
    Put(hidden, 16, 0);
    // Drops the 4-byte payload the helper added and puts the 60-byte key frame behind the 76-byte
    // header. Channel 5 lies outside the delivery mask.
    hidden = hidden.left(76) + key;
    const int64_t before = p.session->GetClockOffset();
    p.session->ParseBytes(reinterpret_cast<uint8_t *>(hidden.data()), size_t(hidden.size()));
    EXPECT_NE(p.session->GetClockOffset(), before);
    const QByteArray mask = pwttest::TestMask();
    // Only the first 50 payload bytes are masked: byte 49 changes, and bytes 50 to 59 stay 0x5A.
    for (int i = 0; i < key.size(); ++i)
        ASSERT_EQ(uint8_t(hidden[76 + i]), uint8_t(i < 50 ? 0x5A ^ uint8_t(mask[i]) : 0x5A)) << i;
    EXPECT_TRUE(p.owner.Frames().empty());

    // Delivered: a delta frame unchanged, kinds 3, 16 and 18 of selected channels.
    const struct {
        QByteArray record;
        bool delivered;
    } rows[] = {
        {Record(2, 6, {{16, 1}, {32, 2}}, "delta!"), true},
        {Record(3, 8, {{16, 1}}, "\1\2\3\4audi"), true},
        {Record(16, 8, {{16, 2}}, "\1\2\3\4meta"), true},
        {Record(16, 8, {{16, 3}}, "\1\2\3\4meta"), false},
        {Record(18, 8, {{16, 40}}, "\1\2\3\4wide"), false},
        {Record(3, 2, {{16, 1}}, "\1\2"), false},
        {Record(9, 0), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(p.Feed(row.record).consumed, size_t(row.record.size()));
    const std::vector<ExportedFrame> frames = p.owner.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].payload, "delta!");
    EXPECT_EQ(frames[1].kind, 3u);
    EXPECT_EQ(frames[2].kind, 16u);
    EXPECT_EQ(frames[2].channel, 2u);

    // A size reply: high × 2^30 + low, in code 73 and in the session.
    EXPECT_EQ(p.Feed(Record(5, 62, {}, QByteArray("\2\0\0\0\5\0\0\0", 8))).consumed, 84u);
    // 2 × 1073741824 + 5 = 2147483653, a value that no longer fits a signed 32-bit integer.
    EXPECT_EQ(p.owner.Sizes(), std::vector<int64_t>{2147483653LL});
    EXPECT_EQ(p.session->GetSizeHigh(), 2u);
    EXPECT_EQ(p.session->GetSizeLow(), 5u);
    // The low part counts as signed.
    EXPECT_EQ(CPwtExportCmdManager::DataSize(1, 0xFFFFFFFFu), (int64_t(1) << 30) - 1);
}

// Run under two time zones (ORV_TEST_TZ=UTC and Asia/Seoul) besides the
// default one: the recorder's date is read as this computer's local time.
TEST(PwtExportClock, RecorderNineHoursAhead)
{
    const QByteArray tz = qgetenv("TZ");
    // The offset is the recorder's date, read as local time here, less its UTC stamp of 01:00. In
    // UTC, 10:00 gives 9 hours; in Seoul 10:00 is 01:00 UTC and gives 0; in Berlin in January it
    // is 09:00 UTC and gives 8 hours.
    const struct {
        const char *zone;
        int64_t offset;
    } zones[] = {{"UTC", 9 * 3600}, {"Asia/Seoul", 0}, {"Europe/Berlin", 8 * 3600}};
    const auto *zone = std::find_if(std::begin(zones), std::end(zones), [&](const auto &z) { return tz == z.zone; });
    // An unset TZ reads as empty and skips as well, because the expected offset depends on the
    // zone.
    if (zone == std::end(zones))
        GTEST_SKIP() << "no expectation for TZ=" << tz.constData();
    Parsed p;
    p.session->SetDeliveryMask(0x02);
    // channel 3 is not delivered, yet it sets the offset
    p.Feed(NineHoursAheadVideo(3));
    EXPECT_EQ(p.session->GetClockOffset(), zone->offset);
    // The offset learned from channel 3's video is applied to records of another channel and other
    // kinds.
    p.Feed(Record(3, 8, {{16, 1}, {20, 1000000}, {24, 5}}, "\1\2\3\4audi"));
    p.Feed(Record(18, 8, {{16, 1}, {20, 0xFFFFFFF0u}}, "\1\2\3\4wrap"));
    const std::vector<ExportedFrame> frames = p.owner.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].stamp, uint32_t(1000000 + zone->offset));
    // Stamps wrap at 32 bits: with the 32400 s of the UTC run, 0xFFFFFFF0 becomes 32384.
    EXPECT_EQ(frames[1].stamp, uint32_t(0xFFFFFFF0u + uint64_t(zone->offset)));
}

namespace {

struct Export {
    ExportOwner owner;
    std::unique_ptr<CPwtExportUIThread> facade = std::make_unique<CPwtExportUIThread>();
    // A second reference to the session, so tests can still query it after the facade is gone.
    std::shared_ptr<CPwtExportCmdManager> session = facade->GetCmdManager();
    Export()
    {
        session->SetCallback(&ExportOwner::OnFrame, &owner);
        owner.Attach(facade.get());
    }
    ~Export() { Close(); }
    // The owner lets go of the facade before it is destroyed. A second call does no harm, so a
    // test may close early and leave the destructor to run it again.
    void Close()
    {
        owner.Attach(nullptr);
        facade.reset();
    }
    // With stream1 set the login carries session code 100 instead of 127, as ConnectOutcomes
    // checks.
    bool Connect(quint16 port, const char *password = "secret", bool stream1 = false)
    {
        return facade->Connect(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"),
                               QString::fromUtf8(password), 0, stream1);
    }
};

class PwtExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // 5 s waits last 500 ms
        CPwtConnection::SetWaitScale(100);
        StartIoServicePool();
    }
    void TearDown() override
    {
        // The pool stops before the scale goes back to 1000, so no running wait sees the change.
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
};

QString Hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex());
}

// Expected bytes of a size query (62) or a start request (63). The two dates are kStart and kEnd
// written out by hand, as year less 2000, month, day, hour, minute and second, and must be changed
// together with them.
QByteArray RangeBytes(uint32_t command, uint32_t overlapId, uint32_t mask, uint32_t at68, uint32_t at72)
{
    QByteArray r = Request(5, command);
    Put(r, 16, overlapId);
    Put(r, 20, mask);
    const char start[6] = {26, 1, 15, 10, 20, 30};
    const char end[6] = {26, 1, 15, 10, 20, 40};
    r.replace(24, 6, QByteArray(start, 6));
    r.replace(36, 6, QByteArray(end, 6));
    Put(r, 68, at68);
    Put(r, 72, at72);
    return r;
}

} // namespace

TEST_F(PwtExport, RequestsAndRepliesOnTheWire)
{
    pwttest::PwtSim sim;
    // the recorder's channel mask (u32 at 56 of the login reply) is 0x0F
    ASSERT_TRUE(sim.start({"--export", "--masks", "f,ff,f"}));
    Export e;
    ASSERT_TRUE(e.Connect(sim.port()));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=1 form=scrambled session=127 .* ok$")));
    EXPECT_EQ(e.session->GetRecorderChannels(), 0x0Fu);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=72 ")));

    ASSERT_TRUE(e.facade->QueryOverlap(kStart));
    EXPECT_EQ(e.owner.BlockU32(0), 1u);
    EXPECT_EQ(e.owner.BlockU32(4), 7u);
    // From byte 8 on the reply block holds its own index, so checking bytes 8 and 127 shows that
    // the whole block arrived unshifted.
    EXPECT_EQ(e.owner.Block()[8], 8);
    EXPECT_EQ(e.owner.Block()[127], 127);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=48 ")));
    QByteArray want48 = Request(5, 48);
    // From the lowest bit up: 6 bits of year (26), 4 of month (1), 5 of day (15), 5 of hour (10),
    // 6 of minute (20) and 6 of second (30).
    Put(want48, 24, 0x79453C5Au);  // 2026-01-15 10:20:30 packed
    EXPECT_EQ(Hex(sim.received(5, 48).value(0)), Hex(want48));

    // The mask sent is the one asked for, limited to the recorder's 0x0F: 0x30 becomes 0 and 0x13
    // becomes 0x03. A start in DST puts 99 at offset 72, and an end in DST puts it at 68.
    const struct {
        const char *name;
        bool useStartDst, useEndDst;
        uint32_t mask, sent, at68, at72;
    } ranges[] = {
        {"start in DST, a mask outside the recorder's", true, false, 0x30, 0, 0, 99},
        {"end in DST, a mask partly inside", false, true, 0x13, 0x03, 99, 0},
    };
    int n = 0;
    for (const auto &c : ranges) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.facade->CalcDataSize(kStart, kEnd, c.useStartDst, c.useEndDst, c.mask, 7), 1);
        // The log keeps the earlier row's request, so the wait asks for the nth match and the
        // bytes are taken at n - 1.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=62 "), ++n));
        EXPECT_EQ(Hex(sim.received(5, 62).value(n - 1)), Hex(RangeBytes(62, 7, c.sent, c.at68, c.at72)));
        EXPECT_EQ(e.owner.Sizes().back(), 2147483653LL);
        EXPECT_EQ(e.session->GetSizeHigh(), 2u);
        EXPECT_EQ(e.session->GetSizeLow(), 5u);
    }

    e.session->SetDeliveryMask(0x03);
    e.owner.SetRunning(true);
    EXPECT_TRUE(e.facade->Start(kStart, kEnd, true, false, 0x30, 9));
    EXPECT_TRUE(e.facade->CloseStream(0x13));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^SELECT conn=1 mask=3$")));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=63 ")));
    EXPECT_EQ(Hex(sim.received(5, 63).value(0)), Hex(RangeBytes(63, 9, 0, 0, 99)));
    QByteArray want0 = Request(5, 0);
    Put(want0, 16, 0x03);
    Put(want0, 20, 2);
    EXPECT_EQ(Hex(sim.received(5, 0).value(0)), Hex(want0));
    // The facade remembers the mask as it was given, 0x30, although 0 went out on the wire.
    EXPECT_EQ(e.facade->GetLastMask(), 0x30u);
    EXPECT_EQ(e.facade->GetLastOverlapId(), 9u);

    // The range carries no video here: the kind-16 records, then the close.
    ASSERT_TRUE(e.owner.WaitStops(1, 10000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return e.session->GetState() == CPwtConnection::kClosed; }, 5000));
    const std::vector<ExportedFrame> frames = e.owner.Frames();
    // One record for each of channels 0 and 1, the two selected by CloseStream's reduced mask.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, 16u);
    EXPECT_EQ(frames[1].channel, 1u);
    // One 73 for each of the two size queries, then 71 when the running export ends.
    EXPECT_EQ(e.owner.Codes(), (std::vector<int>{73, 73, 71}));
    EXPECT_EQ(e.owner.Stops(), 1);
}

TEST_F(PwtExport, EachWaitEndsOnItsOwnReply)
{
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"the size query answered by an overlap reply", {"--size-reply-as", "48"}},
        {"the size query unanswered while the device text arrives", {"--ignore", "62"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start(QStringList{"--export"} + c.args));
        Export e;
        ASSERT_TRUE(e.Connect(sim.port()));
        // the device-information request follows the login at once
        EXPECT_EQ(e.facade->CalcDataSize(kStart, kEnd, false, false, 1, 0), 0);
        EXPECT_EQ(e.session->GetSizeHigh(), 0u);
        EXPECT_TRUE(e.owner.Sizes().empty());
        // the overlap query still gets its own answer
        EXPECT_TRUE(e.facade->QueryOverlap(kStart));
        EXPECT_EQ(e.owner.BlockU32(4), 7u);
    }
}

TEST_F(PwtExport, WrongPasswordFailsWithinTheFullWait)
{
    // Full-length waits, so that finishing in under 5 s shows the refusal itself ended Connect and
    // not its timer.
    CPwtConnection::SetWaitScale(1000);
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export"}));
    Export e;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(e.Connect(sim.port(), "wrong"));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(e.session->GetState(), CPwtConnection::kClosed);
    // the refusal's drop is reported as a lost connection
    ASSERT_TRUE(orvtest::waitUntil([&] { return !e.owner.Codes().empty(); }, 5000));
    EXPECT_EQ(e.owner.Codes(), std::vector<int>{2});
}

TEST_F(PwtExport, ConnectOutcomes)
{
    {
        SCOPED_TRACE("scrambled refused, plain accepted, then connected already");
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--export", "--refuse-scrambled", "0"}));
        Export e;
        EXPECT_TRUE(e.Connect(sim.port(), "secret", true));
        // The refused scrambled login used up conn=1, and the plain retry runs on a new
        // connection.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=2 form=plain session=100 .* ok$")));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(e.Connect(sim.port()));
        // No new connection (counted below) and no wait; the bound leaves
        // room for a loaded machine's scheduling.
        EXPECT_LT(timer.elapsed(), 500);
        // Both connections belong to the first Connect, so the second one opened none.
        EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), 2);
        EXPECT_TRUE(e.owner.Codes().empty());
    }
    {
        SCOPED_TRACE("bad arguments leave the session closed");
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--export"}));
        Export e;
        EXPECT_FALSE(e.Connect(0));
        EXPECT_EQ(e.session->GetState(), CPwtConnection::kClosed);
        EXPECT_FALSE(e.facade->Connect(QString(), sim.port(), QStringLiteral("admin"), QStringLiteral("secret"), 0, false));
        EXPECT_EQ(e.session->GetState(), CPwtConnection::kClosed);
        // The same facade must still connect after two rejected attempts.
        EXPECT_TRUE(e.Connect(sim.port()));
        EXPECT_EQ(e.session->GetState(), CPwtConnection::kLoggedIn);
    }
}

TEST_F(PwtExport, RequestsWhileNotLoggedInSendNothing)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export"}));
    Export e;
    ASSERT_TRUE(e.Connect(sim.port()));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=72 ")));
    EXPECT_TRUE(e.facade->Disconnect());
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    // full waits: a query that waited would take 5 s
    CPwtConnection::SetWaitScale(1000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(e.facade->QueryOverlap(kStart));
    EXPECT_EQ(e.facade->CalcDataSize(kStart, kEnd, false, false, 1, 0), 0);
    // Start and CloseStream return true even when nothing can be sent, so the simulator's log is
    // the evidence, and the short elapsed time shows that no query waited.
    EXPECT_TRUE(e.facade->Start(kStart, kEnd, false, false, 1, 0));
    EXPECT_TRUE(e.facade->CloseStream(1));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=(0|48|62|63) ")), 0);
    EXPECT_EQ(e.session->GetSizeHigh(), 0u);
    EXPECT_TRUE(e.owner.Codes().empty());
}

TEST_F(PwtExport, EndOfData)
{
    // Both closes stop the owner once, but code 71 is sent only when an export was running; an
    // idle session ends without a code.
    const struct {
        const char *name;
        QStringList args;
        bool exporting;
        std::vector<int> codes;
    } cases[] = {
        {"the recorder closes after the range", {"--export"}, true, {71}},
        {"the recorder closes an idle session", {"--export", "--close-idle"}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start(c.args));
        Export e;
        ASSERT_TRUE(e.Connect(sim.port()));
        if (c.exporting) {
            e.owner.SetRunning(true);
            e.facade->Start(kStart, kEnd, false, false, 1, 0);
            e.facade->CloseStream(1);
        }
        ASSERT_TRUE(e.owner.WaitStops(1, 10000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
        ASSERT_TRUE(orvtest::waitUntil([&] { return e.session->GetState() == CPwtConnection::kClosed; }, 5000));
        EXPECT_FALSE(e.session->IsLoggedIn());
        EXPECT_EQ(e.owner.Stops(), 1);
        EXPECT_EQ(e.owner.Codes(), c.codes);
        // a closed session refuses at once
        EXPECT_FALSE(e.facade->QueryOverlap(kStart));
    }
}

TEST_F(PwtExport, DestroyingTheFacadeMidTransferNotifiesNothing)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export", "--video", h264, "--fps", "20"}));
    Export e;
    ASSERT_TRUE(e.Connect(sim.port()));
    e.session->SetDeliveryMask(1);
    e.owner.SetRunning(true);
    e.facade->Start(kStart, kEnd, false, false, 1, 0);
    e.facade->CloseStream(1);
    // Three frames in hand show that the transfer is under way when the facade is destroyed.
    ASSERT_TRUE(e.owner.WaitFrames(3, 10000));
    e.Close();
    // Counted after Close. Waiting for the simulator to see the connection end gives a stray frame
    // time to show up before the counts are compared.
    const size_t frames = e.owner.Frames().size();
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    // The simulator writes no EXPORTED line, so the transfer really was cut short.
    EXPECT_EQ(sim.count(QStringLiteral("^EXPORTED ")), 0);
    EXPECT_EQ(e.owner.Frames().size(), frames);
    EXPECT_TRUE(e.owner.Codes().empty());
    EXPECT_EQ(e.owner.Stops(), 0);
}

TEST_F(PwtExport, TenSecondsOfTwoChannelsGiveTheSourcesFrames)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export", "--video", h264}));
    Export e;
    ASSERT_TRUE(e.Connect(sim.port()));
    const pwt::DateTime from{2026, 1, 15, 10, 0, 0}, to{2026, 1, 15, 10, 0, 10};
    ASSERT_TRUE(e.facade->QueryOverlap(from));
    // The overlap number from the reply is passed on to the size query and to Start, as both take
    // it as an argument.
    ASSERT_EQ(e.facade->CalcDataSize(from, to, false, false, 0x06, e.owner.BlockU32(4)), 1);
    e.session->SetDeliveryMask(0x06);
    e.owner.SetRunning(true);
    EXPECT_TRUE(e.facade->Start(from, to, false, false, 0x06, e.owner.BlockU32(4)));
    EXPECT_TRUE(e.facade->CloseStream(0x06));
    ASSERT_TRUE(e.owner.WaitStops(1, 30000));
    // Code 71 and the stop come from the session, while this line comes from the simulator's log,
    // so it needs a wait of its own.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EXPORTED conn=1 channel=2 ")));
    EXPECT_EQ(e.owner.Codes(), (std::vector<int>{73, 71}));

    std::map<uint32_t, std::string> video;
    std::map<uint32_t, int> videoCount, audio, media;
    for (const ExportedFrame &f : e.owner.Frames()) {
        if (f.kind == pwt::kKindVideo) {
            // Payloads are joined in order of arrival, so a lost, repeated or swapped frame
            // changes the decoded result.
            video[f.channel] += f.payload;
            ++videoCount[f.channel];
        } else if (f.kind == pwt::kKindAudio) {
            ++audio[f.channel];
        } else {
            ++media[f.channel];
        }
    }
    // Decodes the file with ffmpeg and returns one checksum line per frame. Lines starting with #
    // are dropped because they describe the stream and the tool, not the pictures.
    auto framemd5 = [](const QString &file) {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                       QStringLiteral("h264"), QStringLiteral("-i"), file, QStringLiteral("-f"),
                                       QStringLiteral("framemd5"), QStringLiteral("-")});
        QByteArray out;
        for (const QByteArray &line : r.out.split('\n'))
            if (!line.startsWith('#'))
                out += line + '\n';
        return out;
    };
    const QByteArray want = framemd5(h264);
    // If ffmpeg gave nothing, both sides of the comparison below would be empty and equal.
    ASSERT_FALSE(want.trimmed().isEmpty());
    ASSERT_EQ(video.size(), 2u);
    QTemporaryDir dir;
    for (uint32_t channel : {1u, 2u}) {
        SCOPED_TRACE(channel);
        const QString file = dir.filePath(QStringLiteral("channel%1.h264").arg(channel));
        ASSERT_TRUE(orvtest::writeFile(file, QByteArray::fromStdString(video[channel])));
        EXPECT_EQ(framemd5(file), want);
        // The simulator sends one audio record with each video frame and a single record of the
        // remaining kind per channel.
        EXPECT_EQ(audio[channel], videoCount[channel]);
        EXPECT_EQ(media[channel], 1);
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^EXPORTED conn=1 channel=%1 frames=%2$").arg(channel).arg(videoCount[channel])));
    }
}

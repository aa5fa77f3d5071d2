// Devport6's export object against the device simulator through the SDK
// stand-in: the size of a range, the backup from its start to the device's
// end, the stream records it delivers, and a device that does not answer.

#include "devport6_hosttestkit.h"
#include "zksdk_peer.h"

#include <devport6/core/devport6export.h>
#include <devport6/sdk/sdkdeviceregistry.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

using namespace devport6;

namespace {

using namespace d6test;

std::vector<unsigned char> ExportPacket(int length, std::size_t bytes, int dst)
{
    std::vector<unsigned char> b = d6test::Reply(0x80001002, 160 + bytes);
    Put32(b, 40, std::uint32_t(kT0));
    Put32(b, 44, 500000);
    Put32(b, 52, std::uint32_t(dst));
    Put32(b, 72, 1);
    Put32(b, 76, 640);
    Put32(b, 80, 360);
    Put32(b, 84, 1);
    Put32(b, 140, std::uint32_t(length));
    return b;
}

// Whether the export counted as started when its backup request went out.
struct StartedAtHandOver {
    // The stop at the end of the transfer is sent from an SDK thread.
    static std::atomic<CPDIExport *> &Object()
    {
        static std::atomic<CPDIExport *> object{nullptr};
        return object;
    }
    static std::atomic<int> &Seen()
    {
        static std::atomic<int> seen{-1};
        return seen;
    }
    static void Observe(std::uint32_t command, const unsigned char *block, std::size_t size)
    {
        CPDIExport *object = Object().load();
        if (command == 16385 && size >= 16 && block[12] == 1 && object)
            Seen() = object->IsStarted() ? 1 : 0;
    }
};

} // namespace

// The device may report the transfer done before the SDK returns from
// taking the start: the export counts as started from the hand-over on,
// and its end comes after its start.
TEST(Devport6ExportSim, TheStartCountsBeforeTheSdkHasIt)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--backup-frames", "2"}));
    CPDIExport exporter;
    HostSide host;
    host.Attach(exporter);
    ASSERT_TRUE(exporter.Connect(d6test::ConnXml(sim.port(), sim.port())));
    StartedAtHandOver::Object() = &exporter;
    SdkDevice::SetRequestObserver(&StartedAtHandOver::Observe);
    EXPECT_TRUE(exporter.Start(RangeXml<CPDIExportInfoParam>(true)));
    SdkDevice::SetRequestObserver(nullptr);
    StartedAtHandOver::Object() = nullptr;
    EXPECT_EQ(StartedAtHandOver::Seen().load(), 1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(71) == 1; }));
    EXPECT_EQ(host.Codes(), (std::vector<int>{70, 71}));
}

TEST(Devport6ExportSim, SizeStartTransferAndTheDevicesEnd)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--video", H264(), "--backup-frames", "12", "--backup-mib", "5000", "--overlap-ids", "4,8"}));
    d6test::Requests requests;
    CPDIExport exporter;
    HostSide host;
    host.Attach(exporter);
    EXPECT_EQ(exporter.CalcDataSize(RangeXml<CPDIExportCalcSizeParam>(false)), 0);  // not connected
    EXPECT_FALSE(exporter.Connect(QStringLiteral("<x")));
    ASSERT_TRUE(exporter.Connect(d6test::ConnXml(sim.port(), sim.port())));
    EXPECT_TRUE(exporter.IsConnected());
    // The overlap support comes with the device information, after the login.
    const auto session = SdkDeviceRegistry::Instance()->FindSession(exporter.ExportHandle());
    ASSERT_TRUE(session);
    ASSERT_TRUE(orvtest::waitUntil([&] { return session->GetCameraCount() > 0; }));

    // Opening only tells the host; the data comes with Start.
    requests.Clear();
    EXPECT_TRUE(exporter.OpenStream(d6test::StreamXml(1, 2)));
    EXPECT_FALSE(exporter.IsStreamOpened(d6test::StreamXml(1, 2)));
    EXPECT_TRUE(requests.All().empty());
    ASSERT_EQ(host.Codes(), std::vector<int>{3});
    EXPECT_EQ(host.Last(3).channel, 2);

    // The size: 5000 MiB whole in 64 bits; the DST flag instead of a lookup.
    host.Clear();
    EXPECT_EQ(exporter.CalcDataSize(RangeXml<CPDIExportCalcSizeParam>(true)), 5000ll * 1048576ll);
    ASSERT_EQ(host.Codes(), std::vector<int>{73});
    EXPECT_EQ(host.Last(73).size, 5000ull * 1048576ull);
    ASSERT_EQ(Blocks(requests, 16384).size(), 1u);
    EXPECT_EQ(GetI32(Blocks(requests, 16384)[0], 20), 10000);
    EXPECT_EQ(GetI32(Blocks(requests, 16384)[0], 24), -1);
    EXPECT_TRUE(Blocks(requests, 28672).empty());
    EXPECT_EQ(exporter.CalcExportDataSize(RangeXml<CPDIExportCalcSizeParam>(false)), 5000ll * 1048576ll);
    ASSERT_EQ(Blocks(requests, 16384).size(), 2u);
    EXPECT_EQ(GetI32(Blocks(requests, 16384)[1], 20), 4);  // the first id at the start
    ASSERT_EQ(Blocks(requests, 28672).size(), 1u);
    EXPECT_EQ(Get32(Blocks(requests, 28672)[0], 0), std::uint32_t(kT0));

    // Start: size, then the backup; the device streams and ends at 100 %.
    host.Clear();
    requests.Clear();
    ASSERT_TRUE(exporter.Start(RangeXml<CPDIExportInfoParam>(false)));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^BACKUP .* frames=12 ")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(71) == 1; }));
    EXPECT_FALSE(exporter.IsStarted());
    EXPECT_EQ(exporter.StartTime(), Utc(kT0));
    const auto codes = host.Codes();
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes, (std::vector<int>{70, 71}));
    const auto start = Blocks(requests, 16385);
    ASSERT_GE(start.size(), 2u);  // the start, and the stop at the end
    EXPECT_EQ(Get32(start[0], 12), 1u);
    EXPECT_EQ(GetI32(start[0], 20), kT0);
    EXPECT_EQ(GetI32(start[0], 24), kT0 + 600);
    EXPECT_EQ(GetI32(start[0], 28), 4);
    EXPECT_EQ(Get32(start[0], 200), 2u);
    EXPECT_EQ(Get32(start[0], 204), 1u);
    EXPECT_EQ(Get32(start[0], 300), 4u);
    EXPECT_EQ(Get32(start[1], 12), 128u);
    const auto frames = host.Frames();
    ASSERT_EQ(frames.size(), 12u);
    for (const HostSide::Frame &f : frames) {
        EXPECT_EQ(f.streamId, 2);
        EXPECT_EQ(f.captureTime, kT0);
        EXPECT_EQ(f.localTime, kT0);
        EXPECT_EQ(f.localMs, f.captureMs);
        EXPECT_EQ(f.captureDst, 1);
        EXPECT_EQ(f.codec, 3);
    }
    const QRegularExpressionMatch sent =
        QRegularExpression(QStringLiteral("BACKUP conn=\\d+ frames=12 bytes=(\\d+)")).match(QString::fromUtf8(sim.log()));
    ASSERT_TRUE(sent.hasMatch());
    EXPECT_EQ(host.bytes, sent.captured(1).toULongLong());

    // The channels of the last Start close in order, once.
    host.Clear();
    exporter.CloseStreamAll(d6test::StreamXml(-1, 0));
    exporter.CloseStreamAll(d6test::StreamXml(-1, 0));
    std::vector<int> closed;
    for (const auto &n : host.Notes())
        closed.push_back(n.channel);
    EXPECT_EQ(closed, (std::vector<int>{1, 4}));

    // Hand-made packets: the DST marker from offset 52; a length past the block.
    host.Clear();
    for (const auto &p : {ExportPacket(20, 20, 0), ExportPacket(21, 20, 1), ExportPacket(-3, 20, 1)})
        CPDIExport::OnStreamPacket(p.data(), &exporter);
    ASSERT_EQ(host.Frames().size(), 1u);
    EXPECT_EQ(host.Frames()[0].captureDst, 0);
    EXPECT_EQ(host.Frames()[0].captureMs, 500);
    EXPECT_EQ(host.Frames()[0].localMs, 500);
}

TEST(Devport6ExportSim, ARunningBackupRefusesASecondStartAndAMissingSizeStartsNone)
{
    d6test::Requests requests;
    {
        // No progress ever: the backup runs until the host stops it.
        zksdktest::DeviceSim sim;
        ASSERT_TRUE(sim.start({"--silent", "16385"}));
        CPDIExport exporter;
        HostSide host;
        host.Attach(exporter);
        ASSERT_TRUE(exporter.Connect(d6test::ConnXml(sim.port(), sim.port())));
        ASSERT_TRUE(exporter.Start(RangeXml<CPDIExportInfoParam>(true)));
        EXPECT_TRUE(exporter.IsStarted());
        requests.Clear();
        EXPECT_FALSE(exporter.Start(RangeXml<CPDIExportInfoParam>(true)));
        EXPECT_TRUE(requests.All().empty());
        exporter.Stop();
        EXPECT_FALSE(exporter.IsStarted());
        ASSERT_EQ(Blocks(requests, 16385).size(), 1u);
        EXPECT_EQ(Get32(Blocks(requests, 16385)[0], 12), 128u);
        exporter.Stop();  // not started: nothing more
        EXPECT_EQ(Blocks(requests, 16385).size(), 1u);
        EXPECT_EQ(host.Codes(), (std::vector<int>{70, 71}));

        // A host that stops the export from its handler of the start.
        struct StopOnStart {
            static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
            {
                if (msg->code == 70)
                    static_cast<CPDIExport *>(user)->Stop();
            }
        };
        exporter.RegisterNotifyHandler(&StopOnStart::OnNotify, &exporter);
        host.Clear();
        EXPECT_FALSE(exporter.Start(RangeXml<CPDIExportInfoParam>(true)));  // stopped already
        EXPECT_FALSE(exporter.IsStarted());
        // (71 reaches the other handler inside the delivery of 70)
        auto codes = host.Codes();
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<int>{70, 71}));
    }
    {
        zksdktest::DeviceSim sim;
        ASSERT_TRUE(sim.start({"--silent", "16384"}));
        CPDIExport exporter;
        HostSide host;
        host.Attach(exporter);
        exporter.SetWaitDivisor(1000);
        ASSERT_TRUE(exporter.Connect(d6test::ConnXml(sim.port(), sim.port())));
        requests.Clear();
        EXPECT_FALSE(exporter.Start(RangeXml<CPDIExportInfoParam>(true)));
        EXPECT_FALSE(exporter.IsStarted());
        EXPECT_TRUE(Blocks(requests, 16385).empty());
        EXPECT_EQ(exporter.CalcDataSize(RangeXml<CPDIExportCalcSizeParam>(true)), 0);
        ASSERT_EQ(host.Codes(), std::vector<int>{73});
        EXPECT_EQ(host.Last(73).size, 0u);
    }
}

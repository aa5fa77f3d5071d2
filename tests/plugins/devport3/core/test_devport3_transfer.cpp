// Recorded video and firmware through Devport3.pdi as the host drives them:
// the host's search adapter lists the PWT DVR simulator's events and POS
// texts and has an export measured (code 73), its export adapter measures
// and downloads ten seconds (codes 70 to 71, the bytes the simulator sent),
// and its setup adapter logs in and uploads a firmware file with progress
// and result.
#include "pwt_peer.h"
#include "recordinghost.h"

#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <session/pdihost/pdisetupadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

// In the wire form the export test checks, this time reads 1a010f0a141e: year 26, month 1, day 15,
// then 10:20:30, one byte each.
const QDateTime kStart(QDate(2026, 1, 15), QTime(10, 20, 30), Qt::UTC);

// The bytes of the simulator's access units of video, as it sends them.
QByteArray SimulatorUnitsDigest(const QString &video)
{
    // The simulator's own module splits the video, so the digest covers just the units it would
    // send. With -c, sys.argv[1] is the simulator's directory and sys.argv[2] the video file.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, hashlib; sys.path.insert(0, sys.argv[1]); import pwt_sim; "
                        "units = pwt_sim.access_units(open(sys.argv[2], 'rb').read(), False); "
                        "print(hashlib.sha256(b''.join(u for u, _ in units)).hexdigest())"),
         orvtest::sourceDir() + QStringLiteral("/tests/sim/pwt"), video});
    // An empty result means that the helper did not run to a good end. The caller asserts on that
    // first, so a broken helper is not mistaken for wrong video. trimmed() drops the newline that
    // print adds.
    return r.finished && r.exitCode == 0 ? r.out.trimmed() : QByteArray();
}

} // namespace

// One login serves the counts, lists and thumbnails, and the measuring opens a second one beside
// it. The simulator's log confirms what went over each connection.
TEST(Devport3Transfer, TheHostsSearchAdapterListsEventsAndHasAnExportMeasured)
{
    pwttest::InstallTestMask();
    pwttest::PwtSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    // The two size halves combine as high * 2^30 + low, so 1 and 1000 must come out as 1073741824
    // + 1000 = 1073742824.
    ASSERT_TRUE(sim.start({"--search", "--search-devinfo", "O2_INTERFACE=Y EVENT_SEARCH=Y POS_SEARCH=Y",
                           "--event-results", "3", "--text-results", "2", "--size-exchange", "good", "--size-high",
                           "1", "--size-low", "1000", "--thumbnail", "--video", h264}));
    CPDISearchAdapter search;
    ASSERT_TRUE(search.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
    RecordingHost host;
    // The handlers are plain functions, so &host is registered with them to say which recorder
    // they fill.
    search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&RecordingHost::OnNotify)), &host);
    search.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&RecordingHost::OnStream)), &host);
    // not connected: nothing is searched
    int count = 7;
    // count starts at 7, a value the search would not produce here, so the next check shows that a
    // refused call leaves it untouched.
    EXPECT_FALSE(search.GetEventCount({0}, {1}, 0, kStart, kStart, false, false, &count));
    EXPECT_EQ(count, 7);
    ASSERT_TRUE(search.Connect(QStringLiteral("127.0.0.1"), 80, sim.port(), 0, QStringLiteral("admin"),
                               QStringLiteral("secret"), QString(), 0, false, 0));
    // The login is polled for rather than taken from Connect's return value, since the searches
    // below need it to be complete.
    ASSERT_TRUE(orvtest::waitUntil([&] { return search.IsConnected(); }, 15000));

    const QDateTime from(QDate(2018, 8, 21), QTime(14, 0), Qt::UTC);
    const QDateTime to = from.addSecs(3600);
    ASSERT_TRUE(search.GetEventCount({0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 7}, 0, from, to, false, false, &count));
    EXPECT_EQ(count, 3);
    QString events;
    ASSERT_TRUE(search.GetEvents({0, 1, 2, 3}, {0, 1, 2, 3, 4}, 0, from, to, false, false, 0, 29, &events));
    // Records are joined by commas and their fields by bars. The three lie one minute apart from
    // the start of the range.
    EXPECT_EQ(events, QStringLiteral("1|4|2018-08-21|14:00:00,2|1|2018-08-21|14:01:00,3|0|2018-08-21|14:02:00"));
    ASSERT_TRUE(search.GetPosEventCount({0, 1}, from, to, false, false, QString(), 30, &count));
    EXPECT_EQ(count, 2);
    QString pos;
    ASSERT_TRUE(search.GetPosEvents({0, 1}, from, to, false, false, 0, 29, QString(), 30, &pos));
    // POS texts have another layout than events: semicolons between fields, CR LF between records
    // and none after the last.
    EXPECT_EQ(pos, QStringLiteral("0;POS item 0;2018-08-21 14:00:00\r\n1;POS item 1;2018-08-21 14:01:00"));

    // A thumbnail of an open channel comes as a single picture.
    ASSERT_TRUE(search.OpenStream(1, 2, from));
    ASSERT_TRUE(search.GetThumbnail(2, from.addSecs(62), 0, 0, 0));
    // The log line must exist before the match below reads the picture's size from it.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^THUMB conn=1 channel=2 bytes=\\d+$")));
    const QRegularExpressionMatch thumb =
        QRegularExpression(QStringLiteral("THUMB conn=1 channel=2 bytes=(\\d+)")).match(QString::fromUtf8(sim.log()));
    // The simulator can log the picture before the host has received it, so the frame needs a wait
    // of its own.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !host.Frames().empty(); }, 5000));
    const HostFrame picture = host.Frames().front();
    EXPECT_EQ(picture.data.mediaType, 32);
    EXPECT_EQ(picture.data.channel, 2);
    EXPECT_EQ(picture.bytes.size(), thumb.captured(1).toInt());
    // The length 4 is given because the start code begins with zero bytes. Without it the array
    // would end at the first one and be empty, and every picture starts with an empty array.
    EXPECT_TRUE(picture.bytes.startsWith(QByteArray("\0\0\0\1", 4)));
    // one of a channel not open is not handed on
    ASSERT_TRUE(search.GetThumbnail(3, from, 0, 0, 0));
    // Waiting for the simulator's answer first makes the 300 ms below count from a picture that
    // was really sent. The request itself succeeds; just the delivery is withheld.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^THUMB conn=1 channel=3 ")));
    EXPECT_FALSE(orvtest::waitUntil([&] { return host.Frames().size() > 1; }, 300));

    // The size: 0 from the export, the bytes as code 73 over a connection of its own.
    EXPECT_EQ(search.CalcExportDataSize({0, 1}, from, from.addSecs(10), false, false, 0, true, 0, false), 0);
    ASSERT_TRUE(host.WaitCode(73, 1, 5000));
    // The value is 1 * 2^30 + 1000, from the sizes the simulator was started with.
    EXPECT_EQ(host.Notifies().back().size, 1073742824LL);
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=2 form=plain session=127 ")));
    // The measuring login must not have replaced or closed the search connection.
    EXPECT_TRUE(search.IsConnected());

    // host is declared after search and so is destroyed first. The handlers that point to it
    // therefore have to go before the scope ends.
    search.Disconnect();
    search.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    search.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    search.CloseAndUnload();
}

// The download is checked from both sides: the simulator's log for the request and the frame
// count, the recorder for the order of codes and the exact video bytes.
TEST(Devport3Transfer, TheHostsExportAdapterDownloadsTenSeconds)
{
    pwttest::InstallTestMask();
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--export", "--video", h264, "--size-high", "3", "--size-low", "5"}));
    CPDIExportAdapter exporter;
    ASSERT_TRUE(exporter.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
    RecordingHost host;
    exporter.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&RecordingHost::OnNotify)), &host);
    exporter.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&RecordingHost::OnStream)), &host);
    ASSERT_TRUE(exporter.Connect(QStringLiteral("127.0.0.1"), sim.port(), sim.port(), QStringLiteral("admin"),
                                 QStringLiteral("secret"), QString(), 0, false, 0));
    // No polling here, unlike the search adapter: the export login has to be complete when Connect
    // returns.
    EXPECT_TRUE(exporter.IsConnected());

    const QDateTime end = kStart.addSecs(10);
    // This adapter returns the size directly, 3 * 2^30 + 5 = 3221225477, and the same value is
    // also reported as code 73, checked further down.
    EXPECT_EQ(exporter.CalcDataSize({0}, kStart, end, false, false, 0, true), 3221225477LL);
    ASSERT_TRUE(exporter.OpenStream(1, 0, kStart));
    EXPECT_TRUE(exporter.IsStreamOpened(1, 0));
    ASSERT_TRUE(exporter.Start(QString(), kStart, end, false, false, 0, QString(), true, {0}));
    ASSERT_TRUE(host.WaitCode(71, 1, 20000));
    // The test makes no stop call, so the export has to end by itself, and be over by the time 71
    // is seen.
    EXPECT_FALSE(exporter.IsStarted());
    // The whole list is compared, so a repeated, extra or misplaced code fails too. The 73 comes
    // first because CalcDataSize ran before Start.
    EXPECT_EQ(host.Codes(), (std::vector<int>{73, 3, 70, 71}));
    EXPECT_EQ(host.Notifies().front().size, 3221225477LL);

    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EXPORTED conn=1 channel=0 frames=45$")));
    // The end differs from the start in its last byte alone: 1e is 30 seconds and 28 is 40. The
    // channel list {0} arrives as mask 1, bit 0 set.
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^EXPORT conn=1 start=1a010f0a141e end=1a010f0a1428 mask=1$")));
    QByteArray video;
    int frames = 0;
    for (const HostFrame &f : host.Frames()) {
        EXPECT_EQ(f.data.streamId, 2);
        if (f.data.mediaType == 1) {
            // The payloads are joined in order of arrival, so the digest also catches a lost,
            // doubled or swapped frame.
            video += f.bytes;
            ++frames;
            EXPECT_EQ(f.video.codec, 3);
        }
    }
    EXPECT_EQ(frames, 45);
    const QByteArray digest = SimulatorUnitsDigest(h264);
    ASSERT_FALSE(digest.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(video, QCryptographicHash::Sha256).toHex(), digest);

    exporter.CloseStreamAll(-1);
    EXPECT_FALSE(exporter.IsStreamOpened(1, 0));
    exporter.Disconnect();
    exporter.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    exporter.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    exporter.CloseAndUnload();
}

// An upload is followed from file to file: what the simulator writes out must equal what the host
// sent, with the closing codes in a fixed order.
TEST(Devport3Transfer, TheHostsSetupAdapterUploadsFirmware)
{
    pwttest::InstallTestMask();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received.bin"));
    QString firmware = dir.filePath(QStringLiteral("fw.bin"));
    QByteArray bytes;
    // The factor 13 is odd, so the bytes run through all 256 values before they repeat, and a
    // block shifted by less than 256 bytes shows up in the comparison.
    for (int i = 0; i < 20000; ++i)
        bytes.append(char(i * 13 + 1));
    ASSERT_TRUE(orvtest::writeFile(firmware, bytes));

    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--setup", "--fw-out", out}));
    CPDISetupAdapter setup;
    ASSERT_TRUE(setup.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
    RecordingHost host;
    // A second recorder for the stream registrations alone; it must still be empty at the end,
    // which shows that neither of them took effect.
    RecordingHost streams;
    setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&RecordingHost::OnNotify)), &host);
    // the setup family takes notify handlers only
    setup.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&RecordingHost::OnStream)), &streams);
    setup.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDINotifyHandler(&RecordingHost::OnNotify)), &streams);
    EXPECT_FALSE(setup.ShowSetup());
    EXPECT_TRUE(setup.OpenSetup(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("admin"), QString()));
    ASSERT_TRUE(setup.Connect(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("admin"),
                              QStringLiteral("secret"), QString(), 0, false, 0));
    EXPECT_TRUE(setup.IsConnected());
    ASSERT_TRUE(setup.UpgradeFirmware2(nullptr, 0, &firmware));
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            // One copy serves the whole test of the last entry, as the list can grow between two
            // calls.
            const std::vector<HostNotify> n = host.Notifies();
            return !n.empty() && n.back().code == 80 && n.back().payload == 100;
        },
        20000));
    const std::vector<HostNotify> n = host.Notifies();
    // Guards the index n.size() - 2 below, which would wrap around for a shorter list.
    ASSERT_GE(n.size(), 2u);
    // the session's status 0 for a finished upload, then its 100 %
    EXPECT_EQ(n[n.size() - 2].code, 81);
    EXPECT_EQ(n[n.size() - 2].payload, 0);
    // The simulator's closing line is awaited before its output file is read.
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^FWDONE conn=1 bytes=20000 ")));
    QFile received(out);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), bytes);
    EXPECT_TRUE(streams.Notifies().empty());
    EXPECT_TRUE(streams.Frames().empty());

    setup.Disconnect();
    EXPECT_FALSE(setup.IsConnected());
    setup.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    setup.CloseAndUnload();
}

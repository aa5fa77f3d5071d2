// The firmware-upload session against the DVR simulator: uploads in both
// framings, the name checks, the DVR's refusals, a stop during an upload,
// the model without firmware upload and the keep-alive on the test clock.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_fwr.h>
#include <qel_session.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <string>

using namespace qelint;

using namespace dvrtest;

namespace {

// The i / 97 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is 3328 +
// 2, masked to 2. With i * 13 alone, a block lost, repeated or swapped at a multiple of 256 would
// leave the same bytes and the comparison with the DVR's copy would not notice.
QByteArray image(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + i / 97) & 0xFF);
    return b;
}

// Simulator options, one list for each way a model is handled. Only kMode4 asks for the other
// framing, so the tests compare a list with kMode4 to choose the command codes they wait for.
const QStringList kMode2{QStringLiteral("--model"), QStringLiteral("MXV1-ST08"), QStringLiteral("--version"),
                         QStringLiteral("1.0.0.5")};
const QStringList kMode3{QStringLiteral("--model"), QStringLiteral("WM16"), QStringLiteral("--version"),
                         QStringLiteral("1.3.8.0")};
const QStringList kMode1{QStringLiteral("--model"), QStringLiteral("VU-V16"), QStringLiteral("--version"),
                         QStringLiteral("V#1.3.7.2")};
const QStringList kMode4{QStringLiteral("--framing"), QStringLiteral("be"), QStringLiteral("--model"),
                         QStringLiteral("XR-1600"), QStringLiteral("--version"), QStringLiteral("2.1.4.7")};

// Deletes the session when the scope ends, so an ASSERT that returns early from a test does not
// leave it behind.
struct Session {
    qel_session s = nullptr;
    ~Session()
    {
        if (s)
            qel_fwr_delete(s);
    }
};

// The length includes the terminator, because the announcement carries it: withNul("ver:") is five
// bytes, not four.
QByteArray withNul(const char *text) { return QByteArray(text, int(strlen(text)) + 1); }

int reason(qel_session s)
{
    char text[256];
    return qel_get_reason(s, text, sizeof text);
}

// workerEnds decides what the test waits for: the worker's end, or else the end event or, with
// kNoEnd, the reason code. A null file stands for a path that is never created.
struct FwrCase {
    const char *name;
    QStringList sim;
    const char *file;
    int end;         // 0x60002 value, or kNoEnd
    int reason;      // after the upload (0: not checked)
    bool workerEnds; // the worker ends after the upload
    QString sent;    // a command the DVR must have got ("" none)
};
// Lies outside the values 0 and -1 that the table expects from the end event.
constexpr int kNoEnd = 99;

// The library is initialised and shut down around every test. The folder is a member, so it is
// removed after TearDown has called qel_exit.
class DvrFwr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteSettings());
        ASSERT_EQ(qel_init(), 0);
    }
    void TearDown() override { qel_exit(); }

    // A connected session on a simulator keeping DVR files in the folder.
    bool connect(DvrSim &sim, Session &session, Events &events, const QStringList &options)
    {
        if (!sim.start(QStringList{QStringLiteral("--files"), m_dir.filePath(QStringLiteral("dvrfs"))} + options))
            return false;
        session.s = qel_fwr_new(0x51);
        qel_set_login(session.s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        // Set before connecting, so that the connect event cannot arrive while nobody is
        // listening.
        qel_set_cb(session.s, &Events::Callback, &events);
        // A return of 0 does not yet mean connected: the result comes as an event, and its value
        // must be 0 as well.
        return qel_fwr_connect(session.s) == 0 && events.waitForValue(QEL_EV_CONNECT, 0);
    }
    std::string imagePath(const char *name, int size)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        // A name may hold a folder, as in "ST.fwr/image-2.0.fwr", which has to exist before the
        // file can be written.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        EXPECT_TRUE(orvtest::writeFile(path, image(size)));
        return path.toStdString();
    }
    // The announcement names /dvr/fwr.tmp, which the simulator keeps below the folder given with
    // --files.
    QByteArray dvrCopy() { return orvtest::readFile(m_dir.filePath(QStringLiteral("dvrfs/dvr/fwr.tmp"))); }

    QTemporaryDir m_dir;
};

} // namespace

TEST(DvrFwrVersion, TakenFromTheFileName)
{
    // The version starts after the last mark of the file name, so "MX-ST-2.1.3.fwr" gives "2.1.3"
    // and not "ST-2.1.3", and it ends before ".fwr" even if more follows.
    const struct {
        const char *path;
        const char *version;
    } cases[] = {
        {"/tmp/img/MX-ST-2.1.3.fwr", "2.1.3"},
        {"/tmp/img/ST.fwr", ""},
        {"/tmp/my_images-1/ST.fwr", ""},  // a folder's marks are not the file's
        {"fw#4.0.fwr", "4.0"},
        {"fw_7.fwr.bak", "7"},
        {"fw-", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qel_fwr_version(c.path), c.version) << c.path;
    // An overlong version is cut, not refused: of the 300 digits 111 remain.
    EXPECT_EQ(qel_fwr_version(("a-" + std::string(300, '9') + ".fwr").c_str()).size(), 111u);
}

TEST_F(DvrFwr, UploadsTheImageAndAsksForTheInstall)
{
    for (const QStringList &dvr : {kMode2, kMode4}) {
        SCOPED_TRACE(dvr.join(QLatin1Char(' ')).toStdString());
        DvrSim sim;
        Session session;
        Events events;
        ASSERT_TRUE(connect(sim, session, events, dvr));
        const std::string path = imagePath("MX-ST-2.1.3.fwr", 100000);
        ASSERT_EQ(qel_fwr_start(session.s, path.c_str()), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_FWR_END));
        EXPECT_EQ(events.values(QEL_EV_FWR_END), (std::vector<int64_t>{0}));
        EXPECT_EQ(events.values(QEL_EV_FWR_BEGIN), (std::vector<int64_t>{0}));
        // The percentages fit blocks of 32768 bytes, rounded down: 32768, 65536 and 98304 of
        // 100000 bytes give 32, 65 and 98, and the short last block gives 100.
        EXPECT_EQ(events.values(QEL_EV_FWR_PROGRESS), (std::vector<int64_t>{32, 65, 98, 100}));
        EXPECT_EQ(dvrCopy(), image(100000));
        const bool be = dvr == kMode4;
        const QString announce = be ? QStringLiteral("0220") : QStringLiteral("0010");
        // This command follows the announcement, so once it is logged, received() can be relied on
        // to hold the announcement too.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(be ? QStringLiteral("0221") : QStringLiteral("0011"))));
        const auto sent = sim.received(announce);
        ASSERT_EQ(sent.size(), 1);
        // The text starts after eight bytes of payload. The version comes from the file's name,
        // not from the image.
        EXPECT_EQ(sent[0].mid(8), withNul("fname:/dvr/fwr.tmp size:100000 ver:2.1.3"));
        // Another upload over the same connection, with an empty version.
        const std::string plain = imagePath("ST.fwr", 5000);
        ASSERT_EQ(qel_fwr_start(session.s, plain.c_str()), 0);
        // Events add up over the session, so the second upload is recognised by the second end
        // event.
        ASSERT_TRUE(events.waitFor(QEL_EV_FWR_END, 2));
        EXPECT_EQ(events.values(QEL_EV_FWR_END), (std::vector<int64_t>{0, 0}));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(announce), 2));
        EXPECT_EQ(sim.received(announce)[1].mid(8), withNul("fname:/dvr/fwr.tmp size:5000 ver:"));
        // The shorter image must replace the first one completely, with none of the earlier 100000
        // bytes left behind it.
        EXPECT_EQ(dvrCopy(), image(5000));
        EXPECT_EQ(qel_fwr_disconnect(session.s), 0);
    }
}

TEST_F(DvrFwr, RefusalsAndChecks)
{
    const FwrCase cases[] = {
        {"mode 2 without \"ST\": 66 before anything is sent", kMode2, "image-2.0.fwr", kNoEnd, 66, false, ""},
        {"mode 2 with \"ST\" only in a folder's name: 66", kMode2, "ST.fwr/image-2.0.fwr", kNoEnd, 66, false, ""},
        {"mode 2 install refused: reason 1 with the DVR's text", kMode2 + QStringList{"--fwr-finish", "bad image"},
         "ST-1.fwr", -1, 1, false, "0011"},
        {"mode 3 takes any name", kMode3, "image.bin", 0, 0, false, "0011"},
        {"a missing image: 65", kMode3, nullptr, kNoEnd, 65, false, ""},
        {"mode 4 without \".fwr\": 66", kMode4, "ST-1.bin", kNoEnd, 66, true, ""},
        {"mode 4 announce refused: 67, the worker ends", kMode4 + QStringList{"--fwr-announce", "1"}, "ST-1.fwr",
         kNoEnd, 67, true, "0220"},
        {"mode 4 result 1 detail 0: 69", kMode4 + QStringList{"--fwr-result", "1,0"}, "ST-1.fwr", -1, 69, true,
         "0221"},
        {"mode 4 result 1 detail -1: 68", kMode4 + QStringList{"--fwr-result", "1,-1"}, "ST-1.fwr", -1, 68, true,
         "0221"},
        {"mode 1: 71, the worker ends", kMode1, "ST-1.fwr", kNoEnd, 71, true, ""},
    };
    for (const FwrCase &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        Session session;
        Events events;
        ASSERT_TRUE(connect(sim, session, events, c.sim));
        const std::string path = c.file ? imagePath(c.file, 40000) : m_dir.filePath("none.fwr").toStdString();
        // Returns 0 even for a missing or badly named image, because the checks are made later by
        // the worker.
        ASSERT_EQ(qel_fwr_start(session.s, path.c_str()), 0);
        if (c.workerEnds) {
            ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
            EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{-1}));
        } else if (c.end == kNoEnd) {
            // The worker reads the path when it takes the message: the next
            // start waits until this one has failed. The worker goes on.
            ASSERT_TRUE(orvtest::waitUntil([&] { return reason(session.s) == c.reason; }, 10000));
            // Passes the mode 2 name check and has a size and version of its own, so the
            // announcement can be told apart below as "size:10 ver:9".
            const std::string good = imagePath("ST-9.fwr", 10);
            ASSERT_EQ(qel_fwr_start(session.s, good.c_str()), 0);
            ASSERT_TRUE(events.waitFor(QEL_EV_FWR_END));
            // One begin event for two starts: the refused one never got as far as beginning.
            EXPECT_EQ(events.values(QEL_EV_FWR_BEGIN).size(), 1u);
        } else {
            ASSERT_TRUE(events.waitFor(QEL_EV_FWR_END));
        }
        // With kNoEnd the absence of an end event can be checked only where the worker ended. In
        // the other rows the good upload has raised one.
        if (c.end != kNoEnd)
            EXPECT_EQ(events.values(QEL_EV_FWR_END), (std::vector<int64_t>{c.end}));
        else if (c.workerEnds)
            EXPECT_EQ(events.count(QEL_EV_FWR_END), 0);
        // Where the worker went on, this is read after the good upload, so a success must leave
        // the earlier refusal's code in place.
        if (c.reason)
            EXPECT_EQ(reason(session.s), c.reason);
        if (!c.sent.isEmpty())
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(c.sent)));
        qel_fwr_disconnect(session.s);
        // Logged whole once the login's connections (a 0x55AA DVR refuses
        // the 0x5AA5 try first) have closed.
        const bool be = c.sim.contains(QStringLiteral("be"));
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=%1$").arg(be ? 1 : 2)));
        // The name checks come before the announcement: only the good
        // upload that followed was announced.
        const auto announced = sim.received(be ? QStringLiteral("0220") : QStringLiteral("0010"));
        if (c.reason == 65 || c.reason == 66 || c.reason == 71) {
            ASSERT_EQ(announced.size(), c.workerEnds ? 0 : 1);
            if (!announced.isEmpty())
                EXPECT_TRUE(announced[0].endsWith(withNul("size:10 ver:9")));
        }
    }
}

TEST_F(DvrFwr, StopDuringAnUploadCancelsAtTheNextBlock)
{
    for (const QStringList &dvr : {kMode3, kMode4}) {
        SCOPED_TRACE(dvr.join(QLatin1Char(' ')).toStdString());
        DvrSim sim;
        Session session;
        Events events;
        ASSERT_TRUE(connect(sim, session, events, dvr));
        qel_session s = session.s;
        // The stop is called from inside the progress callback, on the first block's event. The
        // handle is captured by value, so the handler does not depend on the Session object.
        events.onEvent = [s](int code, int64_t) {
            if (code == QEL_EV_FWR_PROGRESS)
                qel_fwr_stop(s);
            return 0;
        };
        const std::string path = imagePath("ST-3.fwr", 200000);
        ASSERT_EQ(qel_fwr_start(s, path.c_str()), 0);
        const bool be = dvr == kMode4;
        // 0x55AA: the finish without waiting for a reply; 0x5AA5: the cancel.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(be ? QStringLiteral("0222") : QStringLiteral("0011"))));
        if (be)
            ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(reason(s), 54);
        // One block of 32768 out of 200000 bytes is 16 percent. A second value would mean that
        // another block went out after the stop.
        EXPECT_EQ(events.values(QEL_EV_FWR_PROGRESS), (std::vector<int64_t>{16}));
        EXPECT_EQ(events.count(QEL_EV_FWR_END), 0);
        EXPECT_LT(dvrCopy().size(), 200000);
        qel_fwr_disconnect(s);
    }
}

TEST_F(DvrFwr, KeepsTheConnectionAliveEveryThirtySeconds)
{
    // 30 s of the library's clock pass in 0.3 s.
    ClockScope clock(100);
    for (const QStringList &dvr : {kMode3, kMode4}) {
        SCOPED_TRACE(dvr.join(QLatin1Char(' ')).toStdString());
        DvrSim sim;
        Session session;
        Events events;
        ASSERT_TRUE(connect(sim, session, events, dvr));
        const QString alive = dvr == kMode4 ? QStringLiteral("0102") : QStringLiteral("0001");
        // Three messages, not one, show that the timer is set again after each: 90 s of the
        // library's clock, about 0.9 s of real time.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(alive), 3));
        EXPECT_EQ(events.count(QEL_EV_WORKER_END), 0);
        // At this clock the disconnect would give the worker 50 ms to end.
        ASSERT_TRUE(AwaitWorkerEnd(reinterpret_cast<qel_session_head *>(session.s)->worker));
        EXPECT_EQ(qel_fwr_disconnect(session.s), 0);
    }
}

// The event stream receiver against the camera simulator on loopback.
#include "recording_sink.h"

#include <camera_peer.h>
#include <devport1/event/eventreceiver.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace devport1;

using camtest::CameraSim;
using eventtest::RecordingSink;

namespace {

const QString kKey = QStringLiteral("{6f1c2a4e-0000-4000-8000-000000000001}");

HttpClientTimings fast()
{
    HttpClientTimings t;
    t.connectMs = 5000;
    t.headMs = 5000;
    t.bodyMs = 5000;
    return t;
}

QString streamUrl(const CameraSim &sim) { return sim.base() + QStringLiteral("/stream/event_stream.php"); }

QStringList simArgs(const char *auth = "none", const char *interval = "0.3")
{
    return {QStringLiteral("--auth"), QString::fromLatin1(auth), QStringLiteral("--user"), QStringLiteral("admin"),
            QStringLiteral("--password"), QStringLiteral("pw"), QStringLiteral("--interval"),
            QString::fromLatin1(interval)};
}

} // namespace

// Records written in random chunks reach the manager whole, once and in
// order; analytics records go to their own parser; the part headers and a
// stream without a boundary go nowhere.
TEST(EventReceiver, DeliversEachRecordOnceAcrossRandomChunks)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none", "30")));
    RecordingSink sink;
    CEventReceiver receiver(fast());
    receiver.Start();
    receiver.SetDevice(kKey, &sink);
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(sink.waitFor("notify 1 0"));
    ASSERT_TRUE(orvtest::waitUntil([&] { return receiver.IsConnected(kKey); }));
    // Connected means the socket is up; the device sends records on the stream
    // only once it has answered the request.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open")));

    const int n = 25;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(sim.control(QStringLiteral("/sim/emit?motion=1&seq=%1").arg(i)));
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/emit?raw=1&vca_rule=1&vca_object=1&object_total_count=0")));
    ASSERT_TRUE(sink.waitFor("event", n)) << sink.count("event") << " events; the simulator:\n"
                                           << sim.log().toStdString();
    ASSERT_TRUE(sink.waitFor("vca"));
    const std::vector<std::string> events = sink.eventList();
    ASSERT_EQ(int(events.size()), n);
    const QRegularExpression form(QStringLiteral("^event_time=[^\r\n]+\r\nmotion=1\r\nseq=(\\d+)\r\n\r\n$"));
    for (int i = 0; i < n; ++i) {
        const QRegularExpressionMatch m = form.match(QString::fromStdString(events[i]));
        ASSERT_TRUE(m.hasMatch()) << events[i];
        EXPECT_EQ(m.captured(1).toInt(), i);
    }
    EXPECT_EQ(sink.count("notify 1 0"), 1);
    EXPECT_EQ(sink.count("notify 2 0"), 0);
}

// Registering a key again replaces its manager on the one entry; Connect for
// an unknown key sends nothing.
TEST(EventReceiver, OneEntryPerKey)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none", "0.2")));
    RecordingSink first, second;
    CEventReceiver receiver(fast());
    receiver.Start();
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    receiver.SetDevice(kKey, &first);
    receiver.SetDevice(kKey, &second);
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(second.waitFor("event", 2));
    EXPECT_EQ(first.total(), 0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open")));
    EXPECT_EQ(sim.count(QStringLiteral("^STREAM open")), 1);
}

// The device dropping the stream clears the event state and reports the
// loss; a new Connect opens it again. After Disconnect no record arrives and
// the entry no longer counts as connected, so a reconnect opens a new stream.
TEST(EventReceiver, ReportsTheDropAndStopsAtDisconnect)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none", "0.1")));
    RecordingSink sink;
    CEventReceiver receiver(fast());
    receiver.Start();
    receiver.SetDevice(kKey, &sink);
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(sink.waitFor("event", 2));

    ASSERT_TRUE(sim.control(QStringLiteral("/sim/drop")));
    ASSERT_TRUE(sink.waitFor("notify 2 0"));
    const std::vector<std::string> calls = sink.calls();
    const auto lost = std::find(calls.begin(), calls.end(), "notify 2 0");
    ASSERT_NE(lost, calls.begin());
    EXPECT_EQ(*(lost - 1), "clear");
    EXPECT_FALSE(receiver.IsConnected(kKey));

    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(sink.waitFor("notify 1 0", 2));
    const int before = sink.count("event");
    ASSERT_TRUE(sink.waitFor("event", before + 2));

    receiver.Disconnect(kKey);
    EXPECT_FALSE(receiver.IsConnected(kKey));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed 2$")));
    const int total = sink.total();
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/emit?motion=1")));
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open 3$")));
    ASSERT_TRUE(sink.waitFor("notify 1 0", 3));
    EXPECT_EQ(sink.calls()[total], "notify 1 0");  // nothing from the closed stream in between
}

// Credentials only where the device asked: Basic after a Basic challenge,
// Digest after a Digest one; a wrong password ends in the loss report.
TEST(EventReceiver, LogsInAsTheDeviceAsks)
{
    const struct {
        const char *auth;
        const char *password;
        const char *scheme;
        bool ok;
    } cases[] = {
        {"basic", "pw", "basic", true},
        {"digest", "pw", "digest", true},
        {"digest", "bad", "digest", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.auth) + " " + c.password);
        CameraSim sim;
        ASSERT_TRUE(sim.start(simArgs(c.auth, "0.2")));
        RecordingSink sink;
        CEventReceiver receiver(fast());
        receiver.Start();
        receiver.SetDevice(kKey, &sink);
        receiver.Connect(kKey, streamUrl(sim), QStringLiteral("admin"), QString::fromLatin1(c.password));
        if (c.ok) {
            ASSERT_TRUE(sink.waitFor("event"));
            EXPECT_EQ(sink.count("notify 1 0"), 1);
        } else {
            ASSERT_TRUE(sink.waitFor("notify 2 0"));
            EXPECT_EQ(sink.count("event"), 0);
        }
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^REQ /stream/event_stream.php auth=none status=401$")));
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^REQ /stream/event_stream.php auth=%1 status=%2$")
                                    .arg(QLatin1String(c.scheme))
                                    .arg(c.ok ? 200 : 401)));
        const char *other = QLatin1String(c.auth) == QLatin1String("basic") ? "auth=digest" : "auth=basic";
        EXPECT_EQ(sim.count(QString::fromLatin1(other)), 0);
    }
}

// Unregistering waits for a delivery under way on the worker thread, and no
// call reaches the manager after it returns; unregistering from inside a
// delivery (the manager going away during its own call) neither waits for
// itself nor is called again.
TEST(EventReceiver, NoCallReachesAManagerAfterItUnregistered)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none", "0.05")));
    CEventReceiver receiver(fast());
    receiver.Start();

    {
        RecordingSink sink;
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, release = false;
        std::atomic<bool> callEnded{false};
        sink.onRecord = [&] {
            std::unique_lock<std::mutex> lock(m);
            if (entered)
                return;
            entered = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            callEnded = true;
        };
        receiver.SetDevice(kKey, &sink);
        receiver.Connect(kKey, streamUrl(sim), QString(), QString());
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return entered; }));
        }
        std::atomic<bool> returned{false};
        bool endedFirst = false;
        std::thread remover([&] {
            receiver.SetDevice(kKey, nullptr);
            endedFirst = callEnded;
            returned = true;
        });
        // It must not return while the call is blocked.
        orvtest::waitUntil([&] { return returned.load(); }, 300);
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        remover.join();
        EXPECT_TRUE(endedFirst);
        const int total = sink.total();
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed 1$")));
        EXPECT_EQ(sink.total(), total);
        EXPECT_FALSE(receiver.IsConnected(kKey));
        EXPECT_TRUE(receiver.FindItem(kKey).isNull());
    }

    // A manager that unregisters and dies inside its own call (ASan sees any
    // later touch).
    struct DyingSink : RecordingSink {
        CEventReceiver *receiver = nullptr;
        std::atomic<bool> *gone = nullptr;
        void ParseEventRecord(const char *, int) override
        {
            receiver->SetDevice(kKey, nullptr);
            *gone = true;
            delete this;
        }
    };
    std::atomic<bool> gone{false};
    auto *dying = new DyingSink;
    dying->receiver = &receiver;
    dying->gone = &gone;
    receiver.SetDevice(kKey, dying);
    receiver.Connect(kKey, streamUrl(sim), QString(), QString());
    ASSERT_TRUE(orvtest::waitUntil([&] { return gone.load(); }, 15000));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed 2$")));
    EXPECT_TRUE(receiver.FindItem(kKey).isNull());
}

// Destroying the receiver with streams open ends its thread and its
// connections; no manager hears from it afterwards.
TEST(EventReceiver, NothingRunsAfterDestruction)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none", "0.05")));
    RecordingSink sinks[3];
    {
        CEventReceiver receiver(fast());
        receiver.Start();
        for (int i = 0; i < 3; ++i) {
            const QString key = kKey + QString::number(i);
            receiver.SetDevice(key, &sinks[i]);
            receiver.Connect(key, streamUrl(sim), QString(), QString());
        }
        for (auto &s : sinks)
            ASSERT_TRUE(s.waitFor("event", 3));
        EXPECT_GE(eventtest::serviceThreads(), 1);
    }
    EXPECT_EQ(eventtest::serviceThreads(), 0);
    const int totals[3] = {sinks[0].total(), sinks[1].total(), sinks[2].total()};
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed \\d+$"), 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sinks[i].total(), totals[i]);
}

// The receiver's tests lean on the simulator's cuts: each event stream is
// cut by a generator of its own, so a seeded run cuts every stream the same
// way however the streams' threads interleave.
TEST(EventReceiver, TheSimulatorCutsEachSeededStreamAlikeInEveryRun)
{
    QStringList cuts[2];
    for (QStringList &run : cuts) {
        CameraSim sim;
        ASSERT_TRUE(sim.start({QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--interval"),
                               QStringLiteral("3600")}));
        QTcpSocket streams[2];
        for (QTcpSocket &s : streams) {
            s.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
            ASSERT_TRUE(s.waitForConnected(5000));
            s.write("GET /stream/event_stream.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            ASSERT_TRUE(s.waitForBytesWritten(5000));
        }
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open 2$")));
        // Both streams write each record at once.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(sim.control(QStringLiteral("/sim/emit?raw=1&motion=%1&text=%2").arg(i).arg(QString(20 * i, 'x'))));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^CHUNKS 1 "), 6));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^CHUNKS 2 "), 6));
        for (const QString &line : QString::fromUtf8(sim.log()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("CHUNKS 1 ")))
                run << line;
        for (const QString &line : QString::fromUtf8(sim.log()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("CHUNKS 2 ")))
                run << line;
        sim.stop();
    }
    EXPECT_EQ(cuts[0].size(), 12);
    EXPECT_EQ(cuts[0].join(QLatin1Char('\n')).toStdString(), cuts[1].join(QLatin1Char('\n')).toStdString());
}

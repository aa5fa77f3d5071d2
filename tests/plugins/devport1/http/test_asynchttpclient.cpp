// The asynchronous HTTP client against the camera simulator on loopback.
#include <camera_peer.h>
#include <devport1/http/asynchttpclient.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <mutex>
#include <utility>
#include <vector>

using namespace devport1;

using camtest::CameraSim;

namespace {

const char kKey[] = "{dev}";

// What the client hands back, from its worker thread.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<int, int>> states;
    std::string data;
    int dataCalls = 0;
    std::string marker;

    HttpDataCallback dataCallback()
    {
        return [this](const std::string &, const char *d, int32_t n, const std::string &m) {
            std::lock_guard<std::mutex> lock(mutex);
            data.append(d, std::size_t(n));
            ++dataCalls;
            marker = m;
        };
    }
    HttpStateCallback stateCallback()
    {
        return [this](const std::string &, int32_t state, int32_t error) {
            std::lock_guard<std::mutex> lock(mutex);
            states.emplace_back(state, error);
        };
    }
    std::vector<std::pair<int, int>> stateList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    int calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return dataCalls + int(states.size());
    }
    QByteArray bytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return QByteArray(data.data(), int(data.size()));
    }
    bool waitStates(std::size_t n, int ms = 15000)
    {
        return orvtest::waitUntil([&] { return stateList().size() >= n; }, ms);
    }
};

std::string rawPath(const QByteArray &answer, int holdSeconds = 0)
{
    return ("/sim/raw?data=" + answer.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
            "&hold=" + QByteArray::number(holdSeconds))
        .toStdString();
}

HttpClientTimings fast()
{
    HttpClientTimings t;
    t.connectMs = 5000;
    t.headMs = 5000;
    t.bodyMs = 5000;
    return t;
}

// Threads of the device services still alive (they name themselves "d1_...").
int serviceThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("d1_"))
            ++n;
    }
    return n;
}

// Sends once the key's connection takes a request (the exchange before has ended).
bool sendWhenIdle(CAsyncHttpClientMgr &mgr, quint16 port, const std::string &path, bool keepAlive = false)
{
    return orvtest::waitUntil(
        [&] {
            bool started = false;
            mgr.SendGet(kKey, "127.0.0.1", port, path, {}, false, keepAlive, {}, &started);
            return started;
        },
        10000);
}

const std::pair<int, int> kUp{kHttpConnected, 0};
const std::pair<int, int> kLost{kHttpLost, -1};

} // namespace

// A fixed-length answer is read by its Content-Length, wherever that header
// stands, and delivered once as exactly its body, also while the peer keeps
// the connection open; the request asks to close with the token "close".
TEST(AsyncHttpClient, FixedLengthBodyIsReadByLengthAndDeliveredOnce)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    const QByteArray body = "firmware=1\r\n";
    const QByteArray answers[] = {
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 12\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" + body + "trailing bytes past the length",
    };
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        Recorder rec;
        CAsyncHttpClientMgr mgr(fast());
        ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
        ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), rawPath(answer, 30), {}, false, false, {}));
        ASSERT_TRUE(orvtest::waitUntil([&] { return rec.bytes() == body; }, 10000)) << rec.bytes().toStdString();
        mgr.Stop();
        EXPECT_EQ(rec.dataCalls, 1);
        EXPECT_EQ(rec.stateList(), (std::vector<std::pair<int, int>>{kUp}));
    }
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^RAW conn=close$"), 3));
    EXPECT_EQ(sim.count(QStringLiteral("^RAW conn=")), 3);
}

// Answers that must not reach the caller: a body over the bound, a status
// other than 200, a truncated body. A keep-alive exchange reports its end; a
// one-shot one only its connect.
TEST(AsyncHttpClient, RefusedAnswersDeliverNothing)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    HttpClientTimings t = fast();
    t.maxBody = 64;
    const struct {
        std::string path;
        bool keepAlive;
        std::vector<std::pair<int, int>> states;
    } cases[] = {
        {rawPath("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'x')), true, {kUp, kLost}},
        {rawPath("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), true, {kUp, kLost}},
        {"/no/such/page", true, {kUp, kLost}},
        {"/no/such/page", false, {kUp}},
        {rawPath("HTTP/1.1 200 OK\r\n" + QByteArray(20000, 'x')), true, {kUp, kLost}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        Recorder rec;
        CAsyncHttpClientMgr mgr(t);
        ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
        ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), c.path, {}, false, c.keepAlive, {}));
        ASSERT_TRUE(rec.waitStates(c.states.size()));
        // The next exchange starts once this one is over; only its body arrives.
        ASSERT_TRUE(sendWhenIdle(mgr, sim.port(), rawPath("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nend")));
        ASSERT_TRUE(orvtest::waitUntil([&] { return !rec.bytes().isEmpty(); }, 10000));
        mgr.Stop();
        EXPECT_EQ(rec.bytes(), QByteArray("end"));
        auto states = rec.stateList();
        states.resize(std::min(states.size(), c.states.size()));
        EXPECT_EQ(states, c.states);
    }
}

// Without a length a one-shot answer ends at the peer's close and arrives whole.
TEST(AsyncHttpClient, CloseDelimitedBodyArrivesWholeAtTheClose)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    Recorder rec;
    CAsyncHttpClientMgr mgr(fast());
    ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    const QByteArray body = QByteArray("a=1\r\n").repeated(3000);
    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), rawPath("HTTP/1.0 200 OK\r\n\r\n" + body), {}, false,
                            false, {}));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.bytes().size() >= body.size(); }, 10000));
    mgr.Stop();
    EXPECT_EQ(rec.bytes(), body);
    EXPECT_EQ(rec.dataCalls, 1);
}

// A multipart stream arrives piece by piece with its part marker; the
// peer's drop is reported; the caller's close is not, and the same key then
// opens a fresh stream.
TEST(AsyncHttpClient, MultipartStreamDeliversPiecesAndReportsItsLoss)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--interval"), QStringLiteral("0.2")}));
    Recorder rec;
    CAsyncHttpClientMgr mgr(fast());
    ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    const std::string path = "/stream/event_stream.php";
    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), path, {}, true, true, {}));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.bytes().count("event_time=") >= 3; }, 10000));
    // Pieces arrive while the stream is still open; a loaded machine may
    // read several records at once.
    EXPECT_GE(rec.dataCalls, 2);
    EXPECT_EQ(rec.marker, "--eventboundary");
    EXPECT_TRUE(rec.bytes().startsWith("--eventboundary\r\n"));

    ASSERT_TRUE(sim.control(QStringLiteral("/sim/drop")));
    ASSERT_TRUE(rec.waitStates(2));
    EXPECT_EQ(rec.stateList(), (std::vector<std::pair<int, int>>{kUp, kLost}));

    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), path, {}, true, true, {}));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open 2$")));
    ASSERT_TRUE(rec.waitStates(3));
    mgr.CloseConnection(kKey);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed 2$")));
    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), path, {}, true, true, {}));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM open 3$")));
    ASSERT_TRUE(rec.waitStates(4));
    mgr.Stop();
    EXPECT_EQ(rec.stateList(), (std::vector<std::pair<int, int>>{kUp, kLost, kUp, kUp}));
}

// Credentials go only where the device asked for them: Basic after a Basic
// challenge, Digest (qop=auth) after a Digest one; a second request carries
// them at once. A wrong password is tried once, then the exchange ends.
TEST(AsyncHttpClient, AnswersTheChallengeItGot)
{
    const struct {
        const char *mode;
        const char *password;
        QStringList expected;  // the simulator's REQ lines for two requests
        int bodies;
        const char *devicePassword;
    } cases[] = {
        {"none", "secret", {"auth=none status=200", "auth=none status=200"}, 2, "secret"},
        {"basic", "secret", {"auth=none status=401", "auth=basic status=200", "auth=basic status=200"}, 2, "secret"},
        {"digest", "secret", {"auth=none status=401", "auth=digest status=200", "auth=digest status=200"}, 2, "secret"},
        {"basic", "wrong", {"auth=none status=401", "auth=basic status=401", "auth=basic status=401"}, 0, "secret"},
        {"digest", "wrong", {"auth=none status=401", "auth=digest status=401", "auth=digest status=401"}, 0, "secret"},
        // An account without a password still logs in.
        {"basic", "", {"auth=none status=401", "auth=basic status=200", "auth=basic status=200"}, 2, ""},
        {"digest", "", {"auth=none status=401", "auth=digest status=200", "auth=digest status=200"}, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.password);
        CameraSim sim;
        ASSERT_TRUE(sim.start({QStringLiteral("--auth"), QString::fromLatin1(c.mode), QStringLiteral("--user"),
                               QStringLiteral("admin"), QStringLiteral("--password"),
                               QString::fromLatin1(c.devicePassword)}));
        Recorder rec;
        CAsyncHttpClientMgr mgr(fast());
        ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
        ASSERT_TRUE(mgr.SetCredentials(kKey, "admin", c.password));
        for (int i = 0; i < 2; ++i) {
            // One at a time: wait for the exchange to end before the next.
            const int before = sim.count(QStringLiteral("^REQ "));
            ASSERT_TRUE(sendWhenIdle(mgr, sim.port(), "/config.txt"));
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^REQ "), before + 1));
            // A refused exchange ends by itself; the next send waits for that.
            if (c.bodies) {
                ASSERT_TRUE(orvtest::waitUntil([&] { return rec.bytes().count("firmware=") > i; }, 10000));
            }
        }
        ASSERT_TRUE(orvtest::waitUntil([&] { return sim.count(QStringLiteral("^REQ ")) >= c.expected.size(); }, 10000));
        mgr.Stop();
        QStringList lines;
        for (const QString &l : QString::fromUtf8(sim.log()).split(QLatin1Char('\n'))) {
            if (l.startsWith(QLatin1String("REQ /config.txt ")))
                lines << l.mid(16).trimmed();
        }
        // Requests after the expected ones may come only from the
        // second wrong-password exchange (its retry).
        EXPECT_EQ(lines.mid(0, c.expected.size()), c.expected);
        EXPECT_EQ(rec.bytes().count("firmware="), c.bodies);
    }
}

// A stream that goes silent for longer than the body watchdog is lost.
TEST(AsyncHttpClient, SilentStreamEndsByTheWatchdog)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--interval"), QStringLiteral("60")}));
    HttpClientTimings t = fast();
    t.bodyMs = 800;
    Recorder rec;
    CAsyncHttpClientMgr mgr(t);
    ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), "/stream/event_stream.php", {}, true, true, {}));
    ASSERT_TRUE(rec.waitStates(2, 15000));
    EXPECT_EQ(rec.stateList(), (std::vector<std::pair<int, int>>{kUp, kLost}));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed 1$")));
    mgr.Stop();
}

// After RemoveConnection no callback of the key is made though the device
// goes on sending; Stop with streams open leaves no thread behind.
TEST(AsyncHttpClient, NothingRunsAfterRemoveOrStop)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--interval"), QStringLiteral("0.1")}));
    Recorder removed, kept[3];
    {
        CAsyncHttpClientMgr mgr(fast());
        ASSERT_TRUE(mgr.AddConnection("gone", removed.dataCallback(), removed.stateCallback()));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(mgr.AddConnection("k" + std::to_string(i), kept[i].dataCallback(), kept[i].stateCallback()));
        // The worker names itself once it runs, which may be after the first call returned.
        EXPECT_TRUE(orvtest::waitUntil([] { return serviceThreads() >= 1; }, 5000));
        ASSERT_TRUE(mgr.SendGet("gone", "127.0.0.1", sim.port(), "/stream/event_stream.php", {}, true, true, {}));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(mgr.SendGet("k" + std::to_string(i), "127.0.0.1", sim.port(), "/stream/event_stream.php", {},
                                    true, true, {}));
        ASSERT_TRUE(orvtest::waitUntil([&] { return removed.bytes().count("event_time") >= 2; }, 10000));
        ASSERT_TRUE(mgr.RemoveConnection("gone"));
        const int calls = removed.calls();
        // Its socket is closed: the simulator sees the stream end.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed \\d+$"), 1));
        ASSERT_TRUE(orvtest::waitUntil([&] { return kept[0].bytes().count("event_time") >= 10; }, 10000));
        EXPECT_EQ(removed.calls(), calls);
        EXPECT_TRUE(mgr.SendGet("gone", "127.0.0.1", sim.port(), "/stream/event_stream.php", {}, true, true, {}));

        mgr.Stop();
        const int after[3] = {kept[0].calls(), kept[1].calls(), kept[2].calls()};
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM closed \\d+$"), 4));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kept[i].calls(), after[i]);
        EXPECT_FALSE(mgr.AddConnection("late", {}, {}));
    }
    EXPECT_EQ(serviceThreads(), 0);  // the worker and asio's resolver thread
}

// The consent to Basic belongs to the device that gave it: the same key sent
// to another device asks without credentials first.
TEST(AsyncHttpClient, BasicConsentDoesNotCarryToAnotherDevice)
{
    const QStringList args{QStringLiteral("--auth"), QStringLiteral("basic"), QStringLiteral("--user"),
                           QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("pw")};
    CameraSim first, second;
    ASSERT_TRUE(first.start(args));
    ASSERT_TRUE(second.start(args));
    orvtest::LogCapture clientLog(QStringLiteral("devport1.http.debug=true"));
    const auto clientLines = [&] {
        std::string out;
        for (const orvtest::LogCapture::Message &m : clientLog.messages())
            out += m.text.toStdString() + "\n";
        return out;
    };
    Recorder rec;
    CAsyncHttpClientMgr mgr(fast());
    ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    ASSERT_TRUE(mgr.SetCredentials(kKey, "admin", "pw"));
    ASSERT_TRUE(sendWhenIdle(mgr, first.port(), "/config.txt"));
    ASSERT_TRUE(first.waitFor(QStringLiteral("^REQ /config.txt auth=basic status=200$")));
    ASSERT_TRUE(sendWhenIdle(mgr, second.port(), "/config.txt"));
    // Should this fail: both devices' logs, the client's states and why its
    // exchanges ended tell where the second one stopped.
    ASSERT_TRUE(second.waitFor(QStringLiteral("^REQ /config.txt auth=basic status=200$")))
        << "first:\n" << first.log().toStdString() << "second:\n" << second.log().toStdString()
        << "states: " << rec.stateList().size() << "\nclient:\n" << clientLines();
    mgr.Stop();
    EXPECT_EQ(second.count(QStringLiteral("^REQ /config.txt auth=none status=401$")), 1);
}

namespace {

std::string tricklePath(const QByteArray &head, const QByteArray &data, int everyMs)
{
    const auto b64 = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return ("/sim/trickle?head=" + b64(head) + "&data=" + b64(data) + "&every=" + QByteArray::number(everyMs))
        .toStdString();
}

// What a one-shot request hands on of the device's answer: the exchange is
// over once the connection takes the next request, whose short body ends
// the deliveries. The data calls of the answer alone go to calls.
QByteArray oneShotDelivery(CameraSim &sim, const HttpClientTimings &t, const QByteArray &answer, int *calls = nullptr)
{
    Recorder rec;
    CAsyncHttpClientMgr mgr(t);
    EXPECT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    EXPECT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), rawPath(answer), {}, false, false, {}));
    EXPECT_TRUE(sendWhenIdle(mgr, sim.port(), rawPath("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nend")));
    EXPECT_TRUE(orvtest::waitUntil([&] { return rec.bytes().endsWith("end"); }, 10000));
    mgr.Stop();
    if (calls)
        *calls = rec.dataCalls - 1;
    const QByteArray all = rec.bytes();
    return all.endsWith("end") ? all.left(all.size() - 3) : QByteArray("(no end)");
}

} // namespace

// A device that sends a byte at a time, well inside every idle time-out, is
// ended by the total times: of the head, of a one-shot body, of each part
// of a stream. No body of it is delivered (a stream hands on its pieces as
// they come); a keep-alive exchange reports its end.
TEST(AsyncHttpClient, TricklingDevicesAreEndedByTheTotalTimes)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    HttpClientTimings t = fast();
    t.headTotalMs = 800;
    t.bodyTotalMs = 800;
    t.partTotalMs = 800;
    const QByteArray many(400, 'x');  // 40 s at one byte per 100 ms
    const struct {
        const char *what;
        QByteArray head, data;
        bool keepAlive;
        std::vector<std::pair<int, int>> states;
    } cases[] = {
        {"head", "", "HTTP/1.1 200 OK\r\nX-Slow: " + many + "\r\n\r\n", true, {kUp, kLost}},
        {"fixed body", "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n", many, false, {kUp}},
        {"close-delimited body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", many, false, {kUp}},
        {"part of a stream", "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n"
                             "--b\r\n\r\nevent_time=1\r\n\r\n",
         many, true, {kUp, kLost}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        CAsyncHttpClientMgr mgr(t);
        ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
        const int cut = sim.count(QStringLiteral("^TRICKLE cut$"));
        ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), tricklePath(c.head, c.data, 100), {}, false,
                                c.keepAlive, {}));
        // The device is left long before it has sent it all.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^TRICKLE cut$"), cut + 1, 15000));
        mgr.Stop();
        EXPECT_EQ(rec.stateList(), c.states);
        if (!c.keepAlive || c.head.isEmpty()) {
            EXPECT_EQ(rec.bytes().count('x'), 0) << "nothing trickled is handed on as a body";
        }
    }
}

// A chunked body is decoded: a one-shot one arrives whole without its
// chunk-size lines, extensions and trailer; a chunked event stream hands on
// only its data. Malformed or oversized chunking delivers nothing.
TEST(AsyncHttpClient, ChunkedBodiesAreDecoded)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    HttpClientTimings t = fast();
    t.maxBody = 64;
    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const struct {
        const char *what;
        QByteArray body;
        QByteArray delivered;
    } cases[] = {
        {"chunks", "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n", "hello world"},
        {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"not hex", "zz\r\nhello\r\n0\r\n\r\n", ""},
        {"data past its size", "2\r\nhello\r\n0\r\n\r\n", ""},
        {"over the bound", "41\r\n" + QByteArray(65, 'y') + "\r\n0\r\n\r\n", ""},
        {"cut before the last chunk", "5\r\nhello\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(oneShotDelivery(sim, t, head + c.body), c.delivered);
    }

    Recorder rec;
    CAsyncHttpClientMgr mgr(fast());
    ASSERT_TRUE(mgr.AddConnection(kKey, rec.dataCallback(), rec.stateCallback()));
    const QByteArray part = "--b\r\nContent-Type: text/plain\r\n\r\nevent_time=1\r\n\r\n";
    const QByteArray stream = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n"
                              + QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n"
                              + QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    ASSERT_TRUE(mgr.SendGet(kKey, "127.0.0.1", sim.port(), rawPath(stream, 30), {}, false, true, {}));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.bytes().size() >= 2 * part.size(); }, 10000));
    mgr.Stop();
    EXPECT_EQ(rec.bytes(), part + part);
}

// A one-shot request (the configuration text) never turns into a stream:
// a multipart answer is read as a body with the bound of every body.
TEST(AsyncHttpClient, AOneShotMultipartAnswerIsBounded)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start());
    HttpClientTimings t = fast();
    t.maxBody = 4096;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n";
    const QByteArray small = "--b\r\n\r\nfirmware=1\r\n\r\n";
    const struct {
        const char *what;
        QByteArray body;
        QByteArray delivered;
    } cases[] = {
        {"within the bound", small, small},
        {"past the bound", QByteArray(small).repeated(1000), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        EXPECT_EQ(oneShotDelivery(sim, t, head + c.body, &calls), c.delivered);
        EXPECT_EQ(calls, c.delivered.isEmpty() ? 0 : 1);
    }
}

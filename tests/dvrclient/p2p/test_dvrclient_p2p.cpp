// The P2P road to a DVR behind NAT: the relay lookup (lighttpd with a CGI,
// a raw peer for the exact bytes and for replies that never end), the master
// server and the relay (p2p_relay), the DVR's side (p2p_dvr) in front of the
// DVR simulator, punch-through and the UDP proxy end to end, the
// reassembly of frames cut into 139 messages, and hostile messages.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "h264_subset_encoder.h"

#include <lighttpd.h>
#include <loopbackaddress.h>
#include <p2p_client.h>
#include <qel_session.h>
#include <urlparser.h>
#include <vrk_ra.h>
#include <vrk_ra_file.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qelint;

using namespace dvrtest;

namespace {

// Wait time in seconds for connects, logins and receives. Time checks multiply it by 1000 to
// compare with milliseconds.
constexpr int kWait = 2;

// One of the P2P test peers as a child process, with its log.
class Peer {
public:
    // Returns true once the program has printed its ready text, within 10 seconds. Tests can then
    // connect without a pause of their own.
    bool start(const QString &program, const QStringList &args, const QByteArray &ready)
    {
        return m_proc.start(orvtest::binDir() + QLatin1Char('/') + program, args) && m_proc.waitForOutput(ready, 10000);
    }
    // Returns the whole output since the start, not just what is new. Byte 1 is not expected in a
    // log, so the wait simply runs out after its millisecond.
    QString log()
    {
        // Takes in what the pipe holds (a short wait lets it be read).
        m_proc.waitForOutput("\x01", 1);
        return QString::fromUtf8(m_proc.output());
    }
    // With the multiline option ^ and $ match at line ends, so a pattern can describe one whole
    // log line. The count covers the log from the start; a test that shares a peer between cases
    // must compare counts from before and after.
    int count(const QString &pattern)
    {
        return int(log().count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
    }
    // Decodes the first capture group of the first matching line. Without a match the result is
    // empty, which makes a comparison with ask() fail.
    QByteArray hexOf(const QString &pattern)
    {
        const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(log());
        return m.hasMatch() ? QByteArray::fromHex(m.captured(1).toLatin1()) : QByteArray();
    }
    void stop() { m_proc.stop(); }

private:
    orvtest::BackgroundProcess m_proc;
};

// Message 135 or 137 as it must leave for this peer id.
QByteArray ask(uint8_t id, const QByteArray &peerId)
{
    // 109 zero bytes, then the message id at 0, a 1 at 1 and the peer id from 37. Replacing as
    // many bytes as are inserted keeps the length: "lobby-dvr" fills bytes 37 to 45 and the rest
    // stays zero.
    QByteArray m(109, '\0');
    m[0] = char(id);
    m[1] = 1;
    m.replace(37, peerId.size(), peerId);
    return m;
}

// A TCP peer that takes one request and answers as told: the exact bytes
// of what came, and replies no lookup may accept.
class RawHttp {
public:
    // Json sends the given reply and closes. Flood and Trickle send a valid head and then a body
    // that is too long or too slow to be read to its end.
    enum Mode { Json, Flood, Trickle };
    explicit RawHttp(Mode mode, QByteArray reply = {}) : m_mode(mode), m_reply(std::move(reply))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // The port in the address is 0, so the system picks a free one, and getsockname reads it
        // back for the client.
        bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_listener, 4);
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length);
        port = ntohs(a.sin_port);
        // Started last: the listener is open and port is set by then, and a client that connects
        // before the thread polls waits in the listen queue.
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttp()
    {
        // The flag ends the loops of the serving thread, which check it between short waits. The
        // listener is closed after the join because the thread still polls it until then.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    QByteArray request()
    {
        // The serving thread writes the request. handle() stores it before it sends the first byte
        // of an answer, so a client that has its reply can be followed by this call.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_request;
    }
    std::atomic<int> connections{0};
    // Bytes the Flood mode has managed to send so far. It shows whether the client hung up before
    // the end.
    std::atomic<size_t> written{0};
    quint16 port = 0;

private:
    void serve()
    {
        // Each idle round waits 10 ms, so the flag is seen quickly and an unused server gives up
        // after about 10 seconds. Connections are handled one at a time.
        for (int i = 0; i < 1000 && !m_stop; ++i) {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++connections;
            handle(fd);
            close(fd);
        }
    }
    void handle(int fd)
    {
        // Collects until the request is whole, the client closes, or the rounds run out, about 5
        // seconds when nothing comes. The request may arrive in several parts, so it is appended
        // and tested again after each one.
        QByteArray got;
        char chunk[1024];
        // The head, then the body its Content-Length names.
        for (int i = 0; i < 500 && !m_stop; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            got.append(chunk, int(n));
            // The request is whole when the bytes after the blank line reach the announced length.
            // With the blank line at 200 and a length of 85, that is 200 + 4 + 85 = 289 bytes. The
            // pattern has no space after the colon because the client writes none.
            const int head = got.indexOf("\r\n\r\n");
            const auto m = QRegularExpression(QStringLiteral("Content-Length:(\\d+)")).match(QString::fromLatin1(got));
            if (head >= 0 && m.hasMatch() && got.size() >= head + 4 + m.captured(1).toInt())
                break;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_request = got;
        }
        if (m_mode == Json) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it the
            // signal would end the whole test process.
            send(fd, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
            return;
        }
        // The head names no Content-Length, so the client cannot learn from it how long the body
        // will be.
        const QByteArray head("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");
        send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        if (m_mode == Flood) {
            // Up to 100 MB, until the client hangs up.
            const std::string block(65536, '{');
            for (size_t sent = 0; sent < (100u << 20) && !m_stop;) {
                // Waiting for room and then sending without blocking keeps the thread free to see
                // the stop flag, even when the client has stopped reading but holds the connection
                // open.
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN)
                    break;
                if (n > 0)
                    sent += size_t(n);
                // Updated after each round, so the test can read the count while the thread is
                // still sending.
                written = sent;
            }
            return;
        }
        // A byte every 20 ms for at most 10 s.
        for (int i = 0; i < 500 && !m_stop; ++i) {
            if (send(fd, "{", 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Mode m_mode;
    QByteArray m_reply;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    // Guards m_request, which the serving thread writes and the test reads. The counters and the
    // stop flag are atomic and need no lock.
    std::mutex m_lock;
    QByteArray m_request;
    std::thread m_thread;
};

QStringList beSim(const QString &files)
{
    // Options for a simulator that speaks the big-endian framing. The login tests rely on the
    // model name given here and on the byte order being recognised.
    return QStringList{QStringLiteral("--framing"), QStringLiteral("be"), QStringLiteral("--model"),
                       QStringLiteral("XR-1600"), QStringLiteral("--version"), QStringLiteral("2.1.4.7"),
                       QStringLiteral("--files"), files};
}

// Each test gets short network time-outs and a loopback address of its own choosing as master
// host. The settings are in place before the library is initialised, and the network defaults come
// back afterwards so that no later test inherits them.
class DvrP2P : public ::testing::Test {
protected:
    void SetUp() override
    {
        RakNet::Settings s;
        s.connectSpacingMs = 100;
        s.lostTimeoutMs = 3000;
        s.resendMs = 50;
        s.pingMs = 300;
        s.bindHost = "127.0.0.1";
        RakNet::SetSettings(s);
        // Finds a loopback address where UDP ports 40000 and 40001 are both free. The relay
        // process is told to use it and the client is pointed at it, so both sides must use the
        // same m_addr.
        m_addr = orvtest::loopbackAddressWithFreeUdpPorts({40000, 40001});
        ASSERT_FALSE(m_addr.isEmpty());
        ASSERT_TRUE(WriteSettings({QStringLiteral("P2PMasterHost=") + m_addr}));
        ASSERT_EQ(qel_init(), 0);
    }
    void TearDown() override
    {
        qel_exit();
        // The network settings belong to the process, not to the fixture. Changes a test makes on
        // top of SetUp, such as loss or spacing, are undone here as well.
        RakNet::SetSettings(RakNet::Settings{});
    }

    bool startRelay(Peer &relay, const QStringList &extra = {})
    {
        return relay.start(QStringLiteral("p2p_relay"), QStringList{QStringLiteral("--host"), m_addr} + extra,
                           "READY\n");
    }
    bool startDvrPeer(Peer &dvr, quint16 dvrPort, const QStringList &extra = {})
    {
        // Registers as "lobby-dvr" in lower case. Tests ask for "Lobby-DVR" and still find it
        // because the client lowers the name before sending it. The guid in the ready line is what
        // the start waits for.
        return dvr.start(QStringLiteral("p2p_dvr"),
                         QStringList{QStringLiteral("--relay"), m_addr, QStringLiteral("--id"),
                                     QStringLiteral("lobby-dvr"), QStringLiteral("--dvr-port"),
                                     QString::number(dvrPort)} +
                             extra,
                         "READY guid=");
    }
    // The DVR simulator on `folder`, and before it the relay and the DVR's
    // side of the road.
    bool startRoad(const QString &folder, DvrSim &sim, Peer &relay, Peer &dvr)
    {
        // The order matters: the DVR's side needs the relay running and the simulator's port, so
        // it comes last. The chain stops at the first one that fails.
        return sim.start(beSim(folder)) && startRelay(relay) && startDvrPeer(dvr, sim.port());
    }
    // A client on the lookup server (none when host is empty).
    static int connect(const char *path, const std::string &host, int port, const char *name = "Lobby-DVR")
    {
        // A new client for each call, so no address, reason or channel from an earlier case can
        // influence the result.
        CP2PClient c;
        c.SetServer(path, host.c_str(), port);
        return c.Connect(name, kWait);
    }

    QString m_addr;
};

// Bytes whose position can be told. 7 * i alone would repeat every 256 bytes; the added i / 251
// shifts the sequence, so b[0] is 0 but b[256] is (1792 + 1) & 0xFF = 1. A lost, swapped or
// repeated piece therefore shows up in a comparison.
QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// Builds a frame as it travels: marker, command and length, all big-endian, then the body. 3000
// bytes with command 0x0120 give the header 5A A5 01 20 00 00 0B B8. A non-negative announced
// length replaces the real one, to make headers that lie about their body.
std::vector<uint8_t> frame(uint16_t marker, uint16_t cmd, const QByteArray &body, int64_t announced = -1)
{
    std::vector<uint8_t> f(8);
    const uint32_t len = announced < 0 ? uint32_t(body.size()) : uint32_t(announced);
    f[0] = uint8_t(marker >> 8);
    f[1] = uint8_t(marker);
    f[2] = uint8_t(cmd >> 8);
    f[3] = uint8_t(cmd);
    // The shifts are 24, 16, 8 and 0, so the highest byte of the length comes first.
    for (int i = 0; i < 4; ++i)
        f[4 + i] = uint8_t(len >> (24 - 8 * i));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

} // namespace

TEST(DvrP2PFrames, ReassemblesFramesCutIntoPiecesAndDropsBadOnes)
{
    const QByteArray body = pattern(3000);
    const std::vector<uint8_t> whole = frame(0x5AA5, 0x0120, body);
    // Copies the bytes from one offset up to, but not including, the other, so neighbouring pieces
    // can share a bound.
    auto piece = [&](size_t from, size_t to) { return std::vector<uint8_t>(whole.begin() + long(from), whole.begin() + long(to)); };
    struct Case {
        const char *name;
        std::vector<std::vector<uint8_t>> pieces;
        int completeAt;  // index of the piece that completes the frame, -1 none
    };
    // The first case has the 8-byte header arrive alone, then the body in two parts. In the
    // dropped cases the good frame that follows must complete at index 1, which shows that a
    // refused piece leaves nothing behind to spoil it.
    const Case cases[] = {
        {"three pieces, returned once whole", {piece(0, 5 + 3), piece(8, 1000), piece(1000, whole.size())}, 2},
        {"one piece", {whole}, 0},
        {"a first piece with another marker is dropped, the next frame is read",
         {frame(0x55AA, 0x0120, body), whole}, 1},
        {"a first piece under 8 bytes is dropped", {piece(0, 7), whole}, 1},
        {"4 GiB announced: dropped", {frame(0x5AA5, 1, QByteArray(16, 'x'), 0xFFFFFFFFu), whole}, 1},
        {"16 MiB + 1 announced: dropped", {frame(0x5AA5, 1, QByteArray(16, 'x'), (16u << 20) + 1), whole}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client for each case, since a half-collected frame is kept inside the client
        // between calls.
        CP2PClient client;
        int completed = -1;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            // Null means the frame is not whole yet or the piece was dropped. Both look the same
            // here, so completeAt is what tells the cases apart.
            uint8_t *f = client.Reassemble(c.pieces[i].data(), c.pieces[i].size());
            if (!f)
                continue;
            ASSERT_EQ(completed, -1) << "returned twice";
            completed = int(i);
            // The header comes back in host order although the piece had it big-endian, so it can
            // be copied straight into the struct and compared. The copy avoids an unaligned
            // access.
            vrk_hdr h;
            memcpy(&h, f, sizeof h);
            EXPECT_EQ(h.magic, 0x5AA5);
            EXPECT_EQ(h.cmd, 0x0120);
            ASSERT_EQ(h.len, uint32_t(body.size()));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(f + 8), int(h.len)), body);
        }
        EXPECT_EQ(completed, c.completeAt);
    }
}

// The DVR packs frames into its messages as they come: one message may end
// a frame and carry the next ones, whole or begun; bytes past a frame that
// start no frame are dropped and the frame after them is read.
TEST(DvrP2PFrames, AMessageMayEndOneFrameAndCarryTheNext)
{
    // With their headers the frames are 3008, 48 and 508 bytes long. The commands differ so that
    // the order of return can be checked.
    const std::vector<uint8_t> a = frame(0x5AA5, 0x0120, pattern(3000));
    const std::vector<uint8_t> b = frame(0x5AA5, 0x0121, pattern(40));
    const std::vector<uint8_t> c = frame(0x5AA5, 0x0122, pattern(500));
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> stream = cat({a, b, c});
    auto cut = [&](size_t from, size_t to) {
        return std::vector<uint8_t>(stream.begin() + long(from), stream.begin() + long(to));
    };
    // 3008 + 48 = 3056. In the first case the second message then runs from 1000 to 3156: the last
    // 2008 bytes of a, the whole of b and the first 100 bytes of c.
    const size_t endB = a.size() + b.size();
    struct Case {
        const char *name;
        std::vector<std::vector<uint8_t>> messages;
        std::vector<uint16_t> frames;  // commands returned, in order
    } cases[] = {
        {"the end of a, all of b and the start of c in one message",
         {cut(0, 1000), cut(1000, endB + 100), cut(endB + 100, stream.size())}, {0x0120, 0x0121, 0x0122}},
        {"three frames in one message", {stream}, {0x0120, 0x0121, 0x0122}},
        {"bytes past a that start no frame", {cat({a, std::vector<uint8_t>(20, 0)}), c}, {0x0120, 0x0122}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CP2PClient client;
        for (const auto &body : k.messages) {
            // 139 is the message id in front of the DVR's bytes. It is not part of the frame
            // stream and must not reach the reassembly.
            std::vector<uint8_t> m{139};
            m.insert(m.end(), body.begin(), body.end());
            RakNet::Packet p;
            p.data = m.data();
            p.length = unsigned(m.size());
            // The packet points into m, which is gone after this round, while the frames are
            // polled later. The client must have taken its own copy by the time this returns.
            client.OnPeerPacket(&p);
        }
        std::vector<uint16_t> got;
        // Polls once more than there are frames expected, so a frame too many would appear in the
        // list and fail the comparison.
        for (size_t i = 0; i <= k.frames.size(); ++i) {
            uint8_t *f = client.Poll(nullptr);
            if (!f)
                break;
            vrk_hdr h;
            memcpy(&h, f, sizeof h);
            const std::vector<uint8_t> &want = h.cmd == 0x0120 ? a : h.cmd == 0x0121 ? b : c;
            // Length and body are compared, but not the header bytes: the returned header is in
            // host order and the one in want is big-endian.
            ASSERT_EQ(h.len + 8, want.size()) << h.cmd;
            EXPECT_EQ(memcmp(f + 8, want.data() + 8, h.len), 0) << h.cmd;
            got.push_back(h.cmd);
        }
        EXPECT_EQ(got, k.frames);
    }
}

TEST(DvrP2PFrames, RecvTakesQueuedMessagesAndTimesOutWithReason130)
{
    CP2PClient client;
    const std::vector<uint8_t> whole = frame(0x5AA5, 0x0121, pattern(500));
    // Messages 139 as the receive loop hands them over.
    for (size_t at = 0; at < whole.size(); at += 200) {
        // The frame is 8 + 500 = 508 bytes, cut at 200: three messages with 200, 200 and 108 bytes
        // after the id. std::min keeps the last one inside the frame.
        std::vector<uint8_t> m{139};
        m.insert(m.end(), whole.begin() + long(at), whole.begin() + long(std::min(whole.size(), at + 200)));
        RakNet::Packet p;
        p.data = m.data();
        p.length = unsigned(m.size());
        client.OnPeerPacket(&p);
    }
    uint8_t *f = client.Recv(kWait);
    ASSERT_NE(f, nullptr);
    vrk_hdr got;
    memcpy(&got, f, sizeof got);
    EXPECT_EQ(got.cmd, 0x0121);
    EXPECT_EQ(got.len, 500u);
    QElapsedTimer timer;
    timer.start();
    // The queue is empty now, so this call must use up its whole wait time. The bounds leave 50 ms
    // for timer rounding below and 1.5 seconds for a busy machine above.
    EXPECT_EQ(client.Recv(kWait), nullptr);
    EXPECT_GE(timer.elapsed(), kWait * 1000 - 50);
    EXPECT_LT(timer.elapsed(), kWait * 1000 + 1500);
    EXPECT_EQ(client.Reason(), 130);
    EXPECT_EQ(client.Timeouts(), 1);
    // No channel: a send fails and says why.
    CP2PClient lone;
    // Room for the 8-byte header and the 12 body bytes it announces, since a send takes its length
    // from the header.
    uint8_t login[8 + 12] = {};
    const vrk_hdr h{0x5AA5, 0x0100, 12};  // host order
    memcpy(login, &h, sizeof h);
    EXPECT_EQ(lone.Send(login), -1);
    EXPECT_EQ(lone.Reason(), 120);
}

// A reader that falls behind: once the receive queue is full the DVR's
// pieces are dropped, and the frame that lost a piece must not come back
// stitched to the next frame's bytes.
TEST(DvrP2PFrames, AFullReceiveQueueDropsWholeFramesOnly)
{
    CP2PClient client;
    constexpr size_t kPiece = 64 * 1024;
    // 1 MiB less the 8-byte header, so that header and body together fill exactly 16 pieces of 64
    // KiB.
    const int body = 1024 * 1024 - 8;  // a frame in 16 pieces
    // Frame n: the pattern with n in its first two bytes.
    const std::vector<uint8_t> base = frame(0x5AA5, 0x0320, pattern(body));
    std::vector<uint8_t> m(1 + kPiece);
    m[0] = 139;
    // Sends frame n piece by piece through one reused buffer. The number goes into the first two
    // body bytes, low byte first; they sit at 8 and 9 in the frame, and one further on in the
    // message because of its id. Frame 1000 carries E8 03.
    auto deliver = [&](int n) {
        for (size_t at = 0; at < base.size(); at += kPiece) {
            const size_t len = std::min(base.size() - at, kPiece);
            memcpy(m.data() + 1, base.data() + at, len);
            if (at == 0) {
                m[1 + 8] = uint8_t(n);
                m[1 + 9] = uint8_t(n >> 8);
            }
            RakNet::Packet p;
            p.data = m.data();
            p.length = unsigned(1 + len);
            client.OnPeerPacket(&p);
        }
    };
    // Returns the frame's number, or -1 when its length is wrong. The comparison starts at byte
    // 10, past the header and the number, so bytes stitched in from another frame make it fail.
    auto check = [&](uint8_t *f) -> int {
        vrk_hdr h;
        memcpy(&h, f, sizeof h);
        EXPECT_EQ(h.len, uint32_t(body));
        if (h.len != uint32_t(body))
            return -1;
        EXPECT_EQ(memcmp(f + 10, base.data() + 10, size_t(body) - 2), 0);
        return f[8] | f[9] << 8;
    };
    // Past the queue's 64 MiB: the 64th frame loses its tail, the rest is lost.
    const int sent = int(kP2PQueueMax / (1024 * 1024)) + 2;
    for (int n = 0; n < sent; ++n)
        deliver(n);
    int next = 0;
    for (int i = 0; i < sent; ++i) {
        uint8_t *f = client.Poll(nullptr);
        if (!f)
            break;
        // Frames must come back in sending order with no gap, so the number read from the frame
        // has to equal the running count.
        EXPECT_EQ(check(f), next);
        ++next;
    }
    // 66 - 3 = 63, which are frames 0 to 62. Frame 63 lost its tail, and 64 and 65 found no room.
    EXPECT_EQ(next, sent - 3);  // the frames that fit whole
    // Read up, the next frame from the DVR comes back whole.
    deliver(1000);
    uint8_t *f = client.Poll(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(check(f), 1000);
    EXPECT_EQ(client.Poll(nullptr), nullptr);
}

TEST(DvrP2PFrames, HostileMasterAndRelayRepliesAreReadOnlyWithinTheirLayout)
{
    // 136: short -> ignored; unterminated -> the text ends at its field, and
    // text that is not a dotted address names no relay.
    {
        CP2PClient c;
        // A whole 136 has 37 bytes: the id, 32 bytes of address text and a 4-byte result. 20 bytes
        // end inside the text, so nothing of it may be used.
        std::vector<uint8_t> shortReply(20, 0);
        shortReply[0] = 136;
        c.OnMasterReply(shortReply.data(), shortReply.size());
        EXPECT_EQ(c.Reason(), 0);
        EXPECT_EQ(c.RelayAddress(), "");
        std::vector<uint8_t> unterminated(37, 'x');
        unterminated[0] = 136;
        // The result is set to 0, so the outcome depends on the address alone: 32 letters with no
        // NUL before the result field.
        memset(unterminated.data() + 33, 0, 4);
        c.OnMasterReply(unterminated.data(), unterminated.size());
        EXPECT_EQ(c.Reason(), 0);
        EXPECT_EQ(c.RelayAddress(), "");
        std::vector<uint8_t> dotted(37, 0);
        dotted[0] = 136;
        memcpy(dotted.data() + 1, "10.1.2.3", 8);
        c.OnMasterReply(dotted.data(), dotted.size());
        EXPECT_EQ(c.Reason(), 0);
        EXPECT_EQ(c.RelayAddress(), "10.1.2.3");
        // The result is read low byte first: E9 03 is 0x03E9, or 1001, which the client turns into
        // its own reason 113.
        unterminated[33] = 0xE9;  // 1001
        unterminated[34] = 0x03;
        c.OnMasterReply(unterminated.data(), unterminated.size());
        EXPECT_EQ(c.Reason(), 113);
    }
    // 138: short -> ignored; unterminated -> a GUID text of 128 characters
    // that names nobody: the traversal cannot start.
    {
        CP2PClient c;
        // A whole 138 has 133 bytes: the id, 128 bytes of GUID text and a 4-byte result. With 40
        // bytes the result is not there to be read.
        std::vector<uint8_t> m(40, 0);
        m[0] = 138;
        RakNet::Packet p;
        p.data = m.data();
        p.length = unsigned(m.size());
        c.OnPeerPacket(&p);
        EXPECT_EQ(c.Reason(), 0);
        m.assign(133, '9');
        m[0] = 138;
        // The result says success, so the client goes on to use the GUID, and reason 120 comes
        // from that step and not from the relay's answer.
        memset(m.data() + 129, 0, 4);
        p.data = m.data();
        p.length = unsigned(m.size());
        c.OnPeerPacket(&p);
        EXPECT_EQ(c.PeerGuid(), std::string(128, '9'));
        EXPECT_EQ(c.Reason(), 120);
        // A punch-through report without its initiator byte is ignored.
        uint8_t bare = 67;
        p.data = &bare;
        p.length = 1;
        c.OnPeerPacket(&p);
        EXPECT_EQ(c.ChannelKind(), -1);
        // The relay says we are already connected: stage 2 is to start again.
        uint8_t already = 18;
        p.data = &already;
        c.OnPeerPacket(&p);
        EXPECT_EQ(c.Reason(), 126);
    }
}

TEST(DvrP2PLookup, ParsesOnlyStringMembers)
{
    // Each pair is a reply and the relay it must yield, or null when it must be refused. A reply
    // passes when both members are strings, the result is "0" and the address is dotted; the
    // others each break one of these conditions or the JSON itself.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"result":"0","server_ip":"10.1.2.3"})", "10.1.2.3"},
        {R"({"result":"100","server_ip":"10.1.2.3"})", nullptr},
        {R"({"server_ip":"10.1.2.3"})", nullptr},
        {R"({"result":"0"})", nullptr},
        {R"({"result":0,"server_ip":"10.1.2.3"})", nullptr},
        {R"({"result":"0","server_ip":167837955})", nullptr},
        {R"({"result":"0","server_ip":""})", nullptr},
        {R"({"result":"0","server_ip":"localhost"})", nullptr},
        {R"(["0","10.1.2.3"])", nullptr},
        {R"({"result":"0","server_ip":"10.1.2.3")", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::string relay;
        EXPECT_EQ(p2p_parse_lookup_reply(c.first, strlen(c.first), &relay), c.second ? 0 : -1);
        if (c.second)
            EXPECT_EQ(relay, c.second);
    }
    // The reply's status and body.
    hc_reply r;
    const char reply[] = "HTTP/1.1 404 Not Found\r\nX: y\r\n\r\n{}";
    // The size leaves out the literal's closing NUL, so the body is exactly the two characters
    // after the blank line.
    ASSERT_TRUE(hc_parse_reply(reply, sizeof reply - 1, &r));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "{}");
    // Another protocol version is refused even with a good status, and below so is a status that
    // is not a number.
    EXPECT_FALSE(hc_parse_reply("HTTP/1.0 200 OK\r\n\r\n", 19, &r));
    EXPECT_FALSE(hc_parse_reply("HTTP/1.1 2x0", 12, &r));
}

TEST(DvrP2PLookup, SplitsUrls)
{
    url_parts u;
    // The path comes back without its leading slash, and neither the query nor the fragment keeps
    // its separator.
    ASSERT_TRUE(url_parse("http://user:pw@host.example:8080/a/b?x=1#frag", &u));
    EXPECT_EQ(u.scheme, "http");
    EXPECT_TRUE(u.has_login);
    EXPECT_EQ(u.user, "user");
    EXPECT_EQ(u.password, "pw");
    EXPECT_EQ(u.host, "host.example");
    EXPECT_EQ(u.port, "8080");
    EXPECT_EQ(u.path, "a/b");
    EXPECT_EQ(u.query, "x=1");
    EXPECT_EQ(u.fragment, "frag");
    ASSERT_TRUE(url_parse("http://[::1]/p", &u));
    EXPECT_EQ(u.host, "::1");
    // The URL names no port, so the default for http is filled in. The brackets of the IPv6 host
    // are removed.
    EXPECT_EQ(u.port, "80");
    // In order: one slash, no scheme, no host, an empty port, a port above 65535 and a bracket
    // that is not closed.
    for (const char *bad : {"http:/x", "://x", "http://", "http://h:/p", "http://h:99999/", "http://[::1/"})
        EXPECT_FALSE(url_parse(bad, &u)) << bad;
}

TEST(DvrP2PFrames, AddressTextsAreDottedWithAPort)
{
    // The port must be plain digits from 1 to 65535, without sign, space or trailing letter. The
    // last case is refused although its digits give 40000, because of its leading zeros.
    const struct {
        const char *text;
        bool ok;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1|40000", true, 40000}, {"10.1.2.3|1", true, 1},      {"10.1.2.3|65535", true, 65535},
        {"10.1.2.3|0", false, 0},         {"10.1.2.3|65536", false, 0}, {"10.1.2.3|", false, 0},
        {"|40000", false, 0},             {"10.1.2.3", false, 0},      {"10.1.2.3| 40", false, 0},
        {"10.1.2.3|+40", false, 0},       {"10.1.2.3|40x", false, 0},  {"localhost|40000", false, 0},
        {"10.1.2|40000", false, 0},       {"10.1.2.3|000040000", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        RakNet::SystemAddress a;
        EXPECT_EQ(p2p_parse_address(c.text, &a), c.ok);
        // Writing the address back with the same separator must give the very text that was read.
        if (c.ok)
            EXPECT_EQ(a.ToString(true, '|'), c.text);
    }
}

// The peers bind the one local address their connection takes (not every
// interface), and the traversal peer lets in no peer the relay did not name.
TEST_F(DvrP2P, PeersBindOneAddressAndTakeNoUnannouncedPeer)
{
    RakNet::Settings s = RakNet::GetSettings();
    // The fixture's bind host would give the expected address by itself. Cleared, it leaves the
    // choice of address to the client.
    s.bindHost.clear();
    RakNet::SetSettings(s);
    CP2PClient c;
    // No lookup server, so the client is left with the master host from the settings, which lies
    // on loopback.
    c.SetServer("", "", 0);
    ASSERT_EQ(c.StartPeer(1), 0);
    RakNet::SystemAddress loopback;
    ASSERT_TRUE(loopback.FromStringExplicitPort("127.0.0.1", 0));
    EXPECT_EQ(c.BoundAddress(1).ip, loopback.ip);
    ASSERT_EQ(c.StartPeer(0), 0);
    EXPECT_EQ(c.BoundAddress(0).ip, loopback.ip);
    // LocalPort() belongs to peer 0, the one used for the traversal, and must agree with the port
    // really bound.
    EXPECT_EQ(c.BoundAddress(0).port, c.LocalPort());
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        // A stranger for each of the two peers. It is destroyed at the end of its round, so the
        // second round starts from a new one.
        RakNet::RakPeerInterface *outsider = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor sd(0, "127.0.0.1");
        ASSERT_EQ(outsider->Startup(1, &sd, 1), RakNet::kStartupStarted);
        ASSERT_EQ(outsider->Connect("127.0.0.1", c.BoundAddress(which).port, nullptr, 0), RakNet::kConnectStarted);
        int outcome = -1;
        // At most 5000 tries with 1 ms between them, about 5 seconds. With no verdict by then the
        // outcome stays -1 and the check below fails.
        for (int i = 0; i < 5000 && outcome < 0; ++i) {
            RakNet::Packet *p = outsider->Receive();
            if (!p) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // The first byte of a packet is its message id. Both verdicts end the wait, so a
            // wrongly accepted connection is reported at once instead of as a time-out.
            if (p->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED || p->data[0] == RakNet::ID_CONNECTION_ATTEMPT_FAILED)
                outcome = p->data[0];
            outsider->DeallocatePacket(p);
        }
        EXPECT_EQ(outcome, RakNet::ID_CONNECTION_ATTEMPT_FAILED);
        RakNet::RakPeerInterface::DestroyInstance(outsider);
    }
}

TEST_F(DvrP2P, RefusesBadPeerIdsAtOnce)
{
    // The last name is 64 characters long; the other two contain a percent sign. No relay is
    // running here, so the special code, and not the -111 of an unanswered master, shows that the
    // name was refused before the network was tried.
    for (const char *name : {"lobby%dvr", "%", "a123456789b123456789c123456789d123456789e123456789f123456789g123"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(connect("", "", 0, name), -3001);
    }
}

TEST_F(DvrP2P, MasterServerResults)
{
    struct Case {
        const char *name;
        QStringList relay;
        int result;
        int minMs;  // the wait time ran out
    };
    // Just the first case yields a usable relay address, so it goes one step further: the relay is
    // asked and knows no such DVR, since none was started. Silent or ignored answers have to use
    // up the wait time; the others should fail without it.
    const Case cases[] = {
        {"result 0: the relay it names is asked (no such DVR there)", {}, -120, 0},
        {"1001", {QStringLiteral("--master-result"), QStringLiteral("1001")}, -113, 0},
        {"1003", {QStringLiteral("--master-result"), QStringLiteral("1003")}, -114, 0},
        {"1005", {QStringLiteral("--master-result"), QStringLiteral("1005")}, -115, 0},
        {"1002", {QStringLiteral("--master-result"), QStringLiteral("1002")}, -110, 0},
        {"1007", {QStringLiteral("--master-result"), QStringLiteral("1007")}, -110, 0},
        {"a wrong password is refused", {QStringLiteral("--password"), QStringLiteral("OTHERPWD")}, -112, 0},
        {"a master that never answers", {QStringLiteral("--master-silent")}, -111, kWait * 1000},
        {"a short 136 is ignored", {QStringLiteral("--master-fault"), QStringLiteral("short")}, -111, kWait * 1000},
        {"an unterminated address ends at its field and names no relay",
         {QStringLiteral("--master-fault"), QStringLiteral("unterminated")}, -120, 0},
        {"a relay named by a host name is not looked up",
         {QStringLiteral("--master-relay"), QStringLiteral("localhost")}, -120, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer relay;
        // A new relay process for each case, so its log holds the messages of this one connect.
        ASSERT_TRUE(startRelay(relay, c.relay));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(connect("", "", 0), c.result);
        EXPECT_GE(timer.elapsed(), c.minMs);
        EXPECT_LT(timer.elapsed(), c.minMs + 2500);
        // Message 135: 109 bytes with the lower-cased peer id.
        if (c.result != -112)
            EXPECT_EQ(relay.hexOf(QStringLiteral("^MASTER 135 len=109 ([0-9a-f]+)$")), ask(135, "lobby-dvr"));
        // Without extra options the master names the relay that can be reached. It must then
        // receive message 137, laid out like 135 with the same lower-cased id.
        if (c.result == -120 && c.relay.isEmpty())
            EXPECT_EQ(relay.hexOf(QStringLiteral("^RELAY 137 len=109 ([0-9a-f]+)$")), ask(137, "lobby-dvr"));
        // Here -120 has another cause: the address given by the master was unusable, so the relay
        // must have seen no message at all.
        if (c.result == -120 && !c.relay.isEmpty())
            EXPECT_EQ(relay.count(QStringLiteral("^RELAY ")), 0);
    }
    // Nothing listening: the attempts outlast the wait time.
    {
        RakNet::Settings s = RakNet::GetSettings();
        s.connectSpacingMs = 500;
        RakNet::SetSettings(s);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(connect("", "", 0), -111);
        EXPECT_GE(timer.elapsed(), kWait * 1000);
    }
    // No master host set: no attempt can start.
    ASSERT_TRUE(WriteSettings({QStringLiteral("P2PMasterHost=")}));
    // The library read its settings in SetUp, before this change, so they must be read again. The
    // result differs from the -111 above: the attempt fails to start instead of running out of
    // time.
    dl_load_settings();
    EXPECT_EQ(connect("", "", 0), -114);
}

TEST_F(DvrP2P, LookupServerNamesTheRelayElseTheMasterIsAsked)
{
    // The master would say 1001: -113 shows the lookup failed; the relay
    // knows no DVR: -120 shows the lookup's relay was asked.
    Peer relay;
    // One relay serves all the cases below, which is why its log is compared before and after each
    // connect.
    ASSERT_TRUE(startRelay(relay, {QStringLiteral("--master-result"), QStringLiteral("1001")}));
    orvtest::Lighttpd web;
    web.setProtectedPrefix(QString());
    web.addFile(QStringLiteral("p2p/lookup.php"),
                orvtest::readFile(orvtest::sourceDir() + QStringLiteral("/tests/sim/p2p/lookup_cgi.py")));
    ASSERT_TRUE(web.start());
    orvtest::BackgroundProcess hang;
    ASSERT_TRUE(hang.start(QStringLiteral("/usr/bin/python3"),
                           {orvtest::sourceDir() + QStringLiteral("/tests/sim/http/httppeer.py")}));
    // The peer prints the port it listens on, and that line also shows that it is ready.
    const auto hm = hang.waitForMatch(QRegularExpression(QStringLiteral("listening (\\d+)")), 10000);
    ASSERT_TRUE(hm.hasMatch());
    const int hangPort = hm.captured(1).toInt();

    struct Case {
        const char *name;
        QString path;
        bool hang;
        int result;
    };
    // The CGI gets the address to answer with from the query, so its reply can name the relay of
    // this test.
    const QString ok = QStringLiteral("p2p/lookup.php?s=ok&ip=") + m_addr;
    const Case cases[] = {
        {"result \"0\": its server_ip is the relay", ok, false, -120},
        {"result \"100\"", QStringLiteral("p2p/lookup.php?s=r100"), false, -113},
        {"no \"result\"", QStringLiteral("p2p/lookup.php?s=noresult&ip=") + m_addr, false, -113},
        {"numbers, not strings", QStringLiteral("p2p/lookup.php?s=numbers"), false, -113},
        {"a 404", QStringLiteral("p2p/missing.php"), false, -113},
        {"a server that never answers", QStringLiteral("hang"), true, -113},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int mastersBefore = relay.count(QStringLiteral("^MASTER 135 "));
        QElapsedTimer timer;
        timer.start();
        // The login is written in front of the host, as in a URL. It must reach the server as
        // Basic authentication, which the CGI log shows at the end.
        const std::string host = c.hang ? "127.0.0.1" : "user:pw@127.0.0.1";
        EXPECT_EQ(connect(c.path.toUtf8().constData(), host, c.hang ? hangPort : web.port), c.result);
        // A silent server costs the lookup's one time-out, not more; the
        // answered cases wait on a CGI process, whose start is no bound.
        if (c.hang) {
            EXPECT_GE(timer.elapsed(), kWait * 1000);
            // 2 * 2 * 1000 + 2000 = 6000 ms: one wait for the lookup, one for the master and 2
            // seconds of slack.
            EXPECT_LT(timer.elapsed(), 2 * kWait * 1000 + 2000);
        }
        // A good lookup goes straight to the relay and leaves the master unasked. After a failed
        // one the master must be asked exactly once.
        EXPECT_EQ(relay.count(QStringLiteral("^MASTER 135 ")) - mastersBefore, c.result == -120 ? 0 : 1);
    }
    // The CGI saw the POST: JSON body, its length, Basic with the URL's login.
    const QString log = QString::fromUtf8(web.file("www/p2p/lookup.log"));
    // Built with the client's own function, so this checks what the server received. The text of
    // the body itself is spelled out in the next test.
    const QString body = QString::fromStdString(p2p_lookup_body(p2p_first_mac().c_str(), "lobby-dvr"));
    EXPECT_TRUE(log.contains(QStringLiteral("POST method=POST query=s=ok&ip=%1 length=%2 "
                                            "type=application/json; charset=UTF-8 auth=Basic dXNlcjpwdw== body=%3\n")
                                 .arg(m_addr)
                                 .arg(body.size())
                                 .arg(body)))
        << log.toStdString();
}

TEST_F(DvrP2P, LookupRequestBytesAndRepliesTooLongOrEndless)
{
    Peer relay;
    ASSERT_TRUE(startRelay(relay, {QStringLiteral("--master-result"), QStringLiteral("1001")}));
    // The exact request.
    {
        const QByteArray json = QStringLiteral("{\"result\":\"0\",\"server_ip\":\"%1\"}").arg(m_addr).toUtf8();
        RawHttp raw(RawHttp::Json, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(json.size()) +
                                       "\r\n\r\n" + json);
        // -120 means that the reply was accepted and its relay asked. Had the lookup failed, the
        // master's 1001 would have given -113.
        EXPECT_EQ(connect("p2p/lookup?x=1", "u:p@127.0.0.1", raw.port, "Lobby-DVR"), -120);
        const std::string mac = p2p_first_mac();
        const QByteArray body = QByteArray("{\"server_ver\":\"1.0.0.0\", \"client_mac\":\"") + mac.c_str() +
                                "\", \"device_name\":\"lobby-dvr\"}";
        // The Host line carries neither the login nor the port, and the path gets its leading
        // slash back. Written out in full here so that a change of a single byte is noticed.
        const QByteArray expected = "POST /p2p/lookup?x=1 HTTP/1.1\r\nHost:127.0.0.1\r\nConnection:close\r\n"
                                    "Content-Length:" +
                                    QByteArray::number(body.size()) +
                                    "\r\nContent-Type:application/json; charset=UTF-8\r\ndataType:\"json\"\r\n"
                                    "Authorization: Basic dTpw\r\n\r\n" +
                                    body;
        EXPECT_EQ(raw.request(), expected);
        // The MAC is one of this machine's adapters, upper-case, or zeros.
        QStringList macs{QStringLiteral("00:00:00:00:00:00")};
        for (const QString &n : QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            macs << QString::fromLatin1(orvtest::readFile(QStringLiteral("/sys/class/net/%1/address").arg(n)))
                        .trimmed()
                        .toUpper();
        EXPECT_TRUE(macs.contains(QString::fromStdString(mac))) << mac;
    }
    // Replies that must not be read to their end; a request that does not fit.
    struct Case {
        const char *name;
        RawHttp::Mode mode;
        std::string host;
        std::string path;
        bool connects;
    };
    // For the last case, the 242-character login becomes 324 Base64 characters. With the
    // 515-character path the head comes to 997 bytes, and the 85-byte body brings the request to
    // 1082, over the limit of 1023.
    const Case cases[] = {
        {"100 MB reply", RawHttp::Flood, "127.0.0.1", "p", true},
        {"a reply that never ends", RawHttp::Trickle, "127.0.0.1", "p", true},
        {"a request over 1023 bytes", RawHttp::Json, "u:" + std::string(240, 'p') + "@127.0.0.1",
         std::string(515, 'a'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttp raw(c.mode);
        QElapsedTimer timer;
        timer.start();
        // Each of these lookups must fail and fall back to the master, whose 1001 gives -113.
        EXPECT_EQ(connect(c.path.c_str(), c.host, raw.port), -113);
        EXPECT_LT(timer.elapsed(), 2 * kWait * 1000 + 2000);
        // The request that does not fit must be refused before a connection is opened, so the
        // server has seen none.
        EXPECT_EQ(raw.connections > 0, c.connects);
        if (c.mode == RawHttp::Flood)
            EXPECT_LT(raw.written.load(), size_t(100u << 20));
    }
}

TEST_F(DvrP2P, LogsInAndFetchesFilesByPunchThroughAndByTheProxy)
{
    struct Case {
        const char *name;
        QStringList relay;
        int channel;
    };
    const Case cases[] = {
        {"punch-through", {}, 0},
        {"UDP proxy after a failed punch-through", {QStringLiteral("--punch"), QStringLiteral("fail")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dvr"))));
        // The simulator serves dir itself, so this file in its subfolder is fetched below as
        // "/dvr/a.bin".
        ASSERT_TRUE(orvtest::writeFile(dir.filePath(QStringLiteral("dvr/a.bin")), pattern(70000)));
        DvrSim sim;
        ASSERT_TRUE(sim.start(beSim(dir.path())));
        Peer relay, dvr;
        ASSERT_TRUE(startRelay(relay, c.relay));
        // Frames from the DVR come in pieces of 100 bytes.
        ASSERT_TRUE(startDvrPeer(dvr, sim.port(), {QStringLiteral("--piece"), QStringLiteral("100")}));
        vrk_ra *ra = vrk_ra_new(kConnSetup, 0x2A);
        // The P2P name stands where a host would, and the port is 0.
        ASSERT_EQ(vrk_ra_set_login(ra, "Lobby-DVR", 0, "admin", "1234", kWait), 0);
        // The lookup host is empty, so the relay's address has to come from the master.
        ASSERT_EQ(vrk_ra_set_p2p(ra, "", 0, ""), 0);
        ASSERT_EQ(vrk_ra_connect(ra), 0) << ra->reason;
        EXPECT_EQ(ra->logged_in, 1);
        EXPECT_EQ(ra->big_endian, 1);
        EXPECT_STREQ(ra->model, "XR-1600");
        ASSERT_NE(ra->p2p, nullptr);
        EXPECT_EQ(ra->p2p->ChannelKind(), c.channel);
        EXPECT_TRUE(sim.waitFor(QStringLiteral("cmd=0100 "), 1, 5000));
        // The login must arrive once, not be repeated while the channel is being set up.
        EXPECT_EQ(sim.received(QStringLiteral("0100")).size(), 1);
        const QString local = dir.filePath(QStringLiteral("a.copy"));
        EXPECT_EQ(vrk_ra_fetch_file(ra, "/dvr/a.bin", local.toUtf8().constData(), nullptr, nullptr), 70000);
        EXPECT_EQ(orvtest::readFile(local), pattern(70000));
        // The pattern matches two or more pieces. It shows that file data really crossed the
        // channel in parts, so the equal copy above also tests the reassembly.
        EXPECT_GT(dvr.count(QStringLiteral("^FROM_DVR cmd=0202 len=\\d+ pieces=([2-9]|\\d\\d+)$")), 0);
        if (c.channel == 1)
            EXPECT_EQ(dvr.count(QStringLiteral("^PROXY ")), 1);
        vrk_ra_close(ra);
        // Closing must be noticed on the DVR's side too. This is awaited before the session is
        // deleted, so it is the close that is tested.
        EXPECT_TRUE(orvtest::waitUntil([&] { return dvr.count(QStringLiteral("^GONE ")) == 1; }, 5000));
        vrk_ra_delete(ra);
    }
}

TEST_F(DvrP2P, NoProxyChannelOrAFailedRelayEndsTheConnect)
{
    DvrSim sim;
    ASSERT_TRUE(sim.start(beSim(QDir::tempPath())));
    struct Case {
        const char *name;
        QStringList relay;
        int result;
    };
    // The proxy refusals and the ignored short 138 end in -121 after the whole wait time. A
    // definite failure from the relay or the facilitator has its own code and has no such lower
    // bound.
    const Case cases[] = {
        {"no servers online", {QStringLiteral("--proxy"), QStringLiteral("noservers")}, -121},
        {"recipient not connected", {QStringLiteral("--proxy"), QStringLiteral("notconnected")}, -121},
        {"all servers busy", {QStringLiteral("--proxy"), QStringLiteral("busy")}, -121},
        {"in progress", {QStringLiteral("--proxy"), QStringLiteral("inprogress")}, -121},
        {"the relay answers 138 with a failure", {QStringLiteral("--relay-result"), QStringLiteral("7")}, -120},
        {"a short 138 is ignored", {QStringLiteral("--relay-fault"), QStringLiteral("short")}, -121},
        {"the facilitator finds the DVR unresponsive", {QStringLiteral("--punch"), QStringLiteral("unresponsive")},
         -127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer relay, dvr;
        // The proxy is tried after a failed punch-through, so the proxy cases must make the
        // punch-through fail as well. Without that the connect would succeed and the proxy's
        // answer would not matter.
        QStringList args = c.relay;
        if (c.relay.first() == QStringLiteral("--proxy"))
            args += QStringList{QStringLiteral("--punch"), QStringLiteral("fail")};
        ASSERT_TRUE(startRelay(relay, args));
        // The DVR is registered in each case, so a failure cannot be put down to an unknown peer
        // id.
        ASSERT_TRUE(startDvrPeer(dvr, sim.port()));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(connect("", "", 0), c.result);
        if (c.result == -121)
            EXPECT_GE(timer.elapsed(), kWait * 1000);
        EXPECT_LT(timer.elapsed(), kWait * 1000 * 2 + 2000);
        // No client may have reached the DVR's side when the connect has failed.
        EXPECT_EQ(dvr.count(QStringLiteral("^CLIENT ")), 0);
    }
}

TEST_F(DvrP2P, ClientIdSessionLogsInByP2PName)
{
    QTemporaryDir dir;
    DvrSim sim;
    Peer relay, dvr;
    ASSERT_TRUE(startRoad(dir.path(), sim, relay, dvr));
    struct Case {
        const char *name;
        const char *peerId;
        bool connects;
    };
    // The upper-case name finds the DVR registered as "lobby-dvr", since the id is lowered on the
    // way. The relay and the DVR's side are shared by both cases.
    const Case cases[] = {{"known peer id", "LOBBY-DVR", true}, {"unknown peer id", "other-dvr", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        qel_session s = qel_nsok_new(0x77);
        NsokGuard guard(s);
        ASSERT_EQ(qel_set_p2p_master(s, "", 0, ""), 0);
        ASSERT_EQ(qel_set_login(s, c.peerId, 0, "admin", "1234", kWait), 0);
        qel_set_cb(s, &Events::Callback, &events);
        ASSERT_EQ(qel_nsok_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT, 1, 10000));
        const std::vector<int64_t> connect = events.values(QEL_EV_CONNECT);
        if (c.connects) {
            EXPECT_EQ(connect, std::vector<int64_t>{0});
            char model[64] = {};
            qel_get_model(s, model, sizeof model);
            EXPECT_STREQ(model, "XR-1600");
        } else {
            ASSERT_EQ(connect.size(), 1u);
            EXPECT_LT(connect[0], 0);
            // The reason text is read after the worker has ended, when it can no longer change.
            ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END, 1, 10000));
            char reason[256] = {};
            qel_get_reason(s, reason, sizeof reason);
            EXPECT_STREQ(reason, "P2P Server Error!");
        }
    }
}

TEST_F(DvrP2P, LocalPortsCountFrom50000AndWrap)
{
    // The next two ports taken: the peer starts on the third.
    auto take = [](int port) {
        // Holds a UDP port on loopback by binding a socket to it. The caller must close the
        // returned descriptor; -1 means that the port could not be taken.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    int base = -1, fds[3] = {-1, -1, -1};
    // Looks for three neighbouring ports that are free together. A round that gets fewer closes
    // what it took and resets the entries to -1 before trying 997 further on.
    for (int b = 1000; b < 19000 && base < 0; b += 997) {
        fds[0] = take(kFirstLocalPort + b);
        fds[1] = take(kFirstLocalPort + b + 1);
        fds[2] = take(kFirstLocalPort + b + 2);
        if (fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0)
            base = b;
        else
            for (int &fd : fds)
                if (fd >= 0)
                    close(fd), fd = -1;
    }
    ASSERT_GE(base, 0);
    close(fds[2]);  // the third is free again
    // The counter is an offset from the first local port and names the next port to try.
    CP2PClient::SetPortCounter(base);
    {
        CP2PClient c;
        ASSERT_EQ(c.StartPeer(0), 0);
        EXPECT_EQ(c.LocalPort(), kFirstLocalPort + base + 2);
        // The two occupied ports count as used: the peer took offset base + 2, so the next start
        // begins at base + 3.
        EXPECT_EQ(CP2PClient::PortCounter(), base + 3);
    }
    close(fds[0]);
    close(fds[1]);
    // After 69999 comes 50000 (other test processes of this program may hold
    // the first few ports: then one just above it).
    const int last = take(kFirstLocalPort + kLocalPorts - 1);
    if (last < 0)
        GTEST_SKIP() << "port 69999 is in use";
    close(last);
    // The last offset. The start after it must wrap to offset 0.
    CP2PClient::SetPortCounter(kLocalPorts - 1);
    CP2PClient c;
    ASSERT_EQ(c.StartPeer(0), 0);
    EXPECT_EQ(c.LocalPort(), 69999);
    // Starting peer 0 again on the same client moves it on to the next port.
    ASSERT_EQ(c.StartPeer(0), 0);
    EXPECT_GE(c.LocalPort(), 50000);
    EXPECT_LT(c.LocalPort(), 50200);
    // The counter always points one past the port just taken: port 50000 leaves 1, port 50003
    // leaves 4.
    EXPECT_EQ(CP2PClient::PortCounter(), c.LocalPort() - 50000 + 1);
    // Two clients starting at once take different ports.
    CP2PClient a, b;
    int ra = -1, rb = -1;
    std::thread ta([&] { ra = a.StartPeer(0); }), tb([&] { rb = b.StartPeer(0); });
    // Both threads are joined before anything is asserted. A failing ASSERT returns from the test,
    // and destroying a thread not yet joined would end the process.
    ta.join();
    tb.join();
    ASSERT_EQ(ra, 0);
    ASSERT_EQ(rb, 0);
    EXPECT_NE(a.LocalPort(), b.LocalPort());
}

// The live session's login by P2P name and its stop from the host's thread
// (its frames over P2P come with the live framing loops).
TEST_F(DvrP2P, LiveSessionLogsInByP2PNameAndStops)
{
    QTemporaryDir dir;
    DvrSim sim;
    Peer relay, dvr;
    ASSERT_TRUE(startRoad(dir.path(), sim, relay, dvr));
    Events events;
    qel_session s = qel_live_new(1, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(qel_set_p2p_master(s, "", 0, ""), 0);
    ASSERT_EQ(qel_set_login(s, "Lobby-DVR", 0, "admin", "1234", kWait), 0);
    qel_set_cb(s, &Events::Callback, &events);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT, 1, 10000));
    EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    EXPECT_EQ(qel_connected(s), 1);
    EXPECT_EQ(qel_live_stop(s), 0);
    // Read right after the stop without waiting: the stop returns when the worker has ended and
    // reported it.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    EXPECT_EQ(qel_connected(s), 0);
    // The channel is closed: the DVR's side lets its client go.
    EXPECT_TRUE(orvtest::waitUntil([&] { return dvr.count(QStringLiteral("^GONE ")) == 1; }, 5000));
    EXPECT_EQ(qel_live_delete(s), 0);
}

namespace {

// Owns a live session for a test, so that a failing ASSERT still deletes it. It cannot be copied,
// since two owners would delete the same session. A test that deletes the session itself must set
// s to null afterwards.
struct LiveSession {
    qel_session s = qel_live_new(1, 0);
    LiveSession() = default;
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;
    ~LiveSession()
    {
        if (s)
            qel_live_delete(s);
    }
};

// What the live AV callback was handed, frame by frame.
struct LiveFrames {
    struct Frame {
        int channel;
        // Notes only whether a decoded picture came with the frame. The payload is kept in full.
        bool picture;
        int key;
        std::vector<uint8_t> payload;
    };
    // Guards the list, which the callback fills while the test's thread asks for its size.
    std::mutex lock;
    std::vector<Frame> all;
    static int Cb(void *user, int channel, const qel_time_stamp *, const qel_picture *picture,
                  const qel_frame_info *info, const qel_audio *)
    {
        // Calls without frame information carry nothing to compare and are answered with 0.
        if (!info)
            return 0;
        auto *self = static_cast<LiveFrames *>(user);
        // The payload is copied during the callback because it is compared long after the call has
        // returned. The copy is made before the lock is taken, which keeps the locked part short.
        Frame f{channel, picture != nullptr, info->key, {info->payload, info->payload + info->length}};
        std::lock_guard<std::mutex> g(self->lock);
        self->all.push_back(std::move(f));
        return 0;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g(lock);
        return all.size();
    }
    // Returns a copy grouped by camera. The order within each camera is kept, which the comparison
    // with the sent frames needs.
    std::map<int, std::vector<Frame>> byChannel()
    {
        std::lock_guard<std::mutex> g(lock);
        std::map<int, std::vector<Frame>> out;
        for (const Frame &f : all)
            out[f.channel].push_back(f);
        return out;
    }
};

} // namespace

// Live by P2P name on both roads: decode mode 1, two cameras (one in each
// video form), H.264 frames up to some 130 KB, which the DVR's side cuts
// into 139 messages of 1000 bytes; every camera's frames reach the AV
// callback whole and in order, and the stop closes the channel.
TEST_F(DvrP2P, LiveFramesByP2PNameEqualTheDvrs)
{
    // Small pictures, and large ones of fine quantisation: long frames.
    std::vector<std::pair<bool, std::vector<uint8_t>>> frames;
    for (int big = 0; big < 2; ++big) {
        h264sim::Params p;
        p.frames = 4;
        // Four frames with a key frame at every second one, in two sizes: eight frames in all.
        p.idrInterval = 2;
        p.seed = 31 + uint32_t(big);
        if (big) {
            // Macroblocks are 16 pixels wide and high, so this is 704 x 576. Together with the
            // finest quantisation it yields the long frames.
            p.widthMbs = 44;
            p.heightMbs = 36;
            p.qp = 0;
        }
        for (const h264sim::Frame &f : h264sim::encodeRandom(p))
            frames.emplace_back(f.idr, f.annexB());
    }
    size_t longest = 0;
    for (const auto &f : frames)
        longest = std::max(longest, f.second.size());
    // Makes sure the random pictures are still large enough to be cut into over a hundred pieces.
    // Otherwise the test would pass without covering that.
    ASSERT_GT(longest, 100000u);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString framesPath = dir.filePath(QStringLiteral("live.frames"));
    ASSERT_TRUE(orvtest::writeFile(framesPath, LiveFramesBytes(frames)));

    struct Case {
        const char *name;
        QStringList relay;
        int channel;
        int dropEvery;  // every Nth piece or acknowledgement lost, on both sides
    };
    const Case cases[] = {
        {"punch-through", {}, 0, 0},
        {"UDP proxy after a failed punch-through", {QStringLiteral("--punch"), QStringLiteral("fail")}, 1, 0},
        {"UDP proxy losing pieces and acknowledgements", {QStringLiteral("--punch"), QStringLiteral("fail")}, 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        // The mask 0x2 selects camera 1 for the second video form, so camera 0 sends command 0320
        // and camera 1 sends 0381.
        ASSERT_TRUE(sim.start(beSim(dir.path()) + QStringList{QStringLiteral("--cameras"), QStringLiteral("2"),
                                                              QStringLiteral("--live-frames"), framesPath,
                                                              QStringLiteral("--live-streams"), QStringLiteral("2"),
                                                              QStringLiteral("--live-second-form"), QStringLiteral("0x2"),
                                                              QStringLiteral("--live-interval-ms"), QStringLiteral("10")}));
        Peer relay, dvr;
        ASSERT_TRUE(startRelay(relay, c.relay));
        ASSERT_TRUE(startDvrPeer(dvr, sim.port(), {QStringLiteral("--drop-every"), QString::number(c.dropEvery)}));
        // Loss has to be set twice: by option for the DVR's process and here for the client, which
        // runs in the test's own process.
        RakNet::Settings lossy = RakNet::GetSettings();
        lossy.dropEvery = c.dropEvery;
        RakNet::SetSettings(lossy);
        Events events;
        LiveFrames av;
        // Declared after events and av, so it is destroyed first and the callbacks cannot outlive
        // the objects they write to.
        LiveSession live;
        qel_session s = live.s;
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(qel_set_p2p_master(s, "", 0, ""), 0);
        ASSERT_EQ(qel_set_login(s, "Lobby-DVR", 0, "admin", "1234", kWait), 0);
        qel_set_cb(s, &Events::Callback, &events);
        // In this mode the callback gets the H.264 data without a decoded picture, which the last
        // loop checks.
        qel_live_set_dec_mode(s, 1);
        qel_live_set_av_cb(s, &LiveFrames::Cb, &av);
        // Bits 0 and 1 ask for both cameras. Set before the start, like the callbacks.
        ASSERT_EQ(qel_live_show_ex(s, 0x3, 0, 0), 0);
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT, 1, 10000));
        EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        // Two cameras with eight frames each make 16. More would end the wait too, but the exact
        // size per camera is checked further down.
        EXPECT_TRUE(orvtest::waitUntil([&] { return av.size() >= 2 * frames.size(); }, 15000)) << av.size();
        // Each frame left the DVR's side once, in pieces of 1000 bytes (the
        // long ones in over a hundred).
        for (const auto &f : frames)
            for (const auto &form : {std::make_pair(0x0320, 8), std::make_pair(0x0381, 16)}) {
                // The video data follows 8 or 16 bytes of form header. The piece count rounds up
                // over the whole frame: 130000 bytes in the first form give len 130008, with the
                // frame header 130016, so (130016 + 999) / 1000 = 131 pieces. The count of 1 needs
                // frames of different lengths, to be kept in mind when the seeds change.
                const int len = form.second + int(f.second.size());
                EXPECT_EQ(dvr.count(QStringLiteral("^FROM_DVR cmd=%1 len=%2 pieces=%3$")
                                        .arg(form.first, 4, 16, QLatin1Char('0'))
                                        .arg(len)
                                        .arg((8 + len + 999) / 1000)),
                          1)
                    << len;
            }
        EXPECT_EQ(qel_live_stop(s), 0);
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
        // The stop must also reach the DVR, as command 0302, before the channel goes away.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0302 "), 1, 5000));
        // The channel is closed: the DVR's side lets its client go.
        EXPECT_TRUE(orvtest::waitUntil([&] { return dvr.count(QStringLiteral("^GONE ")) == 1; }, 5000));
        // The channel number serves as the expected count: 0 proxy connections after a
        // punch-through, 1 over the proxy.
        EXPECT_EQ(dvr.count(QStringLiteral("^PROXY ")), c.channel);
        EXPECT_EQ(qel_live_delete(s), 0);
        // The session was deleted explicitly to check the result, so the owner must not delete it
        // again.
        live.s = nullptr;
        lossy.dropEvery = 0;
        RakNet::SetSettings(lossy);

        const auto got = av.byChannel();
        ASSERT_EQ(got.size(), 2u);
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(n);
            const auto it = got.find(n);
            ASSERT_NE(it, got.end());
            // The exact count comes first: it catches lost and repeated frames and keeps the
            // indexing below in range.
            ASSERT_EQ(it->second.size(), frames.size());
            for (size_t k = 0; k < frames.size(); ++k) {
                EXPECT_FALSE(it->second[k].picture);
                // Key flag and payload are compared position by position, so two frames in the
                // wrong order fail as surely as a damaged one.
                EXPECT_EQ(it->second[k].key, frames[k].first ? 1 : 0) << k;
                EXPECT_TRUE(it->second[k].payload == frames[k].second) << k;
            }
        }
    }
}

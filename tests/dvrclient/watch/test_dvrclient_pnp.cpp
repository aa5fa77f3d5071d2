// The LAN-discovery session against the simulator's UDP responder and a
// silent UDP socket of the test's own, all on 127.0.0.1: the probe, the
// answers and their records, the receive time-out, stop and delete.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>
#include <qel_watch.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QFile>

#include <poll.h>
#include <sys/syscall.h>

using namespace qelint;

using namespace dvrtest;

namespace {

// Runs discovery sessions against a UDP peer on the loopback address and checks what their
// callback saw, then checks the answer parser alone on a table of datagrams. A session test hands
// a peer's port to start(), which sets the target and the callback before the session begins, and
// then waits for events. Seen is shared by the session's callback and the test: it copies each
// record during the callback and stamps events with library time. Socket waits run in real time,
// so the two kinds of time must not be compared.
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A UDP socket on 127.0.0.1 that never answers unless told.
struct QuietPeer {
    // Initialised before the constructor body runs, so bind can use it. SOCK_CLOEXEC keeps the
    // socket from being inherited by a program the test executes.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    // Binds to port 0, which lets the kernel pick a free port, and reads the choice back with
    // getsockname. If any of the three calls fails, port stays 0.
    QuietPeer()
    {
        sockaddr_in a = loopback(0);
        socklen_t length = sizeof a;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~QuietPeer()
    {
        if (fd >= 0)
            close(fd);
    }
    // One datagram within ms (real time) and its sender.
    std::string receive(sockaddr_in *from, int ms = 10000)
    {
        // poll gives 0 on a time-out and -1 on an error, so both return an empty string without
        // reaching recvfrom.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return {};
        char buffer[2048];
        socklen_t length = sizeof *from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(from), &length);
        // The length is passed on because a datagram may hold zero bytes. An empty datagram looks
        // the same as a failed read.
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
};

// What the callback saw: the records copied while they were valid, and the
// library time of each event.
struct Seen {
    Events events;
    std::vector<qel_pnp_info> records;
    // Kept in order of arrival, so ticks[i] belongs to the i-th event.
    std::vector<std::pair<int, int64_t>> ticks;
    Seen()
    {
        // The lambda keeps this, so a Seen must stay at its address for as long as a session can
        // call back.
        events.onEvent = [this](int code, int64_t value) {
            ticks.push_back({code, dl_clock().ticksMs()});
            // For this code the value is the address of a record, so it is cast back to a pointer
            // and the record copied before the callback returns.
            if (code == QEL_EV_PNP_ANSWER)
                records.push_back(*reinterpret_cast<const qel_pnp_info *>(intptr_t(value)));
            return 0;
        };
    }
    // Searches from the oldest event, so a code that came twice gives its first time. A code that
    // never came gives -1.
    int64_t at(int code)
    {
        for (const auto &t : ticks)
            if (t.first == code)
                return t.second;
        return -1;
    }
};

class DvrPnp : public DvrSimTest {
protected:

    // A started discovery whose probe goes to 127.0.0.1:port.
    static qel_session start(Seen &seen, uint16_t port)
    {
        qel_session s = qel_pnp_new(0);
        // The chain stops at the first failure, so a session without its target or its callback is
        // not started. A callback set after the start could miss the probe event.
        if (!s || qel_pnp_set_target(s, loopback(port)) != 0 || qel_set_cb(s, &Events::Callback, &seen.events) != 0 ||
            qel_pnp_start(s) != 0) {
            qel_pnp_delete(s);
            return nullptr;
        }
        return s;
    }
};

// Waits (real time) until the session's worker blocks in its receive, as
// the kernel shows it.
bool waitInReceive(qel_session s)
{
    // The session handle is read as a pointer to its head, which leads to the worker and its
    // kernel thread id.
    const uint32_t tid = reinterpret_cast<qel_session_head *>(s)->worker->thread_id;
    const QString path = QStringLiteral("/proc/self/task/%1/syscall").arg(tid);
    return orvtest::waitUntil(
        [&] {
            QFile f(path);
            // The file begins with the number of the system call the thread is blocked in. The
            // added space stops a match on the first digits alone: where SYS_recvfrom is 45, "45 "
            // does not match "450 ". The file is opened anew for each look, so the state is
            // current.
            return f.open(QIODevice::ReadOnly) && f.readAll().startsWith(QByteArray::number(SYS_recvfrom) + ' ');
        },
        5000);
}

// The length is given because the text holds zero bytes: without it the string would end after the
// first four.
const std::string kProbe("\x5a\xa5\x01\x30\x00\x00\x00\x00", 8);

} // namespace

TEST_F(DvrPnp, ReportsEveryAnswerAndEndsOnTheReceiveTimeOut)
{
    ClockScope clock(10);
    // Both texts are longer than the 99 characters expected back: this one has 120, and the
    // nickname has 5 + 130 = 135.
    const std::string longModel(120, 'M');
    const std::string longNick = "Yard " + std::string(130, 'n');
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--pnp", "0130:ip:127.0.0.1 port:9000 num_vin:16 nickname:Front Gate",
                           "--pnp", "0131:ip:10.9.9.9 port:1 model:OTHER",
                           "--pnp", QString::fromStdString("0130:ip:192.168.1.20 model:" + longModel +
                                                           " nickname:  " + longNick),
                           "--pnp", "fill:ip:10.1.2.3 port:77 num_vin:-4 model:XR-8 nickname:"}));
    ASSERT_NE(sim.udpPort(), 0);
    Seen seen;
    // Declared after seen and sim, so it is destroyed before them, even when an assertion leaves
    // the test early.
    PnpGuard guard(start(seen, sim.udpPort()));
    ASSERT_NE(guard.s, nullptr);
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_ENDED));
    // The count that follows does not wait, so a line that came late would be counted as 0 without
    // this.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^UDPRX ")));
    EXPECT_EQ(sim.count(QStringLiteral("^UDPRX 5aa5013000000000$")), 1);

    const auto all = seen.events.all();
    // One probe, three answers and one end make five.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().code, QEL_EV_PNP_PROBE_SENT);
    EXPECT_EQ(all.front().value, 0);
    EXPECT_EQ(all.back().code, QEL_EV_PNP_ENDED);
    EXPECT_EQ(all.back().value, 0);
    EXPECT_EQ(seen.events.count(QEL_EV_CONNECT) + seen.events.count(QEL_EV_WORKER_END), 0);
    ASSERT_EQ(seen.records.size(), 3u);  // the 0x0131 datagram is skipped

    const qel_pnp_info &gate = seen.records[0];
    EXPECT_STREQ(gate.address, "127.0.0.1");
    EXPECT_EQ(gate.port, 9000);
    EXPECT_EQ(gate.video_inputs, 16);
    // The first answer names no model, and the record then holds "IPC".
    EXPECT_STREQ(gate.model, "IPC");
    EXPECT_STREQ(gate.nickname, "Front Gate");

    const qel_pnp_info &cut = seen.records[1];
    EXPECT_STREQ(cut.address, "192.168.1.20");
    // This answer has no port, which reads as 0. The two spaces before its nickname are dropped
    // before the cut, so the 99 characters kept are "Yard " and 94 times 'n'.
    EXPECT_EQ(cut.port, 0);
    EXPECT_EQ(std::string(cut.model), longModel.substr(0, 99));
    EXPECT_EQ(std::string(cut.nickname), longNick.substr(0, 99));

    // 1000 bytes without a terminator: the text ends with the datagram.
    const qel_pnp_info &full = seen.records[2];
    EXPECT_STREQ(full.address, "10.1.2.3");
    EXPECT_EQ(full.port, 77);
    EXPECT_EQ(full.video_inputs, -4);
    EXPECT_STREQ(full.model, "XR-8");
    EXPECT_EQ(std::string(full.nickname), std::string(99, 'x'));

    // The end waits out the receive time-out after the last answer.
    EXPECT_GE(seen.at(QEL_EV_PNP_ENDED) - seen.ticks[3].second, 4900);
}

TEST_F(DvrPnp, WithNoAnswerItEndsAfterFiveSeconds)
{
    ClockScope clock(10);
    QuietPeer peer;
    ASSERT_NE(peer.port, 0);
    Seen seen;
    PnpGuard guard(start(seen, peer.port));
    ASSERT_NE(guard.s, nullptr);
    sockaddr_in from{};
    // The peer reads the probe but sends nothing back, so the session's receive has to run into
    // its time-out.
    EXPECT_EQ(peer.receive(&from), kProbe);
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_ENDED));
    EXPECT_EQ(seen.events.values(QEL_EV_PNP_PROBE_SENT), std::vector<int64_t>{0});
    EXPECT_EQ(seen.events.values(QEL_EV_PNP_ENDED), std::vector<int64_t>{0});
    EXPECT_EQ(seen.records.size(), 0u);
    const int64_t waited = seen.at(QEL_EV_PNP_ENDED) - seen.at(QEL_EV_PNP_PROBE_SENT);
    EXPECT_GE(waited, 4900);
    // Two time-outs in a row would take 10 s, so a wait below 9 s shows that the session gave up
    // after one.
    EXPECT_LT(waited, 9000);
    // A new discovery needs a new start, and gets one.
    ASSERT_EQ(qel_pnp_start(guard.s), 0);
    EXPECT_EQ(peer.receive(&from), kProbe);
    // The first end is still in the list, so the wait asks for the second.
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_ENDED, 2));
}

TEST_F(DvrPnp, StopEndsTheLoopAfterTheCurrentReceive)
{
    ClockScope clock(10);
    QuietPeer peer;
    Seen seen;
    PnpGuard guard(start(seen, peer.port));
    ASSERT_NE(guard.s, nullptr);
    sockaddr_in from{};
    ASSERT_EQ(peer.receive(&from), kProbe);
    // The datagram can reach the peer before the callback has run, so the event is waited for as
    // well; its time is needed at the end.
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_PROBE_SENT));
    // Without this the stop could come before the receive began, and the test would not show that
    // a receive under way still takes an answer.
    ASSERT_TRUE(waitInReceive(guard.s));
    qel_pnp_stop(guard.s);
    // The receive under way still takes its answer; then the loop ends
    // without waiting for another.
    const std::string answer = std::string("\x5a\xa5\x01\x30\0\0\0\0", 8) + "ip:127.0.0.1 port:8";
    // receive() filled in the probe's sender, so the answer goes to the very socket the session is
    // waiting on.
    ASSERT_EQ(sendto(peer.fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&from), sizeof from),
              ssize_t(answer.size()));
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_ENDED));
    ASSERT_EQ(seen.records.size(), 1u);
    EXPECT_EQ(seen.records[0].port, 8);
    EXPECT_LT(seen.at(QEL_EV_PNP_ENDED) - seen.at(QEL_EV_PNP_PROBE_SENT), 4900);
}

TEST_F(DvrPnp, DeleteDuringAReceiveEndsItAtOnce)
{
    // The real clock: the receive would wait 5 s.
    QuietPeer peer;
    Seen seen;
    qel_session s = start(seen, peer.port);
    ASSERT_NE(s, nullptr);
    sockaddr_in from{};
    ASSERT_EQ(peer.receive(&from), kProbe);
    ASSERT_TRUE(seen.events.waitFor(QEL_EV_PNP_PROBE_SENT));
    ASSERT_TRUE(waitInReceive(s));
    // Taken once the worker is known to be blocked, so the measured time is that of the delete and
    // not of the start.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(qel_pnp_delete(s), 0);
    // Well short of the receive's 5 s, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3500));
    EXPECT_TRUE(vrk_thread_wait_all(0));  // the worker has ended, the session is freed
    EXPECT_EQ(seen.events.count(QEL_EV_PNP_ENDED), 0);  // muted by the delete
    qel_pnp_stop(s);                                    // no longer a handle: nothing happens
    EXPECT_EQ(qel_pnp_start(s), -1);
}

TEST(DvrPnpAnswer, ParsesTheAnswerText)
{
    struct Case {
        const char *name;
        std::string datagram;
        bool answer;
        const char *address, *model, *nickname;
        int port, inputs;
    };
    const std::string h("\x5a\xa5\x01\x30\0\0\0\0", 8);
    // The header must be whole: 8 bytes are an answer, 7 are not. A nickname runs to the end of
    // the text, yet keys inside it still count: "Back door model:XR port:81" is the nickname and
    // also gives model XR and port 81. Numbers too large for an int stop at its limits. In the
    // last row the 17 bytes are 10 of address, the NUL and 6 of port, and the port is not read.
    const Case cases[] = {
        {"header only", h, true, "", "IPC", "", 0, 0},
        {"short header", h.substr(0, 7), false, "", "", "", 0, 0},
        {"another command", std::string("\x5a\xa5\x01\x31\0\0\0\0", 8) + "ip:1.2.3.4", false, "", "", "", 0, 0},
        {"address not at the start", h + " ip:1.2.3.4", true, "", "IPC", "", 0, 0},
        {"three-part address", h + "ip:1.2.3", true, "", "IPC", "", 0, 0},
        {"keys in any order", h + "ip:1.2.3.4 nickname:Back door model:XR port:81", true, "1.2.3.4", "XR",
         "Back door model:XR port:81", 81, 0},
        {"empty model", h + "ip:9.8.7.6 model:", true, "9.8.7.6", "IPC", "", 0, 0},
        {"empty nickname", h + "ip:9.8.7.6 nickname:  ", true, "9.8.7.6", "IPC", "", 0, 0},
        {"numbers past an int", h + "ip:1.2.3.4 port:99999999999 num_vin:-99999999999", true, "1.2.3.4", "IPC", "",
         2147483647, int(-2147483647 - 1)},
        {"text ends at a NUL", h + std::string("ip:1.2.3.4\0port:5", 17), true, "1.2.3.4", "IPC", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qel_pnp_info info;
        // A field the parser forgets keeps this pattern and fails the comparison, whereas zeros
        // would pass for an empty text or the number 0.
        memset(&info, 0x55, sizeof info);
        ASSERT_EQ(qel_pnp_parse_answer(reinterpret_cast<const uint8_t *>(c.datagram.data()), c.datagram.size(), &info),
                  c.answer);
        if (!c.answer)
            continue;
        EXPECT_STREQ(info.address, c.address);
        EXPECT_STREQ(info.model, c.model);
        EXPECT_STREQ(info.nickname, c.nickname);
        EXPECT_EQ(info.port, c.port);
        EXPECT_EQ(info.video_inputs, c.inputs);
    }
}

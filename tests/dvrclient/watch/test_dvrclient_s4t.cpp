// The motion session on the simulator's 0x5AA5 DVR: motion settings and
// their answers, the keep-alive on the 20 s period, and the ways it ends.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>

#include <gtest/gtest.h>

using namespace qelint;

using namespace dvrtest;

namespace {

// Runs the motion session against a simulated DVR and follows it through its events: a full run
// with a setting and a keep-alive, a table of early ends with their reasons, and calls that must
// be refused. start() launches the simulator first because the login needs its port, then sets the
// login and the callback before the session starts. The kBe options are shared by the full run and
// the cases that need the same kind of DVR.
const QStringList kBe{QStringLiteral("--framing"), QStringLiteral("be"), QStringLiteral("--model"),
                      QStringLiteral("XR-1600"), QStringLiteral("--version"), QStringLiteral("2.1.4.7")};

class DvrS4t : public DvrSimTest {
protected:

    static qel_session start(DvrSim &sim, Events &events, const QStringList &options)
    {
        if (!sim.start(options))
            return nullptr;
        qel_session s = qel_s4t_new(0x31);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        qel_set_cb(s, &Events::Callback, &events);
        // A result of 0 does not mean that the login worked: connecting happens in the worker, and
        // a refused login shows later as an event.
        if (qel_s4t_start(s) != 0) {
            qel_s4t_delete(s);
            return nullptr;
        }
        return s;
    }
};

} // namespace

TEST_F(DvrS4t, SendsMotionSettingsAndKeepsTheConnectionAlive)
{
    // Starts 5 s into a 20 s period: the keep-alive goes when it turns, 15 s on.
    ClockScope clock(5, 1700000005000LL);
    DvrSim sim;
    Events events;
    S4tGuard guard(start(sim, events, kBe));
    ASSERT_NE(guard.s, nullptr);
    ASSERT_TRUE(events.waitFor(QEL_EV_LOOP_START));
    EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});

    ASSERT_EQ(qel_s4t_set_motion(guard.s, 1, 2), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_S4T_ANSWER));
    // 65538 is 0x00010002: the high half equals the first argument of the call and the low half
    // the second.
    EXPECT_EQ(events.values(QEL_EV_S4T_ANSWER), std::vector<int64_t>{65538});
    ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=ff20")));
    const auto sent = sim.received(QStringLiteral("ff20"));
    ASSERT_EQ(sent.size(), 1);
    // The last four bytes of the 8-byte head give the length of what follows, here 8: the two
    // arguments as four-byte numbers, highest byte first.
    EXPECT_EQ(sent[0], QByteArray::fromHex("5aa5ff2000000008" "00000001" "00000002"));

    ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=0102"), 1, 20000));
    const int64_t seen = dl_clock().wallMs();
    // 1700000000000 is a multiple of 20000, so the period turns at 1700000020000. A keep-alive
    // counted from the start would come at 1700000025000, past the upper bound.
    EXPECT_GE(seen, 1700000020000LL);
    EXPECT_LT(seen, 1700000024000LL);  // not 20 s after the start
    EXPECT_EQ(sim.received(QStringLiteral("0102")).value(0), QByteArray::fromHex("5aa5010200000000"));
    // The answer to a keep-alive is no motion answer.
    EXPECT_EQ(events.count(QEL_EV_S4T_ANSWER), 1);

    // The end events are checked next without a wait, so the stop must not return before they have
    // been delivered.
    EXPECT_EQ(qel_s4t_stop(guard.s), 0);
    EXPECT_EQ(events.values(QEL_EV_LOOP_END), std::vector<int64_t>{0});
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    EXPECT_EQ(qel_s4t_set_motion(guard.s, 1, 2), -1);
}

TEST_F(DvrS4t, WaysTheWorkerEnds)
{
    ClockScope clock(4);
    struct Case {
        const char *name;
        QStringList sim;
        int answer;  // of the connect callback
        int connect;
        int reason;
    };
    const Case cases[] = {
        {"a protocol-mode-1 DVR", {"--framing", "le", "--model", "VU-V16", "--version", "V#1.3.7.2"}, 0, 0, 71},
        {"the host refuses the connect", kBe, -1, 0, 70},
        {"the login is refused", kBe + QStringList{"--be-result", "1"}, 0, -1, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        Events events;
        // The callback's result matters for the connect event: -1 makes the worker end with reason
        // 70 although the event itself reported 0.
        events.onEvent = [&](int code, int64_t) { return code == QEL_EV_CONNECT ? c.answer : 0; };
        S4tGuard guard(start(sim, events, c.sim));
        ASSERT_NE(guard.s, nullptr);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{c.connect});
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(events.count(QEL_EV_LOOP_START), 0);
        EXPECT_EQ(qel_get_reason(guard.s, nullptr, 0), c.reason);
        // The worker has already ended by itself, and a stop still succeeds.
        EXPECT_EQ(qel_s4t_stop(guard.s), 0);
    }
}

TEST_F(DvrS4t, NothingIsPostedBeforeTheStart)
{
    S4tGuard guard(qel_s4t_new(1));
    EXPECT_EQ(qel_s4t_set_motion(guard.s, 1, 2), -1);
    // The result -1 alone would not show that nothing was queued, so the worker's own count is
    // read.
    EXPECT_EQ(reinterpret_cast<qel_session_head *>(guard.s)->worker->write_count, 0u);
    EXPECT_EQ(qel_s4t_stop(guard.s), 0);
    // Another family's handle is refused.
    qel_session other = qel_nsok_new(1);
    EXPECT_EQ(qel_s4t_set_motion(other, 1, 2), -1);
    EXPECT_EQ(qel_s4t_delete(other), -1);
    // The refused delete left this session alone, so its own family's function has to delete it.
    qel_nsok_delete(other);
}

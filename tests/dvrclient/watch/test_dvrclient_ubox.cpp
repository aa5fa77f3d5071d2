// The I/O box session on the simulator: the description, the polls and
// what they report, relays and the "as" value, the description's faults;
// and the stop and delete of the watch families on a DVR that goes silent.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>

#include <gtest/gtest.h>

#include <string>

using namespace qelint;

using namespace dvrtest;

namespace {

// Runs the I/O box session against a simulator that describes inputs and relays, and compares the
// events, the values read back and the messages sent with the options the simulator was given.
// start() puts the kLe options before a test's own and sets login and callback before the session
// starts. input() and relay() read one port into a Port for the checks. The last test takes the
// box session and the motion session through the same steps by way of a table of functions.
const QStringList kLe{QStringLiteral("--framing"), QStringLiteral("le"), QStringLiteral("--model"),
                      QStringLiteral("WM16"), QStringLiteral("--version"), QStringLiteral("1.3.8.0")};

class DvrUbox : public DvrSimTest {
protected:

    static qel_session start(DvrSim &sim, Events &events, const QStringList &options)
    {
        if (!sim.start(kLe + options))
            return nullptr;
        qel_session s = qel_ubox_new(0x42);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        qel_set_cb(s, &Events::Callback, &events);
        if (qel_ubox_start(s) != 0) {
            qel_ubox_delete(s);
            return nullptr;
        }
        return s;
    }

    // Polls every 100 ms.
    ClockScope m_clock{10};
};

struct Port {
    // No test expects -9, so a field that a getter left alone cannot pass for a real reading such
    // as 0 or -2.
    int kind = -9, state = -9, value = -9;
    std::string name;
};

// The length is what the getter is told, not the size of the local buffer, so a test can ask for a
// cut name. It must not exceed the 1024 bytes of that buffer.
Port input(qel_session s, int index, int length = 256, int *result = nullptr)
{
    Port p;
    char name[1024] = "unchanged";
    const int r = qel_ubox_get_di(s, index, &p.kind, &p.state, &p.value, name, length);
    if (result)
        *result = r;
    p.name = name;
    return p;
}

// Kind and value stay at -9, since the relay getter fills only the state and the name.
Port relay(qel_session s, int index, int *result = nullptr)
{
    Port p;
    char name[256] = "unchanged";
    const int r = qel_ubox_get_relay(s, index, &p.state, name, sizeof name);
    if (result)
        *result = r;
    p.name = name;
    return p;
}

} // namespace

TEST_F(DvrUbox, ReadsTheBoxPollsItAndSwitchesRelays)
{
    DvrSim sim;
    Events events;
    // An input is written as kind:value:name. The mask 0x1 has bit 0 set, so Door is on and Window
    // is off.
    UboxGuard guard(start(sim, events, {"--ubox-inputs", "1:5:Door,-2:6:Window", "--ubox-di", "0x1"}));
    qel_session s = guard.s;
    ASSERT_NE(s, nullptr);
    // When the fourth poll begins, three have been handled.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=e101"), 4));
    // First poll: only what differs from as 0 and masks 0; second: all three;
    // third: nothing unchanged.
    EXPECT_EQ(events.values(QEL_EV_UBOX_AS), std::vector<int64_t>{0});
    // The input mask 1 differs from 0, so the first poll reports it and the second does so again.
    // The "as" value and the relay mask are both 0, so they appear once, from the second poll.
    EXPECT_EQ(events.values(QEL_EV_UBOX_INPUTS), (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(events.values(QEL_EV_UBOX_RELAYS), std::vector<int64_t>{0});
    const auto all = events.all();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].code, QEL_EV_CONNECT);
    EXPECT_EQ(all[1].code, QEL_EV_LOOP_START);

    int inputs = 0, relays = 0;
    EXPECT_EQ(qel_ubox_get_info(s, &inputs, &relays), 0);
    EXPECT_EQ(inputs, 2);
    // No relays were given in the options, so these two and the name "Light" are the simulator's
    // own.
    EXPECT_EQ(relays, 2);
    EXPECT_EQ(qel_ubox_get_info(s, nullptr, nullptr), 0);
    Port door = input(s, 0);
    EXPECT_EQ(door.kind, 1);
    EXPECT_EQ(door.state, 1);
    EXPECT_EQ(door.value, 5);
    EXPECT_EQ(door.name, "Door");
    // Five bytes hold four letters and the terminator.
    Port window = input(s, 1, 5);  // a six-letter name into 5 bytes
    EXPECT_EQ(window.kind, -2);    // the kind byte sign-extended
    EXPECT_EQ(window.state, 0);
    EXPECT_EQ(window.value, 6);
    EXPECT_EQ(window.name, "Wind");
    EXPECT_EQ(relay(s, 1).name, "Light");
    int result = 0;
    input(s, 2, 256, &result);
    EXPECT_EQ(result, -1);
    relay(s, -1, &result);
    EXPECT_EQ(result, -1);

    // Index 2 of 2 relays: refused, nothing posted.
    vrk_thread *t = reinterpret_cast<qel_session_head *>(s)->worker;
    // Taken before the refused call, so that an unchanged count proves the index was checked
    // before anything was posted.
    const uint32_t posted = t->write_count;
    EXPECT_EQ(qel_ubox_set_relay(s, 2, 1), -1);
    EXPECT_EQ(t->write_count, posted);
    // A switched relay shows in the next relay poll.
    ASSERT_EQ(qel_ubox_set_relay(s, 1, 1), 0);
    // 2 is bit 1 alone: relay 1 on and relay 0 off. The wait is for the value because a relay
    // event with 0 has already come.
    ASSERT_TRUE(events.waitForValue(QEL_EV_UBOX_RELAYS, 2));
    EXPECT_EQ(relay(s, 1).state, 1);
    EXPECT_EQ(relay(s, 0).state, 0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=e105")));
    // Numbers go out lowest byte first: after the four bytes of mark and command come the length 8
    // and the two arguments, 1 and 1.
    EXPECT_EQ(sim.received(QStringLiteral("e105")).value(0), QByteArray::fromHex("aa5505e108000000" "01000000" "01000000"));

    ASSERT_EQ(qel_ubox_set_as(s, 7), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_UBOX_SET_AS));
    EXPECT_EQ(events.values(QEL_EV_UBOX_SET_AS), std::vector<int64_t>{8});
    // Read without another wait, so the 7 must have been reported by the time QEL_EV_UBOX_SET_AS
    // is seen. That event carries 8 here, so the value itself is to be taken from QEL_EV_UBOX_AS
    // or from qel_ubox_get_as.
    EXPECT_EQ(events.values(QEL_EV_UBOX_AS), (std::vector<int64_t>{0, 7}));
    int as = 0;
    EXPECT_EQ(qel_ubox_get_as(s, &as), 0);
    EXPECT_EQ(as, 7);

    EXPECT_EQ(qel_ubox_stop(s), 0);
    EXPECT_EQ(events.values(QEL_EV_LOOP_END), std::vector<int64_t>{0});
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    EXPECT_EQ(qel_ubox_set_as(s, 1), -1);
    EXPECT_EQ(qel_ubox_set_relay(s, 0, 1), -1);
    // What was read stays readable after the stop.
    EXPECT_EQ(input(s, 0).name, "Door");
    EXPECT_EQ(input(s, 0).state, 1);
    EXPECT_EQ(relay(s, 1).state, 1);
    EXPECT_EQ(qel_ubox_get_info(s, &inputs, &relays), 0);
    EXPECT_EQ(relays, 2);
}

TEST_F(DvrUbox, MasksSetOnlyThePortsTheBoxHas)
{
    const std::string longName(300, 'L');
    DvrSim sim;
    Events events;
    UboxGuard guard(start(sim, events,
                          {"--ubox-inputs", QString::fromStdString("0:2:" + longName), "--ubox-relays", "A,B",
                           "--ubox-di", "0xFFFFFFFF", "--ubox-relay-mask", "0x3"}));
    ASSERT_NE(guard.s, nullptr);
    // The relay mask 0x3 differs from 0, so the first poll already reports it. The input event is
    // checked further down with no wait of its own.
    ASSERT_TRUE(events.waitFor(QEL_EV_UBOX_RELAYS));
    EXPECT_EQ(relay(guard.s, 0).state, 1);
    EXPECT_EQ(relay(guard.s, 1).state, 1);
    const Port only = input(guard.s, 0, 1024);
    EXPECT_EQ(only.state, 1);
    // The caller offered 1024 bytes, so the cut to 255 letters does not come from its buffer.
    EXPECT_EQ(only.name, longName.substr(0, 255));
    int result = 0;
    // All 32 bits of the mask are set, but the box has one input, so index 1 is still refused.
    input(guard.s, 1, 256, &result);
    EXPECT_EQ(result, -1);
    // The mask passes through a signed 32-bit number before it is widened, so it arrives as -1 and
    // not as 4294967295.
    EXPECT_EQ(events.values(QEL_EV_UBOX_INPUTS).at(0), int64_t(int32_t(0xFFFFFFFF)));
}

TEST_F(DvrUbox, ADescriptionThatDoesNotHoldEndsTheWorker)
{
    QStringList relays33;
    // Makes R0 to R32, one relay more than a 32-bit mask has bits for.
    for (int i = 0; i < 33; ++i)
        relays33 << QStringLiteral("R%1").arg(i);
    const std::pair<const char *, QStringList> cases[] = {
        {"40 inputs", {"--ubox-fault", "count40"}},
        {"a name without its end", {"--ubox-fault", "unterminated"}},
        {"fewer entries than the count", {"--ubox-fault", "short"}},
        {"33 relays", {"--ubox-relays", relays33.join(QLatin1Char(','))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        DvrSim sim;
        Events events;
        UboxGuard guard(start(sim, events, c.second));
        ASSERT_NE(guard.s, nullptr);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        // The login succeeds in each case. The description is read after it, so the failure shows
        // in the worker's end, before the loop starts.
        EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(events.count(QEL_EV_LOOP_START), 0);
        char text[256];
        EXPECT_EQ(qel_get_reason(guard.s, text, sizeof text), 102);
        EXPECT_STREQ(text, "Get UBOX Info Failed!!");
        EXPECT_EQ(qel_ubox_stop(guard.s), 0);
    }
}

// The stop of both families on a DVR that stops answering after the login:
// the worker blocked in its receive is given up on, the connection closed.
TEST_F(DvrUbox, StopAndDeleteOfABlockedWorker)
{
    struct Family {
        const char *name;
        QStringList sim;
        qel_session (*make)(int);
        int (*start)(qel_session);
        int (*stop)(qel_session);
        int (*del)(qel_session);
        void (*block)(qel_session);  // makes the worker wait for an answer
    };
    // The box session asks for its description (e103) by itself, so its block function has nothing
    // to do. The motion session waits for an answer only once a setting has been posted.
    const Family families[] = {
        {"ubox", kLe + QStringList{"--unanswered", "e103"}, qel_ubox_new, qel_ubox_start, qel_ubox_stop,
         qel_ubox_delete, [](qel_session) {}},
        {"s4t",
         {"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--unanswered", "ff20"},
         qel_s4t_new, qel_s4t_start, qel_s4t_stop, qel_s4t_delete,
         [](qel_session s) { qel_s4t_set_motion(s, 3, 4); }},
    };
    for (const Family &f : families) {
        SCOPED_TRACE(f.name);
        // Each way of ending gets a new simulator and a new session, which makes four runs for the
        // two families.
        for (const bool viaDelete : {false, true}) {
            SCOPED_TRACE(viaDelete ? "delete" : "stop");
            DvrSim sim;
            ASSERT_TRUE(sim.start(f.sim));
            Events events;
            qel_session s = f.make(9);
            qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
            qel_set_cb(s, &Events::Callback, &events);
            ASSERT_EQ(f.start(s), 0);
            ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
            f.block(s);
            // Once the simulator has the command, the worker has sent its request and no answer
            // will come.
            ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=(e103|ff20)")));
            // Fetched before the stop, because the thread's reason and its end are looked at
            // afterwards.
            vrk_thread *t = reinterpret_cast<qel_session_head *>(s)->worker;
            if (viaDelete) {
                EXPECT_EQ(f.del(s), 0);
                ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=\\d+")));
                EXPECT_TRUE(vrk_thread_wait_all(5000));  // the worker ends and frees the session
                // Counted after the worker is gone, so an event sent late would be seen too.
                EXPECT_EQ(events.count(QEL_EV_WORKER_END), 0);
                continue;
            }
            const int64_t before = dl_clock().ticksMs();
            // Here -1 says that the worker did not end in the time the stop allows, which is at
            // least 1000 ms of library time.
            EXPECT_EQ(f.stop(s), -1);
            EXPECT_GE(dl_clock().ticksMs() - before, 1000);
            EXPECT_EQ(t->reason, 34);
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=\\d+")));
            // The worker outlives the stop, so its end is awaited before the events are counted; a
            // second report from it would then be in the list.
            EXPECT_TRUE(orvtest::waitUntil([&] { return !vrk_thread_alive(t); }, 5000));
            // Reported once, by the stop; the ended worker adds nothing.
            EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
            // A stop that returned -1 still leaves the session to be deleted.
            EXPECT_EQ(f.del(s), 0);
        }
    }
}

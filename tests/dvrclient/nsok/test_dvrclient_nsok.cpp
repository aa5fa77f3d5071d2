// The client-id session end to end on the DVR simulator: login, MAC address,
// mode polls, set mode and client-id queries, and the ways it ends.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>

#include <gtest/gtest.h>

#include <string>

using namespace qelint;

using namespace dvrtest;

namespace {

// Shared by the tests that need a running worker. The fixture holds the shortened clock for the
// whole test, and start() returns null on failure, so a test must check the session it gets before
// using it.
class DvrNsok : public DvrSimTest {
protected:

    // A started session on a simulator with these options.
    qel_session start(DvrSim &sim, Events &events, const QStringList &options,
                      const std::function<void(qel_session)> &before = {})
    {
        if (!sim.start(options))
            return nullptr;
        qel_session s = qel_nsok_new(0x77);
        // The hook gets the new session before the callback is registered and the worker starts. A
        // test can therefore install a handler that uses the session without missing or racing the
        // first event.
        if (before)
            before(s);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        qel_set_cb(s, &Events::Callback, &events);
        // After a failed start the caller receives null and could not delete the session, so it is
        // deleted here.
        if (qel_nsok_start(s) != 0) {
            qel_nsok_delete(s);
            return nullptr;
        }
        return s;
    }

    // Polls every 500 ms; a stop leaves the worker 250 ms to end.
    ClockScope m_clock{4};
};

const QStringList kWm16{QStringLiteral("--model"), QStringLiteral("WM16"), QStringLiteral("--version"),
                        QStringLiteral("1.3.8.0")};

} // namespace

TEST_F(DvrNsok, RunsEndToEndOnAModeThreeDvr)
{
    DvrSim sim;
    Events events;
    std::string mac;
    int version = 0, connected = 0;
    // guard is declared after sim, events and the variables the handler fills. Locals are
    // destroyed in reverse order, so those are still there when guard goes.
    NsokGuard guard(start(sim, events, kWm16, [&](qel_session session) {
        // session is captured by value because it is the hook's own parameter and ends when the
        // hook returns. The other captures are references to the test's locals.
        events.onEvent = [&, session](int code, int64_t value) {
            // The event value carries a pointer to the address text. It is copied into a string
            // inside the callback, so the later check does not depend on how long that text lives.
            if (code == QEL_EV_NSOK_MACADDR)
                mac = reinterpret_cast<const char *>(intptr_t(value));
            if (code == QEL_EV_CONNECT) {
                // Asked from inside the callback: the version and the connected state must already
                // be set when the connect is reported, not just some time after it.
                qel_get_data(session, "dvr version", &version);
                connected = qel_connected(session);
            }
            return 0;
        };
    }));
    qel_session s = guard.s;
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(events.waitFor(QEL_EV_LOOP_START));
    const auto all = events.all();
    // Three events are due by now: MAC address, connect and loop start. The assertion also guards
    // the indexing below.
    ASSERT_GE(all.size(), 3u);
    // The MAC address is read before the connect is reported.
    EXPECT_EQ(all[0].code, QEL_EV_NSOK_MACADDR);
    EXPECT_EQ(all[1].code, QEL_EV_CONNECT);
    EXPECT_EQ(all[1].value, 0);
    EXPECT_EQ(mac, "00:11:22:33:44:55");
    char buffer[256];
    qel_nsok_get_macaddr(s, buffer);
    EXPECT_STREQ(buffer, "00:11:22:33:44:55");
    EXPECT_EQ(qel_num_cam(s), 16);
    qel_get_model(s, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "WM16");
    qel_get_dvr_name(s, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Lobby DVR");
    // Camera numbers count from 0, so 15 is the last of the 16 cameras and bears the name Cam16.
    qel_get_cam_name(s, 15, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Cam16");
    qel_get_oem(s, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "OEM-T");
    EXPECT_EQ(qel_get_authority(s), 0xF);
    EXPECT_EQ(qel_num_alarm(s), 1);
    EXPECT_EQ(qel_connected(s), 1);

    // Set mode 5 with value 7: the DVR answers 8 and the next poll shows 5.
    const int value = 7;
    ASSERT_EQ(qel_nsok_set_mode(s, 5, &value), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_NSOK_SET_MODE));
    EXPECT_EQ(events.values(QEL_EV_NSOK_SET_MODE), std::vector<int64_t>{8});
    // The answer 8 says nothing about the mode. The getter is read after a poll has reported 5,
    // because that poll is what brings the new mode.
    ASSERT_TRUE(events.waitForValue(QEL_EV_NSOK_MODE, 5));
    int mode = 0;
    qel_nsok_get_mode(s, &mode);
    EXPECT_EQ(mode, 5);

    // A 20-character id leaves as its first 15 and a NUL.
    ASSERT_EQ(qel_nsok_check_client_id(s, "ABCDEFGHIJKLMNOPQRST"), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_NSOK_CLIENT_ID));
    EXPECT_EQ(events.values(QEL_EV_NSOK_CLIENT_ID), std::vector<int64_t>{15});
    ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=e122")));
    const auto query = sim.received(QStringLiteral("e122"));
    ASSERT_EQ(query.size(), 1);
    // mid(8) skips the frame header. The explicit length 16 keeps the final NUL in the comparison:
    // 15 letters, A to O, and one zero byte.
    EXPECT_EQ(query[0].mid(8), QByteArray("ABCDEFGHIJKLMNO\0", 16));

    // The end events are read straight after the stop with no wait, so the stop must not return
    // before the worker has ended.
    EXPECT_EQ(qel_nsok_stop(s), 0);
    EXPECT_EQ(events.values(QEL_EV_LOOP_END), std::vector<int64_t>{0});
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    EXPECT_EQ(qel_connected(s), 0);
    EXPECT_EQ(qel_nsok_set_mode(s, 5, &value), -1);
    EXPECT_EQ(qel_nsok_check_client_id(s, "x"), -1);
    // The connect event saw the login's facts.
    EXPECT_EQ(version, 0x01030800);
    EXPECT_EQ(connected, 1);
}

TEST_F(DvrNsok, ReportsTheModeOnChangeAndOnTheSecondPoll)
{
    // The session's mode starts at 3. A DVR in mode 3 shows no change on the first poll and is
    // reported on the second: {3}. A DVR in mode 5 is a change on the first poll and is reported
    // again on the second: {5, 5}.
    const std::pair<const char *, std::vector<int64_t>> cases[] = {{"3", {3}}, {"5", {5, 5}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        DvrSim sim;
        Events events;
        NsokGuard guard(start(sim, events, kWm16 + QStringList{QStringLiteral("--mode"), QLatin1String(c.first)}));
        ASSERT_NE(guard.s, nullptr);
        // Waiting for four polls gives the later ones a chance to add a report. The exact
        // comparison below fails if they do.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=e121"), 4));
        EXPECT_EQ(events.values(QEL_EV_NSOK_MODE), c.second);
    }
}

TEST_F(DvrNsok, AnEmptyClientIdAnswerIsMinusOne)
{
    DvrSim sim;
    Events events;
    NsokGuard guard(start(sim, events, kWm16 + QStringList{QStringLiteral("--empty-client-id")}));
    ASSERT_NE(guard.s, nullptr);
    ASSERT_TRUE(events.waitFor(QEL_EV_LOOP_START));
    // The 0 returned here means the query was taken. The DVR's answer arrives later as an event.
    ASSERT_EQ(qel_nsok_check_client_id(guard.s, "client-1"), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_NSOK_CLIENT_ID));
    EXPECT_EQ(events.values(QEL_EV_NSOK_CLIENT_ID), std::vector<int64_t>{-1});
}

TEST_F(DvrNsok, WaysTheWorkerEnds)
{
    struct Case {
        const char *name;
        QStringList sim;
        int answer;   // of the connect callback
        int connect;  // value of 0x10001
        int reason;
        const char *text;
    };
    // In the first case the login succeeds, so the connect value is 0, and the worker ends before
    // its loop. In the last case the login fails and the host refuses too: reason 70 must then
    // stand in place of the login's 26.
    const Case cases[] = {
        {"a mode-2 DVR", {"--model", "ZI-DU04", "--version", "1.1.0.0", "--cameras", "4"}, 0, 0, 71,
         "NOT Supported Model!!"},
        {"the host refuses the connect", kWm16, -1, 0, 70, "fn_notify CB_QEL_CONNECT failed!!"},
        {"the login is refused", kWm16 + QStringList{"--answer", "invalid password"}, 0, -1, 26, "invalid password"},
        {"the host refuses a failed connect", kWm16 + QStringList{"--answer", "invalid password"}, -1, -1, 70,
         "fn_notify CB_QEL_CONNECT failed!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        Events events;
        // Whatever the handler returns is the host's answer to the session. Just the connect event
        // gets the case's answer; other events get 0.
        events.onEvent = [&](int code, int64_t) { return code == QEL_EV_CONNECT ? c.answer : 0; };
        NsokGuard guard(start(sim, events, c.sim));
        ASSERT_NE(guard.s, nullptr);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{c.connect});
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(events.count(QEL_EV_LOOP_START), 0);
        char text[256];
        EXPECT_EQ(qel_get_reason(guard.s, text, sizeof text), c.reason);
        EXPECT_STREQ(text, c.text);
        // The ended worker's session stops at once and starts again.
        EXPECT_EQ(qel_nsok_stop(guard.s), 0);
    }
}

TEST_F(DvrNsok, NothingIsPostedBeforeTheStart)
{
    qel_session s = qel_nsok_new(1);
    NsokGuard guard(s);
    const int value = 1;
    EXPECT_EQ(qel_nsok_set_mode(s, 3, &value), -1);
    EXPECT_EQ(qel_nsok_check_client_id(s, "id"), -1);
    // The return value alone would not show whether something was queued. The worker's write count
    // must still be 0.
    EXPECT_EQ(reinterpret_cast<qel_session_head *>(s)->worker->write_count, 0u);
    int mode = 0;
    // The mode can be read before the start and is 3, the value against which the first poll is
    // compared.
    EXPECT_EQ(qel_nsok_get_mode(s, &mode), 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(qel_nsok_stop(s), 0);  // never started
}

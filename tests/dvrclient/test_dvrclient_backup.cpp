// The backup session against the DVR simulator's backup commands: the
// exports, the day list and its pipelined pages, bad day lists, the
// estimation, the worker's refusals, and the copy of the DVR's frame files
// on the simulator's clock.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "rec_test_util.h"

#include <qel_backup.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dvrtest;
using namespace rectest;

namespace {

// Deletes the session when a test leaves its scope, so an ASSERT that returns early still releases
// it. The tests declare the guard after Events and DvrSim. Destruction runs in reverse order, so
// the session goes first, while the callback's Events object and the simulator still exist. A null
// session is skipped, and copying is disabled so that two guards cannot delete the same one.
struct BackupGuard {
    qel_session s = nullptr;
    explicit BackupGuard(qel_session session) : s(session) {}
    ~BackupGuard()
    {
        if (s)
            qel_backup_delete(s);
    }
    BackupGuard(const BackupGuard &) = delete;
    BackupGuard &operator=(const BackupGuard &) = delete;
};

// Views the opaque handle as the record behind it, so the tests can check fields such as
// copy_window or head.reason directly. This holds only while a qel_session from qel_backup_new is
// the address of a backup_record.
backup_record *rec(qel_session s) { return reinterpret_cast<backup_record *>(s); }

// The WorkerRefusals row that builds its big-endian options by hand, without --cameras and
// --login-word, ends with reason 64. Tests that need to get past the login checks therefore start
// from this helper.
QStringList beDvr(const QStringList &more = {})
{
    return QStringList{"--framing", "be", "--cameras", "4", "--login-word", "1568"} + more;
}
// The extra options go after the defaults. WorkerRefusals relies on this when it passes --model
// and --version a second time to replace WM16 and 1.0.2.3.
QStringList leDvr(const QStringList &more = {})
{
    return QStringList{"--framing", "le", "--model", "WM16", "--version", "1.0.2.3"} + more;
}

std::string reasonText(qel_session s)
{
    char text[256] = {};
    qel_get_reason(s, text, sizeof text);
    return text;
}

// The simulator's log shows command bodies as hex, so a path has to be turned into the same form
// before it can be searched for there.
QByteArray hexOf(const char *text) { return QByteArray(text).toHex(); }

class Backup : public ::testing::Test {
protected:
    // The settings are written before qel_init runs. A failure in either step is fatal, and the
    // test body is then not run.
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings());
        ASSERT_EQ(qel_init(), 0);
    }
    // Guards local to the test body have already deleted their sessions when this runs, so
    // qel_exit comes after the last of them.
    void TearDown() override { qel_exit(); }

    // Starts the simulator, then a session against it on the port it reports. Null means that the
    // simulator did not start or that the connect call failed; in the second case the session is
    // already deleted. Otherwise the caller owns the session. Success says only that the worker
    // was started: refused logins and bad day lists arrive later, as QEL_EV_WORKER_END.
    static qel_session connect(DvrSim &sim, Events *events, const QStringList &options, int kind = 1)
    {
        if (!sim.start(options))
            return nullptr;
        qel_session s = qel_backup_new(0x51, kind);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        // The callback is installed before connecting, so the worker's first events are not
        // missed. A null events leaves the session without a callback, which WorkerRefusals needs
        // for two of its rows.
        if (events)
            qel_set_cb(s, &Events::Callback, events);
        if (qel_backup_connect(s) != 0) {
            qel_backup_delete(s);
            return nullptr;
        }
        return s;
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
    // covers the whole span from qel_init to qel_exit.
    ClockScope m_clock{50};
};

// Needs no fixture and no DVR: it works on an unconnected session and checks defaults, limits and
// what a refused call leaves in the caller's variables.
TEST(BackupExports, StoredSettings)
{
    // Kinds outside the accepted values fall back to 1 instead of failing, so the constructor
    // still returns a session.
    for (int kind : {0, 4, -1}) {
        qel_session s = qel_backup_new(1, kind);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(rec(s)->kind, 1) << kind;
        qel_backup_delete(s);
    }
    qel_session s = qel_backup_new(1, 3);
    BackupGuard g(s);
    EXPECT_EQ(rec(s)->kind, 3);
    // The default copy window is the whole day, 0 to 86400 seconds.
    EXPECT_EQ(rec(s)->copy_window[0], 0);
    EXPECT_EQ(rec(s)->copy_window[1], 86400);

    // Times are kept as seconds of the day, with the minutes rounded down to a multiple of ten.
    // 23:59 becomes 23:50, which is 82800 + 3000 = 85800, and 0:09 becomes 0. So 23:50 to 23:55
    // gives a window whose two ends are equal, and that is accepted.
    struct Window {
        int h1, m1, h2, m2, start, end;
    } windows[] = {{8, 0, 23, 59, 28800, 85800}, {0, 9, 18, 10, 0, 65400}, {23, 50, 23, 55, 85800, 85800}};
    for (const Window &w : windows) {
        EXPECT_EQ(qel_backup_set_dmd_scheduler(s, w.h1, w.m1, w.h2, w.m2), 0);
        EXPECT_EQ(rec(s)->copy_window[0], w.start);
        EXPECT_EQ(rec(s)->copy_window[1], w.end);
    }
    const qel_date3 from{2026, 12, 1}, to{2027, 1, 31};
    // Dates are packed as year * 10000 + month * 100 + day, so 2026-12-01 is 20261201. A null end
    // is allowed and reads as -1 here.
    qel_backup_set_dmd_range(s, &from, nullptr);
    EXPECT_EQ(rec(s)->copy_range[0], 20261201);
    EXPECT_EQ(rec(s)->copy_range[1], -1);
    qel_backup_set_dmd_range(s, nullptr, &to);
    EXPECT_EQ(rec(s)->copy_range[1], 20270131);

    // No day list yet: index = count (0) is refused and nothing is written.
    qel_time_stamp ts;
    // The fill pattern shows whether a refused call wrote to the output: an untouched year still
    // reads 0x5A5A5A5A.
    memset(&ts, 0x5A, sizeof ts);
    EXPECT_EQ(qel_backup_num_date(s), 0);
    EXPECT_EQ(qel_backup_get_time(s, 0, &ts), -1);
    EXPECT_EQ(ts.year, 0x5A5A5A5A);
    int id = 77;
    EXPECT_EQ(qel_backup_get_id(s, 0, &id), -1);
    EXPECT_EQ(id, 77);
    // This getter behaves differently from qel_backup_get_time on failure: it returns -1 too, but
    // clears the caller's stamp to zero.
    EXPECT_EQ(qel_backup_get_download_time(s, &ts), -1);
    const qel_time_stamp zero{};
    EXPECT_EQ(memcmp(&ts, &zero, sizeof ts), 0);
    EXPECT_EQ(qel_backup_get_avi_info(s), -1);

    const std::string forty(40, 'p');
    qel_backup_set_password(s, forty.c_str());
    // A longer password is cut to its first 32 characters, not refused.
    EXPECT_EQ(std::string(rec(s)->password), forty.substr(0, 32));

    qel_backup_set_name(s, "/tmp/backups/site");
    char name[8];
    memset(name, '#', sizeof name);
    // A size of zero or less writes nothing, not even a terminator, yet still returns 0.
    EXPECT_EQ(qel_backup_get_name(s, name, 0), 0);
    EXPECT_EQ(qel_backup_get_name(s, name, -3), 0);
    for (char c : name)
        EXPECT_EQ(c, '#');
    // The size counts the terminator: 5 leaves room for the four characters "/tmp" and the zero at
    // name[4], so name[5] must keep its '#'.
    EXPECT_EQ(qel_backup_get_name(s, name, 5), 0);
    EXPECT_STREQ(name, "/tmp");
    EXPECT_EQ(name[5], '#');

    EXPECT_EQ(qel_backup_get_blind(s, 31), 0);
    // Each camera is one bit of a 32-bit mask. Camera 31 sets 0x80000000, camera 2 is set and
    // cleared again, and 32 is refused without changing the mask.
    qel_backup_set_blind(s, 31, 1);
    qel_backup_set_blind(s, 2, 1);
    qel_backup_set_blind(s, 2, 0);
    EXPECT_NE(qel_backup_get_blind(s, 31), 0);
    EXPECT_EQ(qel_backup_get_blind(s, 2), 0);
    EXPECT_EQ(qel_backup_set_blind(s, 32, 1), -1);
    EXPECT_EQ(rec(s)->blind, 0x80000000u);

    int fromId = 0, toId = 0;
    double size = 1;
    // Null is accepted for the outputs the caller does not want. A range that was never set reads
    // as id -1 at both ends, with size 0.
    EXPECT_EQ(qel_backup_get_range(s, &fromId, nullptr, &toId, nullptr, &size), 0);
    EXPECT_EQ(fromId, -1);
    EXPECT_EQ(toId, -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(qel_backup_busy(s), 0);
}

TEST(BackupExports, ClockTextsAndNextDay)
{
    // Seconds are counted from midnight: 23:10:11 is 82800 + 600 + 11 = 83411. Single-digit fields
    // and trailing text are accepted. In the refused rows both outputs must still read 0.
    struct Row {
        const char *text;
        bool ok;
        int day, seconds;
    } rows[] = {
        {"2026/12/19 23:10:11", true, 20261219, 83411},
        {"2026/1/9 0:00:00 x", true, 20260109, 0},
        {"2026/12/19 23:10", false, 0, 0},  // 16 characters: too short
        {"2026/13/19 23:10:11", false, 0, 0},
        {"yyyy/mm/dd hh:mm:ss", false, 0, 0},
    };
    for (const Row &r : rows) {
        int day = 0, seconds = 0;
        // The length passed includes the terminating zero, hence the + 1.
        EXPECT_EQ(backup_parse_clock(reinterpret_cast<const uint8_t *>(r.text), uint32_t(strlen(r.text) + 1), &day,
                                     &seconds),
                  r.ok)
            << r.text;
        EXPECT_EQ(day, r.day) << r.text;
        EXPECT_EQ(seconds, r.seconds) << r.text;
    }
    // The days cover a plain step, the end of a year, and the end of February with and without a
    // leap day.
    struct Next {
        int day, next;
    } days[] = {{20261219, 20261220}, {20261231, 20270101}, {20280228, 20280229}, {20270228, 20270301}};
    for (const Next &n : days)
        EXPECT_EQ(qel_backup_next_day(n.day), n.next);
}

// 45 days: pages 0, 20 and 40 are all asked before the first is answered,
// on both command sets; the list reads back whole.
TEST_F(Backup, DayListPagesArePipelined)
{
    struct Framing {
        QStringList options;
        const char *page;
    } framings[] = {{beDvr({"--backup-days", "45"}), "0503"}, {leDvr({"--backup-days", "45"}), "1133"}};
    for (const Framing &f : framings) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, &e, f.options);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_DAYS)) << f.page;
        EXPECT_EQ(e.values(QEL_EV_BACKUP_DAYS), std::vector<int64_t>{45});
        EXPECT_EQ(e.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        EXPECT_EQ(qel_backup_num_date(s), 45);
        // Waits until all three answers are logged, so the count of received page commands below
        // is final.
        ASSERT_TRUE(sim.waitFor(QString("^TX conn=\\d+ cmd=%1").arg(f.page), 3));
        const QList<QByteArray> pages = sim.received(f.page);
        ASSERT_EQ(pages.size(), 3);
        const bool be = QString(f.page) == "0503";
        for (int i = 0; i < 3; ++i) {
            // The page request starts eight bytes into the stored command, as two 32-bit words:
            // first index and count. The little-endian form is read through a pointer and so
            // relies on a little-endian host.
            const QByteArray b = pages[i].mid(8);
            const uint32_t first = be ? be32(b, 0) : *reinterpret_cast<const uint32_t *>(b.constData());
            const uint32_t count = be ? be32(b, 4) : *reinterpret_cast<const uint32_t *>(b.constData() + 4);
            EXPECT_EQ(first, uint32_t(20 * i));
            // The last page asks for 20 as well, although only 5 of the 45 days remain after index
            // 40.
            EXPECT_EQ(count, 20u);
        }
        EXPECT_EQ(sim.count("^STALL"), 0) << sim.log().toStdString();
        qel_time_stamp ts{};
        // Indexes start at 0 and the DVR ids at 1, so index 44 is the last day, with id 45. Its
        // date is 31 + 14 days into 2026, 14 February. Index 45 equals the count and is refused.
        ASSERT_EQ(qel_backup_get_time(s, 44, &ts), 0);
        EXPECT_EQ(ts.year, 2026);
        EXPECT_EQ(ts.month, 2);
        EXPECT_EQ(ts.day, 14);
        EXPECT_EQ(ts.hour, 0);
        int id = 0;
        ASSERT_EQ(qel_backup_get_id(s, 44, &id), 0);
        EXPECT_EQ(id, 45);
        EXPECT_EQ(qel_backup_get_time(s, 45, &ts), -1);
        EXPECT_EQ(qel_backup_get_id(s, -1, &id), -1);
        EXPECT_EQ(qel_backup_disconnect(s), 0);
        EXPECT_TRUE(e.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
        if (be) {
            // The 0x5AA5 backup session is closed and its list freed.
            EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ framing=be cmd=0501"));
            EXPECT_EQ(qel_backup_num_date(s), 0);
        }
    }
}

// Bad open answers and day lists end the worker with their reason.
TEST_F(Backup, BadDayListsEndTheWorker)
{
    // The same fault is reported differently on the two command sets: big-endian gives reason 37
    // with detail 0, little-endian gives 47 with the result as detail. Failures of the open step
    // use 47 on both, and an error code from the DVR, such as 5, is passed through as result and
    // detail.
    struct Row {
        bool be;
        QStringList more;
        int result, reason, detail;
    } rows[] = {
        {true, {"--backup-days", "45", "--backup-fault", "pastcount"}, -101, 37, 0},
        {false, {"--backup-days", "45", "--backup-fault", "pastcount"}, -101, 47, -101},
        {true, {"--backup-days", "30", "--backup-fault", "shortpage"}, -101, 37, 0},
        {false, {"--backup-days", "30", "--backup-fault", "shortpage"}, -101, 47, -101},
        {true, {"--backup-days", "1", "--backup-fault", "bigcount"}, -101, 37, 0},
        {false, {"--backup-days", "1", "--backup-fault", "bigcount"}, -101, 47, -101},
        {true, {"--backup-days", "0"}, -102, 47, -102},
        {false, {"--backup-days", "3", "--backup-fault", "shortopen"}, -102, 47, -102},
        {true, {"--backup-days", "3", "--backup-open", "5"}, 5, 47, 5},
    };
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, &e, r.be ? beDvr(r.more) : leDvr(r.more));
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        const std::string what = r.more.join(' ').toStdString() + (r.be ? " be" : " le");
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END)) << what;
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{r.result}) << what;
        EXPECT_EQ(rec(s)->head.reason, r.reason) << what;
        EXPECT_EQ(rec(s)->head.reason_detail, r.detail) << what;
        // A rejected list must not be announced or left half filled: no days event is sent, and
        // the count is 0 even where an earlier page could have been good.
        EXPECT_EQ(e.count(QEL_EV_BACKUP_DAYS), 0) << what;
        EXPECT_EQ(qel_backup_num_date(s), 0) << what;
    }
}

// The worker's checks after the login: rights, database version, and the
// login paths' refusals, which need a session callback.
TEST_F(Backup, WorkerRefusals)
{
    // The result and reason columns are compared only in rows with a callback, and opened is read
    // only in rows without one. The ZI-DU04 and VU-V16 options each appear twice so that the same
    // DVR is tried both ways.
    struct Row {
        QStringList options;
        int kind;
        bool callback;
        int result, reason;
        const char *opened;  // the open command expected, or nullptr
    } rows[] = {
        {beDvr({"--backup-days", "2", "--authority", "0xB"}), 1, true, -1, 63, nullptr},
        {QStringList{"--framing", "be", "--backup-days", "2"}, 1, true, -1, 64, nullptr},
        {leDvr({"--model", "ZI-DU04", "--version", "1.0.0.9", "--backup-days", "2"}), 1, true, -1, 60, nullptr},
        {leDvr({"--model", "ZI-DU04", "--version", "1.0.0.9", "--backup-days", "2"}), 1, false, 0, 0, "1130"},
        {leDvr({"--model", "VU-V16", "--version", "V#1.3.7.2", "--backup-days", "2"}), 2, true, -1, 59, nullptr},
        {leDvr({"--model", "VU-V16", "--version", "V#1.3.7.2", "--backup-days", "2"}), 3, false, 0, 0, nullptr},
    };
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, r.callback ? &e : nullptr, r.options, r.kind);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        const std::string what = r.options.join(' ').toStdString();
        if (r.callback) {
            ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END)) << what;
            EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{r.result}) << what;
            EXPECT_EQ(rec(s)->head.reason, r.reason) << what;
            if (r.reason == 64)
                EXPECT_EQ(rec(s)->head.reason_detail, 0x1234);
        } else {
            // Without a callback there are no events to wait for, so the simulator's side is
            // polled instead: either the open command arrives exactly once, or, where none is
            // expected, the connection is seen to close.
            ASSERT_TRUE(orvtest::waitUntil([&] { return r.opened ? sim.received(r.opened).size() == 1 :
                                                                   sim.count("^CLOSED") > 0; }, 10000))
                << what;
            EXPECT_NE(rec(s)->head.reason, 59);
            EXPECT_NE(rec(s)->head.reason, 60);
        }
    }
}

// Estimation on both command sets: the selection sent, progress, the
// result; a bad range or no camera refused with the session going on; a
// stop; a DVR that cannot estimate.
TEST_F(Backup, Estimation)
{
    for (bool be : {true, false}) {
        Events e;
        DvrSim sim;
        const QStringList days{"--backup-days", "3"};
        qel_session s = connect(sim, &e, be ? beDvr(days) : leDvr(days));
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_DAYS));
        // Each end of the range is a day id plus seconds within that day, so this selects 01:00 on
        // day 1 to 02:00 on day 2. The camera mask 0x5 selects bits 0 and 2.
        qel_backup_set_from(s, 1, 3600);
        qel_backup_set_to(s, 2, 7200);
        qel_backup_set_cam(s, 0x5, 9);
        qel_backup_esti(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_END)) << be;
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_END), std::vector<int64_t>{0});
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_PROGRESS), (std::vector<int64_t>{10, 20}));
        int fromId, toId;
        double fromTime, toTime, size;
        qel_backup_get_range(s, &fromId, &fromTime, &toId, &toTime, &size);
        EXPECT_EQ(fromId, 1);
        EXPECT_EQ(fromTime, 3600);
        EXPECT_EQ(toId, 2);
        EXPECT_EQ(toTime, 7200);
        EXPECT_EQ(size, 7e6);
        ASSERT_TRUE(sim.waitFor(QString("^RX conn=\\d+ framing=\\w+ cmd=%1").arg(be ? "0504" : "1134")));
        const QList<QByteArray> sel = sim.received(be ? "0504" : "1134");
        ASSERT_EQ(sel.size(), 1);
        const QByteArray b = sel[0].mid(8);
        // The big-endian selection is six 32-bit words and the little-endian one is 20 bytes. Only
        // the big-endian words are compared one by one.
        ASSERT_EQ(b.size(), be ? 24 : 20);
        if (be) {
            // The camera mask goes out inverted: a selected camera is a 0 bit in the command.
            EXPECT_EQ(be32(b, 0), ~0x5u);
            EXPECT_EQ(be32(b, 4), 1u);
            EXPECT_EQ(be32(b, 8), 3600u);
            EXPECT_EQ(be32(b, 12), 2u);
            EXPECT_EQ(be32(b, 16), 7200u);
            EXPECT_EQ(be32(b, 20), 9u);
        }

        // A range that ends where it starts, then no camera.
        qel_backup_set_from(s, 2, 7200);
        qel_backup_esti(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_REFUSED, 1));
        EXPECT_EQ(rec(s)->head.reason, 39);
        // The start is moved back first, so that the empty camera mask is the only thing left to
        // refuse.
        qel_backup_set_from(s, 1, 0);
        qel_backup_set_cam(s, 0, 0);
        qel_backup_esti(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_REFUSED, 2));
        EXPECT_EQ(rec(s)->head.reason, 40);
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_REFUSED), (std::vector<int64_t>{-1, -1}));
        EXPECT_EQ(e.count(QEL_EV_BACKUP_ESTI_END), 1);
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
        // Still one selection in total: both refusals were decided locally, without sending
        // anything to the DVR.
        EXPECT_EQ(sim.received(be ? "0504" : "1134").size(), 1);
        EXPECT_EQ(qel_connected(s), 1);
    }
}

TEST_F(Backup, EstimationStoppedOrUnsupported)
{
    // Both rows end with the same event value, -1; only the reason tells a stop by the user (43)
    // from a DVR that cannot estimate (46).
    struct Row {
        QStringList more;
        int reason;
    } rows[] = {{{"--backup-polls", "-1"}, 43}, {{"--backup-fault", "eststart"}, 46}};
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, &e, beDvr(QStringList{"--backup-days", "3"} + r.more));
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_DAYS));
        qel_backup_set_from(s, 1, 0);
        qel_backup_set_to(s, 3, 0);
        qel_backup_set_cam(s, 1, 0);
        qel_backup_esti(s);
        if (r.reason == 43) {
            // Two progress events prove the estimation is under way, so the stop hits a running
            // job and not one that has yet to begin.
            ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_PROGRESS, 2));
            EXPECT_EQ(qel_backup_busy(s), 1);
            qel_backup_stop(s);
        }
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_END), std::vector<int64_t>{-1});
        EXPECT_EQ(rec(s)->head.reason, r.reason);
        EXPECT_EQ(reasonText(s), r.reason == 43 ? "Stopped by user!!" : "Backup Estimation Not Support!!");
        // Polled and not checked once, because the busy flag may still be set when the end event
        // is delivered.
        EXPECT_TRUE(orvtest::waitUntil([&] { return qel_backup_busy(s) == 0; }));
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
    }
}

// The frame-file copy against a DVR folder of two days, on the simulator's
// clock: 2026-12-18 (DVR id 1, slots 142 and 143, listed before the last
// day: no clock wait) and 2026-12-19 (id 2, slots 138 and 139).
class BackupCopy : public Backup {
protected:
    void SetUp() override
    {
        Backup::SetUp();
        m_dir = orvtest::makeTempDir("backupcopy");
        m_files = m_dir + "/dvr";
        m_disk = m_files + "/data0";
        gen({"folder", m_disk,
             R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [142, 143]},
                          {"id": 2, "date": [2026, 12, 19], "slots": [138, 139]}], "events": 0})"});
        m_clockFile = m_dir + "/clock.txt";
        m_target = m_dir + "/copy";
        setClock("2026/12/19 23:05:00");
    }
    void setClock(const char *text) { ASSERT_TRUE(orvtest::writeFile(m_clockFile, QByteArray(text) + "\n")); }
    QStringList options() const
    {
        return beDvr({"--backup-folder", m_disk, "--files", m_files, "--backup-clock", m_clockFile});
    }
    // Sets the target folder, the date range and both schedules before connecting, and calls
    // qel_backup_start only after the day list has arrived. The window 23:00 to 23:10 makes slot
    // 138 the first one looked at. Null means a step failed and the session, if there was one, is
    // already deleted; otherwise the caller owns it.
    qel_session start(DvrSim &sim, Events &e, bool schedule)
    {
        qel_session s = nullptr;
        if (!sim.start(options()))
            return nullptr;
        s = qel_backup_new(0x52, 3);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        qel_set_cb(s, &Events::Callback, &e);
        qel_backup_set_name(s, m_target.toUtf8().constData());
        const qel_date3 from{2026, 12, 18}, to{2026, 12, 19};
        qel_backup_set_dmd_range(s, &from, &to);
        qel_backup_set_dmd_scheduler(s, 23, 0, 23, 10);
        uint8_t hours[168];
        // Every entry gets the same value: all 1 lets the copy run at any time, all 0 holds it
        // back for good.
        memset(hours, schedule ? 1 : 0, sizeof hours);
        qel_backup_set_pc_scheduler(s, hours);
        if (qel_backup_connect(s) != 0) {
            qel_backup_delete(s);
            return nullptr;
        }
        if (!e.waitFor(QEL_EV_BACKUP_DAYS)) {
            qel_backup_delete(s);
            return nullptr;
        }
        qel_backup_start(s);
        return s;
    }
    // How often the DVR path was opened (fetched in full or in part), once
    // the log holds at least `atLeast` of them.
    int fetches(DvrSim &sim, const char *path, int atLeast = 0)
    {
        const QString hex = QString::fromLatin1(hexOf(path));
        orvtest::waitUntil([&] { return sim.log().count(hex) >= atLeast; }, 5000);
        return int(sim.log().count(hex));
    }
    // The folder is the DVR's day id in eight digits and the file is the slot in three: id 1, slot
    // 142 is 00000001/142.dmd below data0.
    QByteArray dvrFile(int id, int slot) const
    {
        return orvtest::readFile(QString("%1/%2/%3.dmd").arg(m_disk).arg(id, 8, 10, QChar('0')).arg(slot, 3, 10, QChar('0')));
    }
    // The copy has no data0 level: its day folders lie directly in the target, numbered from 1. In
    // these tests that number matches the DVR's id.
    QByteArray localFile(int index, int slot) const
    {
        return orvtest::readFile(
            QString("%1/%2/%3.dmd").arg(m_target).arg(index, 8, 10, QChar('0')).arg(slot, 3, 10, QChar('0')));
    }

    QString m_dir, m_files, m_disk, m_clockFile, m_target;
};

TEST_F(BackupCopy, EmptyScheduleCopiesNothingUntilDisconnect)
{
    Events e;
    DvrSim sim;
    qel_session s = start(sim, e, false);
    ASSERT_NE(s, nullptr);
    BackupGuard g(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_START));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_START), std::vector<int64_t>{0});
    // The schedule wait asks the DVR's clock every 2 s.
    ASSERT_TRUE(sim.waitFor("^CLOCK", 3));
    EXPECT_EQ(sim.received("0200").size(), 0);
    EXPECT_EQ(qel_backup_busy(s), 1);
    // The copy is still waiting here, so disconnecting is what ends it. That counts as a normal
    // end, with value 0.
    EXPECT_EQ(qel_backup_disconnect(s), 0);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE), 0);
    // The database file is created even when no frame file has been copied.
    EXPECT_TRUE(QFile::exists(m_target + "/data.db6"));
}

// Finished slots only, a stop that leaves the copy running, a restart that
// compares the last file and goes on, and the copied folder searched.
TEST_F(BackupCopy, FollowsTheClockAndResumes)
{
    {
        // The block ends the first session and its simulator before the second run opens the same
        // target folder, and gives the second run a fresh event list and log.
        Events e;
        DvrSim sim;
        qel_session s = start(sim, e, true);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        // Day 1 is copied at once: slots 138 to 143 from the window start.
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_COPY_TOTAL_MB, 2));
        // Slots 138 and 141 do not exist for day 1, but the copy still asks for them, and for a
        // missing slot it goes on as far as /data15.
        EXPECT_EQ(fetches(sim, "/data0/00000001/138.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data15/00000001/141.dmd", 1), 1);
        EXPECT_EQ(localFile(1, 142), dvrFile(1, 142));
        EXPECT_EQ(localFile(1, 143), dvrFile(1, 143));
        // Day 2 starts at the window start, and its slot 138 (82800) waits
        // until the clock is more than 610 s past it.
        setClock("2026/12/19 23:10:10");
        // 23:10:10 is 83410, exactly 610 s after slot 138 starts, which is not enough. Two answers
        // with this time are awaited because the second request shows the first answer was handled
        // without the file being opened. One second later, at 611, the slot is released.
        ASSERT_TRUE(sim.waitFor("^CLOCK conn=\\d+ 2026/12/19 23:10:10", 2));
        EXPECT_EQ(fetches(sim, "/data0/00000002/138.dmd"), 0);
        setClock("2026/12/19 23:10:11");
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_COPY_TOTAL_MB, 3));
        EXPECT_EQ(localFile(2, 138), dvrFile(2, 138));
        EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE), 3);
        EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE_MB), 3);
        const std::vector<int64_t> records = e.values(QEL_EV_BACKUP_COPY_FILE);
        ASSERT_FALSE(records.empty());
        // The event value is the address of the session's own progress record, not of a separate
        // one per file. The next file reuses it, so the test takes a copy before looking at the
        // fields.
        EXPECT_EQ(reinterpret_cast<const backup_progress *>(intptr_t(records.back())), &rec(s)->progress);
        const backup_progress p = rec(s)->progress;
        EXPECT_EQ(std::vector<int>({p.year, p.month, p.day, p.hour, p.minute, p.zero1, p.zero2}),
                  std::vector<int>({2026, 12, 19, 23, 0, 0, 0}));
        // A stop is not read by the copy; slot 139 waits for its clock.
        qel_backup_stop(s);
        ASSERT_TRUE(sim.waitFor("^CLOCK conn=\\d+ 2026/12/19 23:10:11", 3));
        EXPECT_EQ(qel_backup_busy(s), 1);
        EXPECT_EQ(e.count(QEL_EV_BACKUP_END), 0);
        // Slot 139 starts at 83400 and the clock stands at 83411, only 11 s later.
        EXPECT_EQ(fetches(sim, "/data0/00000002/139.dmd"), 0);
        EXPECT_EQ(qel_backup_disconnect(s), 0);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    }
    {
        // The restart compares day 2's slot 138 and copies slot 139 only;
        // the window end (23:10) ends the copy on the range's last day.
        setClock("2026/12/19 23:20:11");
        Events e;
        DvrSim sim;
        qel_session s = start(sim, e, true);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        // Nobody disconnects this time; the end event has to come from the copy reaching its last
        // slot.
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_START), std::vector<int64_t>{0});
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
        EXPECT_EQ(fetches(sim, "/data0/00000002/138.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data0/00000002/139.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data0/00000001/142.dmd"), 0);
        // Slot 138 was opened only to be compared, so the total is reported once, for slot 139.
        EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_TOTAL_MB), 1);
        EXPECT_EQ(localFile(2, 139), dvrFile(2, 139));
        EXPECT_EQ(qel_backup_busy(s), 0);
    }
    // The copy is a backup folder: the search finds the DVR's days.
    Events se;
    qel_session search = qel_search_new(0x53);
    qel_set_cb(search, &Events::Callback, &se);
    ASSERT_EQ(qel_search_open(search, m_target.toUtf8().constData()), 0);
    qel_search_load_date_info(search);
    ASSERT_TRUE(se.waitFor(QEL_EV_SEARCH_DATE_DONE));
    ASSERT_EQ(qel_search_num_month(search), 1);
    // The array is indexed by day of the month, so it needs 32 entries and entry 0 stands for no
    // day.
    int year = 0, month = 0, days[32] = {};
    ASSERT_EQ(qel_search_get_month(search, 0, &year, &month, days), 0);
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(month, 12);
    EXPECT_NE(days[18], 0);
    EXPECT_NE(days[19], 0);
    EXPECT_EQ(days[17], 0);
    qel_search_delete(search);
}

} // namespace

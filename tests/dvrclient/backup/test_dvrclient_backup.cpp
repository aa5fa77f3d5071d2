// The backup session against the DVR simulator's backup commands: the
// exports, the day list and its pipelined pages, bad day lists, the
// estimation, the worker's refusals, and the copy of the DVR's frame files
// on the simulator's clock.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "rec_test_util.h"

#include <qel_backup.h>
#include <vrk_ra.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;
using namespace rectest;

namespace {

backup_record *rec(qel_session s) { return reinterpret_cast<backup_record *>(s); }

QStringList beDvr(const QStringList &more = {})
{
    return QStringList{"--framing", "be", "--cameras", "4", "--login-word", "1568"} + more;
}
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

QByteArray hexOf(const char *text) { return QByteArray(text).toHex(); }

class Backup : public DvrSimTest {
protected:

    static qel_session connect(DvrSim &sim, Events *events, const QStringList &options, int kind = 1)
    {
        if (!sim.start(options))
            return nullptr;
        qel_session s = qel_backup_new(0x51, kind);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        if (events)
            qel_set_cb(s, &Events::Callback, events);
        if (qel_backup_connect(s) != 0) {
            qel_backup_delete(s);
            return nullptr;
        }
        return s;
    }
    // Connected, and the day list has come.
    static qel_session withDays(DvrSim &sim, Events &e, const QStringList &options, int kind = 1)
    {
        qel_session s = connect(sim, &e, options, kind);
        if (s && !e.waitFor(QEL_EV_BACKUP_DAYS)) {
            qel_backup_delete(s);
            return nullptr;
        }
        return s;
    }

    ClockScope m_clock{50};
};

TEST(BackupExports, StoredSettings)
{
    for (int kind : {0, 4, -1}) {
        qel_session s = qel_backup_new(1, kind);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(rec(s)->kind, 1) << kind;
        qel_backup_delete(s);
    }
    qel_session s = qel_backup_new(1, 3);
    BackupGuard g(s);
    EXPECT_EQ(rec(s)->kind, 3);
    EXPECT_EQ(rec(s)->copy_window[0], 0);
    EXPECT_EQ(rec(s)->copy_window[1], 86400);

    struct Window {
        int h1, m1, h2, m2, start, end;
    } windows[] = {{8, 0, 23, 59, 28800, 85800}, {0, 9, 18, 10, 0, 65400}, {23, 50, 23, 55, 85800, 85800}};
    for (const Window &w : windows) {
        EXPECT_EQ(qel_backup_set_dmd_scheduler(s, w.h1, w.m1, w.h2, w.m2), 0);
        EXPECT_EQ(rec(s)->copy_window[0], w.start);
        EXPECT_EQ(rec(s)->copy_window[1], w.end);
    }
    const qel_date3 from{2026, 12, 1}, to{2027, 1, 31};
    qel_backup_set_dmd_range(s, &from, nullptr);
    EXPECT_EQ(rec(s)->copy_range[0], 20261201);
    EXPECT_EQ(rec(s)->copy_range[1], -1);
    qel_backup_set_dmd_range(s, nullptr, &to);
    EXPECT_EQ(rec(s)->copy_range[1], 20270131);

    // No day list yet: index = count (0) is refused and nothing is written.
    qel_time_stamp ts;
    memset(&ts, 0x5A, sizeof ts);
    EXPECT_EQ(qel_backup_num_date(s), 0);
    EXPECT_EQ(qel_backup_get_time(s, 0, &ts), -1);
    EXPECT_EQ(ts.year, 0x5A5A5A5A);
    int id = 77;
    EXPECT_EQ(qel_backup_get_id(s, 0, &id), -1);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(qel_backup_get_download_time(s, &ts), -1);
    const qel_time_stamp zero{};
    EXPECT_EQ(memcmp(&ts, &zero, sizeof ts), 0);
    EXPECT_EQ(qel_backup_get_avi_info(s), -1);

    const std::string forty(40, 'p');
    qel_backup_set_password(s, forty.c_str());
    EXPECT_EQ(std::string(rec(s)->password), forty.substr(0, 32));

    qel_backup_set_name(s, "/tmp/backups/site");
    char name[8];
    memset(name, '#', sizeof name);
    EXPECT_EQ(qel_backup_get_name(s, name, 0), 0);
    EXPECT_EQ(qel_backup_get_name(s, name, -3), 0);
    for (char c : name)
        EXPECT_EQ(c, '#');
    EXPECT_EQ(qel_backup_get_name(s, name, 5), 0);
    EXPECT_STREQ(name, "/tmp");
    EXPECT_EQ(name[5], '#');

    EXPECT_EQ(qel_backup_get_blind(s, 31), 0);
    qel_backup_set_blind(s, 31, 1);
    qel_backup_set_blind(s, 2, 1);
    qel_backup_set_blind(s, 2, 0);
    EXPECT_NE(qel_backup_get_blind(s, 31), 0);
    EXPECT_EQ(qel_backup_get_blind(s, 2), 0);
    EXPECT_EQ(qel_backup_set_blind(s, 32, 1), -1);
    EXPECT_EQ(rec(s)->blind, 0x80000000u);

    int fromId = 0, toId = 0;
    double size = 1;
    EXPECT_EQ(qel_backup_get_range(s, &fromId, nullptr, &toId, nullptr, &size), 0);
    EXPECT_EQ(fromId, -1);
    EXPECT_EQ(toId, -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(qel_backup_busy(s), 0);
}

TEST(BackupExports, ClockTextsAndNextDay)
{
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
        EXPECT_EQ(backup_parse_clock(reinterpret_cast<const uint8_t *>(r.text), uint32_t(strlen(r.text) + 1), &day,
                                     &seconds),
                  r.ok)
            << r.text;
        EXPECT_EQ(day, r.day) << r.text;
        EXPECT_EQ(seconds, r.seconds) << r.text;
    }
    struct Next {
        int day, next;
    } days[] = {{20261219, 20261220}, {20261231, 20270101}, {20280228, 20280229}, {20270228, 20270301}};
    for (const Next &n : days)
        EXPECT_EQ(qel_backup_next_day(n.day), n.next);
}

// A DVR gone under the frame-file copy: the copy ends as failed at the first
// fetch that finds the connection closed, rather than asking on for every
// disk and slot of its window and ending as a copy that went well.
TEST(BackupExports, CopyEndsWhenTheConnectionFails)
{
    qel_session session = qel_backup_new(0x51, 3);
    backup_record *s = rec(session);
    const QString dir = orvtest::makeTempDir("backupgone");
    snprintf(s->target, sizeof s->target, "%s", dir.toUtf8().constData());
    s->copy_range[0] = s->copy_range[1] = 20261219;
    s->copy_window[0] = 0;
    s->copy_window[1] = 4 * 600;  // slots 0 to 4
    memset(s->pc_schedule, 1, sizeof s->pc_schedule);
    // A later day listed too: the copied day needs no clock.
    s->date_count = 2;
    s->dates = static_cast<backup_day *>(calloc(2, sizeof(backup_day)));
    s->dates[0] = backup_day{2026, 12, 19, 0, 5, {}};
    s->dates[1] = backup_day{2026, 12, 20, 0, 6, {}};
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    shutdown(pair[1], SHUT_WR);  // nothing is ever answered
    vrk_ra *ra = s->head.connection;
    vrk_ra_adopt_socket(ra, pair[0]);
    ra->big_endian = 1;
    ra->logged_in = 1;

    EXPECT_EQ(qel_backup_copy(s), -1);
    // One open was sent (the requests are 8-byte 0x5AA5 frames).
    QByteArray sent(1 << 16, 0);
    const ssize_t got = recv(pair[1], sent.data(), size_t(sent.size()), MSG_DONTWAIT);
    ASSERT_GT(got, 0);
    sent.truncate(int(got));
    int opens = 0;
    for (int at = 0; at + 8 <= sent.size();) {
        const auto *h = reinterpret_cast<const uint8_t *>(sent.constData() + at);
        opens += h[2] == 0x02 && h[3] == 0x00;
        at += 8 + int(uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7]);
    }
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(QFile::exists(dir + "/data.db6"));
    EXPECT_FALSE(QFile::exists(dir + "/dmd.tmp"));
    close(pair[1]);
    qel_backup_delete(session);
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
        ASSERT_TRUE(sim.waitFor(QString("^TX conn=\\d+ cmd=%1").arg(f.page), 3));
        const QList<QByteArray> pages = sim.received(f.page);
        ASSERT_EQ(pages.size(), 3);
        const bool be = QString(f.page) == "0503";
        for (int i = 0; i < 3; ++i) {
            const QByteArray b = pages[i].mid(8);
            const uint32_t first = be ? be32(b, 0) : *reinterpret_cast<const uint32_t *>(b.constData());
            const uint32_t count = be ? be32(b, 4) : *reinterpret_cast<const uint32_t *>(b.constData() + 4);
            EXPECT_EQ(first, uint32_t(20 * i));
            EXPECT_EQ(count, 20u);
        }
        EXPECT_EQ(sim.count("^STALL"), 0) << sim.log().toStdString();
        qel_time_stamp ts{};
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
        ASSERT_TRUE(AwaitWorkerEnd(rec(s)->head.worker));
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
        EXPECT_EQ(e.count(QEL_EV_BACKUP_DAYS), 0) << what;
        EXPECT_EQ(qel_backup_num_date(s), 0) << what;
    }
}

// The worker's checks after the login: rights, database version, and the
// login paths' refusals, which need a session callback.
TEST_F(Backup, WorkerRefusals)
{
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
            ASSERT_TRUE(orvtest::waitUntil([&] { return r.opened ? sim.received(r.opened).size() == 1 :
                                                                   sim.count("^CLOSED") > 0; }, 10000))
                << what;
            // The worker has ended once the disconnect returns (awaited in
            // real time first: at this clock the disconnect gives up in 10 ms).
            ASSERT_TRUE(AwaitWorkerEnd(rec(s)->head.worker));
            qel_backup_disconnect(s);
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
        qel_session s = withDays(sim, e, be ? beDvr(days) : leDvr(days));
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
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
        ASSERT_EQ(b.size(), be ? 24 : 20);
        if (be) {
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
        qel_backup_set_from(s, 1, 0);
        qel_backup_set_cam(s, 0, 0);
        qel_backup_esti(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_REFUSED, 2));
        EXPECT_EQ(rec(s)->head.reason, 40);
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_REFUSED), (std::vector<int64_t>{-1, -1}));
        EXPECT_EQ(e.count(QEL_EV_BACKUP_ESTI_END), 1);
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
        EXPECT_EQ(sim.received(be ? "0504" : "1134").size(), 1);
        EXPECT_EQ(qel_connected(s), 1);
    }
}

TEST_F(Backup, EstimationStoppedOrUnsupported)
{
    struct Row {
        QStringList more;
        int reason;
    } rows[] = {{{"--backup-polls", "-1"}, 43}, {{"--backup-fault", "eststart"}, 46}};
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = withDays(sim, e, beDvr(QStringList{"--backup-days", "3"} + r.more));
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_set_from(s, 1, 0);
        qel_backup_set_to(s, 3, 0);
        qel_backup_set_cam(s, 1, 0);
        qel_backup_esti(s);
        if (r.reason == 43) {
            ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_PROGRESS, 2));
            EXPECT_EQ(qel_backup_busy(s), 1);
            qel_backup_stop(s);
        }
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_ESTI_END), std::vector<int64_t>{-1});
        EXPECT_EQ(rec(s)->head.reason, r.reason);
        EXPECT_EQ(reasonText(s), r.reason == 43 ? "Stopped by user!!" : "Backup Estimation Not Support!!");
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
    QByteArray dvrFile(int id, int slot) const
    {
        return orvtest::readFile(QString("%1/%2/%3.dmd").arg(m_disk).arg(id, 8, 10, QChar('0')).arg(slot, 3, 10, QChar('0')));
    }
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
    ASSERT_TRUE(AwaitWorkerEnd(rec(s)->head.worker));
    EXPECT_EQ(qel_backup_disconnect(s), 0);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE), 0);
    EXPECT_TRUE(QFile::exists(m_target + "/data.db6"));
}

// Finished slots only, a stop that leaves the copy running, a restart that
// compares the last file and goes on, and the copied folder searched.
TEST_F(BackupCopy, FollowsTheClockAndResumes)
{
    {
        Events e;
        DvrSim sim;
        qel_session s = start(sim, e, true);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        // Day 1 is copied at once: slots 138 to 143 from the window start.
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_COPY_TOTAL_MB, 2));
        EXPECT_EQ(fetches(sim, "/data0/00000001/138.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data15/00000001/141.dmd", 1), 1);
        EXPECT_EQ(localFile(1, 142), dvrFile(1, 142));
        EXPECT_EQ(localFile(1, 143), dvrFile(1, 143));
        // Day 2 starts at the window start, and its slot 138 (82800) waits
        // until the clock is more than 610 s past it.
        setClock("2026/12/19 23:10:10");
        ASSERT_TRUE(sim.waitFor("^CLOCK conn=\\d+ 2026/12/19 23:10:10", 2));
        EXPECT_EQ(fetches(sim, "/data0/00000002/138.dmd"), 0);
        setClock("2026/12/19 23:10:11");
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_COPY_TOTAL_MB, 3));
        EXPECT_EQ(localFile(2, 138), dvrFile(2, 138));
        EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE), 3);
        EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_FILE_MB), 3);
        const std::vector<int64_t> records = e.values(QEL_EV_BACKUP_COPY_FILE);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(reinterpret_cast<const backup_progress *>(intptr_t(records.back())), &rec(s)->progress);
        const backup_progress p = rec(s)->progress;
        EXPECT_EQ(std::vector<int>({p.year, p.month, p.day, p.hour, p.minute, p.zero1, p.zero2}),
                  std::vector<int>({2026, 12, 19, 23, 0, 0, 0}));
        // A stop is not read by the copy; slot 139 waits for its clock.
        qel_backup_stop(s);
        ASSERT_TRUE(sim.waitFor("^CLOCK conn=\\d+ 2026/12/19 23:10:11", 3));
        EXPECT_EQ(qel_backup_busy(s), 1);
        EXPECT_EQ(e.count(QEL_EV_BACKUP_END), 0);
        EXPECT_EQ(fetches(sim, "/data0/00000002/139.dmd"), 0);
        ASSERT_TRUE(AwaitWorkerEnd(rec(s)->head.worker));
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
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_START), std::vector<int64_t>{0});
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
        EXPECT_EQ(fetches(sim, "/data0/00000002/138.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data0/00000002/139.dmd", 1), 1);
        EXPECT_EQ(fetches(sim, "/data0/00000001/142.dmd"), 0);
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
    int year = 0, month = 0, days[32] = {};
    ASSERT_EQ(qel_search_get_month(search, 0, &year, &month, days), 0);
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(month, 12);
    EXPECT_NE(days[18], 0);
    EXPECT_NE(days[19], 0);
    EXPECT_EQ(days[17], 0);
    qel_search_delete(search);
}

// A DVR clock past the newest listed day: the day list is read again (the
// backup session closed and opened) before the slots are copied.
TEST_F(BackupCopy, DayListReadAgainOnceTheClockMovedOn)
{
    setClock("2026/12/20 00:30:00");
    Events e;
    DvrSim sim;
    qel_session s = start(sim, e, true);
    ASSERT_NE(s, nullptr);
    BackupGuard g(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    EXPECT_EQ(e.count(QEL_EV_BACKUP_COPY_TOTAL_MB), 4);
    EXPECT_GT(e.count(QEL_EV_BACKUP_DAYS), 1);
    EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ framing=be cmd=0501"));
    EXPECT_EQ(localFile(2, 139), dvrFile(2, 139));
    EXPECT_EQ(qel_backup_num_date(s), 2);
}

// Download records of the 0x5AA5 DVRs, built from the access units of the
// fixture stream (the first one is the only key frame).
class Records {
public:
    explicit Records(bool be = true) : m_be(be) {}
    QByteArray u32(uint32_t v) const
    {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(m_be ? v >> (24 - 8 * i) : v >> (8 * i));
        return b;
    }
    static const std::vector<QByteArray> &units()
    {
        static std::vector<QByteArray> aus = [] {
            const QByteArray d = orvtest::readFile(orvtest::sourceDir() + "/tests/fixtures/rtp/h264_640x360.h264");
            std::vector<int> starts;
            for (int i = d.indexOf(QByteArray("\x00\x00\x01\x09", 4)); i >= 0;
                 i = d.indexOf(QByteArray("\x00\x00\x01\x09", 4), i + 4))
                starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            starts.push_back(int(d.size()));
            std::vector<QByteArray> out;
            for (size_t k = 0; k + 1 < starts.size(); ++k)
                out.push_back(d.mid(starts[k], starts[k + 1] - starts[k]));
            return out;
        }();
        return aus;
    }
    void add(const QByteArray &rec)
    {
        m_bytes += u32(uint32_t(rec.size())) + rec;
        m_count += 1;
    }
    void day(int y, int m, int d, int id, int fps)
    {
        QByteArray r = u32(1) + u32(y) + u32(m) + u32(d) + u32(id);
        for (int w = 0; w < 81; ++w) {
            uint32_t v = 0;
            if (w == 0)
                v = uint32_t(fps);
            else if (w <= 60)
                v = uint32_t(w - 1) * 1000;
            else if (w == 61)
                v = 640;
            else if (w == 69)
                v = 360;
            r += u32(v);
        }
        add(r);
    }
    // A type-2 frame; extra bytes before the data, L as given (-1: the data's).
    void frame(int ch, int slot, int key, int res, int rate, int second, const QByteArray &data, int64_t l = -1)
    {
        QByteArray r = u32(2);
        r += char(ch);
        r += char(slot);
        r += char(key);
        r += char(res);
        r += char(rate);
        r += char(0);
        r += char(0);
        r += char(1);
        r += u32(0x10) + u32(0x20) + u32(uint32_t(second)) + u32(0) + u32(uint32_t(l < 0 ? data.size() : l)) + data;
        add(r);
        m_frameBytes.push_back(int(data.size()));
    }
    void events(uint32_t count, int entries)
    {
        QByteArray r = u32(3) + u32(count);
        for (int i = 0; i < entries; ++i)
            r += QByteArray("\x05\x0A\x00\x00", 4) + u32(3) + u32(0) + u32(uint32_t(9 + i) << 24 | 200);
        add(r);
    }
    void end(uint32_t status) { add(u32(4) + u32(status)); }
    // 0x55AA: a day record of the date alone, and frames of 28 bytes whose
    // data begin with the 64-byte frame header.
    void leDay(int y, int m, int d, int id) { add(u32(1) + u32(y) + u32(m) + u32(d) + u32(id)); }
    void leFrame(int ch, int slot, int key, int second, const QByteArray &picture, int64_t pictureLength = -1,
                 int64_t l = -1)
    {
        QByteArray head(64, 0);
        const uint32_t n = uint32_t(pictureLength < 0 ? picture.size() : pictureLength);
        head[0] = char(n & 0xFF);
        head[1] = char(n >> 8 & 0xFF);
        head[2] = char(n >> 16 & 0x0F);
        const QByteArray data = head + picture;
        QByteArray r = u32(2);
        r += char(ch);
        r += char(slot);
        r += char(key);
        r += char(1);  // NTSC
        r += char(1);  // size code: 720 x 240
        r += QByteArray(11, 0);
        r += u32(uint32_t(second)) + u32(0) + u32(uint32_t(l < 0 ? data.size() : l)) + data;
        add(r);
        m_frameBytes.push_back(int(data.size()));
    }
    bool write(const QString &path) const { return orvtest::writeFile(path, m_bytes); }
    const std::vector<int> &frameBytes() const { return m_frameBytes; }

private:
    bool m_be;
    QByteArray m_bytes;
    int m_count = 0;
    std::vector<int> m_frameBytes;
};

// Camera 0: ten frames over 10:00:00 and 10:00:01 at 5 a second; camera 2
// opens with a frame that is not a key frame, then nine frames. Hostile
// records follow, which are skipped.
Records twoCameras(bool hostile, uint32_t status)
{
    const auto &au = Records::units();
    Records r;
    r.day(2026, 1, 1, 1, 5);
    r.frame(2, 0, 0, 0, 4, 36000, au[3]);
    for (int i = 0; i < 10; ++i) {
        r.frame(0, i % 5, i == 0, 0, 4, 36000 + i / 5, au[size_t(i)]);
        if (i + 1 < 10)
            r.frame(2, (i + 1) % 5, i == 0, 0, 4, 36000 + (i + 1) / 5, au[size_t(i)]);
    }
    if (hostile) {
        r.frame(0, 0, 1, 0, 4, 36002, au[0], 100000);          // L past the record
        r.frame(1, 0, 1, 9, 200, 36002, au[0]);                 // resolution 9, rate index 200
        r.events(1000, 2);                                      // more events than the record holds
        r.add(QByteArray("\x00\x00\x00\x02\x01\x02", 6));       // a frame record cut short
        r.add(QByteArray("\x00\x00\x00\x01\x00\x00\x07\xEA", 8)); // a day record cut short
    }
    r.end(status);
    return r;
}

struct Probe {
    std::string codec;
    int width = 0, height = 0, frames = 0;
    bool firstIsKey = false;
};

Probe probe(const QString &path)
{
    Probe p;
    auto r = orvtest::runProcess("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                             "stream=codec_name,width,height,nb_read_frames", "-of",
                                             "default=nw=1", path});
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.startsWith("codec_name="))
            p.codec = line.mid(11).toStdString();
        else if (line.startsWith("width="))
            p.width = line.mid(6).toInt();
        else if (line.startsWith("height="))
            p.height = line.mid(7).toInt();
        else if (line.startsWith("nb_read_frames="))
            p.frames = line.mid(15).toInt();
    }
    r = orvtest::runProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size,flags",
                                        "-of", "csv=p=0", path});
    for (const QByteArray &line : r.out.split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() >= 2 && f[0].toInt() > 0) {
            p.firstIsKey = f[1].startsWith('K');
            break;
        }
    }
    return p;
}


// The frame of a camera at a second and slot in a program file of the
// 1568 layout, found through its header at base: day block, hour, minute
// and second records, each offset counting from the file's start.
QByteArray programFrame(const QByteArray &b, qsizetype base, int camera, int second, int slot)
{
    auto u64 = [&](qsizetype at) -> uint64_t {
        if (at < 0 || at + 8 > b.size())
            return 0;
        return uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
    };
    const uint64_t day = u64(base + 8);
    const uint64_t hour = u64(qsizetype(day) + 16 + 200 * camera + 8 * (second / 3600));
    const uint64_t minute = hour ? u64(qsizetype(hour) + 8 * (second / 60 % 60)) : 0;
    const uint64_t sec = minute ? u64(qsizetype(minute) + 8 * (2 * (second % 60))) : 0;
    const uint64_t entry = sec ? u64(qsizetype(sec) + 8 * slot) : 0;
    if (!entry)
        return {};
    const uint64_t offset = (entry >> 32) | (uint64_t(entry >> 24 & 0xFF) << 32);
    const qsizetype length = qsizetype(entry >> 3 & 0x1FFFFF);
    return b.mid(qsizetype(offset), length);
}

class BackupDownload : public Backup {
protected:
    void SetUp() override
    {
        Backup::SetUp();
        m_dir = orvtest::makeTempDir("backupdl");
        m_records = m_dir + "/records.bin";
    }
    void TearDown() override
    {
        backup_set_part_limit(0);
        Backup::TearDown();
    }
    qel_session begin(DvrSim &sim, Events &e, int kind, const QString &target, const QStringList &more = {},
                      uint32_t mask = 0x5, bool be = true)
    {
        const QStringList options = QStringList{"--backup-days", "1", "--backup-records", m_records} + more;
        qel_session s = withDays(sim, e, be ? beDvr(options) : leDvr(options), kind);
        if (!s)
            return nullptr;
        qel_backup_set_from(s, 1, 36000);
        qel_backup_set_to(s, 1, 36010);
        qel_backup_set_cam(s, mask, 0);
        qel_backup_set_name(s, target.toUtf8().constData());
        return s;
    }
    QString m_dir, m_records;
};

// Kind 1: one AVI per camera that FFmpeg reads, each from a key frame; a
// name taken gets "_0"; hostile records are skipped.
TEST_F(BackupDownload, AviFilesPerCamera)
{
    ASSERT_TRUE(twoCameras(true, 0).write(m_records));
    const QString folder = m_dir + "/avi";
    QDir().mkpath(folder);
    ASSERT_TRUE(orvtest::writeFile(folder + "/ch01_20260101100000.avi", "taken"));
    Events e;
    DvrSim sim;
    qel_session s = begin(sim, e, 1, folder);
    ASSERT_NE(s, nullptr);
    BackupGuard g(s);
    qel_backup_start(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_START), std::vector<int64_t>{10});
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    EXPECT_EQ(orvtest::readFile(folder + "/ch01_20260101100000.avi"), QByteArray("taken"));
    struct Want {
        const char *name;
        int frames;
    } wants[] = {{"ch01_20260101100000_0.avi", 10}, {"ch03_20260101100000.avi", 9}};
    for (const Want &w : wants) {
        const Probe p = probe(folder + "/" + w.name);
        EXPECT_EQ(p.codec, "h264") << w.name;
        EXPECT_EQ(p.width, 640) << w.name;
        EXPECT_EQ(p.height, 360) << w.name;
        EXPECT_EQ(p.frames, w.frames) << w.name;
        EXPECT_TRUE(p.firstIsKey) << w.name;
    }
    // Nothing else was written: camera 2's picture of resolution 9 opened none.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
    double bytes = 0;
    for (size_t i = 0; i < 19; ++i)
        bytes += twoCameras(false, 0).frameBytes()[i + 1];
    EXPECT_GE(qel_backup_size(s), bytes);
    EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
}

// How downloads end: the DVR's status, a stop, a refused range, no frames.
TEST_F(BackupDownload, Endings)
{
    struct Row {
        const char *what;
        int status;  // of the end record; -1: only a day record
        QStringList more;
        bool stop;
        int reason;
        std::vector<int64_t> ends;
    } rows[] = {
        {"status", 1, {}, false, 44, {1}},
        {"stop", 0, {"--backup-endless"}, true, 43, {1}},
        {"refused", 0, {"--backup-select", "-1"}, false, 45, {}},
        {"empty", -1, {}, false, 42, {-1}},
    };
    for (const Row &r : rows) {
        if (r.status < 0) {
            Records only;
            only.day(2026, 1, 1, 1, 5);
            only.end(0);
            ASSERT_TRUE(only.write(m_records));
        } else {
            ASSERT_TRUE(twoCameras(false, uint32_t(r.status)).write(m_records));
        }
        const QString folder = m_dir + "/" + r.what;
        Events e;
        DvrSim sim;
        qel_session s = begin(sim, e, 1, folder, r.more);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_start(s);
        if (r.stop) {
            ASSERT_TRUE(orvtest::waitUntil([&] { return qel_backup_size(s) > 20000; })) << r.what;
            qel_backup_stop(s);
        }
        if (r.ends.empty()) {
            // Busy while the selection is sent; the reason is set before it clears.
            ASSERT_TRUE(sim.waitFor("^RX conn=\\d+ framing=be cmd=0504"));
            ASSERT_TRUE(orvtest::waitUntil([&] { return qel_backup_busy(s) == 0; }));
        } else {
            ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END)) << r.what;
        }
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), r.ends) << r.what;
        EXPECT_EQ(rec(s)->head.reason, r.reason) << r.what;
        EXPECT_EQ(e.count(QEL_EV_BACKUP_START), r.ends.empty() ? 0 : 1) << r.what;
        if (r.status < 0)
            EXPECT_FALSE(QFileInfo::exists(folder)) << r.what;
        // The session goes on: an estimation still runs (on a DVR that
        // refuses the range it would end the session).
        if (r.reason != 45) {
            qel_backup_esti(s);
            EXPECT_TRUE(e.waitFor(QEL_EV_BACKUP_ESTI_END)) << r.what;
        }
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0) << r.what;
        EXPECT_EQ(qel_connected(s), 1) << r.what;
    }
}

// A disconnect during a download ends it at its next record, as a stop.
TEST_F(BackupDownload, DisconnectEndsADownload)
{
    ASSERT_TRUE(twoCameras(false, 0).write(m_records));
    Events e;
    DvrSim sim;
    qel_session s = begin(sim, e, 1, m_dir + "/cut", {"--backup-endless"});
    ASSERT_NE(s, nullptr);
    BackupGuard g(s);
    qel_backup_start(s);
    // Every 20th frame reports how far into the range it is, when past its
    // start (10:00:00): the frames lie at 10:00:00 and 10:00:01.
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_PROGRESS));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_PROGRESS).front(), 1);
    // The disconnect's stop flag, awaited in real time (see AwaitWorkerEnd).
    ASSERT_TRUE(AwaitWorkerEnd(rec(s)->head.worker));
    EXPECT_EQ(qel_backup_disconnect(s), 0);
    ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{1});
    EXPECT_EQ(rec(s)->head.reason, 43);
    EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ framing=be cmd=0506"));
}

// Kind 2: the player, the recording header at P, the camera block with the
// password form of the title, and the header copy at the end; with the
// part limit lowered, further parts that each start with the player.
TEST_F(BackupDownload, SelfPlayingProgramAndParts)
{
    const Records records = twoCameras(true, 0);
    ASSERT_TRUE(records.write(m_records));
    const QByteArray player = QByteArray("PLAYER-PROGRAM\x7f", 15).repeated(7);
    ASSERT_TRUE(orvtest::writeFile(m_dir + "/player.bin", player));
    const QString target = m_dir + "/site.exe";
    backup_set_part_limit(2000);
    Events e;
    DvrSim sim;
    qel_session s = begin(sim, e, 2, target);
    ASSERT_NE(s, nullptr);
    BackupGuard g(s);
    qel_backup_set_player(s, (m_dir + "/player.bin").toUtf8().constData());
    qel_backup_set_password(s, "secret");
    qel_backup_start(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
    EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
    EXPECT_EQ(rec(s)->player_size, player.size());
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    // The parts the frame sizes give.
    int parts = 1;
    int64_t part = 0;
    for (int b : records.frameBytes()) {
        if (b > 200000)
            continue;
        part += b;
        if (part >= 2000) {
            ++parts;
            part = 0;
        }
    }
    ASSERT_GE(parts, 3);
    QStringList files{target};
    for (int i = 1; i < parts; ++i)
        files << QString("%1/site_%2.exe").arg(m_dir).arg(i, 2, 10, QChar('0'));
    EXPECT_FALSE(QFile::exists(QString("%1/site_%2.exe").arg(m_dir).arg(parts, 2, 10, QChar('0'))));
    QByteArray block(321, 0);
    const QByteArray marked = "127.0.0.1[password=]secret";
    block.replace(0, marked.size(), marked);
    const QByteArray title = block.toBase64().left(255);
    for (const QString &f : files) {
        const QByteArray b = orvtest::readFile(f);
        ASSERT_GT(b.size(), player.size() + 48) << f.toStdString();
        EXPECT_EQ(b.left(player.size()), player) << f.toStdString();
        const int p = int(player.size());
        EXPECT_EQ(be32(b, p), 0x646D6400u);
        EXPECT_EQ(be32(b, p + 4) >> 16, 1568u);
        const qsizetype tail = b.size() - 24;
        EXPECT_EQ(be32(b, tail), 0x646D6400u);
        const uint64_t cam = uint64_t(be32(b, tail + 16)) << 32 | be32(b, tail + 20);
        ASSERT_GT(cam, uint64_t(p));
        ASSERT_LE(cam + 8716, uint64_t(b.size()));
        EXPECT_EQ(be32(b, qsizetype(cam) + 8), 4u);  // the DVR's cameras
        EXPECT_EQ(QByteArray(b.constData() + cam + 12), title) << f.toStdString();
        EXPECT_EQ(QByteArray(b.constData() + cam + 12 + 256 + 32 * 256), QByteArray("WM16"));
    }
}

// Kind 2 without a player of our own: the DVR's, fetched; or none, and the
// recording starts at offset 0.
TEST_F(BackupDownload, PlayerFromTheDvrOrNone)
{
    ASSERT_TRUE(twoCameras(false, 0).write(m_records));
    const QString files = m_dir + "/dvrfiles";
    QDir().mkpath(files + "/dvr");
    const QByteArray player(3000, 'P');
    ASSERT_TRUE(orvtest::writeFile(files + "/dvr/player.exe", player));
    struct Row {
        QStringList more;
        int64_t base;
        int reason;
    } rows[] = {{{"--files", files, "--backup-player", "/dvr/player.exe"}, 3000, 0}, {{}, 0, 41}};
    for (const Row &r : rows) {
        // a name in capitals is a program too
        const QString target = m_dir + QString("/dvr%1.%2").arg(r.base).arg(r.base ? "EXE" : "exe");
        Events e;
        DvrSim sim;
        qel_session s = begin(sim, e, 2, target, r.more);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_start(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
        EXPECT_EQ(rec(s)->player_size, r.base);
        if (r.reason)
            EXPECT_EQ(rec(s)->head.reason, r.reason);
        const QByteArray b = orvtest::readFile(target);
        ASSERT_GT(b.size(), r.base + 24);
        EXPECT_EQ(b.left(int(r.base)), player.left(int(r.base)));
        EXPECT_EQ(be32(b, r.base), 0x646D6400u);
        // Camera 0's ten frames read back where the program's indexes say.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(programFrame(b, r.base, 0, 36000 + i / 5, i % 5), Records::units()[size_t(i)])
                << r.base << " frame " << i;
    }
}

// 0x55AA DVRs: AVI files from the pictures behind their frame headers, and
// programs of the db5 layout behind the DVR's player; without a player the
// download ends the session.
TEST_F(BackupDownload, OlderDvrs)
{
    const auto &au = Records::units();
    Records r(false);
    r.leDay(2026, 1, 1, 1);
    r.leFrame(0, 1, 0, 36000, au[3]);  // before the key frame: no file yet
    for (int i = 0; i < 10; ++i)
        r.leFrame(0, 2 + i, i == 0, 36000, au[size_t(i)]);
    {
        // One second of G.726 sound (slot 30); its data carry no frame header.
        Records sound(false);
        QByteArray rec = sound.u32(2);
        rec += char(0);
        rec += char(30);
        rec += QByteArray(14, 0);
        rec += sound.u32(36000) + sound.u32(0) + sound.u32(2000) + QByteArray(2000, char(0x5A));
        r.add(rec);
    }
    r.leFrame(0, 20, 0, 36000, au[10], 100000);           // picture past its frame
    r.leFrame(0, 21, 0, 36000, au[11], -1, 100000);       // frame past its record
    r.end(0);
    ASSERT_TRUE(r.write(m_records));
    {
        const QString folder = m_dir + "/le";
        Events e;
        DvrSim sim;
        qel_session s = begin(sim, e, 1, folder, {}, 0x1, false);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_start(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"ch01_20260101100000.avi"});
        const Probe p = probe(folder + "/ch01_20260101100000.avi");
        EXPECT_EQ(p.codec, "h264");
        EXPECT_EQ(p.frames, 10);
        EXPECT_TRUE(p.firstIsKey);
        // The sound was taken as G.726 at 8000 samples a second.
        const auto a = orvtest::runProcess("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                       "stream=sample_rate", "-of", "default=nw=1",
                                                       folder + "/ch01_20260101100000.avi"});
        EXPECT_TRUE(a.out.contains("sample_rate=8000")) << a.out.constData();
    }
    const QString files = m_dir + "/dvrfiles";
    QDir().mkpath(files + "/dvr");
    const QByteArray player(1000, 'Q');
    ASSERT_TRUE(orvtest::writeFile(files + "/dvr/player.exe", player));
    {
        const QString target = m_dir + "/le.exe";
        Events e;
        DvrSim sim;
        qel_session s = begin(sim, e, 2, target, {"--files", files, "--backup-player", "/dvr/player.exe",
                                                  "--model", "ZI-DU04", "--version", "1.0.0.9"}, 0x1, false);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_start(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_BACKUP_END));
        EXPECT_EQ(e.values(QEL_EV_BACKUP_END), std::vector<int64_t>{0});
        const QByteArray b = orvtest::readFile(target);
        ASSERT_GT(b.size(), 1000 + 48);
        EXPECT_EQ(b.left(1000), player);
        EXPECT_EQ(b.mid(1000, 4), QByteArray("\x00\x64\x6d\x64", 4));
        EXPECT_EQ(uint8_t(b[1004]) | uint8_t(b[1005]) << 8, 1280);
        EXPECT_EQ(b.right(24).left(6), b.mid(1000, 6));
    }
    {
        const QString target = m_dir + "/none.exe";
        Events e;
        DvrSim sim;
        qel_session s = begin(sim, e, 2, target, {"--model", "ZI-DU04", "--version", "1.0.0.9"}, 0x1, false);
        ASSERT_NE(s, nullptr);
        BackupGuard g(s);
        qel_backup_start(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(rec(s)->head.reason, 41);
        EXPECT_EQ(e.count(QEL_EV_BACKUP_START), 0);
    }
}

} // namespace

// The search session against the DVR simulator (0x5AA5, the 0x55AA modes 2
// and 3, and mode 1's downloaded record index) and against local backups of
// the fixture generator: events and their order, what was pipelined, the
// export table, the failures, and one folder searched both ways.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "rec_test_util.h"

#include <qel_search.h>
#include <qel_search_dl.h>
#include <rec/db4.h>
#include <rec/db6check.h>
#include <rec/db6f.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;
using namespace rectest;

namespace {

// The extra options go last, so a case that passes its own --cameras, as the 32 of the comparison
// cases, puts that value after the 16 given here.
QStringList beDvr(const QString &folder, const QStringList &more = {})
{
    return QStringList{"--framing", "be", "--cameras", "16", "--search-folder", folder} + more;
}
// Both the model and the version are sent with every little-endian start, because they are what
// sets the three protocol modes apart: mode1, mode2 and mode3 differ in this pair, and mode2 also
// in its four cameras.
QStringList leDvr(const char *model, const char *version, const QString &folder, const QStringList &more = {})
{
    return QStringList{"--framing", "le", "--model", model, "--version", version, "--search-folder", folder} + more;
}
QStringList mode1(const QString &folder, const QStringList &more = {})
{
    return leDvr("VU-V16", "V#1.3.7.2", folder, more);
}
QStringList mode2(const QString &folder) { return leDvr("ZI-DU04", "1.0.0.9", folder, {"--cameras", "4"}); }
// Neither this nor mode2 takes further options; a case that needs some appends them to the
// returned list with +, as the fault rows do.
QStringList mode3(const QString &folder) { return leDvr("WM16", "1.0.2.3", folder); }

// 24 rows of 60 characters: '.' nothing, 'r' recording, 'e' event, 'b' both.
std::vector<std::string> dayMap(qel_session s, int channel)
{
    // The rows are filled hour by hour, and the first refused hour replaces them all with the
    // single row "unreadable". Callers that index hours, such as [23], therefore need a day
    // already loaded; otherwise the index runs past the end of the vector.
    std::vector<std::string> rows;
    for (int h = 0; h < 24; ++h) {
        uint8_t rec[60], evt[60];
        if (qel_search_get_rei_hour(s, h, channel, rec, evt) != 0)
            return {"unreadable"};
        std::string row(60, '.');
        // The recording and event bytes of a minute are folded into one letter, so a map can be
        // compared and printed as text. Two recorded minutes ten apart, the first also an event,
        // read "b.........r".
        for (int m = 0; m < 60; ++m)
            row[size_t(m)] = rec[m] && evt[m] ? 'b' : rec[m] ? 'r' : evt[m] ? 'e' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The days vector is indexed by the day of the month, with slot 0 left over, and holds how many
// day records share that date. With the fixture folder December has days[19] == 2, because records
// 1 and 2 are both of the 19th.
struct Month {
    int year = 0, month = 0;
    std::vector<int> days;
    bool operator==(const Month &o) const { return year == o.year && month == o.month && days == o.days; }
};

// Reads the session's month table through the public getters, so that two sessions can be compared
// with ==. A count of -1, which the getter gives once the worker has ended, yields an empty table.
// The check inside is an EXPECT because gtest's ASSERT macros need a function that returns void.
std::vector<Month> months(qel_session s)
{
    std::vector<Month> out;
    const int n = qel_search_num_month(s);
    for (int i = 0; i < n; ++i) {
        Month m;
        int days[32];
        EXPECT_EQ(qel_search_get_month(s, i, &m.year, &m.month, days), 0);
        m.days.assign(days, days + 32);
        out.push_back(m);
    }
    return out;
}

// Lines of the simulator's log matching the pattern, in order.
QStringList lines(DvrSim &sim, const QString &pattern)
{
    // The log is fetched and split again on each call, so the result is a snapshot; wait for the
    // wanted line with sim.waitFor first. The pattern matches anywhere in a line unless it starts
    // with ^.
    QStringList out;
    const QRegularExpression re(pattern);
    for (const QString &line : sim.log().split('\n'))
        if (re.match(line).hasMatch())
            out.append(line);
    return out;
}

// Index of the first line matching, -1 none.
int firstLine(DvrSim &sim, const QString &pattern)
{
    // Used with lastLine to prove pipelining: if the last request received stands above the first
    // answer sent, all requests were under way before any answer. Without a match the -1 makes
    // such a comparison fail when it is the answer that is missing.
    const QRegularExpression re(pattern);
    const QStringList all = sim.log().split('\n');
    for (int i = 0; i < all.size(); ++i)
        if (re.match(all[i]).hasMatch())
            return i;
    return -1;
}
// Searches from the end but returns an index counted from the start, so that it compares directly
// with firstLine. Each function reads the log anew, which is harmless as long as lines are only
// appended to it.
int lastLine(DvrSim &sim, const QString &pattern)
{
    const QRegularExpression re(pattern);
    const QStringList all = sim.log().split('\n');
    for (int i = int(all.size()) - 1; i >= 0; --i)
        if (re.match(all[i]).hasMatch())
            return i;
    return -1;
}

// The buffer is zeroed first, so a session that writes no text gives an empty string. Where a case
// needs the reason's number instead, it calls qel_get_reason with a null buffer and uses the
// return value.
std::string reasonText(qel_session s)
{
    char text[256] = {};
    qel_get_reason(s, text, sizeof text);
    return text;
}

// Filters by code but keeps the order of arrival, so a case can check a sequence without the
// events it leaves out, such as progress.
std::vector<int> codes(Events &e, std::initializer_list<int> keep)
{
    std::vector<int> out;
    for (const auto &ev : e.all())
        for (int k : keep)
            if (ev.code == k)
                out.push_back(ev.code);
    return out;
}

// Base of the session cases. The folder is built once per suite and shared, so a case that alters
// a backup must copy it first. The helpers connect and open configure a session fully before they
// start it, and loadDates and loadDay then each issue one request and wait for its closing event.
class Search : public DvrSimTest {
protected:
    // One backup folder for every case: on 2026-12-19 day 1 (slots 0 and 1,
    // 200 events of kinds below 101) and day 2 (slot 30, 100 events with
    // texts of class 4), on 2026-11-30 day 3 (slot 143, 17 events below
    // code 160). Cameras 0 and 1 record two seconds per slot, camera 1's
    // frames with the event mask.
    static void SetUpTestSuite()
    {
        // The paths are static because gtest builds a new fixture object for each case. Derived
        // fixtures inherit this set-up, and gtest runs it again for each of their suites, after
        // the suite before has deleted its strings.
        s_dir = new QString(orvtest::makeTempDir("search"));
        s_folder = new QString(*s_dir + "/backup");
        // The temporary record indexes of protocol mode 1 go to the home folder.
        qputenv("HOME", s_dir->toUtf8());
        // A slot is ten minutes of the day: slot 30 starts at 5:00 and slot 143 at 23:50. The
        // hundred event kinds of a slot count up from the slot's number, so slot 0 has 0 to 99,
        // slot 1 has 1 to 100, slot 30 has 30 to 129 and slot 143 starts at 143. The expected
        // counts in the cases below follow from this.
        gen({"folder", *s_folder,
             R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 1]},
                          {"id": 2, "date": [2026, 12, 19], "slots": [30]},
                          {"id": 3, "date": [2026, 11, 30], "slots": [143]}], "events": 100})"});
        // The index the DVR keeps: counters and masks of every day.
        ASSERT_EQ(db6_rebuild(s_folder->toUtf8().constData(), (*s_folder + "/data.db6").toUtf8().constData()), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        delete s_dir;
    }

    // Returns a started session that the caller owns, or null if the simulator or the connect call
    // failed. A session in hand does not mean a login: its outcome comes later as the value of the
    // connect event. The default show of -2 means that no mask is set, since -1 is itself a mask
    // with every bit on.
    static qel_session connect(DvrSim &sim, Events &events, const QStringList &options, int mode = 0,
                               int show = -2, bool oem = false)
    {
        // The simulator has to run first, because the login below needs the port it listens on.
        if (!sim.start(options))
            return nullptr;
        qel_session s = qel_search_new(0x42);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        // The callback, mode and filters are set before the connect call starts the worker, so no
        // early event is lost and the first date request already carries the settings.
        qel_set_cb(s, &Events::Callback, &events);
        qel_search_set_mode(s, mode);
        qel_search_set_filter_type(s, -1, -1, -1, -1, -1);
        if (show != -2)
            qel_search_show(s, show);
        if (oem)
            qel_set_oem(s, "XMGA-KCUEK");  // the DVRS login is tried only then
        if (qel_search_connect(s) != 0) {
            qel_search_delete(s);
            return nullptr;
        }
        return s;
    }
    // The counterpart of connect for a backup on disk, with the same order of settings and the
    // same ownership. A path that cannot be opened may still give a session here; the failure then
    // arrives as a connect event of -1.
    static qel_session open(Events &events, const QString &path, int mode = 0, int show = -2)
    {
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &Events::Callback, &events);
        qel_search_set_mode(s, mode);
        qel_search_set_filter_type(s, -1, -1, -1, -1, -1);
        if (show != -2)
            qel_search_show(s, show);
        if (qel_search_open(s, path.toUtf8().constData()) != 0) {
            qel_search_delete(s);
            return nullptr;
        }
        return s;
    }
    // Date information, then one day.
    static bool loadDates(qel_session s, Events &e, int times = 1)
    {
        // The argument times is the total number of done events since the session began, not of
        // new ones, so a second load on the same session must wait for 2.
        qel_search_load_date_info(s);
        return e.waitFor(QEL_EV_SEARCH_DATE_DONE, times);
    }
    // The value picks among day records of one date, counted from 0: on 2026-12-19 value 0 is
    // record 1 and value 1 is record 2. As in loadDates, times is the running total for this
    // session. A refused load returns false at once without waiting.
    static bool loadDay(qel_session s, Events &e, int y, int m, int d, int value, int times)
    {
        return qel_search_load_rei(s, y, m, d, value) == 0 && e.waitFor(QEL_EV_SEARCH_DAY_DONE, times);
    }

    static QString *s_dir;
    static QString *s_folder;
    ClockScope m_clock{10};
};

QString *Search::s_dir = nullptr;
QString *Search::s_folder = nullptr;

// The rule behind the rows: a path ending in .db6, .dmd or .exe, in upper or lower case, names a
// file, and the folder is what precedes its last slash or backslash. Anything else is a folder and
// gets /data.db6 added. An extension in the middle of a path does not count, and a bare file name
// is returned as its own folder.
TEST(SearchPaths, LocalPathRule)
{
    struct Row {
        const char *path, *db, *folder;
    } rows[] = {
        {"/b/k/data.db6", "/b/k/data.db6", "/b/k"},
        {"/b/k", "/b/k/data.db6", "/b/k"},
        {"C:/bk/00000001/003.dmd", "C:/bk/00000001/003.dmd", "C:/bk/00000001"},
        {"D:\\bk\\data.db6", "D:\\bk\\data.db6", "D:\\bk"},
        {"/b/x.dmd.old/k", "/b/x.dmd.old/k/data.db6", "/b/x.dmd.old/k"},
        {"000.dmd", "000.dmd", "000.dmd"},
        {"/b/site.exe", "/b/site.exe", "/b"},
        {"C:\\bk\\SITE.EXE", "C:\\bk\\SITE.EXE", "C:\\bk"},
        {"/b/00000001/003.DMD", "/b/00000001/003.DMD", "/b/00000001"},
        {"/b/k/DATA.DB6", "/b/k/DATA.DB6", "/b/k"},
    };
    for (const Row &r : rows) {
        char db[256], folder[256];
        search_local_split(r.path, db, folder);
        EXPECT_STREQ(db, r.db) << r.path;
        EXPECT_STREQ(folder, r.folder) << r.path;
    }
}

// The same folder through the simulator (0x5AA5) and from the disk: month
// table, hour maps of every listed day and the seconds of a minute.
TEST_F(Search, DvrAndLocalGiveTheSameIndex)
{
    Events de, le;
    DvrSim sim;
    qel_session dvr = connect(sim, de, beDvr(*s_folder, {"--cameras", "32"}));
    ASSERT_NE(dvr, nullptr);
    // The guard follows directly on the null check, so that a later ASSERT, which returns from the
    // test body, still runs its clean-up.
    SearchGuard g1(dvr);
    qel_session local = open(le, *s_folder);
    ASSERT_NE(local, nullptr);
    SearchGuard g2(local);
    ASSERT_TRUE(de.waitFor(QEL_EV_CONNECT));
    ASSERT_TRUE(le.waitFor(QEL_EV_CONNECT));
    EXPECT_EQ(de.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    EXPECT_EQ(le.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    ASSERT_TRUE(loadDates(dvr, de));
    ASSERT_TRUE(loadDates(local, le));
    const auto table = months(local);
    ASSERT_EQ(table.size(), 2u);
    // Months come out in calendar order although the November day was the last one added to the
    // folder. Year and month are joined into one number, 2026 * 100 + 11, to check both at once.
    EXPECT_EQ(table[0].year * 100 + table[0].month, 202611);
    EXPECT_EQ(table[1].days[19], 2);
    EXPECT_EQ(months(dvr), table);
    int y = 0, m = 0, d = 0;
    // The last date is that of the last day record, not the latest in the calendar: record 3 is of
    // November 30, while records 1 and 2 are of December.
    ASSERT_EQ(qel_search_get_last_date(local, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261130);
    ASSERT_EQ(qel_search_get_last_date(dvr, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261130);
    EXPECT_EQ(qel_search_month_index(dvr, 2026, 12), 1);
    EXPECT_EQ(qel_search_month_index(dvr, 2026, 1), -1);
    int times = 0;
    for (const auto &[yy, mm, dd, value] : std::vector<std::array<int, 4>>{{2026, 12, 19, 0}, {2026, 12, 19, 1},
                                                                            {2026, 11, 30, 0}}) {
        // Counted before the loads, because loadDay waits for the total number of day-done events,
        // which grows by one per round in both sessions.
        ++times;
        ASSERT_TRUE(loadDay(dvr, de, yy, mm, dd, value, times));
        ASSERT_TRUE(loadDay(local, le, yy, mm, dd, value, times));
        // The two start from different values, so a getter that left its output untouched could
        // not make them look equal.
        int a = -1, b = -2;
        EXPECT_EQ(qel_search_get_date_id(dvr, &a), 0);
        EXPECT_EQ(qel_search_get_date_id(local, &b), 0);
        EXPECT_EQ(a, b);
        // Channel 40 lies past the 32 cameras of this simulator and, like -1, stands for all
        // channels together, so both sources must treat it alike.
        for (int channel : {-1, 0, 1, 40})
            EXPECT_EQ(dayMap(dvr, channel), dayMap(local, channel)) << yy << mm << dd << value << " " << channel;
    }
    // The day map of the first day: minute 0 (cameras 0 and 1) and 10 (slot 1).
    ASSERT_TRUE(loadDay(local, le, 2026, 12, 19, 0, 4));
    const auto first = dayMap(local, -1);
    EXPECT_EQ(first[0].substr(0, 12), "b.........b.");
    EXPECT_EQ(dayMap(local, 0)[0].substr(0, 12), "r.........r.");
    // Seconds 5 and 6 of minute 0:00; camera 1's frames carry the event mask.
    ASSERT_TRUE(loadDay(dvr, de, 2026, 12, 19, 0, 4));
    // Both sessions have the same day selected at this point, so the same checks run on each; the
    // event list has to be chosen with the session.
    for (qel_session s : {dvr, local}) {
        Events &e = s == dvr ? de : le;
        ASSERT_EQ(qel_search_load_rei_min(s, 0, 0), 0);
        ASSERT_TRUE(e.waitForValue(QEL_EV_SEARCH_MINUTE_DONE, 0));
        uint8_t rec[60], evt[60];
        ASSERT_EQ(qel_search_get_rei_min(s, 0, 0, 0, rec, evt), 0);
        EXPECT_TRUE(rec[5] && rec[6] && !rec[4] && !rec[7] && !evt[5]);
        ASSERT_EQ(qel_search_get_rei_min(s, 0, 0, 1, rec, evt), 0);
        EXPECT_TRUE(evt[5] && evt[6] && !evt[7]);
        // The day has recordings in slots 0 and 1 only, so minute 5:00 is empty, yet its load must
        // still be announced. The event's value is the start of the minute in seconds of the day,
        // 5 * 3600 = 18000.
        ASSERT_EQ(qel_search_load_rei_min(s, 5, 0), 0);
        EXPECT_TRUE(e.waitForValue(QEL_EV_SEARCH_MINUTE_DONE, 5 * 3600));
    }
    // Stopping an idle worker succeeds: the call returns 0 and the worker ends with 0. The cases
    // that stop a busy worker or hit an error get -1 instead. A DVR session is ended by disconnect
    // and a local one by close.
    EXPECT_EQ(qel_search_disconnect(dvr), 0);
    EXPECT_EQ(qel_search_close(local), 0);
    EXPECT_EQ(de.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    EXPECT_EQ(le.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    // Getters answer -1 once the worker has ended.
    EXPECT_EQ(qel_search_num_month(dvr), -1);
    EXPECT_EQ(qel_search_get_rei_hour(local, 0, -1, nullptr, nullptr), -1);
}

// Under the record filter and event filters too, the DVR and the disk list
// the same days with the same maps or events.
TEST_F(Search, DvrAndLocalAgreeUnderFilters)
{
    struct Row {
        const char *name;
        int mode, recordFilter;
        int classes[5];
        int show;
        // The event sums follow from the kinds per slot. Classes 3 and 4 cover 96 to 159: slots 0
        // and 1 have 4 + 5 = 9 of them, slot 30 has 96 to 129, so 34, and slot 143 has 143 to 159,
        // so 17. The mask 0x2 in each class leaves codes 1, 33, 65, 97 and 129: eight on the first
        // day, four on the second and none on the third, hence two loads.
        int loads, events;
    } rows[] = {
        {"days by event masks", 0, 1, {0, 0, 0, 0, 0}, -1, 3, 0},
        {"events of classes 3 and 4", 1, 0, {0, 0, 0, -1, -1}, -1, 3, 9 + 34 + 17},
        {"events of camera 1's codes", 1, 0, {0x2, 0x2, 0x2, 0x2, 0x2}, 0x2, 2, 8 + 4},
    };
    for (const Row &r : rows) {
        Events de, le;
        DvrSim sim;
        ASSERT_TRUE(sim.start(beDvr(*s_folder, {"--cameras", "32"}))) << r.name;
        // The sessions are built by hand because the filters must be set before the start and the
        // helpers fix them to pass everything. Index 0 is the DVR and index 1 the disk from here
        // on.
        std::vector<qel_session> both;
        for (Events *e : {&de, &le}) {
            qel_session s = qel_search_new(9);
            qel_set_cb(s, &Events::Callback, e);
            qel_search_set_mode(s, r.mode);
            qel_search_set_filter_rei(s, r.recordFilter);
            qel_search_set_filter_type(s, r.classes[0], r.classes[1], r.classes[2], r.classes[3], r.classes[4]);
            qel_search_show(s, r.show);
            both.push_back(s);
        }
        SearchGuard g1(both[0]), g2(both[1]);
        qel_set_login(both[0], "127.0.0.1", sim.port(), "admin", "1234", 5);
        ASSERT_EQ(qel_search_connect(both[0]), 0);
        ASSERT_EQ(qel_search_open(both[1], s_folder->toUtf8().constData()), 0);
        ASSERT_TRUE(loadDates(both[0], de)) << r.name;
        ASSERT_TRUE(loadDates(both[1], le)) << r.name;
        const auto table = months(both[1]);
        EXPECT_EQ(months(both[0]), table) << r.name;
        // The walk takes every day record the table lists, a date with two records twice. The
        // variable loads doubles as the running total that loadDay waits for, and as the count
        // checked at the end.
        int loads = 0, events = 0;
        for (const Month &m : table)
            for (int d = 1; d < 32; ++d)
                for (int value = 0; value < m.days[size_t(d)]; ++value) {
                    ++loads;
                    ASSERT_TRUE(loadDay(both[0], de, m.year, m.month, d, value, loads)) << r.name;
                    ASSERT_TRUE(loadDay(both[1], le, m.year, m.month, d, value, loads)) << r.name;
                    if (r.mode == 0) {
                        EXPECT_EQ(dayMap(both[0], -1), dayMap(both[1], -1)) << r.name << " " << d;
                        // In session mode 0 a day yields maps and no event list, so the list
                        // checks below are left out.
                        continue;
                    }
                    const int n = qel_search_num_list(both[1]);
                    EXPECT_EQ(qel_search_num_list(both[0]), n) << r.name << " " << d;
                    events += n;
                    // The vector holds at least one entry, so data() is a real address even when
                    // the day lists no events.
                    std::vector<search_list_entry_t> a(size_t(n > 0 ? n : 1)), b(a.size());
                    ASSERT_EQ(qel_search_get_list(both[0], 0, n, a.data()), n) << r.name;
                    ASSERT_EQ(qel_search_get_list(both[1], 0, n, b.data()), n) << r.name;
                    // A code is class * 32 + sub-code: 97, for instance, is class 3 with sub-code
                    // 1.
                    for (int i = 0; i < n; ++i)
                        EXPECT_EQ(a[size_t(i)].event_class * 32 + a[size_t(i)].sub_code,
                                  b[size_t(i)].event_class * 32 + b[size_t(i)].sub_code)
                            << r.name << " " << d << " " << i;
                }
        EXPECT_EQ(loads, r.loads) << r.name;
        EXPECT_EQ(events, r.events) << r.name;
    }
}

// The case counts requests in the simulator's log as well as events, since a repeated minute and a
// repeated day look the same to the callback whether or not the DVR was asked again.
TEST_F(Search, DvrEventOrderAndPipelinedHours)
{
    Events e;
    DvrSim sim;
    qel_session s = connect(sim, e, beDvr(*s_folder));
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_CONNECT));
    ASSERT_TRUE(loadDates(s, e));
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1));
    ASSERT_EQ(qel_search_load_rei_min(s, 0, 10), 0);
    ASSERT_TRUE(e.waitFor(QEL_EV_SEARCH_MINUTE_DONE));
    // A minute loaded before (not of the newest day) is only announced; the
    // newest day's map is asked for again on every selection.
    ASSERT_EQ(qel_search_load_rei_min(s, 0, 10), 0);
    ASSERT_TRUE(e.waitFor(QEL_EV_SEARCH_MINUTE_DONE, 2));
    ASSERT_TRUE(loadDay(s, e, 2026, 11, 30, 0, 2));
    ASSERT_TRUE(loadDay(s, e, 2026, 11, 30, 0, 3));
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0411 ", 3));
    // Two loads of minute 0:10 made one request, so the second was served from what the session
    // held. The three day selections made three 0410 requests, the repeated November 30 included.
    EXPECT_EQ(sim.received("0412").size(), 1);
    EXPECT_EQ(sim.received("0410").size(), 3);
    ASSERT_EQ(qel_search_disconnect(s), 0);
    const std::vector<int> order = codes(e, {QEL_EV_CONNECT, QEL_EV_SEARCH_DATE_BEGIN, QEL_EV_SEARCH_DATE_DONE,
                                             QEL_EV_SEARCH_DAY_BEGIN, QEL_EV_SEARCH_DAY_DONE,
                                             QEL_EV_SEARCH_MINUTE_DONE, QEL_EV_WORKER_END});
    EXPECT_EQ(order, (std::vector<int>{0x10001, 0x20001, 0x20003, 0x20011, 0x20013, 0x20014, 0x20014, 0x20011,
                                       0x20013, 0x20011, 0x20013, 0x10002}));
    // Minute 10 of hour 0 is announced as 10 * 60 = 600 seconds, the second time too.
    EXPECT_EQ(e.values(QEL_EV_SEARCH_MINUTE_DONE), (std::vector<int64_t>{600, 600}));
    // One hour of data per day: its request, then progress 100.
    EXPECT_EQ(e.values(QEL_EV_SEARCH_DAY_PROGRESS), (std::vector<int64_t>{100, 100, 100}));
    EXPECT_EQ(lines(sim, "^STALL").size(), 0);
    // The show mask (all) and the record-mode flag in the date request.
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0412 "));
    // The packet is read as big-endian words: the marker with the command, a body length of 12,
    // and then a body of three words. The show mask is the middle one, at byte 12, which is where
    // the export case looks for it as well.
    const auto date = sim.received("0400");
    ASSERT_EQ(date.size(), 1);
    EXPECT_EQ(date[0].toHex().toStdString(), "5aa50400" "0000000c" "00000001" "ffffffff" "00000000");
}

// Every event with its value, from the connect to the worker's end.
TEST_F(Search, EventOrderOfEverySource)
{
    using Seq = std::vector<std::pair<int, int64_t>>;
    // The part shared by the two DVR rows that load a day by hours. It is kept apart because the
    // rows end differently: 0x5AA5 goes on with a minute load, while mode 3 goes straight to the
    // worker's end. Mode 1 adds a progress event during the date load, and the disk reports no
    // progress for the day.
    const Seq dateAndDay{{0x10001, 0}, {0x20001, 0}, {0x20003, 0}, {0x20011, 0}, {0x20012, 100}, {0x20013, 0}};
    struct Row {
        const char *name;
        QStringList options;  // empty: the local backup
        bool minute;
        Seq expected;
    } rows[] = {
        {"0x5AA5", beDvr(*s_folder), true, {}},
        {"mode 3", mode3(*s_folder), false, {}},
        {"mode 1", mode1(*s_folder), false,
         {{0x10001, 0}, {0x20001, 0}, {0x20002, 100}, {0x20003, 0}, {0x20011, 0}, {0x20012, 100}, {0x20013, 0},
          {0x10002, 0}}},
        {"local", {}, true,
         {{0x10001, 0}, {0x20001, 0}, {0x20003, 0}, {0x20011, 0}, {0x20013, 0}, {0x20014, 600}, {0x10002, 0}}},
    };
    rows[0].expected = dateAndDay;
    rows[0].expected.insert(rows[0].expected.end(), {{0x20014, 600}, {0x10002, 0}});
    rows[1].expected = dateAndDay;
    rows[1].expected.push_back({0x10002, 0});
    // An empty option list marks the local row, and this choice recurs below, where a local
    // session is closed and a DVR session disconnected.
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = r.options.isEmpty() ? open(e, *s_folder) : connect(sim, e, r.options);
        ASSERT_NE(s, nullptr) << r.name;
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e)) << r.name;
        ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1)) << r.name;
        if (r.minute) {
            ASSERT_EQ(qel_search_load_rei_min(s, 0, 10), 0) << r.name;
            ASSERT_TRUE(e.waitFor(QEL_EV_SEARCH_MINUTE_DONE)) << r.name;
        }
        if (r.options.isEmpty())
            ASSERT_EQ(qel_search_close(s), 0) << r.name;
        else
            ASSERT_EQ(qel_search_disconnect(s), 0) << r.name;
        // Collected after the stop has returned, so that the worker's final event is part of the
        // sequence.
        Seq got;
        for (const auto &ev : e.all())
            got.emplace_back(ev.code, ev.value);
        EXPECT_EQ(got, r.expected) << r.name;
    }
}

TEST_F(Search, PipelinedRequestsOfEveryFraming)
{
    // A day with recordings in three hours: hours 0, 5 and 23 by three slots
    // of one day.
    const QString folder = orvtest::makeTempDir("three") + "/b";
    // Slots 0, 30 and 143 put day 7 into the hours 0, 5 and 23, which forces three hour requests
    // for one day. Day 9 adds a second month, so that month requests can overlap too.
    gen({"folder", folder, R"({"days": [{"id": 7, "date": [2026, 10, 2], "slots": [0, 30, 143]},
                                          {"id": 8, "date": [2026, 10, 3], "slots": [1]},
                                          {"id": 9, "date": [2026, 11, 3], "slots": [1]}], "events": 1})"});
    ASSERT_EQ(db6_rebuild(folder.toUtf8().constData(), (folder + "/data.db6").toUtf8().constData()), 0);
    struct Row {
        const char *name;
        QStringList options;
        // The month command is null for 0x5AA5, where only the hour requests are checked for
        // overlap.
        const char *hour, *month;
    } rows[] = {
        {"0x5AA5", beDvr(folder), "0411", nullptr},
        {"mode 2", mode2(folder), "1117", "1114"},
        {"mode 3", mode3(folder), "1117", "1114"},
    };
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, r.options);
        ASSERT_NE(s, nullptr) << r.name;
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e)) << r.name;
        EXPECT_EQ(qel_search_num_month(s), 2) << r.name;
        ASSERT_TRUE(loadDay(s, e, 2026, 10, 2, 0, 1)) << r.name;
        const QString rx = QString("^RX conn=\\d+ framing=\\w+ cmd=%1 ").arg(r.hour);
        const QString tx = QString("^TX conn=\\d+ cmd=%1 ").arg(r.hour);
        // Waiting for the third answer first makes sure that the whole exchange is in the log
        // before its lines are counted and ordered.
        ASSERT_TRUE(sim.waitFor(tx, 3)) << r.name;
        EXPECT_EQ(lines(sim, rx).size(), 3) << r.name;
        // The last of the three requests must stand above the first answer. The count just before
        // rules out that this holds merely because no request was logged.
        EXPECT_LT(lastLine(sim, rx), firstLine(sim, tx)) << r.name;
        if (r.month) {
            const QString mrx = QString("^RX conn=\\d+ framing=le cmd=%1 ").arg(r.month);
            EXPECT_EQ(lines(sim, mrx).size(), 2) << r.name;
            EXPECT_LT(lastLine(sim, mrx), firstLine(sim, QString("^TX conn=\\d+ cmd=%1 ").arg(r.month))) << r.name;
        }
        EXPECT_EQ(lines(sim, "^STALL").size(), 0) << r.name;
        // Progress is whole percent, rounded down, after each of three hours: 100 / 3 = 33, 200 /
        // 3 = 66, then 100.
        EXPECT_EQ(e.values(QEL_EV_SEARCH_DAY_PROGRESS), (std::vector<int64_t>{33, 66, 100})) << r.name;
        const auto map = dayMap(s, -1);
        // Slot 30 is minute 0 of hour 5. Slot 143 starts at 143 * 10 = 1430 minutes, which is
        // 23:50, hence column 50 of row 23 below. The union shows 'b' because camera 1 carries the
        // event mask, and camera 0 alone shows 'r'.
        EXPECT_EQ(map[5].substr(0, 2), "b.") << r.name;
        EXPECT_EQ(map[23].substr(50, 2), "b.") << r.name;
        EXPECT_EQ(dayMap(s, 0)[23].substr(50, 2), "r.") << r.name;
        // Second masks are for 0x5AA5 and local backups only.
        EXPECT_EQ(qel_search_load_rei_min(s, 0, 0) == 0, r.month == nullptr) << r.name;
        ASSERT_EQ(qel_search_disconnect(s), 0);
    }
}

// Follows one event list from the requests on the wire to the entries a caller receives, then
// compares the same days read from the disk. Each session counts its own day loads, which is why
// the totals given to loadDay differ between the two.
TEST_F(Search, EventListPagesAndEntries)
{
    Events e;
    DvrSim sim;
    qel_session s = connect(sim, e, beDvr(*s_folder), 1);
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(loadDates(s, e));
    EXPECT_EQ(qel_search_num_list(s), -1);  // no day selected yet
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1));
    ASSERT_EQ(qel_search_num_list(s), 200);
    // Pages 0, 100 and 200 asked before any answer is read; the list is
    // whole after page 100, so page 300 is the last asked and the two
    // outstanding answers (200 and 300, without items) are drained.
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0413 ", 4));
    const auto pages = sim.received("0413");
    ASSERT_EQ(pages.size(), 4);
    // Past the 8-byte header the body is two big-endian words, the first entry wanted and the page
    // size: 0 and 0x64 = 100 here, then 0xc8 = 200 and 0x12c = 300 for the pages asked ahead.
    EXPECT_EQ(pages[0].mid(8).toHex(), "0000000000000064");
    EXPECT_EQ(pages[2].mid(8).toHex(), "000000c800000064");
    EXPECT_EQ(pages[3].mid(8).toHex(), "0000012c00000064");
    EXPECT_EQ(lines(sim, "^TX conn=\\d+ cmd=0413 ").size(), 4);
    EXPECT_EQ(lines(sim, "^STALL").size(), 0);
    EXPECT_EQ(e.values(QEL_EV_SEARCH_DAY_PROGRESS), (std::vector<int64_t>{50, 100}));
    // Larger than the day's 200 events, so that a list call that is not cut at the total would
    // show up in its return value.
    std::vector<search_list_entry_t> out(250);
    // Cut at the total; first = total refused.
    EXPECT_EQ(qel_search_get_list(s, 150, 100, out.data()), 50);
    EXPECT_EQ(qel_search_get_list(s, 200, 1, out.data()), -1);
    EXPECT_EQ(qel_search_get_list(s, -1, 1, out.data()), -1);
    EXPECT_EQ(qel_search_get_list(s, 0, 1, nullptr), -1);
    ASSERT_EQ(qel_search_get_list(s, 0, 200, out.data()), 200);
    // Slot 0's events at 0:00:05 are kinds 0..99, then slot 1's 1..100 at 0:10:05.
    EXPECT_EQ(out[0].event_class, 0);
    EXPECT_EQ(out[0].year * 10000 + out[0].month * 100 + out[0].day, 20261219);
    EXPECT_EQ(out[0].hour * 3600 + out[0].minute * 60 + out[0].second, 5);
    EXPECT_EQ(out[0].value_b, 3);  // the event's duration as the simulator's value B
    EXPECT_DOUBLE_EQ(out[0].value_e, 1.5);
    EXPECT_EQ(out[0].value_c, 7);
    EXPECT_EQ(out[0].value_d, 9);
    // Entries of slot 0 have the same index as their kind, so entry 97 is class 3, sub-code 1. The
    // next three lines stay within class 3 and show the three forms its state can take.
    EXPECT_EQ(out[97].event_class * 32 + out[97].sub_code, 97);
    EXPECT_EQ(out[97].value_a, 1);  // class 3 with its state bit set
    EXPECT_EQ(out[99].value_a, 1);  // class 3 without a state
    EXPECT_EQ(out[98].value_a, 0);  // class 3 with its state bit clear
    // The last entry is the hundredth of slot 1, whose kinds start at 1, so it is kind 100. Its
    // time is the slot's start plus five seconds, 600 + 5 = 605.
    EXPECT_EQ(out[199].event_class * 32 + out[199].sub_code, 100);
    EXPECT_EQ(out[199].hour * 3600 + out[199].minute * 60 + out[199].second, 605);
    EXPECT_EQ(out[199].entry_id, 199);
    // Class 4 texts: the second day.
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 1, 2));
    ASSERT_EQ(qel_search_num_list(s), 100);
    // Ten entries are asked for at 98 of 100 and two come back. Kinds start at 30 on this day, so
    // entry 98 is kind 128, the first of class 4.
    ASSERT_EQ(qel_search_get_list(s, 98, 10, out.data()), 2);
    EXPECT_EQ(out[0].event_class * 32 + out[0].sub_code, 128);
    // For class 4 the field value_a holds the address of a text instead of a number, hence the
    // cast.
    EXPECT_STREQ(reinterpret_cast<const char *>(out[0].value_a), "text 98");
    EXPECT_EQ(out[1].value_b, 0);
    // The same day from the disk lists the same codes and times.
    Events le;
    qel_session local = open(le, *s_folder, 1);
    ASSERT_NE(local, nullptr);
    SearchGuard gl(local);
    ASSERT_TRUE(loadDates(local, le));
    ASSERT_TRUE(loadDay(local, le, 2026, 12, 19, 1, 1));
    std::vector<search_list_entry_t> mine(100);
    ASSERT_EQ(qel_search_get_list(local, 0, 100, mine.data()), 100);
    ASSERT_EQ(qel_search_get_list(s, 0, 100, out.data()), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(mine[size_t(i)].event_class * 32 + mine[size_t(i)].sub_code,
                  out[size_t(i)].event_class * 32 + out[size_t(i)].sub_code);
        EXPECT_EQ(mine[size_t(i)].hour * 3600 + mine[size_t(i)].minute * 60 + mine[size_t(i)].second,
                  out[size_t(i)].hour * 3600 + out[size_t(i)].minute * 60 + out[size_t(i)].second);
    }
    EXPECT_EQ(qel_search_num_month(local), 2);
    // Day 1 from the disk: two pages of events, the same as the DVR's.
    ASSERT_TRUE(loadDay(local, le, 2026, 12, 19, 0, 2));
    ASSERT_EQ(qel_search_num_list(local), 200);
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 3));
    std::vector<search_list_entry_t> dvrDay(200), localDay(200);
    ASSERT_EQ(qel_search_get_list(s, 0, 200, dvrDay.data()), 200);
    ASSERT_EQ(qel_search_get_list(local, 0, 200, localDay.data()), 200);
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(localDay[i].event_class * 32 + localDay[i].sub_code, dvrDay[i].event_class * 32 + dvrDay[i].sub_code)
            << i;
        EXPECT_EQ(localDay[i].hour * 3600 + localDay[i].minute * 60 + localDay[i].second,
                  dvrDay[i].hour * 3600 + dvrDay[i].minute * 60 + dvrDay[i].second)
            << i;
    }
}

// A backup whose index claims far more events for a day than its files
// hold: the count is the index's, the list the events the files have.
TEST_F(Search, LocalDayCountBeyondItsFiles)
{
    // The index is about to be altered, so the case works on a copy and leaves the suite's folder
    // as it was.
    const QString copy = orvtest::makeTempDir("claims") + "/backup";
    ASSERT_EQ(orvtest::runProcess("/bin/cp", {"-r", *s_folder, copy}).exitCode, 0);
    // The chain's first day is not its last (whose counters the check makes
    // again): its first counter grows by a million.
    QFile db(copy + "/data.db6");
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    const QByteArray bytes = db.readAll();
    ASSERT_GE(bytes.size(), 16);
    // Reads a big-endian word from the index bytes held in memory. The casts to uint8_t keep a
    // byte above 0x7f from being sign-extended into the higher bits.
    const auto be32 = [&](int at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // The header word at byte 12 is the offset of the first day record in the chain. The two
    // checks after it make sure that the 20 bytes used below lie within the file.
    const int first = int(be32(12));
    ASSERT_GT(first, 0);
    ASSERT_LE(first + 20, bytes.size());
    const uint32_t id = be32(first + 4);
    // The date is one packed word at offset 12 of the record: the year in the upper 16 bits, then
    // a byte each for month and day.
    const int year = int(be32(first + 12) >> 16), month = uint8_t(bytes[first + 14]), day = uint8_t(bytes[first + 15]);
    // Events the files really hold, by day id. All three days are listed because the case takes
    // whichever one the chain begins with.
    const std::map<uint32_t, int> held = {{1, 200}, {2, 100}, {3, 17}};
    ASSERT_EQ(held.count(id), 1u);
    // Only the first counter, at offset 16, is raised. The event files stay as they are, so the
    // index claims a million more than can be read.
    const uint32_t claimed = be32(first + 16) + 1000000;
    const char word[4] = {char(claimed >> 24), char(claimed >> 16), char(claimed >> 8), char(claimed)};
    ASSERT_TRUE(db.seek(first + 16));
    ASSERT_EQ(db.write(word, 4), 4);
    // Closing flushes the write, so the session opened next reads the raised counter.
    db.close();

    Events e;
    qel_session s = open(e, copy, 1);
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(loadDates(s, e));
    ASSERT_TRUE(loadDay(s, e, year, month, day, 0, 1));
    const int total = held.at(id);
    EXPECT_GE(qel_search_num_list(s), 1000000);
    // Ten entries more than the files hold, to show that the list stops at the real events. The
    // calls after it pin the edge: the last real entry can be read, and the one after it is
    // refused although the claimed count is far higher.
    std::vector<search_list_entry_t> out(size_t(total) + 10);
    EXPECT_EQ(qel_search_get_list(s, 0, total + 10, out.data()), total);
    EXPECT_EQ(qel_search_get_list(s, total, 1, out.data()), -1);
    EXPECT_EQ(qel_search_get_list(s, total - 1, 1, out.data()), 1);
}

// A clock that stands still until the test moves it, so that keep-alives can be tied to exact tick
// values and not to how fast the machine runs.
class ManualClock : public DlClock {
public:
    // Atomic because the test writes it while the session's worker reads it on another thread.
    std::atomic<int64_t> ticks{1000};
    int64_t ticksMs() override { return ticks.load(); }
    int64_t wallMs() override { return 1700000000000LL; }
    // Pauses do take real time, a tenth of what is asked: 3000 ms become 3000 * 100 microseconds,
    // or 0.3 s. The ticks do not advance meanwhile.
    std::chrono::microseconds realPause(int64_t ms) override { return std::chrono::microseconds(ms * 100); }
};

// Keep-alives are due when the clock passes a multiple of 5000 ticks, not five seconds after the
// last one: none at 4999, one at 5000, still one at 9999, and a single one more after the jump to
// 31000, although that crosses 10000, 15000, 20000, 25000 and 30000.
TEST_F(Search, OneKeepAlivePerFiveSecondBoundary)
{
    struct Row {
        const char *name;
        QStringList options;
        const char *cmd, *date;
    } rows[] = {
        {"0x5AA5", beDvr(*s_folder), "0102", "0404"},
        {"mode 3", mode3(*s_folder), "0001", "1114"},
        {"mode 1", mode1(*s_folder), "1000", "1103"},
    };
    for (const Row &r : rows) {
        ManualClock clock;
        // Puts the manual clock in place for one row and hands the fixture's clock back on every
        // way out, a failed ASSERT included. Locals are destroyed in reverse order, so the
        // session's guard runs before the clock is swapped back and before the manual clock itself
        // is gone.
        struct Swap {
            DlClock *back;
            Swap(DlClock *now, DlClock *then) : back(then) { dl_set_clock(now); }
            ~Swap() { dl_set_clock(back); }
        } swap(&clock, &m_clock.clock());
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, r.options);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_CONNECT));
        const QString rx = QString("^RX conn=\\d+ framing=\\w+ cmd=%1 ").arg(r.cmd);
        auto keepAlives = [&] { return int(lines(sim, rx).size()); };
        // One tick short of the boundary. The real pause after it gives a wrong early keep-alive
        // the time to appear before the count is taken.
        clock.ticks = 4999;
        dl_sleep_ms(3000);  // 0.3 s: the worker waits many times meanwhile
        EXPECT_EQ(keepAlives(), 0) << r.name;
        clock.ticks = 5000;
        ASSERT_TRUE(sim.waitFor(rx)) << r.name;
        clock.ticks = 9999;
        // The reply was read: a request after it is answered in step.
        ASSERT_TRUE(loadDates(s, e)) << r.name;
        ASSERT_TRUE(sim.waitFor(QString("^TX conn=\\d+ cmd=%1 ").arg(r.date))) << r.name;
        // The count is taken after a full request and answer, so a second keep-alive at 9999 would
        // already be in the log.
        EXPECT_EQ(keepAlives(), 1) << r.name;
        clock.ticks = 31000;  // five boundaries at once: one keep-alive
        ASSERT_TRUE(sim.waitFor(rx, 2)) << r.name;
        // Leaves time for surplus keep-alives after the jump; sending one for each boundary
        // crossed would raise the count checked below above 2.
        dl_sleep_ms(3000);
        ASSERT_TRUE(loadDates(s, e, 2)) << r.name;
        ASSERT_TRUE(sim.waitFor(QString("^TX conn=\\d+ cmd=%1 ").arg(r.date), 2)) << r.name;
        EXPECT_EQ(keepAlives(), 2) << r.name;
        qel_search_disconnect(s);
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{0}) << r.name;
    }
}

TEST_F(Search, ExportTable)
{
    Events e;
    DvrSim sim;
    // The show mask set before connect goes with the first date request.
    qel_session s = connect(sim, e, beDvr(*s_folder), 0, 0x3);
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(e.waitFor(QEL_EV_CONNECT));
    EXPECT_EQ(qel_search_load_rei(s, 2026, 12, 19, 0), -1);  // nothing loaded
    ASSERT_TRUE(loadDates(s, e));
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0404 "));
    // Bytes 12 to 15 of the packet are the show mask, 0x3 for cameras 0 and 1, as set before the
    // connect.
    EXPECT_EQ(sim.received("0400").at(0).mid(12, 4).toHex(), "00000003");
    EXPECT_EQ(qel_search_connect(s), -1);  // a second connect changes nothing
    EXPECT_EQ(qel_search_num_month(s), 2);
    struct Row {
        int y, m, d, value, result;
    } eligible[] = {{2026, 12, 19, -1, -1}, {2026, 12, 19, 2, -1}, {2026, 12, 18, 0, -1},
                    {2026, 1, 19, 0, -1},   {2026, 12, 40, 0, -1}, {2026, 12, 19, 1, 0}};
    // The refusals come from a negative value, a value of 2 on a date with two records, a day
    // without a record, a month that is not listed and a day beyond any month. The accepted row
    // stands last, so the single day-done event awaited next is its own.
    for (const Row &r : eligible)
        EXPECT_EQ(qel_search_load_rei(s, r.y, r.m, r.d, r.value), r.result) << r.d << " " << r.value;
    ASSERT_TRUE(e.waitFor(QEL_EV_SEARCH_DAY_DONE));
    // Channel -1 and 40 on a 16-channel DVR: the union of all channels.
    EXPECT_EQ(dayMap(s, -1), dayMap(s, 40));
    EXPECT_EQ(dayMap(s, -1)[5].substr(0, 2), "b.");
    EXPECT_EQ(dayMap(s, 0)[5].substr(0, 2), "r.");
    EXPECT_EQ(dayMap(s, 1)[5].substr(0, 2), "b.");
    EXPECT_EQ(qel_search_get_rei_hour(s, 24, 0, nullptr, nullptr), -1);
    EXPECT_EQ(qel_search_num_list(s), -1);  // session mode 0
    EXPECT_EQ(qel_search_get_list(s, 0, 1, nullptr), -1);
    EXPECT_EQ(qel_search_set_range(s, 0, 10), -1);
    EXPECT_EQ(qel_search_set_mode(s, 2), -1);
    int id = 0;
    // The id is that of the day record picked with value 1, the second one of 2026-12-19.
    ASSERT_EQ(qel_search_get_date_id(s, &id), 0);
    EXPECT_EQ(id, 2);
    // A new show mask reloads the date information; camera 0 alone.
    ASSERT_EQ(qel_search_show(s, 0x1), 0);
    // No date load is asked for here: setting the mask started it, which is why this is the second
    // done event of the session.
    ASSERT_TRUE(e.waitFor(QEL_EV_SEARCH_DATE_DONE, 2));
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0404 ", 2));
    EXPECT_EQ(sim.received("0400").at(1).mid(12, 4).toHex(), "00000001");
    // The selected day belonged to the old date table, so hours are refused until a day is loaded
    // again.
    EXPECT_EQ(qel_search_get_rei_hour(s, 0, -1, nullptr, nullptr), -1);  // the selection is gone
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 2));
    // With camera 0 alone shown, even the union over all channels has no event minutes, since
    // those come from camera 1.
    EXPECT_EQ(dayMap(s, -1)[0].substr(0, 12), "r.........r.");
    // Protocol mode 2: no event list and no second masks.
    Events e2;
    DvrSim sim2;
    qel_session s2 = connect(sim2, e2, mode2(*s_folder), 1);
    ASSERT_NE(s2, nullptr);
    SearchGuard g2(s2);
    ASSERT_TRUE(loadDates(s2, e2));
    ASSERT_TRUE(loadDay(s2, e2, 2026, 12, 19, 0, 1));
    EXPECT_EQ(qel_search_num_list(s2), -1);
    EXPECT_EQ(qel_search_get_list(s2, 0, 1, std::vector<search_list_entry_t>(1).data()), -1);
    EXPECT_EQ(qel_search_get_rei_min(s2, 0, 0, 0, nullptr, nullptr), -1);
    // Its event pages ran two ahead too: 127 events of codes below 64.
    ASSERT_TRUE(sim2.waitFor("^TX conn=\\d+ cmd=1119 ", 4));
    // Of slot 0 the codes 0 to 63 count and of slot 1 the codes 1 to 63, which makes 64 + 63 =
    // 127. Four requests are the two that bring them and the two sent ahead.
    EXPECT_EQ(sim2.received("1119").size(), 4);
    EXPECT_EQ(lines(sim2, "^STALL").size(), 0);
}

TEST_F(Search, LocalBackups)
{
    const QString dir = orvtest::makeTempDir("local");
    // Show mask 0x1: camera 0 alone, in the day list and the maps.
    {
        Events e;
        qel_session s = open(e, *s_folder, 0, 0x1);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e));
        ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1));
        EXPECT_EQ(dayMap(s, -1)[0].substr(0, 12), "r.........r.");
        char db[256], folder[256];
        ASSERT_EQ(qel_search_local_paths(s, db, folder), 0);
        EXPECT_EQ(QString(folder), *s_folder);
        EXPECT_EQ(QString(db), *s_folder + "/data.db6");
    }
    // A single .dmd file, written with forward slashes: read, never checked
    // as a day index (a rebuild would write one over it).
    {
        // The hash is taken before the session opens the file and compared after it has closed, so
        // a write at any stage between would be noticed.
        const QByteArray before = sha(*s_folder + "/00000002/030.dmd");
        Events e;
        qel_session s = open(e, *s_folder + "/00000002/030.dmd");
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e));
        ASSERT_EQ(qel_search_num_month(s), 1);
        ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1));
        EXPECT_EQ(dayMap(s, 1)[5].substr(0, 2), "b.");
        char db[256], folder[256];
        ASSERT_EQ(qel_search_local_paths(s, db, folder), 0);
        EXPECT_EQ(QString(folder), *s_folder + "/00000002");
        ASSERT_EQ(qel_search_close(s), 0);
        EXPECT_EQ(sha(*s_folder + "/00000002/030.dmd"), before);
    }
    // A damaged data.db6 (its chain loops) is rebuilt, then searched.
    {
        const QString copy = dir + "/damaged";
        ASSERT_EQ(orvtest::runProcess("/bin/cp", {"-r", *s_folder, copy}).exitCode, 0);
        // The damaged index is made from the intact one and written over the copy, so the day
        // files beside it stay whole and can serve the rebuild.
        gen({"damage", "db6loop", *s_folder + "/data.db6", copy + "/data.db6"});
        Events e;
        qel_session s = open(e, copy + "/data.db6");
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_CONNECT));
        EXPECT_EQ(e.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        ASSERT_TRUE(loadDates(s, e));
        EXPECT_EQ(qel_search_num_month(s), 2);
    }
    // A folder that neither checks nor rebuilds: reason 80 with the path.
    {
        Events e;
        // Two levels of folders are missing, so neither the check nor the rebuild finds a place to
        // work in.
        const QString missing = dir + "/missing/deeper";
        qel_session s = open(e, missing);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        // Opening still gave a session. The failure shows only in its events, first a connect of
        // -1 and then a worker end of -1, and the reason can be read afterwards.
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(e.values(QEL_EV_CONNECT), std::vector<int64_t>{-1});
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(reasonText(s), (missing + "/data.db6 Open Failed!!").toStdString());
        char db[256], folder[256];
        EXPECT_EQ(qel_search_local_paths(s, db, folder), -1);
    }
    // Days without recordings in record mode: no month, reason 55, still running.
    {
        const QString empty = dir + "/empty";
        // The slot exists but camera 0 has no frames in it, so there is a day record with nothing
        // recorded, which record mode does not list.
        gen({"folder", empty, R"({"days": [{"id": 1, "date": [2026, 1, 2], "slots": [0], "cameras": {"0": []}}]})"});
        Events e;
        qel_session s = open(e, empty);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e));
        EXPECT_EQ(qel_search_num_month(s), 0);
        // Called without a buffer, the function just returns the reason's number. Reason 55 is a
        // report here and not an end: the date load was completed.
        EXPECT_EQ(qel_get_reason(s, nullptr, 0), 55);
        EXPECT_EQ(qel_search_load_rei(s, 2026, 1, 2, 0), -1);
    }
}

TEST_F(Search, Failures)
{
    const QString empty = orvtest::makeTempDir("none") + "/b";
    gen({"folder", empty, R"({"days": []})"});
    // Month count 0 on 0x5AA5: both events, no month, reason 55, running on.
    {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, beDvr(empty));
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e));
        EXPECT_EQ(e.count(QEL_EV_SEARCH_DATE_BEGIN), 1);
        EXPECT_EQ(qel_search_num_month(s), 0);
        EXPECT_EQ(qel_get_reason(s, nullptr, 0), 55);
        ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=0400 "));
        // With a month count of 0 there is nothing to ask for, so no month request goes out. The
        // second load after this shows that the session remains usable.
        EXPECT_EQ(sim.received("0404").size(), 0);
        ASSERT_TRUE(loadDates(s, e, 2));
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
    }
    // Logins without the search right.
    struct Right {
        const char *name;
        QStringList options;
        bool oem;
    } rights[] = {
        {"DVRS (authority 0x10)", {"--framing", "dvrs", "--cameras", "8", "--search-folder", *s_folder}, true},
        {"0x5AA5 authority 1", beDvr(*s_folder, {"--authority", "0x1"}), false},
        {"mode 1 authority 1", mode1(*s_folder, {"--authority", "0x1"}), false},
    };
    for (const Right &r : rights) {
        Events e;
        DvrSim sim;
        // Passes mode 0 and -2, which leaves the show mask unset, only to reach the last argument.
        qel_session s = connect(sim, e, r.options, 0, -2, r.oem);
        ASSERT_NE(s, nullptr) << r.name;
        SearchGuard g(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END)) << r.name;
        // The login itself succeeds, so the connect event carries 0; the missing right then ends
        // the worker with -1.
        EXPECT_EQ(e.values(QEL_EV_CONNECT), std::vector<int64_t>{0}) << r.name;
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1}) << r.name;
        EXPECT_EQ(reasonText(s), "No Search Authority!!") << r.name;
    }
    // Bad answers end the load with a reason; nothing is read past a body.
    struct Bad {
        const char *name;
        QStringList options;
        int mode;
        // The number and the text are both kept, because both getters are checked. The four header
        // rows each change one value of 0x40000, 40, 704 and 32 and leave the other three alone,
        // so each one reaches its own reason from 50 to 53.
        int reason;
        const char *text;
    } bad[] = {
        {"4-byte 0x1100", mode1(*s_folder, {"--search-fault", "init4"}), 0, 49, "DVR Storage is not initialized!!"},
        // a refused date information says why in both framings
        {"date result (0x5AA5)", beDvr(*s_folder, {"--search-fault", "dateresult"}), 0, 49,
         "DVR Storage is not initialized!!"},
        {"date result (mode 3)", mode3(*s_folder) + QStringList{"--search-fault", "dateresult"}, 0, 49,
         "DVR Storage is not initialized!!"},
        {"version", mode1(*s_folder, {"--search-header", "0x40100,40,704,32"}), 0, 50, "DB Version Mismatch!!"},
        {"info size", mode1(*s_folder, {"--search-header", "0x40000,36,704,32"}), 0, 51,
         "DB sizeof(info_record_t) Mismatch!!"},
        {"day size", mode1(*s_folder, {"--search-header", "0x40000,40,700,32"}), 0, 52,
         "DB sizeof(day_record_t) Mismatch!!"},
        {"item size", mode1(*s_folder, {"--search-header", "0x40000,40,704,28"}), 0, 53,
         "DB sizeof(item_record_t) Mismatch!!"},
        {"5000 months", beDvr(*s_folder, {"--search-fault", "months"}), 0, 37, "Invalid Parameter!!"},
        {"32 days a month", beDvr(*s_folder, {"--search-fault", "days"}), 0, 37, "Invalid Parameter!!"},
        {"short bodies (0x5AA5)", beDvr(*s_folder, {"--search-fault", "short"}), 0, 37, "Invalid Parameter!!"},
        {"short bodies (mode 3)", mode3(*s_folder) + QStringList{"--search-fault", "short"}, 0, 37,
         "Invalid Parameter!!"},
        {"short bodies (mode 1)", mode1(*s_folder, {"--search-fault", "short"}), 0, 37, "Invalid Parameter!!"},
    };
    for (const Bad &b : bad) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, b.options, b.mode);
        ASSERT_NE(s, nullptr) << b.name;
        SearchGuard g(s);
        // Called directly and not through loadDates, since these loads end the worker and the
        // helper would wait for a done event.
        qel_search_load_date_info(s);
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END)) << b.name;
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1}) << b.name;
        EXPECT_EQ(qel_get_reason(s, nullptr, 0), b.reason) << b.name;
        EXPECT_EQ(reasonText(s), b.text) << b.name;
    }
}

TEST_F(Search, HostileEventPagesStayWithinTheList)
{
    struct Row {
        const char *fault;
        // How many entries can be read back although 300 are asked for. The day announces 200
        // events, so a DVR that sends more must not make the list longer.
        int stored;
    } rows[] = {{"more", 200}, {"itemlen", 99}};
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, beDvr(*s_folder, {"--search-fault", r.fault}), 1);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        ASSERT_TRUE(loadDates(s, e)) << r.fault;
        ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1)) << r.fault;
        std::vector<search_list_entry_t> out(300);
        EXPECT_EQ(qel_search_get_list(s, 0, 300, out.data()), r.stored) << r.fault;
        // Faulty items shorten or trim the list but do not end the session, unlike the bad answers
        // of the case before.
        EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0) << r.fault;
    }
}

// Month tables, masks, event and record pages cut to half their bodies:
// whatever the load makes of them, nothing is read past a body.
TEST_F(Search, HalfBodiesAreReadWithinThemselves)
{
    struct Row {
        const char *name;
        QStringList options;
        int mode;
    } rows[] = {
        {"0x5AA5 maps", beDvr(*s_folder, {"--search-fault", "halfmaps"}), 0},
        {"0x5AA5 events", beDvr(*s_folder, {"--search-fault", "halfmaps"}), 1},
        {"mode 3", mode3(*s_folder) + QStringList{"--search-fault", "halfmaps"}, 0},
        {"mode 1", mode1(*s_folder, {"--search-fault", "halfmaps"}), 0},
    };
    for (const Row &r : rows) {
        Events e;
        DvrSim sim;
        qel_session s = connect(sim, e, r.options, r.mode);
        ASSERT_NE(s, nullptr) << r.name;
        SearchGuard g(s);
        qel_search_load_date_info(s);
        // A halved body may end the load in two ways, so either event ends the wait; the timeout
        // catches a worker that hangs on the missing bytes.
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return e.count(QEL_EV_SEARCH_DATE_DONE) > 0 || e.count(QEL_EV_WORKER_END) > 0; }, 10000))
            << r.name;
        int y = 0, m = 0, days[32] = {};
        // The months are read only if the worker still runs, and a day is loaded only if the first
        // month is there. Under 0x5AA5 and mode 3 the cut may leave few days or none, so nothing
        // is assumed about the table.
        if (e.count(QEL_EV_WORKER_END) == 0 && qel_search_get_month(s, 0, &y, &m, days) == 0) {
            for (int d = 1; d < 32; ++d) {
                if (days[d] <= 0)
                    continue;
                ASSERT_EQ(qel_search_load_rei(s, y, m, d, 0), 0) << r.name;
                ASSERT_TRUE(orvtest::waitUntil(
                    [&] { return e.count(QEL_EV_SEARCH_DAY_DONE) > 0 || e.count(QEL_EV_WORKER_END) > 0; }, 10000))
                    << r.name;
                // The results are dropped on purpose: the calls are made for the reads they do on
                // whatever a cut body left behind. One loaded day is enough, hence the break.
                std::vector<search_list_entry_t> out(300);
                qel_search_get_list(s, 0, 300, out.data());
                dayMap(s, -1);
                break;
            }
        }
        // If the worker gave up, it must have done so over the malformed answer, which is reason
        // 37, and not over a lost connection.
        if (e.count(QEL_EV_WORKER_END))
            EXPECT_EQ(qel_get_reason(s, nullptr, 0), 37) << r.name;
    }
}

// Holds the worker inside its own callback to stop it at a known point of a list load, once so
// that it sees the stop in time and once so that it does not.
TEST_F(Search, StopDuringAnEventList)
{
    // The worker is held after its first page until the stop is asked, or
    // until the stop has given up waiting for it and closed the connection:
    // either way the user's stop is the reason.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "prompt");
        Events e;
        DvrSim sim;
        // These flags pass between the test's thread and the worker's, where the callback runs, so
        // they are atomic.
        std::atomic<bool> progressed{false}, stopReturned{false};
        std::atomic<vrk_thread *> worker{nullptr};
        // The exchange lets just the first progress event block. The loop ends after 2000 waits of
        // 10 ms, about 20 s, so a stop that never comes cannot hang the test. In the late round it
        // waits for disconnect to return, otherwise for the worker's own stop flag.
        e.onEvent = [&](int code, int64_t) {
            if (code == QEL_EV_SEARCH_DAY_PROGRESS && !progressed.exchange(true))
                for (int i = 0; i < 2000 && !(late ? stopReturned.load() : worker.load()->stop.load()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 0;
        };
        qel_session s = connect(sim, e, beDvr(*s_folder), 1);
        ASSERT_NE(s, nullptr);
        SearchGuard g(s);
        // Stored before any day is loaded, so the pointer is set by the time a progress event
        // makes the callback use it.
        worker = reinterpret_cast<qel_session_head *>(s)->worker;
        ASSERT_TRUE(loadDates(s, e));
        ASSERT_EQ(qel_search_load_rei(s, 2026, 12, 19, 0), 0);
        ASSERT_TRUE(orvtest::waitUntil([&] { return progressed.load(); }, 10000));
        const int stopped = qel_search_disconnect(s);
        // Set after disconnect has returned, which in the late round is what releases the worker.
        // Setting it earlier would turn that round into the prompt one.
        stopReturned = true;
        if (late)
            EXPECT_EQ(stopped, -1);
        ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END));
        // The worker was in the middle of a load, so it ends with -1 in both rounds, even where
        // disconnect itself could still wait for it.
        EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(reasonText(s), "Exit By User!!");
    }
}

TEST_F(Search, SilentDvrIsStoppedByDisconnect)
{
    Events e;
    DvrSim sim;
    qel_session s = connect(sim, e, beDvr(*s_folder, {"--unanswered", "0405"}));
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(loadDates(s, e));
    ASSERT_EQ(qel_search_load_rei(s, 2026, 12, 19, 0), 0);
    // Makes sure that the request has reached the simulator, so the worker is waiting for an
    // answer that never comes when the stop is asked.
    ASSERT_TRUE(sim.waitFor("cmd=0405 "));
    EXPECT_EQ(qel_search_disconnect(s), -1);
    ASSERT_TRUE(e.waitFor(QEL_EV_WORKER_END));
    EXPECT_EQ(e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
}

// A fixture without additions, which gives the protocol mode 1 cases a suite name of their own
// while they use the same helpers and folder layout.
class SearchMode1 : public Search {};

TEST_F(SearchMode1, DayRecordPagesAndTheirMonths)
{
    // The case counts the .db4 files in the home folder, so it needs one that no other session
    // writes to. The old value is put back at the end.
    const QString home = orvtest::makeTempDir("home");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    QString layout = R"({"days": [)";
    // Builds 25 day records with ids 1 to 25: the first 20 are November 1 to 20, the next four
    // December 1 to 4, and the last is December 4 again, which makes two records on that date.
    for (int i = 0; i < 25; ++i)
        layout += QString(R"(%1{"id": %2, "date": [2026, %3, %4], "slots": [0]})")
                      .arg(i ? "," : "")
                      .arg(i + 1)
                      .arg(i < 20 ? 11 : 12)
                      .arg(i < 20 ? i + 1 : (i == 24 ? 4 : i - 19));
    layout += R"(], "masks": true})";
    const QString folder = orvtest::makeTempDir("m1") + "/b";
    gen({"folder", folder, layout});
    Events e, e2;
    DvrSim sim;
    // Each item reads start second, length and code: 39510 is 10:58:30 and 39000 is 10:50:00. In
    // the maps below code 5 shows as recording of channel 5, and code 20 as events of channel 4.
    qel_session s = connect(sim, e, mode1(folder, {"--search-items", "39510:150:3,39000:600:5,39000:600:20"}));
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(loadDates(s, e));
    // Pages of 10, 10 and 5 with one request ahead: four requests in all.
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=1103 ", 4));
    EXPECT_EQ(sim.count("^RX conn=\\d+ framing=le cmd=1103 "), 4);
    // Percent of the 25 records after each page: 10 of 25 is 40, 20 of 25 is 80, and the last five
    // make 100.
    EXPECT_EQ(e.values(QEL_EV_SEARCH_DOWNLOAD), (std::vector<int64_t>{40, 80, 100}));
    EXPECT_EQ(lines(sim, "^STALL").size(), 0);
    // A second session on the same simulator, open at the same time, to show that the two do not
    // share a temporary index.
    qel_session s2 = qel_search_new(7);
    SearchGuard g2(s2);
    qel_set_login(s2, "127.0.0.1", sim.port(), "admin", "1234", 5);
    qel_set_cb(s2, &Events::Callback, &e2);
    ASSERT_EQ(qel_search_connect(s2), 0);
    ASSERT_TRUE(loadDates(s2, e2));
    const auto table = months(s);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].month, 11);
    EXPECT_EQ(table[1].days[4], 2);
    int y = 0, m = 0, d = 0;
    ASSERT_EQ(qel_search_get_last_date(s, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261204);
    // Two records of 2026-12-04 (the 24th and the 25th).
    EXPECT_EQ(qel_search_load_rei(s, 2026, 12, 4, 2), -1);
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 4, 1, 1));
    int key = 0;
    ASSERT_EQ(qel_search_get_date_id(s, &key), 0);
    // In this mode the id is the key of the index: the record's number shifted up by 20 bits,
    // which leaves the lower bits for the number of an item within the day.
    EXPECT_EQ(key, 25 << 20);
    ASSERT_TRUE(sim.waitFor("^TX conn=\\d+ cmd=1107 ", 3));
    // The request carries the same key in little-endian order: 25 << 20 is 0x01900000, sent as 00
    // 00 90 01.
    EXPECT_EQ(sim.received("1104").at(0).mid(8).toHex(), "00009001");
    // 10:58:30 for 150 s marks nothing; 10:50 for 600 s minutes 50 to 59.
    const std::string tail = std::string(50, '.') + std::string(10, 'r');
    EXPECT_EQ(dayMap(s, 5)[10], tail);
    EXPECT_EQ(dayMap(s, 3)[10], std::string(60, '.'));
    EXPECT_EQ(dayMap(s, 4)[10], std::string(50, '.') + std::string(10, 'e'));
    EXPECT_EQ(dayMap(s, 0)[0].substr(0, 2), "r.");
    EXPECT_EQ(qel_search_load_rei_min(s, 0, 0), -1);
    EXPECT_EQ(qel_search_num_list(s), -1);
    // Items came three requests ahead.
    EXPECT_EQ(sim.count("^RX conn=\\d+ framing=le cmd=1107 "), 3);
    // Each session its own temporary index, gone after disconnect.
    const QStringList files = QDir(home).entryList({"*.db4"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 2);
    // The loaded day's record in the first session's index (named before
    // the second's): its first and last item keys and a count per code,
    // the DVR's day record having none. The DVR numbers its items 1, 2, ...
    ASSERT_FALSE(files.isEmpty());
    {
        // Opened read-only, because the session that owns this index is still running and deletes
        // the file when it disconnects.
        db_data_s *index = DbOpen((home + "/" + files[0]).toUtf8().constData(), DB_MODE_RDONLY, 0, 0);
        ASSERT_NE(index, nullptr);
        db4_day day{};
        EXPECT_EQ(DbDayGet(index, uint32_t(key), &day), 0);
        DbClose(index);
        EXPECT_EQ(day.first_item, uint32_t(key) | 1u);
        // An item key is the day key with the item's number in the low bits. As items are numbered
        // from 1 without gaps, the number in the last key is also how many there are, which the
        // sum over the codes must match.
        const uint32_t items = day.last_item & kDb4ItemMask;
        EXPECT_EQ(day.last_item & kDb4DayMask, uint32_t(key));
        EXPECT_GE(items, 3u);
        uint32_t counted = 0;
        for (uint32_t n : day.counts)
            counted += n;
        EXPECT_EQ(counted, items);
        EXPECT_EQ(day.counts[20], 1u) << "the one item of code 20";
    }
    // The first disconnect may take away only its own index, so one file is left until the second
    // session stops too.
    ASSERT_EQ(qel_search_disconnect(s), 0);
    EXPECT_EQ(QDir(home).entryList({"*.db4"}, QDir::Files).size(), 1);
    ASSERT_EQ(qel_search_disconnect(s2), 0);
    EXPECT_EQ(QDir(home).entryList({"*.db4"}, QDir::Files).size(), 0);
    qputenv("HOME", oldHome);
}

TEST_F(SearchMode1, MoreRecordsThanAnnouncedAreDropped)
{
    Events e;
    DvrSim sim;
    qel_session s = connect(sim, e, mode1(*s_folder, {"--search-fault", "more"}));
    ASSERT_NE(s, nullptr);
    SearchGuard g(s);
    ASSERT_TRUE(loadDates(s, e));
    // The table is filled as records arrive and not sorted, so December, the month of records 1
    // and 2, comes first here, the other way round than in the 0x5AA5 and local cases.
    const auto table = months(s);
    ASSERT_EQ(table.size(), 2u);
    // Months in the order their first record came.
    EXPECT_EQ(table[0].days[19], 2);
    EXPECT_EQ(table[1].days[30], 1);
    ASSERT_TRUE(loadDay(s, e, 2026, 12, 19, 0, 1));
    EXPECT_EQ(dayMap(s, 1)[0].substr(0, 12), "r.........r.");
    EXPECT_EQ(e.count(QEL_EV_WORKER_END), 0);
}

} // namespace

namespace {

// Fixture for the day index functions called directly, without a session, a worker or a simulator.
// It uses the folder and the rebuilt index of the base class.
class SearchFinder : public Search {
protected:
    // Reads the ids in list order, which shows what the current filter lets through. The outputs
    // that are not wanted are passed as null, and 1 is the answer for a day that exists.
    static std::vector<int> dayIds(db6f *f)
    {
        std::vector<int> ids;
        const int n = db6f_num_day(f);
        for (int i = 0; i < n; ++i) {
            int id = -1;
            EXPECT_EQ(db6f_day_info(nullptr, nullptr, nullptr, nullptr, &id, i, f), 1);
            ids.push_back(id);
        }
        return ids;
    }
    // The mask hides cameras, the opposite sense of a session's show mask. The default folder is
    // evaluated at each call, so it is read only after the suite's set-up has filled the pointer.
    // The caller closes the handle.
    static db6f *finder(int recordMode, uint32_t hide = 0, const QString &folder = *s_folder)
    {
        return db6f_open(recordMode, (folder + "/data.db6").toUtf8().constData(), folder.toUtf8().constData(), hide);
    }
};

TEST_F(SearchFinder, DayListsByFilter)
{
    uint8_t flags[kDmdEventKinds] = {};
    // Clears the shared array and sets one range, both ends included, so no row inherits the codes
    // of the one before. The pointer it returns is to that same array, which the next call
    // overwrites.
    auto only = [&](int low, int high) {
        std::fill(std::begin(flags), std::end(flags), uint8_t(0));
        for (int k = low; k <= high; ++k)
            flags[k] = 1;
        return flags;
    };
    struct Row {
        const char *name;
        int low, high;
        uint32_t hide;
        std::vector<int> ids;
        // Each count is the number of kinds in the range. Codes 128 to 159 meet 128 and 129 on day
        // 2 and 143 to 159 on day 3, so 2 and 17. Codes 101 to 127 occur only on day 2, which
        // holds all 27, as day 1 ends at 100 and day 3 starts at 143.
        std::vector<int> counts;
    } rows[] = {
        {"every code", 0, 287, 0, {1, 2, 3}, {200, 100, 100}},
        {"class 4 alone: text events", 128, 159, 0, {2, 3}, {2, 17}},
        {"code 0 of a hidden camera 0", 0, 0, 1, {}, {}},
        {"code 101 and up to 127", 101, 127, 0, {2}, {27}},
    };
    for (const Row &r : rows) {
        db6f *f = finder(0, r.hide);
        ASSERT_NE(f, nullptr) << r.name;
        ASSERT_EQ(db6f_set_event_filter(only(r.low, r.high), f), 0) << r.name;
        EXPECT_EQ(dayIds(f), r.ids) << r.name;
        // The index i is a position in the filtered list and not a day id: with class 4 alone,
        // position 0 is day 2.
        for (size_t i = 0; i < r.counts.size(); ++i) {
            int count = -1;
            db6f_day_info(nullptr, nullptr, nullptr, &count, nullptr, int(i), f);
            EXPECT_EQ(count, r.counts[i]) << r.name << " " << i;
        }
        uint64_t rec[32], evt[32];
        // A finder is in either event mode or record mode, and each refuses the calls of the
        // other; the record mode case checks the reverse.
        EXPECT_EQ(db6f_hour_masks(0, f, rec, evt), -1) << r.name;  // event mode
        EXPECT_EQ(db6f_set_record_filter(f, 1), -1) << r.name;
        db6f_close(f);
    }
    // Events of a day through its slots: the texts of class 4 events.
    db6f *f = finder(0);
    ASSERT_EQ(db6f_set_event_filter(only(128, 159), f), 0);
    dmd6f_event out[kDb6fEventPage];
    // Position 1 of the filtered list is day 3, whose class 4 events are kinds 143 to 159, so 17
    // in all and 143 first.
    EXPECT_EQ(db6f_read_events(0, f, 1, out), 17);
    EXPECT_EQ(out[0].kind, 143);
    EXPECT_EQ(db6f_read_events(17, f, 1, out), 0);  // nothing past the end
    db6f_close(f);
}

TEST_F(SearchFinder, RecordModeMasksAndSlots)
{
    db6f *f = finder(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dayIds(f), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(db6f_num_month(f), 2);
    int y, m, days[32];
    ASSERT_EQ(db6f_get_month(f, 1, &y, &m, days), 1);
    EXPECT_EQ(y * 100 + m, 202612);
    EXPECT_EQ(days[19], 2);
    EXPECT_EQ(db6f_get_month(f, 2, &y, &m, days), 0);
    // Asking for the second record of the date gives its position in the day list, which is 1. A
    // third one does not exist.
    EXPECT_EQ(db6f_find_day(f, 2026, 12, 19, 1), 1);
    EXPECT_EQ(db6f_find_day(f, 2026, 12, 19, 2), -1);
    uint64_t rec[32], evt[32];
    ASSERT_EQ(db6f_hour_masks(0, f, rec, evt), 0);
    // The masks are indexed by camera, with one bit per unit of time: bit 0 is hour 0 here, and in
    // the calls that follow the bits are minutes of an hour and then seconds of a minute. Camera 0
    // has recordings without events, and camera 1 has the event mask.
    EXPECT_EQ(rec[0], 1u);
    EXPECT_EQ(evt[0], 0u);
    EXPECT_EQ(evt[1], 1u);
    ASSERT_EQ(db6f_minute_masks(f, 0, 0, rec, evt), 0);
    // Slots 0 and 1 begin at minutes 0 and 10, hence these two bits. Each holds the two seconds 5
    // and 6, which the second masks show next.
    EXPECT_EQ(rec[1], (1u << 0) | (1u << 10));
    ASSERT_EQ(db6f_second_masks(f, 0, 0, 10, rec, evt), 0);
    EXPECT_EQ(rec[0], (1u << 5) | (1u << 6));
    EXPECT_EQ(evt[1], (1u << 5) | (1u << 6));
    // The record filter lists days by their event masks and clears the
    // recording bits.
    ASSERT_EQ(db6f_set_record_filter(f, 1), 0);
    // The list is unchanged because camera 1 has events on each of the three days; just the masks
    // differ from now on.
    EXPECT_EQ(dayIds(f), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(db6f_hour_masks(0, f, rec, evt), 0);
    EXPECT_EQ(rec[0] | rec[1], 0u);
    EXPECT_EQ(evt[1], 1u);
    EXPECT_EQ(db6f_read_events(0, f, 0, nullptr), -1);
    uint8_t flags[kDmdEventKinds] = {};
    EXPECT_EQ(db6f_set_event_filter(flags, f), -1);
    db6f_close(f);
    // Camera 1 hidden: days by camera 0 alone, maps without camera 1; with
    // camera 0 hidden as well, no day is left.
    f = finder(1, ~1u);
    ASSERT_EQ(db6f_hour_masks(0, f, rec, evt), 0);
    // Hiding ~1u leaves camera 0 alone, so camera 1's bits must be gone although its day is still
    // listed.
    EXPECT_EQ(rec[1] | evt[1], 0u);
    db6f_close(f);
    f = finder(1, ~0u);
    EXPECT_EQ(db6f_num_day(f), 0);
    db6f_close(f);
}

TEST_F(SearchFinder, SlotFlagWithoutBitSixOpensNoFile)
{
    const QString folder = orvtest::makeTempDir("flags") + "/b";
    // Slot 1 of day 4 gets the flag 128, bit 7 alone, so bit 6 is clear. The files are the same
    // kind as for slot 0, which makes the flag the only reason for a different answer.
    gen({"folder", folder,
         R"({"days": [{"id": 4, "date": [2026, 9, 1], "slots": [0, 1]}], "flags": {"4/1": 128}, "masks": true})"});
    db6f *f = finder(1, 0, folder);
    ASSERT_NE(f, nullptr);
    uint64_t rec[32], evt[32];
    ASSERT_EQ(db6f_second_masks(f, 0, 0, 0, rec, evt), 0);
    EXPECT_EQ(rec[0], (1u << 5) | (1u << 6));
    // Minute 10 belongs to slot 1. The call succeeds with empty masks, so a slot that is passed
    // over is not an error.
    ASSERT_EQ(db6f_second_masks(f, 0, 0, 10, rec, evt), 0);
    EXPECT_EQ(rec[0] | rec[1] | evt[1], 0u);
    db6f_close(f);
    // Not a day index, and no file at all.
    const QString other = folder + "/00000004/000.dmd";
    EXPECT_EQ(db6f_open(1, (folder + "/00000004/none.db6").toUtf8().constData(), folder.toUtf8().constData(), 0),
              nullptr);
    // A day file under an index's name, to show that the contents are checked and not just the
    // extension.
    QFile::copy(other, folder + "/fake.db6");
    EXPECT_EQ(db6f_open(1, (folder + "/fake.db6").toUtf8().constData(), folder.toUtf8().constData(), 0), nullptr);
}

// Keeps one finder open while the index changes under it, to show that a day already read is read
// again and not answered from memory.
TEST_F(SearchFinder, DayRecordRewrittenInPlaceIsReadAnew)
{
    const QString folder = orvtest::makeTempDir("rewrite") + "/b";
    gen({"folder", folder, R"({"days": [{"id": 4, "date": [2026, 9, 1], "slots": [0, 1]}], "masks": true})"});
    db6f *f = finder(1, 0, folder);
    ASSERT_NE(f, nullptr);
    uint64_t rec[32], evt[32];
    ASSERT_EQ(db6f_minute_masks(f, 0, 0, rec, evt), 0);
    const uint64_t before = rec[0];
    ASSERT_NE(before, 0u);
    // Asked twice before the change, so the finder has had the chance to keep the day record when
    // the other writer comes in.
    ASSERT_EQ(db6f_minute_masks(f, 0, 0, rec, evt), 0);
    EXPECT_EQ(rec[0], before);
    // Another writer clears camera 0's first hour; the file keeps its size.
    const int fd = ::open((folder + "/data.db6").toUtf8().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    db6_header header{};
    ASSERT_NE(db6_read_header(fd, &header), 0u);
    db6_day day{};
    // Gives the record's offset in the file along with its contents; writing back to that offset
    // replaces it in place, so the file's size cannot tell the finder of the change.
    const int64_t at = db6_find_day(header, fd, 4, &day);
    ASSERT_GT(at, 0);
    day.rec[0][0] = 0;
    ASSERT_NE(db6_write_day(fd, uint32_t(at), day), 0u);
    // A later write than the one the finder saw, whatever the clock's grain.
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // Keeps the access time and moves the modification time five seconds ahead, so that it differs
    // even on a file system with coarse time stamps.
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
    ASSERT_EQ(futimens(fd, times), 0);
    ::close(fd);
    // The same handle as before, never reopened, must now give the cleared hour.
    ASSERT_EQ(db6f_minute_masks(f, 0, 0, rec, evt), 0);
    EXPECT_EQ(rec[0], 0u);
    db6f_close(f);
}

} // namespace

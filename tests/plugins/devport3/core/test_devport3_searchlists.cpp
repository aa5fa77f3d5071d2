// The search object's event, POS and video-analytics searches: the code
// tables and list formats on built result records, the searches over a real
// search session against the PWT DVR simulator, and the export-size
// exchange at the simulator's stream port in golden bytes and outcomes.
#include "pwt_peer.h"

#include <common/serialization.h>
#include <devport3/core/devport3exportsize.h>
#include <devport3/core/devport3searchlists.h>
#include <devport3/pwt/iopool.h>
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>

using namespace devport3;

namespace {

using pwt::U32;

// One event or analytics record: channel, code, then the broken-down time.
std::vector<uint8_t> CodeRecord(int32_t channel, int32_t code, const std::vector<int32_t> &tm)
{
    // The record starts zeroed, so whatever the caller doesn't fill reads as 0. Channel sits at
    // byte 0, code at byte 4 and the time integers from byte 8, so the six of kMarch5 take bytes 8
    // to 31. Values are copied in the host's own byte order.
    std::vector<uint8_t> r(CPwtSearchCmdManager::kEventRecord, 0);
    std::memcpy(r.data(), &channel, 4);
    std::memcpy(r.data() + 4, &code, 4);
    for (size_t i = 0; i < tm.size(); ++i)
        std::memcpy(r.data() + 8 + 4 * i, &tm[i], 4);
    return r;
}

// A POS record has the channel at byte 0, a fixed text field at bytes 4 to 259 and the time
// integers from byte 260. The text has no length stored beside it: a shorter one is ended by the
// zero fill, and one of 256 bytes runs right up to the time with no NUL.
std::vector<uint8_t> PosRecord(int32_t channel, const QByteArray &text, const std::vector<int32_t> &tm)
{
    std::vector<uint8_t> r(CPwtSearchCmdManager::kPosRecord, 0);
    std::memcpy(r.data(), &channel, 4);
    // The cut at 256 keeps a longer text from running into the time at byte 260.
    std::memcpy(r.data() + 4, text.constData(), size_t(std::min(text.size(), 256)));
    for (size_t i = 0; i < tm.size(); ++i)
        std::memcpy(r.data() + 260 + 4 * i, &tm[i], 4);
    return r;
}

// 2024-03-05 07:08:09: seconds, minutes, hours, day, month from 0, year from 1900.
const std::vector<int32_t> kMarch5{9, 8, 7, 5, 2, 124};

// Packs the records end to end as one byte block. The default count of ~0u stands for the number
// of records given; another value is stored as it is, so a case can claim 40 records while holding
// the bytes of one.
PwtSearchResults Results(const std::vector<std::vector<uint8_t>> &records, uint32_t count = ~0u)
{
    PwtSearchResults r;
    for (const auto &rec : records)
        r.records.insert(r.records.end(), rec.begin(), rec.end());
    r.count = count == ~0u ? uint32_t(records.size()) : count;
    return r;
}

} // namespace

// Both directions of the code conversion. Codes with no counterpart are dropped from a request, so
// the list that goes out can be shorter than the one that came in: seven event types here give
// five recorder codes.
TEST(SearchLists, CodeTables)
{
    // 5 and 7 are not event types of this recorder; a request of only those
    // searches with an empty set.
    EXPECT_EQ(devport3::ToRecorderEventTypes({0, 1, 2, 3, 4, 5, 7}), (QList<int>{6, 2, 3, 12, 13}));
    EXPECT_TRUE(devport3::ToRecorderEventTypes({5, 7}).isEmpty());
    EXPECT_EQ(devport3::ToRecorderVaTypes({5, 6, 7, 13, 14, -1}), (QList<int>{15, 16, 22}));

    // The recorder's result codes through the session's conversion, back to the host's.
    const struct {
        // One recorder code is read in two ways, as an event and as an analytics result. The event
        // side is not one to one, since 0 and 4 both give 0, and it passes 7, 8 and 99 through
        // unchanged; the analytics side gives -1 for 8 and 99.
        uint32_t recorder;
        int event, va;
    } codes[] = {
        {4, 0, 9}, {3, 1, 8}, {5, 2, 13}, {6, 3, 10}, {2, 4, 7},
        {0, 0, 6}, {1, 1, 11}, {7, 7, 12}, {8, 8, -1}, {99, 99, -1},
    };
    for (const auto &row : codes) {
        SCOPED_TRACE(row.recorder);
        EXPECT_EQ(devport3::HostEventType(row.recorder), row.event);
        EXPECT_EQ(devport3::HostVaType(row.recorder), row.va);
    }
}

// Event and analytics lists number channels from 1 and separate entries with commas, while the POS
// list keeps channels from 0 and uses CR LF. In the first analytics row the leading record is
// dropped, so the comma must depend on an entry already written and not on the record's index. The
// POS text "%1 50%" must come out untouched, which it would not if later values were filled in by
// QString::arg over a string that already holds it.
TEST(SearchLists, ListFormats)
{
    // Largest month, day, hour, minute and second of a year before 2000: month 11 must print as
    // 12, and year 99 as 1999, not as 99 or 2099.
    const std::vector<int32_t> later{59, 59, 23, 31, 11, 99};  // 1999-12-31 23:59:59
    const struct {
        const char *name;
        PwtSearchResults results;
        void (*append)(const PwtSearchResults &, QString *);
        QString want;
    } rows[] = {
        {"event", Results({CodeRecord(0, 3, kMarch5)}), &devport3::AppendEventList,
         QStringLiteral("1|1|2024-03-05|07:08:09")},
        {"two events", Results({CodeRecord(0, 3, kMarch5), CodeRecord(15, 99, later)}), &devport3::AppendEventList,
         QStringLiteral("1|1|2024-03-05|07:08:09,16|99|1999-12-31|23:59:59")},
        // an analytics code that converts to none leaves no entry and no comma
        {"analytics", Results({CodeRecord(8, 8, later), CodeRecord(0, 2, kMarch5), CodeRecord(1, 9, kMarch5),
                               CodeRecord(2, 5, later)}),
         &devport3::AppendVaList, QStringLiteral("1|7|2024-03-05|07:08:09,3|13|1999-12-31|23:59:59")},
        {"analytics none", Results({CodeRecord(0, 8, kMarch5)}), &devport3::AppendVaList, QString()},
        {"pos", Results({PosRecord(0, "ABC", kMarch5), PosRecord(3, "%1 50%", later)}), &devport3::AppendPosList,
         QStringLiteral("0;ABC;2024-03-05 07:08:09\r\n3;%1 50%;1999-12-31 23:59:59")},
        // a text without its NUL ends with its 256 bytes
        {"pos uncut", Results({PosRecord(1, QByteArray(256, 'x'), kMarch5)}), &devport3::AppendPosList,
         QStringLiteral("1;%1;2024-03-05 07:08:09").arg(QString(256, QLatin1Char('x')))},
        // a count past the records held reads only those held
        {"count past", Results({CodeRecord(0, 3, kMarch5)}, 40), &devport3::AppendEventList,
         QStringLiteral("1|1|2024-03-05|07:08:09")},
        {"pos count past", Results({PosRecord(0, "A", kMarch5)}, 2), &devport3::AppendPosList,
         QStringLiteral("0;A;2024-03-05 07:08:09")},
        {"nothing", Results({}), &devport3::AppendPosList, QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The list functions append. Starting from a non-empty string shows that earlier content
        // survives, and that an empty result adds neither text nor separator.
        QString text = QStringLiteral("kept:");
        row.append(row.results, &text);
        EXPECT_EQ(text, QStringLiteral("kept:") + row.want);
    }
}

namespace {

// Builds the request text shared by the event, analytics and POS searches: one UTC hour, channels
// 0 to 3. Both indexes count from 0 and the end is inclusive, so the default page holds up to 30
// results and 1 to 2 asks for two.
QString EventXml(const QList<int> &types, int startIndex = 0, int endIndex = 29)
{
    CPDISearchEventParam p;
    p.SetStartTime(QDateTime(QDate(2018, 8, 21), QTime(14, 0), Qt::UTC));
    p.SetEndTime(QDateTime(QDate(2018, 8, 21), QTime(15, 0), Qt::UTC));
    p.SetChannels({0, 1, 2, 3});
    p.SetEventTypes(types);
    p.SetStartIndex(startIndex);
    p.SetEndIndex(endIndex);
    p.SetFilter(QStringLiteral("Keyword=item,CaseSensitive=0,WholeWord=0"));
    return CXmlSerializer::ToText(p);
}

// Holds one search session per test together with the process-wide state it needs: the mask, the
// wait scale and the running I/O pool. Tests that need other simulator options start it themselves
// and repeat the connect and the wait.
class SearchSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        CPwtConnection::SetWaitScale(20);  // the 60 s search wait lasts 1.2 s
        // The pool has to run before a test calls Connect, because the session's traffic is served
        // there.
        StartIoServicePool();
    }
    void TearDown() override
    {
        // The session goes first, while the pool it used is still running. Stopping the pool
        // before this would leave the session to be torn down without it.
        ui.reset();
        StopIoServicePool();
        // The scale is static and outlives the fixture; 1000 is real time, so later tests in the
        // process don't inherit the short waits.
        CPwtConnection::SetWaitScale(1000);
    }
    // Starts the simulator with the same number of results for the three searches, then logs in.
    // Callers must assert the result, as false means either that the simulator did not start or
    // that the session was not ready within 10 s.
    bool Connect(pwttest::PwtSim &sim, const QString &devinfo, int results)
    {
        if (!sim.start({"--search", "--search-devinfo", devinfo, "--event-results", QString::number(results),
                        "--text-results", QString::number(results), "--va-results", QString::number(results)}))
            return false;
        ui->Connect(QStringLiteral("127.0.0.1"), sim.port(), "admin", "secret", 0);
        // Readiness is polled, because it is reached some time after Connect is called and a
        // search made earlier would be refused.
        return orvtest::waitUntil([&] { return ui->GetCmdManager()->IsReady(); }, 10000);
    }

    // Created with the fixture object, so before SetUp installs the mask and starts the pool.
    // Construction alone must therefore need neither.
    std::unique_ptr<CPwtSearchUIThread> ui = std::make_unique<CPwtSearchUIThread>();
};

} // namespace

TEST_F(SearchSession, NotConnectedNothingIsAskedOrAnswered)
{
    // The outputs start with values that no search would leave by chance, so a write on the
    // refused path shows up in the checks at the end.
    int count = 5;
    QString text = QStringLiteral("kept");
    int64_t size = 9;
    for (auto query : {&devport3::GetEventCount, &devport3::GetVAEventCount, &devport3::GetPosEventCount})
        EXPECT_FALSE(query(*ui, EventXml({1}), &count));
    for (auto list : {&devport3::GetEvents, &devport3::GetVAEvents, &devport3::GetPosEvents})
        EXPECT_FALSE(list(*ui, EventXml({1}), &text));
    EXPECT_FALSE(devport3::GetThumbnail(*ui, 0, QDateTime::currentDateTimeUtc(), 0, 0, 0));
    CPDIExportCalcSizeParam p;
    EXPECT_FALSE(devport3::RunExportDataSize(*ui->GetCmdManager(), CXmlSerializer::ToText(p), &size,
                                             [](int64_t *) { ADD_FAILURE() << "notified"; }));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(size, 9);
}

TEST_F(SearchSession, ListsOfTheRecordersResults)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Connect(sim, QStringLiteral("O2_INTERFACE=Y EVENT_SEARCH=Y POS_SEARCH=Y"), 3));

    // A start of -7 differs both from a real count and from the -1 that means the search is not
    // supported.
    int count = -7;
    ASSERT_TRUE(devport3::GetEventCount(*ui, EventXml({1, 5, 7}), &count));
    EXPECT_EQ(count, 3);
    QString text;
    ASSERT_TRUE(devport3::GetEvents(*ui, EventXml({1, 5, 7}), &text));
    // The simulator's three results carry recorder codes 2, 3 and 4, which convert to event types
    // 4, 1 and 0, on channels 0 to 2 and one minute apart.
    EXPECT_EQ(text, QStringLiteral("1|4|2018-08-21|14:00:00,2|1|2018-08-21|14:01:00,3|0|2018-08-21|14:02:00"));
    // the event types went out as the recorder's bits: 1 is its code 2, bit 2; 5 and 7 dropped
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=68 ")));
    // The first command 68 request belongs to GetEventCount above. If there were none, value(0)
    // would give an empty array, so the size is asserted before bytes are read at fixed offsets.
    const QByteArray request = sim.received(5, 68).value(0);
    ASSERT_GE(request.size(), 76);
    EXPECT_EQ(U32(reinterpret_cast<const uint8_t *>(request.constData()), 24), 0x04u);
    // Channels 0 to 3 go out as a bit mask: 1 + 2 + 4 + 8 = 0x0F.
    EXPECT_EQ(U32(reinterpret_cast<const uint8_t *>(request.constData()), 20), 0x0Fu);

    count = -7;
    ASSERT_TRUE(devport3::GetVAEventCount(*ui, EventXml({6, 7, 8}), &count));
    EXPECT_EQ(count, 3);
    text.clear();
    ASSERT_TRUE(devport3::GetVAEvents(*ui, EventXml({6, 7, 8}), &text));
    // the simulator's codes 2, 3, 4 are the analytics types 7, 8, 9
    EXPECT_EQ(text, QStringLiteral("1|7|2018-08-21|14:00:00,2|8|2018-08-21|14:01:00,3|9|2018-08-21|14:02:00"));

    count = -7;
    ASSERT_TRUE(devport3::GetPosEventCount(*ui, EventXml({}), &count));
    EXPECT_EQ(count, 3);
    // the first page answers the first list; a later page is asked for
    text = QStringLiteral("before\r\n");
    ASSERT_TRUE(devport3::GetPosEvents(*ui, EventXml({}), &text));
    EXPECT_EQ(text, QStringLiteral("before\r\n0;POS item 0;2018-08-21 14:00:00\r\n1;POS item 1;2018-08-21 14:01:00\r\n"
                                   "2;POS item 2;2018-08-21 14:02:00"));
    text.clear();
    // Item 1 comes first in the answer, so the page's start index is applied once and not a second
    // time to the page the recorder sent back.
    ASSERT_TRUE(devport3::GetPosEvents(*ui, EventXml({}, 1, 2), &text));
    EXPECT_EQ(text, QStringLiteral("1;POS item 1;2018-08-21 14:01:00\r\n2;POS item 2;2018-08-21 14:02:00"));

    // A thumbnail is asked for as it stands; the picture comes as a frame.
    ASSERT_TRUE(devport3::GetThumbnail(*ui, 2, QDateTime(QDate(2018, 8, 21), QTime(14, 1, 2), Qt::UTC), 5, 6, 7));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=93 ")));
    const QByteArray thumbnail = sim.received(5, 93).value(0);
    ASSERT_EQ(thumbnail.size(), 76);
    const auto *t = reinterpret_cast<const uint8_t *>(thumbnail.constData());
    EXPECT_EQ(U32(t, 16), 0xFFFFFFFFu);
    EXPECT_EQ(U32(t, 20), 2018u);
    EXPECT_EQ(U32(t, 40), 2u);
    // The three trailing arguments don't go out in call order: 5 is at byte 44 and the last one,
    // 7, follows directly at byte 48.
    EXPECT_EQ(U32(t, 44), 5u);
    EXPECT_EQ(U32(t, 48), 7u);
    EXPECT_EQ(U32(t, 52), 2u);

    // A text that does not parse asks nothing and leaves the outputs alone.
    count = -7;
    text = QStringLiteral("kept");
    EXPECT_FALSE(devport3::GetEventCount(*ui, QStringLiteral("<EventInfo"), &count));
    EXPECT_FALSE(devport3::GetPosEvents(*ui, QStringLiteral("<EventInfo"), &text));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(text, QStringLiteral("kept"));
}

// The two kinds of query report an unsupported search differently. A count succeeds and gives -1,
// which a caller must tell apart from 0 for no results; a list fails and leaves its text
// untouched.
TEST_F(SearchSession, WithoutTheSearchesCountsAreMinusOneAndListsRefused)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Connect(sim, QStringLiteral("O2_INTERFACE=Y EVENT_SEARCH=N"), 3));
    for (auto count : {&devport3::GetEventCount, &devport3::GetVAEventCount, &devport3::GetPosEventCount}) {
        int n = 5;
        EXPECT_TRUE(count(*ui, EventXml({1}), &n));
        EXPECT_EQ(n, -1);
    }
    for (auto list : {&devport3::GetEvents, &devport3::GetVAEvents, &devport3::GetPosEvents}) {
        QString text = QStringLiteral("kept");
        EXPECT_FALSE(list(*ui, EventXml({1}), &text));
        EXPECT_EQ(text, QStringLiteral("kept"));
    }
    // The session is connected and ready here, so the refusal is decided from the device
    // information alone, with no search request reaching the DVR.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=(68|73|101) ")), 0);
}

// Commands 68 and 73 are received but not answered, so the event count and the POS list both run
// into the search timeout. A timeout must look like a refusal to the caller: false, with the
// outputs unchanged.
TEST_F(SearchSession, AnUnansweredSearchLeavesTheOutputsAlone)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search", "--search-devinfo", "O2_INTERFACE=Y EVENT_SEARCH=Y POS_SEARCH=Y",
                           "--event-results", "3", "--ignore", "68", "--ignore", "73"}));
    ui->Connect(QStringLiteral("127.0.0.1"), sim.port(), "admin", "secret", 0);
    ASSERT_TRUE(orvtest::waitUntil([&] { return ui->GetCmdManager()->IsReady(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    int count = 5;
    EXPECT_FALSE(devport3::GetEventCount(*ui, EventXml({1}), &count));
    EXPECT_EQ(count, 5);
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(devport3::GetPosEvents(*ui, EventXml({}), &text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    // Two waits of 1.2 s take about 2.4 s, while one at full scale would already take 60 s.
    EXPECT_LT(timer.elapsed(), 8000);  // two 60 s waits on the test scale
}

namespace {

devport3::ExportSizeLogin Login(quint16 port)
{
    devport3::ExportSizeLogin login;
    login.address = QStringLiteral("127.0.0.1");
    login.port = port;
    login.user = "administrator";  // cut at 8 and at 16
    // Twenty characters for a field of 12 bytes, so "secret-passw" is what goes out, with no NUL
    // after it.
    login.password = "secret-password-long";
    // The top and bottom bytes differ from each other and from the zeros between, so the login
    // shows which two bytes of the code are sent and in what order.
    login.oemCode = 0xAB0000CDu;
    return login;
}

// Ten seconds on 15 January 2026. The month counts from 1 and the year is written in full, unlike
// the broken-down times of the search records. Mask 0x5 is channels 0 and 2.
devport3::ExportSizeRange Range(bool stream1, bool startDst, bool endDst)
{
    devport3::ExportSizeRange range;
    range.start = {2026, 1, 15, 10, 20, 30};
    range.end = {2026, 1, 15, 10, 20, 40};
    range.channelMask = 0x5;
    range.stream1 = stream1;
    range.useStartDst = startDst;
    range.useEndDst = endDst;
    return range;
}

// Expected content of a fixed-width text field: cut to the width or filled with NULs.
// "administrator" gives "administ" at width 8, without a terminator, and its 13 letters plus three
// NULs at width 16.
QByteArray Field(const char *text, int width)
{
    QByteArray f(text);
    f = f.left(width);
    return f + QByteArray(width - f.size(), '\0');
}

uint32_t At(const QByteArray &r, int off)
{
    return U32(reinterpret_cast<const uint8_t *>(r.constData()), size_t(off));
}

// The call count is kept apart from the size because a missing notification would otherwise look
// like a reported 0.
struct Reported {
    int calls = 0;
    int64_t size = 0;
};

// The exchange as the search object runs it, with what it notified.
Reported RunExchange(const devport3::ExportSizeLogin &login, const devport3::ExportSizeRange &range, int64_t *size)
{
    Reported r;
    // The callback writes to a local through a reference, which works because the notification
    // comes before CalcExportDataSize returns.
    devport3::CalcExportDataSize(login, range, size, [&](int64_t *s) {
        ++r.calls;
        r.size = *s;
    });
    return r;
}

class ExportSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mask is read once a process: the search sessions of this
        // program need the one the simulator speaks, whichever case is first.
        pwttest::InstallTestMask();
        CPwtConnection::SetWaitScale(100);  // 3 s replies wait 300 ms
    }
    void TearDown() override { CPwtConnection::SetWaitScale(1000); }
};

} // namespace

TEST_F(ExportSize, TheExchangeInGoldenBytes)
{
    // Each input shows at its own place. stream1 picks the login's session number, 100 with it and
    // 127 without. One overlapping section makes the request carry its id, 7, and none makes it
    // carry 0xFFFFFFFF. The start flag puts 99 at byte 72 and the end flag puts it at byte 68.
    const struct {
        const char *mode;
        bool stream1, startDst, endDst;
        int sections;
        uint32_t session, section, at72, at68;
    } rows[] = {
        {"good", false, true, false, 1, 127, 7, 99, 0},
        {"good", true, false, true, 0, 100, 0xFFFFFFFFu, 0, 99},
        // a configuration reply that just fills the 4 KiB buffer
        {"fullconfig", false, false, false, 1, 127, 7, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " " << row.session);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--size-exchange", row.mode, "--devinfo", "VER=3.1 EVENT_SEARCH=Y", "--overlap-count",
                               QString::number(row.sections), "--overlap-id", "7", "--size-high", "1",
                               "--size-low", "1000"}));
        int64_t size = 0;
        const Reported r = RunExchange(Login(sim.port()), Range(row.stream1, row.startDst, row.endDst), &size);
        EXPECT_EQ(r.calls, 1);
        // The reply's high part counts units of 2^30 and the low part is added: 1 × 1073741824 +
        // 1000 = 1073742824. A 64-bit result is needed, since a high part of 4 already passes 32
        // bits.
        EXPECT_EQ(r.size, 1073742824LL);
        EXPECT_EQ(size, 1073742824LL);
        // the client closes with a reset
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^SIZECLOSED conn=1 reset=1$")));

        const QByteArray login = sim.received(1, 1).value(0);
        ASSERT_EQ(login.size(), 76);
        EXPECT_EQ(login.left(8), QByteArray("\1\2\3\4\5\6\7\x08", 8));
        EXPECT_EQ(login.mid(16, 8), Field("administrator", 8));
        EXPECT_EQ(login.mid(24, 12), Field("secret-password-long", 12));
        EXPECT_EQ(At(login, 40), row.session);
        EXPECT_EQ(At(login, 44), 1u);
        EXPECT_EQ(login.mid(48, 16), Field("administrator", 16));
        // The length is given because the bytes contain NULs, at which a plain string constructor
        // would stop. OEM code 0xAB0000CD appears as 0xAB then 0xCD, at bytes 69 and 70.
        EXPECT_EQ(login.mid(64, 8), QByteArray("OEM\0\0\xAB\xCD\0", 8));
        EXPECT_EQ(login.mid(72), QByteArray(4, '\0'));

        const QByteArray config = sim.received(5, 72).value(0);
        ASSERT_EQ(config.size(), 76);
        EXPECT_EQ(At(config, 16), 2u);
        EXPECT_EQ(config.mid(20), QByteArray(56, '\0'));

        // The probe carries the start time packed in 32 bits. From the lowest bit up, year, month,
        // day, hour, minute and second take 6, 4, 5, 5, 6 and 6 bits. Seconds fill the top, so
        // from second 32 on the value needs an unsigned type.
        const QByteArray probe = sim.received(5, 48).value(0);
        ASSERT_EQ(probe.size(), 76);
        EXPECT_EQ(At(probe, 16), 0u);
        // 30 × 2^26 + 20 × 2^20 + 10 × 2^15 + 15 × 2^10 + 1 × 2^6 + (2026 − 16) mod 64
        EXPECT_EQ(At(probe, 24), 30u * (1u << 26) + 20u * (1u << 20) + 10u * (1u << 15) + 15u * (1u << 10) + 64u + 26u);

        // This request comes after the probe because it carries the section id from the probe's
        // reply.
        const QByteArray request = sim.received(5, 62).value(0);
        ASSERT_EQ(request.size(), 76);
        EXPECT_EQ(At(request, 16), row.section);
        EXPECT_EQ(At(request, 20), 0x5u);
        // Times are six single bytes here, not packed: year less 2000, month, day, hour, minute,
        // second. 0x1a is 26 and 0x1e is second 30; the end time, 12 bytes further on, differs in
        // its last byte, 0x28 for second 40.
        EXPECT_EQ(request.mid(24, 6), QByteArray("\x1a\x01\x0f\x0a\x14\x1e", 6));
        EXPECT_EQ(request.mid(36, 6), QByteArray("\x1a\x01\x0f\x0a\x14\x28", 6));
        EXPECT_EQ(At(request, 68), row.at68);
        EXPECT_EQ(At(request, 72), row.at72);
    }
}

// The output size becomes -1 in each of these cases, but the notification tells them apart: a
// refused login sends none, while a timeout, an unusable configuration reply or a failed
// connection sends one with -1.
TEST_F(ExportSize, FailuresGiveMinusOneAndARefusedLoginNothing)
{
    const struct {
        const char *mode;
        int calls;
        const char *lastRequest;  // the last request the DVR saw
    } rows[] = {
        {"refuse", 0, "kind=1 cmd=1"},
        {"silent", 1, "kind=1 cmd=1"},
        {"bigconfig", 1, "kind=5 cmd=72"},
        {"shortconfig", 1, "kind=5 cmd=72"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--size-exchange", row.mode}));
        int64_t size = 12345;
        QElapsedTimer timer;
        timer.start();
        const Reported r = RunExchange(Login(sim.port()), Range(false, false, false), &size);
        // The silent case waits 300 ms at this fixture's scale; an unscaled 3 s wait would break
        // the limit.
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(r.calls, row.calls);
        // With no notification r.size still holds its initial 0, so there is nothing to compare.
        if (row.calls) {
            EXPECT_EQ(r.size, -1);
        }
        EXPECT_EQ(size, -1);
        // Waiting for the close first means the log already holds the whole exchange when it is
        // searched below.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^SIZECLOSED conn=1 ")));
        EXPECT_TRUE(sim.log().contains(QByteArray("RX conn=1 ") + row.lastRequest + " len=76"));
        // A failure at the login or the configuration step ends the exchange before the probe is
        // sent.
        EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=48 ")), 0);
    }
    // nothing listens
    quint16 closedPort = 0;
    {
        // A simulator is started just to obtain a port number and then stopped, so the connection
        // attempt that follows finds no listener there.
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--size-exchange", "good"}));
        closedPort = sim.port();
        sim.stop();
    }
    int64_t size = 0;
    EXPECT_EQ(RunExchange(Login(closedPort), Range(false, false, false), &size).calls, 1);
    EXPECT_EQ(size, -1);
    devport3::ExportSizeLogin nowhere = Login(closedPort);
    nowhere.address.clear();
    // An empty address is reported through the callback as well: the -1 is read from what was
    // notified, which starts at 0.
    EXPECT_EQ(RunExchange(nowhere, Range(false, false, false), &size).size, -1);
}

TEST_F(ExportSize, ALoginUnansweredForThreeSeconds)
{
    // Overrides the fixture's scale to measure the real timeout; TearDown sets the same value
    // again. The lower bound sits 100 ms under 3 s to allow for timer granularity.
    CPwtConnection::SetWaitScale(1000);
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--size-exchange", "silent"}));
    int64_t size = 0;
    QElapsedTimer timer;
    timer.start();
    const Reported r = RunExchange(Login(sim.port()), Range(false, false, false), &size);
    EXPECT_GE(timer.elapsed(), 2900);
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.size, -1);
}

// The simulator serves the search session and the size exchange on one port, so the exchange must
// take address, port, user, password and OEM code from the live session. It opens a second
// connection, and closing that with a reset must leave the first one ready.
TEST_F(SearchSession, TheExportSizeGoesToTheSearchSessionsDvr)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search", "--size-exchange", "good", "--size-high", "1", "--size-low", "1000"}));
    ui->Connect(QStringLiteral("127.0.0.1"), sim.port(), "admin", "secret", 0xAB0000CDu);
    ASSERT_TRUE(orvtest::waitUntil([&] { return ui->GetCmdManager()->IsReady(); }, 10000));
    CPDIExportCalcSizeParam p;
    p.SetStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 20, 30), Qt::UTC));
    p.SetEndTime(QDateTime(QDate(2026, 1, 15), QTime(10, 20, 40), Qt::UTC));
    p.SetChannels({1});
    p.SetStream1(true);
    int64_t size = 0;
    std::vector<int64_t> notified;
    const auto notify = [&](int64_t *s) { notified.push_back(*s); };
    // The unreadable request runs first, against an empty list, so the single entry expected after
    // the valid request also proves that this one notified nothing.
    EXPECT_FALSE(devport3::RunExportDataSize(*ui->GetCmdManager(), QStringLiteral("<ExportCalcSize"), &size, notify));
    EXPECT_TRUE(notified.empty());
    ASSERT_TRUE(devport3::RunExportDataSize(*ui->GetCmdManager(), CXmlSerializer::ToText(p), &size, notify));
    EXPECT_EQ(notified, std::vector<int64_t>{1073742824LL});
    EXPECT_EQ(size, 1073742824LL);
    // its own connection, in the plain form, with the session's user and OEM code
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=2 form=plain session=100 field44=1 oem=171,205 user=admin ok$")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^SIZECLOSED conn=2 reset=1$")));
    // Channel 1 alone is bit 1, hence 0x2.
    EXPECT_EQ(At(sim.received(5, 62).value(0), 20), 0x2u);
    EXPECT_TRUE(ui->GetCmdManager()->IsReady());
}

TEST(ExportSizeRange, FromTheRequestText)
{
    CPDIExportCalcSizeParam p;
    p.SetStartTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC));
    p.SetEndTime(QDateTime(QDate(2024, 3, 5), QTime(7, 9, 0), Qt::UTC));
    // Channel numbers wrap at 32 bits: 0 gives 1, 3 gives 8 and 33 gives 2, together 0xB, so 33
    // can't be told from channel 1 in the mask.
    p.SetChannels({0, 3, 33, -2});
    // The end and stream flags are set and the start flag is left out, so a mix-up of the two
    // daylight flags would show.
    p.SetUseEndDst(true);
    p.SetStream1(true);
    devport3::ExportSizeRange range;
    ASSERT_TRUE(devport3::ReadExportSizeRange(CXmlSerializer::ToText(p), &range));
    EXPECT_EQ(range.channelMask, 0xBu);  // 33 is bit 1; a negative channel none
    EXPECT_EQ(range.start.hour, 7);
    EXPECT_EQ(range.start.second, 9);
    EXPECT_EQ(range.end.minute, 9);
    EXPECT_FALSE(range.useStartDst);
    EXPECT_TRUE(range.useEndDst);
    EXPECT_TRUE(range.stream1);
    EXPECT_FALSE(devport3::ReadExportSizeRange(QStringLiteral("<ExportCalcSize"), &range));
}

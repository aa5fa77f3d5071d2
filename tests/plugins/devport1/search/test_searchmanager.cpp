// The search manager against the camera simulator's recording CGI: maps
// from one keep-alive connection, a late reply kept from the next query,
// Basic only after the challenge, a refusing device, event searches whose
// waiters wait for their own request, under a non-UTC zone, and slow
// connections of the search and of the player.

#include "search_recorder.h"

#include <camera_peer.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace devport1;

using searchtest::Notice;
using searchtest::Recorder;

namespace {

const char kRecordings[] = "2024-03-10T10:15/2024-03-10T10:44,2024-03-10T11:30/2024-03-10T11:30,"
                           "2024-03-14T00:00/2024-03-16T23:59,2024-04-02T08:00/2024-04-02T08:00";
// Local clock readings of the device (the tests run in Europe/Berlin).
const char kEvents[] = "1|2024-03-10T10:00:00|5,4|2024-03-10T10:30:00|6,1|2024-03-10T11:00:01|7,"
                       "5|2024-03-10T10:10:00|8";

SearchTimings Fast()
{
    SearchTimings t;
    t.replyWaitMs = 700;
    t.keepAliveMs = 600000;
    t.idleSleepMs = 20;
    t.afterRequestMs = 5;
    t.waiterMs = 20000;
    return t;
}

QDateTime Utc(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

class SearchManager : public ::testing::Test {
protected:
    void Start(const QStringList &extra = {}, const QString &user = "admin", const QString &password = "admin")
    {
        QStringList args{"--recordings", kRecordings, "--events", kEvents};
        args += extra;
        ASSERT_TRUE(sim.start(args));
        manager = std::make_unique<CSearchManager>(&recorder, CSearchManager::kSearchMode, Fast());
        CPDISearchConnParam param;
        param.SetAddress("127.0.0.1");
        param.SetPort(sim.port());
        param.SetUser(user);
        param.SetPassword(password);
        ASSERT_TRUE(manager->Connect(param, false));
        // The worker's first look at the empty queue runs the keep-alive exchange.
        ASSERT_TRUE(sim.waitFor("method=gotolast"));
    }
    void TearDown() override
    {
        manager.reset();
        sim.stop();
    }

    camtest::CameraSim sim;
    Recorder recorder;
    std::unique_ptr<CSearchManager> manager;
};

std::vector<int> Ones(const std::vector<int> &cells)
{
    std::vector<int> at;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i])
            at.push_back(int(i));
    }
    return at;
}

std::vector<int> Range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(SearchManager, maps_come_from_one_keep_alive_connection)
{
    Start();
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kMinuteMap, Utc("2024-03-10T10:00:00"), 2));
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kHalfHourMap, Utc("2024-03-10T10:00:00"), 2));
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kHalfHourMap, Utc("2024-03-10T10:30:00"), 1));
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kDayMap, Utc("2024-03-15T00:00:00"), 20));
    ASSERT_TRUE(manager->QueueRecordRange());

    Notice minute, half1, half2, day, range;
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_MINUTE_MAP, &minute));
    std::vector<int> want = Range(15, 44);
    want.push_back(90);
    EXPECT_EQ(Ones(minute.cells), want);
    EXPECT_EQ(minute.start, Utc("2024-03-10T10:00:00").toSecsSinceEpoch());
    EXPECT_EQ(minute.count, 2);

    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_HALF_HOUR_MAP, &half1, 1));
    EXPECT_EQ(Ones(half1.cells), (std::vector<int>{0, 1, 3}));
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_HALF_HOUR_MAP, &half2, 2));
    EXPECT_EQ(Ones(half2.cells), (std::vector<int>{0})) << "10:30-10:59 is the first cell";

    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_DAY_MAP, &day));
    // The 15th is slot 14 of March, April starts at slot 0: April 2nd is cell 18.
    EXPECT_EQ(Ones(day.cells), (std::vector<int>{0, 1, 18}));
    EXPECT_EQ(day.count, 20);

    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_RECORD_RANGE, &range));
    EXPECT_EQ(range.times[1], Utc("2024-03-10T10:15:00"));
    EXPECT_EQ(range.times[2], Utc("2024-04-02T08:00:59"));
    EXPECT_TRUE(range.times[3].isNull() && range.times[4].isNull());

    ASSERT_TRUE(sim.waitFor("SEARCH conn=1 method=gotolast", 2));
    EXPECT_GT(sim.count("SEARCH conn=1 "), 10);
    EXPECT_EQ(sim.count("SEARCH conn=2 "), 0);
}

TEST_F(SearchManager, a_month_answered_for_another_month_reads_as_not_recorded)
{
    Start();
    ASSERT_TRUE(sim.control("/sim/search?month=2024-04"));
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kDayMap, Utc("2024-03-15T00:00:00"), 3));
    Notice day;
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_DAY_MAP, &day));
    EXPECT_TRUE(Ones(day.cells).empty());
}

TEST_F(SearchManager, a_late_reply_is_not_taken_for_the_next_querys_answer)
{
    Start();
    // The first-recording reply comes after its wait is over.
    ASSERT_TRUE(sim.control("/sim/search?delay=1.5"));
    ASSERT_TRUE(manager->QueueRecordRange());
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kMinuteMap, Utc("2024-03-10T10:00:00"), 1));
    Notice minute;
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_MINUTE_MAP, &minute));
    EXPECT_EQ(Ones(minute.cells), Range(15, 44));
    EXPECT_EQ(recorder.Count(PDI_NOTIFY_RECORD_RANGE), 0);
    EXPECT_TRUE(manager->IsConnected());
    EXPECT_TRUE(sim.waitFor("SEARCH conn=2 method=get_hour")) << "the hour query went on a new connection";
}

TEST_F(SearchManager, basic_goes_only_after_the_challenge_with_the_credentials_given)
{
    // An account with an empty password.
    Start({"--auth", "basic", "--password", ""}, "admin", "");
    ASSERT_TRUE(manager->QueueRecordMap(SearchRequest::kMinuteMap, Utc("2024-03-10T10:00:00"), 1));
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_MINUTE_MAP));
    ASSERT_TRUE(sim.waitFor("method=get_hour"));
    const QString log = QString::fromUtf8(sim.log());
    const QStringList searches = log.split('\n').filter("SEARCH ");
    ASSERT_GE(searches.size(), 4) << log.toStdString();
    EXPECT_TRUE(searches[0].contains("auth=none status=401")) << searches[0].toStdString();
    for (int i = 1; i < searches.size(); ++i)
        EXPECT_TRUE(searches[i].contains("auth=basic") && !searches[i].contains("401")) << searches[i].toStdString();
}

TEST_F(SearchManager, a_reply_status_other_than_200_ends_the_session)
{
    Start();
    ASSERT_TRUE(sim.control("/sim/search?status=404"));
    ASSERT_TRUE(manager->QueueRecordRange());
    EXPECT_TRUE(orvtest::waitUntil([&] { return !manager->IsConnected(); }, 10000));
    EXPECT_EQ(recorder.Count(PDI_NOTIFY_RECORD_RANGE), 0);
}

TEST_F(SearchManager, an_event_search_waits_for_its_own_request_and_compares_clock_readings)
{
    ASSERT_NE(QDateTime(QDate(2024, 3, 10), QTime(10, 0)).offsetFromUtc(), 0) << "needs a zone other than UTC";
    Start();
    // A clip size queued first finishes first: it must not end the event wait.
    manager->QueueClipSize(Utc("2024-03-10T10:00:00"), Utc("2024-03-10T10:00:10"), 0, 0);
    const QDateTime from = QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::LocalTime).toUTC();
    const QDateTime to = QDateTime(QDate(2024, 3, 10), QTime(11, 0), Qt::LocalTime).toUTC();
    // Codes 8 and 2 stand for device codes 1 and 4; 5 (code 3) is not asked for.
    EXPECT_EQ(manager->SearchEvents(from, to, {8, 2, 1, 4}), 2);
    EXPECT_EQ(manager->GetEventText(0, 9), "1|32|2024-03-10|10:00:00,1|256|2024-03-10|10:30:00");
    Notice clip;
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_CLIP_SIZE, &clip));
    EXPECT_EQ(clip.size, 10000);
    EXPECT_EQ(manager->SearchEvents(from, to, {1, 4}), 0) << "codes outside the table keep nothing";
}

TEST_F(SearchManager, clip_sizes_with_and_without_audio)
{
    Start();
    EXPECT_EQ(manager->RequestClipSize(Utc("2024-03-10T10:00:00"), Utc("2024-03-10T10:01:00"), 0, 1), 0);
    Notice clip;
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_CLIP_SIZE, &clip, 1));
    EXPECT_EQ(clip.size, 60007);
    ASSERT_TRUE(sim.control("/sim/search?clip=-1"));
    manager->RequestClipSize(Utc("2024-03-10T10:00:00"), Utc("2024-03-10T10:01:00"), 0, 0);
    ASSERT_TRUE(recorder.WaitFor(PDI_NOTIFY_CLIP_SIZE, &clip, 2));
    EXPECT_EQ(clip.size, 0);
}

// A device whose connections take a second to set up (the first handshake
// dropped, as on a slow or lossy network) is still reached within the
// time-out, by the search and by the player.
TEST_F(SearchManager, a_slow_search_connection_is_waited_for)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--accept-after", "300"}));
    ASSERT_TRUE(manager->QueueRecordRange());
    EXPECT_TRUE(recorder.WaitFor(PDI_NOTIFY_RECORD_RANGE));
}

TEST_F(SearchManager, a_slow_replay_connection_is_waited_for)
{
    ASSERT_TRUE(sim.start({"--recordings", kRecordings, "--rtsp-port", "0", "--accept-after", "300"}));
    const QRegularExpressionMatch m =
        QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
    ASSERT_TRUE(m.hasMatch());
    manager = std::make_unique<CSearchManager>(&recorder, CSearchManager::kSearchMode, Fast());
    PlaybackConnection connection;
    connection.address = "127.0.0.1";
    connection.port = quint16(m.captured(1).toUInt());
    connection.user = connection.password = "admin";
    ASSERT_TRUE(manager->OpenPlayback(connection));
    ASSERT_TRUE(recorder.WaitFor(5, nullptr, 1, 10000)) << "the player set up its session";
    EXPECT_TRUE(sim.waitFor("RTSP SETUP"));
}

namespace {

// A recording service of its own, so that the test decides when a
// connection is taken: a listener with a backlog of one whose pending queue
// two connections of ours fill drops a client's handshake until they go.
class HeldService {
public:
    HeldService()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listener, 1) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            m_port = ntohs(a.sin_port);
        m_address = a;
    }
    ~HeldService()
    {
        for (int fd : m_open)
            ::close(fd);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

    int Accept()
    {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return -1;
        return Keep(::accept(m_listener, nullptr, nullptr));
    }
    // The head of one request, or nothing after the time-out.
    static std::string ReadHead(int fd)
    {
        std::string head;
        char buffer[512];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1)
                return std::string();
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::string();
            head.append(buffer, std::size_t(n));
        }
        return head;
    }
    static bool Send(int fd, const std::string &text)
    {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    void Hold()
    {
        for (int i = 0; i < 2; ++i) {
            const int fd = Keep(::socket(AF_INET, SOCK_STREAM, 0));
            ::connect(fd, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address);
        }
    }
    void Release()
    {
        for (int i = 0; i < 2; ++i)
            Accept();
    }

private:
    int Keep(int fd)
    {
        if (fd >= 0)
            m_open.push_back(fd);
        return fd;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    sockaddr_in m_address{};
    std::vector<int> m_open;
};

} // namespace

// A device that closes its connection after the challenge: the session is
// still connected while the manager sets up the next connection, however
// long that takes; an export started meanwhile found it "not connected".
TEST(SearchManagerReconnect, the_session_stays_connected_while_a_closed_connection_is_replaced)
{
    HeldService service;
    ASSERT_NE(service.port(), 0);
    Recorder recorder;
    CSearchManager manager(&recorder, CSearchManager::kSearchMode, Fast());
    CPDISearchConnParam param;
    param.SetAddress("127.0.0.1");
    param.SetPort(service.port());
    param.SetUser("admin");
    param.SetPassword("admin");
    // Room for the handshake's second try, about a second later.
    param.SetAsyncWaitTime(3000);
    ASSERT_TRUE(manager.Connect(param, false));

    std::atomic<bool> held{false}, release{false};
    std::string first, second;
    std::thread peer([&] {
        const int a = service.Accept();
        first = HeldService::ReadHead(a);
        service.Hold();
        HeldService::Send(a, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n"
                             "Connection: close\r\nContent-Length: 0\r\n\r\n");
        ::shutdown(a, SHUT_RDWR);
        held = true;
        orvtest::waitUntil([&] { return release.load(); }, 10000);
        service.Release();
        const int b = service.Accept();
        second = HeldService::ReadHead(b);
        HeldService::Send(b, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nres=200");
    });
    ASSERT_TRUE(orvtest::waitUntil([&] { return held.load(); }, 10000));
    bool alwaysConnected = true;
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + 600;
    while (QDateTime::currentMSecsSinceEpoch() < until && alwaysConnected) {
        alwaysConnected = manager.IsConnected();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    release = true;
    peer.join();
    EXPECT_TRUE(alwaysConnected);
    EXPECT_EQ(first.find("Authorization"), std::string::npos) << first;
    EXPECT_NE(second.find("Authorization: Basic"), std::string::npos) << "the query again, on the new connection";
    EXPECT_TRUE(manager.IsConnected());
}

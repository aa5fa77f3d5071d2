// Devport1.pdi's recorded video as the host drives it through its search
// and export adapters: record maps and their limits, event search, playback
// commands with their replay headers and clip export, against the camera
// simulator's recording CGI and RTSP replay.

#include <devport1/search/searchmanager.h>
#include <pdi/pdirecordmaps.h>
#include <pdi/pdirecords.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdisearchadapter.h>

#include <camera_peer.h>
#include <search_recorder.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

using namespace devport1;

using searchtest::Notice;

namespace {

// Runs the Devport1 plug-in through the search and export adapters against a camera simulator that
// each test starts with the same two hours of recordings and three events. What the plug-in
// reports comes back through two handlers into a Host, which keeps notices, frame times and
// pictures for the tests to poll. The simulator's log shows the other side, namely which RTSP
// requests arrived. The order is fixed: start the simulator, load an adapter, attach the handlers,
// connect, open the stream, then send play commands.
const char kRecordings[] = "2024-03-10T10:00/2024-03-10T12:00";
// Commas separate the events, and each is a number, a time and another number. In the event search
// below number 1 comes back as bit 32 and number 4 as bit 256.
const char kEvents[] = "1|2024-03-10T10:00:00|5,4|2024-03-10T10:30:00|6,1|2024-03-10T11:00:01|7";

// Text without a zone is parsed as local time; setTimeSpec then relabels the same clock fields as
// UTC without converting them. "2024-03-10T10:20:00" therefore means 10:20 UTC, or 1710066000
// seconds, in whatever zone the test runs.
QDateTime Utc(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// What the plug-in hands the host's handlers.
struct Host {
    // The handlers are plain function pointers, so they are static and find their Host through the
    // user pointer given at registration.
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        static_cast<Host *>(user)->notices.Add(searchtest::Copy(msg));
    }
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *host = static_cast<Host *>(user);
        std::lock_guard<std::mutex> lock(host->mutex);
        // Only records of media type 1 that have a header are counted, so other media in the
        // stream does not disturb the frame counts.
        if (data->mediaType == 1 && data->mediaHeader) {
            host->frames.push_back(data->captureTime);
            _PDIDATAVIDEO video;
            PDIReadRecord(data->mediaHeader, &video);
            // Pictures keep milliseconds: 1710066000 s and 33 ms become 1710066000033. The list of
            // frame times holds whole seconds only, so neighbouring entries there are often equal.
            host->pictures.push_back({data->captureTime * 1000 + data->captureMs, video.display != 0});
        }
    }
    template <class Adapter>
    void Attach(Adapter &a)
    {
        // Called after Load and before Connect, so that no notice of the new connection is missed.
        // The plug-in keeps this Host's address, so the Host has to outlive the loaded adapter.
        a.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&OnNotify)), this);
        a.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&OnStream)), this);
    }
    std::vector<std::int64_t> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // Both lists are emptied under one lock, so they go on describing the same frames.
    void ClearFrames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
        pictures.clear();
    }
    struct Picture {
        std::int64_t ms;  // frame time, since 1970
        bool drawn;       // false: decoded only
    };
    std::vector<Picture> Pictures()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures;
    }
    bool WaitFrames(size_t n, int ms = 20000)
    {
        // Frames() takes the lock on each poll, so a caller must not hold it while waiting.
        return orvtest::waitUntil([&] { return Frames().size() >= n; }, ms);
    }

    searchtest::Recorder notices;
    std::mutex mutex;
    std::vector<std::int64_t> frames;
    std::vector<Picture> pictures;
};

class Recorded : public ::testing::Test {
protected:
    void StartSim(const QStringList &extra = {})
    {
        // Port 0 lets the system pick a free RTSP port. The simulator prints the one it got, and
        // the lines below read it from the log for the later Connect.
        QStringList args{"--recordings", kRecordings, "--events", kEvents, "--rtsp-port", "0"};
        args += extra;
        ASSERT_TRUE(sim.start(args));
        const QRegularExpressionMatch m =
            QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
        ASSERT_TRUE(m.hasMatch());
        rtspPort = m.captured(1).toInt();
    }
    void ConnectSearch()
    {
        ASSERT_TRUE(search.Load(orvtest::binDir(), "Devport1", "pdi"));
        host.Attach(search);
        ASSERT_TRUE(search.Connect("127.0.0.1", sim.port(), rtspPort, 0, "admin", "admin", "", 0, false, 5000));
    }
    // Opens playback and waits until the player's session is set up.
    void OpenPlayback()
    {
        ConnectSearch();
        ASSERT_TRUE(search.OpenStream(1, 0, Utc("2024-03-10T10:20:00")));
        // Waiting for both notices puts the session in place before a test sends its first
        // command. The test with the held SETUP answer leaves this helper out for that reason.
        ASSERT_TRUE(host.notices.WaitFor(1));
        ASSERT_TRUE(host.notices.WaitFor(5)) << "the player set up its session";
    }
    void TearDown() override
    {
        // The adapters go first, while the Host their handlers point to and the simulator they
        // talk to are both still there.
        search.Unload();
        exporter.Unload();
        sim.stop();
    }

    camtest::CameraSim sim;
    int rtspPort = 0;
    Host host;
    CPDISearchAdapter search;
    CPDIExportAdapter exporter;
};

} // namespace

TEST_F(Recorded, record_status_units_6_to_9_give_notifications_56_to_59_within_their_limits)
{
    StartSim();
    ConnectSearch();
    const QDateTime start = Utc("2024-03-10T10:00:00");
    EXPECT_TRUE(search.RequestRecordStatusAll());
    Notice range;
    ASSERT_TRUE(host.notices.WaitFor(PDI_NOTIFY_RECORD_RANGE, &range));
    EXPECT_EQ(range.times[1], Utc("2024-03-10T10:00:00"));
    // The recording ends at 12:00, and that last minute counts as recorded to its end, hence
    // 12:00:59.
    EXPECT_EQ(range.times[2], Utc("2024-03-10T12:00:59"));

    // Each pair of rows holds the largest range accepted and the first one refused. A cell counts
    // as recorded if the recording touches it, with both ends included: 10:00 to 12:00 gives 121
    // minutes, five half hours (10:00, 10:30, 11:00, 11:30, 12:00) and one day.
    struct Case {
        int unit, range;
        bool accepted;
        int code;
        int ones; // recorded cells of the map
    } cases[] = {
        {7, 24, true, PDI_NOTIFY_MINUTE_MAP, 121},    {7, 25, false, 0, 0},
        {8, 744, true, PDI_NOTIFY_HALF_HOUR_MAP, 5}, {8, 745, false, 0, 0},
        {9, 186, true, PDI_NOTIFY_DAY_MAP, 1},        {9, 187, false, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(search.RequestRecordStatus(c.unit, start, c.range), c.accepted) << c.unit << " " << c.range;
        if (!c.accepted)
            continue;
        Notice map;
        ASSERT_TRUE(host.notices.WaitFor(c.code, &map, 1, 60000)) << c.unit;
        // The count repeats the range asked for, not the number of cells: unit 7 reports 24 while
        // 121 of its cells are set.
        EXPECT_EQ(map.count, c.range);
        EXPECT_EQ(map.start, start.toSecsSinceEpoch());
        int ones = 0;
        for (int v : map.cells)
            ones += v;
        EXPECT_EQ(ones, c.ones) << c.unit;
    }
    // The refused ones sent nothing.
    EXPECT_EQ(host.notices.Count(PDI_NOTIFY_MINUTE_MAP), 1);
    EXPECT_EQ(host.notices.Count(PDI_NOTIFY_HALF_HOUR_MAP), 1);
    EXPECT_EQ(host.notices.Count(PDI_NOTIFY_DAY_MAP), 1);
}

TEST_F(Recorded, event_search_and_event_text_in_the_local_zone)
{
    // The search must pass clock fields through unchanged. In a zone equal to UTC a wrong
    // conversion would change nothing and the test would prove nothing.
    ASSERT_NE(QDateTime(QDate(2024, 3, 10), QTime(10, 0)).offsetFromUtc(), 0) << "needs a zone other than UTC";
    StartSim();
    ConnectSearch();
    // Labelled local, yet the events found are those between 9:00 and 11:00 on the device's own
    // clock.
    const QDateTime from = QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::LocalTime);
    const QDateTime to = QDateTime(QDate(2024, 3, 10), QTime(11, 0), Qt::LocalTime);
    int count = -1;
    // Bit 1024 is none of the device's events.
    ASSERT_TRUE(search.GetEventCount({0}, {32, 256, 1024}, 0, from, to, false, false, &count));
    EXPECT_EQ(count, 2) << "11:00:01 lies after the end";
    QString text;
    // With no event bits listed nothing is filtered by kind: the same two events come back as when
    // 32 and 256 were named.
    ASSERT_TRUE(search.GetEvents({0}, {}, 0, from, to, false, false, 0, 9, &text));
    EXPECT_EQ(text, "1|32|2024-03-10|10:00:00,1|256|2024-03-10|10:30:00");
}

TEST_F(Recorded, playback_commands_carry_the_replay_headers_and_deliver_frames)
{
    StartSim();
    OpenPlayback();
    // The adapter gets a local time whose fields are the device's: 10:20 here goes out as
    // 102000.000Z. Frame times are real seconds since 1970, so the value they are compared with is
    // built as UTC.
    const QDateTime seek(QDate(2024, 3, 10), QTime(10, 20, 0));
    const qint64 seekSecs = Utc("2024-03-10T10:20:00").toSecsSinceEpoch();

    // Seek and resume: normal play from the seek time, and frames go on
    // past the start second.
    search.Seek(seek, true);
    ASSERT_TRUE(sim.waitFor("PLAY range=20240310T102000.000Z- scale=1.0 frames=all rate=yes refresh=0 valid=1"));
    // The recording has thirty frames a second, so 45 frames reach a second and a half in, enough
    // for the check of the next second below.
    ASSERT_TRUE(host.WaitFrames(45));
    std::vector<std::int64_t> frames = host.Frames();
    EXPECT_GE(frames.front(), seekSecs);
    EXPECT_GE(frames.back(), seekSecs + 1) << "frames after the start second are delivered";

    struct Step {
        const char *name;
        std::function<void()> command;
        const char *play;  // the PLAY the device gets
        int direction;     // of the frame times
    } steps[] = {
        {"forward x2", [&] { search.PlayForward(2, false); }, "scale=2.0 frames=intra rate=yes", 1},
        {"backward x3", [&] { search.PlayBackward(3); }, "scale=-3.0 frames=intra rate=yes", -1},
        {"next step", [&] { search.StepForward(QDateTime(QDate(2024, 3, 10), QTime(11, 0, 0))); },
         "range=20240310T110000.000Z- scale=1.0 frames=all rate=yes", 1},
        {"previous step", [&] { search.StepBackward(QDateTime(QDate(2024, 3, 10), QTime(10, 40, 0))); },
         "range=20240310T104000.000Z- scale=-1.0 frames=intra rate=yes", -1},
    };
    for (const Step &s : steps) {
        s.command();
        // waitFor takes a regular expression, so the text is escaped; otherwise the dot in
        // "scale=2.0" would match any character.
        ASSERT_TRUE(sim.waitFor(QRegularExpression::escape(s.play))) << s.name;
        // Cleared only once the device has logged the new PLAY, so that nearly everything
        // collected afterwards belongs to the new run.
        host.ClearFrames();
        ASSERT_TRUE(host.WaitFrames(8)) << s.name;
        // Eight frames give at least four comparisons from index 3 on. Equal neighbours pass
        // because these times are whole seconds.
        frames = host.Frames();
        // A frame or two of the run before may still be on the way.
        for (size_t i = 3; i + 1 < frames.size(); ++i)
            EXPECT_TRUE(s.direction > 0 ? frames[i + 1] >= frames[i] : frames[i + 1] <= frames[i]) << s.name;
    }
    // The forward step started at 11:00 and moved on from there.
    EXPECT_GE(sim.count("PLAY range=20240310T110000"), 1);

    search.StopPlayback(seek, true);
    ASSERT_TRUE(sim.waitFor("RTSP PAUSE"));
    search.Seek(seek.addSecs(60), true);
    ASSERT_TRUE(sim.waitFor("PLAY range=20240310T102100.000Z- scale=1.0 frames=all rate=yes"));
    // The earlier run also put frames in the list, so it is emptied to make the count and the last
    // time speak for the resumed play.
    host.ClearFrames();
    ASSERT_TRUE(host.WaitFrames(45)) << "frames keep coming after a seek and resume";
    // The seek went to 10:21:00, 60 seconds on, so 61 means play moved past its first second.
    EXPECT_GE(host.Frames().back(), seekSecs + 61);
    search.CloseStreamAll(1);
    EXPECT_TRUE(host.notices.WaitFor(4));
}

// The program seeks and plays right after it opened the stream, while the
// player may still be setting up its session (here its SETUP answer is
// held): the play goes out once the session is set up instead of being lost.
TEST_F(Recorded, a_play_asked_while_the_session_is_set_up_goes_out_once_it_is)
{
    StartSim();
    ConnectSearch();
    // Has to be set before the stream is opened, or the SETUP answer could be gone already.
    ASSERT_TRUE(sim.control("/sim/rtsp?hold_setup=1"));
    ASSERT_TRUE(search.OpenStream(1, 0, Utc("2024-03-10T10:20:00")));
    // This line shows that the player is waiting inside its setup when the seek is made, which is
    // the case to be tested.
    ASSERT_TRUE(sim.waitFor("RTSP HOLD SETUP"));
    search.Seek(QDateTime(QDate(2024, 3, 10), QTime(10, 20, 0)), true);
    ASSERT_TRUE(sim.waitFor("PLAY range=20240310T102000.000Z- scale=1.0 frames=all rate=yes"));
    EXPECT_TRUE(host.notices.WaitFor(5)) << "the player set up its session";
    EXPECT_TRUE(host.WaitFrames(10));
}

// The recorder plays a step from the second of the picture shown: the host
// draws the first picture it is given, which must be the next one.
TEST_F(Recorded, a_forward_step_draws_the_picture_after_the_one_shown)
{
    StartSim();
    OpenPlayback();
    search.Seek(QDateTime(QDate(2024, 3, 10), QTime(10, 20, 0)), true);
    // Paused inside a second, at a picture drawn (not one on a tenth of a
    // second: their times are the nearest to a rounding edge).
    ASSERT_TRUE(host.WaitFrames(50));
    const std::vector<Host::Picture> seen = host.Pictures();
    // Searches from the newest picture back. At thirty a second the times run roughly .000, .033,
    // .067, .100, so about one in three falls on a tenth and is passed over.
    const auto last =
        std::find_if(seen.rbegin(), seen.rend(), [](const Host::Picture &p) { return p.ms % 100 != 0; });
    ASSERT_NE(last, seen.rend());
    const std::int64_t shown = last->ms;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(shown, Qt::UTC);
    // Carries the UTC date and clock under a local label, the form in which the adapter takes its
    // times; the PLAY expected below shows the same digits.
    const QDateTime at(utc.date(), utc.time());  // the host's fields
    search.StopPlayback(at, true);
    ASSERT_TRUE(sim.waitFor("RTSP PAUSE"));
    host.ClearFrames();
    search.StepForward(at);
    // The range names the whole second: for a picture shown at .433 the device is still asked to
    // play from .000.
    ASSERT_TRUE(sim.waitFor(QRegularExpression::escape(
        "PLAY range=" + utc.toString("yyyyMMddThhmmss") + ".000Z- scale=1.0 frames=all rate=yes")));
    // The step's run starts at the second (frames of the run before may
    // still come first); it passes the picture shown within a second.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            // A picture at or before the one shown proves the run went back to the start of the
            // second, and one over 100 ms later leaves room for the next picture to have been
            // drawn. The first test also ensures the list is not empty before back() is read.
            const std::vector<Host::Picture> p = host.Pictures();
            return std::any_of(p.begin(), p.end(), [&](const Host::Picture &x) { return x.ms <= shown; })
                   && p.back().ms > shown + 100;
        },
        20000));
    const std::vector<Host::Picture> pictures = host.Pictures();
    const auto start = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const Host::Picture &x) { return x.ms <= shown; });
    // Integer division cuts off the milliseconds: 1710066001433 becomes 1710066001000.
    EXPECT_EQ(start->ms, shown / 1000 * 1000);
    // The pictures from the start of the second up to the one shown have to arrive marked as
    // decoded only; a drawn one here would make the view jump back.
    for (auto p = start; p != pictures.end() && p->ms <= shown; ++p)
        EXPECT_FALSE(p->drawn) << p->ms - shown << " ms from the picture shown";
    const auto next = std::find_if(start, pictures.end(), [](const Host::Picture &x) { return x.drawn; });
    ASSERT_NE(next, pictures.end());
    EXPECT_GT(next->ms, shown);
    // Pictures are 33.3 ms apart, so in whole milliseconds the next is at most 34 away, while the
    // one after that would be about 67.
    EXPECT_LE(next->ms, shown + 34) << "one picture on, not more";
}

TEST_F(Recorded, garbage_in_the_media_stream_is_skipped_every_time)
{
    StartSim();
    OpenPlayback();
    search.Seek(QDateTime(QDate(2024, 3, 10), QTime(10, 20, 0)), true);
    ASSERT_TRUE(host.WaitFrames(5));
    // More resynchronisations than the parser ever needed to give up on.
    ASSERT_TRUE(sim.control("/sim/rtsp?garbage=10"));
    // Frames received before the garbage was asked for must not count towards the 40.
    host.ClearFrames();
    EXPECT_TRUE(host.WaitFrames(40));
}

TEST_F(Recorded, playback_answers_the_devices_challenge_only)
{
    struct Case {
        const char *auth;
        const char *answered; // what the second OPTIONS carries
    } cases[] = {{"basic", "auth=basic"}, {"digest", "auth=digest uri_ok=1"}};
    for (const Case &c : cases) {
        StartSim({"--rtsp-auth", c.auth});
        OpenPlayback();
        ASSERT_TRUE(sim.waitFor("RTSP SETUP"));
        const QStringList lines = QString::fromUtf8(sim.log()).split('\n').filter("RTSP ");
        QStringList requests = lines.filter(QRegularExpression("^RTSP (OPTIONS|DESCRIBE|SETUP) "));
        // Four is the shortest exchange: the refused OPTIONS, the OPTIONS repeated with a login,
        // DESCRIBE and SETUP.
        ASSERT_GE(requests.size(), 4) << c.auth;
        // The first request must carry no login and be refused, so the scheme used afterwards is
        // the one the device named.
        EXPECT_TRUE(requests[0].startsWith("RTSP OPTIONS") && requests[0].contains("auth=none")
                    && requests[0].contains("refused"))
            << requests[0].toStdString();
        // The comparison binds tighter than the "and", so it says that OPTIONS lines end with the
        // replay requirement and the other requests do not.
        for (int i = 1; i < requests.size(); ++i)
            EXPECT_TRUE(requests[i].contains(c.answered) && requests[i].endsWith("require=onvif-replay")
                        == requests[i].startsWith("RTSP OPTIONS") && requests[i].contains(" ok "))
                << requests[i].toStdString();
        // The digest of SETUP covers the media's own URL.
        EXPECT_TRUE(requests.filter("RTSP SETUP uri=").first().contains("/trackID=1")) << c.auth;
        // The next case starts again from nothing. With the old notices kept, the waits for 1 and
        // 5 in OpenPlayback would succeed at once.
        search.Unload();
        sim.stop();
        host.notices.Clear();
    }
}

TEST_F(Recorded, an_export_plays_its_range_once)
{
    StartSim();
    ASSERT_TRUE(exporter.Load(orvtest::binDir(), "Devport1", "pdi"));
    host.Attach(exporter);
    ASSERT_TRUE(exporter.Connect("127.0.0.1", sim.port(), rtspPort, "admin", "admin", "", 0, false, 5000));
    ASSERT_TRUE(host.notices.WaitFor(1)) << "export mode reports the connection";
    const QDateTime start = Utc("2024-03-10T10:20:00"), end = Utc("2024-03-10T10:20:10");
    // The call itself returns 0; the size follows in a notification.
    EXPECT_EQ(exporter.CalcDataSize({0}, start, end, false, false, 0, false), 0);
    Notice clip;
    ASSERT_TRUE(host.notices.WaitFor(PDI_NOTIFY_CLIP_SIZE, &clip));
    EXPECT_EQ(clip.size, 10007) << "ten seconds with audio";

    ASSERT_TRUE(exporter.OpenStream(1, 0, start));
    // The connection has already sent one notice with code 1, so this waits for a second.
    ASSERT_TRUE(host.notices.WaitFor(1, nullptr, 2));
    ASSERT_TRUE(exporter.Start(QString(), start, end, false, false, 0, QString(), false));
    // Counted without waiting, so the start notice must have been sent by the time Start returns.
    EXPECT_EQ(host.notices.Count(70), 1);
    EXPECT_FALSE(exporter.Start(QString(), start, end, false, false, 0, QString(), false)) << "already playing";
    // Unlike playback, the range has an end and the PLAY says rate=no.
    ASSERT_TRUE(sim.waitFor("PLAY range=20240310T102000.000Z-20240310T102010.000Z scale=1.0 frames=all rate=no"));
    ASSERT_TRUE(host.notices.WaitFor(71)) << "the device ends the range";
    const std::vector<std::int64_t> frames = host.Frames();
    // Thirty frames a second for ten seconds are 300, and the frame on the closing second makes
    // 301.
    ASSERT_EQ(frames.size(), 301u) << "every frame of the ten seconds, once";
    EXPECT_EQ(frames.front(), start.toSecsSinceEpoch());
    EXPECT_EQ(frames.back(), end.toSecsSinceEpoch());
    EXPECT_FALSE(exporter.IsStarted());
}

TEST_F(Recorded, a_dropped_replay_connection_stops_the_export)
{
    StartSim();
    ASSERT_TRUE(exporter.Load(orvtest::binDir(), "Devport1", "pdi"));
    host.Attach(exporter);
    ASSERT_TRUE(exporter.Connect("127.0.0.1", sim.port(), rtspPort, "admin", "admin", "", 0, false, 5000));
    ASSERT_TRUE(exporter.OpenStream(1, 0, Utc("2024-03-10T10:00:00")));
    // Two hours of recording are asked for, so that the export is still far from its end when the
    // connection is dropped.
    ASSERT_TRUE(exporter.Start(QString(), Utc("2024-03-10T10:00:00"), Utc("2024-03-10T12:00:00"), false, false, 0,
                               QString(), false));
    ASSERT_TRUE(host.WaitFrames(10));
    // No end has been reported so far, so the notice awaited below comes from the drop.
    EXPECT_EQ(host.notices.Count(71), 0);
    ASSERT_TRUE(sim.control("/sim/rtsp?drop=1"));
    EXPECT_TRUE(host.notices.WaitFor(71));
}


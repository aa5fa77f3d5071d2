// Devport3's search object: what it asks of the PWT DVR simulator as the
// host plays, steps, seeks and stops; the stream choice; the frames it hands
// the stream handlers; the record status it answers from the DVR's replies
// (on a clock seam for the hour unit's limit); the O2 record maps it hands
// on; and the overlapped sections around the end of daylight saving. The
// tests run under TZ=Europe/Berlin (tests/run-test.sh).
#include "pwt_peer.h"

#include <common/serialization.h>
#include <devport3/core/devport3search.h>
#include <devport3/core/liveframes.h>
#include <devport3/pwt/iopool.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

using namespace devport3;

namespace {

using pwt::U32;

// Reads through pwt::U32 the 32-bit word at byte off of a captured request. A request too short
// for the word gives 0xDEADBEEF, so a missing field or a missing request (an empty array) fails
// the comparison instead of being read past its end.
uint32_t At(const QByteArray &r, int off)
{
    return r.size() >= off + 4 ? U32(reinterpret_cast<const uint8_t *>(r.constData()), size_t(off)) : 0xDEADBEEF;
}

// The H.264 capture that the tests give the simulator with --video, so that a play has real frames
// to send.
QString H264()
{
    return orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
}

// Reads a stored reply body. The bytes go straight into HandleCommandReply, which lets a test feed
// a reply without a DVR.
QByteArray Fixture(const char *name)
{
    return orvtest::readFile(orvtest::sourceDir() + QStringLiteral("/tests/fixtures/devport3/record-replies/")
                             + QString::fromLatin1(name));
}

// The DVR's dates are wall clock times without a zone. Labelling them UTC keeps Qt from shifting
// them by the Berlin offset the tests run under, so 15:00 stays 15:00 on both sides of a
// comparison.
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// What the notify handlers got, payloads copied during the call.
struct Notes {
    // Registered with the Notes object as user pointer. The message code decides which type the
    // payload is cast to; a code without a case of its own is only recorded in codes. The lock is
    // held throughout, because the session may call from its own threads while the test reads.
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Notes *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
        switch (msg->code) {
        // In these tests 3 comes with an opened stream and 4 with a closed one; both carry the
        // same parameter struct.
        case 3:
        case 4: self->streams.push_back(*reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload)); break;
        case PDI_NOTIFY_RECORD_RANGE: self->ranges.push_back(*reinterpret_cast<const RecordRangeTimes *>(msg->payload)); break;
        case PDI_NOTIFY_MINUTE_MAP: self->minutes.push_back(*reinterpret_cast<const MinuteRecordMap *>(msg->payload)); break;
        case PDI_NOTIFY_HALF_HOUR_MAP: {
            const auto *m = reinterpret_cast<const HalfHourRecordMap *>(msg->payload);
            // The map is one flat array, kept flat here: the cells of channel c start at c times
            // the number of cells per channel.
            self->halfHours.emplace_back(m->cells, m->cells + HalfHourRecordMap::kCells);
            self->mapTimes.push_back({m->start, m->hours});
            break;
        }
        case PDI_NOTIFY_DAY_MAP: {
            const auto *m = reinterpret_cast<const DayRecordMap *>(msg->payload);
            self->days.emplace_back(m->cells, m->cells + DayRecordMap::kCells);
            // Half-hour and day maps share mapTimes, the second number being hours for one and
            // days for the other, so a test comparing it depends on the order in which the maps
            // arrive.
            self->mapTimes.push_back({m->start, m->days});
            break;
        }
        default: break;
        }
    }
    // Takes the mutex itself. The mutex is not recursive, so a test must not call this or
    // WaitCount while it holds notes.mutex.
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(codes.begin(), codes.end(), code));
    }
    // n is the total since the fixture was made, not the number still to come: to wait for one
    // more, pass the earlier count plus one.
    bool WaitCount(int code, int n, int ms = 10000)
    {
        return orvtest::waitUntil([&] { return Count(code) >= n; }, ms);
    }
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<_PDIMSGSTREAMPARAM> streams;
    std::vector<RecordRangeTimes> ranges;
    std::vector<MinuteRecordMap> minutes;
    std::vector<std::vector<int32_t>> halfHours;
    std::vector<std::vector<int32_t>> days;
    std::vector<std::pair<int64_t, int64_t>> mapTimes;
};

// One delivered stream record with its descriptor.
struct Got {
    // A plain copy of the struct: its data and mediaHeader pointers are not followed later. Tests
    // read the payload from bytes and the descriptor from video or audio.
    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    QByteArray bytes;
};

// Collects what the stream handler gets. The handler may run on a session thread, so got is
// touched only under the mutex.
struct Frames {
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Frames *>(user);
        Got g;
        g.data = *data;
        // Media type 2 is audio; types 1 (played video) and 32 (single picture) both bring a video
        // descriptor. Only the matching one of the two descriptors is filled, so check mediaType
        // before reading either.
        if (data->mediaType == 2)
            g.audio = *static_cast<const _PDIDATAAUDIO *>(data->mediaHeader);
        else
            g.video = *static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        // This constructor copies the bytes, which is needed because the frame is looked at after
        // the handler has returned.
        g.bytes = QByteArray(reinterpret_cast<const char *>(data->data), data->dataLength);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->got.push_back(g);
    }
    // Hands over the frames and leaves the list empty, so later calls of Video count from zero
    // again.
    std::vector<Got> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Got> out;
        out.swap(got);
        return out;
    }
    // Counts played video only. Single pictures have media type 32 and are left out, so a test
    // waiting for a picture has to look at got itself.
    int Video(int channel)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(got.begin(), got.end(), [&](const Got &g) {
            return g.data.mediaType == 1 && g.data.channel == channel;
        }));
    }
    std::mutex mutex;
    std::vector<Got> got;
};

// The debug lines written meanwhile.
class LogCapture {
public:
    // Qt's message handler is one plain function pointer for the whole process, without a user
    // pointer. That is why the state is static and why only one LogCapture may live at a time.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::Handler); }
    // Puts the earlier handler back, or messages of later tests would go on being collected
    // instead of printed.
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    QStringList Take()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        QStringList out;
        out.swap(s_lines);
        return out;
    }

private:
    static void Handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        // Messages can come from several threads, hence the lock. They are not passed on to the
        // previous handler.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.append(msg);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Builds the XML text that Connect takes, for a simulator listening on this machine at the given
// port.
QString ConnText(quint16 port)
{
    CPDISearchConnParam p;
    // "StreamPort" is the one the session uses.
    p.Set(QStringLiteral("127.0.0.1"), 1, port, QStringLiteral("admin"), QStringLiteral("secret"), false, QString(),
          QString(), 10000);
    return CXmlSerializer::ToText(p);
}

// Stream requests name a type and a channel counted from 0. Types 1 and 3 mark the channel for
// video and type 2 is audio alone; for CloseStream and CloseStreamAll the tests pass -1 as the
// type.
QString StreamText(int type, int channel)
{
    CPDISearchStreamParam p;
    p.Set(type, channel, 0, QStringLiteral("TCP"));
    return CXmlSerializer::ToText(p);
}

// One playback request with defaults for what a test does not care about. The tests fill it by
// position, so the order of the constructor's parameters matters.
struct Play {
    Play(int type = PDI_PLAYBACK_STOP, float speed = 1, const QDateTime &time = QDateTime(), bool useTime = true,
         bool isStop = false, bool resume = false, int overlapId = -1, int quality = 0)
        : type(type), speed(speed), time(time), useTime(useTime), isStop(isStop), resume(resume),
          overlapId(overlapId), quality(quality)
    {
    }
    int type;
    float speed;
    QDateTime time;
    // On a stop, true makes the search report code 5. False brings no such report, and a stop of a
    // forward play then sets the resume time to the time given.
    bool useTime;
    // Tells a seek that playback stands still: the search then asks for one picture at once. With
    // false it only remembers the time for the next play.
    bool isStop;
    // Makes a play continue a stopped one, with a resume command in place of a new play request.
    bool resume;
    int overlapId;
    // The stream choice that comes with the request; DoPlayback applies it before it picks the
    // command.
    int quality;
};

QString PlayText(const Play &play)
{
    CPDISearchPlaybackParam p;
    // Set takes the time before the speed, the other way round from Play's own order.
    p.Set(play.type, play.time, play.speed);
    p.SetUseTime(play.useTime);
    p.SetStop(play.isStop);
    p.SetResume(play.resume);
    p.SetOverlapID(play.overlapId);
    p.SetStreamQuality(play.quality);
    return CXmlSerializer::ToText(p);
}

// The units used here: 2 calendar, 3 hours of a day, 4 minutes of an hour, 6 recorded range, 7
// minute map, 8 half-hour map, 9 day map. With read set, the answer comes from the tables already
// received and the DVR is not asked. range counts hours for units 7 and 8 and days for unit 9.
QString StatusText(int unit, int channel, const QDateTime &at, int overlapId = -1, bool read = false, int range = 0)
{
    CPDISearchRecStatusParam p;
    p.Set(unit, channel);
    p.SetRequestTime(at);
    p.SetOverlapID(overlapId);
    p.SetRead(read);
    p.SetRange(range);
    return CXmlSerializer::ToText(p);
}

// The list of a record-status answer; empty when it does not parse.
QList<quint16> Status(CPDISearch &search, const QString &request)
{
    QString reply;
    // A refused request gives an empty list as well, so a test that must tell refusal from an
    // empty answer calls GetRecordStatus itself.
    if (!search.GetRecordStatus(request, &reply))
        return {};
    CPDISearchRecStatusParam out;
    if (!CXmlSerializer::FromText(reply, out))
        return {};
    return out.GetStatus();
}

// The indices of the entries of value v.
std::set<int> Where(const QList<quint16> &status, quint16 v = 1)
{
    // Indices count from 0: calendar entry 14 is the 15th of the month, while hour and minute
    // entries are the hour and minute themselves.
    std::set<int> at;
    for (int i = 0; i < status.size(); ++i) {
        if (status[i] == v)
            at.insert(i);
    }
    return at;
}

// The control commands the DVR received, in order.
std::vector<int> Commands(pwttest::PwtSim &sim)
{
    std::vector<int> out;
    // Kind 5 marks the control commands in the simulator's log. The multiline option lets the
    // anchor match at each line start, not just at the start of the log.
    const QRegularExpression re(QStringLiteral("^RX conn=\\d+ kind=5 cmd=(\\d+) "), QRegularExpression::MultilineOption);
    auto it = re.globalMatch(QString::fromUtf8(sim.log()));
    while (it.hasNext())
        out.push_back(it.next().captured(1).toInt());
    return out;
}

// The date bytes of a play or preview request as a UTC-labelled wall clock.
QDateTime RequestTime(const QByteArray &r)
{
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData()) + 24;
    // Six bytes from offset 24: year less 2000, month, day, hour, minute, second. So 18, 8, 21,
    // 15, 0, 3 is 2018-08-21 15:00:03. A request under 30 bytes gives an invalid time, which
    // equals no valid one.
    return r.size() >= 30 ? Utc(2000 + b[0], b[1], b[2], b[3], b[4], b[5]) : QDateTime();
}

// A settable clock in ms since 1970.
struct TestClock {
    // Atomic, so a test can move the time on while the search reads it from another thread. It
    // moves only when a test moves it, which makes the 30 s limit testable to the millisecond.
    std::atomic<qint64> now{Utc(2026, 5, 1).toMSecsSinceEpoch()};
};

// Gives each test a fresh search with both handlers registered, and a simulator that runs once
// Connected is called. A test that needs no DVR leaves Connected out and feeds the search
// directly.
class Devport3Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // Shortens the session's waits for the tests. The scale is static, so TearDown has to put
        // 1000 back or other tests in the process would run with it too.
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
        // The search asks the fixture's clock through this pointer, so it must not outlive the
        // fixture.
        search = std::make_unique<CPDISearch>([this] { return clock.now.load(); });
        search->RegisterNotifyHandler(&Notes::OnNotify, &notes);
        search->RegisterStreamHandler(&Frames::OnStream, &frames);
    }
    void TearDown() override
    {
        // The search goes first, while the pool it works on still runs. It must also be gone
        // before the members are destroyed: notes and frames are declared after it and so die
        // earlier, and the handlers hold pointers to both.
        search->Uninitialize();
        search.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
    // A failed ASSERT returns from this function only. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or the test would carry on without a connection.
    void Connected(const QStringList &args)
    {
        ASSERT_TRUE(sim.start(QStringList{"--search"} + args));
        ASSERT_TRUE(search->Connect(ConnText(sim.port())));
        ASSERT_TRUE(orvtest::waitUntil([&] { return search->IsConnected(); }, 15000));
        // what the login sent is in the log before the test counts
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=107 ")));
    }
    // Waits for the commands the DVR gets after the ones seen so far.
    std::vector<int> Next(size_t n, int ms = 10000)
    {
        // Waits for n new commands but returns all new ones, so a surplus command fails the
        // comparison too. With seen at 5 and n at 2 it waits for the 7th; if 8 are logged by then
        // it returns 3. With n at 0 it does not wait, and a late command turns up in the following
        // call.
        std::vector<int> got;
        orvtest::waitUntil([&] { return Commands(sim).size() >= seen + n; }, ms);
        const std::vector<int> all = Commands(sim);
        // The minimum keeps the iterator inside the list when the log holds fewer commands than
        // seen, as after a change of simulator.
        got.assign(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end());
        seen = all.size();
        return got;
    }
    // Drops what has been logged so far, without waiting, so the next call of Next starts behind
    // it.
    void Skip() { seen = Commands(sim).size(); }

    TestClock clock;
    pwttest::PwtSim sim;
    std::unique_ptr<CPDISearch> search;
    Notes notes;
    Frames frames;
    // How many logged commands the test has dealt with. It belongs to one simulator's log and has
    // to be set anew when the simulator is replaced.
    size_t seen = 0;
};

} // namespace

// --- playback ---------------------------------------------------------------

TEST_F(Devport3Search, PlaybackSequenceAgainstTheDvrsLog)
{
    ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", "O2_INTERFACE=Y SYNC_PLAYBACK=Y", "--video", H264(),
                                       "--play-kind", "2"}));
    LogCapture log;
    ASSERT_TRUE(search->OpenStream(StreamText(1, 0)));
    Skip();
    const QDateTime seek = Utc(2018, 8, 21, 15, 0, 3);
    const QDateTime stopAt = Utc(2018, 8, 21, 15, 20, 0);
    const QDateTime backAt = Utc(2018, 8, 21, 16, 0, 0);
    QDateTime lastFrame;  // the time of the last video frame of a whole play

    // Which time the play request must carry: that of the remembered seek, that of the last frame
    // delivered, or that named by a stop.
    enum class Start { None, Seek, LastFrame, StopAt };
    // Forward: the DVR plays the capture; Backward: it begins to, then plays
    // it from its end to its start. The step waits for every frame.
    enum class Plays { None, Forward, Backward };
    struct Step {
        const char *what;
        Play play;
        std::vector<int> sent;  // the commands, in order
        Start start;            // the time of the play request among them
        Plays plays;
        int stopNotes;          // code 5 notifications it brings
    };
    // Each step builds on the state the earlier ones left, so the rows cannot be reordered. The
    // seek is only stored; the first play sends 0 and then 14 with that time. Speeds other than 1
    // add 94 forward or 95 backward. The stop with useTime leaves the last frame as the resume
    // point, while the one without it sets stopAt. The same stop during a backward play does not:
    // backAt is never used, as the last row shows.
    const std::vector<Step> steps = {
        {"seek while playing: no request", {PDI_PLAYBACK_SEEK, 0, seek, true, false}, {}, Start::None, Plays::None, 0},
        {"play starts at the seek", {PDI_PLAYBACK_FORWARD_PLAY, 1}, {0, 14}, Start::Seek, Plays::Forward, 0},
        {"a stop naming its time reports once", {PDI_PLAYBACK_STOP, 0, stopAt, true}, {10}, Start::None, Plays::None, 1},
        {"the next play starts at the last frame", {PDI_PLAYBACK_FORWARD_PLAY, 4}, {14, 94}, Start::LastFrame, Plays::Forward, 0},
        {"a stop without a time while playing forward", {PDI_PLAYBACK_STOP, 0, stopAt, false}, {10}, Start::None, Plays::None, 0},
        {"play resumes at the stop's time", {PDI_PLAYBACK_FORWARD_PLAY, 1}, {14}, Start::StopAt, Plays::Forward, 0},
        {"backward from the last frame", {PDI_PLAYBACK_BACKWARD_PLAY, 2}, {14, 95}, Start::LastFrame, Plays::Backward, 0},
        {"a stop without a time while playing backward", {PDI_PLAYBACK_STOP, 0, backAt, false}, {10}, Start::None, Plays::None, 0},
        {"seek first: nothing", {PDI_PLAYBACK_SEEK_FIRST}, {}, Start::None, Plays::None, 0},
        {"seek last: nothing", {PDI_PLAYBACK_SEEK_LAST}, {}, Start::None, Plays::None, 0},
        {"next step", {PDI_PLAYBACK_NEXT_STEP}, {58}, Start::None, Plays::None, 0},
        {"previous step", {PDI_PLAYBACK_PREVIOUS_STEP}, {59}, Start::None, Plays::None, 0},
        {"backward kept the last frame", {PDI_PLAYBACK_FORWARD_PLAY, 1}, {14}, Start::LastFrame, Plays::Forward, 0},
    };
    const QString played = QStringLiteral("^PLAYED conn=\\d+ channel=0 frames=(\\d+)$");
    // The plain pattern cannot match these lines, since it wants a space right after PLAYED. The
    // two kinds can therefore be counted apart.
    const QString playedBack = QStringLiteral("^PLAYED-BACK conn=\\d+ channel=0 frames=(\\d+)$");
    // The frames of the last such line, once there are count of them.
    auto framesOf = [&](const QString &pattern, int count) {
        // -1 stands for a line that never came, which differs from a play that ended after 0
        // frames.
        if (!sim.waitFor(pattern, count))
            return -1;
        auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(QString::fromUtf8(sim.log()));
        int n = -1;
        // Goes through all matches and keeps the last number, that of the play just made.
        while (it.hasNext())
            n = it.next().captured(1).toInt();
        return n;
    };
    // Index of the next play request among all those received. It moves on only in steps that name
    // a start, so every step that sends 14 has to name one.
    int plays = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The counts are taken before the request goes out, as frames and log lines may come in
        // before DoPlayback has returned.
        const int stops = notes.Count(5);
        const int video = frames.Video(0);
        const int forwardLines = sim.count(played);
        const int backwardLines = sim.count(playedBack);
        search->DoPlayback(PlayText(step.play));
        ASSERT_EQ(Next(step.sent.size()), step.sent);
        if (step.start != Start::None) {
            const QDateTime want = step.start == Start::Seek ? seek : step.start == Start::StopAt ? stopAt : lastFrame;
            EXPECT_EQ(RequestTime(sim.received(5, 14).value(plays)), want);
            ++plays;
        }
        if (step.plays != Plays::None) {
            // A backward play also logs a forward line, for the frames sent before the direction
            // changed. That number may be 0, so only the line itself is required, while a forward
            // play must have sent more than 25 frames.
            int n = framesOf(played, forwardLines + 1);
            ASSERT_GT(n, step.plays == Plays::Forward ? 25 : -1);
            if (step.plays == Plays::Backward) {
                const int back = framesOf(playedBack, backwardLines + 1);
                ASSERT_GT(back, 25);
                // The handler gets the frames of both directions, so the wait below needs their
                // sum.
                n += back;
            }
            // The step may go on only when the last frame sent has also been delivered; otherwise
            // lastFrame would be too early and the start time checked in a later step would not
            // match.
            ASSERT_TRUE(orvtest::waitUntil([&] { return frames.Video(0) >= video + n; }, 15000));
            const std::vector<Got> got = frames.Take();
            ASSERT_FALSE(got.empty());
            const Got &last = got.back();
            // captureTime has whole seconds, and so has the date in a play request, so the two
            // compare exactly.
            lastFrame = QDateTime::fromSecsSinceEpoch(last.data.captureTime, Qt::UTC);
            EXPECT_EQ(search->GetResumeTime(), lastFrame);
            EXPECT_EQ(last.data.streamId, 2);
            // Follows from SYNC_PLAYBACK=Y in the device information this test gives the
            // simulator.
            EXPECT_EQ(last.data.syncPlayback, 1);
            EXPECT_EQ(last.video.codec, 3);
        }
        EXPECT_EQ(notes.Count(5) - stops, step.stopNotes);
    }
    EXPECT_EQ(search->GetResumeTime(), lastFrame);
    const QStringList lines = log.Take();
    // One line each for seek first and seek last, which send no command. The text has to match the
    // logged one letter for letter.
    EXPECT_EQ(lines.count(QStringLiteral("Not Supperted\n")), 2);
    // the speeds asked: 4 forward is 94 with 5, 2 backward 95 with 4
    EXPECT_EQ(At(sim.received(5, 94).value(0), 24), 5u);
    EXPECT_EQ(At(sim.received(5, 95).value(0), 24), 4u);
}

TEST_F(Devport3Search, StopAndResumeByTheRecordersPauseCapability)
{
    struct Row {
        const char *devinfo;
        int stop, resume;
    };
    // With the pause capability a stop sends 70 and a resume 71. Without it the search falls back
    // to 10 and 12.
    for (const Row &row : {Row{"O2_INTERFACE=Y ORVALITE_PLAY_PAUSE=Y", 70, 71}, Row{"O2_INTERFACE=Y", 10, 12}}) {
        SCOPED_TRACE(row.devinfo);
        // False in the first round. In the second the same search is connected to a new simulator
        // with other capabilities, and seen goes back to 0 because the new log begins empty.
        if (search->IsConnected()) {
            search->Disconnect();
            sim.stop();
            sim = pwttest::PwtSim();
            seen = 0;
        }
        ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", row.devinfo, "--video", H264(), "--play-kind", "2",
                                           "--play-fps", "200"}));
        ASSERT_TRUE(search->OpenStream(StreamText(1, 3)));
        Skip();
        // Gives the play its start time. The seek sends nothing, so Next below sees the two
        // commands of the play alone.
        search->DoPlayback(PlayText({PDI_PLAYBACK_SEEK, 0, Utc(2018, 8, 21, 15), true, false}));
        search->DoPlayback(PlayText({PDI_PLAYBACK_FORWARD_PLAY, 1}));
        EXPECT_EQ(Next(2), (std::vector<int>{0, 14}));
        const int stops = notes.Count(5);
        search->DoPlayback(PlayText({PDI_PLAYBACK_STOP, 0, QDateTime(), true}));
        EXPECT_EQ(Next(1), std::vector<int>{row.stop});
        ASSERT_TRUE(notes.WaitCount(5, stops + 1));
        search->DoPlayback(PlayText({PDI_PLAYBACK_FORWARD_PLAY, 1, QDateTime(), true, false, true}));
        EXPECT_EQ(Next(1), std::vector<int>{row.resume});
        // A resume reports nothing by itself; the count still stands at the one report of the
        // stop.
        EXPECT_EQ(notes.Count(5), stops + 1);
    }
}

TEST_F(Devport3Search, ASeekWhileStoppedAsksForOnePicture)
{
    ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", "O2_INTERFACE=Y", "--video", H264()}));
    ASSERT_TRUE(search->OpenStream(StreamText(1, 2)));
    Skip();
    const QDateTime at = Utc(2018, 8, 21, 15, 7, 9);
    // isStop is set and the overlap id is 7. The request must carry the id at byte 16 and the date
    // from byte 24.
    search->DoPlayback(PlayText({PDI_PLAYBACK_SEEK, 0, at, true, true, false, 7}));
    EXPECT_EQ(Next(1), std::vector<int>{69});
    EXPECT_EQ(RequestTime(sim.received(5, 69).value(0)), at);
    EXPECT_EQ(At(sim.received(5, 69).value(0), 16), 7u);
    // Looks at the list directly, because Frames::Video would not count a picture.
    ASSERT_TRUE(orvtest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(frames.mutex);
        return !frames.got.empty();
    }));
    const std::vector<Got> got = frames.Take();
    EXPECT_EQ(got[0].data.mediaType, 32);
    EXPECT_EQ(got[0].data.channel, 2);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(got[0].data.captureTime, Qt::UTC), at);
    // a picture is no play position
    EXPECT_FALSE(search->GetResumeTime().isValid());
    // The id named by the seek stays the current one, though no play has started.
    EXPECT_EQ(search->GetCurrentOverlapId(), 7);
}

// --- streams and the stream choice ---------------------------------------------

TEST_F(Devport3Search, StreamChoiceOnlyOnDualRecordingRecorders)
{
    for (bool dual : {true, false}) {
        SCOPED_TRACE(dual ? "dual recording" : "one recording");
        // The second round gets a new search as well as a new simulator, so the layout and type
        // left by the first do not carry over. Only the notify handler is registered again, as
        // this test looks at no frames. The Skip further down sets seen for the new log.
        if (search->IsConnected()) {
            search->Disconnect();
            sim.stop();
            sim = pwttest::PwtSim();
            search = std::make_unique<CPDISearch>();
            search->RegisterNotifyHandler(&Notes::OnNotify, &notes);
        }
        ASSERT_NO_FATAL_FAILURE(Connected(
            {"--search-devinfo", dual ? "O2_INTERFACE=Y DUAL_RECORDING=Y" : "O2_INTERFACE=Y DUAL_RECORDING=N"}));
        // Code 60 reports a change of stream. notes lives through both rounds, so each counts from
        // its own start.
        const int switched = notes.Count(60);
        search->SetStreamType(0);  // the first stream, as it was
        EXPECT_FALSE(search->IsSecondStream());
        EXPECT_EQ(notes.Count(60), switched);
        search->SetStreamType(2);  // layout 16: the second stream
        EXPECT_EQ(search->IsSecondStream(), dual);
        EXPECT_EQ(notes.Count(60) - switched, dual ? 1 : 0);
        // The same type again changes nothing and must not be reported a second time.
        search->SetStreamType(2);
        EXPECT_EQ(notes.Count(60) - switched, dual ? 1 : 0);
        search->SetViewLayout(4);
        EXPECT_FALSE(search->IsSecondStream());
        search->SetViewLayout(4);
        // Without dual recording the layout is not taken over and stays at 16.
        EXPECT_EQ(search->GetViewLayout(), dual ? 4 : 16);
        EXPECT_EQ(notes.Count(60) - switched, dual ? 2 : 0);
        // a type of its own picks the second stream whatever the layout
        search->SetStreamType(3);
        EXPECT_EQ(search->IsSecondStream(), dual);
        EXPECT_EQ(notes.Count(60) - switched, dual ? 3 : 0);
        // playback sets the choice from its quality, without notifying
        search->DoPlayback(PlayText({PDI_PLAYBACK_SEEK_FIRST, 0, QDateTime(), true, false, false, -1, 3}));
        // Quality 3 leaves the choice to the layout, unlike stream type 3 above: layout 4 gives
        // the first stream, layout 16 the second.
        EXPECT_EQ(search->IsSecondStream(), !dual);  // quality 3 with layout 4, or 16 without dual recording
        EXPECT_EQ(notes.Count(60) - switched, dual ? 3 : 0);
        // the choice picks the recording that plays
        ASSERT_TRUE(search->OpenStream(StreamText(1, 0)));
        Skip();
        for (int quality : {0, 1}) {
            search->DoPlayback(PlayText({PDI_PLAYBACK_FORWARD_PLAY, 1, QDateTime(), true, false, false, -1, quality}));
            search->DoPlayback(PlayText({PDI_PLAYBACK_SEEK, 0, Utc(2018, 8, 21, 15), true, true, false, -1, quality}));
        }
        // On a dual recorder the first recording plays with 83 and shows a picture with 85, the
        // second with 84 and 86. Otherwise 14 and 69 serve both qualities. The leading 0 comes
        // with the first play only.
        EXPECT_EQ(Next(5), dual ? (std::vector<int>{0, 83, 85, 84, 86}) : (std::vector<int>{0, 14, 69, 14, 69}));
    }
}

TEST_F(Devport3Search, StreamsMarkChannelsAndCloseThemWithNotifications)
{
    // No DVR: the mask is the session's; nothing is sent while not ready.
    EXPECT_FALSE(search->OpenStream(StreamText(0, 1)));
    // Text that does not parse is refused, and like type 0 above it leaves mask and notifications
    // as they were.
    EXPECT_FALSE(search->OpenStream(QStringLiteral("<StreamInfo")));
    // Accepted, but it marks no channel and reports nothing; the mask is about video.
    EXPECT_TRUE(search->OpenStream(StreamText(2, 1)));  // audio only
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0u);
    EXPECT_TRUE(search->OpenStream(StreamText(1, 0)));
    EXPECT_TRUE(search->OpenStream(StreamText(3, 5)));
    // Bits 0 and 5 for channels 0 and 5: 0x01 + 0x20.
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0x21u);
    EXPECT_TRUE(search->IsStreamOpened(StreamText(1, 5)));
    EXPECT_FALSE(search->IsStreamOpened(StreamText(2, 5)));
    // Channels wrap at 32: 33 becomes bit 1, and 0x21 turns into 0x23.
    EXPECT_EQ(search->SetChannelEnable(33), 1);
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0x23u);
    EXPECT_EQ(search->SetChannelDisable(1), 1);
    // A negative channel is answered with 1 like a valid one but changes no bit.
    EXPECT_EQ(search->SetChannelEnable(-1), 1);
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0x21u);
    search->CloseStream(StreamText(1, 0));  // not -1: nothing
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0x21u);
    search->CloseStreamAll(StreamText(-1, 0));
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0u);
    // Replaces the whole mask. 36 wraps to 4, the bit already set, and -2 is passed over, which
    // leaves 0x10.
    search->SetChannelChange({4, 36, -2});
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0x10u);
    search->CloseStream(StreamText(-1, 4));
    EXPECT_EQ(search->CmdManager()->GetChannelMask(), 0u);
    std::lock_guard<std::mutex> lock(notes.mutex);
    // Two opens, then closes for channels 0, 5 and 4. The calls that set the mask directly report
    // nothing.
    EXPECT_EQ(notes.codes, (std::vector<int>{3, 3, 4, 4, 4}));
    std::vector<std::pair<int, int>> params;
    for (const _PDIMSGSTREAMPARAM &p : notes.streams)
        params.push_back({p.channel, p.streamDataType});
    // A close carries -1 as its type, whatever the stream was opened with.
    EXPECT_EQ(params, (std::vector<std::pair<int, int>>{{0, 1}, {5, 3}, {0, -1}, {5, -1}, {4, -1}}));
}

// --- frames -------------------------------------------------------------------

namespace {

// Lays out a video frame as the session hands it over: payload length 6, channel 3, 640 by 360,
// and 123456 microseconds that must arrive as 123 ms. The date is split: year, month, day and hour
// from byte 44, minute and second at 60 and 61.
_PWTFRAMEDATA VideoFrame(uint32_t kind, uint8_t codec, uint32_t picture, uint32_t flags, const uint8_t *payload)
{
    _PWTFRAMEDATA f{};
    std::memcpy(f.header + 8, &kind, 4);
    uint8_t *v = f.video;
    const uint32_t fields[][2] = {{0, 6}, {4, picture}, {20, 3}, {24, 640}, {28, 360}, {32, flags}, {52, 123456}};
    for (const auto &fv : fields)
        std::memcpy(v + fv[0], &fv[1], 4);
    v[44] = 18, v[45] = 8, v[46] = 21, v[47] = 15, v[60] = 0, v[61] = 7, v[63] = codec;
    f.payload = payload;
    return f;
}

// The audio counterpart: length counts the four-byte audio header too, 1534863607 is 2018-08-21
// 15:00:07 UTC in seconds, and 45999 microseconds must be cut to 45 ms, not rounded to 46.
_PWTFRAMEDATA AudioFrame(uint32_t kind, uint32_t length, const uint8_t *payload)
{
    _PWTFRAMEDATA f{};
    std::memcpy(f.header + 8, &kind, 4);
    const uint32_t fields[][2] = {{0, length}, {4, 6}, {8, 1534863607}, {12, 45999}};
    for (const auto &fv : fields)
        std::memcpy(f.audio + fv[0], &fv[1], 4);
    f.payload = payload;
    return f;
}

} // namespace

TEST_F(Devport3Search, FramesAsTheStreamHandlersGetThem)
{
    // Each byte carries its own index, so the first byte delivered shows where the payload was
    // cut. It is static because the frames keep only a pointer to it.
    static const uint8_t payload[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const QDateTime frameTime = Utc(2018, 8, 21, 15, 0, 7);
    struct Row {
        const char *what;
        _PWTFRAMEDATA frame;
        bool delivered;
        // Picture types 0 and 1 become frame kinds 1 and 2, others 0. Flag bit 1 passes the flags'
        // high byte on: 0xAB02 gives 0xAB01. Without that bit, or for a single picture, the result
        // is 1. Flag bit 2 sets the second flag.
        int media, codec, frameKind, flags1, flags2;  // video: codec, kind, the flag bytes
        // Audio loses its four header bytes: a length of 8 delivers 4 bytes starting with 0xA4, a
        // length of 4 delivers an empty record, and 3 is dropped. A firstByte of -1 means there is
        // no byte to compare.
        int length, firstByte;
        // Only played video moves the resume time. Audio and single pictures leave it alone.
        bool movesResume;
        const char *info;  // a line it logs
    };
    const std::vector<Row> rows = {
        {"H.264 key frame, flag bit 2", VideoFrame(2, 0x40, 0, 0x0304, payload), true, 1, 3, 1, 1, 1, 6, 0xA0, true, nullptr},
        {"H.265 frame, flag bit 1", VideoFrame(2, 0x41, 1, 0xAB02, payload), true, 1, 4, 2, 0xAB01, 0, 6, 0xA0, true, nullptr},
        {"unknown codec", VideoFrame(2, 0x99, 0, 0, payload), true, 1, 0, 1, 1, 0, 6, 0xA0, true,
         "[CPDILive::OnIdisFrameLoaded] INFO - Unknown Decoder Type\n"},
        {"unknown frame type", VideoFrame(2, 0x40, 7, 0, payload), true, 1, 3, 0, 1, 0, 6, 0xA0, true,
         "[CPDILive::OnIdisFrameLoaded] INFO - Unknown Frame Type\n"},
        {"single picture", VideoFrame(19, 0x40, 0, 0xAB02, payload), true, 32, 3, 1, 1, 0, 6, 0xA0, false, nullptr},
        {"G.711 audio", AudioFrame(18, 8, payload), true, 2, 2, 0, 0, 0, 4, 0xA4, false, nullptr},
        {"audio of kind 3", AudioFrame(3, 8, payload), true, 2, 0, 0, 0, 0, 4, 0xA4, false, nullptr},
        {"audio of only its header", AudioFrame(3, 4, payload), true, 2, 0, 0, 0, 0, 0, -1, false, nullptr},
        {"audio shorter than its header", AudioFrame(18, 3, payload), false, 0, 0, 0, 0, 0, 0, 0, false, nullptr},
        {"other media", AudioFrame(16, 8, payload), false, 0, 0, 0, 0, 0, 0, 0, false, nullptr},
    };
    LogCapture log;
    for (bool sync : {false, true}) {
        search->SetSyncPlayback(sync);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.what) + (sync ? ", synchronised" : ""));
            const QDateTime before = Utc(2000, 1, 1);
            // Sets a resume time no frame carries, so that both moving it and leaving it can be
            // seen.
            search->DoPlayback(PlayText({PDI_PLAYBACK_STOP, 0, before, false}));  // resume time: before
            ASSERT_EQ(search->GetResumeTime(), before);
            // Throws away older lines, so the line found below comes from this frame.
            log.Take();
            _PWTFRAMEDATA frame = row.frame;
            // Calls the static callback directly, so the frame is delivered before it returns and
            // nothing has to be waited for. It is given the IPwtSearchOwner base, whose address
            // can differ from that of the whole object.
            CPDISearch::OnIdisFrameLoaded(&frame, static_cast<IPwtSearchOwner *>(search.get()));
            const std::vector<Got> got = frames.Take();
            ASSERT_EQ(got.size(), row.delivered ? 1u : 0u);
            EXPECT_EQ(search->GetResumeTime(), row.movesResume ? frameTime : before);
            if (row.info)
                EXPECT_TRUE(log.Take().contains(QString::fromLatin1(row.info)));
            if (!row.delivered)
                continue;
            const Got &g = got[0];
            EXPECT_EQ(g.data.streamId, 2);
            EXPECT_EQ(g.data.mediaType, row.media);
            EXPECT_EQ(g.data.channel, 6 - (row.media == 2 ? 0 : 3));
            EXPECT_EQ(g.data.dataLength, row.length);
            if (row.firstByte >= 0)
                EXPECT_EQ(uint8_t(g.bytes.at(0)), row.firstByte);
            if (row.media == 2) {
                EXPECT_EQ(g.audio.codec, row.codec);
                EXPECT_EQ(g.audio.channels, 6);
                EXPECT_EQ(g.audio.rate, 8000);
                EXPECT_EQ(g.audio.clockRate, 8000);
                EXPECT_EQ(g.data.captureTime, 1534863607);
                EXPECT_EQ(g.data.captureMs, 45);
                continue;
            }
            EXPECT_EQ(g.video.codec, row.codec);
            EXPECT_EQ(g.video.frameType, row.frameKind);
            // The cast compares the 16 bits as unsigned: 0xAB01 held in a signed field would be
            // negative.
            EXPECT_EQ(uint16_t(g.video.reserved1), row.flags1);
            EXPECT_EQ(g.video.reserved2, row.flags2);
            EXPECT_EQ(g.video.width, 640);
            EXPECT_EQ(g.video.height, 360);
            EXPECT_EQ(g.data.captureTime, frameTime.toSecsSinceEpoch());
            EXPECT_EQ(g.data.captureMs, 123);
            EXPECT_EQ(g.data.captureDst, 0);
            // The mark is for played video only; a single picture stays at 0 even with
            // synchronised playback on.
            EXPECT_EQ(g.data.syncPlayback, sync && row.media == 1 ? 1 : 0);
        }
    }
}

// --- record status --------------------------------------------------------------

TEST_F(Devport3Search, RecordStatusFromTheTablesOfTheReplies)
{
    struct Row {
        const char *what;
        // Replies are fed in this order. A short one after a full one shows that the missing part
        // is cleared rather than left over from before.
        std::vector<std::pair<int, const char *>> replies;
        int unit, channel, hour;
        size_t size;
        std::set<int> recorded;
    };
    // Channels 0 to 63 have table entries; others give a full list of zeros, not an error. Each
    // unit has its own list size: 31 days, 24 hours or 60 minutes. Channel 63, hour 23, minute 59
    // is the last entry of the minute table.
    const std::vector<Row> rows = {
        {"calendar: word d is day d", {{33, "calendar_33.bin"}}, 2, -1, 0, 31, {0, 14, 30}},
        {"a short calendar zeroes the rest", {{33, "calendar_33.bin"}, {33, "calendar_33_short.bin"}}, 2, -1, 0, 31, {0, 14}},
        {"day: channel 0", {{51, "day_51.bin"}}, 3, 0, 0, 24, {3, 4}},
        {"day: channel 63", {{51, "day_51.bin"}}, 3, 63, 0, 24, {23}},
        {"day: channel -1", {{51, "day_51.bin"}}, 3, -1, 0, 24, {}},
        {"day: channel 64", {{51, "day_51.bin"}}, 3, 64, 0, 24, {}},
        {"day: channel 1000", {{51, "day_51.bin"}}, 3, 1000, 0, 24, {}},
        {"a short day reply", {{51, "day_51.bin"}, {51, "day_51_short.bin"}}, 3, 63, 0, 24, {}},
        {"minutes of hour 2", {{53, "minute_53.bin"}}, 4, 0, 2, 60, {5, 59}},
        {"minutes of hour 1", {{53, "minute_53.bin"}}, 4, 0, 1, 60, {7}},
        {"the last byte", {{53, "minute_53.bin"}}, 4, 63, 23, 60, {59}},
        {"minutes: channel 64", {{53, "minute_53.bin"}}, 4, 64, 0, 60, {}},
        {"minutes: channel -1", {{53, "minute_53.bin"}}, 4, -1, 2, 60, {}},
        {"a short 24-hour reply", {{53, "minute_53.bin"}, {53, "minute_53_short.bin"}}, 4, 63, 23, 60, {}},
        {"before any reply", {}, 4, 0, 2, 60, {}},
        {"month: nothing", {{33, "calendar_33.bin"}}, 1, 0, 0, 0, {}},
        {"unit 5: the request echoed", {{33, "calendar_33.bin"}}, 5, 0, 0, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A search of its own for each row, so no table is filled by an earlier row.
        CPDISearch fresh;
        for (const auto &reply : row.replies) {
            QByteArray bytes = Fixture(reply.second);
            ASSERT_FALSE(bytes.isEmpty());
            fresh.HandleCommandReply(bytes.data(), size_t(bytes.size()), reply.first);
        }
        // The row's hour goes into the request time, where unit 4 takes it from. read is set
        // because there is no DVR to ask.
        const QString request = StatusText(row.unit, row.channel, Utc(2026, 10, 25, row.hour), -1, true);
        QString reply;
        ASSERT_TRUE(fresh.GetRecordStatus(request, &reply));
        if (row.unit == 5 || row.unit == 1)
            EXPECT_EQ(reply, request);
        CPDISearchRecStatusParam out;
        ASSERT_TRUE(CXmlSerializer::FromText(reply, out));
        EXPECT_EQ(size_t(out.GetStatus().size()), row.size);
        EXPECT_EQ(Where(out.GetStatus()), row.recorded);
        // Shows that entries are 0 or 1 and nothing else: for the calendar 28 zeros and 3 ones
        // make 31.
        EXPECT_EQ(Where(out.GetStatus(), 0).size() + row.recorded.size(), row.size);
    }
    // unit 0 and a text that is not XML leave the caller's text alone
    CPDISearch fresh;
    for (const QString &request : {StatusText(0, 0, Utc(2026, 1, 1)), QStringLiteral("<RecordStatus>")}) {
        QString kept = QStringLiteral("kept");
        EXPECT_FALSE(fresh.GetRecordStatus(request, &kept));
        EXPECT_EQ(kept, QStringLiteral("kept"));
    }
}

TEST_F(Devport3Search, RecordStatusRequestsAgainstTheDvr)
{
    // The marks are channel:hour for --day-hours and channel:hour:minute for --minute-marks, so
    // 0:2:59 is channel 0 at 02:59.
    ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", "O2_INTERFACE=Y DST_END=10_25_03", "--calendar-days",
                                       "1,15,31", "--day-hours", "0:3,0:4", "--minute-marks", "0:2:5,0:2:59,0:1:7"}));
    Skip();
    const QDateTime day = Utc(2026, 10, 25, 2);
    // before any hour request: zeros, and nothing asked
    EXPECT_EQ(Status(*search, StatusText(4, 0, day)), QList<quint16>() << QVector<quint16>(60, 0).toList());
    // the calendar: asked once, then read from its table; the session
    // reports each calendar and 24-hour reply with code 55
    Status(*search, StatusText(2, 0, day));
    EXPECT_EQ(Next(1), std::vector<int>{33});
    ASSERT_TRUE(notes.WaitCount(55, 1));
    EXPECT_EQ(Where(Status(*search, StatusText(2, 0, day, -1, true))), (std::set<int>{0, 14, 30}));

    // the hour unit asks once per 30 s and overlap id
    clock.now += 1000;
    Status(*search, StatusText(3, 0, day, 4));
    // One hour request fetches two tables, the hours with 51 and the minutes with 53. Only the
    // second reply is reported, so the count of code 55 rises by one.
    EXPECT_EQ(Next(2), (std::vector<int>{51, 53}));
    ASSERT_TRUE(notes.WaitCount(55, 2));
    // Exactly the interval is still too soon. The two calls that follow must answer from the
    // table, and a command sent by them would show up in the next Next.
    clock.now += CPDISearch::kHourRequestIntervalMs;  // not more than 30 s
    EXPECT_EQ(Where(Status(*search, StatusText(3, 0, day, 4))), (std::set<int>{3, 4}));
    EXPECT_EQ(Where(Status(*search, StatusText(3, -1, day, 4))), std::set<int>{});
    Status(*search, StatusText(3, 0, day, 5));  // another section at once
    EXPECT_EQ(Next(2), (std::vector<int>{51, 53}));
    ASSERT_TRUE(notes.WaitCount(55, 3));
    // One millisecond past the interval the same section may be asked for again.
    clock.now += CPDISearch::kHourRequestIntervalMs + 1;
    Status(*search, StatusText(3, 0, day, 5));
    EXPECT_EQ(Next(2), (std::vector<int>{51, 53}));
    ASSERT_TRUE(notes.WaitCount(55, 4));

    // the hour that the end of daylight saving repeats is marked
    const QList<quint16> repeated = Status(*search, StatusText(4, 0, day));
    // In the repeated hour recorded minutes carry the mark in place of 1. DST_END is 03:00 on 25
    // October, so this is hour 2 of that day alone: hour 1 and the day before keep plain ones.
    EXPECT_EQ(Where(repeated, CPDISearch::kRepeatedHourMark), (std::set<int>{5, 59}));
    EXPECT_EQ(Where(Status(*search, StatusText(4, 0, Utc(2026, 10, 25, 1)))), std::set<int>{7});
    EXPECT_EQ(Where(Status(*search, StatusText(4, 0, Utc(2026, 10, 24, 2)))), (std::set<int>{5, 59}));

    // the day unit lifts the hour unit's limit
    Status(*search, StatusText(2, 0, day));
    // Same section and same clock as the last hour request. It is sent only because the calendar
    // request just before has lifted the limit.
    Status(*search, StatusText(3, 0, day, 5));
    EXPECT_EQ(Next(3), (std::vector<int>{33, 51, 53}));
    // a read from the table asks nothing: the next request is the only one
    Status(*search, StatusText(2, 0, day, -1, true));
    Status(*search, StatusText(6, 0, day));
    EXPECT_EQ(Next(1), std::vector<int>{89});
}

// --- the O2 record maps ------------------------------------------------------

TEST_F(Devport3Search, RecordMapsAndTheRecordedRangeReachTheHost)
{
    // DST_END names a month, day and hour but no year, so the dates follow the current one.
    const int year = QDate::currentDate().year();
    const QDateTime dstEnd = Utc(year, 10, 25, 3);
    const QDateTime rangeStart = Utc(year, 3, 1);
    const QDateTime rangeEnd = Utc(year, 10, 1, 12);
    // --map-word is command:channel:word:value. For command 90 words 0 to 1439 are the day's
    // minutes and the next 1440 the overlap minutes, so 90:1:1500:7 puts 7 in overlap minute 60 of
    // channel 1.
    ASSERT_NO_FATAL_FAILURE(Connected(
        {"--search-devinfo", "O2_INTERFACE=Y DST_END=10_25_03", "--rec-range",
         QStringLiteral("%1,%2").arg(rangeStart.toSecsSinceEpoch()).arg(rangeEnd.toSecsSinceEpoch()),
         "--map-word", "90:0:5:1", "--map-word", "90:1:1500:7", "--map-word", "90:31:1439:1",
         "--map-word", "91:31:1487:3", "--map-word", "92:2:185:4"}));
    ASSERT_TRUE(search->IsDstOverlap());
    const QDateTime t = Utc(year, 10, 25);

    // minutes of the day with the repeated hour 02:00 to 03:00
    Status(*search, StatusText(7, 0, t, -1, false, 24));
    ASSERT_TRUE(notes.WaitCount(57, 1));
    {
        std::lock_guard<std::mutex> lock(notes.mutex);
        const MinuteRecordMap &map = notes.minutes.at(0);
        EXPECT_EQ(map.start, t.toSecsSinceEpoch());
        EXPECT_EQ(map.hours, 24);
        ASSERT_EQ(map.entries.size(), 32u);
        for (int c = 0; c < 32; ++c) {
            ASSERT_EQ(map.entries[c].minutes.size(), 1440u);
            ASSERT_EQ(map.entries[c].second.size(), 1440u);
            for (int m = 0; m < 1440; ++m) {
                // The search itself fills minutes 120 to 179 of every channel with 1. The 7
                // received at minute 60 of channel 1 lies outside that hour and is kept; all else
                // is 0.
                const int want = (m >= 120 && m < 180) || (c == 1 && m == 60) ? (c == 1 && m == 60 ? 7 : 1) : 0;
                ASSERT_EQ(map.entries[c].second[m], want) << c << " " << m;
            }
        }
        EXPECT_EQ(map.entries[0].minutes[5], 1);
        EXPECT_EQ(map.entries[31].minutes[1439], 1);
        EXPECT_EQ(map.entries[0].minutes[6], 0);
    }

    // the recorded range ends before the clock goes back: no repeated hour
    Status(*search, StatusText(6, 0, t));
    ASSERT_TRUE(notes.WaitCount(56, 1));
    {
        std::lock_guard<std::mutex> lock(notes.mutex);
        const RecordRangeTimes &r = notes.ranges.at(0);
        EXPECT_EQ(r.first, rangeStart);
        EXPECT_EQ(r.last, rangeEnd);
        // The two extra times bound the repeated hour: 02:00 and 03:00 on the day of the change.
        EXPECT_EQ(r.unused[0], dstEnd.addSecs(-3600));
        EXPECT_EQ(r.unused[1], dstEnd);
        const QDateTime now = QDateTime::currentDateTime();
        // now is the local wall clock labelled UTC, so the local time gets the same label before
        // the two are compared. A minute is allowed for the time between.
        EXPECT_LE(std::abs(r.now.secsTo(QDateTime(now.date(), now.time(), Qt::UTC))), 60);
        EXPECT_EQ(r.now.timeSpec(), Qt::UTC);
    }
    // The range ends on 1 October, before the change, and its reply has cleared the flag that the
    // login set.
    EXPECT_FALSE(search->IsDstOverlap());
    Status(*search, StatusText(7, 0, t, -1, false, 24));
    ASSERT_TRUE(notes.WaitCount(57, 2));
    {
        std::lock_guard<std::mutex> lock(notes.mutex);
        // With the flag cleared even the 7 received for channel 1 is gone: all 1440 overlap
        // minutes are 0.
        for (const MinuteRecordEntry &e : notes.minutes.at(1).entries)
            EXPECT_EQ(std::count(e.second.begin(), e.second.end(), 0), 1440);
    }

    // half hours and days: every channel's values from c * count
    Status(*search, StatusText(8, 0, Utc(year, 10, 1), -1, false, 744));
    Status(*search, StatusText(9, 0, Utc(year, 5, 1), -1, false, 186));
    ASSERT_TRUE(notes.WaitCount(58, 1));
    ASSERT_TRUE(notes.WaitCount(59, 1));
    std::lock_guard<std::mutex> lock(notes.mutex);
    const std::vector<int32_t> &half = notes.halfHours.at(0);
    // The last half hour of channel 31, and so the last cell of the whole map.
    EXPECT_EQ(half[31 * 1488 + 1487], 3);
    EXPECT_EQ(std::count(half.begin(), half.end(), 0), HalfHourRecordMap::kCells - 1);
    const std::vector<int32_t> &days = notes.days.at(0);
    EXPECT_EQ(days[2 * 186 + 185], 4);
    EXPECT_EQ(std::count(days.begin(), days.end(), 0), DayRecordMap::kCells - 1);
    // The half-hour map was asked for first and has to arrive first.
    EXPECT_EQ(notes.mapTimes, (std::vector<std::pair<int64_t, int64_t>>{{Utc(year, 10, 1).toSecsSinceEpoch(), 744},
                                                                        {Utc(year, 5, 1).toSecsSinceEpoch(), 186}}));
}

TEST_F(Devport3Search, RepeatedHourMinutesStayInsideTheDay)
{
    // The repeated hour of this test runs from 02:00 to 03:00; the rows place the reply's start
    // around it.
    const int64_t dstStart = Utc(2026, 10, 25, 2).toSecsSinceEpoch();
    struct Row {
        const char *what;
        bool dst;
        int64_t start;  // the reply's start
        uint32_t span;  // hours
        int from, to;   // the overlap words set to 1
    };
    // from and to are minutes from the reply's start to the change's start and end. 7200 s before
    // gives 120 to 180; 1800 s after its start leaves 0 to 30. An end past the reply fills up to
    // 1440, and a start past minute 1440 marks nothing. The last two rows take start plus span
    // beyond the 64-bit range and must still stay inside the array.
    const std::vector<Row> rows = {
        {"no daylight-saving data", false, dstStart - 7200, 24, 0, 0},
        {"the day of the change", true, dstStart - 7200, 24, 120, 180},
        {"the change began before the reply", true, dstStart + 1800, 24, 0, 30},
        {"the change ends after the reply", true, dstStart - 3600, 1, 60, 1440},
        {"both after a short reply", true, dstStart - 7200, 1, 0, 0},
        {"a span of two days, the change on the second", true, dstStart - 30 * 3600, 48, 0, 0},
        {"a span of two days, the change at its end", true, dstStart - 23 * 3600, 48, 1380, 1440},
        {"a start at the end of time", true, INT64_MAX - 47520, 0xFFFFFFFFu, 0, 0},
        {"a start at the beginning of time", true, INT64_MIN + 1, 0xFFFFFFFFu, 0, 0},
    };
    // A four-byte head, then 11520 bytes for each of 32 channels: 1440 minute words and 1440
    // overlap words of four bytes.
    std::vector<uint8_t> block(4 + 32 * 11520, 0);
    // received overlap words: 5 in minute 1000 of every channel
    for (int c = 0; c < 32; ++c) {
        const uint32_t five = 5;
        std::memcpy(block.data() + 4 + c * 11520 + (1440 + 1000) * 4, &five, 4);
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        search->SetDstValid(row.dst);
        search->SetDstWindow(dstStart, dstStart + 3600);
        // For the map commands the handler gets this request struct, with the payload behind a
        // pointer; the size passed is that of the payload.
        PwtRecordMapRequest request;
        request.requestTime = row.start;
        request.range = row.span;
        request.payload = block.data();
        const int before = notes.Count(57);
        search->HandleCommandReply(&request, block.size() - 1, 90);  // one byte short: dropped
        EXPECT_EQ(notes.Count(57), before);
        search->HandleCommandReply(&request, block.size(), 90);
        // The reply is handled in the call itself, so the count can be checked without waiting. It
        // has to be read before the lock below, as Count takes the same mutex.
        ASSERT_EQ(notes.Count(57), before + 1);
        std::lock_guard<std::mutex> lock(notes.mutex);
        for (const MinuteRecordEntry &e : notes.minutes.back().entries) {
            for (int m = 0; m < 1440; ++m) {
                // A marked minute beats the received word: in the row from 60 to 1440 minute 1000
                // is 1, not 5. Without daylight-saving data the received 5 is dropped as well.
                const int want = m >= row.from && m < row.to ? 1 : (row.dst && m == 1000 ? 5 : 0);
                ASSERT_EQ(e.second[m], want) << m;
            }
        }
    }
    // the other maps and the range are dropped when short as well
    const int codes = int(notes.codes.size());
    PwtRecordMapRequest request;
    request.payload = block.data();
    // One byte less than 1488 words of four bytes for each channel; the day map below has 186
    // words for each.
    search->HandleCommandReply(&request, 4 + 32 * 5952 - 1, 91);
    search->HandleCommandReply(&request, 4 + 32 * 744 - 1, 92);
    QByteArray range = Fixture("range_89_short.bin");
    search->HandleCommandReply(range.data(), size_t(range.size()), 89);
    EXPECT_EQ(int(notes.codes.size()), codes);
    // a range that ends after the change keeps the flag, one before clears it
    for (const char *name : {"range_89.bin", "range_89_before_dst.bin"}) {
        range = Fixture(name);
        // Set again for each file, as a range that ends before the change clears it. The window is
        // still the one set in the last row.
        search->SetDstValid(true);
        search->HandleCommandReply(range.data(), size_t(range.size()), 89);
        EXPECT_EQ(search->IsDstOverlap(), name == std::string("range_89.bin")) << name;
    }
    ASSERT_EQ(notes.Count(56), 2);
    std::lock_guard<std::mutex> lock(notes.mutex);
    EXPECT_EQ(notes.ranges[0].first, Utc(2026, 3, 1));
    EXPECT_EQ(notes.ranges[0].last, Utc(2026, 11, 2, 8, 30));
    EXPECT_EQ(notes.ranges[1].last, Utc(2026, 10, 1, 12));
}

// --- overlapped sections --------------------------------------------------------

TEST_F(Devport3Search, OverlappedSectionsFromTheDvrOrTheChangeOfTime)
{
    ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", "O2_INTERFACE=Y DST_END=10_25_03", "--overlap-ids", "7,9"}));
    // Sends one request and returns its result, which on success is the length of the reply text.
    // With nothing returned, out stays empty and so does the list.
    auto ask = [&](const QDateTime &at, bool dst, QList<int> *ids) {
        CPDISearchOverlappedInfoParam p;
        p.SetPlaybackTime(at);
        p.SetDst(dst);
        QString reply;
        const int n = search->GetOverlappedInfo(CXmlSerializer::ToText(p), &reply);
        CPDISearchOverlappedInfoParam out;
        if (n > 0) {
            EXPECT_EQ(n, reply.size());
            EXPECT_TRUE(CXmlSerializer::FromText(reply, out));
        }
        *ids = out.GetOverlappedIDs();
        return n;
    };
    // local times in Berlin: the repeated hour of 2026 is 02:00 to 03:00
    const QDateTime repeated(QDate(2026, 10, 25), QTime(2, 30), Qt::LocalTime);
    QList<int> ids;
    EXPECT_GT(ask(repeated, true, &ids), 0);
    // Not the DVR's 7 and 9: the two passes of the hour are simply numbered 1 and 2.
    EXPECT_EQ(ids, (QList<int>{1, 2}));
    EXPECT_GT(ask(QDateTime(QDate(2026, 10, 25), QTime(4, 0), Qt::LocalTime), true, &ids), 0);
    // Outside the repeated hour the request still succeeds, with an empty list.
    EXPECT_TRUE(ids.isEmpty());
    Skip();
    EXPECT_GT(ask(repeated, false, &ids), 0);
    EXPECT_EQ(ids, (QList<int>{7, 9}));
    EXPECT_EQ(Next(1), std::vector<int>{48});
    const QByteArray asked = sim.received(5, 48).value(0);
    pwt::DateTime midnight;
    // The DVR is asked about the whole day, so the 02:30 of the request must not appear in the
    // packed date.
    midnight.year = 2026, midnight.month = 10, midnight.day = 25;
    EXPECT_EQ(At(asked, 24), pwt::PackDateTime(midnight));
    // Parsing fails before the reply is needed, so no reply text has to be given.
    EXPECT_EQ(search->GetOverlappedInfo(QStringLiteral("<OverlappedInfo"), nullptr), 0);

    // the section chosen
    auto select = [&](QList<int> chosen) {
        CPDISearchOverlappedInfoParam p;
        p.SetOverlappedIDs(chosen);
        return search->SelectOverlappedSection(CXmlSerializer::ToText(p));
    };
    EXPECT_TRUE(select({1}));
    EXPECT_TRUE(search->CmdManager()->IsUseOverlappedSection());
    EXPECT_TRUE(select({2, 1}));
    EXPECT_FALSE(search->CmdManager()->IsUseOverlappedSection());
    // Switches the section on again, so that the empty list can be seen to switch it off.
    EXPECT_TRUE(select({1}));
    EXPECT_TRUE(select({}));
    EXPECT_FALSE(search->CmdManager()->IsUseOverlappedSection());
    EXPECT_FALSE(search->SelectOverlappedSection(QStringLiteral("<x")));
}

TEST_F(Devport3Search, AnUnansweredOverlapRequestGivesNothingAfterItsWait)
{
    ASSERT_NO_FATAL_FAILURE(Connected({"--search-devinfo", "O2_INTERFACE=Y", "--ignore", "48"}));
    CPDISearchOverlappedInfoParam p;
    p.SetPlaybackTime(QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::LocalTime));
    // Without dst the ids have to come from the DVR, and this one ignores command 48.
    p.SetDst(false);
    QString reply = QStringLiteral("kept");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(search->GetOverlappedInfo(CXmlSerializer::ToText(p), &reply), 0);
    // 5 s on the test scale
    EXPECT_GE(timer.elapsed(), CPwtConnection::ScaledMs(CPwtSearchUIThread::kOverlapWait) - 5);
    // On failure the caller's text is left as it was.
    EXPECT_EQ(reply, QStringLiteral("kept"));
}

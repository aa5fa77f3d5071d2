// Search sessions of the recording plug-in reporting to panel owners: a
// panel that overrides only part of the interface (as instant playback
// does) and one that overrides everything, each receiving exactly its own
// reports on the plug-in's threads; thumbnails by codec kind; the channel
// count of the search stream.
#include "recordedfixture.h"

#include <panels/disppanel.h>
#include <pdi/pdirecordmaps.h>
#include <session/searchcallback.h>
#include <session/searchstream.h>

#include <QThread>

#include <memory>
#include <mutex>
#include <thread>

using namespace recordedtest;

namespace {

// What an owner was told, with the thread each report came on.
struct Reports {
    // Filled on the plug-in's threads and read by the test's thread, so both sides hold the mutex
    // while touching the fields.
    std::mutex mutex;
    QStringList names;
    std::vector<std::thread::id> threads;
    QStringList thumbnails;
    std::uint64_t exportSize = 0;
    std::size_t minuteChannels = 0;

    // Takes the mutex itself, and the mutex is not recursive: a caller already holding it would
    // deadlock. Name and thread are appended under one lock, so entry i of both lists belongs to
    // the same report.
    void add(const QString &name, const QString &thumbnail = QString())
    {
        std::lock_guard<std::mutex> lock(mutex);
        names << name;
        threads.push_back(std::this_thread::get_id());
        if (!thumbnail.isEmpty())
            thumbnails << thumbnail;
    }
};

// The panel base first, the interface second, as the live panels derive.
class InstantPlaybackOwner : public ORVALITEV2::DispPanel, public PDISearchMessageCallback
{
public:
    explicit InstantPlaybackOwner(QGlobalConfig *hub) : DispPanel(hub, nullptr, nullptr, nullptr, 0) {}
    void onConnect(CPDIManage *) override { reports.add("connect"); }
    void onDisconnect(CPDIManage *) override { reports.add("disconnect"); }
    void onRecordRange(CPDIManage *, QDateTime &, QDateTime &, QDateTime &, QDateTime &) override
    {
        reports.add("range");
    }
    void onRecInfo1Min(CPDIManage *, PB_REC_INFO &info) override
    {
        // Called before the lock below, since add() locks the same mutex.
        reports.add("minutes");
        std::lock_guard<std::mutex> lock(reports.mutex);
        reports.minuteChannels = info.channels.size();
    }
    void onRecInfo30Min(CPDIManage *, PB_REC_INFO &) override { reports.add("half hours"); }
    void onRecInfo1Day(CPDIManage *, PB_REC_INFO &) override { reports.add("days"); }
    void onADUPLogin(CPDIManage *) override { reports.add("second login"); }
    // Answering true makes channelCount() decide the size of the search stream, here 1 even though
    // the recorder has 3 channels.
    bool hasChannelCount() override { return true; }
    int channelCount() override { return 1; }

    Reports reports;
};

// Everything overridden, as the playback control manager does.
class FullOwner : public InstantPlaybackOwner
{
public:
    using InstantPlaybackOwner::InstantPlaybackOwner;
    void onThumbnailData(CPDIManage *, std::uint64_t time, const unsigned char *data, int length,
                         std::uint8_t codec) override
    {
        // Packs time, length, codec and the first data byte into one text, so a single comparison
        // covers them all. The bytes are copied here, so nothing points into the plug-in's buffer
        // afterwards.
        reports.add("thumbnail", QStringLiteral("%1 %2 %3 %4")
                                     .arg(time)
                                     .arg(length)
                                     .arg(int(codec))
                                     .arg(QLatin1String(reinterpret_cast<const char *>(data), 1)));
    }
    void onExportSize(CPDIManage *, std::uint64_t bytes) override
    {
        reports.add("export size");
        std::lock_guard<std::mutex> lock(reports.mutex);
        reports.exportSize = bytes;
    }
    // Turns the inherited count of 1 off again, so the stream falls back to the device's 3
    // channels.
    bool hasChannelCount() override { return false; }
};

// Overrides nothing, which shows that the interface has a default for each of its functions and
// what a connect does with those alone.
class Silent : public PDISearchMessageCallback
{
};

} // namespace

class SearchCallbackTest : public RecordedTest
{
protected:
    // The recorder's 3 channels differ from the owner's 1, so the tests can tell which count was
    // used.
    void SetUp() override
    {
        RecordedTest::SetUp();
        recorder = AddRecorder(3);
        session = MakeSession(recorder);
    }
    // Connects with owner, then plays every report the interface knows.
    void playEveryReport(PDISearchMessageCallback *owner)
    {
        session->OpenSearchStream(control.get(), 7, {{0, ChannelKey(recorder, 0)}});
        ASSERT_TRUE(session->ConnectSearch(control.get(), owner, Clock(10, 20, 0), 0, 7, -1));
        range.now = Clock(12, 0, 0);
        range.first = Clock(1, 0, 0);
        range.last = Clock(11, 0, 0);
        minutes.start = Clock(10, 0, 0).toSecsSinceEpoch();
        minutes.hours = 1;
        minutes.entries.resize(1);
        minutes.entries[0].minutes.assign(MinuteRecordMap::kCells, 0);
        minutes.entries[0].second.assign(MinuteRecordMap::kCells, 0);
        halfHours = std::make_unique<HalfHourRecordMap>();
        halfHours->hours = 1;
        days = std::make_unique<DayRecordMap>();
        days->days = 1;
        // Notices 56 to 59 carry the addresses of the fixture's maps as integers, so the maps must
        // stay alive and unmoved until the replay is idle. The first notice is a connect with
        // result 7, which must produce no report; the second has result 0 and gives the one
        // "connect".
        QList<PDITestEvent> events = {
            Notice(1, 7), Notice(1, 0), Notice(56, 0, reinterpret_cast<qint64>(&range)),
            Notice(57, 0, reinterpret_cast<qint64>(&minutes)),
            Notice(58, 0, reinterpret_cast<qint64>(halfHours.get())),
            Notice(59, 0, reinterpret_cast<qint64>(days.get())),
            Notice(73, 0, (qint64(1) << 32) + 5, 3), Notice(9)};
        // Thumbnails of the codec kinds 1 to 5, told apart by their first byte.
        for (int kind = 1; kind <= 5; ++kind) {
            // Each frame differs in time, length and content. Kind 3, for example, is stamped
            // 10:00:03 and holds 13 bytes of '3', so a mix-up between frames would show in the
            // recorded text.
            PDITestEvent thumbnail = Frame(10 + kind, 0, Clock(10, 0, kind));
            thumbnail.streamId = 32;
            thumbnail.codec = kind;
            thumbnail.data = QByteArray(10 + kind, char('0' + kind));
            events << thumbnail;
        }
        events << Notice(2);
        // The replay reports on other threads, so the wait is what makes the lists complete before
        // a test reads them.
        replay(session->GetSearchAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(5000));
    }

    TySpDeviceInfo recorder;
    CPDIManage *session = nullptr;
    RecordRangeTimes range;
    MinuteRecordMap minutes;
    std::unique_ptr<HalfHourRecordMap> halfHours;
    std::unique_ptr<DayRecordMap> days;
};

TEST_F(SearchCallbackTest, EachOwnerGetsExactlyItsOwnReportsOnThePluginsThreads)
{
    // Neither "export size" nor a thumbnail appears, though both are played: this owner leaves
    // those functions to the interface's defaults.
    const QStringList partial = {"connect", "range", "minutes", "half hours", "days",
                                 "second login", "disconnect"};
    {
        InstantPlaybackOwner owner(hub.get());
        playEveryReport(&owner);
        std::lock_guard<std::mutex> lock(owner.reports.mutex);
        EXPECT_EQ(owner.reports.names, partial) << "a connect with a result reaches no one";
        EXPECT_EQ(owner.reports.minuteChannels, 1u) << "its stream has its own single channel";
        for (std::thread::id id : owner.reports.threads)
            EXPECT_NE(id, std::this_thread::get_id()) << "never the GUI thread";
        session->DisconnectSearch();
    }
    {
        FullOwner owner(hub.get());
        playEveryReport(&owner);
        std::lock_guard<std::mutex> lock(owner.reports.mutex);
        // Thumbnails are taken out of a copy so that the order of the other reports can be
        // compared alone; their own order is checked further down.
        QStringList reportsWithoutThumbnails = owner.reports.names;
        reportsWithoutThumbnails.removeAll("thumbnail");
        EXPECT_EQ(reportsWithoutThumbnails, (QStringList{"connect", "range", "minutes", "half hours",
                                                         "days", "export size", "second login",
                                                         "disconnect"}));
        // The size is 4294967301, just above 32 bits. If the upper half were lost, 5 would arrive.
        EXPECT_EQ(owner.reports.exportSize, (quint64(1) << 32) + 5) << "both halves of the size";
        EXPECT_EQ(owner.reports.minuteChannels, 3u) << "the device's channel count";
        const qint64 t0 = Clock(10, 0, 0).toSecsSinceEpoch();
        // The codec reaches the owner translated: kinds 1 to 4 arrive as 8, 13, 28 and 174, and
        // kind 5 leaves no entry.
        EXPECT_EQ(owner.reports.thumbnails,
                  (QStringList{QString("%1 11 8 1").arg(t0 + 1), QString("%1 12 13 2").arg(t0 + 2),
                               QString("%1 13 28 3").arg(t0 + 3), QString("%1 14 174 4").arg(t0 + 4)}))
            << "codec kind 5 is not passed on";
        for (std::thread::id id : owner.reports.threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(SearchCallbackTest, TheSearchStreamHasTheOwnersChannelCountOrTheDevices)
{
    // The default interface yields the device's 3 workers, while an owner with its own count gets
    // 1. The disconnect in between ends the first search, so the second count comes from a fresh
    // connect on the same session.
    Silent silent;
    ASSERT_TRUE(session->ConnectSearch(control.get(), &silent, Clock(10, 20, 0), 0, 7, -1));
    EXPECT_EQ(session->GetSearchStream()->GetWorkerCount(), 3);
    session->DisconnectSearch();

    InstantPlaybackOwner own(hub.get());
    ASSERT_TRUE(session->ConnectSearch(control.get(), &own, Clock(10, 20, 0), 0, 7, -1));
    EXPECT_EQ(session->GetSearchStream()->GetWorkerCount(), 1);
    session->DisconnectSearch();
}

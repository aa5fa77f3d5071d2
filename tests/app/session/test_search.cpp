// The search session of a device session against the recording plug-in:
// the documents it connects and opens with, the playback commands, the
// three event-search reply formats, record status, and its life from
// connect to disconnect and back.
#include "recordedfixture.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>
#include <session/searchcallback.h>
#include <session/searchstream.h>

#include <memory>
#include <mutex>

using namespace recordedtest;

namespace {

// Parses a document the plug-in received into its parameter type. A parse failure is reported with
// the text but does not end the test, so the caller goes on with whatever the parser left in the
// object.
template <class Param>
Param Read(const QString &text)
{
    Param p;
    EXPECT_EQ(CXmlSerializer::FromText(text, p), 1) << qPrintable(text);
    return p;
}

// The wall-clock reading of a document's time, whatever zone it was read in.
QString Reading(const QDateTime &t)
{
    // Milliseconds are left out, so two times within one second read alike.
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Each test starts with a recorder of three channels and a session that is not yet connected. The
// tests drive the session and then read back the calls and documents the plug-in recorded.
class SearchSessionTest : public RecordedTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because AddRecorder, MakeSession and control used below come from
        // it.
        RecordedTest::SetUp();
        recorder = AddRecorder(3);
        // The three ports all differ, so a connect document that mixes them up fails the test.
        recorder->SetWebserverPort(8080);
        recorder->SetStreamPort(554);
        recorder->SetSearchPort(9000);
        recorder->SetID(QStringLiteral("admin"));
        recorder->SetPassword(QStringLiteral("secret"));
        session = MakeSession(recorder);
        control->SetPlayTime(Clock(10, 20, 0));
    }
    // Connects with channels 0 and 1 shown at positions 0 and 1.
    bool Connect(int mode = 0)
    {
        // The channels are registered before connecting because ConnectSearch opens those shown at
        // that moment. They stay registered after a disconnect, so a later ConnectSearch needs no
        // second call here.
        session->OpenSearchStream(control.get(), 7, {{0, ChannelKey(recorder, 0)}, {1, ChannelKey(recorder, 1)}});
        return session->ConnectSearch(control.get(), nullptr, Clock(10, 20, 0), mode, 7, -1);
    }
    // Lists the types of the playback commands in the order they were sent since the last reset(),
    // so a test can compare a whole sequence at once.
    QList<int> PlaybackTypes() const
    {
        QList<int> types;
        for (const QString &doc : Documents("PDISEARCH_DoPlayback"))
            types << Read<CPDISearchPlaybackParam>(doc).GetPlaybackType();
        return types;
    }

    TySpDeviceInfo recorder;
    // Borrowed: the session lives in the base fixture's sessions, so this pointer must not be used
    // after sessions.clear().
    CPDIManage *session = nullptr;
};

TEST_F(SearchSessionTest, connect_sends_the_device_record_and_opens_every_shown_channel)
{
    // Set before connecting, since mode 1 starts playback during the connect and takes the speed
    // from the control at that point.
    control->SetSpeed(2);
    ASSERT_TRUE(Connect(1));
    const auto conn = Read<CPDISearchConnParam>(LastDocument("PDISEARCH_Connect"));
    EXPECT_EQ(conn.GetAddress(), "127.0.0.1");
    EXPECT_EQ(conn.GetPort(), 8080);
    EXPECT_EQ(conn.GetStreamPort(), 554);
    EXPECT_EQ(conn.GetSearchPort(), 9000);
    EXPECT_EQ(conn.GetUser(), "admin");
    EXPECT_EQ(conn.GetPassword(), "secret");
    EXPECT_FALSE(conn.IsAsync());

    const QStringList opened = Documents("PDISEARCH_OpenStream");
    // Fatal on a wrong count, because the loop below indexes both entries.
    ASSERT_EQ(opened.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto stream = Read<CPDISearchStreamParam>(opened[i]);
        EXPECT_EQ(stream.GetChannel(), i);
        // The stream document carries the time as epoch seconds, so it compares directly; the
        // playback document below carries a date and time and is compared by its wall-clock
        // reading.
        EXPECT_EQ(stream.GetPlaybackTime(), Clock(10, 20, 0).toSecsSinceEpoch());
        EXPECT_EQ(stream.GetProtocol(), "TCP");
    }
    // Mode 1 plays on forward at the playback's speed.
    const auto play = Read<CPDISearchPlaybackParam>(LastDocument("PDISEARCH_DoPlayback"));
    EXPECT_EQ(play.GetPlaybackType(), int(PDI_PLAYBACK_FORWARD_PLAY));
    EXPECT_EQ(play.GetSpeed(), 2.0f);
    EXPECT_EQ(Reading(play.GetPlaybackTime()), Reading(Clock(10, 20, 0)));
    EXPECT_EQ(control->GetSession(), session);
    // A second connect is refused while the search is open.
    EXPECT_FALSE(session->ConnectSearch(control.get(), nullptr, Clock(10, 20, 0), 0, 7, -1)) << "already open";
}

TEST_F(SearchSessionTest, recorder_families_that_open_together_take_one_call)
{
    for (int childType : {12, 14}) {
        // Clears the recorded calls so the counts below cover one family only.
        reset();
        // The device type goes with the child type: 11 with 12, and 13 with 14.
        const TySpDeviceInfo idis = AddRecorder(2, childType == 12 ? 11 : 13, childType);
        CPDIManage *s = MakeSession(idis);
        s->OpenSearchStream(control.get(), 7, {{0, ChannelKey(idis, 0)}, {1, ChannelKey(idis, 1)}});
        ASSERT_TRUE(s->ConnectSearch(control.get(), nullptr, Clock(10, 20, 0), 0, 7, -1));
        EXPECT_TRUE(Calls("PDISEARCH_OpenStream").isEmpty()) << childType;
        const QList<PDITestCall> together = Calls("PDISEARCH_OpenStreamEx");
        ASSERT_EQ(together.size(), 1) << childType;
        // The single call carries the channel numbers of both shown channels.
        EXPECT_EQ(together[0].values, (QList<qint64>{0, 1}));
        s->DisconnectSearch();
    }
}

TEST_F(SearchSessionTest, a_disconnected_search_connects_again)
{
    ASSERT_TRUE(Connect());
    const TySpSearchStream first = session->GetSearchStream();
    session->DisconnectSearch();
    EXPECT_FALSE(session->IsSearchOpen());
    EXPECT_EQ(Calls("PDISEARCH_Disconnect").size(), 1);
    // Without this, the count of opened streams below would be four: two from the first connection
    // and two from the second.
    reset();
    // Read between the disconnect and the next connect, so it names the connection that has ended.
    // The release check below relies on the new connection getting a different id.
    const quint64 firstConnection = session->SearchConnectionId();
    ASSERT_TRUE(session->ConnectSearch(control.get(), nullptr, Clock(11, 0, 0), 0, 7, -1));
    EXPECT_NE(session->GetSearchStream(), first);
    EXPECT_EQ(Documents("PDISEARCH_OpenStream").size(), 2) << "the shown channels open again";

    // A device's disconnect that reaches the deferred work only now belongs
    // to the earlier connection and leaves this one open; its own closes it.
    session->ReleaseSearch(0, intptr_t(firstConnection));
    EXPECT_TRUE(session->IsSearchOpen());
    // With the id of the current connection the same call does close the search.
    session->ReleaseSearch(0, intptr_t(session->SearchConnectionId()));
    EXPECT_FALSE(session->IsSearchOpen());
    ASSERT_TRUE(session->ConnectSearch(control.get(), nullptr, Clock(11, 0, 0), 0, 7, -1));

    // A refused connection leaves nothing open.
    session->DisconnectSearch();
    setReturn("PDISEARCH_Connect", 0);
    // The search was closed beforehand because ConnectSearch also returns false while one is open,
    // and the result would then say nothing about the plug-in's refusal.
    EXPECT_FALSE(session->ConnectSearch(control.get(), nullptr, Clock(11, 0, 0), 0, 7, -1));
    EXPECT_FALSE(session->IsSearchOpen());
}

TEST_F(SearchSessionTest, playback_commands_carry_their_type_speed_and_the_play_time)
{
    // Without an open search the commands return false and nothing reaches the plug-in, as the
    // empty call list shows.
    EXPECT_FALSE(session->PlayForward(1)) << "no search open";
    EXPECT_FALSE(session->StepForward());
    EXPECT_TRUE(Calls("PDISEARCH_DoPlayback").isEmpty());
    ASSERT_TRUE(Connect());
    // Moved on from the 10:20 of the connect, so the time in the step document shows whether the
    // command reads the control's present play time.
    control->SetPlayTime(Clock(10, 30, 0));
    reset();
    session->PlayForward(0);
    session->PlayBackward(4);
    session->StepForward();
    session->StepBackward();
    session->PlaybackType5();
    session->PlaybackType6();
    session->StopPlayback(1);
    // One type per call, in calling order: forward 1, backward 2, step forward 3, step backward 4,
    // then 5 and 6, and stop 0. The indexes into docs below follow the same order.
    EXPECT_EQ(PlaybackTypes(), (QList<int>{1, 2, 3, 4, 5, 6, 0}));
    const QStringList docs = Documents("PDISEARCH_DoPlayback");
    EXPECT_EQ(Read<CPDISearchPlaybackParam>(docs[0]).GetSpeed(), 0.5f) << "speed 0 plays at half speed";
    EXPECT_EQ(Read<CPDISearchPlaybackParam>(docs[1]).GetSpeed(), 4.0f);
    EXPECT_EQ(Reading(Read<CPDISearchPlaybackParam>(docs[2]).GetPlaybackTime()), Reading(Clock(10, 30, 0)));

    // Flow control's resume is sent with the next forward play, once.
    reset();
    session->SetResumePending(true);
    // Two identical calls, so the resume mark is the only difference looked for: the first uses up
    // the pending flag and the second goes out without it.
    session->PlayForward(1);
    session->PlayForward(1);
    const QStringList resumed = Documents("PDISEARCH_DoPlayback");
    EXPECT_TRUE(Read<CPDISearchPlaybackParam>(resumed[0]).IsResume());
    EXPECT_FALSE(Read<CPDISearchPlaybackParam>(resumed[1]).IsResume());
}

TEST_F(SearchSessionTest, a_forward_step_shows_the_next_frame)
{
    ASSERT_TRUE(Connect());
    // Direction and state are set before any frame arrives, so the stream is already paused when
    // frame 10 comes in and holds back frame 11.
    control->SetDirection(CPBManage::kForward);
    control->SetPlayState(CPBManage::kModeForward | CPBManage::kPaused);
    const PDIHANDLE search = session->GetSearchAdapter().GetHandle();
    // Paused: one picture, then the stream holds until a step.
    replay(search, {Frame(10, 0, Clock(10, 20, 0)), Frame(11, 0, Clock(10, 20, 1))});
    ASSERT_TRUE(waitIdle(5000));
    // waitIdle covers the plug-in's delivery; decoding may finish later, so the decoded list is
    // polled as well.
    ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded(0).size() == 1; }));
    ASSERT_TRUE(control->StepNext());
    EXPECT_EQ(PlaybackTypes().last(), int(PDI_PLAYBACK_NEXT_STEP));
    // The device answers the step with one more frame.
    replay(search, {Frame(12, 0, Clock(10, 20, 2))});
    ASSERT_TRUE(waitIdle(5000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded(0).size() == 2; }));
    // The step shows 11, which was already waiting, and not 12, which came in answer to the step.
    // Frame 12 now waits in its place.
    EXPECT_EQ(Decoded(0), (QList<qint64>{10, 11}));
}

TEST_F(SearchSessionTest, play_at_selects_the_section_stops_and_seeks_then_plays_on)
{
    ASSERT_TRUE(Connect());
    control->SetDirection(CPBManage::kForward);
    control->SetPlayState(CPBManage::kModeForward);
    reset();
    // The section is the control's; its selected channel (passed along) is not one.
    control->SetOverlappedSection(1);
    ASSERT_TRUE(session->PlayAt(2024, 3, 10, 11, 0, 0, 2));
    const auto section = Read<CPDISearchOverlappedInfoParam>(LastDocument("PDISEARCH_SelectOverlappedSection"));
    EXPECT_EQ(section.GetOverlappedIDs(), (QList<int>{1}));
    // While playing, the jump takes three commands: stop (0), seek (7), then forward play (1). The
    // seek is therefore docs[1] below.
    EXPECT_EQ(PlaybackTypes(), (QList<int>{0, 7, 1}));
    const QStringList docs = Documents("PDISEARCH_DoPlayback");
    EXPECT_EQ(Reading(Read<CPDISearchPlaybackParam>(docs[1]).GetPlaybackTime()), Reading(Clock(11, 0, 0)));
    EXPECT_FALSE(Read<CPDISearchPlaybackParam>(docs[1]).IsStop()) << "playing: no paused mark";

    control->SetPaused(true);
    control->SetOverlappedSection(-1);
    reset();
    // The last argument is 1 while the control's section is -1, so the document shows again that
    // the section comes from the control.
    session->PlayAt(2024, 3, 10, 11, 5, 0, 1);
    EXPECT_EQ(Read<CPDISearchOverlappedInfoParam>(LastDocument("PDISEARCH_SelectOverlappedSection")).GetOverlappedIDs(),
              (QList<int>{-1}));
    // While paused there is no stop before the seek and no play after it. The lone seek carries
    // the stop mark instead.
    EXPECT_EQ(PlaybackTypes(), (QList<int>{7}));
    EXPECT_TRUE(Read<CPDISearchPlaybackParam>(LastDocument("PDISEARCH_DoPlayback")).IsStop());
}

TEST_F(SearchSessionTest, closing_the_last_channel_disconnects_unless_kept)
{
    for (bool keep : {true, false}) {
        ASSERT_TRUE(Connect());
        session->CloseSearchStream(1, keep);
        // Channel 0 is still shown, so the search stays open whatever keep says.
        EXPECT_TRUE(session->IsSearchOpen());
        EXPECT_EQ(panel->GetDisplay()->GetPBDecoder(1), nullptr);
        session->CloseSearchStream(0, keep);
        EXPECT_EQ(session->IsSearchOpen(), keep) << keep;
        EXPECT_TRUE(session->GetSearchChannels().empty());
        // With keep set the search is still open here without channels, and the next round's
        // Connect would be refused as already open.
        session->DisconnectSearch();
    }
}

TEST_F(SearchSessionTest, a_channel_shown_elsewhere_trades_places)
{
    ASSERT_TRUE(Connect());
    const TySpSearchStream stream = session->GetSearchStream();
    // Keys are looked up by position, so these are the decoders of channel 0 and channel 1 before
    // the trade.
    const int keyOf0 = stream->FindDecoderKey(0);
    const int keyOf1 = stream->FindDecoderKey(1);
    // Only channel 0's new place is given. Channel 1, which held position 1, moves to the position
    // that becomes free.
    session->OpenSearchStream(control.get(), 7, {{1, ChannelKey(recorder, 0)}});
    const std::map<int, QString> shown = session->GetSearchChannels();
    EXPECT_EQ(shown.at(1), ChannelKey(recorder, 0));
    EXPECT_EQ(shown.at(0), ChannelKey(recorder, 1));
    // The decoder keys move along with their channels: the key once at position 0 is now found at
    // position 1, and the other way round.
    EXPECT_EQ(stream->FindDecoderKey(1), keyOf0);
    EXPECT_EQ(stream->FindDecoderKey(0), keyOf1);
}

TEST_F(SearchSessionTest, event_searches_read_the_three_reply_formats)
{
    PB_SEARCH_QUERY query;
    query.start = Clock(9, 0, 0);
    query.end = Clock(12, 0, 0);
    QList<PB_EVENT_ITEM> none;
    EXPECT_FALSE(session->SearchEvents(query, -1, &none)) << "no search open";
    ASSERT_TRUE(Connect());

    // Channel 3 is not shown: its record is skipped.
    setReply("PDISEARCH_GetEvents", "1|64|2024-03-10|10:00:00,3|256|2024-03-10|10:10:00,2|256|2024-03-10|10:30:00");
    // Channel numbers in replies count from one, so this record belongs to channel 1. Date and
    // time run together as digits: 20240310104500 is 10:45:00 on 10 March 2024.
    setReply("PDISEARCH_GetVAEvents", "2|7|20240310104500");
    // POS records end in a line break and separate their fields with semicolons. The record
    // numbered 9 belongs to no shown channel, and one event is expected.
    setReply("PDISEARCH_GetPosEvents", "1;2024-03-10 11:00:00;SALE 42\r\n9;2024-03-10 11:01:00;x");
    // Both searches share a signature and run through the same checks by member pointer. The POS
    // search takes no channel argument and is tested separately below. In the normal reply,
    // records 1, 3 and 2 mean channels 0, 2 and 1, of which channel 2 is dropped.
    const struct {
        const char *name;
        bool (CPDIManage::*search)(const PB_SEARCH_QUERY &, int, QList<PB_EVENT_ITEM> *);
        QList<int> channels;
        QList<QDateTime> times;
    } cases[] = {
        {"normal", &CPDIManage::SearchEvents, {0, 1}, {Clock(10, 0, 0), Clock(10, 30, 0)}},
        {"va", &CPDIManage::SearchVAEvents, {1}, {Clock(10, 45, 0)}},
    };
    for (const auto &c : cases) {
        QList<PB_EVENT_ITEM> found;
        ASSERT_TRUE((session->*c.search)(query, -1, &found)) << c.name;
        QList<int> channels;
        QList<QDateTime> times;
        for (const PB_EVENT_ITEM &item : found) {
            channels << item.channel;
            times << item.time;
            EXPECT_EQ(item.channelKey, ChannelKey(recorder, item.channel));
            EXPECT_EQ(item.position, item.channel) << "channel n is shown at position n";
            EXPECT_EQ(item.deviceName, "NVR");
        }
        EXPECT_EQ(channels, c.channels) << c.name;
        EXPECT_EQ(times, c.times) << c.name;
    }
    query.keyword = QStringLiteral("SALE");
    query.wholeWord = true;
    QList<PB_EVENT_ITEM> pos;
    ASSERT_TRUE(session->SearchPOSEvents(query, &pos));
    ASSERT_EQ(pos.size(), 1);
    EXPECT_EQ(pos[0].time, Clock(11, 0, 0));
    EXPECT_EQ(pos[0].text1, "SALE 42");
    const auto filter = Read<CPDISearchEventParam>(LastDocument("PDISEARCH_GetPosEvents"));
    // Case sensitivity was never set on the query and goes out as 0, while wholeWord goes out as
    // 1.
    EXPECT_EQ(filter.GetFilter(), "Keyword=SALE,CaseSensitive=0,WholeWord=1");
    // The searches passed -1 as the channel, and the request then lists the shown channels.
    EXPECT_EQ(Read<CPDISearchEventParam>(LastDocument("PDISEARCH_GetEvents")).GetChannels(), (QList<int>{0, 1}));

    // Outside the SDK family one reply gives at most nine events.
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("1|64|2024-03-10|10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    setReply("PDISEARCH_GetEvents", many.join(','));
    QList<PB_EVENT_ITEM> nine;
    ASSERT_TRUE(session->SearchEvents(query, -1, &nine));
    // All twelve records are for a shown channel and differ only in the minute, 00 to 11, so the
    // limit alone explains the missing three.
    EXPECT_EQ(nine.size(), 9);
}

TEST_F(SearchSessionTest, record_status_reaches_the_plugin_only_while_the_search_is_open)
{
    const QDateTime day = Clock(0, 0, 0);
    // A braced list is evaluated from left to right, so the requests go out in the order written:
    // day, minute, half hour, range. The expected pairs below depend on that.
    auto forms = [&] {
        return QList<bool>{session->GetDayRecordStatus(day, 31), session->GetMinuteRecordStatus(day, 24),
                           session->GetHalfHourRecordStatus(day, 744), session->GetRecordRange()};
    };
    EXPECT_EQ(forms(), (QList<bool>{false, false, false, false}));
    EXPECT_TRUE(Calls("PDISEARCH_GetRecordStatus").isEmpty());
    ASSERT_TRUE(Connect());
    EXPECT_EQ(forms(), (QList<bool>{true, true, true, true}));
    QList<QPair<int, int>> sent;
    for (const QString &doc : Documents("PDISEARCH_GetRecordStatus")) {
        const auto status = Read<CPDISearchRecStatusParam>(doc);
        sent << qMakePair(status.GetStatusUnit(), status.GetRange());
    }
    // Each pair is the status unit and the range passed in. GetRecordRange takes no range and
    // sends 0.
    EXPECT_EQ(sent, (QList<QPair<int, int>>{{9, 31}, {7, 24}, {8, 744}, {6, 0}}));
}

TEST_F(SearchSessionTest, the_search_side_reports_connection_and_disconnection)
{
    ASSERT_TRUE(Connect());
    const PDIHANDLE search = session->GetSearchAdapter().GetHandle();
    // Connected with a result: nothing; without: the control hears of it.
    control->SetPlayState(CPBManage::kStopped);
    replay(search, {Notice(1, 1)});
    ASSERT_TRUE(waitIdle(5000));
    replay(search, {Notice(1, 0)});
    ASSERT_TRUE(waitIdle(5000));
    // The state began as stopped, so forward and paused can only come from the notice without a
    // result.
    EXPECT_TRUE(orvtest::waitUntil([&] { return control->GetPlayState() == (CPBManage::kModeForward | CPBManage::kPaused); }));
    // Unit 6 is what GetRecordRange sends, so this notice also leads to a request for the record
    // range.
    EXPECT_EQ(Read<CPDISearchRecStatusParam>(LastDocument("PDISEARCH_GetRecordStatus")).GetStatusUnit(), 6);

    // A disconnect from the device closes the search off the plug-in's thread.
    replay(search, {Notice(2)});
    ASSERT_TRUE(waitIdle(5000));
    EXPECT_TRUE(orvtest::waitUntil([&] { return !session->IsSearchOpen(); }));
}

TEST_F(SearchSessionTest, a_session_going_away_waits_for_the_disconnect_the_device_asked_for)
{
    ASSERT_TRUE(Connect());
    // Longer than a message worker is given to end before it is cut off.
    setDelay("PDISEARCH_Disconnect", 1500);
    replay(session->GetSearchAdapter().GetHandle(), {Notice(2)});
    // Waits until the disconnect has reached the plug-in, so that the session is destroyed while
    // that work is still under way.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls("PDISEARCH_Disconnect").isEmpty(); }));
    // The control lets go of the session before it is destroyed and is not left with a pointer to
    // it.
    control->SetSession(nullptr);
    sessions.clear();
    // Destroying the session waits for the running disconnect and does not send a second one.
    EXPECT_EQ(Calls("PDISEARCH_Disconnect").size(), 1);
}

namespace {

// An owner of the search side that keeps what it is told.
class RecordingOwner : public PDISearchMessageCallback
{
public:
    void onThumbnailData(CPDIManage *, std::uint64_t time, const unsigned char *, int length,
                         std::uint8_t codec) override
    {
        // Callbacks may arrive on another thread than the test's, so whatever they store is
        // written under the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        thumbnails << QString("%1 %2 %3").arg(time).arg(length).arg(codec);
    }
    void onConnect(CPDIManage *) override { Add("connect"); }
    void onDisconnect(CPDIManage *) override { Add("disconnect"); }
    void onRecordRange(CPDIManage *, QDateTime &first, QDateTime &last, QDateTime &limitStart,
                       QDateTime &limitEnd) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        range = {first, last, limitStart, limitEnd};
    }
    void onRecInfo1Min(CPDIManage *, PB_REC_INFO &info) override { Keep(&minutes, info); }
    void onRecInfo30Min(CPDIManage *, PB_REC_INFO &info) override { Keep(&halfHours, info); }
    void onRecInfo1Day(CPDIManage *, PB_REC_INFO &info) override { Keep(&days, info); }
    void onExportSize(CPDIManage *, std::uint64_t bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        exportSize = bytes;
    }
    void onADUPLogin(CPDIManage *) override { Add("second login"); }
    // A count of 0 means the owner has no wish of its own, and the stream takes the device's
    // channel count.
    bool hasChannelCount() override { return ownCount > 0; }
    int channelCount() override { return ownCount; }

    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not already hold
    // it. The same goes for Keep.
    void Add(const QString &what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports << what;
    }
    void Keep(PB_REC_INFO *to, const PB_REC_INFO &info)
    {
        std::lock_guard<std::mutex> lock(mutex);
        *to = info;
    }

    // Read without the mutex, so it has to be set before ConnectSearch.
    int ownCount = 0;
    std::mutex mutex;
    QStringList reports;
    QStringList thumbnails;
    QList<QDateTime> range;
    PB_REC_INFO minutes, halfHours, days;
    std::uint64_t exportSize = 0;
};

// A default owner: it overrides nothing.
class SilentOwner : public PDISearchMessageCallback
{
};

} // namespace

TEST_F(SearchSessionTest, the_owner_chooses_the_channel_count_or_gets_the_devices)
{
    SilentOwner silent;
    ASSERT_TRUE(session->ConnectSearch(control.get(), &silent, Clock(10, 20, 0), 0, 7, -1));
    // No channel is shown here, so the three workers come from the recorder's channel count.
    EXPECT_EQ(session->GetSearchStream()->GetWorkerCount(), 3);
    session->DisconnectSearch();

    RecordingOwner own;
    own.ownCount = 1;
    ASSERT_TRUE(session->ConnectSearch(control.get(), &own, Clock(10, 20, 0), 0, 7, -1));
    EXPECT_EQ(session->GetSearchStream()->GetWorkerCount(), 1);
}

TEST_F(SearchSessionTest, the_search_side_reports_to_its_owner)
{
    RecordingOwner owner;
    session->OpenSearchStream(control.get(), 7, {{0, ChannelKey(recorder, 0)}});
    ASSERT_TRUE(session->ConnectSearch(control.get(), &owner, Clock(10, 20, 0), 0, 7, -1));
    const PDIHANDLE search = session->GetSearchAdapter().GetHandle();

    // The notices below carry the addresses of these records, so they must live until waitIdle has
    // returned.
    RecordRangeTimes range;
    range.now = Clock(12, 0, 0);
    range.first = Clock(1, 0, 0);
    range.last = Clock(11, 59, 0);
    range.unused[0] = Clock(0, 0, 0);
    range.unused[1] = Clock(23, 59, 59);
    // Two hours of minutes for one channel; the stream has three.
    MinuteRecordMap minutes;
    minutes.start = Clock(10, 0, 0).toSecsSinceEpoch();
    minutes.hours = 2;
    minutes.entries.resize(1);
    // Filled to the full cell count, so that index 120 below is a valid cell even though the map
    // covers only two hours.
    minutes.entries[0].minutes.assign(MinuteRecordMap::kCells, 0);
    minutes.entries[0].second.assign(MinuteRecordMap::kCells, 0);
    minutes.entries[0].minutes[5] = 20;
    minutes.entries[0].minutes[120] = 1;  // past the two hours
    minutes.entries[0].second[7] = 1;
    // Channel 1's block begins where channel 0's room ends.
    auto halfHours = std::make_unique<HalfHourRecordMap>();
    halfHours->hours = 3;
    halfHours->cells[HalfHourRecordMap::kMaxCount + 4] = 1;
    auto days = std::make_unique<DayRecordMap>();
    days->days = 2;
    // Each channel has a block of kMaxDays cells: index 1 is channel 0's second day, and 2 *
    // kMaxDays is channel 2's first.
    days->cells[1] = 1;
    days->cells[2 * DayRecordMap::kMaxDays] = 1;
    // The low 32 bits hold 5 and the high ones 1, so a size that lost its upper half would arrive
    // as 5.
    const qint64 bigClip = (qint64(1) << 32) + 5;

    PDITestEvent thumbnail = Frame(40, 0, Clock(10, 0, 0));
    thumbnail.streamId = 32;
    PDITestEvent unknownCodec = thumbnail;
    // Differs from the thumbnail before it in the codec alone, so a missing report can have no
    // other cause.
    unknownCodec.codec = 9;
    replay(search, {Notice(1, 1), Notice(1, 0), Notice(56, 0, reinterpret_cast<qint64>(&range)),
                    Notice(57, 0, reinterpret_cast<qint64>(&minutes)),
                    Notice(58, 0, reinterpret_cast<qint64>(halfHours.get())),
                    Notice(59, 0, reinterpret_cast<qint64>(days.get())), Notice(73, 0, bigClip, 3), Notice(9),
                    thumbnail, unknownCodec, Notice(2)});
    ASSERT_TRUE(waitIdle(5000));

    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.reports, (QStringList{"connect", "second login", "disconnect"}))
        << "a connect with a result reaches no one";
    EXPECT_EQ(owner.range, (QList<QDateTime>{range.first, range.last, range.unused[0], range.unused[1]}));

    // The map has one entry, yet the result has a channel for each of the stream's three; those
    // without an entry are all zero.
    ASSERT_EQ(owner.minutes.channels.size(), 3u);
    EXPECT_EQ(owner.minutes.start, quint64(Clock(10, 0, 0).toSecsSinceEpoch()));
    EXPECT_EQ(owner.minutes.spanCount, 2u);
    // Two hours of 60 minutes give 120 cells, indexes 0 to 119. The mark set at minute 120 must
    // therefore not appear.
    std::vector<int> cells(120, 0), dst(120, 0);
    cells[5] = 20;
    dst[7] = 1;
    EXPECT_EQ(owner.minutes.channels[0].cells, cells);
    EXPECT_EQ(owner.minutes.channels[0].dst, dst);
    EXPECT_EQ(owner.minutes.channels[2].cells, std::vector<int>(120, 0)) << "a channel without entry";

    ASSERT_EQ(owner.halfHours.channels.size(), 3u);
    // Three hours give six half hours. Index kMaxCount + 4 is cell 4 of channel 1, so channel 0
    // stays empty.
    std::vector<int> halves(6, 0);
    EXPECT_EQ(owner.halfHours.channels[0].cells, halves);
    halves[4] = 1;
    EXPECT_EQ(owner.halfHours.channels[1].cells, halves);
    ASSERT_EQ(owner.days.channels.size(), 3u);
    EXPECT_EQ(owner.days.channels[0].cells, (std::vector<int>{0, 1}));
    EXPECT_EQ(owner.days.channels[2].cells, (std::vector<int>{1, 0}));

    EXPECT_EQ(owner.exportSize, quint64(bigClip)) << "both halves of the size";
    EXPECT_EQ(owner.thumbnails, (QStringList{QString("%1 40 28").arg(Clock(10, 0, 0).toSecsSinceEpoch())}))
        << "a codec outside the four is not passed on";
}

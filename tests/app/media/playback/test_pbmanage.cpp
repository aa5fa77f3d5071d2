/*
 * Runs a playback manager's commands against a recording session and checks the exact order of
 * posted messages and session calls, then the play-state word, direction and speed. Messages and
 * calls land in one list because the session also watches the manager; take() hands that list over
 * and empties it, so a test takes once after its setup and again after the step under test. Tables
 * of cases cover commands, play-time updates and event texts, while single tests cover session
 * messages, searches, record maps and the answers given without a session.
 */
#include "recordingsession.h"
#include <testsupport.h>

#include <media/pbmanage.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The starting points of the command table.
enum class Start { Stopped, ClosedSearch, PausedOpen, ForwardOpen, BackwardOpen, Forward2Channel3 };

// Brings a manager bound to session into a starting state, then clears the log.
void prepare(CPBManage &pb, RecordingSession &session, Start start)
{
    // The session must be bound first: without one the opening commands below return false and the
    // manager would stay stopped.
    pb.SetSession(&session);
    switch (start) {
    case Start::Stopped:
    case Start::ClosedSearch:
        // Both names stand for a freshly bound manager: no search open, state word 0, speed 1.
        break;
    case Start::PausedOpen:
        // With 0 as the second argument the search opens paused in forward mode.
        pb.OpenSearchAt(pb.GetPlayTime(), 0);
        break;
    case Start::ForwardOpen:
        pb.PlayFrom(1);
        break;
    case Start::BackwardOpen:
        pb.StartPlayback(1);
        break;
    case Start::Forward2Channel3:
        // Channel and speed are moved off their starting values of -1 and 1, so that Close has
        // something to reset and its M3 and M2 show in the log.
        pb.SetChannel(3);
        pb.PlayFrom(2);
        break;
    }
    // The watch starts after the start state is reached, so the messages of the setup are not
    // logged. The session calls of the setup are logged even without a watch, and take() drops
    // them.
    session.watch(pb);
    session.take();
}

struct CommandCase {
    // Becomes the test's name suffix, so gtest needs it unique within the table and made of
    // letters, digits or underscores.
    const char *name;
    Start start;
    bool connectResult;
    // The result of the command is thrown away here; the false answers are checked in
    // WithoutASessionCommandsDoNothing.
    std::function<void(CPBManage &)> command;
    QStringList expected;  // messages (M<code>) and session calls, in order
    int state;             // play-state word afterwards
    int direction;
    int speed;
};

// gtest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as a dump of raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class CommandSequence : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandSequence, GivesTheMessagesAndSessionCallsInOrder)
{
    const CommandCase &c = GetParam();
    // Declared before the manager and so destroyed after it, because the manager stays bound to it
    // until its own end.
    RecordingSession session;
    CPBManage pb;
    prepare(pb, session, c.start);
    // Set after prepare, so the start state is reached with the session's default answer and the
    // command under test is the first to meet a refused connect. A refused PlayFrom ends in
    // forward mode with the paused bit set, while a refused StepNext leaves the state at 0.
    session.connectResult = c.connectResult;
    c.command(pb);
    EXPECT_EQ(session.take(), c.expected);
    EXPECT_EQ(pb.GetPlayState(), c.state);
    EXPECT_EQ(pb.GetDirection(), c.direction);
    EXPECT_EQ(pb.GetSpeed(), c.speed);
}

const int kFwd = CPBManage::kModeForward;
const int kBack = CPBManage::kModeBackward;
const int kPause = CPBManage::kPaused;

// Messages follow changed values: M2 goes with the speed, M4 with the direction, M1 with the state
// word. PlayFrom(2) on a new manager moves speed 1 to 2, direction 0 to 1 and state 0 to forward,
// so all three appear; StartPlayback(4) finds direction 0 in place already and posts no M4. The
// first argument of ConnectSearch is 1 for forward, 2 for backward and 0 for a paused opening, and
// the last is the channel, -1 until one is set.
INSTANTIATE_TEST_SUITE_P(
    CPBManage, CommandSequence,
    ::testing::Values(
        // Opening the search sets speed, direction and state before the
        // connect, so the stream paces the very first frames forward.
        CommandCase{"PlayFromClosed", Start::ClosedSearch, true, [](CPBManage &pb) { pb.PlayFrom(2); },
                    {"M2", "M4", "M1", "ConnectSearch(1,7,-1)"}, kFwd, 1, 2},
        CommandCase{"PlayFromOpen", Start::PausedOpen, true, [](CPBManage &pb) { pb.PlayFrom(1); },
                    {"M1", "PlayForward(1)"}, kFwd, 1, 1},
        CommandCase{"PlayFromFailedConnect", Start::ClosedSearch, false, [](CPBManage &pb) { pb.PlayFrom(1); },
                    {"M4", "M1", "ConnectSearch(1,7,-1)", "M1"}, kFwd | kPause, 1, 1},
        CommandCase{"StartPlaybackClosed", Start::ClosedSearch, true, [](CPBManage &pb) { pb.StartPlayback(4); },
                    {"M2", "M1", "ConnectSearch(2,7,-1)"}, kBack, 0, 4},
        CommandCase{"StartPlaybackOpen", Start::ForwardOpen, true, [](CPBManage &pb) { pb.StartPlayback(3); },
                    {"M2", "M4", "M1", "PlayBackward(3)"}, kBack, 0, 3},
        CommandCase{"OpenPausedAt", Start::ClosedSearch, true,
                    [](CPBManage &pb) { pb.OpenSearchAt(pb.GetPlayTime(), 0); },
                    {"ConnectSearch(0,7,-1)", "M4", "M1"}, kFwd | kPause, 1, 1},
        CommandCase{"PlayInDirectionBackward", Start::ForwardOpen, true,
                    [](CPBManage &pb) { pb.PlayInDirection(0, 2); }, {"M2", "M4", "M1", "PlayBackward(2)"}, kBack, 0,
                    2},
        CommandCase{"ChangeSpeedForward", Start::ForwardOpen, true, [](CPBManage &pb) { pb.ChangeSpeed(2); },
                    {"M2", "Play(2,fwd)"}, kFwd, 1, 2},
        CommandCase{"ChangeSpeedBackward", Start::BackwardOpen, true, [](CPBManage &pb) { pb.ChangeSpeed(3); },
                    {"M2", "Play(3,back)"}, kBack, 0, 3},
        CommandCase{"PausePlaying", Start::ForwardOpen, true, [](CPBManage &pb) { pb.Pause(5); },
                    {"M1", "StopPlayback(5)"}, kFwd | kPause, 1, 1},
        CommandCase{"PauseStopped", Start::Stopped, true, [](CPBManage &pb) { pb.Pause(0); }, {}, 0, 0, 1},
        CommandCase{"PausePaused", Start::PausedOpen, true, [](CPBManage &pb) { pb.Pause(0); }, {}, kFwd | kPause,
                    1, 1},
        CommandCase{"ResumePaused", Start::PausedOpen, true, [](CPBManage &pb) { pb.Resume(); },
                    {"M1", "ResumePlayback"}, kFwd, 1, 1},
        CommandCase{"ResumePlaying", Start::ForwardOpen, true, [](CPBManage &pb) { pb.Resume(); }, {}, kFwd, 1, 1},
        // Each step sets its own direction: next forward, previous backward.
        CommandCase{"StepNextWhilePlayingForward", Start::ForwardOpen, true, [](CPBManage &pb) { pb.StepNext(); },
                    {"M1", "StopPlayback(1)", "M5", "StepForward"}, kFwd | kPause, 1, 1},
        CommandCase{"StepPreviousWhilePlayingForward", Start::ForwardOpen, true,
                    [](CPBManage &pb) { pb.StepPrevious(); },
                    {"M1", "StopPlayback(1)", "M4", "M5", "StepBackward"}, kFwd | kPause, 0, 1},
        CommandCase{"StepNextWhilePlayingBackward", Start::BackwardOpen, true, [](CPBManage &pb) { pb.StepNext(); },
                    {"M1", "StopPlayback(1)", "M4", "M5", "StepForward"}, kBack | kPause, 1, 1},
        CommandCase{"StepPreviousClosed", Start::ClosedSearch, true, [](CPBManage &pb) { pb.StepPrevious(); },
                    {"ConnectSearch(0,7,-1)", "M4", "M1", "M4", "M5", "StepBackward"}, kFwd | kPause, 0, 1},
        CommandCase{"StepNextFailedConnect", Start::ClosedSearch, false, [](CPBManage &pb) { pb.StepNext(); },
                    {"ConnectSearch(0,7,-1)"}, 0, 0, 1},
        CommandCase{"Close", Start::Forward2Channel3, true, [](CPBManage &pb) { pb.Close(); },
                    {"DisconnectSearch", "M1", "M3", "CloseAllSearchStreams", "M8", "M2"}, 0, 1, 1},
        CommandCase{"SeekFirstRecording", Start::ForwardOpen, true, [](CPBManage &pb) { pb.PlaybackType5(); },
                    {"PlaybackType5"}, kFwd, 1, 1}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

TEST(CPBManage, WithoutASessionCommandsDoNothing)
{
    // Attached through watch() but not bound with SetSession: it hears the manager's messages
    // while the manager has no session to call.
    RecordingSession watcher;
    CPBManage pb;
    watcher.watch(pb);
    EXPECT_FALSE(pb.PlayFrom(2));
    EXPECT_FALSE(pb.StartPlayback(1));
    EXPECT_FALSE(pb.PlayInDirection(1, 1));
    EXPECT_FALSE(pb.StepNext());
    EXPECT_FALSE(pb.OpenSearchAt(pb.GetPlayTime(), 1));
    EXPECT_FALSE(pb.Pause(0));
    EXPECT_FALSE(pb.Resume());
    pb.Close();
    pb.PostControlParameter(3);
    EXPECT_EQ(pb.GetEventCount({}), 0);
    // The two counts answer differently without a session, 0 for events and -1 for POS events, so
    // a caller cannot test both in the same way.
    EXPECT_EQ(pb.GetPOSEventCount({}), -1);
    EXPECT_EQ(pb.CalcExportDataSize({0}, {}, {}, false, false, -1, false, 4, true), 0u);
    EXPECT_TRUE(watcher.take().isEmpty());
    // The refused PlayFrom(2) must leave no trace: the speed is still the initial 1 and no mode
    // bit is set.
    EXPECT_EQ(pb.GetPlayState(), 0);
    EXPECT_EQ(pb.GetSpeed(), 1);
}

TEST(CPBManage, UnchangedValuesPostNothing)
{
    RecordingSession watcher;
    CPBManage pb;
    watcher.watch(pb);
    // These five calls repeat the values a new manager starts with, and a setter posts just on a
    // change.
    pb.SetSpeed(1);
    pb.SetPlayState(0);
    pb.SetPaused(false);
    pb.SetChannel(-1);
    // The starting direction 0 is also the value of backward play, so a first forward play counts
    // as a change of direction and a first backward play does not.
    pb.SetDirection(0);
    EXPECT_TRUE(watcher.take().isEmpty());
    pb.SetChannel(2);
    pb.SetChannel(2);
    // Two equal calls give one message: the first moves the channel from -1 to 2, the second finds
    // 2 in place.
    EXPECT_EQ(watcher.take(), QStringList{"M3"});
}

// ---------------------------------------------------------------- play time

struct TimeCase {
    const char *name;
    int state;
    int direction;
    // Counted from the base time 10:00:00.200 set in the test body.
    qint64 offsetMs;
    bool filter;
    // Independent of stored: a time can be taken over without being announced, as in
    // Forward30sBack.
    bool posted;
    bool stored;
};

void PrintTo(const TimeCase &c, std::ostream *os) { *os << c.name; }

class PlayTimeFilter : public ::testing::TestWithParam<TimeCase> {};

TEST_P(PlayTimeFilter, StoresAndAnnouncesByDirection)
{
    const TimeCase &c = GetParam();
    RecordingSession watcher;
    CPBManage pb;
    // The 200 ms make the whole-second rule visible: an offset of 700 gives 10:00:00.900, still
    // the same second and dropped, while 1000 gives 10:00:01.200 and is taken.
    const QDateTime base(QDate(2024, 5, 1), QTime(10, 0, 0, 200), Qt::UTC);
    // Passed unfiltered and before the watch starts, so the base is in place whatever the case
    // sets and its message is not counted.
    pb.UpdatePlayTime(base, false);
    pb.SetPlayState(c.state);
    pb.SetDirection(c.direction);
    watcher.watch(pb);
    const QDateTime t = base.addMSecs(c.offsetMs);
    pb.UpdatePlayTime(t, c.filter);
    EXPECT_EQ(watcher.take(), c.posted ? QStringList{"M0"} : QStringList{});
    // For a dropped time the getter must still give the base, which tells dropped from stored but
    // not announced.
    EXPECT_EQ(pb.GetPlayTime(), c.stored ? t : base);
}

constexpr int kF = CPBManage::kForward;
constexpr int kB = CPBManage::kBackward;

// With the filter on, a time that runs against the direction is stored but not announced if the
// distance is small: 30 s back in forward play is silent, 90 s back is posted. Backward play
// mirrors this, with 30 s onward silent. StepPreviousFromForward shows that the direction decides
// and not the mode bit: the state says forward, the direction backward, and 2 s back is posted. A
// stopped manager announces 30 s back as well.
INSTANTIATE_TEST_SUITE_P(
    CPBManage, PlayTimeFilter,
    ::testing::Values(TimeCase{"SameSecond", kFwd, kF, 700, true, false, false},
                      TimeCase{"ForwardOnward", kFwd, kF, 1000, true, true, true},
                      TimeCase{"Forward30sBack", kFwd, kF, -30000, true, false, true},
                      TimeCase{"Forward90sBack", kFwd, kF, -90000, true, true, true},
                      TimeCase{"Forward30sBackUnfiltered", kFwd, kF, -30000, false, true, true},
                      TimeCase{"PausedForward30sBack", kFwd | kPause, kF, -30000, true, false, true},
                      TimeCase{"Backward30sOn", kBack, kB, 30000, true, false, true},
                      TimeCase{"Backward30sBack", kBack, kB, -30000, true, true, true},
                      // A step back from forward play moves the timeline back.
                      TimeCase{"StepPreviousFromForward", kFwd | kPause, kB, -2000, true, true, true},
                      TimeCase{"Stopped30sBack", CPBManage::kStopped, kF, -30000, true, true, true}),
    [](const ::testing::TestParamInfo<TimeCase> &info) { return std::string(info.param.name); });

TEST(CPBManage, SetPlayTimeJumpsThroughTheSession)
{
    RecordingSession session;
    CPBManage pb;
    prepare(pb, session, Start::ForwardOpen);
    pb.SetChannel(2);
    // Drops the M3 of the channel change, so the list below starts with the jump.
    session.take();
    pb.SetPlayTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC));
    EXPECT_EQ(session.take(), (QStringList{"M0", "M6", "PlayAt(2024-5-1 9:30:15,2)"}));

    // A closed search is opened at the new time, paused.
    session.searchOpen = false;
    pb.SetPlayTime(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0), Qt::UTC));
    // The direction is forward from the earlier play, so no M4 is posted, unlike OpenPausedAt,
    // which starts from direction 0. The state goes from forward to forward and paused, which
    // gives the M1.
    EXPECT_EQ(session.take(), (QStringList{"M0", "M6", "ConnectSearch(0,7,2)", "M1"}));
    EXPECT_EQ(pb.GetPlayTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0), Qt::UTC));
}

TEST(CPBManage, SessionMessagesPauseOrOpenThePlayback)
{
    RecordingSession session;
    CPBManage pb;
    pb.SetSession(&session);
    // Code 2 leaves a stopped manager alone, whereas code 0 puts it into forward mode, paused.
    session.sender.Post(2, 0, 0, false);
    EXPECT_EQ(pb.GetPlayState(), 0);
    session.sender.Post(0, 0, 0, false);
    EXPECT_EQ(pb.GetPlayState(), CPBManage::kModeForward | CPBManage::kPaused);

    // Playing again first makes the paused bit seen after code 1 a change and not a leftover.
    pb.PlayFrom(1);
    EXPECT_EQ(pb.GetPlayState(), CPBManage::kModeForward);
    session.sender.Post(1, 0, 0, false);
    EXPECT_EQ(pb.GetPlayState(), CPBManage::kModeForward | CPBManage::kPaused);

    // Unbound, the session's messages reach the manager no more.
    pb.SetSession(nullptr);
    // Forced to 0 so that a message still arriving would show, since code 0 turned this very state
    // into forward and paused above.
    pb.SetPlayState(0);
    session.sender.Post(0, 0, 0, false);
    EXPECT_EQ(pb.GetPlayState(), 0);
}

TEST(CPBManage, ControlParameterIsQueuedToTheHandlers)
{
    RecordingSession session;
    CPBManage pb;
    pb.SetSession(&session);
    session.watch(pb);
    pb.PostControlParameter(4);
    // The message is delivered later, so the test waits for it. peek() leaves the log as it is,
    // where take() would empty it at each poll.
    EXPECT_TRUE(orvtest::waitUntil([&] { return session.peek().contains("M7"); }));
}

// ---------------------------------------------------------------- searches

TEST(CPBManage, SearchesUseTheSelectedChannelAndReplaceTheirResults)
{
    RecordingSession session;
    CPBManage pb;
    pb.SetSession(&session);
    pb.SetChannel(5);
    // The count of 12 differs from the 4 items below, so a result getter that gave back the count
    // would be noticed.
    session.countAnswer = 12;
    for (int i = 0; i < 4; ++i) {
        PB_EVENT_ITEM item;
        item.position = i;
        session.eventsAnswer.append(item);
    }
    session.take();
    EXPECT_EQ(pb.GetEventCount({}), 12);
    // Answered from the stored number: the log below holds a single GetEventCount.
    EXPECT_EQ(pb.GetStoredEventCount(), 12);
    EXPECT_TRUE(pb.SearchEvents({}));
    EXPECT_TRUE(pb.SearchEvents({}));
    EXPECT_EQ(pb.GetPOSEventCount({}), 12);
    EXPECT_TRUE(pb.SearchPOSEvents({}));
    // Event calls carry the selected channel 5, the POS calls carry none.
    EXPECT_EQ(session.take(), (QStringList{"GetEventCount(5)", "SearchEvents(5)", "SearchEvents(5)",
                                           "GetPOSEventCount", "SearchPOSEvents"}));

    QList<PB_EVENT_ITEM> all;
    EXPECT_EQ(pb.GetEventResults(all), 4);  // the second search replaced the first
    QList<PB_EVENT_ITEM> some;
    EXPECT_EQ(pb.GetEventResultsRange(some, 1, 2), 2);
    // ASSERT ends the test here if the list is short, before the index below reads past its end.
    ASSERT_EQ(some.size(), 2);
    // Each item's position is its index, so position 1 shows that the range start counts from
    // zero.
    EXPECT_EQ(some[0].position, 1);
    // A range past the end keeps to the results there are.
    QList<PB_EVENT_ITEM> tail;
    EXPECT_EQ(pb.GetPOSEventResultsRange(tail, 3, 40), 1);
    // No VA search has run, so there is nothing to hand out and the answer is 0 rather than an
    // error value.
    EXPECT_EQ(pb.GetVAEventResultsRange(tail, 0, 3), 0);

    QList<int> sections;
    EXPECT_TRUE(pb.GetOverlappedInfo(pb.GetPlayTime(), &sections));
    EXPECT_EQ(sections, (QList<int>{3, 1}));
}

TEST(CPBManage, RecordStatusIsAskedOnlyOfAnOpenSearch)
{
    RecordingSession session;
    CPBManage pb;
    const QDateTime day = pb.GetPlayTime();
    auto requests = [&] {
        // A braced list is evaluated from left to right, which fixes the order of the four calls
        // in the log.
        return QList<bool>{pb.RequestRecordStatus(), pb.RequestRecInfo1Min(day, 24),
                           pb.RequestRecInfo30Min(day, 744), pb.RequestRecInfo1Day(day, 31)};
    };
    EXPECT_EQ(requests(), (QList<bool>{false, false, false, false})) << "no session";
    pb.SetSession(&session);
    session.take();
    EXPECT_EQ(requests(), (QList<bool>{false, false, false, false})) << "search closed";
    session.searchOpen = true;
    EXPECT_EQ(requests(), (QList<bool>{true, true, true, true}));
    // Nothing was taken since the round with the closed search, so these four entries also show
    // that the closed round made no session call.
    EXPECT_EQ(session.take(), (QStringList{"GetRecordRange", "GetMinuteRecordStatus(24)",
                                           "GetHalfHourRecordStatus(744)", "GetDayRecordStatus(31)"}));
}

TEST(CPBManage, AThumbnailRequestGoesToTheSessionAsItIs)
{
    RecordingSession session;
    CPBManage pb;
    const QDateTime start(QDate(2024, 3, 10), QTime(10, 0), Qt::UTC);
    EXPECT_FALSE(pb.RequestThumbnails(2, start, 120, 33)) << "no session";
    pb.SetSession(&session);
    session.take();
    // The session's search is still closed here: unlike the record status requests, this one does
    // not need it open.
    EXPECT_TRUE(pb.RequestThumbnails(2, start, 120, 33));
    EXPECT_EQ(session.take(), (QStringList{"GetThumbnails(2, 2024-03-10T10:00:00Z, 120, 33)"}));
}

TEST(CPBManage, FindFilterIdMatchesNameAndText)
{
    CPBManage pb;
    // Both filters share the name, so the text has to decide between them.
    pb.SetSearchFilters({{7, "Keyword", 0, 0, "Coffee", ""}, {9, "Keyword", 0, 0, "Tea", ""}});
    EXPECT_EQ(pb.FindFilterId("Keyword", "Tea"), 9);
    EXPECT_EQ(pb.FindFilterId("Keyword", "Milk"), -1);
    EXPECT_EQ(pb.FindFilterId("Other", "Tea"), -1);
}

TEST(CPBManage, RecordInfoStartsFullAndResetsSo)
{
    CPBManage pb;
    EXPECT_EQ(pb.GetMonthMap().GetCount(), 12u);
    // The minute map starts with bits 0 to 59 set, the second map with the same bits clear.
    for (unsigned bit = 0; bit < 60; ++bit) {
        EXPECT_TRUE(pb.GetMinuteMap().Test(bit));
        EXPECT_FALSE(pb.GetSecondMap().Test(bit));
    }
    EXPECT_TRUE(pb.GetHourMap().Test(24));
    EXPECT_TRUE(pb.GetDayMap().Test(30));
}

// ---------------------------------------------------------------- texts

struct TextCase {
    unsigned int code;
    int level;
    const char *value;
    const char *text;
};

void PrintTo(const TextCase &c, std::ostream *os) { *os << std::hex << c.code << " level " << c.level; }

class EventTypeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EventTypeText, NamesTheCode)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(CPBManage::GetEventTypeText(c.code, c.level, QString::fromLatin1(c.value)), QString::fromLatin1(c.text));
}

// A value is shortened once it is above 1000: "1500" gives 1.5m and "2500000" gives 2.5-, while
// "1000" and "12" keep their digits and get a u. An empty value leaves the bare label, level 5
// gives no text at all, and level 6 puts the value in unchanged. Code 0 reads "Unknown", but a
// non-zero code without a name, such as 3, reads "Unknown Event".
INSTANTIATE_TEST_SUITE_P(CPBManage, EventTypeText,
                         ::testing::Values(TextCase{0x80000000u, 2, "1500", "Caustion: 1.5m"},
                                           TextCase{0x80000000u, 3, "12", "Warning: 12u"},
                                           TextCase{0x80000000u, 4, "2500000", "Normal: 2.5-"},
                                           TextCase{0x80000000u, 4, "1000", "Normal: 1000u"},
                                           TextCase{0x80000000u, 2, "", "Caustion: "},
                                           TextCase{0x80000000u, 5, "12", ""},
                                           TextCase{0x80000000u, 6, "disk 3", "Log: disk 3"},
                                           TextCase{0x800000, 0, "", "VA Zone"},
                                           TextCase{0x400000, 0, "", "VA Zone"},
                                           TextCase{256, 0, "", "Motion"}, TextCase{32, 0, "", "On Boot"},
                                           TextCase{0, 0, "", "Unknown"}, TextCase{3, 0, "", "Unknown Event"}));

TEST(CPBManage, VATextsAndEventBits)
{
    EXPECT_EQ(CPBManage::GetVAEventTypeText(13), "Intrusion");
    EXPECT_EQ(CPBManage::GetVAEventTypeText(6), "Motion");
    // 5 and 14 lie right beside the named types 6 and 13, and both fall back to the same text as a
    // negative type.
    EXPECT_EQ(CPBManage::GetVAEventTypeText(5), "Unknown");
    EXPECT_EQ(CPBManage::GetVAEventTypeText(14), "Unknown");
    EXPECT_EQ(CPBManage::GetVAEventTypeText(-1), "Unknown");
    // The index is not a shift count: 0 gives 64 and 29 gives 4.
    EXPECT_EQ(CPBManage::EventTypeBit(0), 64u);
    EXPECT_EQ(CPBManage::EventTypeBit(12), 0x800000u);
    EXPECT_EQ(CPBManage::EventTypeBit(24), 0x80000000u);
    EXPECT_EQ(CPBManage::EventTypeBit(29), 4u);
    // One past the last index, or below zero, gives an empty mask, so such an index selects no
    // event.
    EXPECT_EQ(CPBManage::EventTypeBit(30), 0u);
    EXPECT_EQ(CPBManage::EventTypeBit(-1), 0u);
}

} // namespace

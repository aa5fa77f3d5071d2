// The search session without a socket: the event code tables, the device
// information with its capability and daylight-saving keys, the ready
// sequence's replies, the request bytes of every query, the reply lengths,
// paging, the record maps, playback frames and pause, and the facade's
// speed tables and waits. Requests are read from the send observer, replies
// fed through the record cutter.
#include "recordingsearchowner.h"

#include <devport3/pwt/pwteventcodes.h>
#include <devport3/pwt/pwtsearchcmdmanager.h>
#include <devport3/pwt/pwtsearchuithread.h>

#include <gtest/gtest.h>
#include <testsupport.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <map>
#include <mutex>

using namespace devport3;

namespace {

using pwt::PutU32;
using pwt::U32;

// Builds a control record of the given total length, 76-byte header included, with the body
// zeroed. A length below 76 would wrap round in the subtraction. The fields map an offset in the
// record to its 32-bit value.
std::vector<uint8_t> Control(uint32_t command, size_t length, std::map<size_t, uint32_t> fields = {})
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command, length - 76);
    for (const auto &f : fields)
        PutU32(r.data(), f.first, f.second);
    return r;
}

// A device information reply: header, text and a closing zero byte. Offset 16 says that text
// follows and offset 20 gives its length with the zero. "O2_INTERFACE=Y" has 14 characters, so the
// record is 76 + 14 + 1 = 91 bytes long.
std::vector<uint8_t> TextReply(const std::string &text)
{
    std::vector<uint8_t> r = Control(72, 76 + text.size() + 1, {{16, 1}, {20, uint32_t(text.size() + 1)}});
    std::memcpy(r.data() + 76, text.data(), text.size());
    return r;
}

// A media record holds its payload length in the header word where a control record holds its
// command. The fields must stay inside the header, since the payload pattern is written after
// them.
std::vector<uint8_t> Media(uint32_t kind, uint32_t length, std::map<size_t, uint32_t> fields = {})
{
    std::vector<uint8_t> r = pwt::NewRequest(kind, length, length);
    for (const auto &f : fields)
        PutU32(r.data(), f.first, f.second);
    for (uint32_t i = 0; i < length; ++i)
        r[76 + i] = uint8_t(i * 7 + 1);
    return r;
}

// A search reply whose claimed count and carried records can differ, which the paging and
// huge-count tests need. The count is the last word of the fixed part: at 80 when fixed is 84, at
// 76 when it is 80. Each record starts with its own index, so a test can tell which ones were
// kept.
std::vector<uint8_t> Results(uint32_t command, uint32_t count, uint32_t records, size_t fixed, size_t size)
{
    std::vector<uint8_t> r = Control(command, fixed + records * size);
    PutU32(r.data(), fixed - 4, count);
    for (uint32_t i = 0; i < records; ++i)
        PutU32(r.data(), fixed + i * size, i);
    return r;
}

pwt::DateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    pwt::DateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// Every request the sessions queue, in order.
struct Sent {
    // Guards the records, as a request may be queued on another thread: the huge-count test runs
    // its calls through std::async while the test thread polls.
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> records;
    // The observer is global and keeps a pointer to this object, so it has to be removed before
    // the object dies. SearchSpan::TearDown does that.
    void Install()
    {
        CPwtConnection::SetSendObserver([this](const CPwtConnection *, const uint8_t *r, size_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            records.emplace_back(r, r + n);
        });
    }
    // Hands over the requests so far and leaves the list empty, so a later Take returns just what
    // was queued after this one.
    std::vector<std::vector<uint8_t>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(records);
    }
};

// Runs a session without a socket. Requests are caught by the send observer, replies go straight
// into ParseBytes on the test's thread, and what the session reports ends in owner. Its effects
// can therefore be checked as soon as Feed returns.
class SearchSpan : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPwtConnection::SetWaitScale(20);
        sent.Install();
        Attach(ui.GetCmdManager());
    }
    void TearDown() override
    {
        // Acts on whatever session is attached at the end. Tests that attach others must detach
        // those themselves and attach the facade's again.
        session->SetNotifyCallback(nullptr, nullptr);
        session->SetStreamCallback(nullptr, nullptr);
        CPwtConnection::SetSendObserver(nullptr);
        CPwtConnection::SetWaitScale(1000);
    }
    void Attach(const std::shared_ptr<CPwtSearchCmdManager> &s)
    {
        session = s;
        session->SetNotifyCallback(&RecordingSearchOwner::OnNotify, &owner);
        session->SetStreamCallback(&RecordingSearchOwner::OnFrame, &owner);
    }
    // Takes the bytes by value because ParseBytes wants a writable buffer; the caller's record
    // stays as it was and can be fed again.
    PwtCutResult Feed(std::vector<uint8_t> bytes) { return session->ParseBytes(bytes.data(), bytes.size()); }
    size_t Consumed(const std::vector<uint8_t> &bytes) { return Feed(bytes).consumed; }
    // Device information, then a reply 107 that wants no second login.
    void Ready(const std::string &text = "O2_INTERFACE=Y")
    {
        // The 77 is the header plus the text's closing zero. A failing ASSERT in here leaves this
        // helper but not the calling test.
        ASSERT_EQ(Consumed(TextReply(text)), 77 + text.size());
        ASSERT_EQ(Consumed(Control(107, 76)), 76u);
        ASSERT_TRUE(session->IsReady());
        // The device information makes the session send a query of its own. Emptying both lists
        // lets a test count from zero.
        sent.Take();
        owner.Clear();
    }

    Sent sent;
    RecordingSearchOwner owner;
    CPwtSearchUIThread ui;
    std::shared_ptr<CPwtSearchCmdManager> session;
};

} // namespace

TEST(PwtEventCodes, TablesBothWays)
{
    // Kinds 13, 2, 6, 3 and 12 have bits of their own. Others, here 1 and 64, pass through with
    // their value unchanged.
    const std::vector<std::pair<uint32_t, uint32_t>> bits = {{13, 0x01}, {2, 0x04}, {6, 0x08}, {3, 0x10},
                                                             {12, 0x20}, {1, 1},    {64, 64}};
    for (const auto &c : bits)
        EXPECT_EQ(ToPwtEventSearchBit(c.first), c.second) << c.first;
    // The way back from the recorder's event types. It is a separate table and not the inverse of
    // the bits: kind 2 is searched with bit 4 but reported as type 3.
    const std::vector<std::pair<uint32_t, uint32_t>> types = {{2, 13}, {3, 2}, {4, 6}, {5, 3}, {6, 12}, {7, 7}, {1, 1}};
    for (const auto &c : types)
        EXPECT_EQ(FromPwtEventType(c.first), c.second) << c.first;
    // Kinds 15 to 22 map one to one onto 0 to 7, out of order. For example, 19 gives 6 and 6 gives
    // 19 again. Outside the range the answer is -1 on the way out and 0 on the way back.
    const int32_t va[] = {0, 2, 3, 4, 6, 1, 7, 5};
    for (uint32_t k = 15; k <= 22; ++k) {
        EXPECT_EQ(ToPwtVaType(k), va[k - 15]) << k;
        EXPECT_EQ(FromPwtVaType(uint32_t(ToPwtVaType(k))), k);
    }
    EXPECT_EQ(ToPwtVaType(14), -1);
    EXPECT_EQ(ToPwtVaType(23), -1);
    EXPECT_EQ(FromPwtVaType(8), 0u);
    // The facade ORs pass-through kinds into the mask as they are.
    EXPECT_EQ(CPwtSearchUIThread::EventKindMask({13, 2, 64}), 0x45u);
}

TEST_F(SearchSpan, DeviceInformationSetsCapabilitiesAndTheDstWindow)
{
    const int year = QDate::currentDate().year();
    // The key has a month, a day and an hour but no year, so the expected moment is taken in the
    // current year, with the hour read as UTC.
    const int64_t march31 = QDateTime(QDate(year, 3, 31), QTime(2, 0), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        const char *text;
        bool o2, playPause, dual, sync, scrambled, dstValid;
        uint8_t dst[3];
    };
    // The DST rows differ in what survives. Lower-case keys still give a window but leave the
    // three bytes 0. February 30 gives no window, yet its bytes are kept. A value of -1 or one
    // without the hour gives neither.
    const Case cases[] = {
        {"O2_INTERFACE=Y DST_END=03_31_02 X=1", true, false, false, false, false, true, {3, 31, 2}},
        {"O2_INTERFACE=Y DST_END=03_31_02", true, false, false, false, false, true, {3, 31, 2}},
        {"o2_interface=y dst_end=03_31_02", true, false, false, false, false, true, {0, 0, 0}},
        {"O2_INTERFACE=Y DST_END=-1", true, false, false, false, false, false, {0, 0, 0}},
        {"O2_INTERFACE=Y DST_END=02_30_02", true, false, false, false, false, false, {2, 30, 2}},
        {"O2_INTERFACE=Y DST_END=03_31", true, false, false, false, false, false, {0, 0, 0}},
        {"ORVALITE_PLAY_PAUSE=Y O2_INTERFACE=Y DUAL_RECORDING=Y SYNC_PLAYBACK=Y GDPR_ENC=1", true, true, true, true,
         true, false, {0, 0, 0}},
        {"O2_INTERFACE=N DUAL_RECORDING=Y", false, false, true, false, false, false, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new session for each row, so that a capability found in one text cannot linger into
        // the next.
        auto fresh = CPwtSearchCmdManager::Create();
        Attach(fresh);
        owner.Clear();
        ASSERT_EQ(Consumed(TextReply(c.text)), 77 + std::strlen(c.text));
        EXPECT_EQ(session->IsO2Interface(), c.o2);
        EXPECT_EQ(session->IsPlayPause(), c.playPause);
        EXPECT_EQ(session->IsDualRecording(), c.dual);
        EXPECT_EQ(session->IsSyncPlayback(), c.sync);
        EXPECT_EQ(owner.syncPlayback, c.sync);
        EXPECT_EQ(session->HasScrambledFrames(), c.scrambled);
        EXPECT_EQ(owner.dstValid, c.dstValid);
        if (c.dstValid) {
            EXPECT_EQ(owner.dstEnd, march31);
            // The window is the one hour before the end: with an end at 02:00 it starts at 01:00.
            EXPECT_EQ(owner.dstStart, march31 - 3600);
        }
        uint8_t dst[3];
        session->GetDstEnd(dst);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 3), std::vector<uint8_t>(c.dst, c.dst + 3));
        // Without the O2 interface: code 2, and the session stays connecting.
        EXPECT_EQ(owner.Codes(), c.o2 ? std::vector<int>{} : std::vector<int>{2});
        EXPECT_FALSE(session->IsReady());
        // This session is released at the end of the pass, so its callbacks are taken off here;
        // TearDown sees the attached session alone.
        session->SetNotifyCallback(nullptr, nullptr);
        session->SetStreamCallback(nullptr, nullptr);
    }
    Attach(ui.GetCmdManager());
}

TEST_F(SearchSpan, DeviceInformationWithoutTextLeavesTheSessionConnecting)
{
    // Offset 16 is 0, so no text follows and the 40 at offset 20 must not count. Waiting for 76 +
    // 40 bytes would stall the session.
    EXPECT_EQ(Consumed(Control(72, 76, {{16, 0}, {20, 40}})), 76u);
    EXPECT_TRUE(owner.Codes().empty());
    // No socket is involved, so the state is still the one from creation. The reply brings neither
    // a code nor a change.
    EXPECT_EQ(session->GetState(), CPwtConnection::kInitial);
}

TEST_F(SearchSpan, SecondLoginRepliesDecideTheReadyState)
{
    ASSERT_EQ(Consumed(TextReply("O2_INTERFACE=Y")), 91u);
    // The values at offsets 20 and 24 make this reply ask for the second login. The all-zero 107
    // in Ready() makes the session ready at once.
    ASSERT_EQ(Consumed(Control(107, 76, {{20, 99}, {24, 1}})), 76u);
    EXPECT_EQ(owner.Codes(), std::vector<int>{9});
    EXPECT_FALSE(session->IsReady());
    // 4097 at offset 16 accepts the second login. The 3 further down refuses it.
    ASSERT_EQ(Consumed(Control(108, 76, {{16, 4097}})), 76u);
    EXPECT_TRUE(session->IsReady());
    EXPECT_EQ(owner.Codes(), (std::vector<int>{9, 1}));
    // Ready: a search, a channel change; then a refused second login.
    session->SetChannelMask(3);
    ASSERT_TRUE(session->ChangeChannels(3));
    // Both searches set their first-request flags, so the refusal below has something to clear.
    ASSERT_TRUE(session->SearchEvents(1, 1, Dt(2018, 8, 23), Dt(2018, 8, 24), false, false, 0));
    ASSERT_TRUE(session->SearchVaEvents(1, {0}, Dt(2018, 8, 23), Dt(2018, 8, 24), false, false, 0));
    const int clears = owner.dateClears;
    // A refusal takes even a ready session back to connecting. It asks for the login again, drops
    // both first-request flags, clears the owner's dates once more and forgets the last channel
    // mask.
    ASSERT_EQ(Consumed(Control(108, 76, {{16, 3}})), 76u);
    EXPECT_EQ(session->GetState(), CPwtConnection::kConnecting);
    EXPECT_EQ(owner.Codes(), (std::vector<int>{9, 1, 9}));
    EXPECT_FALSE(session->IsEventFirstRequest());
    EXPECT_FALSE(session->IsVaFirstRequest());
    EXPECT_EQ(owner.dateClears, clears + 1);
    // The last mask was forgotten: once ready again the same mask goes out.
    ASSERT_EQ(Consumed(Control(108, 76, {{16, 4097}})), 76u);
    sent.Take();
    EXPECT_TRUE(session->ChangeChannels(3));
    EXPECT_FALSE(session->ChangeChannels(3));
    // Two calls with the same mask but one request: the first goes out because the mask was
    // forgotten, the second finds it unchanged.
    EXPECT_EQ(sent.Take().size(), 1u);
}

TEST_F(SearchSpan, QueriesSendTheirRequestBytes)
{
    Ready();
    const pwt::DateTime at = Dt(2018, 8, 23, 14, 5, 9);
    // The date packs into one word from the lowest bit up: year 18, then month 8 at bit 6, day 23
    // at bit 10, hour 14 at bit 15, minute 5 at bit 20 and second 9 at bit 26.
    ASSERT_EQ(pwt::PackDateTime(at), 0x24575E12u);
    ASSERT_TRUE(session->RequestCalendarInfo(at, 7, 5));
    ASSERT_TRUE(session->RequestOverlapInfo(at));
    ASSERT_TRUE(session->RequestDayInfo(at, 5));
    ASSERT_TRUE(session->Request24HourInfo(at, 5));
    // The four recording queries draw on one running number, so they carry 1, 2, 3 and 4 at offset
    // 16. The replies are matched by it.
    ASSERT_TRUE(session->RequestRecRange());
    ASSERT_TRUE(session->RequestRecMinuteInfo(at, 2));
    ASSERT_TRUE(session->RequestRecHourInfo(at, 3));
    ASSERT_TRUE(session->RequestRec1DayInfo(at, 4));
    ASSERT_TRUE(session->SearchEvents(0x11, 0x24, at, at, true, false, 5));
    ASSERT_TRUE(session->SearchText(0x11, at, at, false, true, 5, QStringLiteral("Keyword=a,b"), 99));
    // More kinds than the request has room for: 120 are passed, but 100 bytes are filled. The
    // first is -1, the answer for a kind outside the table.
    std::vector<int32_t> types(120, 3);
    types[0] = CPwtSearchUIThread::VaTypes({14})[0];
    ASSERT_TRUE(session->SearchVaEvents(0x11, types, at, at, true, true, 5));
    struct Want {
        uint32_t command;
        size_t length;
        std::map<size_t, uint32_t> fields;
    };
    // The rows stand in the order of the calls above. The first queries carry the packed date. 90,
    // 91 and 92 spell it out from offset 20 as full year, month and day, with 90 adding hour and
    // minute, 91 the hour and 92 neither. First search pages ask from 0 to 0xFFFFFFFF. The 99
    // given to SearchText ends as 30 at offset 352.
    const Want wants[] = {
        {33, 76, {{16, 5}, {20, 5}, {24, 0x24575E12}, {28, 7}}},
        {48, 76, {{16, 0}, {20, 0}, {24, 0x24575E12}, {28, 0}}},
        {51, 76, {{16, 5}, {20, 5}, {24, 0x24575E12}}},
        {53, 76, {{16, 5}, {20, 5}, {24, 0x24575E12}}},
        {89, 76, {{16, 1}}},
        {90, 76, {{16, 2}, {20, 2018}, {24, 8}, {28, 23}, {32, 14}, {36, 5}, {40, 2}}},
        {91, 76, {{16, 3}, {20, 2018}, {24, 8}, {28, 23}, {32, 14}, {36, 3}}},
        {92, 76, {{16, 4}, {20, 2018}, {24, 8}, {28, 23}, {32, 4}}},
        {68, 76, {{16, 5}, {20, 0x11}, {24, 0x24}, {28, 0x24575E12}, {32, 0x24575E12}, {36, 0}, {40, 0xFFFFFFFF},
                  {44, 0}, {68, 0}, {72, 99}}},
        {73, 360, {{20, 0x11}, {28, 0x24575E12}, {68, 99}, {72, 0}, {332, 0}, {336, 0}, {340, 1}, {344, 0},
                   {352, 30}}},
        {101, 196, {{16, 5}, {20, 0x11}, {24, 64}, {36, 0}, {40, 0xFFFFFFFF}, {44, 1}, {48, 120}, {68, 99}, {72, 99}}},
    };
    const auto records = sent.Take();
    // One request per call. This must hold before the loop, which pairs records and rows by index.
    ASSERT_EQ(records.size(), sizeof wants / sizeof wants[0]);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(wants[i].command);
        const std::vector<uint8_t> &r = records[i];
        ASSERT_EQ(r.size(), wants[i].length);
        EXPECT_EQ(U32(r.data(), 8), 5u);
        EXPECT_EQ(U32(r.data(), 12), wants[i].command);
        for (const auto &f : wants[i].fields)
            EXPECT_EQ(U32(r.data(), f.first), f.second) << "at " << f.first;
    }
    // The keyword ends at the first comma, so "Keyword=a,b" sends a single letter and a zero.
    EXPECT_EQ(records[9][76], 'a');
    EXPECT_EQ(records[9][77], 0);
    const std::vector<uint8_t> &va = records[10];
    EXPECT_EQ(va[76], 255);  // a kind without a recorder type
    EXPECT_EQ(va[77], 3);
    // Offset 175 is 76 + 99, the last of the 100 kinds copied. The remaining 20 bytes stay 0,
    // although offset 48 still says 120.
    EXPECT_EQ(va[175], 3);
    EXPECT_EQ(std::vector<uint8_t>(va.begin() + 176, va.end()), std::vector<uint8_t>(20, 0));
    // One of each kind at a time: a second is refused without a request.
    EXPECT_FALSE(session->RequestCalendarInfo(at, 0, 5));
    EXPECT_FALSE(session->RequestRecRange());
    EXPECT_TRUE(sent.Take().empty());
}

TEST(PwtSearchTextBlock, KeywordAndValues)
{
    struct Case {
        const char *parameter;
        std::string keyword;
        uint32_t caseSensitive, wholeWord;
    };
    const std::string longWord(300, 'k');
    // The parameter is cut at its commas and the parts count by position. In the third row "b"
    // therefore lands on the case value and reads as 0, while 2 becomes the whole-word value. In
    // the last row the doubled prefix goes entirely, 7 is passed on as it is and the empty value
    // gives 0.
    const Case cases[] = {
        {"Keyword=milk,CaseSensitive=1,WholeWord=1", "milk", 1, 1},
        {"Keyword=a,b", "a", 0, 0},
        {"Keyword=a,b,2", "a", 0, 2},  // the keyword's comma shifts the values
        {"", "", 0, 0},
        {"Keyword=Keyword=x,CaseSensitive=7,WholeWord=", "x", 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameter);
        std::vector<uint8_t> r = pwt::NewRequest(5, 73, 284);
        CPwtSearchCmdManager::FillTextBlock(r.data(), QString::fromLatin1(c.parameter), false, 40, 15);
        // Reads up to the first zero byte. That works because NewRequest leaves the body zeroed
        // and these keywords are short.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()) + 76), c.keyword);
        EXPECT_EQ(U32(r.data(), 332), c.caseSensitive);
        EXPECT_EQ(U32(r.data(), 336), c.wholeWord);
        EXPECT_EQ(U32(r.data(), 340), 777u);
        EXPECT_EQ(U32(r.data(), 344), 40u);
        EXPECT_EQ(U32(r.data(), 352), 15u);
    }
    std::vector<uint8_t> r = pwt::NewRequest(5, 73, 284);
    CPwtSearchCmdManager::FillTextBlock(r.data(), QString::fromStdString("Keyword=" + longWord), true, 0, 0);
    // The keyword field runs from 76 to 331, which is 256 bytes. A keyword of 300 characters fills
    // it without a closing zero, so the length must be given here.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()) + 76, 256), longWord.substr(0, 256));
    EXPECT_EQ(U32(r.data(), 332), 0u);  // not overwritten by the keyword
}

TEST_F(SearchSpan, ThumbnailNeedsTheO2InterfaceAndTheChannelsRightNotTheReadyState)
{
    const pwt::DateTime at = Dt(2018, 8, 23, 14, 5, 9);
    EXPECT_FALSE(session->RequestThumbnail(0, at, 1, 2, 3));  // no O2 interface yet
    ASSERT_EQ(Consumed(TextReply("O2_INTERFACE=Y")), 91u);
    EXPECT_FALSE(session->IsReady());
    // Channel 33 is checked against the rights as bit 1, but goes into the request whole, at
    // offset 52.
    EXPECT_TRUE(session->RequestThumbnail(33, at, 1, 2, 3));
    const auto records = sent.Take();
    ASSERT_FALSE(records.empty());
    // Takes the last record, since the device information has already made the session queue its
    // own query before the thumbnail.
    const std::vector<uint8_t> &r = records.back();
    const std::map<size_t, uint32_t> fields = {{16, 0xFFFFFFFF}, {20, 2018}, {24, 8}, {28, 23}, {32, 14},
                                               {36, 5},          {40, 9},    {44, 1}, {48, 3},  {52, 33}};
    for (const auto &f : fields)
        EXPECT_EQ(U32(r.data(), f.first), f.second) << "at " << f.first;
}

TEST_F(SearchSpan, RepliesTakeTheirFullLengthAndReachTheCallback)
{
    Ready();
    const pwt::DateTime at = Dt(2018, 8, 23, 14, 5, 0);
    // Four open queries with the numbers 1 to 4. The replies below are accepted or dropped by that
    // number, so the order of these calls matters.
    ASSERT_TRUE(session->RequestRecRange());
    ASSERT_TRUE(session->RequestRecMinuteInfo(at, 1));  // id 2
    ASSERT_TRUE(session->RequestRecHourInfo(at, 1));    // id 3
    ASSERT_TRUE(session->RequestRec1DayInfo(at, 1));    // id 4
    struct Case {
        uint32_t command;
        size_t length;
        uint32_t id;
        int callback;  // the code the callback gets, or 0
        int notify;    // a notification, or 0
    };
    // Number 9 was never asked for, so that reply is consumed without a callback, and the next 89
    // with number 1 still counts. The second 92 finds its query already answered and is dropped in
    // the same way.
    const Case cases[] = {
        {33, 204, 0, 33, 55}, {48, 204, 0, 48, 0},   {51, 3152, 0, 51, 0},     {53, 92240, 0, 53, 55},
        {89, 168, 9, 0, 0},   {89, 168, 1, 89, 0},   {90, 368720, 2, 90, 0},   {91, 190544, 3, 91, 0},
        {92, 23888, 4, 92, 0}, {92, 23888, 4, 0, 0}, {67, 84, 0, 0, 0},        {62, 84, 0, 0, 73},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " id " << c.id);
        owner.Clear();
        std::vector<uint8_t> r = Control(c.command, c.length);
        // The 84-byte replies 67 and 62 carry no number, so they stay zeroed.
        if (c.length > 80)
            PutU32(r.data(), 76, c.id);
        const std::vector<uint8_t> shortOne(r.begin(), r.end() - 1);
        // With one byte missing nothing may be consumed or reported. The lists are not cleared
        // between the two feeds, so the exact counts below would show an early callback.
        EXPECT_EQ(Consumed(shortOne), 0u);
        EXPECT_EQ(Consumed(r), c.length);
        const auto callbacks = owner.Callbacks();
        EXPECT_EQ(callbacks.size(), c.callback ? 1u : 0u);
        if (c.callback && !callbacks.empty())
            EXPECT_EQ(callbacks[0].code, c.callback);
        const auto notes = owner.Notifies();
        EXPECT_EQ(notes.size(), c.notify ? 1u : 0u);
        if (c.notify && !notes.empty())
            EXPECT_EQ(notes[0].code, c.notify);
    }
    // A calendar reply that carries no information is a bare header and
    // still frees the next calendar request.
    ASSERT_TRUE(session->RequestCalendarInfo(at, 0, 1));
    // Offset 28 set to 1 marks the reply without information. Waiting for the usual 204 bytes
    // would hang the session, and keeping the query open would block every later one.
    EXPECT_EQ(Consumed(Control(33, 76, {{28, 1}})), 76u);
    EXPECT_TRUE(session->RequestCalendarInfo(at, 0, 1));
}

TEST_F(SearchSpan, OfTwoOneDayRequestsOnlyTheSecondAnswerCounts)
{
    Ready();
    const pwt::DateTime at = Dt(2018, 8, 23);
    ASSERT_TRUE(session->RequestRec1DayInfo(at, 1));
    // Unlike the calendar query, a second one-day query is accepted while the first is open. It
    // takes the first one's place as number 2.
    ASSERT_TRUE(session->RequestRec1DayInfo(at, 2));
    for (uint32_t id : {1u, 2u}) {
        std::vector<uint8_t> r = Control(92, 23888, {{76, id}});
        // The outdated answer must still be consumed in full, or its body would be read as the
        // next record.
        ASSERT_EQ(Consumed(r), 23888u);
    }
    const auto callbacks = owner.Callbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].requestId, 2u);
    EXPECT_EQ(callbacks[0].requestTime, QDateTime(QDate(2018, 8, 23), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

TEST_F(SearchSpan, TheHourReplyEndsTheDayAndHourPair)
{
    Ready();
    const pwt::DateTime at = Dt(2018, 8, 23);
    ASSERT_TRUE(session->RequestDayInfo(at, 1));
    ASSERT_TRUE(session->Request24HourInfo(at, 1));
    ASSERT_EQ(Consumed(Control(51, 3152)), 3152u);
    // The day reply alone does not free the pair: another day query is refused until the hour
    // reply, 53, has come too.
    EXPECT_FALSE(session->RequestDayInfo(at, 1));
    ASSERT_EQ(Consumed(Control(53, 92240)), 92240u);
    EXPECT_TRUE(session->RequestDayInfo(at, 1));
    EXPECT_TRUE(session->Request24HourInfo(at, 1));
    const auto notes = owner.Notifies();
    // The two replies lead to a single notification, which comes with the hour reply.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].word, 3);
}

TEST_F(SearchSpan, ExportSizeJoinsItsParts)
{
    Ready();
    ASSERT_EQ(Consumed(Control(62, 84, {{76, 3}, {80, 0xFFFFFFFF}})), 84u);
    const auto notes = owner.Notifies();
    ASSERT_EQ(notes.size(), 1u);
    // The first word counts units of 2^30 bytes and the second is added as a signed number. So 3
    // and 0xFFFFFFFF give 3221225472 - 1 = 3221225471. Read as unsigned, the second part would add
    // almost 4 GiB.
    EXPECT_EQ(notes[0].size, 3 * (int64_t(1) << 30) - 1);
}

TEST_F(SearchSpan, PagingKeepsTheFirstPageAndThePageAsked)
{
    Ready();
    const pwt::DateTime at = Dt(2018, 8, 23);
    ASSERT_TRUE(session->SearchEvents(1, 1, at, at, false, false, 0));
    // 45 events found, 30 of them carried: 84 + 30 * 96 = 2964 bytes. The length must follow from
    // the records carried, not from the total.
    ASSERT_EQ(Consumed(Results(68, 45, 30, 84, 96)), 84u + 30 * 96);
    PwtSearchResults results = session->GetEventResults();
    EXPECT_EQ(results.total, 45u);
    EXPECT_EQ(results.count, 30u);
    EXPECT_EQ(results.records.size(), 30u * 96);
    sent.Take();
    // The first further page is answered by the first page.
    EXPECT_TRUE(session->SearchEventsNext(1, 1, 0, 29, at, at, false, false, 0));
    // Success without a request: the caller is expected to read the page that is already stored.
    EXPECT_TRUE(sent.Take().empty());
    // Until this flag is cleared a further page is taken to be the first one. From here on the
    // calls go to the recorder.
    session->ClearEventFirstRequest();
    EXPECT_TRUE(session->SearchEventsNext(1, 1, 30, 44, at, at, false, false, 0));
    auto records = sent.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(U32(records[0].data(), 36), 30u);
    EXPECT_EQ(U32(records[0].data(), 40), 44u);
    // A further page carrying more than asked keeps the page, consumes all.
    ASSERT_EQ(Consumed(Results(68, 20, 20, 84, 96)), 84u + 20 * 96);
    results = session->GetEventResults();
    EXPECT_EQ(results.count, 15u);
    // The total stays the one from the first page; the 20 in this reply describes the page alone.
    EXPECT_EQ(results.total, 45u);
    // Results numbers its records from 0 in each reply, so 14 here is the last of the 15 kept.
    EXPECT_EQ(U32(results.records.data(), 14 * 96), 14u);
    // No result: only the fixed part, for each search.
    struct Empty {
        uint32_t command;
        size_t fixed;
    };
    for (const Empty &e : {Empty{68, 84}, Empty{73, 80}, Empty{101, 84}}) {
        // A record right after the fixed part is read as the next one.
        std::vector<uint8_t> r = Control(e.command, e.fixed);
        const std::vector<uint8_t> next = Control(0, 76);
        r.insert(r.end(), next.begin(), next.end());
        // Both records must go in one pass: the fixed part and then the 76 bytes behind it. Taking
        // more for the empty reply would swallow the next header.
        EXPECT_EQ(Consumed(r), e.fixed + 76) << e.command;
    }
    EXPECT_EQ(session->GetEventCount(), 0u);
    EXPECT_TRUE(session->GetEventResults().records.empty());
    // POS records start at 80.
    ASSERT_TRUE(session->SearchText(1, at, at, false, false, 0, QString(), 30));
    ASSERT_EQ(Consumed(Results(73, 2, 2, 80, 304)), 80u + 2 * 304);
    EXPECT_EQ(session->GetTextResultCount(), 2u);
    // Each record is 304 bytes long, so this offset is the start of the second one, which carries
    // index 1.
    EXPECT_EQ(U32(session->GetTextResults().records.data(), 304), 1u);
}

TEST_F(SearchSpan, FramesOfTheSelectedChannels)
{
    Ready();
    session->SetChannelMask(0x2);
    // Kind 2 at 2018-08-21 15:00:00 with a UTC stamp one hour earlier.
    const uint32_t stamp = uint32_t(QDateTime(QDate(2018, 8, 21), QTime(14, 0), Qt::UTC).toSecsSinceEpoch());
    // A video record has its channel at offset 32. Channel 33 counts as bit 1, so the mask 0x2
    // selects it, and the owner still gets 33.
    std::vector<uint8_t> video = Media(2, 100, {{32, 33}, {60, stamp}});
    // The local date stands in single bytes: year less 2000, month, day and hour. Minute and
    // second lie in the header word before the stamp, which is set separately.
    video[56] = 18;
    video[57] = 8;
    video[58] = 21;
    video[59] = 15;
    ASSERT_EQ(Consumed(video), 176u);
    EXPECT_EQ(session->GetTimeZoneOffset(), 3600);
    // A frame of a channel that is not selected is consumed in full but not handed on.
    EXPECT_EQ(Consumed(Media(19, 100, {{32, 0}})), 176u);  // channel 0: not selected
    // Audio times take the offset; an audio channel 1 is selected.
    EXPECT_EQ(Consumed(Media(3, 8, {{16, 1}, {20, 1000}})), 84u);
    EXPECT_EQ(Consumed(Media(16, 8, {{16, 1}, {20, 1000}})), 84u);
    // A kind-2 record of length 0 is consumed silently and keeps the offset.
    EXPECT_EQ(Consumed(Media(2, 0, {{32, 1}, {60, 5}})), 76u);
    EXPECT_EQ(session->GetTimeZoneOffset(), 3600);
    const auto frames = owner.Frames();
    // The video frame and the two audio kinds, 3 and 16. The unselected and the empty record must
    // be missing.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].channel, 33u);
    EXPECT_EQ(frames[0].payload.size(), 100u);
    EXPECT_EQ(frames[1].time, 4600u);
    EXPECT_EQ(frames[2].kind, 16u);
}

TEST_F(SearchSpan, UnsignedLengthsNeverStallTheSession)
{
    struct Case {
        uint32_t length;
        size_t available;
        size_t consumed;
        bool failed;
    };
    // The second row needs 76 + 10 = 86 bytes and has 80, so it waits for more. In 32 bits the
    // large lengths wrap when the header is added: 0xFFFFFFB4 + 76 is 0, which would cut the same
    // record for ever. They have to fail instead.
    const Case cases[] = {
        {0, 76, 76, false},
        {10, 80, 0, false},
        {0xFFFFFFB4u, 200, 0, true},  // -76 read as signed
        {0xFFFFFFFFu, 200, 0, true},
        {0xFFFFFFC0u, 200, 0, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> r = pwt::NewRequest(19, c.length, c.available - 76);
        const PwtCutResult cut = Feed(r);
        EXPECT_EQ(cut.consumed, c.consumed) << c.length;
        EXPECT_EQ(cut.failed, c.failed) << c.length;
    }
}

TEST_F(SearchSpan, PauseHoldsPlaybackFramesUntilItsOwnReply)
{
    Ready();
    session->SetChannelMask(0x1);
    // Each pause carries a running number at offset 24. Two are sent, so that the answer to the
    // first arrives as an outdated one.
    ASSERT_TRUE(session->SendControl(70));  // sequence 1
    ASSERT_TRUE(session->SendControl(70));  // sequence 2
    // While the pause is pending, frames of kind 19 are consumed and dropped, not stored for
    // later.
    EXPECT_EQ(Consumed(Media(19, 10)), 86u);
    EXPECT_EQ(Consumed(Media(2, 10)), 86u);  // kind 2 is never held
    EXPECT_EQ(Consumed(Control(70, 76, {{24, 1}})), 76u);
    EXPECT_EQ(Consumed(Media(19, 10)), 86u);
    // The answer with number 1 belongs to the older pause. Ending the hold here would let frames
    // through that were sent before the second pause took effect.
    EXPECT_TRUE(session->IsPausePending());
    EXPECT_EQ(Consumed(Control(70, 76, {{24, 2}})), 76u);
    EXPECT_EQ(Consumed(Media(19, 10)), 86u);
    const auto frames = owner.Frames();
    // Of the four frames fed, two get through: the kind-2 frame during the hold and the kind-19
    // frame after the answer with number 2.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, 2u);
    EXPECT_EQ(frames[1].kind, 19u);
    // Code 5 only while the owner's byte is clear.
    EXPECT_EQ(owner.Codes(), std::vector<int>{5});
    owner.SetPauseReported(false);
    EXPECT_EQ(Consumed(Control(10, 76)), 76u);
    EXPECT_EQ(owner.Codes(), (std::vector<int>{5, 5}));
    const auto records = sent.Take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(U32(records[1].data(), 20), 1u);
    EXPECT_EQ(U32(records[1].data(), 24), 2u);
}

TEST_F(SearchSpan, PlaybackRequestsFollowTheRecordingChoice)
{
    Ready("O2_INTERFACE=Y DUAL_RECORDING=Y");
    session->SetChannelMask(0x6);
    const pwt::DateTime at = Dt(2018, 8, 23, 14, 5, 9);
    // On a recorder with dual recording the owner's choice picks the command pair: 0 gives 83 for
    // playback and 85 for the preview, 1 gives 84 and 86.
    owner.recordingChoice = 0;
    ASSERT_TRUE(session->StartPlayback(at, 4));
    ASSERT_TRUE(session->RequestChannelPreview(at, 4));
    owner.recordingChoice = 1;
    ASSERT_TRUE(session->StartPlayback(at, 4));
    ASSERT_TRUE(session->RequestChannelPreview(at, 4));
    const auto records = sent.Take();
    ASSERT_EQ(records.size(), 4u);
    const uint32_t commands[] = {83, 85, 84, 86};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(U32(records[i].data(), 12), commands[i]);
        EXPECT_EQ(U32(records[i].data(), 16), 4u);
        EXPECT_EQ(U32(records[i].data(), 20), 6u);
        // These commands take the date as single bytes from offset 24, the year less 2000, with
        // two zero bytes to fill up.
        EXPECT_EQ(std::vector<uint8_t>(records[i].begin() + 24, records[i].begin() + 32),
                  (std::vector<uint8_t>{18, 8, 23, 14, 5, 9, 0, 0}));
    }
}

TEST_F(SearchSpan, SpeedTables)
{
    struct Case {
        const char *text;
        float speed;
        float stored;
        std::vector<std::pair<uint32_t, uint32_t>> forward;  // command, value at 24
        std::vector<std::pair<uint32_t, uint32_t>> backward;
    };
    // An empty list means that no request goes out. Forward at 2 needs synchronous playback, and
    // forward at 1 sends nothing. A fraction is cut off, so 2.7 acts as 2. The two directions use
    // different values: at 8 it is 9 forward and 8 backward.
    const Case cases[] = {
        {"O2_INTERFACE=Y SYNC_PLAYBACK=Y", 2.0f, 2.0f, {{94, 3}}, {{95, 4}}},
        {"O2_INTERFACE=Y", 2.0f, 2.0f, {}, {{95, 4}}},
        {"O2_INTERFACE=Y", 2.7f, 2.0f, {}, {{95, 4}}},
        {"O2_INTERFACE=Y", 3.0f, 3.0f, {{94, 4}}, {{95, 5}}},
        {"O2_INTERFACE=Y", 1.0f, 1.0f, {}, {{95, 3}}},
        {"O2_INTERFACE=Y", 4.0f, 4.0f, {{94, 5}}, {{95, 6}}},
        {"O2_INTERFACE=Y", 5.0f, 5.0f, {{94, 6}}, {{95, 6}}},
        {"O2_INTERFACE=Y", 8.0f, 8.0f, {{94, 9}}, {{95, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.speed);
        // A facade and session per row, so that neither the speed nor the capabilities carry over
        // from the row before.
        CPwtSearchUIThread facade;
        Attach(facade.GetCmdManager());
        Ready(c.text);
        session->SetSpeed(c.speed);
        EXPECT_EQ(session->GetSpeed(), c.stored);
        facade.ApplyForwardSpeed();
        facade.ApplyBackwardSpeed();
        // The forward call is made first, so its requests must come before the backward ones in
        // the order sent.
        std::vector<std::pair<uint32_t, uint32_t>> want = c.forward;
        want.insert(want.end(), c.backward.begin(), c.backward.end());
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const auto &r : sent.Take())
            got.emplace_back(U32(r.data(), 12), U32(r.data(), 24));
        EXPECT_EQ(got, want);
        session->SetNotifyCallback(nullptr, nullptr);
        session->SetStreamCallback(nullptr, nullptr);
    }
    // The row's facade is gone, so the fixture's own session is attached again for TearDown.
    Attach(ui.GetCmdManager());
}

TEST_F(SearchSpan, OlderInterfaceSpeedSteps)
{
    struct Case {
        float speed;
        float stored;
    };
    // Without the O2 interface the stored value is a step count, the speed less 1, held between 0
    // and 3. So 1 gives 0, 4 gives 3 and 5 gives 3 as well.
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {3.0f, 2.0f}, {4.0f, 3.0f}, {5.0f, 3.0f}};
    for (const Case &c : cases) {
        session->SetSpeed(c.speed);
        EXPECT_EQ(session->GetSpeed(), c.stored) << c.speed;
    }
    // A ready session whose DVR then reports no O2 interface: the steps
    // count the factor n, n - 1 requests 8, one request 9.
    Ready();
    // Set while the O2 interface is still reported, so 2 is stored as the factor itself. The later
    // device information changes the interface but not the stored value or the ready state.
    session->SetSpeed(2.0f);
    ASSERT_EQ(Consumed(TextReply("O2_INTERFACE=N")), 91u);
    ASSERT_TRUE(session->IsReady());
    sent.Take();
    session->SetChannelMask(0x5);
    ui.ApplyForwardSpeed();
    ui.ApplyBackwardSpeed();
    const auto records = sent.Take();
    // The factor 2 gives 2 - 1 = 1 forward request and one backward request.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(U32(records[0].data(), 12), 8u);
    EXPECT_EQ(U32(records[0].data(), 20), 5u);
    EXPECT_EQ(U32(records[1].data(), 12), 9u);
}

TEST_F(SearchSpan, FacadeMasksSkipNegativeChannels)
{
    // Channel 0 gives bit 0, channel 2 gives bit 2 and channel 33 gives bit 1, together 0x7.
    // Shifting by a negative number is undefined in C++, so negative channels have to be left out
    // first.
    EXPECT_EQ(CPwtSearchUIThread::ChannelMask({0, 2, 33, -1, -33}), 0x7u);
    EXPECT_EQ(CPwtSearchUIThread::ChannelMask({}), 0u);
}

TEST_F(SearchSpan, StopAndPauseWaitsCountRepliesFromTheRequestOn)
{
    // Not ready: stop and pause fail at once, other commands report true.
    EXPECT_FALSE(ui.SendControl(10));
    EXPECT_FALSE(ui.SendControl(70));
    EXPECT_TRUE(ui.SendControl(12));
    Ready();
    // The reply arrives before the wait begins: the wait still ends at once.
    CPwtConnection::SetSendObserver([this](const CPwtConnection *, const uint8_t *r, size_t) {
        const uint32_t command = U32(r, 12);
        // Offset 24 is copied from the request because a pause is ended only by the reply with its
        // own number.
        std::vector<uint8_t> reply = Control(command, 76, {{24, U32(r, 24)}});
        session->ParseBytes(reply.data(), reply.size());
    });
    // At full length a missed reply costs more than the 2500 ms allowed for all three calls, so it
    // cannot pass unnoticed.
    CPwtConnection::SetWaitScale(1000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ui.SendControl(10));
    EXPECT_TRUE(ui.SendControl(70));
    EXPECT_TRUE(ui.SendControlAndWait(70, true));
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(session->IsPausePending());
    // Unanswered: the wait runs out on the test scale.
    CPwtConnection::SetSendObserver(nullptr);
    CPwtConnection::SetWaitScale(20);
    clock.restart();
    EXPECT_FALSE(ui.SendControl(70));
    // A lower bound is enough: it shows that the call waited for a reply and was not refused at
    // once like the calls before Ready.
    EXPECT_GE(clock.elapsed(), 90);
}

TEST_F(SearchSpan, RefusedSearchesEndTheCallAtOnce)
{
    // The session is not ready, so every call must be refused. With waits at full length, a single
    // one that began to wait would break the 2 s limit.
    CPwtConnection::SetWaitScale(1000);
    QElapsedTimer clock;
    clock.start();
    uint32_t total = 77;
    const QDateTime t(QDate(2018, 8, 23), QTime(0, 0));
    EXPECT_FALSE(ui.SearchEvents({0}, {2}, t, t, false, false, &total, 0));
    EXPECT_FALSE(ui.SearchText({0}, t, t, false, false, 0, QString(), 30, &total));
    EXPECT_FALSE(ui.SearchVaEvents({0}, {15}, t, t, false, false, &total, 0));
    EXPECT_FALSE(ui.SearchEventsNext({0}, {2}, 30, 44, t, t, false, false, 0));
    EXPECT_FALSE(ui.RequestOverlapInfo(Dt(2018, 8, 23), true));
    // One total is shared by three of the searches. It keeps its 77, so a refused search leaves
    // the caller's variable alone.
    EXPECT_EQ(total, 77u);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(sent.Take().empty());
}

// Counts past what the host can count (it reads an int, -1 meaning no event
// search) or past what a reply can carry fail the waiting call as soon as
// the reply is in, not at the end of its 60 s wait.
TEST_F(SearchSpan, HugeCountsFailTheWaitingCallAtOnce)
{
    Ready();
    // At the test scale a 60 s wait would end after 1.2 s and look like a quick failure. At full
    // length the two can be told apart.
    CPwtConnection::SetWaitScale(1000);
    const QDateTime t(QDate(2018, 8, 23), QTime(0, 0));
    // Runs the call on its own thread, feeds the reply once the request is
    // out; what the call returned, or nothing when it still waits.
    const auto answer = [&](const std::function<bool()> &call, std::vector<uint8_t> reply) -> std::optional<bool> {
        // The call blocks until its reply is in, so it needs a thread of its own while this one
        // plays the recorder.
        auto result = std::async(std::launch::async, call);
        const bool asked = orvtest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(sent.mutex);
                return !sent.records.empty();
            },
            10000);
        // Clears the request just seen. Otherwise the next use would find it and feed its reply
        // before its own request is out.
        sent.Take();
        if (!asked)
            return std::nullopt;
        Feed(std::move(reply));
        // 20 s lie well below the 60 s wait, so a call still running here has missed the reply.
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // The call uses variables of the test by reference, so it must have ended before this
            // returns.
            result.wait();
            return std::nullopt;
        }
        return result.get();
    };
    uint32_t total = 77;
    struct Case {
        const char *what;
        uint32_t count, carried;
        size_t fixed, size;
    };
    // The counts lie above 0x7FFFFFFF and would turn negative in an int; 0xFFFFFFFF would be -1.
    // Each reply carries a full page of 30, so the count alone makes it fail.
    const Case firstPages[] = {{"events", 0xFFFFFFFFu, 30, 84, 96},
                               {"events", 0x80000000u, 30, 84, 96},
                               {"pos", 0xFFFFFFFFu, 30, 80, 304},
                               {"va", 0xFFFFFFFFu, 30, 84, 96}};
    for (const Case &c : firstPages) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        const uint32_t command = what == "events" ? 68 : what == "pos" ? 73 : 101;
        const auto call = [&] {
            if (what == "events")
                return ui.SearchEvents({0}, {2}, t, t, false, false, &total, 0);
            if (what == "pos")
                return ui.SearchText({0}, t, t, false, false, 0, QString(), 30, &total);
            return ui.SearchVaEvents({0}, {15}, t, t, false, false, &total, 0);
        };
        EXPECT_EQ(answer(call, Results(command, c.count, c.carried, c.fixed, c.size)), std::optional<bool>(false));
        EXPECT_EQ(total, 77u);
    }
    // The largest count the host can take still counts.
    EXPECT_EQ(answer([&] { return ui.SearchEvents({0}, {2}, t, t, false, false, &total, 0); },
                     Results(68, 0x7FFFFFFFu, 30, 84, 96)),
              std::optional<bool>(true));
    EXPECT_EQ(total, 0x7FFFFFFFu);
    // Without this the next call would be answered from the stored page. No request would go out
    // and answer() would wait for one in vain.
    session->ClearEventFirstRequest();
    // A further page claiming more records than any reply holds.
    EXPECT_EQ(answer([&] { return ui.SearchEventsNext({0}, {2}, 30, 59, t, t, false, false, 0); },
                     Results(68, 0x01000000u, 0, 84, 0)),
              std::optional<bool>(false));
}

// Audio times take the offset measured from the video's date read as UTC,
// whatever the computer's zone (two CTest entries run this with other zones).
TEST_F(SearchSpan, AudioTimesDoNotDependOnTheComputersZone)
{
    Ready();
    session->SetChannelMask(0x1);
    // Four payload bytes are enough, since the offset comes from the header: the date says 23:00
    // and the stamp 14:00, which makes 9 * 3600 = 32400 seconds.
    std::vector<uint8_t> video = Media(2, 4, {{60, 1534860000}});  // 2018-08-21 14:00:00 UTC
    video[56] = 18;
    video[57] = 8;
    video[58] = 21;
    video[59] = 23;  // nine hours ahead
    ASSERT_EQ(Consumed(video), 80u);
    ASSERT_EQ(Consumed(Media(3, 8, {{20, 1534860000}})), 84u);
    const auto frames = owner.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // The video has to be fed first, as it sets the offset that is added to the audio time here.
    EXPECT_EQ(frames[1].time, 1534860000u + 9 * 3600);
}

namespace {

// An owner that answers code 9 with the second login from inside the call.
class AnsweringOwner : public RecordingSearchOwner {
public:
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        // The base class records the code first, so the test can still count what was reported.
        // The login is then given while the session is inside its own notification, where a plain
        // mutex held across the callback would deadlock.
        RecordingSearchOwner::NotifyMessage(msg);
        if (msg->code == 9 && session)
            session->SetADUPLoginInfo("guard", "night");
    }
    // A plain pointer: the test owns the session, and a shared one here would add a second owner.
    CPwtSearchCmdManager *session = nullptr;
};

} // namespace

TEST(PwtSearchOwner, MayGiveTheSecondLoginFromInsideItsNotification)
{
    AnsweringOwner owner;
    std::shared_ptr<CPwtSearchCmdManager> session = CPwtSearchCmdManager::Create();
    owner.session = session.get();
    session->SetNotifyCallback(&RecordingSearchOwner::OnNotify, &owner);
    std::vector<uint8_t> bytes = TextReply("O2_INTERFACE=Y");
    const std::vector<uint8_t> query = Control(107, 76, {{20, 99}, {24, 1}});
    // Both records go in as one buffer. After the nested call the session must carry on where it
    // was and consume all 91 + 76 = 167 bytes.
    bytes.insert(bytes.end(), query.begin(), query.end());
    EXPECT_EQ(session->ParseBytes(bytes.data(), bytes.size()).consumed, bytes.size());
    // One request for the login and no more: giving it from inside the notification must not bring
    // code 9 again.
    EXPECT_EQ(owner.Codes(), std::vector<int>{9});
    session->SetNotifyCallback(nullptr, nullptr);
}

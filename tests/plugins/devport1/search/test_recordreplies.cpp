// The recording CGI's reply bodies: key=value pairs, flag lists, clip
// sizes, event lists and the host's event text.

#include <devport1/search/recordreplies.h>

#include <gtest/gtest.h>

using namespace devport1;

namespace {

// Checks the functions that take the recording CGI's replies apart and build its queries, using
// literal texts and no device. A reply body is first split into pairs, which then go to the reader
// under test. Pairs reports a body that does not parse but still returns, so the test goes on with
// whatever pairs it has.
SearchReplyPairs Pairs(const char *body)
{
    SearchReplyPairs pairs;
    EXPECT_TRUE(ParseSearchReply(body, &pairs));
    return pairs;
}

QDateTime Reading(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    // This relabels the reading as UTC without shifting it: 10:00:00 stays 10:00:00 instead of
    // moving by the local offset.
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

TEST(RecordReplies, the_first_pair_of_a_body_is_read_like_the_others)
{
    RecordStatusReply r;
    ReadRecordStatus(Pairs("year=2024&month=3&day=10&hour=7&minute=0&res=200&method=get_hour"), &r);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 10);
    EXPECT_EQ(r.hour, 7);
}

// An empty part, or one that is only an equals sign, gives no pair. Text on just one side of the
// sign becomes a key with an empty value, whichever side it is on: =x gives the key x.
TEST(RecordReplies, parts_without_a_key_or_value)
{
    struct Case {
        const char *body;
        size_t pairs;
        const char *firstKey;
        const char *firstValue;
    } cases[] = {
        {"a=1&&b=2", 2, "a", "1"},
        {"=&a=1", 1, "a", "1"},
        {"flag&a=1", 2, "flag", ""},
        {"=x&a=1", 2, "x", ""},
    };
    for (const Case &c : cases) {
        const SearchReplyPairs pairs = Pairs(c.body);
        ASSERT_EQ(pairs.size(), c.pairs) << c.body;
        EXPECT_EQ(pairs[0].first, c.firstKey) << c.body;
        EXPECT_EQ(pairs[0].second, c.firstValue) << c.body;
    }
    SearchReplyPairs none;
    EXPECT_FALSE(ParseSearchReply(QByteArray(), &none));
    // Text after the digits voids the whole number, so this is 0 and not 12.
    EXPECT_EQ(ReplyNumber("12x"), 0);
}

TEST(RecordReplies, flag_lists_set_each_flag_from_its_entry)
{
    RecordStatusReply r;
    // Set beforehand, so that a flag kept for an empty entry differs from one that was never
    // written.
    r.dayFlags[1] = '1';
    // Entry 1 is empty and keeps its flag; entries past 31 are ignored.
    QByteArray list = "3,,0,-1,1";
    for (int i = 5; i < 40; ++i)
        list += ",1";
    ReadRecordStatus(Pairs(QByteArray("day_list=" + list).constData()), &r);
    // Only entries above zero set a flag: 3 gives 1, the empty entry keeps its 1, 0 and -1 give 0,
    // and 1 gives 1.
    EXPECT_EQ(QByteArray(r.dayFlags, 5), QByteArray("1100" "1"));
    EXPECT_EQ(r.dayFlags[30], '1');
    // An unwritten flag is the number 0, not the character 0 that a list entry writes.
    EXPECT_EQ(r.hourFlags[0], 0) << "another list is not touched";
}

TEST(RecordReplies, clip_sizes)
{
    // This size needs more than 32 bits, so a narrower conversion on the way would show.
    EXPECT_EQ(ReadClipSize(Pairs("clipcopy_size=123456789012&res=200")), 123456789012LL);
    EXPECT_EQ(ReadClipSize(Pairs("clipcopy_size=-1")), 0);
    EXPECT_EQ(ReadClipSize(Pairs("res=200")), 0);
}

TEST(RecordReplies, events_in_the_period_with_a_code_of_the_filter)
{
    const SearchReplyPairs pairs = Pairs("event_list=1|2024-03-10|10:00:00|5,4|2024-03-10|10:30:00|6,"
                                         "1|2024-03-10|11:00:01|7,2|2024-03-09|23:59:59|8,junk&res=200");
    // The filter admits the code of each well-formed entry, so those missing from the result fall
    // to the period, and junk to its shape.
    const QList<RecordedEvent> events =
        ReadEventList(pairs, Reading("2024-03-10T00:00:00"), Reading("2024-03-10T11:00:00"), {1, 2, 4});
    ASSERT_EQ(events.size(), 2) << "one second after the end and the day before are dropped";
    EXPECT_EQ(events[0].code, 1);
    EXPECT_EQ(events[0].value, 5);
    EXPECT_EQ(events[0].time, Reading("2024-03-10T10:00:00"));
    EXPECT_EQ(events[1].code, 4);
    // An empty filter selects nothing, rather than everything.
    EXPECT_TRUE(ReadEventList(pairs, Reading("2024-03-10T00:00:00"), Reading("2024-03-11T00:00:00"), {}).isEmpty());
}

TEST(RecordReplies, event_text_of_a_range_of_results)
{
    QList<RecordedEvent> events;
    for (int code = 1; code <= 5; ++code)
        events.append({code, 0, Reading("2024-03-10T10:00:0" + QByteArray::number(code))});
    // Positions count from 0 and include both ends, and an end past the list is cut: 3 to 10 gives
    // the events at 3 and 4. The second field is 1 shifted left by the code plus 4, so code 4
    // gives 256.
    EXPECT_EQ(EventText(events, 3, 10), "1|256|2024-03-10|10:00:04,1|512|2024-03-10|10:00:05");
    EXPECT_EQ(EventText(events, 0, 0), "1|32|2024-03-10|10:00:01");
    EXPECT_EQ(EventText(events, 5, 10), QString());
    // A code without a host bit still yields an entry, with 0 as its type.
    events[0].code = 9;
    EXPECT_EQ(EventText(events, 0, 0), "1|0|2024-03-10|10:00:01");
}

// Codes come out once each and in the order 8, 6, 7, 2, 3, not in that of the types: adding 0 to 4
// after 14 changes nothing. Types without a code, such as 1024, leave no placeholder.
TEST(RecordReplies, host_event_types_become_the_managers_codes)
{
    // Host bits, and the kinds of the host's event search page.
    const struct {
        QList<int> types;
        QList<int> codes;
    } cases[] = {
        {{32, 1024}, {8}},
        {{256, 64}, {6, 2}},
        {{0}, {6}},
        {{1, 2}, {2, 3}},
        {{3, 4, 5, 1024}, {}},
        {{14}, {8, 6, 7, 2, 3}},
        {{14, 0, 1, 2, 3, 4}, {8, 6, 7, 2, 3}},
        {{64, 0}, {6}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchCodesOfHostTypes(c.types), c.codes) << ::testing::PrintToString(std::vector<int>(c.types.begin(), c.types.end()));
}

TEST(RecordReplies, query_texts)
{
    // The hour query takes no minute and sends 0 for it; numbers go out without leading zeros,
    // unlike the dates of the event query.
    EXPECT_EQ(HourQuery(2024, 3, 10, 7), "method=get_hour&year=2024&month=3&day=10&hour=7&minute=0");
    EXPECT_EQ(ClipSizeQuery(true, Reading("2024-03-10T10:05:06"), Reading("2024-03-10T11:00:00")),
              "method=get_clipcopy&audio=1&start_year=2024&start_month=3&start_day=10&start_hour=10&start_minute=5"
              "&start_second=6&end_year=2024&end_month=3&end_day=10&end_hour=11&end_minute=0&end_second=0");
    EXPECT_EQ(EventQuery(QDate(2024, 3, 9), QDate(2024, 3, 10)),
              "method=get_event&event_type=0&start_date=2024-03-09&end_date=2024-03-10");
}

// Device event records: which key turns into which event with which
// qualifier, repeat suppression on the parser's own clock, the analytics
// events, the rule set and detection reports, and records whose counts
// promise more than they carry.

#include <devport1/live/deviceeventparser.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include <utility>
#include <vector>

using namespace devport1;

namespace {

// A flat copy of one event as the sender callback received it. For type 14, detail holds only the
// address of the parser's block, so tests read the copy in block and never follow detail.
struct Sent {
    int type, duration, qualifier, channel;
    std::intptr_t detail;
    int counter;
    VcaData block;  // copied for event type 14
};

class Events : public ::testing::Test {
protected:
    // The parser asks for the time through the lambda below, so a test moves time by changing this
    // field and never has to sleep.
    qint64 now = 1700000000000;  // ms since 1970
    CDeviceEventParser parser{[this] { return now; }};
    std::vector<Sent> sent;

    CDeviceEventParser::Sender sender()
    {
        return [this](_PDIEVENTDATA *e) {
            Sent s{e->eventType, e->value, e->subKind, e->channel, e->vaData, e->vaData2, {}};
            // Event type 14 passes the address of a VcaData as an integer in vaData. The copy is
            // made inside the callback, so later checks do not depend on how long the parser keeps
            // that block.
            if (e->eventType == 14)
                s.block = *reinterpret_cast<const VcaData *>(e->vaData);
            sent.push_back(s);
        };
    }
    // Lines joined the way the device sends them.
    static QString rec(const QStringList &lines) { return lines.join("\r\n") + "\r\n\r\n"; }
    // Puts event_time=1 in front of the given lines, so every record sent through this helper has
    // that key.
    void event(const QStringList &lines) { parser.ParseEventRecord(rec(QStringList{"event_time=1"} + lines), sender()); }
    void vca(const QStringList &lines) { parser.ParseVcaRecord(rec(lines), sender()); }
    // Empties the list as it returns it, so each check sees only the events sent since the
    // previous take().
    std::vector<Sent> take() { return std::exchange(sent, {}); }
};

} // namespace

// Two conditions guard a repeat: the event must have ended, and more than its duration must have
// passed since it was last sent. The second record fails the first condition, as motion never went
// to 0.
TEST_F(Events, an_event_is_sent_when_it_begins_and_again_only_after_it_ended_and_the_duration_passed)
{
    event({"motion=1"});
    now += 1000;
    event({"motion=1"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 2);
    EXPECT_EQ(s[0].duration, 3000);
    EXPECT_EQ(s[0].qualifier, -1);
    EXPECT_EQ(s[0].channel, 0);

    event({"motion=0"});
    now += 1000;  // 2 s after the first report
    event({"motion=1"});
    EXPECT_TRUE(take().empty()) << "3000 ms have not passed";
    // The attempt at 2 s was held back, and it neither marked motion as active nor restarted the
    // time. Otherwise this record, which has no motion=0 before it, would send nothing.
    now += 1001;  // 3001 ms after it
    event({"motion=1"});
    EXPECT_EQ(take().size(), 1u);

    // Exactly the duration is not enough: the difference must be greater.
    event({"motion=0"});
    now += 3000;
    event({"motion=1"});
    EXPECT_TRUE(take().empty());
}

// A numbered trigger gives its own number as qualifier, while a numbered alarm gives its number
// less one: trigger2 gives 2, alarm2 gives 1. The value matters too, since trigger1=2 is sent with
// -1, yet alarm4=5 still gives 3.
TEST_F(Events, state_keys_map_to_their_event_type_and_qualifier)
{
    struct Case {
        const char *line;
        int type, qualifier;
    } cases[] = {
        {"onboot=1", 8, -1},   {"trigger1=1", 7, 1}, {"trigger2=1", 7, 2}, {"trigger3=1", 7, 3},
        {"trigger4=1", 7, 4},  {"trigger1=2", 7, -1}, {"trigger=1", 7, -1}, {"flamedetect=1", 23, -1},
        {"alarm1=1", 6, 0},    {"alarm2=1", 6, 1},   {"alarm3=1", 6, 2},   {"alarm4=5", 6, 3},
        {"vloss=1", 3, -1},    {"tampering=1", 20, -1}, {"MOTION=1", 2, -1},
    };
    for (const Case &c : cases) {
        // Several rows share an event type, so each row gets its own parser; with a common one,
        // repeat suppression could hold back the later rows.
        CDeviceEventParser fresh([this] { return now; });
        std::vector<Sent> got;
        fresh.ParseEventRecord(rec({"event_time=1", c.line}), [&](_PDIEVENTDATA *e) {
            got.push_back({e->eventType, e->value, e->subKind, e->channel, e->vaData, 0, {}});
        });
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0].type, c.type) << c.line;
        EXPECT_EQ(got[0].qualifier, c.qualifier) << c.line;
    }
}

// Motion has no qualifier of its own and reports -1 when alone. After trigger2 in the same record
// it reports 2, so the order of events within a record affects what is sent.
TEST_F(Events, the_qualifier_of_a_record_carries_over_to_its_later_events)
{
    event({"trigger2=1", "motion=1"});
    auto s = take();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].type, 2);
    EXPECT_EQ(s[1].qualifier, 2) << "left by trigger2";
}

TEST_F(Events, ends_of_triggers_and_alarms)
{
    event({"trigger1=1", "alarm1=1", "alarm3=1"});
    EXPECT_EQ(take().size(), 3u);
    // Moves past the 3000 ms duration, so only the active state can be holding the three events
    // back.
    now += 5000;
    event({"trigger1=1", "alarm1=1", "alarm3=1"});
    EXPECT_TRUE(take().empty()) << "still active";
    event({"alarm=0"});  // no trigger1 key either
    event({"trigger1=1", "alarm1=1", "alarm3=1"});
    EXPECT_EQ(take().size(), 3u) << "a missing trigger1 and alarm=0 ended them";
    now += 5000;
    // Repeats trigger1=1 because leaving the key out would end the trigger, and the next record
    // would then send it again.
    event({"trigger1=1", "alarm=1"});
    event({"trigger1=1", "alarm1=1"});
    EXPECT_TRUE(take().empty()) << "alarm with a value other than 0 ends nothing";
}

// The record key only updates RecordingState() and sends nothing. Voice recognition needs its
// status key as well, and the status value travels in detail.
TEST_F(Events, record_and_voice_recognition)
{
    event({"record=1"});
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(parser.RecordingState(), 1);

    event({"voice_recognition=1"});
    EXPECT_TRUE(take().empty()) << "no status";
    event({"voice_recognition=1", "voice_recognition_status=3"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 9);
    EXPECT_EQ(s[0].detail, 3);
    now += 5000;
    event({"voice_recognition=1"});  // status gone: ended
    // A status of 0 counts as present, so the event is sent with detail 0. It can go out because
    // the record before it had no status and so ended the event, and 5000 ms have passed.
    event({"voice_recognition=1", "voice_recognition_status=0"});
    s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].detail, 0);
}

// ClearEventState() drops the active marks but keeps the times of the last reports, while
// ClearAll() drops both. The clock stands still after the 5000 ms step, which is why the second
// ClearEventState() does not let motion through.
TEST_F(Events, clearing_the_state_lets_an_active_event_through_again)
{
    event({"motion=1"});
    now += 5000;
    event({"motion=1"});
    EXPECT_EQ(take().size(), 1u);
    parser.ClearEventState();
    event({"motion=1"});
    EXPECT_EQ(take().size(), 1u) << "lost stream: more than the duration passed";
    parser.ClearEventState();
    event({"motion=1"});
    EXPECT_TRUE(take().empty()) << "the time check still holds";
    parser.ClearAll();
    event({"motion=1"});
    EXPECT_EQ(take().size(), 1u) << "after a disconnect it is reported at once";
}

// The two counts are packed as first * 65536 + second, so 5,2 gives 327682. The qualifier compares
// them with the previous counts: 1 when the first moved, 2 when the second moved, 0 when neither
// did. No end is needed between reports here, only the passing of the duration.
TEST_F(Events, line_counter_events_carry_both_counts_and_which_one_moved)
{
    const QStringList head{"vca=1", "event_total_count=1", "event_rule_type_1=1", "event_rule_index_1=4"};
    event(head + QStringList{"event_line_counter_1=5,0"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 16);
    EXPECT_EQ(s[0].detail, 4);
    EXPECT_EQ(s[0].counter, 5 * 65536);
    EXPECT_EQ(s[0].qualifier, 1);

    now += 3001;
    event(head + QStringList{"event_line_counter_1=5,2"});
    s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].qualifier, 2);
    EXPECT_EQ(s[0].counter, 5 * 65536 + 2);
    now += 3001;
    event(head + QStringList{"event_line_counter_1=5,2"});
    ASSERT_EQ(take().at(0).qualifier, 0) << "nothing moved";
    now += 1000;
    event(head + QStringList{"event_line_counter_1=6,2"});
    EXPECT_TRUE(take().empty()) << "within the duration";
}

// Rule type 2 takes its qualifier from event_enter_mode and keeps the 3000 ms duration. Rule type
// 10 is sent with 5 ms, and so is the rule type 13 event that follows it in the record.
TEST_F(Events, analytics_events_and_the_short_duration_of_rule_type_10)
{
    event({"vca=1", "event_total_count=3", "event_rule_type_1=2", "event_enter_mode_1=7",
           "event_rule_index_1=1", "event_rule_type_2=10", "event_rule_index_2=2",
           "event_rule_type_3=13", "event_rule_index_3=3"});
    auto s = take();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].type, 17);
    EXPECT_EQ(s[0].qualifier, 7);
    EXPECT_EQ(s[0].duration, 3000);
    EXPECT_EQ(s[1].type, 20);
    EXPECT_EQ(s[1].duration, 5);
    EXPECT_EQ(s[2].type, 19);
    EXPECT_EQ(s[2].duration, 5);
    EXPECT_EQ(s[2].detail, 3);

    now += 6;
    event({"vca=1", "event_total_count=2", "event_rule_type_1=10", "event_rule_type_2=13"});
    EXPECT_EQ(take().size(), 2u) << "analytics events repeat after more than 5 ms in such a record";
    // Rule type 10 marked the slot it shares with tampering active.
    now += 10000;
    // Both tampering and rule type 10 are sent as event type 20. Though 10 s have passed,
    // tampering stays silent until tampering=0 ends the shared slot.
    event({"tampering=1"});
    EXPECT_TRUE(take().empty());
    event({"tampering=0"});
    event({"tampering=1"});
    EXPECT_EQ(take().size(), 1u);
    // A rule type without a slot is skipped; vca=0 sends no analytics event.
    now += 10000;
    event({"vca=1", "event_total_count=1", "event_rule_type_1=99"});
    event({"vca=0", "event_total_count=1", "event_rule_type_1=13"});
    EXPECT_TRUE(take().empty());
}

// Both keys have to be present, but vca may be 0. Rule numbers may have gaps: the count of 9 is
// walked, absent types are skipped, and each rule keeps the number from its keys.
TEST_F(Events, the_rule_set_is_replaced_only_by_records_with_vca_and_vca_rule)
{
    event({"vca=0", "vca_rule=1", "input_size=640x360", "rule_total_count=9", "rule_type_1=1",
           "rule_name_1=Door", "rule_mode_1=2", "rule_point_size_1=2", "rule_point_1_1=10,20",
           "rule_point_2_1=30,40", "rule_map_1=ff00", "grid_col=16", "grid_row=9", "rule_type_3=15",
           "rule_type_9=15", "rule_map_9=abc", "rule_grid_col_9=8", "rule_grid_row_9=4"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 14);
    EXPECT_EQ(s[0].qualifier, 0);
    const VcaData &b = s[0].block;
    EXPECT_EQ(b.time, 0);
    EXPECT_EQ(b.inputWidth, 640);
    EXPECT_EQ(b.inputHeight, 360);
    ASSERT_EQ(b.rules.size(), 2) << "type 15 counts only as rule 9";
    EXPECT_EQ(b.rules[0].number, 1);
    EXPECT_EQ(b.rules[0].name, "door") << "records are read in lower case";
    EXPECT_EQ(b.rules[0].mode, 2);
    EXPECT_EQ(b.rules[0].points, (QVector<QPoint>{{10, 20}, {30, 40}}));
    // Rule 1 takes the record-wide grid_col, whereas rule 9 has its own rule_grid_col_9 and
    // rule_grid_row_9.
    EXPECT_EQ(b.rules[0].gridColumns, 16);
    EXPECT_EQ(b.rules[0].map, "ff00");
    EXPECT_EQ(b.rules[1].number, 9);
    EXPECT_EQ(b.rules[1].gridColumns, 8);
    EXPECT_EQ(b.rules[1].gridRows, 4);

    event({"vca_rule=1", "rule_total_count=1", "rule_type_1=2"});
    EXPECT_TRUE(take().empty()) << "no vca key";
    // The record without a vca key must leave the earlier two rules in place, not replace them
    // with its single one.
    EXPECT_EQ(parser.Rules().rules.size(), 2);
}

// The count arrives under event_rule_index_1=2 and shows up in the rule numbered 2. It is already
// there in the rule set of the same record, whose block is sent second, after the line counter
// event.
TEST_F(Events, a_line_counter_rule_carries_its_last_count)
{
    event({"vca=1", "event_total_count=1", "event_rule_type_1=1", "event_rule_index_1=2",
           "event_line_counter_1=3,4", "vca_rule=1", "rule_total_count=2", "rule_type_2=1"});
    auto s = take();
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[1].block.rules.size(), 1);
    EXPECT_EQ(s[1].block.rules[0].lineCounter.toString(), "3,4");
}

// Class 6 goes to fireObjects and class 1 to objects. Object event type 2 becomes 17, as rule type
// 2 does in event records. Qualifier 1 tells this block from a rule set, which has 0, and its time
// is the parser's clock, not 0. The line with two equals signs does not spoil the record.
TEST_F(Events, detection_reports_split_objects_from_fire_objects)
{
    vca({"vca_rule=1", "vca_object=1", "object_total_count=2", "object_id_1=11", "object_classify_1=1",
         "object_event_type_1=2", "object_point_size_1=1", "object_point_1_1=5,6", "object_id_2=12",
         "object_classify_2=6", "object_event_type_2=0", "object_extra=a=b"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 14);
    EXPECT_EQ(s[0].qualifier, 1);
    const VcaData &b = s[0].block;
    EXPECT_EQ(b.time, now);
    ASSERT_EQ(b.objects.size(), 1);
    EXPECT_EQ(b.objects[0].id, 11);
    EXPECT_EQ(b.objects[0].eventType, 17);
    EXPECT_EQ(b.objects[0].points, (QVector<QPoint>{{5, 6}}));
    ASSERT_EQ(b.fireObjects.size(), 1);
    EXPECT_EQ(b.fireObjects[0].id, 12);

    // Neither a count of 0 nor vca_object=0 sends a block, not even an empty one.
    vca({"vca_rule=1", "vca_object=1", "object_total_count=0"});
    vca({"vca_rule=1", "vca_object=0", "object_total_count=1"});
    EXPECT_TRUE(take().empty());
}

TEST_F(Events, counts_from_the_record_are_capped_by_the_entries_it_holds)
{
    QElapsedTimer clock;
    clock.start();
    vca({"vca_rule=1", "vca_object=1", "object_total_count=2000000000", "object_id_1=1",
         "object_point_size_1=2000000000", "object_point_1_1=1,2"});
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_FALSE(s[0].block.objects.isEmpty());
    // The record holds six entries, so the claimed two billion objects can come to no more than
    // six.
    EXPECT_LE(s[0].block.objects.size(), 6);
    EXPECT_EQ(s[0].block.objects[0].points, (QVector<QPoint>{{1, 2}}));

    event({"vca=1", "event_total_count=2000000000", "event_rule_type_1=13", "vca_rule=1",
           "rule_total_count=2000000000", "rule_type_1=2", "rule_point_size_1=2000000000"});
    s = take();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[1].block.rules[0].points.isEmpty());
    // The limit is wide so that a slow machine passes, while loops that really ran two billion
    // steps with key lookups would be expected to exceed it.
    EXPECT_LT(clock.elapsed(), 20000) << "the loops follow the data, not the counts";
}

TEST_F(Events, oversized_and_empty_records_are_ignored)
{
    QString big = rec({"event_time=1", "motion=1"});
    // The record starts with a valid motion=1 and is then padded past kMaxEventRecord, so its size
    // alone is what keeps the event from being sent.
    big += QString(CDeviceEventParser::kMaxEventRecord, QLatin1Char('x'));
    parser.ParseEventRecord(big, sender());
    parser.ParseEventRecord(QString(), sender());
    // A second equals sign in the motion line means that no motion event comes out of it.
    parser.ParseEventRecord("event_time=1\r\nmotion=1=2\r\n\r\n", sender());
    EXPECT_TRUE(take().empty());
}

// The playback reader over a backup folder's data.db6, on folders the
// fixture generator makes; every file of the folder is hashed around the reads.
#include "rec_test_util.h"

#include <rec/db6d.h>

using namespace qelint;

using namespace rectest;

namespace {

struct Fixture : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString folder = dir + "/backup";
    QMap<QString, QByteArray> hashes;
    db6d *r = nullptr;
    // Day 1: slot 0 holds camera 1 only, slot 7 both cameras, slot 13 both but
    // its flag lacks bit 6. Frames at slot start + 5 and + 6 s.
    void make(bool masks)
    {
        const QString layout = QString(R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 7, 13],
            "cameras": {"0": [1]}}], "flags": {"1/13": 128}, "masks": %1})")
                                   .arg(masks ? "true" : "false");
        gen({"folder", folder, layout});
        hashes = folderHashes(folder);
        r = db6d_open((folder + "/data.db6").toUtf8().constData(), folder.toUtf8().constData(), 0);
        ASSERT_NE(r, nullptr);
    }
    void TearDown() override
    {
        db6d_close(r);
        EXPECT_EQ(folderHashes(folder), hashes);
    }
    double position()
    {
        uint8_t table[kDmd6dStatusSize];
        EXPECT_EQ(db6d_status(table, r), 0);
        double p;
        std::memcpy(&p, table + 12, 8);
        return p;
    }
};

TEST_F(Fixture, FirstAndLastDataTimesFollowFlagsMasksAndHiddenChannels)
{
    make(true);
    ASSERT_EQ(db6d_seek(r, 1, -2), 0);
    EXPECT_EQ(position(), 0.0);
    ASSERT_EQ(db6d_seek(r, -1, -3), 0);
    EXPECT_EQ(position(), 7 * 600 + 599.0);
    // Camera 1 alone recorded in the first slot.
    ASSERT_EQ(db6d_set_hide_mask(1u << 1, r), 0);
    EXPECT_EQ(db6d_first_time(r), 7 * 600.0);
    ASSERT_EQ(db6d_set_hide_mask(0, r), 0);
    EXPECT_EQ(db6d_first_time(r), 0.0);
    EXPECT_EQ(db6d_seek(r, 5, 0), -1);
    ASSERT_EQ(db6d_seek(r, -3, -2), 0);
    EXPECT_EQ(position(), 0.0);
}

TEST_F(Fixture, ReadsGoThroughOneFileOfThePositionsSlot)
{
    make(true);
    dmd6_frame_ref out[60];
    // Masks show data in slot 13 but its flag has no bit 6.
    ASSERT_EQ(db6d_seek(r, 1, 13 * 600 + 5), 0);
    EXPECT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), -1);
    EXPECT_EQ(db6d_files_opened(r), 0);
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 5), 0);
    ASSERT_EQ(db6d_set_speed(nullptr, r, 1.0, 1.0), 0);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(db6d_pick_frames(c, nullptr, r, out, nullptr), 1) << c;
        EXPECT_EQ(out[0].camera, c);
        EXPECT_DOUBLE_EQ(out[0].time, 7 * 600 + 5.0);
    }
    EXPECT_EQ(db6d_files_opened(r), 1);
    EXPECT_EQ(db6d_open_slot(r), 7);
    // One step on, the next frame.
    ASSERT_EQ(db6d_advance(r), 0);
    ASSERT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), 1);
    EXPECT_DOUBLE_EQ(out[0].time, 7 * 600 + 6.0);
    EXPECT_EQ(db6d_pick_gop(r, out, 0, 0), 1);
    EXPECT_EQ(db6d_pick_frames(32, nullptr, r, out, nullptr), -1);
    uint32_t info[kDmdInfoWords];
    EXPECT_EQ(db6d_info(info, r), 0);
    // Next time: before a slot's first frame, then from slot 0 on to slot 7.
    ASSERT_EQ(db6d_seek(r, 1, 4), 0);
    int day = 0;
    double t = 0;
    ASSERT_EQ(db6d_next_time(r, &day, &t), 0);
    EXPECT_EQ(day, 1);
    EXPECT_DOUBLE_EQ(t, 5.0);
    ASSERT_EQ(db6d_seek(r, 1, 300), 0);
    ASSERT_EQ(db6d_next_time(r, &day, &t), 0);
    EXPECT_DOUBLE_EQ(t, 7 * 600 + 5.0);
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 599), 0);
    EXPECT_EQ(db6d_next_time(r, &day, &t), -1);
}

// A slot's reader is kept over seeks only while its file stays the same,
// and a slot file that would not open is tried again one step on.
TEST_F(Fixture, SlotFilesChangedDuringPlayAreReadAnew)
{
    make(true);
    const QString slot0 = folder + "/00000001/000.dmd", slot7 = folder + "/00000001/007.dmd";
    const QByteArray original = orvtest::readFile(slot7);
    dmd6_frame_ref out[60];
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 5), 0);
    ASSERT_EQ(db6d_set_speed(nullptr, r, 1.0, 1.0), 0);
    ASSERT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), 1);
    ASSERT_EQ(db6d_advance(r), 0);
    ASSERT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), 1);
    EXPECT_DOUBLE_EQ(out[0].time, 7 * 600 + 6.0);
    // Sought back: the same frame again, the file not opened again.
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 5), 0);
    ASSERT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), 1);
    EXPECT_DOUBLE_EQ(out[0].time, 7 * 600 + 5.0);
    EXPECT_EQ(db6d_files_opened(r), 1);
    // Replaced by slot 0's file (camera 1 only): camera 0 has nothing there.
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 5), 0);
    ASSERT_TRUE(QFile::remove(slot7));
    ASSERT_TRUE(QFile::copy(slot0, slot7));
    EXPECT_LE(db6d_pick_frames(0, nullptr, r, out, nullptr), 0);
    EXPECT_EQ(db6d_files_opened(r), 2);
    // Gone, then back as it was: found at the next step.
    ASSERT_EQ(db6d_seek(r, 1, 7 * 600 + 5), 0);
    ASSERT_TRUE(QFile::remove(slot7));
    EXPECT_EQ(db6d_pick_frames(1, nullptr, r, out, nullptr), -1);
    orvtest::writeFile(slot7, original);
    ASSERT_EQ(db6d_advance(r), 0);
    ASSERT_EQ(db6d_pick_frames(1, nullptr, r, out, nullptr), 1);
    EXPECT_DOUBLE_EQ(out[0].time, 7 * 600 + 6.0);
    EXPECT_EQ(db6d_files_opened(r), 3);
}

// A slot file holding another part of the day than its slot: the next time
// is never one behind the position, whichever way the play goes.
TEST_F(Fixture, NextTimeOfAFileFromAnotherPartOfTheDayIsNotBehindThePosition)
{
    make(true);
    const QString slot0 = folder + "/00000001/000.dmd", slot7 = folder + "/00000001/007.dmd";
    const QByteArray early = orvtest::readFile(slot0), late = orvtest::readFile(slot7);
    int day = 0;
    double t = 0;
    // Slot 7 holding slot 0's frames (5 and 6 s): nothing after 300 s.
    orvtest::writeFile(slot7, early);
    ASSERT_EQ(db6d_seek(r, 1, 300), 0);
    EXPECT_EQ(db6d_next_time(r, &day, &t), -1) << t;
    // Slot 0 holding slot 7's frames: going back from 4100 s, nothing before.
    orvtest::writeFile(slot0, late);
    orvtest::writeFile(slot7, early);
    ASSERT_EQ(db6d_set_speed(nullptr, r, -1.0, 1.0), 0);
    ASSERT_EQ(db6d_seek(r, 1, 4100), 0);
    EXPECT_EQ(db6d_next_time(r, &day, &t), -1) << t;
    // The slot of the position goes on from it: 4205 s is ahead of 300 s.
    ASSERT_EQ(db6d_set_speed(nullptr, r, 1.0, 1.0), 0);
    ASSERT_EQ(db6d_seek(r, 1, 300), 0);
    ASSERT_EQ(db6d_next_time(r, &day, &t), 0);
    EXPECT_DOUBLE_EQ(t, 7 * 600 + 5.0);
    orvtest::writeFile(slot0, early);
    orvtest::writeFile(slot7, late);
}

// The views said pickable are those whose picks do not answer -1.
TEST_F(Fixture, PickableViewsAreThoseWhosePicksFindData)
{
    make(true);
    ASSERT_EQ(db6d_set_speed(nullptr, r, 1.0, 1.0), 0);
    struct Case {
        double position;
        uint32_t hide, expected;
    } cases[] = {
        {7 * 600 + 5, 0, 0x3}, {7 * 600 + 5, 1u << 1, 0x1}, {7 * 600 + 5, ~0u, 0},
        {5, 0, 0x2},           {13 * 600 + 5, 0, 0},        {30 * 600, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.position);
        SCOPED_TRACE(k.hide);
        ASSERT_EQ(db6d_set_hide_mask(k.hide, r), 0);
        ASSERT_EQ(db6d_seek(r, 1, k.position), 0);
        const uint32_t mask = db6d_pickable(r);
        EXPECT_EQ(mask, k.expected);
        dmd6_frame_ref out[60];
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ((mask >> c & 1) != 0, db6d_pick_frames(c, nullptr, r, out, nullptr) != -1) << c;
    }
}

TEST_F(Fixture, EmptyMasksMeanNoDataTime)
{
    make(false);
    ASSERT_EQ(db6d_seek(r, 1, -2), 0);
    EXPECT_EQ(db6d_first_time(r), -1.0);
    double t;
    int day;
    EXPECT_EQ(db6d_next_time(r, &day, &t), -1);
    dmd6_frame_ref out[60];
    EXPECT_EQ(db6d_pick_frames(0, nullptr, r, out, nullptr), -1);
    EXPECT_EQ(db6d_seek(r, 9, 0), -1);
}

TEST(Db6Read, SingleFilesAndWhatIsNotAnIndex)
{
    const QString dir = orvtest::makeTempDir();
    const QString script = dir + "/s.json";
    orvtest::writeFile(script, gen({"script", "--cameras", "1", "--fps", "1", "--seconds", "3"}));
    gen({"dmd", script, dir + "/one.dmd"});
    orvtest::writeFile(dir + "/player.exe", QByteArray(64, 'M') + orvtest::readFile(dir + "/one.dmd"));
    orvtest::writeFile(dir + "/data.db6", QByteArray("\x64\x62\x35\x00\x06\x20", 6) + QByteArray(18, 0));
    const auto hashes = folderHashes(dir);
    db6d *r = db6d_open((dir + "/one.dmd").toUtf8().constData(), nullptr, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(db6d_seek(r, 0, 3601), 0);
    ASSERT_EQ(db6d_set_speed(nullptr, r, 1.0, 1.0), 0);
    dmd6_frame_ref out[60];
    EXPECT_GE(db6d_pick_frames(0, nullptr, r, out, nullptr), 0);
    uint8_t table[kDmd6dStatusSize];
    ASSERT_EQ(db6d_status(table, r), 0);
    uint32_t single = 0;
    std::memcpy(&single, table + 4, 4);
    EXPECT_EQ(single, 1u);
    db6d_close(r);
    EXPECT_EQ(db6d_open((dir + "/player.exe").toUtf8().constData(), nullptr, 0), nullptr);
    EXPECT_EQ(db6d_open((dir + "/data.db6").toUtf8().constData(), dir.toUtf8().constData(), 0), nullptr);
    EXPECT_EQ(db6d_open((dir + "/none/data.db6").toUtf8().constData(), dir.toUtf8().constData(), 0), nullptr);
    EXPECT_EQ(folderHashes(dir), hashes);
}

} // namespace

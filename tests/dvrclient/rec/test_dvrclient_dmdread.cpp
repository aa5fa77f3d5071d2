// The playback reader of .dmd files, against files our writer and the
// fixture generator make. Every file is hashed around the reads.
#include "dmd_read_util.h"

#include <rec/dmd6d.h>
#include <rec/dmd6e.h>

#include <map>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelint;

using namespace rectest;
using namespace dmdtest;

namespace {

// Reads the payload a frame reference points at, by its offset from the start of the file. A
// failed open or seek gives an empty array, which then shows as a mismatch in the comparison.
QByteArray readAt(const QString &path, uint64_t offset, uint32_t length)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(offset)))
        return {};
    return f.read(length);
}

// Owns the reader handle for one scope, so it is closed also when an ASSERT leaves the test early.
// r is null when the open was refused, and the tests check it before use.
struct Reader {
    dmd6d *r = nullptr;
    explicit Reader(const QString &path, const uint8_t *filter = nullptr, const char *text = nullptr, int eventsOnly = 0)
        : r(dmd6d_open(path.toUtf8().constData(), 0, 0, eventsOnly, filter, text))
    {
    }
    ~Reader() { dmd6d_close(r); }
    // Direction 1 plays forward and 0 backward; window is the span in seconds that one pick
    // covers. The byte table has one entry per camera and is set alike for all 32: nonzero asks
    // for all frames, zero for key frames only.
    void play(int direction, double window, bool allFrames, int count = 0)
    {
        uint8_t all[32];
        std::fill(all, all + 32, uint8_t(allFrames));
        dmd6d_set_play(r, direction, 1.0 / 30, window, count, all);
    }
};

struct Fixture : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const char *name) const { return dir + "/" + name; }
};

TEST_F(Fixture, EveryWrittenFrameIsPickedOnceAtItsTimeWithItsBytes)
{
    // 16 cameras x 2 streams, a key frame opening every second, 5 slots per second.
    std::vector<Frame> frames;
    // Time is the outermost loop, so the frames are written in time order: 3 seconds * 5 slots *
    // 16 cameras * 2 streams = 480.
    for (int t = 3600; t < 3603; ++t)
        for (int j = 0; j < 5; ++j)
            for (int c = 0; c < 16; ++c)
                for (int k = 0; k < 2; ++k)
                    frames.push_back(frame(c, k, t, j, j == 0));
    const QString file = path("rt.dmd");
    writeFile(file, frames, 1, 5, 16);
    const QByteArray before = sha(file);

    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    std::map<std::tuple<int, int, double>, int> seen;
    for (int t = 3600; t < 3603; ++t) {
        // A seek to the start of each second with a window of 1.0 makes the three passes meet
        // without overlap, which the count of one per frame relies on.
        ASSERT_EQ(dmd6d_seek(rd.r, t, 0), 0);
        rd.play(1, 1.0, true);
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 2; ++k) {
                dmd6_frame_ref out[60];
                const int n = dmd6d_pick_frames(rd.r, nullptr, c, k, out, nullptr);
                ASSERT_EQ(n, 5) << c << "/" << k << " at " << t;
                for (int i = 0; i < n; ++i) {
                    // Turns the fraction of the second back into the slot: t + 0.6 gives 3. It
                    // rounds because the product may lie just under the whole number.
                    const int slot = int(std::lround((out[i].time - t) * 5));
                    EXPECT_EQ(out[i].camera, c);
                    EXPECT_EQ(out[i].key, slot == 0 ? 1 : 0);
                    EXPECT_EQ(out[i].width, 640);
                    EXPECT_EQ(out[i].rate, 25);
                    // Compares the bytes at the reference with those generated for the same
                    // camera, stream, time and slot, so a swapped offset is noticed even when the
                    // header fields agree.
                    EXPECT_EQ(readAt(file, out[i].offset, out[i].length), bytesOf(c, k, t, slot));
                    ++seen[{c, k, out[i].time}];
                }
            }
    }
    // The size shows that no frame is missing and the loop below that none came twice; either
    // check alone would miss one of the two.
    EXPECT_EQ(seen.size(), frames.size());
    for (const auto &s : seen)
        EXPECT_EQ(s.second, 1);
    char name[256], dvr[256], model[256];
    int count = 0;
    EXPECT_EQ(dmd6d_get_camera_info(rd.r, dvr, model, &count), 0);
    EXPECT_STREQ(dvr, "dvr");
    EXPECT_STREQ(model, "model");
    EXPECT_EQ(count, 16);
    EXPECT_EQ(dmd6d_get_camera_name(rd.r, 3, name), 0);
    // Camera numbers end at 31, so 32 is refused.
    EXPECT_EQ(dmd6d_get_camera_name(rd.r, 32, name), -1);
    uint32_t info[kDmdInfoWords];
    EXPECT_EQ(dmd6d_get_info(rd.r, info), 0);
    // The first info word is the number of slots per second the file was written with.
    EXPECT_EQ(info[0], 5u);
    EXPECT_EQ(sha(file), before);
}

TEST_F(Fixture, NextTimeWalksTheGeneratorsFrameTimes)
{
    // The same walk has to give the same times for both versions of the format the generator can
    // write.
    for (const char *version : {"1568", "1552"}) {
        const QString script = path("s.json");
        orvtest::writeFile(script, gen({"script", "--cameras", "2", "--fps", "3", "--seconds", "4", "--start", "7200"}));
        const QString file = path("g.dmd");
        gen({"dmd", script, file, "--version", version});
        const QByteArray before = sha(file);
        // The generator writes no camera block; the walk needs the camera count.
        Reader rd(file);
        ASSERT_NE(rd.r, nullptr) << version;
        rd.r->cameras_valid = true;
        rd.r->cameras.count = 2;
        // Time -2 goes to the first frame of the day and -3, used further down, to the last.
        ASSERT_EQ(dmd6d_seek(rd.r, -2, 0), 0);
        std::vector<double> times{rd.r->current};
        double t = 0;
        // The walk should end after 11 steps, when no later frame is left. The guard stops it when
        // the time fails to advance.
        for (int guard = 0; guard < 100 && dmd6d_next_time(rd.r, &t) == 0; ++guard) {
            times.push_back(t);
            // dmd6d_next_time only reports the time; the seek moves the position. Day -1 stays on
            // the day already loaded.
            ASSERT_EQ(dmd6d_seek(rd.r, t, -1), 0);
        }
        std::vector<double> want;
        // The generator fills slots 0, 1 and 2 of 60 in each second, so three frames per second
        // lie 1/60 s apart and not a third of a second.
        for (int s = 0; s < 4; ++s)
            for (int j = 0; j < 3; ++j)
                want.push_back(7200 + s + j / 60.0);
        ASSERT_EQ(times.size(), want.size()) << version;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(times[i], want[i], 1e-9);
        // Backward from the last frame reaches the first.
        ASSERT_EQ(dmd6d_seek(rd.r, -3, 0), 0);
        rd.r->direction = 0;
        ASSERT_EQ(dmd6d_next_time(rd.r, &t), 0);
        // One step back from the last of the twelve frames, 7203 + 2/60, is 7203 + 1/60.
        EXPECT_NEAR(t, want[want.size() - 2], 1e-9);
        // Pictures read back with their sizes, also through the 1552 code tables.
        ASSERT_EQ(dmd6d_seek(rd.r, 7200, 0), 0);
        rd.play(1, 1.0, false);
        dmd6_frame_ref out[60];
        // At 7200 the position is on the key frame itself, so the group is that one picture.
        ASSERT_EQ(dmd6d_pick_gop(rd.r, nullptr, 0, 0, out), 1) << version;
        EXPECT_EQ(out[0].width, 640);
        EXPECT_EQ(out[0].height, 360);
        EXPECT_EQ(out[0].rate, 3);
        // Camera 0 has no second stream here, which is told apart from an empty result by -1.
        EXPECT_EQ(dmd6d_pick_frames(rd.r, nullptr, 0, 1, out, nullptr), -1);
        EXPECT_EQ(sha(file), before);
    }
}

// Hours where no shown camera records are passed at once: the frames at
// their edges (an hour's first and last second) are still found.
TEST_F(Fixture, NextTimeCrossesHoursWithoutShownRecords)
{
    const QString file = path("hours.dmd");
    // 3599 and 7199 are the last seconds of hours 0 and 1, 10800 is the first of hour 3, and 50000
    // lies in hour 13, so a skip that is off by one second at an hour's edge loses a frame.
    writeFile(file, {frame(0, 0, 3599, 0, 1), frame(1, 0, 7199, 0, 1), frame(0, 0, 10800, 0, 1),
                     frame(0, 0, 50000, 0, 1)},
              1, 1);
    struct Case {
        // Bit mask of hidden cameras: 2 hides camera 1, whose only frame is the one at 7199.
        uint32_t excluded;
        int direction;
        double from, next;
    } cases[] = {
        {0, 1, 3599, 7199},  {2, 1, 3599, 10800}, {2, 1, 10800, 50000},
        {0, 0, 10800, 7199}, {2, 0, 10800, 3599}, {2, 0, 50000, 10800},
    };
    for (const Case &c : cases) {
        // Each case opens its own reader, so neither caches nor the mask of the case before can
        // influence it.
        Reader rd(file);
        ASSERT_NE(rd.r, nullptr);
        ASSERT_EQ(dmd6d_seek(rd.r, -2, 0), 0);
        // The mask is set before the seek to the start. With camera 1 hidden, going forward from
        // 3599 must pass over 7199 and land on 10800.
        ASSERT_EQ(dmd6d_set_excluded(rd.r, c.excluded), 0);
        ASSERT_EQ(dmd6d_seek(rd.r, c.from, -1), 0);
        rd.play(c.direction, 1.0, false);
        // No case expects -1, so a call that reports success without setting t fails the
        // comparison.
        double t = -1;
        EXPECT_EQ(dmd6d_next_time(rd.r, &t), 0) << c.excluded << "/" << c.direction << " from " << c.from;
        EXPECT_EQ(t, c.next) << c.excluded << "/" << c.direction << " from " << c.from;
    }
}

TEST_F(Fixture, PickTable)
{
    // Camera 0, 10 slots per second: key frames at 100.0 and 100.5, others between; a lone
    // key frame at 300 and non-key frames until 370.
    std::vector<Frame> frames;
    for (int j = 0; j < 10; ++j)
        frames.push_back(frame(0, 0, 100, j, j == 0 || j == 5));
    // Second 101 opens with a frame that is not a key frame; its key frame follows at 101.1.
    frames.push_back(frame(0, 0, 101, 0, 0));
    frames.push_back(frame(0, 0, 101, 1, 1));
    frames.push_back(frame(0, 0, 300, 0, 1));
    // The frames stand at 301, 311 and so on up to 361, so the key frame at 300 is the only one
    // that a still picture at 360 or 361 can start from.
    for (int t = 301; t <= 370; t += 10)
        frames.push_back(frame(0, 0, t, 0, 0));
    // Camera 1: a group of eight whose second asks for thinning mode 2.
    for (int j = 0; j < 8; ++j) {
        frames.push_back(frame(1, 0, 200, j, j == 0));
        frames.back().order = 2;
    }
    const QString file = path("t.dmd");
    writeFile(file, frames, 1, 10);
    const QByteArray before = sha(file);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    dmd6_frame_ref out[60];
    // Seeks before each pick, so every result is that of a reader which still waits for a key
    // frame. The results land in out.
    auto pickAt = [&](double t, double window, bool all) {
        EXPECT_EQ(dmd6d_seek(rd.r, t, 0), 0);
        rd.play(1, window, all);
        return dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr);
    };
    EXPECT_EQ(pickAt(98.5, 0.1, false), 0);
    // The first frame is at 100.0. One and a half seconds before it the pick gives 0, two and a
    // half seconds before it gives -1.
    EXPECT_EQ(pickAt(97.5, 0.1, false), -1);
    // Two key frames in the window: only the first.
    ASSERT_EQ(pickAt(100, 1.0, false), 1);
    EXPECT_DOUBLE_EQ(out[0].time, 100.0);
    // All frames: the last key frame and what follows it.
    ASSERT_EQ(pickAt(100, 1.0, true), 5);
    // Of the ten frames in the window, 100.0 to 100.4 are dropped because the newer key frame at
    // 100.5 makes them needless; 100.5 to 100.9 are the five left.
    EXPECT_DOUBLE_EQ(out[0].time, 100.5);
    EXPECT_EQ(out[0].key, 1);
    EXPECT_DOUBLE_EQ(out[4].time, 100.9);
    // After a seek non-key frames wait for a key frame.
    EXPECT_EQ(pickAt(100.6, 0.3, true), 0);
    ASSERT_EQ(pickAt(101, 1.0, true), 1);
    // The frame at 101.0 is skipped since nothing before it was delivered that it could build on.
    EXPECT_DOUBLE_EQ(out[0].time, 101.1);
    // Still pictures: the group back to the key frame, none 61 s after it.
    EXPECT_EQ(dmd6d_seek(rd.r, 100.3, 0), 0);
    ASSERT_EQ(dmd6d_pick_gop(rd.r, nullptr, 0, 0, out), 4);
    // The group is listed from the asked position backward: 100.3, 100.2, 100.1 and the key frame
    // 100.0 at the end.
    EXPECT_DOUBLE_EQ(out[0].time, 100.3);
    EXPECT_DOUBLE_EQ(out[3].time, 100.0);
    EXPECT_EQ(dmd6d_seek(rd.r, 360, 0), 0);
    // The key frame at 300 is exactly 60 s back and still accepted; one second later, below, the
    // group is empty.
    EXPECT_GT(dmd6d_pick_gop(rd.r, nullptr, 0, 0, out), 0);
    EXPECT_EQ(dmd6d_seek(rd.r, 361, 0), 0);
    EXPECT_EQ(dmd6d_pick_gop(rd.r, nullptr, 0, 0, out), 0);
    EXPECT_EQ(dmd6d_seek(rd.r, 200 + 7 / 10.0, 0), 0);
    // The eight frames from 200.7 down to 200.0 are thinned by mode 2 to positions 0, 1, 3 and 7,
    // the same row as in the thinning table test. The key frame, being last, stays.
    ASSERT_EQ(dmd6d_pick_gop(rd.r, nullptr, 1, 0, out), 4);
    const double thinned[] = {200.7, 200.6, 200.4, 200.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(out[i].time, thinned[i]);
    // Backward: only key frames.
    EXPECT_EQ(dmd6d_seek(rd.r, 101, 0), 0);
    rd.play(0, 1.0, false);
    ASSERT_EQ(dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr), 1);
    // The nearest key frame before 101 is taken, and the one at 100.0 is not returned with it.
    EXPECT_DOUBLE_EQ(out[0].time, 100.5);
    // Refusals.
    EXPECT_EQ(dmd6d_pick_frames(rd.r, nullptr, 1, 0, out, nullptr), -1);
    EXPECT_EQ(dmd6d_pick_frames(rd.r, nullptr, 32, 0, out, nullptr), -1);
    // The file has a single day, index 0, so a seek to day 1 is refused.
    EXPECT_EQ(dmd6d_seek(rd.r, 100, 1), -1);
    EXPECT_EQ(sha(file), before);
}

TEST_F(Fixture, PictureGroupsReachAcrossMinutesAndHoursWithoutRecords)
{
    // Camera 0 has no record in minute 2 (or hour 1), where a group is asked
    // for; its key frame lies in the minute (or hour) before. Camera 1
    // records there.
    struct Case {
        std::vector<int> frames; // the first is the key frame
        // The second asked for; 170 lies in minute 2 and 3620 in hour 1, both without a record of
        // camera 0.
        int at;
        int direction;
        // Expected times in the order of delivery, from the newest frame back to the key frame.
        std::vector<int> group;
    };
    // Forward, the group reaches back to the key frame alone. Backward at 170, it starts with the
    // later frame 181 and ends at the key frame 119. Across a missing hour the backward group is
    // empty, while the forward one still finds 3590.
    const std::vector<Case> cases{
        {{119, 181}, 170, 1, {119}},
        {{119, 181}, 170, 0, {181, 119}},
        {{3590, 7210}, 3620, 1, {3590}},
        {{3590, 7210}, 3620, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " direction " << c.direction);
        std::vector<Frame> frames;
        for (size_t i = 0; i < c.frames.size(); ++i)
            frames.push_back(frame(0, 0, c.frames[i], 0, i == 0));
        // 150 lies in minute 2 and 3650 in hour 1, so the gap is camera 0's alone and not one of
        // the whole file.
        for (int t : {150, 3650})
            frames.push_back(frame(1, 0, t, 0, 1));
        const QString file = path("gap.dmd");
        // All cases share one path; the file of the case before is removed so that each reads only
        // its own frames.
        QFile::remove(file);
        writeFile(file, frames, 1, 1, 2);
        Reader rd(file);
        ASSERT_NE(rd.r, nullptr);
        ASSERT_EQ(dmd6d_seek(rd.r, c.at, 0), 0);
        rd.play(c.direction, 1.0, false);
        dmd6_frame_ref out[60];
        const int n = dmd6d_pick_gop(rd.r, nullptr, 0, 0, out);
        std::vector<int> times;
        // When n is 0 or negative nothing is collected, which is what the case with an empty group
        // expects.
        for (int i = 0; i < n; ++i)
            times.push_back(int(out[i].time));
        EXPECT_EQ(times, c.group);
    }
}

TEST_F(Fixture, AudioAndTextOfTheNextSecondComeWithTheFrames)
{
    // Cameras 0 and 1 record 100..103: a key frame, audio (slot 60) and the
    // two texts (slots 61 and 62) each second.
    std::vector<Frame> frames;
    // Only slot 0 is a key frame; the frames in slots 60 to 62 carry bytes that differ by camera,
    // second and slot, so a mixed-up reference is recognised by its content.
    for (int t = 100; t <= 103; ++t)
        for (int c = 0; c < 2; ++c)
            for (int slot : {0, 60, 61, 62})
                frames.push_back(frame(c, 0, t, slot, slot == 0));
    const QString file = path("av.dmd");
    writeFile(file, frames, 1, 1, 2);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    dmd6_frame_ref out[60], audio{}, text[2]{};
    // Clears the references before each pick. A length of 0 afterwards therefore means that this
    // call delivered nothing, and not that an old result was left standing.
    const auto pick = [&](int camera) {
        audio = dmd6_frame_ref{};
        text[0] = text[1] = dmd6_frame_ref{};
        return dmd6d_pick_frames(rd.r, &audio, camera, 0, out, text);
    };
    const auto bytes = [&](const dmd6_frame_ref &ref) { return readAt(file, ref.offset, ref.length).toStdString(); };
    const auto written = [](int camera, int time, int slot) { return bytesOf(camera, 0, time, slot).toStdString(); };
    ASSERT_EQ(dmd6d_seek(rd.r, 100, 0), 0);
    rd.play(1, 1.0, false);
    // Set directly on the reader: audio comes from one chosen camera only, while texts are
    // delivered for whichever camera is picked.
    rd.r->audio_camera = 1;
    // Forward from 100: the audio and texts of second 101, of the audio
    // camera only; texts of every camera.
    ASSERT_EQ(pick(1), 1);
    EXPECT_EQ(audio.camera, 1);
    // The picture is that of second 100, but its sound and texts are fetched one second ahead.
    EXPECT_DOUBLE_EQ(audio.time, 101.0);
    EXPECT_EQ(bytes(audio), written(1, 101, 60));
    EXPECT_DOUBLE_EQ(text[0].time, 101.0);
    EXPECT_EQ(bytes(text[0]), written(1, 101, 61));
    EXPECT_EQ(bytes(text[1]), written(1, 101, 62));
    ASSERT_EQ(pick(0), 1);
    EXPECT_EQ(audio.length, 0u) << "camera 0 is not the audio camera";
    EXPECT_EQ(bytes(text[0]), written(0, 101, 61));
    // The positions move on with the play: the next second's.
    rd.r->current += 1;
    // Audio and the two texts keep positions of their own beside current. The test moves each by
    // one second, as a player would, and the next pick then brings second 102.
    rd.r->audio_pos += 1;
    rd.r->text_pos[0] += 1;
    rd.r->text_pos[1] += 1;
    ASSERT_GE(pick(1), 0);
    EXPECT_EQ(bytes(audio), written(1, 102, 60));
    EXPECT_EQ(bytes(text[1]), written(1, 102, 62));
    // An audio position ahead of the play waits.
    rd.r->audio_pos = 103;
    ASSERT_GE(pick(1), 0);
    // The play stands at 101 and would fetch the audio of 102, but the audio position is already
    // 103, so nothing is handed out.
    EXPECT_EQ(audio.length, 0u);
    // Backward from 103: no audio; the texts of the second itself.
    ASSERT_EQ(dmd6d_seek(rd.r, 103, 0), 0);
    rd.play(0, 1.0, false);
    ASSERT_GE(pick(1), 0);
    EXPECT_EQ(audio.length, 0u);
    EXPECT_DOUBLE_EQ(text[0].time, 103.0);
    // Played backward there is no second ahead to fetch, so the text belongs to second 103 itself.
    EXPECT_EQ(bytes(text[0]), written(1, 103, 61));
}

TEST_F(Fixture, InvalidEntriesAreNeverDeliveredAndLeaveTheCache)
{
    // Generator frames: a good key frame, then width 0, rate 61 and length 0 at later slots.
    QJsonArray frames;
    // Every entry is marked as a key frame, so a refusal can only come from its width, rate or
    // length and not from waiting for a key frame.
    auto add = [&](int slot, int width, int rate, int length) {
        frames.append(QJsonObject{{"camera", 0}, {"time", 500}, {"slot", slot}, {"stream", 0}, {"key", 1},
                                  {"width", width}, {"height", 360}, {"rate", rate},
                                  {"src", QJsonArray{0, length}}});
    };
    add(0, 640, 25, 40);
    add(10, 0, 25, 40);
    add(20, 640, 61, 40);
    add(30, 640, 25, 0);
    add(40, 640, 25, 40);
    const QString script = path("bad.json");
    orvtest::writeFile(script, QJsonDocument(QJsonObject{{"date", QJsonArray{2026, 12, 19}}, {"frames", frames}})
                                   .toJson());
    const QString file = path("bad.dmd");
    gen({"dmd", script, file});
    const QByteArray before = sha(file);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    dmd6_frame_ref out[60];
    auto pickSlot = [&](int slot) {
        // The small addition keeps the time from falling into the slot before when it is turned
        // back into a slot number. The window below is a single slot wide, so a neighbour cannot
        // stand in for a refused entry.
        EXPECT_EQ(dmd6d_seek(rd.r, 500 + slot / 60.0 + 1e-9, 0), 0);
        rd.play(1, 1 / 60.0, false);
        return dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr);
    };
    EXPECT_EQ(pickSlot(0), 1);
    // The first pass meets the entries as read from the file, the second repeats the picks after
    // they were erased in the cache; both must deliver nothing.
    for (int pass = 0; pass < 2; ++pass)
        for (const int slot : {10, 20, 30}) {
            EXPECT_EQ(pickSlot(slot), 0) << slot;
            // The cached seconds are kept in a ring of 120, so second 500 sits at 500 % 120 = 20.
            // The key must name 500, or the next check would look at another second's entries.
            ASSERT_EQ(rd.r->second_key[0][500 % 120][0], 500);
            // An erased entry has nothing left above its low 24 bits.
            EXPECT_EQ(rd.r->second[0][500 % 120][0].entry[slot] >> 24, 0u) << "erased " << slot;
            // The refused frame must not count as the awaited key frame, or later frames would be
            // delivered without one to build on.
            EXPECT_EQ(rd.r->need_key[0][0], 1);
        }
    EXPECT_EQ(sha(file), before);
}

TEST_F(Fixture, EventMarksHideSecondsWithoutMatchingEvents)
{
    // Camera 0 records 100..109; kind 3 covers 101..102, a text event of input 1
    // ("Gate OPEN") covers 105, one with another text covers 107, one of kind
    // 4 covers 170..300 (four minutes' marks) and another near the end of the
    // day runs past it.
    std::vector<Frame> frames;
    for (int t = 100; t < 110; ++t)
        frames.push_back(frame(0, 0, t, 0, 1));
    Frame gate = frame(1, 0, 105, 61, 0);
    gate.data = "Gate OPEN";
    Frame other = frame(1, 0, 107, 61, 0);
    other.data = "door";
    // After the ten frames of camera 0 the two texts get the indices 10 and 11, which the events
    // below refer to.
    frames.push_back(gate);
    frames.push_back(other);
    // Fields are kind, start, duration and text frame; both ends count, so 101 with duration 1
    // covers 101 and 102. Kind 129 is 128 plus input 1.
    const std::vector<Event> events{{3, 101, 1}, {129, 105, 0, 10}, {129, 107, 0, 11}, {4, 170, 130}, {4, 86390, 100}};
    std::vector<int64_t> offsets;
    const QString file = path("ev.dmd");
    writeFile(file, frames, 1, 1, 2, events, &offsets);
    const QByteArray before = sha(file);
    uint8_t filter[kDmdEventKinds] = {};
    filter[3] = filter[4] = filter[129] = 1;
    // The search text differs from "Gate OPEN" in letter case and must still match it.
    Reader rd(file, filter, "gATE");
    ASSERT_NE(rd.r, nullptr);
    ASSERT_EQ(dmd6d_seek(rd.r, 101, 0), 0);
    // The day's edges come from the records, the marks only hide seconds.
    EXPECT_DOUBLE_EQ(rd.r->first_all[0], 100.0);
    // The marks are one word per minute with one bit per second. 86390 is second 50 of minute
    // 1439, so bits 50 to 59 are set, and the part of the event past midnight leaves nothing above
    // them.
    EXPECT_EQ(rd.r->marks[86390 / 60] >> 50, uint64_t(0x3FF));
    const uint64_t wholeMinute = (uint64_t(1) << 60) - 1;
    // Minute 2 spans 120 to 179, so an event from 170 on sets its last ten bits.
    EXPECT_EQ(rd.r->marks[2], uint64_t(0x3FF) << 50);
    EXPECT_EQ(rd.r->marks[3], wholeMinute);
    EXPECT_EQ(rd.r->marks[4], wholeMinute);
    // The event ends at 300, the first second of minute 5, and the end is included.
    EXPECT_EQ(rd.r->marks[5], uint64_t(1));
    std::set<int> seen;
    for (int t = 100; t <= 109; ++t) {
        ASSERT_EQ(dmd6d_seek(rd.r, t, 0), 0);
        rd.play(1, 1.0, false);
        dmd6_frame_ref out[60];
        if (dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr) == 1)
            seen.insert(int(out[0].time));
    }
    // Marks hold for the whole file: the text event of camera 1 at 105 makes camera 0's picture of
    // that second visible. Second 107 stays hidden because "door" does not contain the search
    // text.
    EXPECT_EQ(seen, (std::set<int>{101, 102, 105}));
    // Excluding camera 1 drops its text kinds from the marks.
    ASSERT_EQ(dmd6d_set_excluded(rd.r, 1u << 1), 0);
    ASSERT_EQ(dmd6d_seek(rd.r, 105, 0), 0);
    dmd6_frame_ref out[60];
    EXPECT_NE(dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr), 1);
    // Second 101 is marked by kind 3, which is no text kind, and so survives the exclusion of
    // camera 1.
    ASSERT_EQ(dmd6d_seek(rd.r, 101, 0), 0);
    EXPECT_EQ(dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr), 1);
    EXPECT_EQ(sha(file), before);
}

TEST_F(Fixture, EventMarksAreTheSecondsTheEventsCover)
{
    // Spans on and across minute edges, runs of whole minutes that nest,
    // overlap and touch, a day-long one and one past the day's end.
    const std::vector<std::vector<Event>> cases{
        {{4, 59, 1}, {4, 120, 59}, {4, 60, 120}, {4, 90000, 10}},
        {{4, 600, 3000}, {4, 3540, 1000}, {4, 4540, 200}, {4, 7000, 61}, {4, 1200, 600}},
        {{4, 30, 100000}},
        {{4, 0, 86399}, {4, 86399, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QString file = path("spans.dmd");
        QFile::remove(file);
        writeFile(file, {frame(0, 0, 100, 0, 1)}, 1, 1, 1, cases[i]);
        uint8_t filter[kDmdEventKinds] = {};
        filter[4] = 1;
        Reader rd(file, filter);
        ASSERT_NE(rd.r, nullptr);
        ASSERT_EQ(dmd6d_seek(rd.r, 100, 0), 0);
        // The expected marks are built one second at a time, a slow but plain way to check the
        // reader's handling of whole runs of minutes.
        std::vector<uint64_t> want(1440, 0);
        // The sum is taken in 64 bits and cut at 86399, the last second of a day. The event
        // starting at 90000 sets nothing, and the one at 59 with duration 1 sets the last bit of
        // minute 0 and the first of minute 1.
        for (const Event &e : cases[i])
            for (int64_t t = e.time; t <= std::min<int64_t>(int64_t(e.time) + e.duration, 86399); ++t)
                want[size_t(t / 60)] |= uint64_t(1) << (t % 60);
        // Whole words are compared, so the four spare bits above second 59 must be clear as well.
        for (size_t m = 0; m < 1440; ++m)
            ASSERT_EQ(rd.r->marks[m], want[m]) << "minute " << m;
    }
}

TEST_F(Fixture, EventsOnlyPicksTheSecondsSomeCameraMarksAsEvents)
{
    // Camera 0 records every second of 100..103 and 7300..7301; only camera
    // 1's frame at 102 (hour 0) and camera 0's own at 7301 (hour 2) are event
    // frames. Hour 1 has no record at all.
    std::vector<Frame> frames;
    for (int t : {100, 101, 102, 103, 7300, 7301}) {
        Frame f = frame(0, 0, t, 0, 1);
        // Among camera 0's frames just the last one is flagged as an event.
        f.event = t == 7301;
        frames.push_back(f);
    }
    Frame gate = frame(1, 0, 102, 0, 1);
    gate.event = 1;
    frames.push_back(gate);
    const QString file = path("events.dmd");
    writeFile(file, frames, 1, 1, 2);
    // The run without the switch shows that the seconds missing in the other run are hidden by it
    // and not absent from the file.
    for (const int eventsOnly : {0, 1}) {
        SCOPED_TRACE(eventsOnly);
        Reader rd(file, nullptr, nullptr, eventsOnly);
        ASSERT_NE(rd.r, nullptr);
        std::set<int> seen;
        // 3700 lies in hour 1, which has no record, and must yield no picture in either run.
        for (int t : {100, 101, 102, 103, 3700, 7300, 7301}) {
            ASSERT_EQ(dmd6d_seek(rd.r, t, 0), 0);
            rd.play(1, 1.0, false);
            dmd6_frame_ref out[60];
            if (dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr) == 1)
                seen.insert(int(out[0].time));
        }
        // With events only, camera 0 shows second 102 although the flag is on camera 1's frame:
        // one flagged camera opens the second for all.
        const std::set<int> want = eventsOnly ? std::set<int>{102, 7301} : std::set<int>{100, 101, 102, 103, 7300, 7301};
        EXPECT_EQ(seen, want);
    }
}

TEST_F(Fixture, EachStreamOfEachCameraHasItsOwnEdges)
{
    // The streams of one camera start and end in other hours; camera 1
    // records only its second stream, camera 2 nothing.
    std::vector<Frame> frames{frame(0, 0, 7200, 3, 1), frame(0, 0, 7201, 0, 1), frame(0, 1, 3600, 2, 1),
                              frame(0, 1, 9000, 4, 1), frame(1, 1, 50, 1, 1),   frame(1, 1, 51, 0, 1)};
    const QString file = path("edges.dmd");
    writeFile(file, frames, 1, 5, 3);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    ASSERT_EQ(dmd6d_seek(rd.r, -2, 0), 0);
    // Indexed by camera, stream and then first or last edge; -1 stands for a stream without
    // records. With 5 slots per second, slot 3 of 7200 is 7200.6.
    const double want[3][2][2] = {{{7200.6, 7201.0}, {3600.4, 9000.8}}, {{-1, -1}, {50.2, 51.0}}, {{-1, -1}, {-1, -1}}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(rd.r->first[c][k], want[c][k][0], 1e-9) << c << "/" << k;
            EXPECT_NEAR(rd.r->last[c][k], want[c][k][1], 1e-9) << c << "/" << k;
        }
    // first_all and last_all are kept per stream over the shown cameras. For stream 1 the first
    // edge comes from camera 1 (50.2) and the last from camera 0 (9000.8).
    EXPECT_NEAR(rd.r->first_all[0], 7200.6, 1e-9);
    EXPECT_NEAR(rd.r->first_all[1], 50.2, 1e-9);
    EXPECT_NEAR(rd.r->last_all[1], 9000.8, 1e-9);
    // Hiding camera 1 leaves the second stream's first edge to camera 0.
    ASSERT_EQ(dmd6d_set_excluded(rd.r, 1u << 1), 0);
    // A hidden camera loses its own edges too, while those of the others stay as they were.
    EXPECT_EQ(rd.r->first[1][1], -1);
    EXPECT_NEAR(rd.r->first_all[1], 3600.4, 1e-9);
    EXPECT_NEAR(rd.r->first[0][0], 7200.6, 1e-9);
}

TEST(DmdReorder, ThinningTable)
{
    struct Case {
        int count, mode;
        // The positions that survive. An empty list means that the count comes back unchanged, and
        // only that is checked.
        std::vector<int> kept;
    };
    // In every thinned row the first and last positions stay. In a group listed backward the last
    // is the key frame, without which the rest could not be shown. Mode 1 keeps all six frames.
    const Case cases[] = {
        {8, 2, {0, 1, 3, 7}}, {6, 3, {0, 1, 3, 5}}, {7, 2, {0, 2, 6}}, {7, 3, {0, 2, 4, 6}},
        {2, 3, {0, 1}},       {17, 3, {}},          {6, 1, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        // Each entry carries its starting position in offset, so after the list is packed in place
        // the survivors can still be told apart.
        dmd6_frame_ref list[60]{};
        for (int i = 0; i < c.count; ++i)
            list[i].offset = uint64_t(i);
        const int n = dmd6d_reorder(list, c.count, c.mode);
        std::vector<int> kept;
        for (int i = 0; i < n; ++i)
            kept.push_back(int(list[i].offset));
        if (c.kept.empty())
            EXPECT_EQ(n, c.count);
        else
            EXPECT_EQ(kept, c.kept) << c.count << " mode " << c.mode;
    }
}

TEST_F(Fixture, DaysSlotsAndStatus)
{
    // Three days; the last one is loaded by day -3. 90 slots per second are not taken.
    const QString file = path("days.dmd");
    // The two frames use the first and last of 60 slots, so a wrong slot count would move the
    // second one's time.
    writeFile(file, {frame(0, 0, 40, 0, 1), frame(0, 0, 40, 59, 1)}, 3, 90);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    ASSERT_EQ(dmd6d_seek(rd.r, 40, -3), 0);
    // Day -3 picks the last of the three days, index 2.
    EXPECT_EQ(rd.r->day_index, 2);
    EXPECT_EQ(rd.r->frame_slots, 60);
    // With 60 slots taken in place of 90, slot 59 is 59/60 of a second.
    EXPECT_DOUBLE_EQ(rd.r->last_all[0], 40 + 59 / 60.0);
    uint8_t table[kDmd6dStatusSize] = {};
    ASSERT_EQ(dmd6d_get_status(rd.r, table, 2), 0);
    uint32_t day = 0;
    double first = 0;
    // The values are copied out of the byte table because a field there need not be aligned for
    // its type: 268 + 16 = 284 is not a multiple of 8. The dates start at the 17th, so the third
    // day is the 19th.
    std::memcpy(&day, table + 1036 + 8, 4);
    std::memcpy(&first, table + 268 + 16, 8);
    EXPECT_EQ(day, 19u);
    EXPECT_DOUBLE_EQ(first, 40.0);
    // Day indices end at 2.
    EXPECT_EQ(dmd6d_seek(rd.r, 40, 3), -1);
}

TEST_F(Fixture, ARecordPastTheEndIsReadAgainAfterASeek)
{
    // Camera 0 has a key frame in three hours (in minute 1 of hour 1 too);
    // the table pointing at the middle one's record is sent past the file's
    // end. Once the record stands there (the file grown), a seek finds it.
    struct Case {
        // Names the table whose record is moved: the hour record, reached from the day block, or
        // the minute record, reached from the hour.
        const char *damaged;
        int time;
    };
    for (const Case c : {Case{"hour", 3610}, Case{"minute", 3670}}) {
        SCOPED_TRACE(c.damaged);
        const QString file = path("grown.dmd");
        QFile::remove(file);
        writeFile(file, {frame(0, 0, 10, 0, 1), frame(0, 0, 3610, 0, 1), frame(0, 0, 3670, 0, 1),
                         frame(0, 0, 7210, 0, 1)},
                  1, 1, 1);
        const int fd = ::open(file.toUtf8().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        dmd6_header header;
        dmd6_day day;
        ASSERT_TRUE(dmd6_read_header_and_day(fd, &header, &day));
        const int64_t end = dl_file_length(fd);
        // Beyond the end of the file, so reading at this offset gives nothing until the record is
        // written there.
        const int64_t moved = end + 4096;
        const uint64_t hourAt = day.cam[0].hour[1];
        dmd6_hour hour;
        ASSERT_EQ(dmd6_read_hour(fd, int64_t(hourAt), &hour), kDmdHourSize);
        const bool hourDamaged = std::strcmp(c.damaged, "hour") == 0;
        const uint64_t from = hourDamaged ? hourAt : hour.minute[1];
        const size_t size = hourDamaged ? kDmdHourSize : kDmdMinuteSize;
        // A zero offset means that there is no record, and then the case would damage nothing.
        ASSERT_NE(from, 0u);
        // The record is saved before its pointer is changed, to be put at the new place later.
        std::vector<uint8_t> record(size);
        ASSERT_EQ(dl_read_at(fd, int64_t(from), record.data(), size), int64_t(size));
        // Only the pointer in the parent table is rewritten; the record at its old place stays,
        // and the file keeps its length.
        if (hourDamaged) {
            day.cam[0].hour[1] = uint64_t(moved);
            ASSERT_NE(dmd6_write_day(fd, int64_t(header.first_day), day), 0u);
        } else {
            hour.minute[1] = uint64_t(moved);
            ASSERT_NE(dmd6_write_hour(fd, int64_t(hourAt), hour), 0u);
        }

        Reader rd(file);
        ASSERT_NE(rd.r, nullptr);
        dmd6_frame_ref out[60];
        // Tries up to three times while a pick gives nothing, since only the final outcome matters
        // here.
        auto pick = [&] {
            rd.play(1, 1.0, false);
            int n = 0;
            for (int i = 0; i < 3 && n <= 0; ++i)
                n = dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr);
            return n;
        };
        ASSERT_EQ(dmd6d_seek(rd.r, c.time, 0), 0);
        // The outer edges lie in hours 0 and 2 and must be found in spite of the unreadable record
        // between them.
        EXPECT_DOUBLE_EQ(rd.r->first_all[0], 10.0);
        EXPECT_DOUBLE_EQ(rd.r->last_all[0], 7210.0);
        EXPECT_LE(pick(), 0);

        // The write fills the place the pointer names and makes the file longer, while the reader
        // stays open with whatever it remembers of the failed read.
        ASSERT_EQ(dl_write_at(fd, moved, record.data(), size), int64_t(size));
        ::close(fd);
        // Same time, same day, and no new open: the seek alone has to make the reader try the
        // record again.
        ASSERT_EQ(dmd6d_seek(rd.r, c.time, -1), 0);
        ASSERT_EQ(pick(), 1);
        EXPECT_DOUBLE_EQ(out[0].time, c.time);
        EXPECT_EQ(readAt(file, out[0].offset, out[0].length), bytesOf(0, 0, c.time, 0));
    }
}

TEST_F(Fixture, ShowingCamerasFindsTheEdgesOfTheFileAsItIsNow)
{
    // Cameras 0 and 1 record 10 and 20; camera 0's second 20 then leaves its
    // minute table in place (the file's size stays, its times move on).
    const QString file = path("edges.dmd");
    // Camera 1 ends at 15 and camera 0 at 20, so last_all tells which of the two was taken into
    // account.
    writeFile(file, {frame(0, 0, 10, 0, 1), frame(0, 0, 20, 0, 1), frame(1, 0, 10, 0, 1), frame(1, 0, 15, 0, 1)}, 1,
              1, 2);
    Reader rd(file);
    ASSERT_NE(rd.r, nullptr);
    ASSERT_EQ(dmd6d_seek(rd.r, 10, 0), 0);
    EXPECT_DOUBLE_EQ(rd.r->last_all[0], 20.0);
    // Hidden and shown again, camera 0 has its edges back.
    ASSERT_EQ(dmd6d_set_excluded(rd.r, 1), 0);
    // With camera 0 hidden the last edge falls back to camera 1's 15.
    EXPECT_DOUBLE_EQ(rd.r->last_all[0], 15.0);
    EXPECT_DOUBLE_EQ(rd.r->first[0][0], -1.0);
    ASSERT_EQ(dmd6d_set_excluded(rd.r, 0), 0);
    EXPECT_DOUBLE_EQ(rd.r->last_all[0], 20.0);
    EXPECT_DOUBLE_EQ(rd.r->first[0][0], 10.0);

    const int fd = ::open(file.toUtf8().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    dmd6_header header;
    dmd6_day day;
    ASSERT_TRUE(dmd6_read_header_and_day(fd, &header, &day));
    dmd6_hour hour;
    // The offsets lead from the day block over the hour to the minute record, which is then
    // changed where it stands.
    ASSERT_NE(dmd6_read_hour(fd, int64_t(day.cam[0].hour[0]), &hour), 0u);
    dmd6_minute minute;
    ASSERT_NE(dmd6_read_minute(fd, int64_t(hour.minute[0]), &minute), 0u);
    // The table has two entries per second, one for each stream, so index 40 is the first stream
    // of second 20. Zero marks it as not recorded.
    minute.second[2 * 20] = 0;
    ASSERT_NE(dmd6_write_minute(fd, int64_t(hour.minute[0]), minute), 0u);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // A later write's time, whatever the clock's step.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 60, 0}};
    // The access time is left alone and the modification time is set 60 s ahead, so the change is
    // visible even on a file system with coarse times.
    ASSERT_EQ(futimens(fd, times), 0);
    ::close(fd);
    ASSERT_EQ(dmd6d_set_excluded(rd.r, 1u << 1), 0);
    // With camera 1 hidden camera 0 alone decides, and its second 20 is gone. A result of 20.0
    // would mean that the edges came from memory and not from the file.
    EXPECT_DOUBLE_EQ(rd.r->last_all[0], 10.0);
}

TEST_F(Fixture, OpenRefusesWhatIsNotAFrameFileAndSurvivesDamage)
{
    const QString script = path("s.json");
    orvtest::writeFile(script, gen({"script", "--cameras", "1", "--fps", "2", "--seconds", "3", "--events", "3"}));
    gen({"dmd", script, path("good.dmd")});
    // A complete file follows 300 bytes of something else. The open must refuse it, because the
    // reader does not search for a start further in.
    QByteArray exe = QByteArray("MZ player bytes").repeated(20) + orvtest::readFile(path("good.dmd"));
    orvtest::writeFile(path("player.exe"), exe);
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    orvtest::writeFile(path("short.dmd"), QByteArray("\x64\x6d\x64\x00\x06", 5));
    for (const char *name : {"player.exe", "short.dmd", "missing.dmd"})
        EXPECT_EQ(dmd6d_open(path(name).toUtf8().constData(), 0, 0, 0, nullptr, nullptr), nullptr) << name;
    for (const char *kind : {"cut", "daycycle", "daylong", "eventloop"}) {
        const QString f = path(kind) + QString(".dmd");
        gen({"damage", kind, path("good.dmd"), f});
        const QByteArray before = sha(f);
        uint8_t filter[kDmdEventKinds];
        // All kinds on together with a search text make the reader go through the event list and
        // the texts too, not just the frame tables.
        std::fill(filter, filter + kDmdEventKinds, 1);
        Reader rd(f, filter, "x");
        // The open and the seek may each refuse the file; the results of the picks are not judged.
        // The calls have to return, and the file has to keep its bytes.
        if (rd.r) {
            if (dmd6d_seek(rd.r, -2, 0) == 0) {
                dmd6_frame_ref out[60];
                double t;
                dmd6d_pick_frames(rd.r, nullptr, 0, 0, out, nullptr);
                dmd6d_pick_gop(rd.r, nullptr, 0, 0, out);
                dmd6d_next_time(rd.r, &t);
            }
        }
        EXPECT_EQ(sha(f), before) << kind;
    }
}

} // namespace

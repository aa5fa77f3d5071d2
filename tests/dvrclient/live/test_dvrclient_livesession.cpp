// The live session's interface: its exports while stopped and what each
// posts to the worker's ring while running, the PTZ rights over simulator
// logins of every framing, and its start, stop and delete on the simulator.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_live.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

// The handle is the record's own address; the cast lets the tests set and read the state behind
// the exports.
qel_live_record *rec(qel_session s) { return reinterpret_cast<qel_live_record *>(s); }

class DvrLiveSession : public DvrSimTest {
protected:

    // Pauses of the library (stop waits, the 1000 ms after a forced stop)
    // run ten times faster.
    ClockScope m_clock{10};
};

// A worker that takes nothing from the ring, so what the exports post stays
// there to be read back.
int idleWorker(void *arg)
{
    auto *t = static_cast<vrk_thread *>(arg);
    // The count bounds the run even if a stop is never asked for; the stop flag is looked at again
    // after each wait.
    for (int i = 0; i < 100000 && !t->stop; ++i)
        vrk_thread_wait(t, 50);
    vrk_thread_finish(t);
    return 0;
}

} // namespace

TEST_F(DvrLiveSession, ExportsWhileStopped)
{
    LiveGuard single(qel_live_new(7, 0));
    LiveGuard multi(qel_live_new(0, 1));
    ASSERT_NE(single.s, nullptr);
    ASSERT_NE(multi.s, nullptr);
    qel_session s = single.s, m = multi.s;
    qel_live_state &st = rec(s)->st;
    qel_live_state &mt = rec(m)->st;
    EXPECT_EQ(qel_client_id(s), 7);
    EXPECT_GT(qel_client_id(m), 1000000);  // the time in seconds

    // Initial values.
    EXPECT_EQ(st.channel_mask.load(), 0xFFFFFFFFu);
    EXPECT_EQ(st.audio_channel.load(), -1);
    EXPECT_EQ(st.buffering.load(), 500.0);
    EXPECT_EQ(st.blind_percent.load(), 90);
    EXPECT_EQ(rec(s)->validity, 37216);

    // Multi-view layouts.
    struct Layout {
        int division, first, result, storedDivision, storedFirst;
    };
    // The first channel is rounded down to a multiple of the division: 13 with 8 becomes 8, 17
    // with 16 becomes 16. A division of 9 is stored as 8, so 3 becomes 0. The rows build on each
    // other: the refused divisions 2 and 0 must leave the 1 and 5 of the row before.
    const Layout layouts[] = {{9, 3, 0, 8, 0}, {8, 13, 0, 8, 8}, {16, 17, 0, 16, 16}, {4, 7, 0, 4, 4},
                              {1, 5, 0, 1, 5}, {2, 0, -1, 1, 5},  {0, 0, -1, 1, 5}};
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.division);
        EXPECT_EQ(qel_live_multi_view(m, l.division, l.first), l.result);
        EXPECT_EQ(mt.division, l.storedDivision);
        EXPECT_EQ(mt.first_channel, l.storedFirst);
    }
    EXPECT_EQ(qel_live_multi_view(s, 4, 0), -1);

    // Selections: refused on a multi-view session, which keeps its mask.
    EXPECT_EQ(qel_live_show(m, 0x3), -1);
    EXPECT_EQ(mt.channel_mask.load(), 0xFFFFFFFFu);
    EXPECT_EQ(qel_live_show_ex(m, 1, 2, 3), -1);
    // With no worker to post to, the selection is stored in the record and marked as pending. The
    // plain show further down then clears both masks and the option.
    EXPECT_EQ(qel_live_show_ex(s, 0x1, 0x4, 0x10), 0);
    EXPECT_EQ(st.ext_pending, 1);
    EXPECT_EQ(st.ext_mask2, 0x4u);
    // A value other than -1, so that the reset made by the next selection can be seen.
    st.pacing_channel = 3;
    EXPECT_EQ(qel_live_show(s, 0x5), 0);
    EXPECT_EQ(st.channel_mask.load(), 0x5u);
    EXPECT_EQ(st.ext_mask | st.ext_mask2 | st.ext_option, 0u);
    EXPECT_EQ(st.pacing_channel.load(), -1);

    // Buffering.
    const std::pair<int, int> buffering[] = {{5000, 0}, {0, 0}, {5001, -1}, {-1, -1}};
    // Both ends of the range 0 to 5000 are accepted and their neighbours refused. The refused
    // values come last, so the 0 checked afterwards also shows that they changed nothing.
    for (const auto &b : buffering)
        EXPECT_EQ(qel_live_set_buffering(s, b.first), b.second) << b.first;
    EXPECT_EQ(st.buffering.load(), 0.0);

    // Skip marks, audio and still shots.
    EXPECT_EQ(qel_live_set_skipp(s, -1, 1), 0);
    EXPECT_EQ(st.skip_mask, 0xFFFFFFFFu);
    EXPECT_EQ(qel_live_set_skipp(s, 4, 0), 0);
    // Channel 4 loses only its own bit: 0xFFFFFFFF without 0x10.
    EXPECT_EQ(st.skip_mask, 0xFFFFFFEFu);
    EXPECT_EQ(qel_live_set_skipp(s, -1, 0), 0);
    EXPECT_EQ(st.skip_mask, 0u);
    EXPECT_EQ(qel_live_audio(s, 3), 0);
    EXPECT_EQ(st.audio_channel.load(), 3);
    EXPECT_EQ(qel_live_audio_ex(s, 31, 1), 0);
    EXPECT_EQ(st.audio_mask, 0x80000000u);
    EXPECT_EQ(qel_live_set_still_shot_ch(s, 1, 5), 0);
    // The getter returns the channel's bit in the mask, 1 << 5 = 32, not a plain 1; callers should
    // test for non-zero.
    EXPECT_EQ(qel_live_get_still_shot_ch(s, 5), 32);
    EXPECT_EQ(qel_live_get_still_shot_ch(s, 6), 0);
    EXPECT_EQ(qel_live_set_still_shot_interval(s, 3), 0);
    EXPECT_EQ(qel_live_get_still_shot_interval(s), 3);
    // Setting the interval also sets the counters, to one less than the interval: 3 - 1 = 2,
    // checked on the highest channel.
    EXPECT_EQ(st.still_counter[31].load(), 2);
    EXPECT_EQ(qel_live_decode_instance(s, 1, 5), 1);
    EXPECT_EQ(st.decode_instance[1], 5);

    // Blinds.
    const int blinds[][4] = {{75, 3, 75, 3}, {49, 3, 90, 3}, {100, 8, 90, 0}, {99, -1, 99, 0}, {50, 7, 50, 7}};
    for (const auto &b : blinds) {
        EXPECT_EQ(qel_live_set_blind_type(s, b[0], b[1]), 0);
        EXPECT_EQ(st.blind_percent.load(), b[2]) << b[0];
        EXPECT_EQ(st.blind_colour.load(), b[3]) << b[1];
    }
    EXPECT_EQ(qel_live_set_blind(s, 2, 1), 0);
    EXPECT_EQ(qel_live_get_blind(s, 2), 4);
    EXPECT_EQ(qel_live_set_blind(s, 2, 0), 0);
    EXPECT_EQ(qel_live_get_blind(s, 2), 0);

    // What needs the worker refuses; setup type and sg mode wait in the ring.
    EXPECT_EQ(qel_live_get_setup_type(s), 0);
    EXPECT_EQ(qel_live_sg_set_mode(s, 2, "text"), 0);
    // A new session's ring fills from slot 0, so the two operations lie in slots 0 and 1 in the
    // order of the calls.
    EXPECT_EQ(rec(s)->head.worker->write_count.load(), 2u);
    EXPECT_EQ(rec(s)->head.worker->ring[0].op, kLiveOpSetupType);
    EXPECT_EQ(rec(s)->head.worker->ring[1].op, kLiveOpSgSet);
    qel_colour colour{{0, 1, 2, 3, 4, 5, 6}};
    // These exports take nothing but the session, so one table of function pointers covers them;
    // those with arguments are called one by one below.
    int (*const needWorker[])(qel_session) = {qel_live_check_sd_info, qel_live_check_health, qel_live_reboot_dvr,
                                              qel_live_check_alarm_name, qel_live_check_color, qel_live_stop_backup,
                                              qel_live_sg_get_mode};
    for (auto fn : needWorker)
        EXPECT_EQ(fn(s), -1);
    EXPECT_EQ(qel_live_set_color(s, 0, &colour), -1);
    EXPECT_EQ(qel_live_ptz(s, 1, 0, 0), -1);
    EXPECT_EQ(qel_live_send_sound(s, 0), -1);
    EXPECT_EQ(qel_live_set_dvrname(s, "x"), -1);
    EXPECT_EQ(qel_live_download_backup_player(s, "/tmp/x"), -1);
    EXPECT_EQ(qel_live_alarm(s, 0, 1), -1);
    EXPECT_EQ(qel_live_panic_record(s, 1), -1);
    EXPECT_EQ(qel_live_start_backup(s, 1), -1);
    EXPECT_EQ(qel_live_apply_color(s, 0), -1);

    // Paths are cut to 255 characters.
    const std::string longPath(400, 'p');
    EXPECT_EQ(qel_live_set_backup_name(s, longPath.c_str(), nullptr), 0);
    // The 400 characters are cut to 255 with a terminator behind them. The null target path leaves
    // an empty string.
    EXPECT_EQ(strlen(st.player_path), 255u);
    EXPECT_EQ(st.target_path[0], 0);
    // The -1 shows that the getter really writes 0 when there is no backup, instead of leaving the
    // caller's variable alone.
    double size = -1;
    qel_time_stamp first{}, last{};
    EXPECT_EQ(qel_live_get_backup_info(s, &size, &first, &last), 0);
    EXPECT_EQ(size, 0.0);
    EXPECT_EQ(qel_live_get_backup_info(s, nullptr, nullptr, nullptr), 0);
}

// Channels -1 and 32 on every per-channel export (and 0 on those that
// accept it).
TEST_F(DvrLiveSession, PerChannelExportsRefuseChannelsOutside0To31)
{
    LiveGuard guard(qel_live_new(1, 0));
    qel_session s = guard.s;
    // The alarm name export checks its argument against this count as well as against 31: output 3
    // is accepted and output 4 refused.
    rec(s)->head.connection->alarms = 4;
    qel_colour colour{};
    char name[16];
    struct Row {
        const char *name;
        std::function<int(int)> call;
        // The code for a refusal differs between exports: set_still_shot_ch and get_blind return 1
        // where the others return -1.
        int refused;  // for -1 and 32
        int accepted;  // for 0
    };
    // The rows share one session and their order matters: set_still_shot_ch and set_blind turn
    // channel 0 on, so the getters after them return its bit, 1 << 0 = 1. set_color fails for
    // channel 0 too, because the worker is not running.
    const Row rows[] = {
        {"audio_ex", [&](int c) { return qel_live_audio_ex(s, c, 1); }, -1, 0},
        {"audio_link", [&](int c) { return qel_live_audio_link(s, c); }, -1, 0},
        {"get_color", [&](int c) { return qel_live_get_color(s, c, &colour); }, -1, 0},
        {"set_color", [&](int c) { return qel_live_set_color(s, c, &colour); }, -1, -1},
        {"get_alarm_name", [&](int c) { return qel_live_get_alarm_name(s, c, name, sizeof name); }, -1, 0},
        {"set_still_shot_ch", [&](int c) { return qel_live_set_still_shot_ch(s, 1, c); }, 1, 0},
        {"get_still_shot_ch", [&](int c) { return qel_live_get_still_shot_ch(s, c); }, -1, 1},
        {"set_blind", [&](int c) { return qel_live_set_blind(s, c, 1); }, -1, 0},
        {"get_blind", [&](int c) { return qel_live_get_blind(s, c); }, 1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(-1), r.refused);
        EXPECT_EQ(r.call(32), r.refused);
        EXPECT_EQ(r.call(0), r.accepted);
    }
    // set_skipp takes -1 (all) but not -2 or 32.
    EXPECT_EQ(qel_live_set_skipp(s, -2, 1), -1);
    EXPECT_EQ(qel_live_set_skipp(s, 32, 1), -1);
    // An alarm output must also be below the DVR's count.
    EXPECT_EQ(qel_live_get_alarm_name(s, 4, name, sizeof name), -1);
    EXPECT_EQ(qel_live_get_alarm_name(s, 3, nullptr, 0), 0);
    strcpy(rec(s)->st.alarm_names[3], "Siren output");
    // Six bytes hold the five letters of "Siren" and the terminator, so the size passed includes
    // the terminator.
    EXPECT_EQ(qel_live_get_alarm_name(s, 3, name, 6), 0);
    EXPECT_STREQ(name, "Siren");
}

// While the worker runs every export posts its operation, arguments and
// keep word; nothing is taken from the ring here.
TEST_F(DvrLiveSession, RunningExportsPostTheirOperations)
{
    LiveGuard guard(qel_live_new(1, 1));
    qel_session s = guard.s;
    qel_live_record *r = rec(s);
    vrk_ra *ra = r->head.connection;
    // The rows below are measured against these values: 16 cameras, four audio inputs, and the
    // authority bit 0x8, which is the PTZ right the first row needs.
    ra->cameras = 16;
    ra->audios = 4;
    ra->big_endian = 1;
    ra->authority = 0x8;
    r->st.audio_flags = 0x40000000u;
    r->st.audio_rate = 8000;
    vrk_thread *t = r->head.worker;
    // The idle worker runs on the session's own thread object, so the exports see a running worker
    // while the ring stays as they left it.
    ASSERT_EQ(vrk_thread_start(t, idleWorker, t), 0);

    qel_colour colour{{10, 11, 12, 13, 14, 15, 16}};
    struct Row {
        const char *name;
        std::function<int()> call;
        int32_t op, keep;
        std::vector<int32_t> args;
    };
    // Some arguments change on the way to the ring: multi_view 9, 13 is posted as 8, 8, and audio
    // 7 with four inputs as 4. set_color posts the channel and the values 1, 2, 3, 4 and 6, so 10
    // and 15 do not appear.
    const Row rows[] = {
        {"ptz", [&] { return qel_live_ptz(s, 9, 3, 77); }, 1, 0, {9, 3, 77}},
        {"multi_view", [&] { return qel_live_multi_view(s, 9, 13); }, 2, 0, {8, 8}},
        {"audio out of range", [&] { return qel_live_audio(s, 7); }, 4, 0, {4}},
        {"audio", [&] { return qel_live_audio(s, 2); }, 4, 0, {2}},
        {"check_sd_info", [&] { return qel_live_check_sd_info(s); }, 6, 0, {}},
        {"reboot", [&] { return qel_live_reboot_dvr(s); }, 7, 0, {}},
        {"alarm", [&] { return qel_live_alarm(s, 2, 1); }, 10, 1, {2, 1}},
        {"check_color", [&] { return qel_live_check_color(s); }, 11, 0, {}},
        {"set_color", [&] { return qel_live_set_color(s, 5, &colour); }, 12, 0, {5, 11, 12, 13, 14, 16}},
        {"apply_color", [&] { return qel_live_apply_color(s, 5); }, 13, 0, {5}},
        {"panic", [&] { return qel_live_panic_record(s, 1); }, 14, 0, {1}},
        {"start_backup", [&] { return qel_live_start_backup(s, 2); }, 15, 0, {2}},
        {"stop_backup", [&] { return qel_live_stop_backup(s); }, 16, 0, {}},
        {"player", [&] { return qel_live_download_backup_player(s, "/tmp/p"); }, 17, 0, {}},
        {"alarm names", [&] { return qel_live_check_alarm_name(s); }, 18, 1, {}},
        {"audio_ex", [&] { return qel_live_audio_ex(s, 6, 1); }, 19, 0, {6, 1}},
        {"set_skipp", [&] { return qel_live_set_skipp(s, -1, 1); }, 20, 0, {-1, 1}},
        {"health", [&] { return qel_live_check_health(s); }, 21, 0, {}},
        {"setup type", [&] { return qel_live_get_setup_type(s); }, 22, 0, {}},
        {"sg set", [&] { return qel_live_sg_set_mode(s, 3, nullptr); }, 30, 1, {3}},
        {"sg get", [&] { return qel_live_sg_get_mode(s); }, 31, 1, {}},
        {"send_sound (a G.711 sound codec is made)", [&] { return qel_live_send_sound(s, 0); }, 8, 1, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The count before the call gives the slot the call will fill. It runs on past the ring's
        // size, hence the remainder by the number of slots. A call has to raise it by exactly one.
        const uint32_t before = t->write_count;
        EXPECT_EQ(row.call(), 0);
        ASSERT_EQ(t->write_count.load(), before + 1);
        const vrk_msg &m = t->ring[before % kVrkThreadRingSlots];
        EXPECT_EQ(m.op, row.op);
        EXPECT_EQ(m.keep, row.keep);
        for (size_t i = 0; i < row.args.size(); ++i)
            EXPECT_EQ(m.args[i], row.args[i]) << i;
        // None of these rows attaches a block. The player's path, for one, stays in the session
        // record, where it is checked after the loop.
        EXPECT_EQ(qel_live_msg_block(m), nullptr);
    }
    EXPECT_STREQ(r->st.player_destination, "/tmp/p");
    EXPECT_NE(r->st.sound_codec, nullptr);
    // Renames and sg texts travel as copies that the worker frees.
    const uint32_t before = t->write_count;
    EXPECT_EQ(qel_live_set_dvrname(s, "Gate"), 0);
    EXPECT_EQ(qel_live_sg_set_mode(s, 1, "mode text"), 0);
    const vrk_msg &name = t->ring[before % kVrkThreadRingSlots];
    const vrk_msg &sg = t->ring[(before + 1) % kVrkThreadRingSlots];
    EXPECT_EQ(name.op, 32);
    EXPECT_EQ(name.keep, 1);
    EXPECT_STREQ(static_cast<const char *>(qel_live_msg_block(name)), "Gate");
    EXPECT_EQ(sg.op, 30);
    EXPECT_EQ(sg.args[0], 1);
    EXPECT_STREQ(static_cast<const char *>(qel_live_msg_block(sg)), "mode text");
    // Running, the layout checks the DVR's camera count.
    EXPECT_EQ(qel_live_multi_view(s, 16, 16), -1);
    ra->cameras = 8;
    // With eight cameras a 16-way division is refused even from channel 0.
    EXPECT_EQ(qel_live_multi_view(s, 16, 0), -1);
    EXPECT_EQ(qel_live_set_color(s, 1, nullptr), -1);
    EXPECT_EQ(qel_live_send_sound(s, 1), -1);
    ASSERT_TRUE(AwaitWorkerEnd(t));
    EXPECT_EQ(qel_live_stop(s), 0);

    // Selections of a single-view session.
    LiveGuard single(qel_live_new(2, 0));
    vrk_thread *u = rec(single.s)->head.worker;
    ASSERT_EQ(vrk_thread_start(u, idleWorker, u), 0);
    // Set by hand to show that a running selection clears it: the operation goes to the worker at
    // once, so nothing is left to send later.
    rec(single.s)->st.ext_pending = 1;
    EXPECT_EQ(qel_live_show(single.s, 0x12), 0);
    EXPECT_EQ(qel_live_show_ex(single.s, 0x1, 0x4, 0x10), 0);
    EXPECT_EQ(rec(single.s)->st.ext_pending, 0);
    EXPECT_EQ(u->ring[0].op, 5);
    EXPECT_EQ(u->ring[0].args[0], 0x12);
    EXPECT_EQ(u->ring[1].op, 9);
    EXPECT_EQ(u->ring[1].keep, 0);
    // The arguments keep the order of the call, with the option third.
    EXPECT_EQ(u->ring[1].args[2], 0x10);
    EXPECT_EQ(rec(single.s)->st.channel_mask.load(), 0xFFFFFFFFu);  // the worker sets it
    ASSERT_TRUE(AwaitWorkerEnd(u));
    EXPECT_EQ(qel_live_stop(single.s), 0);
    // The blocks left in the ring are freed by the next start (or the
    // delete): the leak checker watches.
}

TEST_F(DvrLiveSession, PtzRightsOverSimulatorLogins)
{
    struct Row {
        const char *name;
        QStringList sim;
        const char *user;
        int multiView;
        int currentChannel;
        // results for channels 0, 15, 16, -1
        int results[4];
    };
    // The PTZ right is authority bit 0x8: 0xF contains it and 0x7 does not. Sixteen cameras put
    // the limit between the channels 15 and 16 that each row tries.
    const QStringList be{"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "16"};
    const QStringList vu{"--model", "VU-V16"};
    const Row rows[] = {
        {"0x5AA5 with the PTZ right", be + QStringList{"--authority", "0xF"}, "admin", 0, 0, {0, 0, -1, -1}},
        {"0x5AA5 without it", be + QStringList{"--authority", "0x7"}, "admin", 0, 0, {-2, -2, -1, -1}},
        {"DVRS", {"--framing", "dvrs", "--cameras", "16"}, "admin", 0, 0, {-1, -1, -1, -1}},
        {"mode 1 before 1.3.6.0, admin", vu + QStringList{"--version", "V#1.3.5.0"}, "admin", 1, 0, {0, 0, -1, -1}},
        {"mode 1 before 1.3.6.0, Admin", vu + QStringList{"--version", "V#1.3.5.0", "--user", "Admin"}, "Admin", 1, 0,
         {-2, -2, -1, -1}},
        {"mode 1 before 1.3.6.0, admins", vu + QStringList{"--version", "V#1.3.5.0", "--user", "admins"}, "admins",
         1, 0, {-2, -2, -1, -1}},
        {"mode 1 from 1.3.6.0 with the right", vu + QStringList{"--version", "V#1.3.6.0", "--authority", "0x8",
                                                                 "--user", "Admin"},
         "Admin", 1, 0, {0, 0, -1, -1}},
        {"mode 1 from 1.3.6.0 without it", vu + QStringList{"--version", "V#1.3.6.0", "--authority", "0x7"}, "admin", 1,
         0, {-2, -2, -1, -1}},
        {"mode 1 single view: the current channel", vu + QStringList{"--version", "V#1.3.6.0"}, "admin", 0, 2,
         {0, 0, 0, 0}},
        {"mode 1 single view, current channel 16", vu + QStringList{"--version", "V#1.3.6.0"}, "admin", 0, 16,
         {-1, -1, -1, -1}},
        {"mode 2 newer generation with the right", {"--model", "ZI-DU16", "--version", "1.0.2.0"}, "admin", 0, 9,
         {0, 0, -1, -1}},
        {"mode 2 newer generation without it",
         {"--model", "ZI-DU16", "--version", "1.0.2.0", "--authority", "0x7"}, "admin", 0, 0, {-2, -2, -1, -1}},
        {"mode 2 older generation: the current channel", {"--model", "ZI-DU16", "--version", "1.0.0.5"}, "admin", 0, 3,
         {0, 0, 0, 0}},
        {"mode 3 with the right", {"--model", "WM16", "--version", "1.3.8.0", "--authority", "0x8"}, "admin", 0, 0,
         {0, 0, -1, -1}},
        {"mode 3 without it", {"--model", "WM16", "--version", "1.3.8.0", "--authority", "0x7"}, "admin", 0, 0,
         {-2, -2, -1, -1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start(row.sim));
        // Declared before the guard and so destroyed after it: the session is deleted while the
        // target of its callback still exists.
        Events events;
        LiveGuard guard(qel_live_new(1, row.multiView));
        qel_session s = guard.s;
        EXPECT_EQ(qel_live_ptz(s, 1, 0, 0), -1);  // not running
        qel_set_login(s, "127.0.0.1", sim.port(), row.user, "1234", 5);
        qel_set_cb(s, &Events::Callback, &events);
        qel_set_oem(s, "XMGA-KCUEK");  // DVRS logins are tried for the OEM only
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
        ASSERT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        // Some loops end at once (modes 1 and 3 refuse their decoders): the
        // rights are checked on what the login learned, under a worker that
        // takes nothing.
        vrk_thread *t = rec(s)->head.worker;
        ASSERT_TRUE(AwaitWorkerEnd(t));
        EXPECT_EQ(qel_live_stop(s), 0);
        EXPECT_EQ(events.count(QEL_EV_WORKER_END), 1);
        // Set between the two runs, when no worker is running that could use or change it.
        rec(s)->st.current_channel = row.currentChannel;
        // Starts the thread directly and not through qel_live_start, which would log in again.
        // What the first login learned about the DVR stays in the connection, and the PTZ checks
        // read it there.
        ASSERT_EQ(vrk_thread_start(t, idleWorker, t), 0);
        const int channels[4] = {0, 15, 16, -1};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(qel_live_ptz(s, 4, channels[i], 1), row.results[i]) << channels[i];
        ASSERT_TRUE(AwaitWorkerEnd(t));
        EXPECT_EQ(qel_live_stop(s), 0);
    }
}

TEST_F(DvrLiveSession, StartStopAndARefusedLogin)
{
    DvrSim sim;
    // An older mode-2 DVR: its loop runs until the stop and reports nothing
    // more than the connect and the end.
    ASSERT_TRUE(sim.start({"--model", "ZI-DU16", "--version", "1.0.0.5"}));
    Events events;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    // Posted while stopped, dropped (and freed) by the start.
    EXPECT_EQ(qel_live_sg_set_mode(s, 1, "waiting"), 0);
    EXPECT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    EXPECT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    EXPECT_EQ(qel_connected(s), 1);
    // The worker takes what is posted while it runs (and frees its blocks).
    EXPECT_EQ(qel_live_set_dvrname(s, "taken"), 0);
    // The thread object belongs to the session and serves every start, so this pointer is still
    // right after the second one.
    vrk_thread *t = rec(s)->head.worker;
    // Equal counts mean an empty ring, so the rename has been taken out by the worker.
    EXPECT_TRUE(AwaitState([&] { return t->read_count == t->write_count; }));
    // A second start stops the first run.
    EXPECT_EQ(qel_live_start(s), 0);
    // The count covers the whole test, not one run: the first connect is still in the list, so the
    // second run's is number 2.
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT, 2));
    ASSERT_TRUE(AwaitWorkerEnd(t));
    EXPECT_EQ(qel_live_stop(s), 0);
    // The first end comes from the run that the second start stopped, the other from the stop just
    // above; both are orderly and report 0.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(qel_connected(s), 0);
    EXPECT_EQ(rec(s)->st.nominal_fps, 30);  // the simulator runs NTSC
    EXPECT_EQ(rec(s)->st.request_depth, 2);
    EXPECT_FALSE(vrk_ra_has_socket(rec(s)->head.connection));
    const auto all = events.all();
    // Two runs give a connect and an end each, and nothing else may have been raised.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].code, QEL_EV_CONNECT);
    EXPECT_EQ(all[1].code, QEL_EV_WORKER_END);

    // A refused login: the connect result is negative and the reason is the
    // connection's.
    qel_set_login(s, "127.0.0.1", sim.port(), "admin", "wrong", 5);
    EXPECT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END, 3));
    const auto connects = events.values(QEL_EV_CONNECT);
    ASSERT_EQ(connects.size(), 3u);
    EXPECT_LT(connects[2], 0);
    // The worker ends with the same negative value that its connect event reported.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END).back(), connects[2]);
    char text[256];
    const int reason = qel_get_reason(s, text, sizeof text);
    EXPECT_EQ(reason, rec(s)->head.connection->reason);
    EXPECT_GT(reason, 0);
    EXPECT_STREQ(rec(s)->head.reason_text, rec(s)->head.connection->reason_text);
    ASSERT_TRUE(AwaitWorkerEnd(t));
    EXPECT_EQ(qel_live_stop(s), 0);
}

// A DVR that never answers holds the worker in its login's receive: the
// stop gives up on it, reports its end and closes the connection; a delete
// of a running session is as clean.
TEST_F(DvrLiveSession, StopOfABlockedWorkerAndDeleteWhileRunning)
{
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--fault", "silent"}));
    Events events;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    ASSERT_EQ(qel_live_start(s), 0);
    // Once the simulator has received the request, the worker is past its connect and waits for an
    // answer. Stopping earlier could catch it before the blocking receive.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=")));
    EXPECT_EQ(qel_live_stop(s), -1);
    // The stop reports this end itself, with -1, because the blocked worker cannot do so in time.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
    EXPECT_FALSE(vrk_ra_has_socket(rec(s)->head.connection));
    // The worker ends once its receive fails; its own end is not reported.
    vrk_thread *t = rec(s)->head.worker;
    // The thread outlives the stop that gave up on it. Its real end is awaited first, because only
    // then does the count below prove that no second report came.
    EXPECT_TRUE(AwaitState([&] { return !vrk_thread_alive(t); }));
    EXPECT_EQ(events.count(QEL_EV_WORKER_END), 1);
    // The login never finished, so there was no connect result to report.
    EXPECT_EQ(events.count(QEL_EV_CONNECT), 0);

    // Delete while blocked again, and while running on a DVR that answers.
    ASSERT_EQ(qel_live_start(s), 0);
    // The line from the first run still counts, so the second run's request is match number 2.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn="), 2));
    EXPECT_EQ(qel_live_delete(s), 0);
    // The session is gone; without this the guard would delete it a second time.
    guard.s = nullptr;

    DvrSim good;
    ASSERT_TRUE(good.start({"--model", "ZI-DU16", "--version", "1.0.2.0"}));
    Events more;
    qel_session r = qel_live_new(2, 0);
    qel_set_cb(r, &Events::Callback, &more);
    qel_set_login(r, "127.0.0.1", good.port(), "admin", "1234", 5);
    ASSERT_EQ(qel_live_start(r), 0);
    ASSERT_TRUE(more.waitFor(QEL_EV_CONNECT));
    // The text travels as an allocated block, so whether the worker takes it first or the delete
    // finds it in the ring, it has to be freed.
    EXPECT_EQ(qel_live_sg_set_mode(r, 1, "in the ring"), 0);
    EXPECT_EQ(qel_live_delete(r), 0);
    // Waits up to 5000 ms for the worker threads to end, so that none is still running when the
    // simulators and event lists of this test are destroyed.
    EXPECT_TRUE(vrk_thread_wait_all(5000));
}

// The shared library exports every name of the live interface.
TEST(DvrLiveExports, TheLibraryExportsTheLiveInterface)
{
    // The byte array is kept in a variable because constData points into it.
    const QByteArray path = (orvtest::binDir() + QStringLiteral("/libqel-no-decode.so")).toUtf8();
    // RTLD_NOW binds the library's symbols while it loads, so an unresolved one fails here and
    // dlerror names it. RTLD_LOCAL keeps its names out of the lookups of other libraries.
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The names stand without their common prefix qel_live_, which the loop adds. A new export is
    // checked only once it has been added here.
    const char *names[] = {
        "new", "delete", "start", "stop", "decode_instance", "set_av_cb", "set_event_cb", "set_max_fps",
        "set_buffering", "ptz", "multi_view", "show", "show_ex", "audio", "audio_ex", "audio_link", "set_dec_mode",
        "check_sd_info", "check_health", "send_sound", "reboot_dvr", "alarm", "check_alarm_name", "get_alarm_name",
        "get_alarm_status", "check_color", "apply_color", "get_color", "set_color", "panic_record",
        "set_backup_name", "start_backup", "stop_backup", "get_backup_info", "download_backup_player", "set_skipp",
        "get_setup_type", "set_blind_type", "set_still_shot_cb", "set_still_shot_interval",
        "get_still_shot_interval", "set_still_shot_ch", "get_still_shot_ch", "set_blind", "get_blind",
        "sg_set_mode", "sg_get_mode", "set_dvrname"};
    for (const char *name : names)
        EXPECT_NE(dlsym(library, (std::string("qel_live_") + name).c_str()), nullptr) << name;
    // The live session's internals stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN6qelint15qel_live_workerEPv"), nullptr);
    dlclose(library);
}

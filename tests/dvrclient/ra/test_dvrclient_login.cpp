// Connect and login against the DVR simulator: the order of the framings
// (read from the simulator's log), each login exchange, the model families,
// and hostile or broken replies that must be read only as far as they reach.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>
#include <vrk_ra.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qelint;

using namespace dvrtest;

namespace {

// One login attempt: the simulator's arguments, what vrk_ra_connect must return, and what to look
// at afterwards. `password` stands last with a default, so that only the rows with wrong
// credentials need to spell it out.
struct LoginCase {
    const char *name;
    QStringList sim;
    bool oem;
    int result;  // of vrk_ra_connect
    // kClosed stands for either of two reasons; see `run`.
    int reason;  // 0: not checked
    // The framings the simulator must see, in order, one connection for each.
    QStringList framings;
    // May be null. It runs after the connection was closed, on the fields the login left in `ra`
    // and on the complete log.
    std::function<void(vrk_ra *, DvrSim &)> check;
    const char *password = "1234";
};

// Arguments for a DVR of the 0x55AA framing. Model and version are free here because they decide
// the login command, its form and the protocol mode.
QStringList le(const char *model, const char *version, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--framing"), QStringLiteral("le"), QStringLiteral("--model"),
                       QString::fromLatin1(model), QStringLiteral("--version"), QString::fromLatin1(version)} +
           more;
}

// Arguments for a 0x5AA5 DVR, with one fixed model and version that the checks below rely on.
QStringList be(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--framing"), QStringLiteral("be"), QStringLiteral("--model"),
                       QStringLiteral("XR-1600"), QStringLiteral("--version"), QStringLiteral("2.1.4.7")} +
           more;
}

// Arguments for a DVRS DVR, which is given a camera count but no model or version.
QStringList dvrs(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--framing"), QStringLiteral("dvrs"), QStringLiteral("--cameras"),
                       QStringLiteral("8")} +
           more;
}

// What a 0x55AA DVR sees without the OEM flag: 0x5AA5 is tried first and fails, then 0x55AA
// follows on a second connection. That is why its logins are logged as conn=2.
const QStringList kLeBe{QStringLiteral("be"), QStringLiteral("le")};
// Not a reason that connect reports, just a mark for `run`; negative so that it cannot be mistaken
// for one of the listed numbers.
constexpr int kClosed = -1000;

class DvrLogin : public DvrSimTest {
protected:

    // Connects once, compares result and reason, closes, and only then reads the log. A failed
    // ASSERT in `check` leaves just the lambda, so `ra` is still deleted.
    void run(const LoginCase &c)
    {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start(c.sim));
        vrk_ra *ra = vrk_ra_new(kConnWatch, 0x2A);
        ASSERT_EQ(vrk_ra_set_login(ra, "127.0.0.1", sim.port(), "admin", c.password, 5), 0);
        // Must be set before the connect, because it decides whether a DVRS try comes ahead of the
        // other two framings.
        ra->oem = c.oem;
        EXPECT_EQ(vrk_ra_connect(ra), c.result);
        // The flag must agree with the result, so a refused login may not leave it set.
        EXPECT_EQ(ra->logged_in, c.result == 0 ? 1 : 0);
        // A DVR that closes on a framing it does not speak fails the 0x55AA
        // try's later sends (16) or its receive (18), as the close arrives.
        if (c.reason == kClosed)
            EXPECT_TRUE(ra->reason == 16 || ra->reason == 18) << ra->reason;
        else if (c.reason)
            EXPECT_EQ(ra->reason, c.reason);
        // The DVR has logged all it heard once it saw the last connection close.
        vrk_ra_close(ra);
        // One connection per framing, so the number of expected framings is also the number of the
        // last connection. With kLeBe this waits for conn=2.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=%1$").arg(c.framings.size())));
        EXPECT_EQ(sim.framings(), c.framings);
        if (c.check)
            c.check(ra, sim);
        vrk_ra_delete(ra);
    }
};

// Counts accepted logins whose log line contains `form`. The text goes into a regular expression
// unescaped, and other fields may stand before and after it.
int logins(DvrSim &sim, const QString &form) { return sim.count(QStringLiteral("^LOGIN .*%1.* ok$").arg(form)); }

} // namespace

// Goes through the 0x55AA models, whose name and version select command 2, 8 or 9 and clear or
// scrambled credentials. The refusals follow: 23 for a version without its number sign, 22 for an
// unknown model, and 25, 26, 27 or 24 depending on whether the DVR's answer names the user id, the
// password, the network authority or none of them.
TEST_F(DvrLogin, ModelFamiliesOfThe55AAFraming)
{
    const LoginCase cases[] = {
        {"VU-V16 V#1.3.7.2: command 2 in clear, then 7, done on the rights", le("VU-V16", "V#1.3.7.2"), false, 0, 0,
         kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=2 form=clear")), 1);
             // This family sends command 7 after the login and is done once the rights have
             // arrived; the X#1.3.8 case below must not send it.
             EXPECT_EQ(sim.received(QStringLiteral("0007")).size(), 1);
             // One byte per part of the version: 1, 3, 7, 2.
             EXPECT_EQ(ra->version, 0x01030702u);
             EXPECT_EQ(ra->protocol_mode, 1);
             EXPECT_EQ(ra->mode1_login, 1);
             EXPECT_EQ(ra->cameras, 16);
             EXPECT_EQ(ra->audios, 4);
             EXPECT_EQ(ra->authority, 0xFu);
             EXPECT_EQ(ra->ntsc, 1);
             EXPECT_STREQ(ra->channels[0].name, "Cam1");
             EXPECT_STREQ(ra->channels[15].name, "Cam16");
             EXPECT_STREQ(ra->channels[0].ptz_driver, "");  // "NONE"
             // A driver called "NONE" is stored as an empty name and leaves the camera without
             // PTZ.
             EXPECT_EQ(ra->channels[0].ptz, 0);
             EXPECT_STREQ(ra->channels[1].ptz_driver, "PELCO-D");
             EXPECT_EQ(ra->channels[1].ptz, 1);
             EXPECT_STREQ(ra->oem_text, "OEM-T");
             // The 0x1205 requests carry 1 and 4.
             const auto names = sim.received(QStringLiteral("1205"));
             ASSERT_EQ(names.size(), 2);
             // Compares the body behind the 8 header bytes: a 32-bit number, low byte first. The
             // explicit length is needed because of the NULs.
             EXPECT_EQ(names[0].mid(8), QByteArray("\x01\0\0\0", 4));
             EXPECT_EQ(names[1].mid(8), QByteArray("\x04\0\0\0", 4));
         }},
        {"VU-V16 version without the number sign", le("VU-V16", "1.3.8.0"), false, -1, 23, kLeBe, nullptr},
        {"VU-V4 X#1.3.8: three parts, command 2, done on the answer", le("VU-V4", "X#1.3.8", {"--cameras", "4"}),
         false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(ra->version, 0x01030008u);
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=2 form=clear")), 1);
             EXPECT_EQ(sim.received(QStringLiteral("0007")).size(), 0);
             EXPECT_EQ(ra->cameras, 4);
         }},
        {"VU-V16 #1.3.8.0: command 8 scrambled", le("VU-V16", "#1.3.8.0"), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=8 form=scrambled")), 1);
             EXPECT_EQ(ra->version, 0x01030800u);
             EXPECT_EQ(ra->generation, 1);  // unchanged from the connection's
             // Sent without a NUL, no credential in clear on the wire.
             const auto login = sim.received(QStringLiteral("0008"));
             // Stops the lambda before login[0] is used on an empty list.
             ASSERT_EQ(login.size(), 1);
             // 8 header bytes and 17 of text, 25 in all; a NUL would make it 26.
             EXPECT_EQ(login[0].size(), 8 + int(strlen("id:admin pwd:1234")));
             EXPECT_FALSE(login[0].contains("admin"));
         }},
        {"MXV1-ST08 1.0.0.5: generation 3 always scrambles, done on 0x1300",
         le("MXV1-ST08", "1.0.0.5", {"--cameras", "8", "--dvr-name", "Hall \xc3\xa4"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             // The whole line is matched: the second connection, the kind "watch" and the id 0x2A
             // that `run` gave to vrk_ra_new, printed as eight hex digits.
             EXPECT_EQ(sim.count(QStringLiteral("^LOGIN conn=2 cmd=9 form=scrambled client_type=watch "
                                                "client_id=0000002a ok$")),
                       1);
             EXPECT_EQ(ra->generation, 3);
             EXPECT_EQ(ra->secure_login, 1);
             EXPECT_EQ(ra->protocol_mode, 2);
             EXPECT_EQ(ra->sensors, 1);
             EXPECT_EQ(ra->cameras, 8);
             // The name holds a two-byte UTF-8 character and must come back byte for byte.
             EXPECT_STREQ(ra->dvr_name, "Hall \xc3\xa4");
             // The last of the eight cameras, which shows that the tables were read to their end.
             EXPECT_STREQ(ra->channels[7].name, "Cam8");
             EXPECT_STREQ(ra->channels[7].ptz_driver, "PELCO-D");
         }},
        {"ZI-DU04 1.0.0.9: command 2 in clear", le("ZI-DU04", "1.0.0.9", {"--cameras", "4"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=2 form=clear client_type=watch")), 1);
             EXPECT_EQ(ra->generation, 1);
             EXPECT_EQ(ra->secure_login, 0);
             // The clear text carries its NUL.
             EXPECT_TRUE(sim.received(QStringLiteral("0002")).value(0).endsWith(QByteArray("0000002a\0", 9)));
         }},
        {"ZI-DU04 1.1.0.0: generation 3, command 9", le("ZI-DU04", "1.1.0.0", {"--cameras", "4"}), false, 0, 0,
         kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=9 form=scrambled")), 1);
             EXPECT_EQ(ra->generation, 3);
         }},
        {"WM16: mode 3", le("WM16", "1.0.2.3"), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(logins(sim, QStringLiteral("cmd=9 form=scrambled")), 1);
             EXPECT_EQ(ra->protocol_mode, 3);
             EXPECT_EQ(ra->generation, 0);  // WM DVRs are generation 0
             EXPECT_STREQ(ra->product, "Tessaria");
             EXPECT_EQ(ra->alarms, 1);
             EXPECT_EQ(ra->version, 0x01000203u);
         }},
        {"a model of no family", le("QX-100", "1.0.0.0"), false, -1, 22, kLeBe, nullptr},
        {"an answer naming the password", le("VU-V16", "V#1.3.7.2", {"--answer", "error: invalid password"}),
         false, -1, 26, kLeBe, nullptr},
        {"wrong credentials", le("WM16", "1.0.2.3"), false, -1, 26, kLeBe, nullptr, "wrong"},
        {"an answer naming the user id", le("WM16", "1.0.2.3", {"--answer", "invalid user id"}), false, -1, 25,
         kLeBe, nullptr},
        {"no network authority", le("WM16", "1.0.2.3", {"--answer", "No Network Authority"}), false, -1, 27, kLeBe,
         nullptr},
        {"another refusal", le("WM16", "1.0.2.3", {"--answer", "busy"}), false, -1, 24, kLeBe, nullptr},
    };
    for (const LoginCase &c : cases)
        run(c);
}

// The logins of the other two framings. A 0x5AA5 DVR is reached on the first connection, or on the
// second when a DVRS try goes ahead of it; the DVRS try is made only for an `ra` with the OEM
// flag.
TEST_F(DvrLogin, The5AA5AndDvrsLogins)
{
    const LoginCase cases[] = {
        {"0x5AA5: device, channels, audio links and counts", be({"--dvr-name", "B\xc3\xbcro"}), false, 0, 0,
         {QStringLiteral("be")},
         [](vrk_ra *ra, DvrSim &sim) {
             // Command 0x0100, logged in decimal as 256. The connection kind goes out as the
             // number 1 here and not as the word "watch".
             EXPECT_EQ(sim.count(QStringLiteral("^LOGIN conn=1 cmd=256 form=scrambled client_type=1 "
                                                "client_id=0000002a ok$")),
                       1);
             EXPECT_EQ(ra->big_endian, 1);
             EXPECT_EQ(ra->protocol_mode, 4);
             EXPECT_EQ(ra->login_word, 0x1234u);
             EXPECT_EQ(ra->version, 0x02010407u);
             EXPECT_EQ(ra->version_parts[3], 7);
             EXPECT_EQ(ra->device_words[0], 7u);
             EXPECT_STREQ(ra->model, "XR-1600");
             EXPECT_STREQ(ra->oem_text, "OEM-T");
             EXPECT_STREQ(ra->dvr_name, "B\xc3\xbcro");
             EXPECT_EQ(ra->cameras, 16);
             EXPECT_STREQ(ra->channels[2].name, "Cam3");
             EXPECT_EQ(ra->channels[1].ptz, 1);
             EXPECT_EQ(ra->channels[0].ptz, 0);
             EXPECT_EQ(ra->audio_links[0], 15);
             EXPECT_EQ(ra->audio_links[4], 4);
             EXPECT_EQ(ra->audio_channels, 2);
             EXPECT_EQ(ra->audios, 6);
             EXPECT_EQ(ra->sensors, 3);
             EXPECT_EQ(ra->alarms, 5);
             EXPECT_EQ(ra->textins, 4);
         }},
        {"0x5AA5: no free user connection", be({"--be-result", "0x80000002"}), false, -1, 103,
         {QStringLiteral("be")}, nullptr},
        {"0x5AA5: refused", be(), false, -1, 24, {QStringLiteral("be")}, nullptr, "wrong"},
        {"0x5AA5: 40 cameras fill 32 entries", be({"--cameras", "40", "--absent", "0x2"}), false, 0, 0,
         {QStringLiteral("be")},
         [](vrk_ra *ra, DvrSim &) {
             // The count is cut to the 32 channel entries, so cameras 33 to 40 are dropped and
             // nothing is stored behind the table.
             EXPECT_EQ(ra->cameras, 32);
             EXPECT_STREQ(ra->channels[31].name, "Cam32");
             // The mask 0x2 has bit 1 set, which stands for the second camera, index 1.
             EXPECT_EQ(ra->channels[1].present, 0);
             EXPECT_EQ(ra->channels[31].present, 1);
         }},
        {"DVRS", dvrs(), true, 0, 0, {QStringLiteral("dvrs")},
         [](vrk_ra *ra, DvrSim &sim) {
             EXPECT_EQ(ra->dvrs, 1);
             EXPECT_STREQ(ra->model, "MERIL DVR");
             EXPECT_EQ(ra->cameras, 8);
             EXPECT_STREQ(ra->channels[0].name, "CH1");
             EXPECT_STREQ(ra->channels[7].name, "CH8");
             // The first entry past the eight cameras must stay marked as absent.
             EXPECT_EQ(ra->channels[8].present, 0);
             EXPECT_EQ(ra->authority, 0x10u);
             EXPECT_EQ(ra->ntsc, 1);
             const auto login = sim.received(QStringLiteral("1001"));
             ASSERT_EQ(login.size(), 1);
             // A login frame of fixed size with the user id at offset 28 and the password at 156.
             // Both are in clear and end with a NUL, which the compared lengths 6 and 5 include.
             EXPECT_EQ(login[0].size(), 300);
             EXPECT_EQ(login[0].mid(28, 6), QByteArray("admin\0", 6));
             EXPECT_EQ(login[0].mid(156, 5), QByteArray("1234\0", 5));
         }},
        {"DVRS with the flag, PAL", dvrs({"--dvrs-flag", "--pal"}), true, 0, 0, {QStringLiteral("dvrs")},
         [](vrk_ra *ra, DvrSim &) {
             // 0x10 as in the plain case, with 0x08 added by the flag.
             EXPECT_EQ(ra->authority, 0x18u);
             EXPECT_EQ(ra->ntsc, 0);
         }},
        // Too many connections on the DVRS DVR; the 0x5AA5 and 0x55AA tries that
        // follow fail on its closed connections and decide the reason.
        {"DVRS answering 4", dvrs({"--dvrs-answer", "4"}), true, -1, kClosed,
         {QStringLiteral("dvrs"), QStringLiteral("be"), QStringLiteral("le")},
         [](vrk_ra *ra, DvrSim &) {
             // The DVRS try alone: too many connections, and the next framing may follow.
             EXPECT_EQ(vrk_ra_login(ra), -1);
             // This try comes after `run` compared the framings, so it does not count in the
             // case's list of three.
             EXPECT_EQ(ra->reason, 33);
             // The refused connection must be gone, or the next framing could not start on a fresh
             // one.
             EXPECT_FALSE(vrk_ra_has_socket(ra));
         }},
        {"without the OEM flag no DVRS try", dvrs(), false, -1, kClosed, kLeBe, nullptr},
        {"with the OEM flag a 0x55AA DVR", le("WM16", "1.0.2.3"), true, 0, 0,
         {QStringLiteral("dvrs"), QStringLiteral("be"), QStringLiteral("le")}, nullptr},
    };
    for (const LoginCase &c : cases)
        run(c);
}

// Two kinds of damage. Wrong lengths or short bodies inside a well-formed frame cost only the
// fields they touch, and the login still succeeds with 0. Damage to the frame itself ends the
// login: 19 for a wrong magic or an impossible length, 21 for a connection closed in mid-body.
TEST_F(DvrLogin, HostileAndBrokenReplies)
{
    const LoginCase cases[] = {
        {"0x0120 lengths past the body", be({"--hostile", "0120"}), false, 0, 0, {QStringLiteral("be")},
         [](vrk_ra *ra, DvrSim &) {
             EXPECT_STREQ(ra->model, "XR-1600");  // cut at the body's end
             // The first text used up what the body held, so the texts after it come out empty.
             EXPECT_STREQ(ra->oem_text, "");
             EXPECT_STREQ(ra->dvr_name, "");
         }},
        {"0x0121 lengths past the body", be({"--hostile", "0121", "--cameras", "4"}), false, 0, 0,
         {QStringLiteral("be")},
         [](vrk_ra *ra, DvrSim &) {
             EXPECT_EQ(ra->cameras, 4);
             // 250-byte lengths: the first name takes what the body holds.
             EXPECT_EQ(std::string(ra->channels[0].name).rfind("Cam1Cam2", 0), 0u);
             EXPECT_STREQ(ra->channels[1].name, "");
         }},
        {"0x1010 stride 0", le("VU-V16", "V#1.3.7.2", {"--hostile", "1010"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &) {
             // A stride of 0 offers no second entry to step to, so the whole table is passed over:
             // even camera 2, which has "PELCO-D" in the undamaged reply, is left without a
             // driver.
             for (int i = 0; i < 16; ++i) {
                 EXPECT_STREQ(ra->channels[i].ptz_driver, "");
                 EXPECT_EQ(ra->channels[i].ptz, 0);
             }
             // The names do not depend on that table and are still complete.
             EXPECT_STREQ(ra->channels[1].name, "Cam2");
         }},
        {"a 100-byte 0x1300", le("WM16", "1.0.2.3", {"--hostile", "1300"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &) {
             // The first 100 bytes still cover the DVR's name and the first camera's; everything
             // that would lie behind them stays empty.
             EXPECT_STREQ(ra->dvr_name, "Lobby DVR");
             EXPECT_STREQ(ra->channels[0].name, "Cam1");
             EXPECT_STREQ(ra->channels[1].name, "");
             EXPECT_STREQ(ra->channels[0].ptz_driver, "");
         }},
        {"short binary replies", le("VU-V16", "V#1.3.7.2", {"--fault", "short"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &) {
             EXPECT_EQ(ra->ntsc, 0);  // 2 of 4 bytes: left at its default
             EXPECT_EQ(ra->authority, 0xFu);
             // Without a mask a camera counts as present, so a cut reply does not hide cameras.
             EXPECT_EQ(ra->channels[15].present, 1);  // the mask was cut off
         }},
        {"one byte per write", le("WM16", "1.0.2.3", {"--fault", "onebyte"}), false, 0, 0, kLeBe,
         [](vrk_ra *ra, DvrSim &) { EXPECT_STREQ(ra->channels[15].name, "Cam16"); }},
        {"wrong magic", le("WM16", "1.0.2.3", {"--fault", "magic"}), false, -1, 19, kLeBe, nullptr},
        // Past any frame a DVR sends: out of step, not a failed allocation.
        {"oversize length", le("WM16", "1.0.2.3", {"--fault", "oversize"}), false, -1, 19, kLeBe, nullptr},
        {"close in mid-body", le("WM16", "1.0.2.3", {"--fault", "closemid"}), false, -1, 21, kLeBe,
         [](vrk_ra *ra, DvrSim &) { EXPECT_EQ(ra->reason_detail, 100); }},
    };
    for (const LoginCase &c : cases)
        run(c);
}

// Two failures that need no simulator, both on the same `ra`, so the second also shows that a new
// connect replaces the earlier reason 15.
TEST_F(DvrLogin, NoDvrListening)
{
    // A port with no listener, so that the connect itself fails.
    const quint16 port = orvtest::freeTcpPort();
    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    vrk_ra_set_login(ra, "127.0.0.1", port, "admin", "1234", 2);
    EXPECT_EQ(vrk_ra_connect(ra), -1);
    EXPECT_EQ(ra->reason, 15);
    // The P2P road (port 0) without a lookup or master server set: no master
    // attempt can start.
    vrk_ra_set_login(ra, "DVR-NAME", 0, "admin", "1234", 2);
    // -2 and not -1: the P2P road has a result of its own.
    EXPECT_EQ(vrk_ra_connect(ra), -2);
    EXPECT_EQ(ra->reason, 114);
    vrk_ra_delete(ra);
}

// The same login over the IPv6 loopback address, given as a plain "::1" without brackets.
TEST_F(DvrLogin, LogsInOverIpv6)
{
    DvrSim sim;
    // A failed start is taken as a machine without IPv6, so the test is skipped and not failed.
    if (!sim.start(le("WM16", "1.0.2.3"), QStringLiteral("::1")))
        GTEST_SKIP() << "no IPv6 loopback here";
    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    vrk_ra_set_login(ra, "::1", sim.port(), "admin", "1234", 5);
    EXPECT_EQ(vrk_ra_connect(ra), 0);
    // Mode 3 belongs to the WM16 model, so the model was read from the replies and the login did
    // more than open a connection.
    EXPECT_EQ(ra->protocol_mode, 3);
    vrk_ra_delete(ra);
}

// A host's stop may close the connection under its worker: the worker's
// next send fails with a reason of its own, not the one the login left
// ("Success", or the first framing's failed try).
TEST_F(DvrLogin, ASendOnAConnectionTheHostClosedSaysWhy)
{
    // One DVR per framing because each leaves a different state behind: the 0x55AA login comes
    // after a failed 0x5AA5 try, while the 0x5AA5 login succeeds at once.
    for (const QStringList &dvr : {le("WM16", "1.0.2.3"), be()}) {
        SCOPED_TRACE(dvr.join(QLatin1Char(' ')).toStdString());
        DvrSim sim;
        ASSERT_TRUE(sim.start(dvr));
        vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
        vrk_ra_set_login(ra, "127.0.0.1", sim.port(), "admin", "1234", 5);
        ASSERT_EQ(vrk_ra_connect(ra), 0);
        // Closes the connection but keeps `ra`, which is still used for the send and deleted at
        // the end.
        vrk_ra_close_socket(ra);
        EXPECT_LT(vrk_ra_send_cmd(ra, 0x0102, nullptr, 0), 0);
        // 16 is the reason for a failed send, the same one `run` accepts when a DVR closes early.
        EXPECT_EQ(ra->reason, 16);
        vrk_ra_delete(ra);
    }
}

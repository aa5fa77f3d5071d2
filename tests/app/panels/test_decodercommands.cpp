// The decoder commands against a real decoder session of the recording
// plug-in: the bytes of the channel records it receives, the division
// lists and the outputs switched from the decoder's state; and the layout
// menus the context menu offers.
#include <sessionfixture.h>
#include <pditestdecodercontrol.h>

#include <panels/decodercommands.h>
#include <session/pdimanageregistry.h>

#include <QtEndian>

#include <QAction>
#include <QMenu>

#include <memory>

using namespace ORVALITEV2;

namespace {

// A record image built byte by byte, independent of the struct.
class Golden
{
public:
    // The record is 368 bytes and starts zeroed, so a field that a test does not set is expected
    // to be 0 and a stray byte in the sent record shows up.
    Golden() : m_bytes(368, '\0') {}
    Golden &i32(int offset, qint32 v) { return put(offset, &v, 4); }
    Golden &i16(int offset, qint16 v) { return put(offset, &v, 2); }
    Golden &u8(int offset, quint8 v) { return put(offset, &v, 1); }
    // Copies just the characters, without a terminator, as a field filled to its end has none.
    Golden &text(int offset, const QByteArray &t) { return put(offset, t.constData(), t.size()); }
    QByteArray bytes() const { return m_bytes; }

private:
    // The offset counts from the start of the record, and the caller must keep offset plus size
    // within its 368 bytes. Returning the object lets the fields be chained.
    Golden &put(int offset, const void *p, int n)
    {
        std::memcpy(m_bytes.data() + offset, p, size_t(n));
        return *this;
    }
    QByteArray m_bytes;
};

// Opens one decoder session on the recording plug-in. The tests run a command on it and read back
// either the channel records or the scalar values that arrived.
class DecoderCommands : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses the session environment.
        if (HasFatalFailure())
            return;
        // The local QLibrary does not unload the plug-in when it goes out of scope, so the two
        // resolved functions stay valid for the whole test.
        QLibrary lib(PluginDir() + "/pditest.pdi");
        ASSERT_TRUE(lib.load());
        getChannelConfigs = reinterpret_cast<PFN_PDITEST_GetChannelConfigs>(lib.resolve("PDITEST_GetChannelConfigs"));
        setDecoderState = reinterpret_cast<PFN_PDITEST_SetDecoderState>(lib.resolve("PDITEST_SetDecoderState"));
        ASSERT_TRUE(getChannelConfigs && setDecoderState);
        decoderRecord = AddCamera();
        // The type is set before the session is made, since the commands send nothing on a session
        // that is not a decoder's.
        decoderRecord->SetDeviceType(kDecoderDeviceType);
        decoder = MakeSession(decoderRecord);
    }

    TySpDeviceInfo Record(int type, const QString &address, const QString &id = QStringLiteral("admin"),
                          const QString &password = QStringLiteral("secret"))
    {
        TySpDeviceInfo d = AddCamera();
        d->SetDeviceType(type);
        d->SetAddress(address);
        d->SetID(id);
        d->SetPassword(password);
        d->SetStreamPort(554);
        d->SetWebserverPort(8080);
        return d;
    }
    // Registers a recorder and one of its channels. The child refers to the recorder by uuid, and
    // the record's kind is then taken from the recorder's type and not from the child's own.
    TySpDeviceInfo Channel(int parentType, int channel)
    {
        TySpDeviceInfo parent = Record(parentType, QStringLiteral("10.0.0.9"));
        TySpDeviceInfo child = Record(5, QStringLiteral("10.0.0.9"));
        child->SetParentUuid(parent->GetUuid());
        child->SetDeviceChannel(channel);
        return child;
    }
    DecoderRecordLookup Lookup()
    {
        // Resolves a parent key through the hub of the fixture, so the lookup must not outlive the
        // test.
        return [this](const QString &key) { return hub->getDeviceInfo(key); };
    }
    // The plug-in keeps one list of records for each call; this returns the list of the newest
    // call, or an empty one if nothing was sent.
    QList<QByteArray> LastRecords() const
    {
        QList<QList<QByteArray>> all;
        getChannelConfigs(&all);
        return all.isEmpty() ? QList<QByteArray>() : all.last();
    }
    // The scalar arguments and the division list of the last division call.
    QList<qint64> LastDivision() const
    {
        const QList<PDITestCall> calls = Calls("PDILIVE_SetDivisionControl");
        return calls.isEmpty() ? QList<qint64>() : calls.last().values;
    }
    void ScriptState(qint16 audioChannel, quint8 alarm)
    {
        QByteArray block(int(DECODER_STATE::kBytes), '\0');
        // Only the audio channel, two bytes at 19252, and the alarm byte right behind it at 19254
        // are set. The rest of the state block stays 0.
        std::memcpy(block.data() + 19252, &audioChannel, 2);
        block[19254] = char(alarm);
        setDecoderState(block);
    }

    PFN_PDITEST_GetChannelConfigs getChannelConfigs = nullptr;
    PFN_PDITEST_SetDecoderState setDecoderState = nullptr;
    TySpDeviceInfo decoderRecord;
    CPDIManage *decoder = nullptr;
};

TEST_F(DecoderCommands, ChannelRecordsReachThePluginByteForByte)
{
    // Forty characters for a 32-byte field, to show where the login is cut.
    const QByteArray longId(40, 'i');
    TySpDeviceInfo camera = Record(2, QStringLiteral("192.168.1.20"), QString::fromLatin1(longId));
    TySpDeviceInfo nvrChannel = Channel(4, 7);
    TySpDeviceInfo sdkChannel = Channel(19, 3);
    TySpDeviceInfo named = Record(2, QStringLiteral("cam.example.org"), QStringLiteral("op"), QStringLiteral("pw"));
    TySpDeviceInfo orphan = Record(5, QStringLiteral("1.2.3.4"));
    // No device has this key, so the lookup for the parent finds nothing and the record must get
    // kind 0.
    orphan->SetParentUuid(QStringLiteral("{gone}"));
    orphan->SetDeviceChannel(2);

    // The five devices start at channel 1 of 16, so they take channels 1 to 5 in list order.
    std::vector<DECODER_CHANNEL_CONFIG> records =
        decoderAssignmentRecords({camera, nvrChannel, sdkChannel, named, orphan}, 1, 16, Lookup());
    ASSERT_TRUE(sendDecoderChannelConfig(*decoder, records, 5));

    // The fields shared by the cases. The login at 28 and the password at 60 lie 32 bytes apart,
    // so a login of full length runs right up to the password.
    const auto common = [](Golden g, int kind, int channel, const QByteArray &id, const QByteArray &pw) {
        return g.i32(0, kind).i16(4, qint16(channel)).i16(6, qint16(554)).i16(24, qint16(8080))
            .text(28, id).text(60, pw).u8(92, 1);
    };
    const QByteArray high("rtsp://127.0.0.1:554/high"), low("rtsp://127.0.0.1:554/low/sub");
    // The kind follows the source: 2 for a camera, 3 below a parent of type 4, 1 below type 19 and
    // 0 without a parent. Cameras carry two stream texts at 96 and 224, while recorder channels
    // carry their channel number at 26.
    const struct {
        const char *what;
        QByteArray expected;
    } cases[] = {
        {"camera: octets, 32-byte login without terminator, stream texts",
         common(Golden().u8(8, 192).u8(9, 168).u8(10, 1).u8(11, 20), 2, 1, longId.left(32), "secret")
             .text(96, high).text(224, low).bytes()},
        {"NVR channel", common(Golden().u8(8, 10).u8(11, 9), 3, 2, "admin", "secret").i16(26, 7).bytes()},
        {"SDK recorder channel", common(Golden().u8(8, 10).u8(11, 9), 1, 3, "admin", "secret").i16(26, 3).bytes()},
        {"host name leaves the octets 0", common(Golden(), 2, 4, "op", "pw").text(96, high).text(224, low).bytes()},
        {"channel without its parent", common(Golden().u8(8, 1).u8(9, 2).u8(10, 3).u8(11, 4), 0, 5, "admin", "secret")
             .i16(26, 2).bytes()},
    };
    const QList<QByteArray> got = LastRecords();
    ASSERT_EQ(got.size(), int(std::size(cases)));
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].toHex(), cases[i].expected.toHex()) << cases[i].what;

    const QList<qint64> values = Calls("PDILIVE_SetChannelConfig").last().values;
    // The third value is the output passed to the send call, here 5.
    EXPECT_EQ(values, (QList<qint64>{1, -2, 5, 0, 0}));
    // The caller's copies lose the passwords once sent.
    for (const DECODER_CHANNEL_CONFIG &r : records)
        EXPECT_EQ(QByteArray(r.password, 32), QByteArray(32, '\0'));
}

TEST_F(DecoderCommands, AssignmentWrapsPastTheLastChannel)
{
    QList<TySpDeviceInfo> cameras;
    for (int i = 0; i < 4; ++i)
        cameras << Record(2, QStringLiteral("10.1.1.%1").arg(i + 1));
    // A channel past the end continues at 0: starting at 14 of 16, four cameras take 14, 15, 0 and
    // 1. With two channels and a start of 1 they take 1, 0, 1, 0, so later cameras use the same
    // channels again. A start that is itself out of range begins at 0.
    const struct {
        int start, channels;
        QList<int> expected;
    } cases[] = {
        {14, 16, {14, 15, 0, 1}},
        {0, 4, {0, 1, 2, 3}},
        {20, 16, {0, 1, 2, 3}},
        {-1, 16, {0, 1, 2, 3}},  // unsigned: a negative start is past the end
        {1, 2, {1, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        QList<int> channels;
        for (const DECODER_CHANNEL_CONFIG &r : decoderAssignmentRecords(cameras, c.start, c.channels, Lookup()))
            channels << r.decoderChannel;
        EXPECT_EQ(channels, c.expected) << c.start << " of " << c.channels;
    }
}

TEST_F(DecoderCommands, LoadFileSendsTheFileRecord)
{
    const QByteArray path("/mmc/clips/day1.mp4");
    // 205 bytes in total, longer than the 128 bytes that the text field at offset 96 takes.
    const QByteArray longPath = "/usb/" + QByteArray(200, 'a');
    ASSERT_TRUE(sendDecoderLoadFile(*decoder, 3, QString::fromUtf8(path), 16));
    // A file record has kind 0 and no address or login; just the channel, the byte at 92 and the
    // path are set.
    EXPECT_EQ(LastRecords(), (QList<QByteArray>{Golden().i16(4, 3).u8(92, 1).text(96, path).bytes()}));
    EXPECT_EQ(Calls("PDILIVE_SetChannelConfig").last().values, (QList<qint64>{1, -2, 0, 0, 0}));

    ASSERT_TRUE(sendDecoderLoadFile(*decoder, 15, QString::fromUtf8(longPath), 16));
    EXPECT_EQ(LastRecords(), (QList<QByteArray>{Golden().i16(4, 15).u8(92, 1).text(96, longPath.left(128)).bytes()}));
    // The output is 1 when the channel is the last of the 16; channel 3 above goes to output 0.
    EXPECT_EQ(Calls("PDILIVE_SetChannelConfig").last().values.at(2), 1) << "the last channel";
}

TEST_F(DecoderCommands, OutputsFollowTheDecoderState)
{
    // values: kind, output, a, on (audio) / b, on, 3 (alarm), the pointer, then the list.
    const struct {
        const char *what;
        bool scripted;
        // The state decides the direction. Audio asked for the channel already named goes off with
        // an empty list, and another channel goes on with itself in the list. With state channel
        // 6, asking for 6 sends on = 0, while from the zeroed state it sends on = 1 and the list
        // 6. The alarm looks only at bit 0, so a state of 2 counts as off.
        qint16 audio;
        quint8 alarm;
        std::function<bool(CPDIManage &)> send;
        QList<qint64> expected;
    } cases[] = {
        {"zeroed state: channel 0 already plays, so audio goes off", false, 0, 0,
         [](CPDIManage &s) { return sendDecoderAudioOutput(s, 0, 16); }, {8, 0, 0, 0, 0, 0, -2}},
        {"audio to another channel", false, 0, 0, [](CPDIManage &s) { return sendDecoderAudioOutput(s, 6, 16); },
         {8, 0, 0, 1, 0, 0, -2, 6}},
        {"audio to the last channel", false, 0, 0, [](CPDIManage &s) { return sendDecoderAudioOutput(s, 15, 16); },
         {8, 1, 0, 1, 0, 0, -2, 15}},
        {"the channel the state names goes off", true, 6, 0,
         [](CPDIManage &s) { return sendDecoderAudioOutput(s, 6, 16); }, {8, 0, 0, 0, 0, 0, -2}},
        {"zeroed state: alarm goes on", false, 0, 0, [](CPDIManage &s) { return sendDecoderAlarmOutput(s, 2, 16); },
         {16, 0, 0, 0, 1, 3, -2, 2}},
        {"alarm on: any entry switches it off", true, 0, 1,
         [](CPDIManage &s) { return sendDecoderAlarmOutput(s, 15, 16); }, {16, 1, 0, 0, 0, 3, -2}},
        {"only bit 0 is the alarm", true, 0, 2, [](CPDIManage &s) { return sendDecoderAlarmOutput(s, 1, 16); },
         {16, 0, 0, 0, 1, 3, -2, 1}},
    };
    for (const auto &c : cases) {
        // Each case sets the state anew, because the plug-in would otherwise still answer with
        // that of the previous case.
        if (c.scripted)
            ScriptState(c.audio, c.alarm);
        else
            setDecoderState(QByteArray());
        ASSERT_TRUE(c.send(*decoder)) << c.what;
        EXPECT_EQ(LastDivision(), c.expected) << c.what;
    }
}

TEST_F(DecoderCommands, DivisionListsAndTheirCommand)
{
    // Unlike the assignment, a division does not wrap: windows past the last channel get 0. Four
    // windows from 14 of 16 give 14, 15, 0, 0 and not 14, 15, 0, 1.
    const struct {
        int windows, start, channels;
        std::vector<int> expected;
    } cases[] = {
        {1, 5, 16, {5}},
        {4, 8, 16, {8, 9, 10, 11}},
        {4, 14, 16, {14, 15, 0, 0}},
        {9, 9, 10, {9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {16, 0, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoderDivisionList(c.windows, c.start, c.channels), c.expected) << c.windows << "@" << c.start;

    ASSERT_TRUE(sendDecoderDivision(*decoder, 9, 9, 10));
    // Seven leading values come first, then one list entry for each of the nine windows. Only the
    // first window has a channel of its own, as 9 is the last of ten.
    EXPECT_EQ(LastDivision(), (QList<qint64>{1, 0, 0, -1, -1, 0, -2, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The commands return true although nothing reaches the plug-in, so the result does not prove that
// something was sent. The decoder state is not queried either.
TEST_F(DecoderCommands, ASessionOfAnotherTypeSendsNothing)
{
    CPDIManage *camera = MakeSession(AddCamera());
    std::vector<DECODER_CHANNEL_CONFIG> records(1);
    std::strcpy(records[0].password, "pw");
    EXPECT_TRUE(sendDecoderChannelConfig(*camera, records, 0));
    EXPECT_TRUE(sendDecoderAudioOutput(*camera, 1, 4));
    EXPECT_TRUE(sendDecoderDivision(*camera, 4, 0, 4));
    EXPECT_TRUE(Calls("PDILIVE_SetChannelConfig").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_SetDivisionControl").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_GetSatelliteState").isEmpty());
    // The password is wiped from the caller's record even when it was not sent.
    EXPECT_EQ(records[0].password[0], '\0');
}

// The assignment and the file command on the record of a view, with the
// decoder's session in the registry as the tab finds it.
class DecoderViewCommands : public DecoderCommands
{
protected:
    void SetUp() override
    {
        DecoderCommands::SetUp();
        if (HasFatalFailure())
            return;
        // The registry gets the hub before it creates the session, because the session is created
        // from the uuid of a device record.
        CPDIManageRegistry::Instance()->SetConfig(hub.get());
        CPDIManage *session = CPDIManageRegistry::Instance()->Create(kDecoderDeviceType, decoderRecord->GetUuid(),
                                                                     kModelTest, false);
        ASSERT_TRUE(session);
        // The view's record refers to its session by this index, which is how the commands find
        // the decoder.
        manageId = session->GetIndex();
        monitor = AddCamera();
        monitor->SetDeviceType(kMonitorDeviceType);
        // Sixteen channels is the number that the assignment dialog is expected to be given, and
        // channel 2 is the output expected in the sent call.
        monitor->SetDeviceMaxChannel(16);
        monitor->SetDeviceChannel(2);
        monitor->SetManageID(manageId);
        loginAllowed({}, true);
    }
    // A user of every right logged in, allowed those devices (every one with all).
    void loginAllowed(const QList<TySpDeviceInfo> &devices, bool all = false)
    {
        TySpUserInfo user(new USER_STRUCT);
        // A new id for each login, so a test can log in several times with different devices
        // without meeting an earlier user.
        user->id = QStringLiteral("decoder%1").arg(++m_users);
        user->all_devices = all;
        for (const TySpDeviceInfo &device : devices)
            user->allowed_devices.insert(device->GetUuid(), device);
        ASSERT_TRUE(hub->addUser(user, false));
        ASSERT_TRUE(hub->setLoginUser(user->id, false));
    }
    void TearDown() override
    {
        // The index is still -1 if SetUp stopped early. A created session leaves the registry
        // before the base fixture ends the environment it runs in.
        if (manageId >= 0)
            CPDIManageRegistry::Instance()->Remove(manageId);
        DecoderCommands::TearDown();
    }
    // Counts the calls since the start of the test, not the records in them. Tests that send
    // repeatedly compare the count before and after.
    int SentRecordCalls() const
    {
        QList<QList<QByteArray>> all;
        getChannelConfigs(&all);
        return all.size();
    }

    TySpDeviceInfo monitor;
    int manageId = -1;

private:
    int m_users = 0;
};

TEST_F(DecoderViewCommands, AssignmentSendsOnlyAfterYesAndTheDialog)
{
    QList<TySpDeviceInfo> cameras;
    for (int i = 0; i < 4; ++i)
        cameras << Record(2, QStringLiteral("10.1.1.%1").arg(i + 1));
    TySpDeviceInfo camera = Record(2, QStringLiteral("10.1.1.9"));
    // Has the right type and a valid session index but was never added to the hub, so the missing
    // registration is the one reason for refusing it.
    TySpDeviceInfo unregistered(new DEVICE_INFO);
    unregistered->SetDeviceType(kMonitorDeviceType);
    unregistered->SetManageID(manageId);

    const struct {
        const char *what;
        TySpDeviceInfo view;
        bool yes, accepted;
        bool sent;
    } cases[] = {
        {"No", monitor, false, true, false},
        {"the dialog cancelled", monitor, true, false, false},
        {"a camera's view", camera, true, true, false},
        {"a record no longer registered", unregistered, true, true, false},
        {"Yes and accepted", monitor, true, true, true},
    };
    for (const auto &c : cases) {
        int asked = 0;
        // Stays -1 if the dialog was not opened, which must be the case after the user answers No.
        int dialogChannels = -1;
        DecoderAssignPrompts prompts;
        prompts.confirm = [&] { ++asked; return c.yes; };
        // Plays the dialog: it takes over the dropped cameras and picks channel 14, even when the
        // case then cancels. A cancelled dialog must send nothing although its outputs are filled
        // in.
        prompts.choose = [&](int channels, const QList<TySpDeviceInfo> &dropped, QList<TySpDeviceInfo> *sources,
                             int *start) {
            dialogChannels = channels;
            *sources = dropped;
            *start = 14;
            return c.accepted;
        };
        const int before = SentRecordCalls();
        EXPECT_EQ(assignDecoderChannels(hub.get(), c.view, cameras, prompts), c.sent) << c.what;
        EXPECT_EQ(SentRecordCalls() - before, c.sent ? 1 : 0) << c.what;
        if (c.view == monitor) {
            EXPECT_EQ(asked, 1) << c.what;
            EXPECT_EQ(dialogChannels, c.yes ? 16 : -1) << c.what;
        }
    }
    // Only the last case sent anything, so these records are its own. The channel is the 16-bit
    // number at offset 4, and four cameras from 14 of 16 wrap to 0 and 1.
    QList<int> channels;
    for (const QByteArray &r : LastRecords())
        channels << qFromLittleEndian<qint16>(r.constData() + 4);
    EXPECT_EQ(channels, (QList<int>{14, 15, 0, 1}));
    EXPECT_EQ(Calls("PDILIVE_SetChannelConfig").last().values, (QList<qint64>{1, -2, 2, 0, 0}))
        << "output: the view record's channel";
}

TEST_F(DecoderViewCommands, OnlyTheLoginsOfCamerasTheUserMayUseReachTheDecoder)
{
    // The two cameras have different passwords, so the bytes that reach the decoder show whose
    // login was sent.
    const TySpDeviceInfo allowed = Record(2, QStringLiteral("10.1.1.1"), QStringLiteral("admin"), QStringLiteral("gate"));
    const TySpDeviceInfo other = Record(2, QStringLiteral("10.1.1.2"), QStringLiteral("admin"), QStringLiteral("yard"));
    // The decoder's own record must be allowed as well as the cameras. With one camera allowed,
    // the assignment still goes through but carries just that one.
    const struct {
        const char *what;
        QList<TySpDeviceInfo> userMay;  // besides the decoder's own record
        bool decoderAllowed;
        int records;  // 0: nothing sent
    } cases[] = {
        {"neither camera allowed", {}, true, 0},
        {"the decoder not allowed", {allowed, other}, false, 0},
        {"one camera allowed", {allowed}, true, 1},
        {"both allowed", {allowed, other}, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<TySpDeviceInfo> userMay = c.userMay;
        if (c.decoderAllowed)
            userMay << monitor;
        // Logs in a new user for each case, so the devices allowed in the previous case do not
        // carry over.
        loginAllowed(userMay);
        DecoderAssignPrompts prompts;
        prompts.confirm = [] { return true; };
        prompts.choose = [](int, const QList<TySpDeviceInfo> &dropped, QList<TySpDeviceInfo> *sources, int *start) {
            *sources = dropped;
            *start = 0;
            return true;
        };
        const int before = SentRecordCalls();
        EXPECT_EQ(assignDecoderChannels(hub.get(), monitor, {allowed, other}, prompts), c.records > 0);
        ASSERT_EQ(SentRecordCalls() - before, c.records > 0 ? 1 : 0);
        if (c.records == 0)
            continue;
        const QList<QByteArray> records = LastRecords();
        ASSERT_EQ(records.size(), c.records);
        // The records are searched as one run of raw bytes, so a password would be found in
        // whichever field it ended up.
        const QByteArray all = records.join();
        EXPECT_TRUE(all.contains("gate"));
        EXPECT_EQ(all.contains("yard"), c.records == 2) << "a camera the user may not use keeps its password";
    }
}

TEST_F(DecoderViewCommands, LoadFileSendsOnlyAChosenFile)
{
    // An empty path stands for a cancelled file dialog, and nothing may be sent for it.
    EXPECT_FALSE(loadDecoderFile(monitor, 4, [] { return QString(); }));
    EXPECT_EQ(SentRecordCalls(), 0);
    TySpDeviceInfo camera = Record(2, QStringLiteral("10.1.1.9"));
    int opened = 0;
    // The callback counts its calls, since a false result alone would not tell whether the user
    // had been asked for a file.
    EXPECT_FALSE(loadDecoderFile(camera, 4, [&] { ++opened; return QStringLiteral("/mmc/a.mp4"); }));
    EXPECT_EQ(opened, 0) << "no dialog for a record that is not a decoder's";
    EXPECT_TRUE(loadDecoderFile(monitor, 4, [] { return QStringLiteral("/mmc/a.mp4"); }));
    EXPECT_EQ(LastRecords(), (QList<QByteArray>{Golden().i16(4, 4).u8(92, 1).text(96, "/mmc/a.mp4").bytes()}));
}

// Sizes offered, 1x1 first, with each size's entry count, and entries to
// check as (size index, entry, label, start).
struct LayoutCase {
    int channels;
    QList<int> counts;
    QList<std::tuple<int, int, QString, int>> entries;
};

TEST(DecoderLayoutMenus, TableCountsChannelsWithTheChannelCount)
{
    // A size is offered once its square fits the channels, so 10 channels give three sizes and 64
    // give eight. The 5x5 entries for 64 start at 0, 25 and 50, and the last covers just channels
    // 51 to 64. A 2x2 page must be full: 9 channels give two entries and not three. Labels count
    // from 1, start channels from 0.
    const LayoutCase cases[] = {
        {0, {}, {}},
        {1, {1}, {{0, 0, "1", 0}}},
        {4, {4, 1}, {{0, 3, "4", 3}, {1, 0, "1,2,3,4", 0}}},
        {9, {9, 2, 2}, {{1, 1, "5,6,7,8", 4}, {2, 0, "1,2...8,9", 0}, {2, 1, "9", 9}}},
        {10, {10, 2, 2}, {{2, 0, "1,2...8,9", 0}, {2, 1, "10", 9}}},
        {16,
         {16, 4, 2, 1},
         {{0, 15, "16", 15}, {1, 2, "9,10,11,12", 8}, {1, 3, "13,14,15,16", 12}, {2, 1, "16", 9},
          {3, 0, "1,2...15,16", 0}}},
        {64,
         {64, 16, 8, 4, 3, 2, 2, 1},
         {{2, 6, "55,56...62,63", 54}, {2, 7, "64", 63}, {3, 3, "49,50...63,64", 48}, {4, 1, "26,27...49,50", 25},
          {4, 2, "51,52...63,64", 50}, {5, 1, "37,38...63,64", 36}, {6, 1, "50,51...63,64", 49},
          {7, 0, "1,2...63,64", 0}}},
    };
    for (const LayoutCase &c : cases) {
        const QVector<QVector<DecoderLayoutAction>> table = decoderLayoutTable(c.channels);
        QList<int> counts;
        for (const auto &menu : table)
            counts << menu.size();
        EXPECT_EQ(counts, c.counts) << c.channels << " channels";
        for (const auto &[size, entry, label, start] : c.entries) {
            // Stops the test before an index outside the table is used.
            ASSERT_LT(size, table.size());
            ASSERT_LT(entry, table[size].size()) << c.channels << " channels, size " << size;
            EXPECT_EQ(table[size][entry].label, label) << c.channels << " channels, size " << size;
            EXPECT_EQ(table[size][entry].startChannel, start) << c.channels << " channels, size " << size;
        }
    }
}

// Stands for the panel's eight division slots.
class SizeSlots : public QObject
{
    Q_OBJECT
public:
    QList<QPair<int, int>> triggered;  // (size, start channel)
public slots:
    // The slots are connected by their names through SLOT(), so after a renaming the connection
    // would fail at run time and not at compile time.
    void size1() { note(1); }
    void size2() { note(2); }
    void size3() { note(3); }
    void size4() { note(4); }
    void size5() { note(5); }
    void size6() { note(6); }
    void size7() { note(7); }
    void size8() { note(8); }

private:
    // sender() is only valid while a slot runs on a signal, so the slots may not be called
    // directly. The action's data holds the start channel that the builder stored in it.
    void note(int size) { triggered.append({size, qobject_cast<QAction *>(sender())->data().toInt()}); }
};

TEST(DecoderLayoutMenus, MenusAreRebuiltAndTriggerTheirSizesSlot)
{
    QMenu layoutSetting(QStringLiteral("Layout Setting"));
    // The test owns the submenus and the builder only fills them, so the same eight menus are used
    // again for each build.
    std::array<std::unique_ptr<QMenu>, kDecoderLayoutSizes> owned;
    std::array<QMenu *, kDecoderLayoutSizes> menus{};
    for (int i = 0; i < kDecoderLayoutSizes; ++i) {
        owned[size_t(i)] = std::make_unique<QMenu>(QStringLiteral("%1x%1").arg(i + 1));
        menus[size_t(i)] = owned[size_t(i)].get();
    }
    SizeSlots receiver;
    // The position in the array ties slot to size: entry 0 belongs to 1x1 and entry 7 to 8x8, in
    // the same order as the menus.
    const std::array<const char *, kDecoderLayoutSizes> slotNames = {SLOT(size1()), SLOT(size2()), SLOT(size3()),
                                                                 SLOT(size4()), SLOT(size5()), SLOT(size6()),
                                                                 SLOT(size7()), SLOT(size8())};
    // Opened twice, as the context menu does: the second build replaces the first.
    for (int channels : {64, 16}) {
        // The parent menu is emptied by the caller before each build; the builder itself empties
        // the submenus, as the 5x5 check below shows.
        layoutSetting.clear();
        buildDecoderLayoutMenus(&layoutSetting, menus, channels, &receiver, slotNames);
    }
    QList<QMenu *> offered;
    for (QAction *a : layoutSetting.actions())
        offered << a->menu();
    // With 16 channels the sizes 1x1 to 4x4 remain, although the first build for 64 had offered
    // eight.
    EXPECT_EQ(offered, (QList<QMenu *>{menus[0], menus[1], menus[2], menus[3]}));
    EXPECT_EQ(menus[0]->actions().size(), 16);
    EXPECT_TRUE(menus[4]->actions().isEmpty()) << "a size no longer offered is emptied";

    // The second 3x3 entry must arrive as (3, 9), the first 4x4 entry as (4, 0) and the sixteenth
    // 1x1 entry as (1, 15). One call for each trigger also shows that the first build left no
    // connection behind.
    menus[2]->actions().at(1)->trigger();
    menus[3]->actions().at(0)->trigger();
    menus[0]->actions().at(15)->trigger();
    EXPECT_EQ(receiver.triggered, (QList<QPair<int, int>>{{3, 9}, {4, 0}, {1, 15}}));

    layoutSetting.clear();
    // Without channels no size is offered, and even the 1x1 menu filled before must end up empty.
    buildDecoderLayoutMenus(&layoutSetting, menus, 0, &receiver, slotNames);
    EXPECT_TRUE(layoutSetting.actions().isEmpty());
    EXPECT_TRUE(menus[0]->actions().isEmpty());
}

} // namespace

#include "test_decodercommands.moc"

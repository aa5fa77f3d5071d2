#include "sessionfixture.h"

#include <media/audiocapturesource.h>
#include <panels/decoderrecords.h>
#include <session/livestream.h>
#include <session/reconnectmanager.h>

#include <QDomDocument>
#include <atomic>
#include <thread>

namespace {

// The text of a top-level element of a parameter document.
QString Field(const QString &document, const QString &name)
{
    QDomDocument doc;
    if (!doc.setContent(document))
        return QStringLiteral("<not a document>");
    return doc.documentElement().firstChildElement(name).text();
}

QList<qint64> Values(const QList<PDITestCall> &calls)
{
    QList<qint64> all;
    for (const PDITestCall &c : calls)
        all += c.values;
    return all;
}

// A capture object that records what the live stream asks of it.
struct FakeCapture : IAudioCaptureSource
{
    struct Log
    {
        QStringList calls;
        _IAudioCapture *receiver = nullptr;
        int blockSize = 0;
        bool setupResult = true;
        bool startResult = true;
        int alive = 0;
    };
    explicit FakeCapture(Log *l) : log(l) { ++log->alive; }
    ~FakeCapture() override { --log->alive; }
    bool Setup(int rate, int sampleSize, int channels, int blockSize, _IAudioCapture *receiver,
               void *) override
    {
        log->calls << QStringLiteral("Setup %1 %2 %3 %4").arg(rate).arg(sampleSize).arg(channels).arg(blockSize);
        log->receiver = receiver;
        log->blockSize = blockSize;
        return log->setupResult;
    }
    bool Start() override
    {
        log->calls << QStringLiteral("Start");
        return log->startResult;
    }
    void Stop() override { log->calls << QStringLiteral("Stop"); }
    void Release() override
    {
        log->calls << QStringLiteral("Release");
        log->receiver = nullptr;
    }
    Log *log;
};

} // namespace

// ------------------------------------------------------------------ binding

// Each family loads the file its model's protocol names and registers the
// session's handlers; a model without search has no export side, model 11
// takes its setup from a Devport3 file, and a model the catalogue does not
// know or a plug-in that creates nothing leave the session without any.
TEST_F(SessionTest, BindsEachFamilyToTheModelsPlugin)
{
    const struct {
        int model;
        bool live, search, exporter, setup;
    } cases[] = {
        {kModelTest, true, true, true, true},
        {kModelNoSearch, true, true, false, true},
        {kModelDevport3, true, true, true, false},
        {kModelBroken, false, false, false, false},
        {kModelUnknown, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        reset();
        CPDIManage *session = MakeSession(AddCamera(c.model));
        EXPECT_EQ(session->GetLiveAdapter().IsLoaded(), c.live);
        EXPECT_EQ(session->GetSearchAdapter().IsLoaded(), c.search);
        EXPECT_EQ(session->GetExportAdapter().IsLoaded(), c.exporter);
        EXPECT_EQ(session->GetSetupAdapter().IsLoaded(), c.setup);
        EXPECT_EQ(session->IsModelKnown(), c.model != kModelUnknown);
        if (c.live) {
            const QList<PDITestCall> live = Calls("PDILIVE_RegisterHandler");
            ASSERT_EQ(live.size(), 2);
            EXPECT_EQ(live[0].values.first(), PDI_HANDLER_NOTIFY);
            EXPECT_EQ(live[1].values.first(), PDI_HANDLER_STREAM);
            EXPECT_EQ(live[0].handle, session->GetLiveAdapter().GetHandle());
            EXPECT_EQ(Calls("PDISEARCH_RegisterHandler").size(), 2);
            EXPECT_EQ(Calls("PDISETUP_RegisterHandler").size(), c.setup ? 1 : 0);
            EXPECT_TRUE(Calls("PDIEXPORT_RegisterHandler").isEmpty());
        } else {
            EXPECT_FALSE(session->Connect("127.0.0.1", 1, 2, "u", "p", -1, false));
            EXPECT_FALSE(session->OpenStream(session->GetDeviceKey(), 1, 0));
            EXPECT_FALSE(session->DoPTZCommand("<PTZ><Command>0</Command></PTZ>"));
        }
        sessions.clear();
    }
}

// Tearing down a session that never connected disconnects, unregisters
// every handler and closes each plug-in object once, in that order.
TEST_F(SessionTest, TeardownDisconnectsUnregistersAndClosesOnce)
{
    MakeSession(AddCamera());
    EXPECT_EQ(objectCount(), 4);
    reset();
    sessions.clear();
    const QStringList names = CallNames();
    EXPECT_EQ(names.count("PDILIVE_Disconnect"), 1);
    for (const char *family : {"PDILIVE", "PDISEARCH", "PDISETUP", "PDIEXPORT"}) {
        const QList<PDITestCall> calls = Calls(QString(family) + "_UnregisterAllHandlers");
        EXPECT_EQ(Values(calls), (QList<qint64>{0, 1})) << family;
    }
    EXPECT_EQ(names.count("PDIClose"), 4);
    EXPECT_EQ(objectCount(), 0);
    EXPECT_LT(names.indexOf("PDILIVE_Disconnect"), names.indexOf("PDILIVE_UnregisterAllHandlers"));
    EXPECT_LT(names.lastIndexOf("PDIEXPORT_UnregisterAllHandlers"), names.indexOf("PDIClose"));
    EXPECT_TRUE(Log().contains("~CPDIManage()"));
}

// The plug-in calls its handlers from a copy of its list: a call that took
// its copy before the session unregistered arrives while and after the
// session goes, and must find nothing (AddressSanitizer sees any use).
TEST_F(SessionTest, AHandlerCallArrivingAfterTeardownFindsNoSession)
{
    TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0));
    QList<PDITestEvent> events;
    PDITestEvent notify;
    notify.code = 1;
    notify.holdMs = 300;
    PDITestEvent packet;
    packet.kind = PDI_HANDLER_STREAM;
    packet.data = QByteArray(500, 'x');
    packet.holdMs = 300;
    events << notify << packet;
    replay(session->GetLiveAdapter().GetHandle(), events);
    ASSERT_TRUE(waitHolding(5000));
    sessions.clear();
    EXPECT_TRUE(waitIdle(5000));
}

// ------------------------------------------------------------------ connection

// The login goes out as given, asynchronously, with the brand code and the
// PTZ kinds the device record has, joined by single blanks.
TEST_F(SessionTest, ConnectSendsTheLoginAndThePtzKinds)
{
    const struct {
        bool ptz, manual, builtin, focus;
        const char *text;
    } cases[] = {
        {false, false, false, false, ""},
        {true, false, false, false, "PTZ"},
        {false, true, false, false, "M_PTZ"},
        {true, false, true, true, "PTZ BUILTIN_PTZ SMART_FOCUS"},
        {false, true, true, false, "M_PTZ BUILTIN_PTZ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        TySpDeviceInfo camera = AddCamera();
        camera->SetPtz(c.ptz);
        camera->SetManualPtz(c.manual);
        camera->SetBuiltinPtz(c.builtin);
        camera->SetSmartFocus(c.focus);
        CPDIManage *session = MakeSession(camera);
        ASSERT_TRUE(session->Connect("10.0.0.5", 9000, 8080, "admin", "s<cr>t", 3, false));
        const QString doc = LastDocument("PDILIVE_Connect");
        EXPECT_EQ(Field(doc, "Address"), "10.0.0.5");
        EXPECT_EQ(Field(doc, "Port"), "9000");
        EXPECT_EQ(Field(doc, "Webport"), "8080");
        EXPECT_EQ(Field(doc, "User"), "admin");
        EXPECT_EQ(Field(doc, "Password"), "s<cr>t");
        EXPECT_EQ(Field(doc, "IsAsync"), "true");
        EXPECT_EQ(Field(doc, "OemCode"), QString::number(hub->getClientInfo()->brand_code));
        EXPECT_EQ(Field(doc, "PtzType"), c.text);
        EXPECT_TRUE(session->IsAutoReconnect());
        sessions.clear();
    }
}

// Through the location service the address is the one it resolves, and
// without one nothing is connected; through the relay the given address
// goes out after the relay is named.
TEST_F(SessionTest, ConnectTakesTheAddressTheServicesGive)
{
    const struct {
        bool dvrns, p2p;
        const char *resolved;
        bool result;
        const char *address;
    } cases[] = {
        {false, false, "", true, "10.0.0.5"},
        {true, false, "192.0.2.44", true, "192.0.2.44"},
        {true, false, "", false, nullptr},
        {false, true, "", true, "10.0.0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dvrns << c.p2p << c.resolved);
        reset();
        setReply("PDILIVE_GetDdvrlsAddress", c.resolved);
        TySpDeviceInfo camera = AddCamera();
        camera->SetEnableDvrns(c.dvrns);
        camera->SetDvrnsID("cam-id");
        camera->SetStreamProtocol("TCP");
        camera->SetEnableP2p(c.p2p);
        camera->SetP2pPeerID("peer-7");
        CPDIManage *session = MakeSession(camera);
        EXPECT_EQ(session->Connect("10.0.0.5", 9000, 80, "u", "p", -1, true), c.result);
        if (c.address) {
            EXPECT_EQ(Field(LastDocument("PDILIVE_Connect"), "Address"), c.address);
        } else {
            EXPECT_TRUE(Calls("PDILIVE_Connect").isEmpty());
        }
        if (c.dvrns) {
            EXPECT_EQ(Calls("PDILIVE_SetSupportDdvrls").last().documents,
                      (QList<QString>{CPDIManage::GetDdnsServer(), "cam-id", "TCP"}));
        }
        if (c.p2p) {
            const PDITestCall relay = Calls("PDILIVE_SetP2PInfo").last();
            EXPECT_EQ(relay.values.first(), 1);
            EXPECT_EQ(relay.documents, (QList<QString>{"peer-7", "", CPDIManage::GetP2PServer()}));
            EXPECT_LT(CallNames().indexOf("PDILIVE_SetP2PInfo"), CallNames().indexOf("PDILIVE_Connect"));
        }
        sessions.clear();
    }
}

// A refused connect or stream is reported as refused; a session without a
// device record asks the plug-in nothing.
TEST_F(SessionTest, ConnectAndOpenStreamReportThePluginsAnswer)
{
    TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    setReturn("PDILIVE_Connect", 0);
    EXPECT_FALSE(session->Connect("h", 1, 2, "u", "p", -1, false));
    setReturn("PDILIVE_OpenStream", 0);
    EXPECT_FALSE(session->OpenStream(camera->GetUuid(), 1, 0));
    setReturn("PDILIVE_OpenStream", 1);
    setReturn("PDILIVE_IsStreamOpened", 0);
    EXPECT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0));

    TySpDeviceInfo gone(new DEVICE_INFO);
    gone->SetUuid("{not-registered}");
    gone->SetPdiModelID(kModelTest);
    CPDIManage *orphan = MakeSession(gone);
    reset();
    EXPECT_FALSE(orphan->Connect("h", 1, 2, "u", "p", -1, false));
    EXPECT_FALSE(orphan->OpenStream(gone->GetUuid(), 1, 0));
    EXPECT_TRUE(Calls("PDILIVE_Connect").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());
}

// Reconnect takes the values stored last, by Connect or SetConnectionInfo.
TEST_F(SessionTest, ReconnectUsesTheStoredValues)
{
    CPDIManage *session = MakeSession(AddCamera());
    ASSERT_TRUE(session->Connect("10.0.0.1", 1000, 81, "a", "pa", 4, false));
    session->SetConnectionInfo("10.0.0.2", 2000, 82, "b", "pb");
    ASSERT_TRUE(session->Reconnect());
    const QString doc = LastDocument("PDILIVE_Connect");
    EXPECT_EQ(Field(doc, "Address"), "10.0.0.2");
    EXPECT_EQ(Field(doc, "Port"), "2000");
    EXPECT_EQ(Field(doc, "Webport"), "82");
    EXPECT_EQ(Field(doc, "User"), "b");
    EXPECT_EQ(Field(doc, "Password"), "pb");

    session->Disconnect();
    EXPECT_FALSE(session->IsAutoReconnect());
    EXPECT_EQ(CallNames().count("PDILIVE_Disconnect"), 1);
}

// A recorder asks for the events of each channel whose alarm, motion or
// video-loss slot is on; a camera for its own events when the session wants them.
TEST_F(SessionTest, EventChannelFollowsTheChannelsEventSlots)
{
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(4);
    recorder->SetPdiModelID(kModelTest);
    const int slotOfChild[] = {0, -1, 4, 1, 7};
    for (int i = 0; i < 5; ++i) {
        TySpDeviceInfo child(new DEVICE_INFO);
        child->SetDeviceChannel(i);
        for (int s = 0; s < DEVICE_INFO::kEventSlotCount; ++s) {
            DEVICE_EVENT_SLOT slot;
            slot.SetEnabled(s == slotOfChild[i]);
            child->SetEventSlot(s, slot);
        }
        recorder->AddChild(child);
    }
    hub->addDevice(recorder, false, false);
    ASSERT_FALSE(DEVICE_INFO::IsCameraType(4));
    CPDIManage *session = MakeSession(recorder, true);
    ASSERT_TRUE(session->Connect("h", 1, 2, "u", "p", -1, false));
    EXPECT_EQ(Values(Calls("PDILIVE_SetEventChannel")), (QList<qint64>{0b1101}));

    for (bool wanted : {true, false}) {
        reset();
        TySpDeviceInfo camera = AddCamera();
        MakeSession(camera, wanted)->Connect("h", 1, 2, "u", "p", -1, false);
        EXPECT_EQ(Values(Calls("PDILIVE_SetEventChannel")), (QList<qint64>{wanted ? 1 : 0}));
    }
}

// ------------------------------------------------------------------ live streams

TEST_F(SessionTest, UrlPathKeepsOnlyThePath)
{
    const QPair<QString, QString> cases[] = {
        {"rtsp://10.0.0.1:554/1/stream1", "/1/stream1"},
        {"rtsp://camera/live/main", "/live/main"},
        {"rtsp://user:pw@camera:8554/ch0", "/ch0"},
        {"rtsp://[::1]:8554/x/y", "/x/y"},
        {"rtsp://camera", "/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CPDIManage::UrlPath(c.first), c.second) << qPrintable(c.first);
}

// The stream document carries the selector as given, the channel, the
// paths of the high and the low stream (the last one when the low number
// is out of range) and the transport of the record's protocol type.
TEST_F(SessionTest, OpenStreamSendsTheChannelsPathsAndTransport)
{
    const struct {
        int protocolType;
        int low;
        const char *transport;
        const char *url2;
    } cases[] = {
        {1, 1, "UDP", "/low/sub"}, {2, 1, "TCP", "/low/sub"}, {3, 1, "HTTP", "/low/sub"},
        {7, 5, "TCP", "/last"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transport);
        reset();
        TySpDeviceInfo camera = AddCamera(kModelTest, 3);
        camera->SetProtocolType(c.protocolType);
        DEVICE_STREAM_ENTRY last;
        last.url = QStringLiteral("rtsp://10.0.0.1/last");
        camera->AddStream(last);
        camera->SetLowStream(c.low);
        CPDIManage *session = MakeSession(camera);
        TySpLiveStream out;
        ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 6, 0, &out));
        const QString doc = LastDocument("PDILIVE_OpenStream");
        EXPECT_EQ(Field(doc, "StreamDataType"), "6");
        EXPECT_EQ(Field(doc, "Channel"), "3");
        EXPECT_EQ(Field(doc, "URL1"), "/high");
        EXPECT_EQ(Field(doc, "URL2"), c.url2);
        EXPECT_EQ(Field(doc, "Protocol"), c.transport);
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->IsStarted());
        EXPECT_EQ(out->GetChannel(), 3);
        EXPECT_EQ(session->GetStreamCount(), 1);
        sessions.clear();
    }
}

// A key that is open and still open in the plug-in is not opened twice; one
// the plug-in closed (it was up, packets came) is replaced, and the old
// stream stops with its views detached. The plug-in is asked with the media
// bits of the selector.
TEST_F(SessionTest, ReopeningAKeyReplacesOnlyAStreamThePluginClosed)
{
    TySpDeviceInfo camera = AddCamera(kModelTest, 2);
    CPDIManage *session = MakeSession(camera);
    TySpLiveStream first, again;
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &first));
    const struct {
        int selector;
        int bits;
    } selectors[] = {{0, 4}, {1, 5}, {3, 7}, {4, 12}, {5, 13}, {7, 15}};
    for (const auto &s : selectors) {
        reset();
        ASSERT_TRUE(session->OpenStream(camera->GetUuid(), s.selector, 0, &again));
        EXPECT_EQ(again, first);
        EXPECT_EQ(Field(LastDocument("PDILIVE_IsStreamOpened"), "StreamDataType"),
                  QString::number(s.bits));
        EXPECT_EQ(Field(LastDocument("PDILIVE_IsStreamOpened"), "Channel"), "2");
        EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());
    }
    PDITestEvent packet;
    packet.kind = PDI_HANDLER_STREAM;
    packet.channel = 2;
    packet.data = QByteArray(100, 'p');
    replay(session->GetLiveAdapter().GetHandle(), {packet});
    ASSERT_TRUE(waitIdle(10000));
    ASSERT_FALSE(first->IsSettingUp());
    setReturn("PDILIVE_IsStreamOpened", 0);
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &again));
    EXPECT_NE(again, first);
    EXPECT_FALSE(first->IsStarted());
    EXPECT_EQ(first->GetViewCount(), 0);
    EXPECT_TRUE(again->IsStarted());
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
    EXPECT_EQ(session->GetStreamCount(), 1);
}

// Closing one key closes its channel in the plug-in; closing all closes
// every channel and then the plug-in's channel list.
TEST_F(SessionTest, ClosingStreamsClosesTheirChannels)
{
    TySpDeviceInfo a = AddCamera(kModelTest, 0), b = AddCamera(kModelTest, 1);
    CPDIManage *session = MakeSession(a);
    TySpLiveStream sa, sb;
    ASSERT_TRUE(session->OpenStream(a->GetUuid(), 1, 0, &sa));
    ASSERT_TRUE(session->OpenStream(b->GetUuid(), 1, 0, &sb));
    reset();
    session->CloseStream(a->GetUuid());
    EXPECT_FALSE(sa->IsStarted());
    EXPECT_FALSE(session->FindStream(a->GetUuid()));
    EXPECT_EQ(Field(LastDocument("PDILIVE_CloseStream"), "StreamDataType"), "-1");
    EXPECT_EQ(Field(LastDocument("PDILIVE_CloseStream"), "Channel"), "0");
    EXPECT_EQ(Values(Calls("PDILIVE_RemoveChannel")), (QList<qint64>{0}));

    reset();
    session->CloseAllStreams();
    EXPECT_FALSE(sb->IsStarted());
    EXPECT_EQ(session->GetStreamCount(), 0);
    EXPECT_EQ(Field(LastDocument("PDILIVE_CloseStream"), "Channel"), "1");
    EXPECT_EQ(CallNames().count("PDILIVE_RemoveAllChannel"), 1);
    EXPECT_LT(CallNames().indexOf("PDILIVE_CloseStream"), CallNames().indexOf("PDILIVE_RemoveAllChannel"));
}

// No session lock that the plug-in's threads take is held while the
// plug-in connects or closes streams: a packet delivered meanwhile is
// handled at once instead of waiting for the call to end.
TEST_F(SessionTest, PacketsAreNotHeldUpWhileThePluginConnectsOrCloses)
{
    const struct {
        const char *exportName;
        std::function<void(CPDIManage *)> call;
    } cases[] = {
        {"PDILIVE_Connect", [](CPDIManage *s) { s->Connect("h", 1, 2, "u", "p", -1, false); }},
        {"PDILIVE_CloseStream", [](CPDIManage *s) { s->CloseAllStreams(); }},
        {"PDILIVE_EnableAudioTwoWay", [](CPDIManage *s) { s->StopTwoWayAudio("{any}"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        reset();
        TySpDeviceInfo camera = AddCamera();
        CPDIManage *session = MakeSession(camera);
        ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0));
        setDelay(c.exportName, 2000);
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            c.call(session);
            returned = true;
        });
        ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls(c.exportName).isEmpty(); }, 5000));
        PDITestEvent packet;
        packet.kind = PDI_HANDLER_STREAM;
        packet.data = QByteArray(100, 'p');
        replay(session->GetLiveAdapter().GetHandle(), {packet});
        EXPECT_TRUE(waitIdle(1500));
        EXPECT_FALSE(returned.load());
        caller.join();
        setDelay(c.exportName, 0);
        sessions.clear();
    }
}

// ------------------------------------------------------------------ commands

// Each PTZ command becomes its record with the plug-in's answer as the
// result; an unknown command sends nothing, a text that is no document fails.
TEST_F(SessionTest, PtzCommandsBecomeTheirRecords)
{
    CPDIManage *session = MakeSession(AddCamera());
    auto text = [](int command, int param = 0) {
        return QStringLiteral("<PTZ><Command>%1</Command><Param>%2</Param><Channel>4</Channel>"
                              "<Speed pan=\"6\" tilt=\"7\"/></PTZ>")
            .arg(command)
            .arg(param);
    };
    // Fields after size, channel, kind and result, by record.
    const struct {
        int command;
        const char *exportName;
        QList<qint64> fields;
    } cases[] = {
        {0, "PDILIVE_DoPTZAction", {1, 0, 0, 0, 6, 7}},   {1, "PDILIVE_DoPTZAction", {2, 0, 0, 0, 6, 7}},
        {2, "PDILIVE_DoPTZAction", {6, 0, 0, 0, 6, 7}},   {3, "PDILIVE_DoPTZAction", {4, 0, 0, 0, 6, 7}},
        {4, "PDILIVE_DoPTZAction", {8, 0, 0, 0, 6, 7}},   {24, "PDILIVE_DoPTZAction", {3, 0, 0, 0, 6, 7}},
        {25, "PDILIVE_DoPTZAction", {5, 0, 0, 0, 6, 7}},  {26, "PDILIVE_DoPTZAction", {9, 0, 0, 0, 6, 7}},
        {27, "PDILIVE_DoPTZAction", {7, 0, 0, 0, 6, 7}},  {30, "PDILIVE_DoPTZAction", {0, 0, 1, 0, 0, 0}},
        {5, "PDILIVE_DoPTZAction", {0, 0, 2, 0, 0, 0}},   {6, "PDILIVE_DoPTZAction", {0, 0, 3, 0, 0, 0}},
        {42, "PDILIVE_DoPTZAction", {0, 0, 4, 0, 0, 0}},  {43, "PDILIVE_DoPTZAction", {0, 0, 5, 0, 0, 0}},
        {44, "PDILIVE_DoPTZAction", {0, 0, 6, 0, 0, 0}},  {31, "PDILIVE_DoPTZAction", {0, 1, 0, 0, 0, 0}},
        {7, "PDILIVE_DoPTZAction", {0, 2, 0, 0, 0, 0}},   {8, "PDILIVE_DoPTZAction", {0, 3, 0, 0, 0, 0}},
        {32, "PDILIVE_DoPTZAction", {0, 0, 0, 1, 0, 0}},  {10, "PDILIVE_DoPTZAction", {0, 0, 0, 2, 0, 0}},
        {9, "PDILIVE_DoPTZAction", {0, 0, 0, 3, 0, 0}},   {11, "PDILIVE_DoPTZAction", {1, 8}},
        {12, "PDILIVE_SetPTZAction", {2, 8}},             {13, "PDILIVE_DoPTZAction", {3, 8, 1}},
        {14, "PDILIVE_DoPTZAction", {1, 8, 1}},           {15, "PDILIVE_DoPTZAction", {2, 8, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        reset();
        EXPECT_TRUE(session->DoPTZCommand(text(c.command, 9)));
        const QList<PDITestCall> calls = Calls(c.exportName);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].values.mid(1, 1), (QList<qint64>{4}));  // channel
        EXPECT_EQ(calls[0].values.mid(4), c.fields);
        setReturn(c.exportName, 0);
        EXPECT_FALSE(session->DoPTZCommand(text(c.command, 9)));
    }
    for (int unknown : {16, 23, 28, 29, 45, -1}) {
        reset();
        EXPECT_TRUE(session->DoPTZCommand(text(unknown))) << unknown;
        EXPECT_TRUE(Calls("PDILIVE_DoPTZAction").isEmpty());
        EXPECT_TRUE(Calls("PDILIVE_SetPTZAction").isEmpty());
    }
    EXPECT_FALSE(session->DoPTZCommand("<PTZ><Command>0</Command>"));
    EXPECT_FALSE(session->DoPTZCommand(""));
}

TEST_F(SessionTest, ManualTriggerGoesOutOnlyWhileConnected)
{
    CPDIManage *session = MakeSession(AddCamera());
    EXPECT_TRUE(session->DoManualTrigger(3, 1));
    EXPECT_EQ(Calls("PDILIVE_DoManualTrigger").size(), 1);
    setReturn("PDILIVE_IsConnected", 0);
    EXPECT_FALSE(session->DoManualTrigger(3, 1));
    EXPECT_EQ(Calls("PDILIVE_DoManualTrigger").size(), 1);
}

// Decoder-only operations reach the plug-in for decoder devices; every
// other device answers true without a call. The view layout goes to the
// live or the search side by target.
TEST_F(SessionTest, PassThroughCallsReachTheirFamily)
{
    TySpDeviceInfo decoder = AddCamera();
    decoder->SetDeviceType(CPDIManage::kDecoderDeviceType);
    CPDIManage *camera = MakeSession(AddCamera());
    CPDIManage *box = MakeSession(decoder);
    std::string path;
    int dummy = 0;
    // What the decoder commands hand over: a division list and channel records.
    std::vector<int> division{0, 1, 2, 3};
    std::vector<DECODER_CHANNEL_CONFIG> records(1);
    const struct {
        const char *exportName;
        std::function<bool(CPDIManage *)> call;
    } cases[] = {
        {"PDILIVE_SetChannelConfig", [&](CPDIManage *s) { return s->SetChannelConfig(1, &records, 2, 3, 4); }},
        {"PDILIVE_SetDivisionControl", [&](CPDIManage *s) { return s->SetDivisionControl(1, 2, 3, 4, 5, 6, &division); }},
        {"PDILIVE_GetPath", [&](CPDIManage *s) { return s->GetPath(&path, &dummy); }},
        {"PDILIVE_GetSatelliteState", [&](CPDIManage *s) { return s->GetSatelliteState(&dummy); }},
        {"PDILIVE_GetAlarmCount", [&](CPDIManage *s) { return s->GetAlarmCount(&dummy, &dummy); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        reset();
        setReturn(c.exportName, 0);
        EXPECT_TRUE(c.call(camera));
        EXPECT_TRUE(Calls(c.exportName).isEmpty());
        EXPECT_FALSE(c.call(box));
        EXPECT_EQ(Calls(c.exportName).size(), 1);
    }
    reset();
    camera->SetViewLayout(16, 0);
    camera->SetViewLayout(9, 1);
    camera->SetViewLayout(4, 2);
    EXPECT_EQ(Values(Calls("PDILIVE_SetViewLayout")), (QList<qint64>{1}));
    EXPECT_EQ(Values(Calls("PDISEARCH_SetViewLayout")), (QList<qint64>{9}));
}

TEST(LiveStreamTalk, BlockSizeByAudioType)
{
    const QPair<int, int> cases[] = {{4, 1300}, {5, 320}, {6, 320}, {7, 320}, {0, 640}, {3, 640}, {8, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CPDILiveStream::TalkBlockSize(c.first), c.second) << c.first;
}

// Talk on one stream stops it on the others first; the captured blocks are
// encoded and sent to the device; a capture that does not start leaves talk off.
TEST_F(SessionTest, TalkRunsOnOneStreamAtATime)
{
    FakeCapture::Log log;
    SetAudioCaptureFactory([&] { return std::make_unique<FakeCapture>(&log); });
    TySpDeviceInfo a = AddCamera(kModelTest, 0), b = AddCamera(kModelTest, 1);
    CPDIManage *session = MakeSession(a);
    TySpLiveStream sa, sb;
    ASSERT_TRUE(session->OpenStream(a->GetUuid(), 1, 0, &sa));
    ASSERT_TRUE(session->OpenStream(b->GetUuid(), 1, 0, &sb));
    auto *la = dynamic_cast<CPDILiveStream *>(sa.get());
    auto *lb = dynamic_cast<CPDILiveStream *>(sb.get());
    ASSERT_TRUE(la && lb);

    reset();
    ASSERT_TRUE(session->StartTwoWayAudio(a->GetUuid()));
    EXPECT_EQ(Values(Calls("PDILIVE_EnableAudioTwoWay")), (QList<qint64>{1}));
    EXPECT_EQ(log.calls, (QStringList{"Setup 8000 16 1 320", "Start"}));
    EXPECT_EQ(Values(Calls("PDIENCODER_OpenAudio")), (QList<qint64>{5, 8000, 16}));
    EXPECT_TRUE(la->IsTalkRunning());
    ASSERT_NE(log.receiver, nullptr);
    const QByteArray pcm(320, '\x10');
    log.receiver->OnAudioCaptured(reinterpret_cast<const unsigned char *>(pcm.constData()), 320, nullptr);
    EXPECT_EQ(Values(Calls("PDIENCODER_EncodeAudio")), (QList<qint64>{320}));
    EXPECT_EQ(Values(Calls("PDILIVE_SetMicData")), (QList<qint64>{4}));

    log.calls.clear();
    ASSERT_TRUE(session->StartTwoWayAudio(b->GetUuid()));
    EXPECT_FALSE(la->IsTalkRunning());
    EXPECT_TRUE(lb->IsTalkRunning());
    EXPECT_EQ(log.calls, (QStringList{"Stop", "Release", "Setup 8000 16 1 320", "Start"}));
    EXPECT_EQ(log.alive, 1);

    reset();
    session->StopTwoWayAudio(b->GetUuid());
    EXPECT_FALSE(lb->IsTalkRunning());
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(Values(Calls("PDILIVE_EnableAudioTwoWay")), (QList<qint64>{0}));

    log.startResult = false;
    EXPECT_FALSE(session->StartTwoWayAudio(a->GetUuid()));
    EXPECT_FALSE(la->IsTalkRunning());
    EXPECT_EQ(log.alive, 0);
    EXPECT_FALSE(session->StartTwoWayAudio("{unknown}"));

    int type = 0, parameter = 0, rate = 0;
    session->GetStreamInfo(a->GetUuid(), &type, &parameter, &rate);
    EXPECT_EQ(QList<int>({type, parameter, rate}), QList<int>({5, 16, 8000}));
    session->GetStreamInfo("{unknown}", &type, &parameter, &rate);
    EXPECT_EQ(QList<int>({type, parameter, rate}), QList<int>({-1, 0, 0}));
    SetAudioCaptureFactory(nullptr);
}

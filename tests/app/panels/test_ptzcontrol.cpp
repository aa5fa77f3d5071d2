// Mouse and lens PTZ of a live view: the direction table, the stop after a
// press, and the requests a press, move and release script sends through a
// real session to the test plug-in.
#include <panels/ptzcontrol.h>

#include "sessionfixture.h"

#include <session/pdimanageregistry.h>

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>

using namespace ORVALITEV2;

namespace {

// A session that keeps every request text before handling it as usual.
class RecordingSession : public CPDIManage
{
public:
    using CPDIManage::CPDIManage;
    bool DoPTZCommand(const QString &xml) override
    {
        texts << xml;
        return CPDIManage::DoPTZCommand(xml);
    }
    QStringList texts;
};

QString Element(const QString &text, const QString &name)
{
    QDomDocument doc;
    return doc.setContent(text) ? doc.documentElement().firstChildElement(name).text() : QString();
}

QString Speed(const QString &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return QString();
    const QDomElement e = doc.documentElement().firstChildElement("Speed");
    return e.isNull() ? QStringLiteral("none") : e.attribute("pan") + "," + e.attribute("tilt");
}

} // namespace

// An 800 x 600 view: 20 pixels of dead zone per axis, one speed step per
// eighth of the half size (50 and 37 pixels), 8 at the edge and beyond.
TEST(PtzDirection, OffsetsInAnEightHundredBySixHundredView)
{
    const QRectF view(0, 0, 800, 600);
    const struct {
        int dx, dy;
        bool send;
        int command, pan, tilt;
    } cases[] = {
        {19, 0, false, kPtzStop, 0, 0},      {0, -19, false, kPtzStop, 0, 0},
        {20, 0, true, kPtzRight, 1, 0},      {49, 0, true, kPtzRight, 1, 0},
        {50, 0, true, kPtzRight, 2, 0},      {150, 0, true, kPtzRight, 4, 0},
        {400, 0, true, kPtzRight, 8, 0},     {401, 0, true, kPtzRight, 8, 0},
        {-20, 0, true, kPtzLeft, 1, 0},      {-2000, 10, true, kPtzLeft, 8, 0},
        {-100, -100, true, kPtzUpLeft, 3, 3}, {-50, 50, true, kPtzDownLeft, 2, 2},
        {60, -40, true, kPtzUpRight, 2, 2},  {60, 40, true, kPtzDownRight, 2, 2},
        {0, -300, true, kPtzUp, 0, 8},       {5, 301, true, kPtzDown, 0, 8},
        {0, 36, true, kPtzDown, 0, 1},       {0, -37, true, kPtzUp, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        PtzMouseState state;
        EXPECT_EQ(computePtzDirection(state, view, c.dx, c.dy), c.send);
        EXPECT_EQ(state.pendingCommand, c.command);
        EXPECT_EQ(state.panSpeed, c.pan);
        EXPECT_EQ(state.tiltSpeed, c.tilt);
    }
}

// A view too small for a speed step runs at full speed outside the dead
// zone and never divides by its zero step.
TEST(PtzDirection, ATinyViewRunsAtFullSpeed)
{
    PtzMouseState state;
    EXPECT_TRUE(computePtzDirection(state, QRectF(0, 0, 10, 10), 25, -25));
    EXPECT_EQ(state.pendingCommand, kPtzUpRight);
    EXPECT_EQ(state.panSpeed, 8);
    EXPECT_EQ(state.tiltSpeed, 8);
}

// The release stops what the press started; after a stop it repeats that
// stop, which is then not sent again.
TEST(PtzDirection, TheReleaseStopsTheLastCommandsKind)
{
    const QList<QPair<int, int>> cases = {
        {kPtzZoomOut, kPtzZoomStop},   {kPtzZoomIn, kPtzZoomStop},     {kPtzFocusNear, kPtzFocusStop},
        {kPtzFocusFar, kPtzFocusStop}, {kPtzIrisClose, kPtzIrisStop},  {kPtzIrisOpen, kPtzIrisStop},
        {kPtzUpLeft, kPtzStop},        {kPtzSmartFocus, kPtzStop},     {kPtzAutoFocusOn, kPtzStop},
        {kPtzGoPreset, kPtzStop},      {kPtzStop, kPtzStop},           {kPtzZoomStop, kPtzZoomStop},
        {kPtzFocusStop, kPtzFocusStop}, {kPtzIrisStop, kPtzIrisStop},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ptzStopCommand(c.first), c.second) << c.first;
}

class PtzControlTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        camera = AddCamera(kModelTest, 3);
        camera->SetManualPtz(true);
        session = std::make_unique<RecordingSession>(0, camera->GetDeviceType(), camera->GetUuid(),
                                                     int(camera->GetPdiModelID()), hub.get(), true);
        reset();
    }
    void TearDown() override
    {
        session.reset();
        SessionTest::TearDown();
    }

    // The panel's steps, as its slots take them.
    void Move(int dx, int dy)
    {
        if (computePtzDirection(state, QRectF(0, 0, 800, 600), dx, dy))
            sendPtzAction(state, session.get(), state.target, state.pendingCommand, 0);
    }
    void Release()
    {
        state.pendingCommand = ptzStopCommand(state.lastSentCommand);
        sendPtzAction(state, session.get(), state.target, state.pendingCommand, 0);
    }
    // Direction, pan and tilt of each pan/tilt record the plug-in got.
    QList<QList<qint64>> PanTiltRecords() const
    {
        QList<QList<qint64>> out;
        for (const PDITestCall &c : Calls("PDILIVE_DoPTZAction"))
            out << QList<qint64>{c.values.value(1), c.values.value(4), c.values.value(8), c.values.value(9)};
        return out;
    }

    TySpDeviceInfo camera;
    std::unique_ptr<RecordingSession> session;
    PtzMouseState state;
};

// Press, drag, rest, resend, drag elsewhere, release twice: each change of
// direction or speed goes out once with a new request id and the URL of
// manual PTZ, the stop once, and the plug-in moves the camera accordingly.
TEST_F(PtzControlTest, APressMoveReleaseScriptSendsEachChangeOnce)
{
    state.target = camera;  // button down
    Move(150, 0);
    Move(160, 0);           // same band: nothing new
    sendPtzAction(state, session.get(), state.target, state.pendingCommand, 0);  // the 100 ms resend
    Move(-100, -100);
    Move(-101, -99);        // same band again
    Release();
    Release();              // a second stop is not sent

    const QString head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><PTZActionReq req_id=\"ID\">"
                         "<URL>/mptz/control.php</URL><StreamID>"
                         + camera->GetUuid() + "</StreamID>";
    const QStringList expected = {
        head + "<Command>4</Command><Param>0</Param><Channel>3</Channel><Speed pan=\"4\" tilt=\"1\" /></PTZActionReq>",
        head + "<Command>4</Command><Param>0</Param><Channel>3</Channel><Speed pan=\"4\" tilt=\"1\" /></PTZActionReq>",
        head + "<Command>24</Command><Param>0</Param><Channel>3</Channel><Speed pan=\"3\" tilt=\"3\" /></PTZActionReq>",
        head + "<Command>0</Command><Param>0</Param><Channel>3</Channel><Speed pan=\"3\" tilt=\"3\" /></PTZActionReq>",
    };
    static const QRegularExpression id("req_id=\"[^\"]*\"");
    QStringList texts;
    QSet<QString> ids;
    for (QString t : session->texts) {
        ids.insert(id.match(t).captured(0));
        texts << t.replace(id, "req_id=\"ID\"");
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(ids.size(), 4);
    // Channel, direction (8 right, 3 up-left, 1 stop), pan, tilt.
    EXPECT_EQ(PanTiltRecords(),
              (QList<QList<qint64>>{{3, 8, 4, 1}, {3, 8, 4, 1}, {3, 3, 3, 3}, {3, 1, 3, 3}}));
    // The stop also clears the speeds for the next press.
    EXPECT_EQ(state.panSpeed, 0);
    EXPECT_EQ(state.lastPanSpeed, 0);
    EXPECT_EQ(state.lastSentCommand, kPtzStop);
}

// Releasing a zoom press sends zoom stop (device code 31) once.
TEST_F(PtzControlTest, AZoomReleaseSendsZoomStopOnce)
{
    state.target = camera;
    ASSERT_TRUE(sendPtzAction(state, session.get(), camera, kPtzZoomIn, 0));
    Release();
    Release();
    ASSERT_EQ(session->texts.size(), 2);
    EXPECT_EQ(Element(session->texts[0], "Command"), "7");
    EXPECT_EQ(Element(session->texts[1], "Command"), "31");
    const QList<PDITestCall> calls = Calls("PDILIVE_DoPTZAction");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].values.mid(4), (QList<qint64>{0, 1, 0, 0, 0, 0}));  // zoom action 1: stop
}

// Nothing goes out for command 33, a device without identifier, no device
// or no session, and the last sent command stays, so the stop after an
// earlier move still goes out.
TEST_F(PtzControlTest, RefusedCommandsSendNothingAndKeepTheState)
{
    state.target = camera;
    Move(-300, 0);
    ASSERT_EQ(session->texts.size(), 1);
    TySpDeviceInfo anonymous(new DEVICE_INFO);
    EXPECT_FALSE(sendPtzAction(state, session.get(), camera, 33, 0));
    EXPECT_FALSE(sendPtzAction(state, session.get(), anonymous, kPtzZoomIn, 0));
    EXPECT_FALSE(sendPtzAction(state, session.get(), TySpDeviceInfo(), kPtzZoomIn, 0));
    EXPECT_FALSE(sendPtzAction(state, nullptr, camera, kPtzZoomIn, 0));
    EXPECT_EQ(session->texts.size(), 1);
    EXPECT_EQ(state.lastSentCommand, kPtzLeft);
    EXPECT_EQ(state.panSpeed, 7);
    Release();
    ASSERT_EQ(session->texts.size(), 2);
    EXPECT_EQ(Element(session->texts[1], "Command"), "0");
    EXPECT_EQ(Speed(session->texts[1]), "7,1");
}

// The live panel's step finds the device's registered session by its
// index; a device whose index names none sends nothing.
TEST_F(PtzControlTest, DoPtzActionSendsThroughTheRegisteredSession)
{
    CPDIManageRegistry registry;
    registry.SetConfig(hub.get());
    CPDIManage *registered = registry.Create(camera->GetDeviceType(), camera->GetUuid(),
                                             int(camera->GetPdiModelID()), true);
    ASSERT_TRUE(registered);
    reset();
    camera->SetManageID(registered->GetIndex() + 1);
    EXPECT_FALSE(DoPtzAction(state, &registry, camera, kPtzGoPreset, 5));
    EXPECT_TRUE(Calls("PDILIVE_DoPTZAction").isEmpty());

    camera->SetManageID(registered->GetIndex());
    EXPECT_TRUE(DoPtzAction(state, &registry, camera, kPtzGoPreset, 5));
    const QList<PDITestCall> calls = Calls("PDILIVE_DoPTZAction");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].values.value(1), 3);                      // channel
    EXPECT_EQ(calls[0].values.mid(4), (QList<qint64>{1, 4}));    // preset 5 is the device's 4
    EXPECT_TRUE(Log().contains("DoPtzAction"));
    registry.DisconnectAll();
}

// A fisheye drag scales the pointer's move into pan and tilt (y upwards)
// for its region; the stop clears it; a wheel turn is a zoom of its own.
TEST(FisheyeDrag, MoveStopAndZoomRecords)
{
    FisheyeDragState drag;
    drag.start();
    EXPECT_FALSE(drag.isActive());
    drag.move(2, 1, QPointF(10, -20));
    EXPECT_TRUE(drag.isActive());
    EXPECT_FLOAT_EQ(drag.control.pan, 0.3f);
    EXPECT_FLOAT_EQ(drag.control.tilt, 0.6f);
    EXPECT_EQ(drag.control.zoom, 0.0f);
    EXPECT_EQ(drag.control.region, 1);
    drag.stop();
    EXPECT_FALSE(drag.isActive());
    EXPECT_EQ(drag.control.pan, 0.0f);
    EXPECT_EQ(drag.control.tilt, 0.0f);

    const FISHEYE_PTZ_CONTROL zoom = FisheyeDragState::zoomControl(3, -2);
    EXPECT_EQ(zoom.pan, 0.0f);
    EXPECT_EQ(zoom.zoom, -2.0f);
    EXPECT_EQ(zoom.region, 3);
}

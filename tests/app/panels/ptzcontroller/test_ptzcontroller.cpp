// PTZ from a live view in the started main window: the surface's drag,
// lens and menu signals through the live panel to the device's registered
// session over the recording test plug-in, the preset and tour pickers
// answered through the modal seam, and the fisheye view's software PTZ on
// the panel's clock.
#include "panelhost.h"

#include <pditestcontrol.h>
#include <testsupport.h>

#include <dizezaruda/dizezarudawindow.h>
#include <panels/livepanel.h>
#include <panels/ptzdialogs.h>
#include <widgets/ivoracombobox.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDomDocument>
#include <QLibrary>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <mutex>

using ORVALITEV2::LivePanel;
using ORVALITEV2::PtzController;
using ORVALITEV2::PanelMenuEntry;

namespace {

constexpr quint64 kRightLive = 0x1, kRightPtz = 0x2;

// The request texts the panel reports sending, from the debug stream.
std::mutex g_linesMutex;
QStringList g_requests;
void captureRequests(QtMsgType, const QMessageLogContext &, const QString &message)
{
    static const QString prefix = QStringLiteral("PTZActionReq sent ");
    if (message.startsWith(prefix)) {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_requests << message.mid(prefix.size());
    }
}

QString element(const QString &text, const QString &name)
{
    QDomDocument doc;
    return doc.setContent(text) ? doc.documentElement().firstChildElement(name).text() : QString();
}

// "command/param" of each request.
QStringList commandsOf(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << element(t, "Command") + "/" + element(t, "Param");
    return out;
}

float wordAsFloat(qint64 word)
{
    const auto bits = std::int32_t(word);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

class PtzControllerTest : public panelhost::PanelHost
{
protected:
    void SetUp() override
    {
        PanelHost::SetUp();
        if (HasFatalFailure())
            return;
        m_plugin.setFileName(orvtest::binDir() + "/pditest.pdi");
        ASSERT_TRUE(m_plugin.load()) << qPrintable(m_plugin.errorString());
        m_reset = reinterpret_cast<PFN_PDITEST_Reset>(m_plugin.resolve("PDITEST_Reset"));
        m_getCalls = reinterpret_cast<PFN_PDITEST_GetCalls>(m_plugin.resolve("PDITEST_GetCalls"));
        ASSERT_TRUE(m_reset && m_getCalls);

        ASSERT_TRUE(login(kRightLive | kRightPtz));
        panel = addPanel<LivePanel>(0, TabWidget::KindLiveRequest);
        ASSERT_TRUE(panel);
        surface = panel->GetDisplay();
        ASSERT_TRUE(surface && surface->GetSurface());
        camera = addTestPluginCamera(QStringLiteral("Dome"));
        ASSERT_TRUE(camera);
        camera->SetManualPtz(true);
        camera->SetDeviceChannel(3);
        int view = 0;
        ASSERT_TRUE(panel->connectChannel(view, camera, true));
        surface->SetSelect(0);
        m_reset();
        {
            std::lock_guard<std::mutex> lock(g_linesMutex);
            g_requests.clear();
        }
        m_previousHandler = qInstallMessageHandler(&captureRequests);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        PanelHost::TearDown();
        if (m_reset)
            m_reset();
        m_plugin.unload();
    }

    QList<PDITestCall> calls(const QString &name) const
    {
        QList<PDITestCall> all;
        m_getCalls(&all);
        QList<PDITestCall> out;
        for (const PDITestCall &c : all) {
            if (c.name == name)
                out << c;
        }
        return out;
    }
    // Channel, direction, pan and tilt of each pan/tilt record.
    QList<QList<qint64>> panTiltRecords() const
    {
        QList<QList<qint64>> out;
        for (const PDITestCall &c : calls("PDILIVE_DoPTZAction"))
            out << QList<qint64>{c.values.value(1), c.values.value(4), c.values.value(8), c.values.value(9)};
        return out;
    }
    // Pan, tilt, zoom and region of each software PTZ record.
    QList<QList<float>> fisheyeRecords() const
    {
        QList<QList<float>> out;
        for (const PDITestCall &c : calls("PDIDECODER_SetFisheyeControl")) {
            const QList<qint64> w = c.values.mid(1);  // after the pointer
            if (w.size() < 6)
                out << QList<float>{};
            else
                out << QList<float>{wordAsFloat(w[0]), wordAsFloat(w[1]), wordAsFloat(w[2]), float(w[4])};
        }
        return out;
    }
    static QStringList requests()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        return g_requests;
    }
    static void clearRequests()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_requests.clear();
    }

    QDizezarUdaWindow *window() const { return surface->GetSurface(); }
    // A drag report of the surface in an 800 x 600 view; the speeds it draws with.
    QPair<int, int> move(int dx, int dy)
    {
        int pan = -1, tilt = -1;
        emit window()->signalPtzMouseMove(QRectF(0, 0, 800, 600), QPoint(dx, dy), pan, tilt);
        return {pan, tilt};
    }
    void popPtzMenu()
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(40, 40), QPointF(120, 140), Qt::RightButton,
                          Qt::NoButton, Qt::NoModifier);
        emit window()->signalPtzContextMenu(&event);
    }

    LivePanel *panel = nullptr;
    CDizezarUda *surface = nullptr;
    TySpDeviceInfo camera;

private:
    QLibrary m_plugin;
    PFN_PDITEST_Reset m_reset = nullptr;
    PFN_PDITEST_GetCalls m_getCalls = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
    orvtest::ProgramDebugLog m_debugLines;
};

} // namespace

// Press, drag, rest, the one resend 100 ms after the press, a drag
// elsewhere and two releases: each change goes out once with its device
// code, the speeds (0 written as 1), the manual-PTZ URL and a new request
// id, and the plug-in moves the camera to match.
TEST_F(PtzControllerTest, ADragSendsEachChangeOnceAndTheStopOnce)
{
    emit window()->signalPtzMouseLButtonDown(0);
    EXPECT_EQ(move(150, 0), qMakePair(4, 0));
    EXPECT_EQ(move(160, 0), qMakePair(4, 0));  // the same band: nothing new
    clock().advance(PtzController::kPtzResendMs);
    clock().advance(10 * PtzController::kPtzResendMs);  // only once
    EXPECT_EQ(move(-100, -100), qMakePair(3, 3));
    EXPECT_EQ(move(-101, -99), qMakePair(3, 3));
    emit window()->signalPtzMouseLButtonUp();
    emit window()->signalPtzMouseLButtonUp();  // the stop is not repeated

    const QString head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><PTZActionReq req_id=\"ID\">"
                         "<URL>/mptz/control.php</URL><StreamID>"
                         + camera->GetUuid() + "</StreamID>";
    const QString tail = "<Param>0</Param><Channel>3</Channel>";
    const QStringList expected = {
        head + "<Command>4</Command>" + tail + "<Speed pan=\"4\" tilt=\"1\" /></PTZActionReq>",
        head + "<Command>4</Command>" + tail + "<Speed pan=\"4\" tilt=\"1\" /></PTZActionReq>",
        head + "<Command>24</Command>" + tail + "<Speed pan=\"3\" tilt=\"3\" /></PTZActionReq>",
        head + "<Command>0</Command>" + tail + "<Speed pan=\"3\" tilt=\"3\" /></PTZActionReq>",
    };
    static const QRegularExpression id("req_id=\"\\{[0-9a-f-]{36}\\}\"");
    QStringList texts;
    QSet<QString> ids;
    for (QString t : requests()) {
        ids.insert(id.match(t).captured(0));
        texts << t.replace(id, "req_id=\"ID\"");
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_FALSE(ids.contains(QString()));
    // Channel, direction (8 right, 3 up-left, 1 stop), pan, tilt.
    EXPECT_EQ(panTiltRecords(), (QList<QList<qint64>>{{3, 8, 4, 1}, {3, 8, 4, 1}, {3, 3, 3, 3}, {3, 1, 3, 3}}));

    // The next press starts from rest: a small drag is speed 1 again.
    clearRequests();
    emit window()->signalPtzMouseLButtonDown(0);
    EXPECT_EQ(move(0, 40), qMakePair(0, 2));
    emit window()->signalPtzMouseLButtonUp();
    EXPECT_EQ(commandsOf(requests()), (QStringList{"2/0", "0/0"}));
}

// Each lens button sends its code and the release the stop of its kind,
// once; auto focus follows the view's state as the surface flipped it.
TEST_F(PtzControllerTest, LensButtonsAndTheStopTheirReleaseSends)
{
    using Slot = void (QDizezarUdaWindow::*)(int);
    const struct {
        const char *name;
        Slot press;
        bool autoFocusOn;
        QStringList commands;
    } cases[] = {
        {"zoom in", &QDizezarUdaWindow::signalPtzZoomIn, false, {"7/0", "31/0"}},
        {"zoom out", &QDizezarUdaWindow::signalPtzZoomOut, false, {"8/0", "31/0"}},
        {"focus near", &QDizezarUdaWindow::signalPtzFocusNear, false, {"5/0", "30/0"}},
        {"focus far", &QDizezarUdaWindow::signalPtzFocusFar, false, {"6/0", "30/0"}},
        {"iris close", &QDizezarUdaWindow::signalPtzIrisClose, false, {"10/0", "32/0"}},
        {"iris open", &QDizezarUdaWindow::signalPtzIrisOpen, false, {"9/0", "32/0"}},
        {"smart focus", &QDizezarUdaWindow::signalSmartFocus, false, {"42/0", "0/0"}},
        {"auto focus on", &QDizezarUdaWindow::signalAutoFocus, true, {"43/0", "0/0"}},
        {"auto focus off", &QDizezarUdaWindow::signalAutoFocus, false, {"44/0", "0/0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearRequests();
        surface->SetEnableAutoFocus(0, c.autoFocusOn);
        emit(window()->*c.press)(0);
        emit window()->signalPtzMouseLButtonUp();
        emit window()->signalPtzMouseLButtonUp();
        EXPECT_EQ(commandsOf(requests()), c.commands);
    }
}

// A command outside the table and a device without identifier send
// nothing and leave the last sent command, so the stop after the earlier
// move still goes out.
TEST_F(PtzControllerTest, RefusedCommandsSendNothingAndKeepTheStopDue)
{
    emit window()->signalPtzMouseLButtonDown(0);
    move(-300, 0);
    ASSERT_EQ(requests().size(), 1);
    panel->DoPtzAction(camera, 33, 0);
    TySpDeviceInfo anonymous(new DEVICE_INFO);
    anonymous->SetManageID(camera->GetManageID());
    ASSERT_TRUE(anonymous->GetUuid().isEmpty());
    panel->DoPtzAction(anonymous, ORVALITEV2::kPtzZoomIn, 0);
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(calls("PDILIVE_DoPTZAction").size(), 1);
    emit window()->signalPtzMouseLButtonUp();
    EXPECT_EQ(commandsOf(requests()), (QStringList{"3/0", "0/0"}));
    EXPECT_EQ(panTiltRecords().value(1), (QList<qint64>{3, 1, 7, 1}));
}

// The numbered entries send their number; "..." and "Save Preset" run
// their picker with the stays-on-top flag and without delete-on-close:
// "1" when confirmed untouched, "256" when the last is chosen, nothing on
// Cancel.
TEST_F(PtzControllerTest, PresetAndTourEntriesAndTheirPickers)
{
    enum Answer { None, Untouched, Last, Cancel };
    enum Entry { GoPreset, GoTour, SavePreset };
    const struct {
        const char *name;
        Entry entry;
        int index;  // of the entry; 10 is "..."
        Answer answer;
        const char *dialogClass;
        QStringList commands;
    } cases[] = {
        {"preset 1", GoPreset, 0, None, nullptr, {"11/1"}},
        {"preset 10", GoPreset, 9, None, nullptr, {"11/10"}},
        {"preset ..., untouched", GoPreset, 10, Untouched, "UI::QGoPresetDialog", {"11/1"}},
        {"preset ..., the last", GoPreset, 10, Last, "UI::QGoPresetDialog", {"11/256"}},
        {"preset ..., cancelled", GoPreset, 10, Cancel, "UI::QGoPresetDialog", {}},
        {"tour 3", GoTour, 2, None, nullptr, {"14/3"}},
        {"tour ..., the last", GoTour, 10, Last, "UI::QGoTourDialog", {"14/256"}},
        {"tour ..., cancelled", GoTour, 10, Cancel, "UI::QGoTourDialog", {}},
        {"save, untouched", SavePreset, 0, Untouched, "UI::QSavePresetDialog", {"12/1"}},
        {"save, the last", SavePreset, 0, Last, "UI::QSavePresetDialog", {"12/256"}},
        {"save, cancelled", SavePreset, 0, Cancel, "UI::QSavePresetDialog", {}},
    };
    QAction *save = nullptr;
    popPtzMenu();
    ASSERT_FALSE(menus.isEmpty());
    if (const PanelMenuEntry *e = ORVALITEV2::findMenuEntry(menus.last(), "Save Preset"))
        save = e->action;
    ASSERT_TRUE(save);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearRequests();
        modals.clear();
        bool stayOnTop = false, deleteOnClose = true;
        QString shown;
        modalAnswer = [&](QDialog *dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            stayOnTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            deleteOnClose = dialog->testAttribute(Qt::WA_DeleteOnClose);
            auto *picker = qobject_cast<UI::QSavePresetDialog *>(dialog);
            if (!picker || c.answer == Cancel) {
                if (picker)
                    picker->slotClickedBtnCancel();
                return int(QDialog::Rejected);
            }
            if (c.answer == Last)
                picker->numberBox()->setCurrentIndex(UI::QSavePresetDialog::kNumberCount - 1);
            picker->slotClickedBtnOk();
            return dialog->result();
        };
        QAction *action = c.entry == SavePreset ? save
                          : c.entry == GoPreset  ? panel->ptz()->goPresetAction(c.index)
                                                 : panel->ptz()->goTourAction(c.index);
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_EQ(commandsOf(requests()), c.commands);
        if (!c.dialogClass) {
            EXPECT_TRUE(modals.isEmpty());
            continue;
        }
        // The picker is gone once it answered.
        EXPECT_EQ(modals.size(), 1);
        EXPECT_EQ(shown, QString::fromLatin1(c.dialogClass));
        EXPECT_TRUE(stayOnTop);
        EXPECT_FALSE(deleteOnClose);
    }
    // The device goes to stored preset number - 1.
    const QList<PDITestCall> sent = calls("PDILIVE_DoPTZAction");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().values.mid(4), (QList<qint64>{1, 0}));
}

// PTZ mode goes on and off on the surface; the PTZ menu offers the preset
// and tour entries and its last entry leaves the mode.
TEST_F(PtzControllerTest, PtzModeAndItsMenu)
{
    panel->ptz()->slotActPTZControl();
    EXPECT_TRUE(surface->IsEnablePTZ(0));
    popPtzMenu();
    ASSERT_EQ(menus.size(), 1);
    const QList<PanelMenuEntry> &entries = menus.last();
    QStringList top;
    for (const PanelMenuEntry &e : entries)
        top << (e.separator ? QStringLiteral("-") : e.text);
    EXPECT_EQ(top, (QStringList{"Save Preset", "Go Preset", "Go Tour", "-", "Close PTZ Control"}));
    ASSERT_EQ(entries.size(), 5);
    for (int sub : {1, 2}) {
        const QString kind = sub == 1 ? "Preset" : "Tour";
        QStringList texts;
        for (const PanelMenuEntry &e : entries[sub].children)
            texts << e.text;
        QStringList expected;
        for (int n = 1; n <= 10; ++n)
            expected << QStringLiteral("%1 %2").arg(n).arg(kind);
        expected << "...";
        EXPECT_EQ(texts, expected) << qPrintable(kind);
    }
    EXPECT_EQ(panel->ptz()->ptzMenu()->minimumWidth(), 185);

    // A second opening lists the entries once.
    popPtzMenu();
    EXPECT_EQ(menus.last().size(), 5);
    EXPECT_EQ(menus.last()[1].children.size(), 11);

    menuChoice = QStringLiteral("Close PTZ Control");
    popPtzMenu();
    EXPECT_FALSE(surface->IsEnablePTZ(0));
    EXPECT_TRUE(requests().isEmpty());
}

// Without a user, without the PTZ right, or for a camera without PTZ, no
// slot sends anything or enters PTZ mode, and the PTZ menu stays shut;
// a locked screen or a free view shuts the menu as well.
TEST_F(PtzControllerTest, NothingMovesWithoutUserRightOrPtzCamera)
{
    const TySpDeviceInfo fixed = addTestPluginCamera(QStringLiteral("Fixed"));
    ASSERT_TRUE(fixed && !fixed->IsPtzEnable());
    int second = 1;
    ASSERT_TRUE(panel->connectChannel(second, fixed, true));
    enum Who { LoggedOut, LiveOnly, FixedCamera, Locked, FreeView };
    const struct {
        const char *name;
        Who who;
        bool menu;
    } cases[] = {
        // Logging out empties the views: it comes last.
        {"camera without PTZ", FixedCamera, true},
        {"no PTZ right", LiveOnly, false},
        {"screen locked", Locked, false},
        {"free view", FreeView, false},
        {"logged out", LoggedOut, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(login(c.who == LiveOnly ? kRightLive : kRightLive | kRightPtz));
        if (c.who == LoggedOut)
            logout();
        hub()->setScreenLocked(c.who == Locked);
        const int view = c.who == FixedCamera ? 1 : c.who == FreeView ? 5 : 0;
        surface->SetSelect(view);
        surface->SetEnablePTZ(view, false);
        menus.clear();
        clearRequests();
        modalAnswer = [](QDialog *) { return int(QDialog::Accepted); };

        if (c.who != Locked) {
            panel->ptz()->slotActPTZControl();
            EXPECT_FALSE(surface->IsEnablePTZ(view));
            emit window()->signalPtzMouseLButtonDown(view);
            move(200, 200);
            clock().advance(PtzController::kPtzResendMs);
            emit window()->signalPtzMouseLButtonUp();
            emit window()->signalPtzZoomIn(view);
            emit window()->signalPtzMouseLButtonUp();
            emit window()->signalAutoFocus(view);
            panel->ptz()->goPresetAction(2)->trigger();
            panel->ptz()->goTourAction(10)->trigger();
            EXPECT_TRUE(requests().isEmpty());
            EXPECT_TRUE(modals.isEmpty());
        }
        popPtzMenu();
        EXPECT_EQ(!menus.isEmpty(), c.menu);
        hub()->setScreenLocked(false);
    }
    EXPECT_TRUE(calls("PDILIVE_DoPTZAction").isEmpty());
}

// A fisheye drag sends its record on the 30 ms control timer, the same
// deltas while the pointer rests, nothing after the stop; a wheel turn
// sends one zoom record at once; a view released mid-drag ends the resends.
TEST_F(PtzControllerTest, FisheyeDragAndZoomOnTheControlTimer)
{
    emit window()->signalFisheyePtzStart();
    clock().advance(3 * PtzController::kFisheyeControlMs);
    EXPECT_TRUE(fisheyeRecords().isEmpty()) << "nothing targeted before the first move";

    emit window()->signalFisheyePtzMouseMove(0, 2, QPointF(10, -20));
    EXPECT_TRUE(fisheyeRecords().isEmpty()) << "the move waits for the timer";
    clock().advance(PtzController::kFisheyeControlMs);
    const QList<float> dragged{0.3f, 0.6f, 0.0f, 2.0f};
    ASSERT_EQ(fisheyeRecords().size(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(fisheyeRecords()[0][i], dragged[i]) << i;
    clock().advance(3 * PtzController::kFisheyeControlMs);
    EXPECT_EQ(fisheyeRecords().size(), 4);
    EXPECT_EQ(fisheyeRecords().last(), fisheyeRecords().first());

    emit window()->signalFisheyePtzStop();
    clock().advance(5 * PtzController::kFisheyeControlMs);
    EXPECT_EQ(fisheyeRecords().size(), 4);

    emit window()->signalFisheyePtzZoom(0, 1, -1);
    ASSERT_EQ(fisheyeRecords().size(), 5);
    EXPECT_EQ(fisheyeRecords().last(), (QList<float>{0.0f, 0.0f, -1.0f, 1.0f}));
    clock().advance(5 * PtzController::kFisheyeControlMs);
    EXPECT_EQ(fisheyeRecords().size(), 5);

    // A drag on a free view targets nothing.
    emit window()->signalFisheyePtzStart();
    emit window()->signalFisheyePtzMouseMove(7, 0, QPointF(5, 5));
    emit window()->signalFisheyePtzZoom(7, 0, 1);
    clock().advance(3 * PtzController::kFisheyeControlMs);
    EXPECT_EQ(fisheyeRecords().size(), 5);

    // The view goes while the drag runs: the resends end.
    emit window()->signalFisheyePtzMouseMove(0, 0, QPointF(-50, 0));
    clock().advance(PtzController::kFisheyeControlMs);
    ASSERT_EQ(fisheyeRecords().size(), 6);
    EXPECT_FLOAT_EQ(fisheyeRecords().last()[0], -1.5f);
    panel->disconnectView(0);
    clock().advance(PtzController::kFisheyeControlMs);
    int view = 0;
    ASSERT_TRUE(panel->connectChannel(view, camera, true));
    clock().advance(5 * PtzController::kFisheyeControlMs);
    EXPECT_EQ(fisheyeRecords().size(), 6);
    EXPECT_TRUE(requests().isEmpty()) << "software PTZ sends no camera command";
}

// A user who leaves in the middle of a drag steers no further, but the
// release still stops the camera.
TEST_F(PtzControllerTest, LeavingMidDragStillStopsTheCamera)
{
    emit window()->signalPtzMouseLButtonDown(0);
    move(0, -300);
    logout();
    move(300, 0);
    clock().advance(PtzController::kPtzResendMs);
    emit window()->signalPtzMouseLButtonUp();
    EXPECT_EQ(commandsOf(requests()), (QStringList{"1/0", "0/0"}));
    EXPECT_EQ(panTiltRecords().value(1).value(1), 1);  // direction stop
}

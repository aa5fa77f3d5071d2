// The quick view popup: its title, the countdowns to signalClosed and to
// hiding on the panels' manual clock, a click that keeps it open, the keys
// it swallows, the close button, and the inert dialog without a skin.
#include "../widgets/realskin.h"

#include <panels/quickviewdlg.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/quickviewpanel.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralabel.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

class LoneContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Dialogs take the address of the container here, so they must be gone before the fixture is
// destroyed. Dialogs local to a test body meet this by themselves; one on the heap has to be
// waited for.
class QuickView : public RealSkinTest
{
protected:
    void SetUp() override
    {
        // The base goes first so that its preparation is done before the skin is fetched for the
        // container. The container needs its skin before a dialog is built on it, because without
        // one the dialog has no title label, buttons or panel.
        RealSkinTest::SetUp();
        container.setSkin(realskin::skin());
        device = TySpDeviceInfo::create();
        device->SetDeviceName(QStringLiteral("Lobby"));
        device->SetAddress(QStringLiteral("127.0.0.5"));
    }
    LoneContainer container;
    TySpDeviceInfo device;
};

TEST_F(QuickView, ItShowsTheDevicesNameAndAddress)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    // The dialog lives on the stack, so a close must not delete it. The same line guards the other
    // stack dialogs here.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_NE(dialog.titleLabel(), nullptr);
    // Until it is shown the dialog carries a general title; showing replaces it with the device's
    // name and address joined by " - ".
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Quick View"));
    dialog.show();
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Lobby - 127.0.0.5"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Lobby - 127.0.0.5"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dialog.isSaveDialogOpen());
}

TEST_F(QuickView, TenSecondsEndAtTheEleventhTick)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
    // A limit of n seconds gives n quiet ticks, and the signal comes on the tick after them: 10
    // signals on the eleventh, 3 on the fourth.
    dialog.showWithTimeout(10);
    EXPECT_TRUE(dialog.isCloseTimerActive());
    for (int tick = 1; tick <= 10; ++tick) {
        // Calling the slot by hand stands in for the timer. Nothing in the loop processes events,
        // so a real timeout cannot slip in an extra tick.
        dialog.sltTimeoutClose();
        ASSERT_EQ(closed.size(), 0) << tick;
    }
    dialog.sltTimeoutClose();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(dialog.isCloseTimerActive());
    // Counting down only emits: the creator decides, the dialog stays.
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(QuickView, TheCloseButtonClosesAndTellsTheCreator)
{
    // On the heap because this dialog deletes itself on close, which a stack object could not
    // survive. The QPointer turns null at that moment, which is how the deletion is seen below.
    QPointer<QuickViewDlg> dialog =
        new QuickViewDlg(device, &container, false, QDateTime::currentDateTime(), nullptr);
    QSignalSpy closed(dialog.data(), &QuickViewDlg::signalClosed);
    dialog->showWithTimeout(5);
    ASSERT_NE(dialog->closeButton(), nullptr);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    // The device is let go during the click itself, while the dialog still exists. The deletion is
    // deferred to the event loop, so reading the dialog here is still valid.
    EXPECT_EQ(dialog->getDeviceInfo(), nullptr);
    // Delete on close is the dialog's own default.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

// The countdowns tick on the panels' manual clock.
class QuickViewCountdown : public QuickView
{
protected:
    void SetUp() override
    {
        // The seams are put in place after the base setup and before a test body builds its
        // dialog, so the dialog's timers run on the manual clock. The fixture keeps a share of
        // that clock so that tick() can advance it.
        QuickView::SetUp();
        ORVALITEV2::PanelSeams seams;
        seams.clock = clock;
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
    }
    void TearDown() override { scope.reset(); }
    void tick() { clock->advance(QuickViewDlg::kTickMs); }
    // Delivers the event straight to the widget, so the reason can be chosen and no window system
    // is involved. It does not move the real keyboard focus: hasFocus() stays as it was, which the
    // hide countdown test relies on.
    static void focusIn(QWidget *w, Qt::FocusReason reason)
    {
        QFocusEvent event(QEvent::FocusIn, reason);
        QApplication::sendEvent(w, &event);
    }
    // Shown with no widget of it holding the keyboard focus.
    static void settleWithoutFocus(QuickViewDlg &dialog)
    {
        // Events are processed before the focus is cleared, since a newly shown window may receive
        // focus only then and would take it back after an earlier clear.
        dialog.show();
        QApplication::processEvents();
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    }

    std::shared_ptr<ORVALITEV2::ManualPanelClock> clock = std::make_shared<ORVALITEV2::ManualPanelClock>();
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
};

TEST_F(QuickViewCountdown, TheCloseCountdownEndsAtTheEleventhTickUnlessAClickKeptIt)
{
    // Being kept takes both the setting and a focus-in by mouse or window activation. Focus by
    // Tab, or a click without the setting, leaves the countdown running to tick 11.
    struct Case {
        const char *name;
        bool keepOpenOnFocus;
        bool focused;
        Qt::FocusReason reason;
        int closesAtTick; // 0: never
    } cases[] = {
        {"untouched", false, false, Qt::MouseFocusReason, 11},
        {"untouched, keep open on focus", true, false, Qt::MouseFocusReason, 11},
        {"clicked without keep open on focus", false, true, Qt::MouseFocusReason, 11},
        {"clicked with keep open on focus", true, true, Qt::MouseFocusReason, 0},
        {"activated with keep open on focus", true, true, Qt::ActiveWindowFocusReason, 0},
        {"tabbed into with keep open on focus", true, true, Qt::TabFocusReason, 11},
    };
    for (const Case &c : cases) {
        QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.setKeepOpenOnFocus(c.keepOpenOnFocus);
        QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
        dialog.showWithTimeout(10);
        // The focus-in comes after the countdown has started, so the kept cases show a running
        // countdown being stopped, not one that never began.
        if (c.focused)
            focusIn(&dialog, c.reason);
        int closedAt = 0;
        // Twenty ticks go well beyond the eleventh, so closedAt still being 0 afterwards means
        // that no signal came. The loop ends at the first signal to record its exact tick.
        for (int t = 1; t <= 20 && closedAt == 0; ++t) {
            tick();
            if (!closed.isEmpty())
                closedAt = t;
        }
        EXPECT_EQ(closedAt, c.closesAtTick) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        if (c.closesAtTick == 0) {
            // Kept for good: showing it again starts no countdown.
            EXPECT_TRUE(dialog.isKept()) << c.name;
            dialog.showWithTimeout(5);
            EXPECT_FALSE(dialog.isCloseTimerActive()) << c.name;
        }
    }
}

TEST_F(QuickViewCountdown, ASecondShowOnlyResetsTheRemainingTime)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
    dialog.showWithTimeout(10);
    for (int t = 0; t < 6; ++t)
        tick();
    // After six of the first ten seconds the new limit replaces the rest instead of adding to it:
    // 3000 ms are left, three ticks stay quiet and the fourth signals. That is tick ten overall,
    // before the first limit would have ended.
    dialog.showWithTimeout(3);
    EXPECT_EQ(dialog.closeCountdown(), 3000);
    for (int t = 0; t < 3; ++t)
        tick();
    EXPECT_TRUE(closed.isEmpty());
    tick();
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(QuickViewCountdown, TheHideCountdownHidesAndLetsTheDeviceGoOnlyWithoutFocus)
{
    struct Case {
        const char *name;
        bool focusedAtTheEnd;
        bool focusInWhileCounting;
        bool hidden;
    } cases[] = {
        {"without focus", false, false, true},
        {"with focus at the end", true, false, false},
        {"a focus-in while counting", false, true, false},
    };
    for (const Case &c : cases) {
        QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        // Lets the dialog itself take the keyboard focus, which the second case needs for
        // setFocus() to work.
        dialog.setFocusPolicy(Qt::StrongFocus);
        QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
        settleWithoutFocus(dialog);
        // This case depends on hasFocus(), so it needs real focus, which arrives asynchronously
        // and has to be waited for. A sent event would not do.
        if (c.focusedAtTheEnd) {
            dialog.activateWindow();
            dialog.setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY_WITH_TIMEOUT(dialog.hasFocus(), 5000);
        }
        // This limit is in milliseconds, unlike the seconds of showWithTimeout: 10000 here means
        // ten quiet ticks and a decision on the eleventh.
        dialog.showWithHideTimeout(10000);
        EXPECT_TRUE(dialog.isHideTimerActive()) << c.name;
        // A focus-in cancels the countdown at once and clears the remaining time, so the later
        // ticks find nothing to count. Focus held from before the start lets it run out, but then
        // prevents the hiding.
        if (c.focusInWhileCounting) {
            focusIn(&dialog, Qt::OtherFocusReason);
            EXPECT_FALSE(dialog.isHideTimerActive()) << c.name;
            EXPECT_EQ(dialog.hideCountdown(), 0) << c.name;
        }
        for (int t = 0; t < 10; ++t)
            tick();
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        tick();
        EXPECT_FALSE(dialog.isHideTimerActive()) << c.name;
        EXPECT_EQ(dialog.isHidden(), c.hidden) << c.name;
        EXPECT_EQ(dialog.getDeviceInfo() == nullptr, c.hidden) << c.name;
        // Hiding is not closing.
        EXPECT_TRUE(closed.isEmpty()) << c.name;
    }
}

TEST_F(QuickView, EscapeReturnAndEnterDoNotCloseIt)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
    // A plain QDialog rejects on Escape and presses its default button on Return or Enter.
    // Watching finished as well as signalClosed catches an ending by either route.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dialog, key);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(QuickView, ItHoldsTheVideoAndTheStreamSwitch)
{
    QuickViewDlg dialog(device, &container, false, QDateTime(QDate(2026, 12, 17), QTime(9, 0)), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_NE(dialog.panel(), nullptr);
    ASSERT_NE(dialog.streamSwitch(), nullptr);
    EXPECT_EQ(dialog.streamSwitch()->currentIndex(), 1);
    // Focus given to the video lands on the dialog, so the dialog sees the focus-in that its
    // countdowns react to.
    EXPECT_EQ(dialog.panel()->focusProxy(), &dialog);
    EXPECT_EQ(dialog.panel()->GetDisplay()->GetViewLayout(), 10000);
    // Over a device no hub knows, the switch reaches no device and fails nothing.
    dialog.streamSwitch()->setCurrentIndex(0);
    EXPECT_EQ(dialog.streamSwitch()->currentIndex(), 0);
}

// Uses no fixture, so the container never gets a skin. The dialog can still be built and
// destroyed, but its parts are null and callers have to check for that.
TEST(QuickViewWithoutSkin, StaysEmpty)
{
    LoneContainer bare;
    QuickViewDlg dialog(TySpDeviceInfo::create(), &bare, true, QDateTime(), nullptr);
    EXPECT_EQ(dialog.titleLabel(), nullptr);
    EXPECT_EQ(dialog.closeButton(), nullptr);
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_EQ(dialog.streamSwitch(), nullptr);
}

} // namespace

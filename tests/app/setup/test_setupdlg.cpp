// The setup window over the shell's setup session: its tabs, the change word
// that "Save" and "Close" leave in the working copy, its keys, its window
// modes and what it leaves in the setup context.
#include "maskedskin.h"
#include "setuppages.h"

#include "../shell/setupfixture.h"

#include <config/globalconfig.h>
#include <setup/backup/qbackupdlg.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/events/qeventdlg.h>
#include <setup/framework/qsetuptab.h>
#include <setup/framework/setupcontext.h>
#include <setup/ovsetupdlg.h>
#include <setup/users/quserdlg.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/titlebar.h>

#include <QAbstractButton>
#include <QCursor>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// The window with a message box that a case may refuse to make.
class TestWindow : public OvSetupDlg
{
public:
    using OvSetupDlg::OvSetupDlg;
    bool refuseBoxes = false;

protected:
    // The window gets its boxes through this virtual, so returning null plays the case where no
    // question can be put. Otherwise the base builds the real box, and the watcher in answering()
    // finds it.
    QColorMessageBox *makeMessageBox(int kind, const QString &text, int buttonSet) override
    {
        return refuseBoxes ? nullptr : OvSetupDlg::makeMessageBox(kind, text, buttonSet);
    }
};

// A box seen: its message and its button texts.
struct SeenBox {
    QString message;
    QStringList buttons;
};

// A setup window writes pointers to itself and its working copy into the process-wide
// SetupContext. The fixture saves that record after the session is set up and puts it back before
// the session goes down, so nothing a test leaves there reaches the next one.
class SetupWindowTest : public SetupSession
{
protected:
    void SetUp() override
    {
        SetupSession::SetUp();
        m_saved = *SetupContext::instance();
    }
    void TearDown() override
    {
        *SetupContext::instance() = m_saved;
        SetupSession::TearDown();
    }
    // Runs act while answering every box with the button named answer.
    QList<SeenBox> answering(const QString &answer, const std::function<void()> &act)
    {
        QList<SeenBox> seen;
        // A modal box blocks act in its own event loop, so the reply has to come from this
        // callback. It only posts the click or the close with a zero timer, which lets the
        // callback return before the box goes away.
        ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QColorMessageBox *>(modal);
            if (!box) {
                QTimer::singleShot(0, modal, &QWidget::close);
                return;
            }
            SeenBox s{box->message(), {}};
            QAbstractButton *chosen = nullptr;
            for (int i = 0; i < 2; ++i) {
                if (QAbstractButton *b = box->button(i)) {
                    s.buttons << b->text();
                    if (b->text() == answer)
                        chosen = b;
                }
            }
            seen << s;
            // Without a matching button the box is closed instead, so the run goes on and the
            // caller finds the unexpected box in the list.
            if (chosen)
                QTimer::singleShot(0, chosen, &QAbstractButton::click);
            else
                QTimer::singleShot(0, modal, &QWidget::close);
        });
        act();
        return seen;
    }

    SetupContext m_saved;
};

} // namespace

// Each row sets the word before, what the three pages report and the reply, then checks the word
// after. The rows give bit 1 to devices, 2 to users and 4 to events. A page's non-zero answer sets
// its one bit, not the value itself: devices 2 and events 1 give 5.
TEST_F(SetupWindowTest, SaveAndCloseLeaveTheChangeWord)
{
    enum Action { Save, Close };
    struct Case {
        const char *name;
        Action action;
        int devices, users, events;
        quint16 wordBefore;
        QString answer;  // empty: no box is expected
        bool refuseBox;
        quint16 wordAfter;
        const char *boxText;
        // True only for the No answer, where the window is already hidden when signalClose goes
        // out. In the other Close rows it is still visible then.
        bool closesBeforeSignal;
    };
    const QString yes = QStringLiteral("Yes"), no = QStringLiteral("No"), done = QStringLiteral("Done");
    const char *question = "Do you want to save the changed configuration.";
    // Users 4 on a word of 4 gives 4 | 2 = 6. Yes with devices and users on 4 gives 4 | 1 | 2 = 7.
    // No on 5 gives 0, so bits from before this window are dropped too. With no box to ask,
    // devices on 4 gives 5: the change is kept as if Yes had been said.
    const Case cases[] = {
        {"save without change keeps the word", Save, 0, 0, 0, 3, QString(), false, 3, nullptr, false},
        {"save devices 2 and event 1", Save, 2, 0, 1, 0, done, false, 5, "Save Complete", false},
        {"save users", Save, 0, 4, 0, 4, done, false, 6, "Save Complete", false},
        {"close without change asks nothing", Close, 0, 0, 0, 2, QString(), false, 2, nullptr, false},
        {"close, yes ORs the bits", Close, 1, 1, 0, 4, yes, false, 7, question, false},
        {"close, no clears earlier bits", Close, 0, 0, 3, 5, no, false, 0, question, true},
        {"close, no box keeps the bits", Close, 1, 0, 0, 4, QString(), true, 5, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy and window per row keep bits from leaking into the next row. The copy is
        // declared first so that it outlives the window pointing to it.
        QGlobalConfig copy;
        TestWindow window(nullptr, Qt::WindowFlags(), &container, &copy);
        window.refuseBoxes = c.refuseBox;
        ASSERT_TRUE(window.deviceTab() && window.userTab() && window.eventTab());
        ScriptedPage *devices = scriptPage(window.deviceTab(), c.devices);
        ScriptedPage *users = scriptPage(window.userTab(), c.users);
        ScriptedPage *events = scriptPage(window.eventTab(), c.events);
        copy.update(c.wordBefore);
        window.show();

        QSignalSpy closes(&window, &OvSetupDlg::signalClose);
        bool visibleAtSignal = true;
        QObject::connect(&window, &OvSetupDlg::signalClose,
                         [&] { visibleAtSignal = window.isVisible(); });
        const QList<SeenBox> seen = answering(c.answer, [&] {
            if (c.action == Save)
                window.saveButton()->click();
            else
                window.closeButton()->click();
        });

        EXPECT_EQ(copy.changeFlags(), c.wordAfter);
        ASSERT_EQ(seen.size(), c.boxText ? 1 : 0);
        if (c.boxText) {
            EXPECT_EQ(seen[0].message, QString::fromLatin1(c.boxText));
            // Guards the reply: if the button were missing, answering() would have closed the box
            // and the row would test another path.
            EXPECT_TRUE(seen[0].buttons.contains(c.answer));
        }
        EXPECT_EQ(closes.count(), c.action == Close ? 1 : 0);
        if (c.action == Close) {
            EXPECT_EQ(visibleAtSignal, !c.closesBeforeSignal);
            // Otherwise closing is the owner's: the window stays to be deleted.
            EXPECT_EQ(window.isVisible(), !c.closesBeforeSignal);
        }
        // Every tab was asked once, with the copy and flag 1.
        for (ScriptedPage *page : {devices, users, events}) {
            EXPECT_EQ(page->appliedTo, &copy);
            EXPECT_EQ(page->flags, QList<int>{1});
        }
    }
}

// Uses the main panel's own dialog instead of a local one, to follow the devices bit out of the
// window: the close signal reaches the panel's queued handler, which drops window and copy and
// reloads.
TEST_F(SetupWindowTest, ADevicesChangeAnsweredYesReachesTheMainPanel)
{
    for (const QString answer : {QStringLiteral("Yes"), QStringLiteral("No")}) {
        SCOPED_TRACE(answer.toStdString());
        QGlobalConfig *copy = open();
        ASSERT_TRUE(copy);
        OvSetupDlg *window = panel->setupDialog();
        ASSERT_TRUE(window && window->deviceTab());
        scriptPage(window->deviceTab(), 1);
        // Read anew in each round, so that what the Yes round adds does not count against the No
        // round.
        const QStringList before = rowsAfterFlush();
        QSignalSpy reloads(hub, &QGlobalConfig::SignalMapTreeUpdate);
        answering(answer, [&] { window->closeButton()->click(); });
        // The main panel's handler is queued.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->setupDialog(); }, 5000));
        // The panel has let go of both by now, so the local pointers window and copy must not be
        // used below this point.
        EXPECT_FALSE(panel->setupCopy());
        const QStringList rows = rowsAfterFlush();
        if (answer == QStringLiteral("Yes")) {
            EXPECT_EQ(rows, before + QStringList{"1|3"});
            EXPECT_EQ(reloads.count(), 2) << "the device reload and the closing refresh";
        } else {
            EXPECT_EQ(rows, before);
            EXPECT_EQ(reloads.count(), 1) << "only the closing refresh";
        }
    }
}

TEST_F(SetupWindowTest, FourTabsOpeningOnDevicesAndOnlyTwoAreTold)
{
    QGlobalConfig copy;
    OvSetupDlg window(nullptr, Qt::WindowFlags(), &container, &copy);
    EXPECT_EQ(window.titleBar()->title(), QStringLiteral("Setup"));
    EXPECT_EQ(window.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(window.closeButton()->text(), QStringLiteral("Close"));
    // In Qt's values 0x1803 is Dialog (0x3) with FramelessWindowHint (0x800) and WindowTitleHint
    // (0x1000). Other flags may be set too, so the window type is compared separately.
    EXPECT_EQ(int(window.windowFlags() & 0x1803), 0x1803);
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    // The owner deletes the window after signalClose, so closing must not delete it a second time.
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));

    QSetupTab *tabs = window.tabWidget();
    ASSERT_TRUE(tabs);
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    EXPECT_EQ(texts, (QStringList{"Devices", "User", "Event", "Backup"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->widget(0), window.deviceTab());
    EXPECT_EQ(tabs->widget(3), window.backupTab());
    EXPECT_EQ(tabs->setupTabBar()->height(), 40);

    // Each page got the copy; the real pages sit in the slots.
    EXPECT_TRUE(window.deviceTab()->registerPage());
    EXPECT_TRUE(window.userTab()->registerPage());
    EXPECT_TRUE(window.eventTab()->registerPage());

    ScriptedPage *devices = scriptPage(window.deviceTab(), 0);
    ScriptedPage *users = scriptPage(window.userTab(), 0);
    ScriptedPage *events = scriptPage(window.eventTab(), 0);
    // The window starts on tab 0. Moving to 1, 2, 3 and back to 0, the devices and users pages are
    // told on each move whether theirs is the current tab, even if that has not changed for them.
    // The events page hears nothing.
    for (int index : {1, 2, 3, 0})
        tabs->setCurrentIndex(index);
    EXPECT_EQ(devices->actives, (QList<bool>{false, false, false, true}));
    EXPECT_EQ(users->actives, (QList<bool>{true, false, false, false}));
    EXPECT_TRUE(events->actives.isEmpty());
}

// QDialog by itself rejects on Escape and clicks a default button on Return or Enter, so the
// window has to hold these keys back.
TEST_F(SetupWindowTest, KeysNeitherCloseNorSave)
{
    QGlobalConfig copy;
    TestWindow window(nullptr, Qt::WindowFlags(), &container, &copy);
    // A change is scripted so that a key that did save or close would leave a trace in the flags,
    // the word or a box.
    ScriptedPage *devices = scriptPage(window.deviceTab(), 1);
    window.setModal(true);
    window.show();
    QSignalSpy closes(&window, &OvSetupDlg::signalClose);
    const QList<SeenBox> seen = answering(QStringLiteral("Done"), [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(&window, Qt::Key(key));
    });
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(devices->flags.isEmpty()) << "Return must not save";
    EXPECT_EQ(copy.changeFlags(), 0);
}

TEST_F(SetupWindowTest, WindowModes)
{
    QGlobalConfig copy;
    OvSetupDlg window(nullptr, Qt::WindowFlags(), &container, &copy);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    const QRect start = window.geometry();
    // The flag goes into setWindowMode and the rest is what must come out. Flags 0 to 3 name a
    // mode directly, while 4 goes back to the one before: 2 after minimising from maximised, 0
    // after full screen from normal.
    struct Step {
        int flag;
        int mode;
        int barState;
        Qt::WindowStates state;
    };
    // In the order a user would drive them: each row starts where the last ended.
    const Step steps[] = {
        {2, 2, 2, Qt::WindowNoState},      // maximised: the normal size is kept
        {1, 1, 1, Qt::WindowMinimized},    // minimised from maximised
        {4, 2, 2, Qt::WindowNoState},      // back to maximised
        {0, 0, 0, Qt::WindowNoState},      // normal, centred
        {3, 3, 3, Qt::WindowFullScreen},
        {4, 0, 0, Qt::WindowNoState},      // back to normal
        {9, 9, 9, Qt::WindowNoState},      // unknown: only the mode follows
    };
    // Minimising or full screen from the normal mode saves where it was.
    QRect normal = start;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.flag);
        const Qt::WindowStates before = window.windowState();
        window.setWindowMode(s.flag);
        EXPECT_EQ(window.windowMode(), s.mode);
        EXPECT_EQ(window.titleBar()->maximizeState(), s.barState);
        if (s.flag != 9)
            EXPECT_EQ(window.windowState() & ~Qt::WindowActive, s.state);
        else
            EXPECT_EQ(window.windowState(), before);
        // Checked before normal is updated below: after flag 0 the saved rectangle is still the
        // starting one, and only the step to full screen stores the centred one.
        EXPECT_EQ(window.savedNormalGeometry(), normal);
        // Maximising is done through the geometry: the window fills the available area while Qt's
        // state stays WindowNoState.
        if (s.flag == 2 || (s.flag == 4 && s.mode == 2))
            EXPECT_EQ(window.geometry(), available);
        if (s.flag == 0)
            normal = window.geometry();
        // Both ways back restore the size, but the centring is checked only for flag 0. With 1920
        // by 1080 available at the origin, an 800 by 600 window lands at (560, 240).
        if (s.flag == 0 || (s.flag == 4 && s.mode == 0)) {
            EXPECT_EQ(window.size(), start.size());
            if (s.flag == 0)
                EXPECT_EQ(window.pos(), QPoint(available.left() + (available.width() - start.width()) / 2,
                                               available.top() + (available.height() - start.height()) / 2));
        }
    }
    EXPECT_EQ(window.savedMaximizedGeometry(), available);
}

TEST_F(SetupWindowTest, DragWhileMaximisedRestoresUnderTheCursor)
{
    QGlobalConfig copy;
    OvSetupDlg window(nullptr, Qt::WindowFlags(), &container, &copy);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setWindowMode(2);
    UI::Titlebar *bar = window.titleBar();
    const QPoint press(bar->width() / 4, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, press);
    const double xp = bar->pressXPercent(), yp = bar->pressYPercent();
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, press);

    // While maximised the offset is not added to the position. The call restores the window and
    // places it from the cursor.
    window.moveWindow(QPoint(5, 5));
    EXPECT_EQ(window.windowMode(), 0);
    EXPECT_EQ(bar->maximizeState(), 0);
    GUI_SKIN::CSkinEntry *skin = realskin::skin();
    EXPECT_EQ(window.size(), QSize(skin->get_coordinate_size(31), skin->get_coordinate_size(32)));
    const QPoint cursor = QCursor::pos();
    // The horizontal share applies to the restored width, the vertical one to the bar's height, so
    // the pointer stays on the bar. Pressed at 25 percent, an 800 pixel wide window starts 200
    // pixels left of the cursor.
    EXPECT_EQ(window.pos(), QPoint(int(cursor.x() - xp / 100 * window.width()),
                                   int(cursor.y() - bar->height() * (yp / 100))));
    // Not maximised: a plain move by the drag.
    const QPoint at = window.pos();
    window.moveWindow(QPoint(7, -3));
    EXPECT_EQ(window.pos(), at + QPoint(7, -3));
}

TEST_F(SetupWindowTest, TheContextHoldsTheWindowWhileItLives)
{
    SetupContext *context = SetupContext::instance();
    auto copy = std::make_unique<QGlobalConfig>();
    auto window = std::make_unique<OvSetupDlg>(nullptr, Qt::WindowFlags(), &container, copy.get());
    EXPECT_EQ(context->owner, &container);
    EXPECT_EQ(context->skin, realskin::skin());
    // Compared as the interface type, because the address of a base class part can differ from
    // that of the whole window.
    EXPECT_EQ(context->callback, static_cast<SetupUxCallback *>(window.get()));
    EXPECT_EQ(context->config, copy.get());
    EXPECT_EQ(SetupContext::instance(), context) << "one record for the process";
    context->temporaryIdCounter = 0;
    EXPECT_EQ(context->nextTemporaryId(), -1);
    EXPECT_EQ(context->nextTemporaryId(), -2);

    // The pages reach the window only through the callback.
    context->callback->setWindowActive(false);
    EXPECT_FALSE(window->titleBar()->activeState());
    context->callback->setWindowActive(true);
    EXPECT_TRUE(window->titleBar()->activeState());

    // The main panel deletes the window, then the copy.
    window.reset();
    copy.reset();
    // The two pointers to deleted objects are null, so late users can test for them. Owner and
    // skin outlive the window and stay.
    EXPECT_EQ(context->callback, nullptr);
    EXPECT_EQ(context->config, nullptr);
    EXPECT_EQ(context->owner, &container);
    EXPECT_EQ(context->skin, realskin::skin());
}

TEST_F(SetupWindowTest, AMissingSkinEntryStopsTheBuildingThere)
{
    MaskedSkin skin(realskin::skin());
    SetupSessionContainer masked;
    masked.setSkin(&skin);
    QGlobalConfig copy;
    {
        skin.missingLines = {2};
        OvSetupDlg window(nullptr, Qt::WindowFlags(), &masked, &copy);
        EXPECT_EQ(window.layout(), nullptr);
        EXPECT_EQ(window.titleBar(), nullptr);
        EXPECT_EQ(window.deviceTab(), nullptr);
        // Without tabs the buttons still answer.
        QSignalSpy closes(&window, &OvSetupDlg::signalClose);
        window.closeWindow();
        EXPECT_EQ(closes.count(), 1);
        // The result is 1 when no page reports a change, as here without pages, and 0 below where
        // one does.
        EXPECT_EQ(window.applyChangedConfig(true), 1);
    }
    {
        // Only one thing is missing at a time. The tabs are added in order and the adding stops at
        // the missing icon, so icon 2, counted from 0, costs the Event tab and Backup after it.
        skin.missingLines.clear();
        skin.missingIcons = {2};
        OvSetupDlg window(nullptr, Qt::WindowFlags(), &masked, &copy);
        ASSERT_TRUE(window.layout());
        QStringList texts;
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            texts << window.tabWidget()->tabText(i);
        EXPECT_EQ(texts, (QStringList{"Devices", "User"}));
        EXPECT_EQ(window.eventTab(), nullptr);
        EXPECT_EQ(window.backupTab(), nullptr);
        scriptPage(window.deviceTab(), 1);
        EXPECT_EQ(window.applyChangedConfig(true), 0) << "a missing tab counts as unchanged";
        EXPECT_EQ(copy.changeFlags(), 1);
    }
}

// The event popups of the started main window: one per device and kind,
// the ten-minute silence a user can ask for, the tamper popup the event
// manager raises, and the emergency-record errors that only go to the log.
#include "shellfixture.h"

#include <panelhost.h>

#include <database/activelogdatabase.h>
#include <session/deviceeventmanager.h>
#include <shell/ovviewer.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracheckbox.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Emits the device event manager's signals and asks the main window which popup is open for a
// given kind and device. The fixture adds two cameras and replaces the window's clock with its own
// time, so a case lets minutes pass by assigning a member instead of waiting. Looking popups up by
// kind and device key is what lets the cases tell a silenced popup from its neighbours. The last
// cases follow emergency-recording errors into the activity log and emit a signal from a second
// thread while the GUI thread is blocked.
class EventPopups : public panelhost::PanelHost
{
protected:
    void SetUp() override
    {
        PanelHost::SetUp();
        if (HasFatalFailure())
            return;
        window = Ovviewer::instance();
        now = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
        window->setClock([this] { return now; });
        lobby = addCamera(QStringLiteral("Lobby"));
        gate = addCamera(QStringLiteral("Gate"));
        ASSERT_TRUE(lobby && gate);
    }
    int openBoxes() const
    {
        int count = 0;
        // Only visible boxes count, since a closed one can remain a child of the window until it
        // is deleted.
        for (auto *box : window->findChildren<QColorEventNotiMessageBox *>())
            count += box->isVisible() ? 1 : 0;
        return count;
    }
    // Closes the open popup, with or without its "Do not pop up" choice.
    void closePopup(int kind, const TySpDeviceInfo &device, bool silence)
    {
        QColorEventNotiMessageBox *box = window->openPopup(kind, device->GetUuid());
        // A failed ASSERT leaves only this helper; the calling case carries on.
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->checkBox(), nullptr);
        // Set before the button is clicked, because the click closes the box and the choice has to
        // be in place by then.
        box->checkBox()->setChecked(silence);
        box->slotClickedMenuButton(QColorMessageBox::IdDone);
        settle();
        EXPECT_EQ(window->openPopup(kind, device->GetUuid()), nullptr);
    }

    Ovviewer *window = nullptr;
    QDateTime now;
    TySpDeviceInfo lobby;
    TySpDeviceInfo gate;
};

TEST_F(EventPopups, ASecondNetworkLossOfTheSameDeviceRaisesTheOpenPopup)
{
    emit QDeviceEventManager::instance()->signalShowEventPopupDisconnectMessage(lobby);
    // Looked up without turning the event loop: the emission comes from the GUI thread and the
    // slot has run by the time it returns.
    QColorEventNotiMessageBox *first = window->openPopup(Ovviewer::PopupNetworkLoss, lobby->GetUuid());
    ASSERT_NE(first, nullptr);
    emit QDeviceEventManager::instance()->signalShowEventPopupDisconnectMessage(lobby);
    // The same pointer shows that the open box was used again, and the count shows that no second
    // one stands beside it.
    EXPECT_EQ(window->openPopup(Ovviewer::PopupNetworkLoss, lobby->GetUuid()), first);
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_EQ(first->message(), QStringLiteral("Networkloss - Device : Lobby(127.0.0.1)"));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(EventPopups, TheSilenceChoiceHoldsThatKindForThatDeviceForTenMinutes)
{
    emit QDeviceEventManager::instance()->signalShowEventPopupVideolossMessage(lobby);
    closePopup(Ovviewer::PopupVideoLoss, lobby, true);

    // The popup was closed at 9:00:00, so this is 9:09:59 and still silent. The one second added
    // further down makes it 9:10:00, exactly 600 seconds, and the popup is allowed again.
    now = now.addSecs(599);
    emit QDeviceEventManager::instance()->signalShowEventPopupVideolossMessage(lobby);
    EXPECT_EQ(window->openPopup(Ovviewer::PopupVideoLoss, lobby->GetUuid()), nullptr);
    // Other kinds and other devices still pop up.
    emit QDeviceEventManager::instance()->signalShowEventPopupHddErrorMessage(lobby);
    emit QDeviceEventManager::instance()->signalShowEventPopupVideolossMessage(gate);
    EXPECT_NE(window->openPopup(Ovviewer::PopupHddError, lobby->GetUuid()), nullptr);
    EXPECT_NE(window->openPopup(Ovviewer::PopupVideoLoss, gate->GetUuid()), nullptr);

    now = now.addSecs(1);
    emit QDeviceEventManager::instance()->signalShowEventPopupVideolossMessage(lobby);
    EXPECT_NE(window->openPopup(Ovviewer::PopupVideoLoss, lobby->GetUuid()), nullptr);

    // Closed without the choice: the next event pops up at once.
    closePopup(Ovviewer::PopupVideoLoss, lobby, false);
    emit QDeviceEventManager::instance()->signalShowEventPopupVideolossMessage(lobby);
    EXPECT_NE(window->openPopup(Ovviewer::PopupVideoLoss, lobby->GetUuid()), nullptr);
}

TEST_F(EventPopups, TheEventManagersTamperAndFlamePopupsShowTheirOwnTexts)
{
    QDeviceEventManager *events = QDeviceEventManager::instance();
    emit events->signalShowEventPopupTamperErrorMessage(lobby);
    emit events->signalShowEventPopupFlameDetectMessage(gate);
    settle();
    QColorEventNotiMessageBox *tamper = window->openPopup(Ovviewer::PopupTamper, lobby->GetUuid());
    QColorEventNotiMessageBox *flame = window->openPopup(Ovviewer::PopupFlame, gate->GetUuid());
    ASSERT_NE(tamper, nullptr);
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(tamper->message(), QStringLiteral("Tampering - Device : Lobby(127.0.0.1)"));
    EXPECT_EQ(flame->message(), QStringLiteral("Flame Detect - Device : Gate(127.0.0.1)"));
    // The flame popup must be filed under its own kind and not under another one of the same
    // device.
    EXPECT_EQ(window->openPopup(Ovviewer::PopupHddError, gate->GetUuid()), nullptr);
    closePopup(Ovviewer::PopupFlame, gate, false);
}

TEST_F(EventPopups, EmergencyRecordStopsOfTheDeviceAreLoggedWithoutABox)
{
    ASSERT_TRUE(login(0x1));
    int boxes = 0;
    // Counts modal boxes and closes them, so that an unexpected one fails the case instead of
    // blocking it.
    shelltest::ModalWatcher watcher([&](QWidget *modal) {
        ++boxes;
        QTimer::singleShot(0, modal, &QWidget::close);
    });
    // The detail is treated differently by code: 3 appends it in brackets to a fixed text, 5 has a
    // fixed text alone, and 6 logs the detail itself.
    const struct {
        int code;
        const char *detail;
        const char *text;
    } cases[] = {
        {3, "lost", "Abnormally device is disconnected.[lost]"},
        {5, "", "The device is exited due to timeout."},
        {6, "Lobby_20261217.mp4", "Lobby_20261217.mp4"},
    };
    for (const auto &c : cases)
        window->slotERecordError(c.code, lobby->GetUuid(), QString::fromLatin1(c.detail));
    Database::QActiveLogDatabase *log = hub()->getActiveLogDatabase();
    ASSERT_NE(log, nullptr);
    // Rows are written in the background, and logRows reads the file through a connection of its
    // own, so they must be on disk first.
    ASSERT_TRUE(log->waitForFlush(5000));
    QStringList texts;
    const QStringList rows = shelltest::logRows(&texts);
    // Rows have the form "category|log"; the texts run parallel to them, so the same index finds
    // the text of a matching row.
    const QString stop = QStringLiteral("%1|9").arg(int(Database::QActiveLogDatabase::DeviceLog));
    QStringList stopTexts;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == stop)
            stopTexts << texts.value(i);
    }
    EXPECT_EQ(stopTexts, (QStringList{"Abnormally device is disconnected.[lost]",
                                      "The device is exited due to timeout.", "Lobby_20261217.mp4"}));
    // Gives a box opened by a queued call its turn before the count is read.
    settle();
    EXPECT_EQ(boxes, 0);
}

TEST_F(EventPopups, TheEventThreadNeverWaitsForTheSoundToStart)
{
    // The GUI thread is busy (it runs no events until the emission has
    // returned); a blocking connection would hold the emitting thread here.
    QDeviceEventManager *events = QDeviceEventManager::instance();
    std::promise<void> emitted;
    std::future<void> done = emitted.get_future();
    std::thread worker([&] {
        emit events->signalPlaySound(QStringLiteral("/nonexistent/alarm.wav"));
        // Reached only after the emission has returned, so a ready future proves that the thread
        // was not held.
        emitted.set_value();
    });
    // Blocks the GUI thread without running events, for five seconds at most.
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Has to come before the join: if the emission were waiting for the GUI thread, running events
    // here would let it finish, while joining first would lock both threads.
    settle();
    worker.join();
    EXPECT_TRUE(returned);
}

} // namespace

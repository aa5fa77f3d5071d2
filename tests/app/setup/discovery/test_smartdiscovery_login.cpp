// The Smart Discovery dialog: the start dialog's login check and the
// failed-device wizard's stepping, removal and failure texts (offscreen).
#include <setup/discovery/easyinstalllogin.h>

#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using UI::QEasyInstallLogin;

TySpDeviceInfo Found(const QString &name, const QString &address, const QString &zeroConf = QString(),
                     int failure = 0)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(0);
    d->SetDeviceName(name);
    d->SetAddress(address);
    d->SetZeroConfAddress(zeroConf);
    d->SetDiscoveryFailure(failure);
    return d;
}

// Owns one dialog, in mode 0 as the start dialog or in mode 1 as the failed-device wizard, with a
// login already filled in. A test that wants an empty text has to set it itself.
struct Dialog {
    explicit Dialog(int mode) : dlg(new QEasyInstallLogin(nullptr, mode))
    {
        // The unique_ptr owns the dialog. With this attribute set, Qt would delete it too once it
        // closes, and the checks made after OK could read a dead object.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->setLoginID(QStringLiteral("admin"));
        dlg->setLoginPassword(QStringLiteral("4321a"));
    }
    std::unique_ptr<QEasyInstallLogin> dlg;
};

TEST(SmartDiscoveryLogin, OkNeedsBothTexts)
{
    struct Case {
        int mode;
        const char *id;
        const char *password;
        bool emitted;
    };
    const Case cases[] = {
        {0, "admin", "", false}, {0, "", "4321a", false}, {0, "admin", "4321a", true},
        {1, "admin", "", false}, {1, "admin", "4321a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Dialog d(c.mode);
        // The wizard's OK hands over the device being shown, so mode 1 needs one in its list
        // before the click.
        if (c.mode == 1)
            d.dlg->setDeviceList({Found(QStringLiteral("Gate"), QStringLiteral("127.0.1.3"))});
        QSignalSpy start(d.dlg.get(), &QEasyInstallLogin::signalStartEasyInstall);
        QSignalSpy tryLogin(d.dlg.get(), &QEasyInstallLogin::signalTryDeviceLogin);
        QSignalSpy finished(d.dlg.get(), &QDialog::finished);
        // Replaces the login from the Dialog constructor, otherwise the rows with an empty text
        // would still find "admin" or "4321a" in the fields.
        d.dlg->setLoginID(QLatin1String(c.id));
        d.dlg->setLoginPassword(QLatin1String(c.password));
        d.dlg->okButton()->click();
        // The sum covers both modes with one expectation. A click that emitted both signals would
        // give 2 and fail too.
        const int emitted = start.count() + tryLogin.count();
        EXPECT_EQ(emitted, c.emitted ? 1 : 0) << c.id << "/" << c.password;
        if (!c.emitted) {
            EXPECT_EQ(d.dlg->noticeText(), QStringLiteral("Please Insert your ID or Password."));
            EXPECT_EQ(finished.count(), 0);
        } else if (c.mode == 0) {
            EXPECT_EQ(start.first().at(0).toString(), QStringLiteral("admin"));
            EXPECT_EQ(start.first().at(1).toString(), QStringLiteral("4321a"));
            ASSERT_EQ(finished.count(), 1);
            // 1 is QDialog::Accepted.
            EXPECT_EQ(finished.first().at(0).toInt(), 1);
        } else {
            // The tree answers; until then nothing can be pressed twice.
            EXPECT_FALSE(d.dlg->okButton()->isEnabled());
            EXPECT_FALSE(d.dlg->cancelButton()->isEnabled());
            EXPECT_EQ(finished.count(), 0);
        }
    }
}

TEST(SmartDiscoveryLogin, StartDialogHasNoWizardParts)
{
    Dialog d(0);
    // In mode 0 both getters return null, so code shared by the two modes must test them before
    // use.
    EXPECT_EQ(d.dlg->prevButton(), nullptr);
    EXPECT_EQ(d.dlg->nextButton(), nullptr);
    EXPECT_EQ(d.dlg->titleText(), QStringLiteral("Smart Discovery"));
    EXPECT_EQ(d.dlg->passwordEdit()->echoMode(), QLineEdit::Password);
}

TEST(SmartDiscoveryLogin, OneDeviceShowsNoPrevOrNext)
{
    Dialog d(1);
    // isVisible() is true only while the parents are shown as well. Without show(), the one-device
    // checks would pass for nothing and the two-device ones would fail.
    d.dlg->show();
    d.dlg->setDeviceList({Found(QStringLiteral("Gate"), QStringLiteral("127.0.1.3"))});
    EXPECT_FALSE(d.dlg->prevButton()->isVisible());
    EXPECT_FALSE(d.dlg->nextButton()->isVisible());
    Dialog two(1);
    two.dlg->show();
    two.dlg->setDeviceList({Found(QStringLiteral("A"), QStringLiteral("127.0.1.3")),
                            Found(QStringLiteral("B"), QStringLiteral("127.0.1.4"))});
    EXPECT_TRUE(two.dlg->prevButton()->isVisible());
    // With two devices the buttons appear, but the first one is shown, so Prev has nowhere to go
    // and is disabled.
    EXPECT_FALSE(two.dlg->prevButton()->isEnabled());
    EXPECT_TRUE(two.dlg->nextButton()->isVisible());
}

TEST(SmartDiscoveryLogin, StepsRemovesAndShowsReasons)
{
    Dialog d(1);
    // The three devices cover the label's forms: no zero-configuration address, one equal to the
    // IP address and therefore written once, and a different one, written before the IP address.
    const QList<TySpDeviceInfo> devices = {
        Found(QStringLiteral("Gate"), QStringLiteral("127.0.1.3"), QString(), 102),
        Found(QStringLiteral("Yard"), QStringLiteral("127.0.1.4"), QStringLiteral("127.0.1.4"), 103),
        Found(QStringLiteral("Hall"), QStringLiteral("127.0.1.5"), QStringLiteral("127.0.2.5"), 104),
    };
    d.dlg->setDeviceList(devices);
    QSignalSpy finished(d.dlg.get(), &QDialog::finished);

    struct Step {
        const char *action;  // "prev", "next", "remove", "reason:<code>"
        int index;
        const char *label;
        const char *notice;
        bool prevEnabled;
        bool nextEnabled;
    };
    // The rows build on each other: each starts from the index, list and notice the row before
    // left behind, so they can't be reordered or run alone. The fields after the action give the
    // state expected once it is done.
    const Step steps[] = {
        {"prev", 0, "Gate - 127.0.1.3", "Device Connect Failed", false, true},       // Prev on the first: nothing
        {"next", 1, "Yard - 127.0.1.4", "Invalid User ID or Password", true, true},  // zero-conf equal to address
        {"next", 2, "Hall - 127.0.2.5, 127.0.1.5", "Invalid Device Address", true, false},
        {"next", 2, "Hall - 127.0.2.5, 127.0.1.5", "Invalid Device Address", true, false},  // Next on the last
        {"reason:103", 2, "Hall - 127.0.2.5, 127.0.1.5", "Invalid User ID or Password", true, false},
        {"reason:0", 2, "Hall - 127.0.2.5, 127.0.1.5", "", true, false},
        {"remove", 1, "Yard - 127.0.1.4", "Invalid User ID or Password", true, false},  // the last goes
        {"prev", 0, "Gate - 127.0.1.3", "Device Connect Failed", false, true},
    };
    for (const Step &s : steps) {
        const QString action = QLatin1String(s.action);
        SCOPED_TRACE(s.action);
        // At either end of the list the button is disabled and click() does nothing, which is why
        // index and notice stay as they were.
        if (action == QLatin1String("prev"))
            d.dlg->prevButton()->click();
        else if (action == QLatin1String("next"))
            d.dlg->nextButton()->click();
        else if (action == QLatin1String("remove"))
            d.dlg->removeDevice(d.dlg->deviceList().at(d.dlg->currentIndex()));
        else
            d.dlg->showFailReason(action.section(':', 1).toInt());
        EXPECT_EQ(d.dlg->currentIndex(), s.index);
        EXPECT_EQ(d.dlg->deviceText(), QLatin1String(s.label));
        EXPECT_EQ(d.dlg->noticeText(), QLatin1String(s.notice));
        EXPECT_EQ(d.dlg->prevButton()->isEnabled(), s.prevEnabled);
        EXPECT_EQ(d.dlg->nextButton()->isEnabled(), s.nextEnabled);
    }
    // Neither stepping nor removing a device closes the wizard while others remain.
    EXPECT_EQ(finished.count(), 0);

    // The wizard hands the shown device over with the typed login.
    QSignalSpy tryLogin(d.dlg.get(), &QEasyInstallLogin::signalTryDeviceLogin);
    d.dlg->setLoginID(QStringLiteral("root"));
    d.dlg->setLoginPassword(QStringLiteral("pw2"));
    d.dlg->okButton()->click();
    ASSERT_EQ(tryLogin.count(), 1);
    // The last step went back to index 0. Shared pointers compare by address, so this asks for the
    // very record that was put in the list, not an equal one.
    EXPECT_EQ(tryLogin.first().at(0).value<TySpDeviceInfo>(), devices.at(0));
    EXPECT_EQ(tryLogin.first().at(1).toString(), QStringLiteral("root"));
    // OK has disabled the buttons until an answer comes. The test plays the receiver of the signal
    // and turns them on again.
    d.dlg->setButtonsEnabled(true);
    d.dlg->updatePrevNext();
    EXPECT_TRUE(d.dlg->okButton()->isEnabled());

    // Removing the first of the two remaining devices keeps index 0, and the next device moves up
    // into it.
    d.dlg->removeDevice(devices.at(0));
    EXPECT_EQ(d.dlg->currentIndex(), 0);
    EXPECT_EQ(d.dlg->deviceText(), QStringLiteral("Yard - 127.0.1.4"));
    EXPECT_EQ(finished.count(), 0);
    // With its last device gone the wizard has nothing left to show and finishes by itself, with
    // the accepted result.
    d.dlg->removeDevice(devices.at(1));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).toInt(), 1);
}

TEST(SmartDiscoveryLogin, FailReasonTexts)
{
    // 109 stands for a code without a text of its own. Like 0 it gives an empty string rather than
    // a general message.
    const QMap<int, QString> texts = {{102, QStringLiteral("Device Connect Failed")},
                                      {103, QStringLiteral("Invalid User ID or Password")},
                                      {104, QStringLiteral("Invalid Device Address")},
                                      {0, QString()},
                                      {109, QString()}};
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        EXPECT_EQ(QEasyInstallLogin::failReasonText(it.key()), it.value()) << it.key();
}

} // namespace

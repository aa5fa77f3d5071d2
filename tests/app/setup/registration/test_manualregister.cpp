// The manual registration dialog over the real skin: the family list by
// brand, the form and its add-mode ports per family, what the form writes
// into the record, OK's refusals, and the connection check against the
// discovery simulator's web pages on loopback.
#include "../setupfixture.h"

#include <discovery_sim.h>

#include <devices/deviceinfo.h>
#include <setup/registration/dvrnslookup.h>
#include <setup/registration/qmanualregisterdlg.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoradroplist.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/titlebar.h>

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using ORVALITEV2::PanelSeams;

namespace {

// Returns the row texts in list order, so comparing the result checks the order of the rows as
// well as their presence.
QStringList itemTexts(QIvoraCombobox *combo)
{
    QStringList out;
    for (QIvoraDroplistItem *row : combo->items())
        out << row->itemData()->text;
    return out;
}

// A loopback port nobody listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. Closing the server leaves a number that refuses
    // connections at once, which keeps the tests for unreachable devices short.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// One message box as the dialog asked for it. In these tests kind 1 goes with success, 2 with the
// port question and the missing address, 3 with failed checks and 4 with OK's refusals.
struct Message {
    int kind = -1;
    QString text;
};

// Replaces the message boxes with a recorder and holds the current dialog, so a test can press OK
// or Load and then read what the operator would have been told.
class ManualRegisterTest : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        PanelSeams seams;
        // Nothing waits for a user: the text is stored and 1 is returned to every box. The port
        // question in the Load test takes that 1 as Yes.
        seams.messageBox = [this](int kind, const QString &, const QString &text, int) {
            messages.append({kind, text});
            return 1;
        };
        // Kept as a member so that the replacement outlasts SetUp and lasts until TearDown resets
        // it.
        m_scope = std::make_unique<PanelSeams::Scope>(seams);
    }
    void TearDown() override
    {
        // The dialog goes first, while the message recorder and the skin are still in place. If it
        // has already deleted itself the pointer is null, and deleting null does nothing.
        delete dialog.data();
        m_scope.reset();
        SetupSkinTest::TearDown();
    }

    // The major code sits in the top byte of brand_code, so 13 becomes 0x0D000000 and the lower
    // bytes become zero. Call it before creating the dialog, as the tests here do, so that the
    // family list is built for the new brand.
    void setBrand(int majorCode)
    {
        CLIENT_INFO_STRUCT info = *config.getClientInfo();
        info.brand_code = quint32(majorCode) << 24;
        config.setClientInfo(info);
    }
    // Creates the dialog and hands it the record. Only modify mode without a record is expected to
    // be refused with -1; add mode takes a null record. The previous dialog is not deleted here,
    // so a test that opens several has to delete each one or let it close itself.
    QManualRegisterDlg *open(bool modify, TySpDeviceInfo record = TySpDeviceInfo())
    {
        dialog = new QManualRegisterDlg(nullptr, Qt::WindowFlags(), modify);
        EXPECT_TRUE(dialog->isFramed());
        EXPECT_EQ(dialog->setDeviceInfo(record), modify && !record ? -1 : 1);
        return dialog;
    }
    // Selects by the family's value and not by its row, since the rows shift with brand and mode.
    // The values are 0 Recorder, 1 IP Camera, 2 Onvif Camera, 4 Type A, 6 Type B and 7 Type C.
    void choose(int family) { dialog->familyList()->setCurrentValue(family); }

    // Turns null by itself when the dialog is deleted, which lets tests see whether OK closed it.
    QPointer<QManualRegisterDlg> dialog;
    QList<Message> messages;

private:
    std::unique_ptr<PanelSeams::Scope> m_scope;
};

} // namespace

// The window title is what the desktop shows. The next test checks the dialog's own title bar for
// the same two texts.
TEST_F(ManualRegisterTest, TheDesktopNamesTheDialogAsItsTitleBarDoes)
{
    EXPECT_EQ(open(false)->windowTitle(), QStringLiteral("Add device"));
    delete dialog.data();
    EXPECT_EQ(open(true)->windowTitle(), QStringLiteral("Modify device"));
}

// The first three families are there in every case; the brand and the mode decide the rest. NVR
// Camera appears only when modifying, and Type A is absent under major code 4.
TEST_F(ManualRegisterTest, FamilyListFollowsTheBrandAndTheMode)
{
    const QStringList common = {"Recorder", "IP Camera", "Onvif Camera"};
    struct Case {
        int major;
        bool modify;
        QStringList rest;
    } cases[] = {
        {0, false, {"Recorder Type A", "Recorder Type B"}},
        {0, true, {"Recorder Type A", "NVR Camera", "Recorder Type B"}},
        {4, false, {"Recorder Type B"}},
        {4, true, {"NVR Camera", "Recorder Type B"}},
        {13, false, {"Recorder Type A", "Recorder Type B", "Recorder Type C"}},
        {13, true, {"Recorder Type A", "NVR Camera", "Recorder Type B", "Recorder Type C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "major " << c.major << " modify " << c.modify);
        setBrand(c.major);
        // A new dialog for every case, because brand and mode are fixed before it is built. It
        // lives on the stack, so the fixture's pointer is not involved.
        QManualRegisterDlg dlg(nullptr, Qt::WindowFlags(), c.modify);
        EXPECT_EQ(itemTexts(dlg.familyList()), common + c.rest);
        EXPECT_FALSE(itemTexts(dlg.familyList()).contains("NRS"));
        // The family can be chosen only while adding; an existing device keeps the one it has.
        EXPECT_EQ(dlg.familyList()->isEnabled(), !c.modify);
        EXPECT_EQ(dlg.titleBar()->title(), c.modify ? "Modify device" : "Add device");
    }
}

TEST_F(ManualRegisterTest, EachFamilyArrangesTheFormAndItsAddModePorts)
{
    // Brand 13 is the one in the list test that offers Types A, B and C together, so one dialog
    // can go through all six families.
    setBrand(13);
    // One row per family: the default ports, then which parts of the form are shown. A groupHeight
    // of -1 skips the height check, and a null channel skips the channel list, as for the two
    // camera families.
    struct Case {
        int family;
        const char *setup, *video, *search;
        bool group1, group2, onvif, searchRow, dvrnsRows, block, load, test;
        int groupHeight;
        QStringList channels;
        const char *channel;
    } cases[] = {
        {0, "80", "9350", "", false, true, false, false, true, false, true, true, 124,
         {"1", "4", "8", "16", "32"}, "4"},
        {1, "80", "554", "", true, false, false, false, false, false, true, true, -1, {}, nullptr},
        {2, "80", "554", "", true, false, true, false, false, false, true, true, -1, {}, nullptr},
        {4, "12088", "8016", "8016", false, true, false, true, false, false, false, false, 92,
         {"1", "4", "8", "16", "32"}, "1"},
        {6, "9350", "9350", "", false, true, false, false, false, true, true, false, 124,
         {"1", "4", "8", "16", "32", "64"}, "1"},
        {7, "80", "8000", "8000", false, true, false, true, false, false, false, false, 92,
         {"1", "4", "8", "16", "32"}, "1"},
    };
    open(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        // Families without a search port are expected to show an empty field. Without this, the
        // 8016 filled in for family 4 could still stand there when family 6 is checked.
        dialog->searchPortEdit()->clear();
        // From a camera first, so every case is a change of family.
        choose(c.family == 1 ? 0 : 1);
        choose(c.family);
        EXPECT_EQ(dialog->layoutFamily(), c.family);
        EXPECT_EQ(dialog->setupPortEdit()->text(), c.setup);
        EXPECT_EQ(dialog->videoPortEdit()->text(), c.video);
        EXPECT_EQ(dialog->searchPortEdit()->text(), c.search);
        // isHidden tells whether the widget itself was hidden, so it works although the dialog is
        // never put on the screen here. isVisible would be false for every part.
        EXPECT_EQ(!dialog->group(1)->isHidden(), c.group1);
        EXPECT_EQ(!dialog->group(2)->isHidden(), c.group2);
        EXPECT_EQ(!dialog->onvifRow()->isHidden(), c.onvif);
        EXPECT_EQ(!dialog->searchPortRow()->isHidden(), c.searchRow);
        EXPECT_EQ(!dialog->useDvrnsRow()->isHidden(), c.dvrnsRows);
        EXPECT_EQ(!dialog->dvrnsUserRow()->isHidden(), c.dvrnsRows);
        EXPECT_EQ(!dialog->connectionBlock()->isHidden(), c.block);
        EXPECT_EQ(!dialog->button(QManualRegisterDlg::ButtonLoad)->isHidden(), c.load);
        EXPECT_EQ(!dialog->button(QManualRegisterDlg::ButtonTest)->isHidden(), c.test);
        EXPECT_EQ(dialog->protocolList()->currentItemData()->text, "HTTP");
        // Only the camera families let the protocol be chosen; the others show HTTP in a disabled
        // list.
        EXPECT_EQ(dialog->protocolList()->isEnabled(), c.group1);
        if (c.groupHeight > 0)
            EXPECT_EQ(dialog->group(2)->height(), c.groupHeight);
        // Channel counts belong to the recorder families. The preselected value differs: 4 for
        // family 0, but 1 for families 4, 6 and 7.
        if (c.channel) {
            EXPECT_EQ(itemTexts(dialog->channelList()), c.channels);
            EXPECT_EQ(dialog->channelList()->currentItemData()->text, c.channel);
        }
    }

    // The same family again changes nothing: typed ports stay.
    choose(1);
    dialog->setupPortEdit()->setText("8080");
    dialog->videoPortEdit()->setText("10554");
    // Choosing the current family again must not refill the defaults, or 8080 and 10554 would fall
    // back to 80 and 554.
    choose(1);
    EXPECT_EQ(dialog->setupPortEdit()->text(), "8080");
    EXPECT_EQ(dialog->videoPortEdit()->text(), "10554");
}

// Type B reaches a recorder in one of three ways: radio 0 needs no ID, radio 1 asks for a DVRNS ID
// and radio 2 for a peer ID. One edit field serves both IDs, and its label tells which is meant.
TEST_F(ManualRegisterTest, RecorderTypeBConnectionRadiosSwitchTheIdField)
{
    open(false);
    choose(6);
    EXPECT_TRUE(dialog->radio(0)->isChecked());
    EXPECT_TRUE(dialog->idEdit()->isHidden());
    // The signal is emitted directly instead of clicking, so it is the dialog that has to clear
    // the other radios. The checks on isChecked below test that.
    emit dialog->radio(1)->sigSelectChange(true);
    EXPECT_EQ(dialog->idLabel()->text(), "DVRNS ID");
    EXPECT_FALSE(dialog->idEdit()->isHidden());
    EXPECT_FALSE(dialog->radio(0)->isChecked());
    emit dialog->radio(2)->sigSelectChange(true);
    EXPECT_EQ(dialog->idLabel()->text(), "PEER ID");
    EXPECT_FALSE(dialog->radio(1)->isChecked());
    EXPECT_EQ(dialog->connectionType(), QManualRegisterDlg::ConnectionP2p);
    // Going back to the first radio empties the label and disables the field, so no ID can be
    // typed for a direct connection.
    emit dialog->radio(0)->sigSelectChange(true);
    EXPECT_TRUE(dialog->idLabel()->text().isEmpty());
    EXPECT_FALSE(dialog->idEdit()->isEnabled());

    choose(0);
    // With DVRNS the recorder is found by its user ID, so the address field is locked while the
    // box is ticked and released when it is cleared.
    dialog->useDvrnsBox()->setChecked(true);
    EXPECT_FALSE(dialog->addressEdit()->isEnabled());
    dialog->useDvrnsBox()->setChecked(false);
    EXPECT_TRUE(dialog->addressEdit()->isEnabled());
}

// Calls applyForm alone, so the record is judged without a connection check or a closing dialog.
TEST_F(ManualRegisterTest, ApplyFormWritesTheRecord)
{
    struct Case {
        const char *what;
        int major;
        int family;
        const char *address;
        int channels; // -1: leave the list as it is
        const char *expectAddress;
        // The device type is not the family value: family 0 gives 6, 1 gives 2, 2 gives 3, 4 gives
        // 11 and 7 gives 13. Family 6 depends on the channel count, with 17 for one channel and 15
        // for four.
        int expectType;
        const char *expectModelName;
    } cases[] = {
        {"URL with scheme, port and path", 0, 1, "http://cam.example:8080/index.html?a=1", -1, "cam.example", 2,
         "IP Camera"},
        {"spaces around and inside", 0, 1, "  192.168. 0.5 ", -1, "192.168.0.5", 2, "IP Camera"},
        {"host name as typed", 0, 0, "recorder-7.local", 4, "recorder-7.local", 6, "Recorder"},
        {"URL with a login", 0, 1, "http://admin:pw@10.1.2.3:8080/x", -1, "10.1.2.3", 2, "IP Camera"},
        {"host and port", 0, 1, "10.1.2.3:8080", -1, "10.1.2.3:8080", 2, "IP Camera"},
        {"type B, one channel", 0, 6, "10.0.0.9", 1, "10.0.0.9", 17, "Recorder"},
        {"type B, four channels", 0, 6, "10.0.0.9", 4, "10.0.0.9", 15, "Recorder"},
        {"type B under code 4", 4, 6, "10.0.0.9", 4, "10.0.0.9", 15, "BRASK"},
        {"ONVIF camera", 0, 2, "10.0.0.3", -1, "10.0.0.3", 3, "ONVIF Camera"},
        {"type A", 0, 4, "10.0.0.4", 8, "10.0.0.4", 11, "Recorder Type A"},
        {"type C", 13, 7, "10.0.0.7", 16, "10.0.0.7", 13, "Recorder Type C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the dialog opens, since Type C is offered only under code 13 and Type B gets
        // another model name under code 4.
        setBrand(c.major);
        open(false);
        choose(c.family);
        dialog->nameEdit()->setText("Front");
        dialog->addressEdit()->setText(QString::fromUtf8(c.address));
        if (c.channels > 0)
            dialog->channelList()->setCurrentValue(c.channels);
        dialog->loginIdEdit()->setText("operator");
        dialog->passwordEdit()->setText("s3cret");
        dialog->applyForm();
        const TySpDeviceInfo r = dialog->deviceInfo();
        EXPECT_EQ(r->GetAddress(), QString::fromUtf8(c.expectAddress));
        EXPECT_EQ(r->GetDeviceType(), c.expectType);
        EXPECT_EQ(r->GetModelName(), c.expectModelName);
        EXPECT_EQ(r->GetDeviceName(), "Front");
        EXPECT_EQ(r->GetID(), "operator");
        EXPECT_EQ(r->GetPassword(), "s3cret");
        if (c.channels > 0)
            EXPECT_EQ(r->GetDeviceMaxChannel(), c.channels);
        // No streams yet: high 0, low 2.
        EXPECT_EQ(r->GetHighStream(), 0);
        EXPECT_EQ(r->GetLowStream(), 2);
        if (c.family == 4 || c.family == 7) {
            // The search port was never typed: 8016 and 8000 are the add-mode defaults that
            // choosing the family put into the form.
            EXPECT_EQ(r->GetSearchPort(), c.family == 4 ? 8016 : 8000);
            EXPECT_EQ(r->GetPdiModelID(), c.family == 4 ? 10 : 12);
            EXPECT_EQ(r->GetModelType(), c.family == 4 ? "IDIS" : "X4");
            EXPECT_EQ(r->GetManufactureID(), 1);
        }
        // open() only overwrites the pointer, so the dialog has to go before the next case.
        delete dialog.data();
    }
}

// Covers both ways a port gets into the form: typed digits, which the field filters, and text set
// by the program, which is caught only when the form is applied.
TEST_F(ManualRegisterTest, PortsTakeDigitsUpTo65535AndSslPicksTheHttpsPort)
{
    open(false);
    choose(1);
    QIvoraLineEdit *setup = dialog->setupPortEdit();
    setup->clear();
    // The letter is refused, and so is the last zero, because it would make 70000. What remains is
    // 7000. The next input shows that 65535 itself is still accepted.
    QTest::keyClicks(setup, "7a0000");
    EXPECT_EQ(setup->text(), "7000");
    setup->clear();
    QTest::keyClicks(setup, "65535");
    EXPECT_EQ(setup->text(), "65535");

    // Text put in by program is not wrapped into another port either.
    dialog->videoPortEdit()->setText("70000");
    dialog->sslBox()->setChecked(true);
    dialog->applyForm();
    const TySpDeviceInfo r = dialog->deviceInfo();
    // Cut to 16 bits, 70000 would turn into 4464, a valid but wrong port. The record gets 0
    // instead, in both the stream and the RTSP field.
    EXPECT_EQ(r->GetStreamPort(), 0);
    EXPECT_EQ(r->GetRtspPort(), 0);
    EXPECT_TRUE(r->IsSslEnable());
    // With SSL ticked the number from the setup port field is also the HTTPS port, and the web
    // server and setup ports carry the same value.
    EXPECT_EQ(r->GetHttpsPort(), 65535);
    EXPECT_EQ(r->GetWebserverPort(), 65535);
    EXPECT_EQ(r->GetSetupPort(), 65535);
}

// The stored pin ties the device to one certificate. Clearing the box and ticking it again empties
// the pin; leaving the box alone or only clearing it keeps the pin.
TEST_F(ManualRegisterTest, TickingSslAgainTrustsTheDevicesNextCertificate)
{
    const struct {
        const char *what;
        int clicks;
        bool ticked;
        const char *pin;
    } cases[] = {
        {"untouched", 0, true, "ab12"},
        {"unticked and ticked again", 2, true, ""},
        {"unticked", 1, false, "ab12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TySpDeviceInfo record(new DEVICE_INFO);
        record->SetDeviceType(3);
        record->SetAddress(QStringLiteral("127.0.0.1"));
        record->SetSslEnable(true);
        record->SetCertificatePin(QStringLiteral("ab12"));
        open(true, record);
        // The box starts ticked from the record, so two clicks end where they began. The pin must
        // go all the same, which means the dialog has to notice the clicks and not just compare
        // the first state with the last.
        for (int i = 0; i < c.clicks; ++i)
            dialog->sslBox()->click();
        dialog->applyForm();
        EXPECT_EQ(dialog->deviceInfo()->IsSslEnable(), c.ticked);
        EXPECT_EQ(dialog->deviceInfo()->GetCertificatePin(), c.pin);
        delete dialog.data();
    }
}

TEST_F(ManualRegisterTest, TickingSslAgainResetsTheRunningProgramsTrustAtOnce)
{
    // The program's own record, not the edited copy, must forget the pin:
    // its sessions check the next certificate against it.
    TySpDeviceInfo running(new DEVICE_INFO);
    running->SetDeviceType(3);
    running->SetAddress(QStringLiteral("127.0.0.1"));
    running->SetUniqueKey(QStringLiteral("{pinned-camera}"));
    running->SetSslEnable(true);
    running->SetCertificatePin(QStringLiteral("ab12"));
    // The running record goes into the configuration first, so that the dialog has something to
    // find under its unique key.
    ASSERT_TRUE(config.addDevice(running, false, false));
    TySpDeviceInfo record(new DEVICE_INFO);
    // The dialog edits a separate record that carries the same unique key. That key is the link
    // back to the running one.
    record->CopyFrom(*running);
    open(true, record);
    // Gives the dialog access to the program's own devices. The test before this one leaves it out
    // and therefore sees only the edited copy change.
    dialog->setLiveDevices(&config);
    dialog->sslBox()->click();
    dialog->sslBox()->click();
    dialog->applyForm();
    // Looked up again by key, without OK ever being pressed: the running record must have lost its
    // pin by the time the form is applied.
    const TySpDeviceInfo after = config.getDeviceInfoByUniqueKey(QStringLiteral("{pinned-camera}"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->GetCertificatePin().isEmpty());
}

// Every row leaves out one thing that the chosen way of connecting needs. OK must show exactly one
// message, send no signal and keep the dialog open.
TEST_F(ManualRegisterTest, OkRefusesAnIncompleteForm)
{
    struct Case {
        int family;
        const char *name, *address;
        bool useDvrns;
        const char *dvrnsUser;
        // The radio to select, used for family 6 only. 0 asks for the address, 1 for the DVRNS ID
        // and 2 for the peer ID.
        int connection;
        const char *idText;
        const char *message;
    } cases[] = {
        {1, "", "10.0.0.1", false, "", 0, "", "Please enter Device name."},
        {0, "NVR", "", false, "", 0, "", "Please enter IP address name."},
        {0, "NVR", "", true, "", 0, "", "Please enter DVRNS User ID."},
        {0, "NVR", "10.0.0.1", true, "", 0, "", "Please enter DVRNS User ID."},
        {6, "SDK", "10.0.0.1", false, "", 1, "", "Please enter DVRNS User ID."},
        {6, "SDK", "10.0.0.1", false, "", 2, "", "Please enter P2P Peer ID."},
        {6, "SDK", "", false, "", 0, "", "Please enter IP address name."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        open(false);
        // Attached before OK is pressed, so that a signal sent by mistake would be counted.
        QSignalSpy registered(dialog.data(), &QManualRegisterDlg::signalDeviceRegister);
        choose(c.family);
        dialog->nameEdit()->setText(c.name);
        dialog->addressEdit()->setText(c.address);
        dialog->useDvrnsBox()->setChecked(c.useDvrns);
        dialog->dvrnsUserEdit()->setText(c.dvrnsUser);
        if (c.family == 6)
            emit dialog->radio(c.connection)->sigSelectChange(true);
        dialog->idEdit()->setText(c.idText);
        dialog->onOk();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).kind, 4);
        EXPECT_EQ(messages.at(0).text, c.message);
        EXPECT_EQ(registered.count(), 0);
        EXPECT_FALSE(dialog.isNull());
        // Nothing was copied into the record.
        EXPECT_TRUE(dialog->deviceInfo()->GetUuid().isEmpty());
        delete dialog.data();
    }
}

// A failed check does not block registration: the device is added with the status beside it and
// the operator gets one message. This allows a device to be entered while it is switched off.
TEST_F(ManualRegisterTest, AnUnreachableDeviceIsStillRegisteredWith102AndSaysSo)
{
    const quint16 port = closedPort();
    // A camera is one channel with its own streams and no children. A recorder has no streams of
    // its own but one child record per channel, so 32 channels give 32 children.
    struct Case {
        int family;
        int channels;
        int expectType;
        int expectChannels;
        int expectChildren;
        int expectStreams;
    } cases[] = {
        {1, -1, 2, 1, 0, 3},   // camera: three default streams
        {0, 32, 6, 32, 32, 0}, // recorder: its channel records
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        open(false);
        QSignalSpy registered(dialog.data(), &QManualRegisterDlg::signalDeviceRegister);
        choose(c.family);
        dialog->nameEdit()->setText("Far");
        dialog->addressEdit()->setText("127.0.0.1");
        dialog->setupPortEdit()->setText(QString::number(port));
        if (c.channels > 0)
            dialog->channelList()->setCurrentValue(c.channels);
        dialog->onOk();
        ASSERT_EQ(registered.count(), 1);
        // The signal's argument holds a shared pointer, so the record can still be examined once
        // the dialog is gone.
        const auto record = registered.at(0).at(0).value<TySpDeviceInfo>();
        EXPECT_EQ(registered.at(0).at(1).toInt(), 102);
        // If the dialog has already gone, the record is compared with itself and the check passes
        // trivially; otherwise it must be the dialog's own record.
        EXPECT_EQ(record, dialog.isNull() ? record : dialog->deviceInfo());
        EXPECT_EQ(record->GetDeviceType(), c.expectType);
        EXPECT_EQ(record->GetDeviceMaxChannel(), c.expectChannels);
        EXPECT_EQ(record->GetChildCount(), c.expectChildren);
        EXPECT_EQ(record->GetStreamCount(), c.expectStreams);
        // The UUID is given during registration. The refusal test relies on it being empty until
        // then.
        EXPECT_FALSE(record->GetUuid().isEmpty());
        EXPECT_EQ(record->GetWebserverPort(), port);
        ASSERT_EQ(messages.size(), 1) << "the operator is told that the device did not answer";
        EXPECT_EQ(messages.at(0).kind, 3);
        EXPECT_EQ(messages.at(0).text, QStringLiteral("The connection failed."));
        // Emptied so that the next case again counts exactly one message.
        messages.clear();
        // The dialog closes itself and goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deferred deletes normally wait for an event loop, which a test body does not run, so
        // they were delivered by hand just above. After that the guarded pointer must be null.
        EXPECT_TRUE(dialog.isNull());
    }
}

// All three types ask for 64 channels. Types 6 and 4 come out with 32, type 15 keeps 64, and the
// number of child records follows the final count.
TEST_F(ManualRegisterTest, RecordersAreCutTo32ChannelsUnlessSdkRecorders)
{
    struct Case {
        int type;
        int expectChannels;
    } cases[] = {{6, 32}, {4, 32}, {15, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        open(false);
        QSignalSpy registered(dialog.data(), &QManualRegisterDlg::signalDeviceRegister);
        // The values go straight into the dialog's own record, and registerDevice is called
        // instead of onOk, so the form's contents do not overwrite them.
        const TySpDeviceInfo r = dialog->deviceInfo();
        r->SetDeviceType(c.type);
        r->SetDeviceMaxChannel(64);
        r->SetAddress("127.0.0.1");
        r->SetHttpPort(closedPort());
        // The return value is not the check's result: it is 0 even for types whose signal carries
        // 102.
        EXPECT_EQ(dialog->registerDevice(), 0);
        EXPECT_EQ(r->GetDeviceMaxChannel(), c.expectChannels);
        EXPECT_EQ(r->GetChildCount(), c.expectChannels);
        ASSERT_EQ(registered.count(), 1);
        // SDK recorders pass the check without traffic.
        EXPECT_EQ(registered.at(0).at(1).toInt(), c.type == 15 ? 0 : 102);
        delete dialog.data();
    }
}

// Walks a stored recorder through the dialog: the form shows its values, OK changes a copy, and
// the new login spreads to the child records.
TEST_F(ManualRegisterTest, ModifyFillsTheFormAndUpdatesTheChildren)
{
    // There is nothing to modify without a record, so the call is refused with -1.
    EXPECT_EQ(QManualRegisterDlg(nullptr, Qt::WindowFlags(), true).setDeviceInfo(TySpDeviceInfo()), -1);

    TySpDeviceInfo stored(new DEVICE_INFO);
    stored->SetDeviceType(6);
    stored->SetDeviceName("Yard NVR");
    stored->SetAddress("127.0.0.1");
    stored->SetHttpPort(closedPort());
    stored->SetWebserverPort(stored->GetHttpPort());
    stored->SetStreamPort(9350);
    stored->SetDeviceMaxChannel(4);
    stored->SetUuid("{parent}");
    stored->SetID("admin");
    stored->SetPassword("old");
    stored->SetEnableDvrns(false);
    stored->SetDvrnsID("YARD");
    // Two children although the recorder has four channels. Modifying must update those that exist
    // and not create the missing ones, so two are expected again at the end.
    for (int i = 0; i < 2; ++i)
        stored->AddChild(TySpDeviceInfo(new DEVICE_INFO));
    open(true, stored);
    QSignalSpy modified(dialog.data(), &QManualRegisterDlg::signalDeviceModify);
    EXPECT_EQ(dialog->layoutFamily(), 0);
    EXPECT_EQ(dialog->addressEdit()->text(), "127.0.0.1");
    EXPECT_EQ(dialog->videoPortEdit()->text(), "9350");
    EXPECT_EQ(dialog->dvrnsUserEdit()->text(), "YARD");
    // Modify mode lists only the stored channel count and locks it, because the child records
    // already exist.
    EXPECT_EQ(itemTexts(dialog->channelList()), QStringList{"4"});
    EXPECT_FALSE(dialog->channelList()->isEnabled());
    EXPECT_TRUE(dialog->button(QManualRegisterDlg::ButtonLoad)->isHidden());
    EXPECT_EQ(dialog->nameEdit()->text(), "Yard NVR");

    dialog->passwordEdit()->setText("new");
    dialog->onOk();
    ASSERT_EQ(modified.count(), 1);
    // As when adding, an unreachable device does not stop the change: the signal carries 102 and
    // the operator is told.
    EXPECT_EQ(modified.at(0).at(1).toInt(), 102);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, QStringLiteral("The connection failed."));
    const auto record = modified.at(0).at(0).value<TySpDeviceInfo>();
    EXPECT_NE(record, stored); // the dialog's own copy
    EXPECT_EQ(record->GetPassword(), "new");
    // The stored record keeps its old password, so it is up to the receiver of the signal to take
    // over the change.
    EXPECT_EQ(stored->GetPassword(), "old");
    ASSERT_EQ(record->GetChildCount(), 2);
    // Login, address, HTTP port and parent UUID are copied into every child. A child left with the
    // old password could no longer log in to the recorder.
    for (const TySpDeviceInfo &child : record->GetChildren()) {
        EXPECT_EQ(child->GetPassword(), "new");
        EXPECT_EQ(child->GetAddress(), "127.0.0.1");
        EXPECT_EQ(child->GetParentUuid(), "{parent}");
        EXPECT_EQ(child->GetHttpPort(), stored->GetHttpPort());
    }
}

// Type 4 has no row in the family list, so nothing is selected. The form must still be laid out,
// and OK must not replace the type with that of some listed family.
TEST_F(ManualRegisterTest, AnNrsRecordIsShownUnselectedAndKeepsItsType)
{
    TySpDeviceInfo stored(new DEVICE_INFO);
    stored->SetDeviceType(4);
    stored->SetDeviceName("Old NRS");
    stored->SetAddress("127.0.0.1");
    stored->SetHttpPort(closedPort());
    stored->SetDeviceMaxChannel(16);
    open(true, stored);
    QSignalSpy modified(dialog.data(), &QManualRegisterDlg::signalDeviceModify);
    EXPECT_EQ(dialog->familyList()->currentItemData(), nullptr);
    // Layout family 3 is none of the values the list offers. It shows the recorder group without
    // the DVRNS and search port rows, hence the height of 50 against 124 and 92 for the others.
    EXPECT_EQ(dialog->layoutFamily(), 3);
    EXPECT_FALSE(dialog->group(2)->isHidden());
    EXPECT_TRUE(dialog->useDvrnsRow()->isHidden());
    EXPECT_TRUE(dialog->searchPortRow()->isHidden());
    EXPECT_EQ(dialog->group(2)->height(), 50);
    // With no family selected there is no type to take from the list, so the record's own type 4
    // has to survive.
    dialog->onOk();
    ASSERT_EQ(modified.count(), 1);
    EXPECT_EQ(modified.at(0).at(0).value<TySpDeviceInfo>()->GetDeviceType(), 4);
}

// The check by model type, with the simulator's log as proof of the page,
// and what "Test Connection" says for each answer.
TEST_F(ManualRegisterTest, CheckConnectionAgainstTheSimulatorsWebPages)
{
    discoverytest::DiscoverySim sim;
    // One device per outcome: a good answer, a refused login, a missing page and no answer at all.
    ASSERT_TRUE(sim.start({"--device", "name=ok,channel=0", "--device", "name=refuse,channel=0,fault=pagelogin",
                           "--device", "name=missing,channel=0,fault=page404", "--device",
                           "name=mute,channel=0,fault=silent"}));
    open(false);
    choose(1);

    struct PageCase {
        const char *modelType;
        // The type given to the dialog's own record, not to the record being checked, which is
        // always type 2. It decides the page when the model type is empty: 2, 4 and 6 lead to
        // three different pages. A model type that is set goes first, as the EModel row shows.
        int ownType;
        const char *page;
    } pages[] = {
        {"", 2, "/system/network.php"},
        {"", 4, "/setup.php?setup_code=1040100"},
        {"", 6, "/setup.cgi?setup_code=1040100"},
        {"EModel", 2, "/admin/network.html"},
        {"SNModel2", 2, "/setup.cgi?setup_code=1040100"},
    };
    const discoverytest::SimDevice ok = sim.device("ok");
    // Counts the log lines expected so far. Every check adds one, and waiting for that number
    // ensures that last() is this case's request and not the one before.
    int seen = 0;
    for (const PageCase &c : pages) {
        SCOPED_TRACE(c.page);
        TySpDeviceInfo r(new DEVICE_INFO);
        r->SetDeviceType(2);
        r->SetModelType(c.modelType);
        r->SetAddress(ok.address);
        r->SetHttpPort(ok.httpPort);
        r->SetID(sim.user());
        r->SetPassword(sim.password());
        dialog->deviceInfo()->SetDeviceType(c.ownType);
        EXPECT_EQ(dialog->checkConnection(r), 0);
        ASSERT_TRUE(sim.waitForLines("CONN ok", ++seen));
        EXPECT_TRUE(sim.lines("CONN ok").last().contains(QString(" GET ") + c.page + " login"))
            << sim.lines("CONN ok").last().toStdString();
    }

    // Types that pass without any traffic.
    const int before = sim.lines("CONN").size();
    // The device listens and would log any contact, so an unchanged number of CONN lines proves
    // that these types are passed without asking it.
    for (int type : {11, 13, 14, 15, 17, 20, 25}) {
        TySpDeviceInfo r(new DEVICE_INFO);
        r->SetDeviceType(type);
        r->SetAddress(ok.address);
        r->SetHttpPort(ok.httpPort);
        EXPECT_EQ(dialog->checkConnection(r), 0) << type;
    }
    EXPECT_EQ(sim.lines("CONN").size(), before);

    struct AnswerCase {
        const char *device;
        int status;
        const char *text;
        int kind;
    } answers[] = {
        {"ok", 0, "Successfully Connected", 1},
        {"refuse", 103, "Invalid User ID or Password.", 3},
        {"missing", 109, "The login failed.(unknown error)", 3},
        {"mute", 102, "The connection failed.", 3},
    };
    for (const AnswerCase &c : answers) {
        SCOPED_TRACE(c.device);
        const discoverytest::SimDevice d = sim.device(c.device);
        messages.clear();
        dialog->nameEdit()->setText(c.device);
        dialog->addressEdit()->setText(d.address);
        dialog->setupPortEdit()->setText(QString::number(d.httpPort));
        dialog->loginIdEdit()->setText(sim.user());
        dialog->passwordEdit()->setText(sim.password());
        // Stands for a press of the Test button, so the check runs on what was typed into the
        // form.
        emit dialog->clicked(QManualRegisterDlg::ButtonTest);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).text, c.text);
        EXPECT_EQ(messages.at(0).kind, c.kind);
        // The record keeps the form's values.
        EXPECT_EQ(dialog->deviceInfo()->GetAddress(), d.address);
    }
}

// Status 102 covers everything that cannot be tried at all: no record, no address, or an ONVIF
// device without a search object. A DVRNS failure has its own code, 108.
TEST_F(ManualRegisterTest, ChecksThatCannotReachTheDeviceFailWithoutTraffic)
{
    open(false);
    EXPECT_EQ(dialog->checkConnection(TySpDeviceInfo()), 102);
    TySpDeviceInfo r(new DEVICE_INFO);
    r->SetDeviceType(2);
    EXPECT_EQ(dialog->checkConnection(r), 102); // no address
    r->SetDeviceType(3);
    r->SetAddress("127.0.0.1");
    EXPECT_EQ(dialog->checkConnection(r), 102); // ONVIF without a search object

    // A recorder through DVRNS is refused while the DVRNS server cannot be
    // reached (a closed loopback port: the built-in server's name would ask
    // the computer's resolver).
    QSettings().setValue(QStringLiteral("Dvrns/Server"), QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    // Puts the setting just written into effect, so the two lines must stay in this order and come
    // before the check.
    dvrns::applyServerSetting();
    dialog->deviceInfo()->SetDeviceType(6);
    r->SetDeviceType(6);
    // The record still has an address, but with DVRNS enabled the check goes through the DVRNS
    // server, and its failure decides the result.
    r->SetEnableDvrns(true);
    r->SetDvrnsID("ABCDEFGH");
    EXPECT_EQ(dialog->checkConnection(r), 108);
    EXPECT_EQ(QManualRegisterDlg::statusText(108), "The connection failed.(DVRNS)");
    // P2P without DVRNS passes unchecked.
    r->SetEnableDvrns(false);
    r->SetEnableP2p(true);
    EXPECT_EQ(dialog->checkConnection(r), 0);
}

namespace {

// A catalogue with a single model. The camera's ModelType repeats the id of the Type entry, so
// change both together.
const char kModelList[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ModelList><Class><ModelTypeList>"
    "<Type id=\"SNModel\"><Name>SN recorder</Name></Type></ModelTypeList></Class><Cameras>"
    "<Camera id=\"1\"><ModelType>SNModel</ModelType><Model name=\"ZN-1600\"/></Camera>"
    "</Cameras></ModelList>";

// The static local runs its lambda on the first call only, so the folder is written once and the
// same path is returned afterwards.
QString catalogueDir()
{
    static const QString dir = [] {
        const QString d = orvtest::makeTempDir(QStringLiteral("manualcatalogue"));
        orvtest::writeFile(d + QStringLiteral("/ModelList.xml"), kModelList);
        return d;
    }();
    return dir;
}

} // namespace

// "Load" against the simulator: what the device reports fills the form,
// the port question names the device's ports, and failures say why.
TEST_F(ManualRegisterTest, LoadFillsTheFormFromTheDevice)
{
    discoverytest::DiscoverySim sim;
    ASSERT_TRUE(sim.start({"--device", "name=onvif,channel=1", "--device", "name=cam,channel=0", "--device",
                           "name=moved,channel=0,fault=wronglogin"}));
    DevSearch search;
    open(false);
    // Load asks devices through this object. It is set after opening because the dialog starts
    // without one, as the last part of this test and the check without a search object show.
    dialog->devSearch = &search;
    dialog->setModelListFolder(catalogueDir());

    // Nothing to ask.
    dialog->addressEdit()->clear();
    dialog->loadDeviceInfo();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, "Please enter the address");
    EXPECT_EQ(messages.at(0).kind, 2);

    // Fills the form for one device and empties the message list, so each Load below counts from
    // zero. The family is chosen first because a change of family writes its default ports over
    // whatever was typed.
    auto fill = [&](int family, const discoverytest::SimDevice &d) {
        messages.clear();
        choose(family);
        dialog->addressEdit()->setText(d.address);
        dialog->setupPortEdit()->setText(QString::number(d.httpPort));
        dialog->videoPortEdit()->setText("554");
        dialog->loginIdEdit()->setText(sim.user());
        dialog->passwordEdit()->setText(sim.password());
    };

    // An ONVIF camera whose stream port differs: the question, then Yes.
    const discoverytest::SimDevice onvif = sim.device("onvif");
    fill(2, onvif);
    emit dialog->clicked(QManualRegisterDlg::ButtonLoad);
    // Two messages: the port question, which the recorder answers with 1, and then the success.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).kind, 2);
    EXPECT_TRUE(messages.at(0).text.startsWith("Different input port and the device port. Do you want to change?"));
    // The numbers in brackets are the device's ports, stream port first and HTTP port second. The
    // form had 554, so 8554 is the one that differs.
    EXPECT_TRUE(messages.at(0).text.endsWith(QStringLiteral("(8554, %1)").arg(onvif.httpPort)))
        << messages.at(0).text.toStdString();
    EXPECT_EQ(messages.at(1).text, "Successfully Loaded");
    EXPECT_EQ(messages.at(1).kind, 1);
    // The Yes put the device's stream port into the form in place of 554.
    EXPECT_EQ(dialog->videoPortEdit()->text(), "8554");
    const TySpDeviceInfo r = dialog->deviceInfo();
    // What was loaded is already in the record, without OK being pressed, including the catalogue
    // ids that an ONVIF camera needs.
    EXPECT_EQ(r->GetDeviceType(), 3);
    EXPECT_EQ(r->GetModelType(), "ONVIF");
    EXPECT_EQ(r->GetPdiModelID(), 9);
    EXPECT_EQ(r->GetManufactureID(), 1);
    EXPECT_EQ(r->GetAddress(), onvif.address);
    EXPECT_EQ(dialog->onvifUriEdit()->text(), QStringLiteral("http://%1/onvif/device_service").arg(onvif.address));
    EXPECT_GT(itemTexts(dialog->highStreamList()).size(), 0);
    EXPECT_EQ(itemTexts(dialog->channelList()), QStringList{"1"});
    EXPECT_FALSE(sim.lines("CONN onvif").isEmpty());

    // The same ports typed: no question.
    fill(1, sim.device("cam"));
    dialog->loadDeviceInfo();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, "Successfully Loaded");
    EXPECT_EQ(dialog->deviceInfo()->GetDeviceType(), 2);

    // A refused login.
    fill(1, sim.device("moved"));
    dialog->loadDeviceInfo();
    // One message means that neither the port question nor the success text followed the refused
    // login.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, "Invalid User ID or Password.");

    // Without a search object nothing is asked.
    dialog->devSearch = nullptr;
    fill(1, sim.device("cam"));
    dialog->loadDeviceInfo();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text,
              "Failed to obtain device information. Please check the connection information.");
}

// The ONVIF check asks the device service; an ONVIF camera registers with
// the check's status.
// A camera that takes the connection and never answers: the ONVIF check and
// Load wait for it on a worker while the window goes on drawing.
TEST_F(ManualRegisterTest, TheOnvifCheckAndLoadWaitOffTheGuiThread)
{
    // Accepts connections but never writes a byte, so the client can only wait for its own time
    // limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    // Keeps the accepted sockets open. If they were closed, the client would see the end of the
    // connection at once and there would be no wait to measure.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    DevSearch search;
    open(false);
    dialog->devSearch = &search;
    // The timer fires only while the GUI thread handles events. At one tick per 100 ms, more than
    // 10 ticks mean over a second of waiting with the window still alive; a blocked thread would
    // give about none.
    int ticks = 0;
    QTimer gui;
    QObject::connect(&gui, &QTimer::timeout, [&] { ++ticks; });
    gui.start(100);

    TySpDeviceInfo r(new DEVICE_INFO);
    r->SetDeviceType(3);
    r->SetAddress("127.0.0.1");
    r->SetHttpPort(silent.serverPort());
    // Any failure code will do here, since the test is about where the waiting happens.
    EXPECT_NE(dialog->checkConnection(r), 0);
    EXPECT_GT(ticks, 10) << "the check held the GUI thread";

    // Reset so that Load has to earn its ticks itself and cannot live on those from the check.
    ticks = 0;
    choose(2);
    dialog->addressEdit()->setText("127.0.0.1");
    dialog->setupPortEdit()->setText(QString::number(silent.serverPort()));
    dialog->loginIdEdit()->setText("admin");
    dialog->passwordEdit()->setText("admin");
    dialog->loadDeviceInfo();
    EXPECT_GT(ticks, 10) << "Load held the GUI thread";
    ASSERT_EQ(messages.size(), 1);
    // The sockets are children of the server. Deleting them here, while it still exists, takes
    // them out of its care, so they are not deleted twice.
    qDeleteAll(held);
}

// First the status of the check alone, then what OK makes of it. Unlike 102, the status 107 for an
// unsupported model stops the registration.
TEST_F(ManualRegisterTest, OnvifCamerasAreCheckedThroughTheDeviceService)
{
    discoverytest::DiscoverySim sim;
    ASSERT_TRUE(sim.start({"--device", "name=onvif,channel=1", "--device", "name=moved,channel=1,fault=wronglogin",
                           "--device", "name=odd,channel=1,fault=unknownmodel"}));
    DevSearch search;
    open(false);
    dialog->devSearch = &search;
    struct Case {
        const char *device;
        int status;
    } cases[] = {{"onvif", 0}, {"moved", 103}, {"odd", 107}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        const discoverytest::SimDevice d = sim.device(c.device);
        TySpDeviceInfo r(new DEVICE_INFO);
        r->SetDeviceType(3);
        r->SetAddress(d.address);
        r->SetHttpPort(d.httpPort);
        r->SetID(sim.user());
        r->SetPassword(sim.password());
        EXPECT_EQ(dialog->checkConnection(r), c.status);
    }

    // A model the device service does not support stops the registration;
    // a supported one registers with status 0.
    QSignalSpy registered(dialog.data(), &QManualRegisterDlg::signalDeviceRegister);
    // Chosen once for both devices: the form stays the same while only its fields change.
    choose(2);
    // The unsupported camera comes first on purpose of the test: the dialog has to survive the
    // refusal and then register the second camera.
    for (const char *name : {"odd", "onvif"}) {
        const discoverytest::SimDevice d = sim.device(name);
        messages.clear();
        dialog->nameEdit()->setText("Parking");
        dialog->addressEdit()->setText(d.address);
        dialog->setupPortEdit()->setText(QString::number(d.httpPort));
        dialog->loginIdEdit()->setText(sim.user());
        dialog->passwordEdit()->setText(sim.password());
        dialog->onOk();
        if (QLatin1String(name) == QLatin1String("odd")) {
            EXPECT_EQ(registered.count(), 0);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.at(0).text, "The model does not support.");
            EXPECT_EQ(messages.at(0).kind, 3);
            EXPECT_FALSE(dialog.isNull());
        }
    }
    // Counted over both passes, so the one signal belongs to the supported camera.
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(1).toInt(), 0);
    const TySpDeviceInfo onvif = registered.at(0).at(0).value<TySpDeviceInfo>();
    EXPECT_EQ(onvif->GetModelType(), "ONVIF");
    // The catalogue ids that the session picks the plug-in by, as a found
    // ONVIF camera gets them.
    EXPECT_EQ(onvif->GetPdiModelID(), 9);
    EXPECT_EQ(onvif->GetPdiProtocolID(), 4);
    EXPECT_EQ(onvif->GetManufactureID(), 1);
    // The list was emptied at the start of the second pass, so a successful registration shows no
    // message at all.
    EXPECT_TRUE(messages.isEmpty());
}

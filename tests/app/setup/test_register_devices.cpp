// Registering discovered devices: "Add Device" in the search dialog and the
// "Add device" dialog, over the real search library and the discovery
// simulator on loopback. The simulator's log shows which address and page
// each step reached; modal dialogs are answered through the panel seams.
#include "setupfixture.h"

#include <discovery_sim.h>

#include <devsearch/devsearch.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/discovery/qdevicetblview.h>
#include <setup/discovery/qdiscoverydlg.h>
#include <setup/registration/qadddevicedlg.h>
#include <widgets/colorlineedit.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>
#include <widgets/psbutton.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <functional>
#include <memory>

using discoverytest::DiscoverySim;
using discoverytest::SimDevice;
using ORVALITEV2::PanelSeams;

namespace {

// A catalogue that knows none of the simulator's models: each device
// settles its family from what it reports.
QString catalogueDir()
{
    // The initialiser runs on the first call only, so later callers in the same process share one
    // folder and one ModelList.xml.
    static const QString dir = [] {
        const QString d = orvtest::makeTempDir(QStringLiteral("registercatalogue"));
        // The one model listed is ZN-1600, while found() reports IPC-A100, so a lookup by model
        // name finds no match.
        orvtest::writeFile(d + QStringLiteral("/ModelList.xml"),
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><ModelList><Class><ModelTypeList>"
                           "<Type id=\"SNModel\"><Name>SN recorder</Name></Type></ModelTypeList></Class><Cameras>"
                           "<Camera id=\"1\"><ModelType>SNModel</ModelType><Model name=\"ZN-1600\"/></Camera>"
                           "</Cameras></ModelList>");
        return d;
    }();
    return dir;
}

// The simulator puts a device's zero-configuration address at 127.0.2.N
// beside its 127.0.1.N.
QString zeroConfOf(const SimDevice &d)
{
    QString out = d.address;
    return out.replace(QStringLiteral("127.0.1."), QStringLiteral("127.0.2."));
}

// A simulated device as the search lists it.
DEVICE_INFO_T found(const SimDevice &d, bool withZeroConf = false)
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, d.name);
    SetDeviceInfoText(r.modelName, QStringLiteral("IPC-A100"));
    SetDeviceInfoText(r.ipAddress, d.address);
    SetDeviceInfoText(r.macAddress, d.mac);
    SetDeviceInfoText(r.secondId, QStringLiteral("urn:uuid:") + d.address);
    // Without the flag the field stays as MakeEmptyDeviceInfoT() left it, and the dialogs have
    // just the IP address to try.
    if (withZeroConf)
        SetDeviceInfoText(r.zeroConfAddress, zeroConfOf(d));
    r.valid = 1;
    r.reportKind = 1;
    r.channel = quint8(d.channel);
    r.httpPort = d.httpPort;
    r.httpsPort = 443;
    // A channel 2 device gets its HTTP port as its RTSP port as well; the other channels get 554.
    r.rtspPort = d.channel == 2 ? d.httpPort : 554;
    return r;
}

// Joins a list into one string, so that a failed comparison prints both lists as readable lines.
std::string joined(const QStringList &list)
{
    return list.join(QLatin1String(" | ")).toStdString();
}

// Runs f on every turn of the event loop until it returns true.
class Poller : public QObject
{
public:
    // f is called from the event loop, never from the constructor, so it runs only while something
    // spins the loop, such as a registration that is waiting. Whatever f captures by reference
    // must outlive the Poller.
    explicit Poller(std::function<bool()> f) : m_f(std::move(f))
    {
        // A zero interval makes the timer fire each time the loop has handled its pending events,
        // so f can act in the middle of a blocking call.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_f())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_f;
    QTimer m_timer;
};

// One signalDeviceRegister as it arrived: the record and its outcome code, where 0 is a completed
// registration.
struct Emitted {
    TySpDeviceInfo record;
    int code;
};

// Tests call startSim() first, since it creates the dialog that list() and marked() use. list()
// then fills and checks the rows, the test triggers an action, and emitted and reached() tell what
// came out and what went over the network.
class RegisterTest : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        // Made after the base set-up, so that the page is built with the skin already in place.
        ownerPage = std::make_unique<QDeviceRegisterGroupDlg>();
    }
    void TearDown() override
    {
        // The search dialog goes before the page that made it. The QPointer is null if the dialog
        // has already been deleted, and deleting null does nothing.
        delete dialog.data();
        ownerPage.reset();
        SetupSkinTest::TearDown();
    }

    // Each entry is one device description, passed to the simulator as its own --device argument.
    void startSim(const QStringList &devices)
    {
        // Devices without a password of their own take the library's default one, so the default
        // login succeeds on them.
        QStringList args = {"--password", DEVICE_INFO::DefaultPassword()};
        for (const QString &d : devices)
            args << "--device" << d;
        ASSERT_TRUE(sim.start(args));
        // The search gets the simulator's transport before the page and its dialog receive the
        // search, so no request is made over another one.
        search.SetTransport(sim.transport());
        ownerPage->setDevSearch(&search);
        dialog = ownerPage->makeDiscoveryDialog();
        dialog->setModelListFolder(catalogueDir());
        // Appends in the order of arrival, which lets tests tell the devices apart by position.
        QObject::connect(dialog.data(), &QDiscoveryDlg::signalDeviceRegister, &sink,
                         [this](TySpDeviceInfo record, int code) { emitted.append({record, code}); });
    }
    void list(const QList<DEVICE_INFO_T> &records)
    {
        for (const DEVICE_INFO_T &r : records)
            dialog->addSearchResult(r, true);
        // Checks every row, the ones already marked registered included, so that tests can see
        // those being skipped.
        for (int row = 0; row < dialog->deviceTable()->deviceCount(); ++row)
            dialog->deviceTable()->deviceModel()->setChecked(row, 0, true);
    }
    // The names of the table's rows marked registered.
    QStringList marked()
    {
        QStringList out;
        QDeviceTblView *table = dialog->deviceTable();
        for (int row = 0; row < table->deviceCount(); ++row) {
            const DEVICE_INFO_T r = table->getDeviceInfo(table->model()->index(row, 0));
            // Only the low byte of the field holds the mark; the higher bits are masked off before
            // the comparison.
            if ((r.registered & 0xff) == 1)
                out << DeviceInfoText(r.deviceName);
        }
        // Sorted, so the expected lists are alphabetical and do not depend on the order of the
        // rows.
        out.sort();
        return out;
    }
    // The HTTP requests that reached device name: "address path".
    QStringList reached(const QString &name)
    {
        QStringList out;
        // The space after the name keeps "sn" from also matching the lines of "sn2".
        for (const QString &l : sim.lines(QStringLiteral("CONN ") + name + QLatin1Char(' '))) {
            const QStringList parts = l.split(QLatin1Char(' '));
            // A line splits into CONN, name, address, method and path, so parts 2 and 4 are the
            // address and the path. Shorter lines carry no path and are left out.
            if (parts.size() >= 5)
                out << parts.at(2) + QLatin1Char(' ') + parts.at(4);
        }
        return out;
    }

    DevSearch search;
    DiscoverySim sim;
    std::unique_ptr<QDeviceRegisterGroupDlg> ownerPage;
    QPointer<QDiscoveryDlg> dialog;
    // Context object for the signal connections; it has no slots, the lambdas do the work.
    QObject sink;
    QList<Emitted> emitted;
};

} // namespace

// --- from the search dialog -------------------------------------------------

TEST_F(RegisterTest, TwoRegisterWithTheDefaultLoginAndTheThirdIsAskedFor)
{
    // "zc" answers only at its zero-configuration address. "ip" is listed with such an address but
    // answers only at its IP address. "other" refuses the default password, and "known" is
    // registered beforehand.
    startSim({"name=zc,channel=0,zeroconf=only", "name=ip,channel=0", "name=other,channel=0,password=s3cret",
              "name=known,channel=0"});
    dialog->setRegisteredMacs({sim.device("known").mac});
    list({found(sim.device("zc"), true), found(sim.device("ip"), true), found(sim.device("other")),
          found(sim.device("known"))});
    ASSERT_EQ(marked(), QStringList{"known"});

    int addDialogs = 0;
    QStringList markedWhenAsked;
    QString askedFor;
    QMap<QString, QString> knownWhenAsked;
    PanelSeams seams;
    // Stands in for the modal loop and answers the dialog on the spot. The marks are read before
    // the login is typed, so they show that the run had finished with "zc" and "ip" before it
    // asked about "other".
    seams.runModal = [&](QDialog *modal) {
        auto *add = qobject_cast<QAddDeviceDlg *>(modal);
        EXPECT_TRUE(add);
        if (!add)
            return 0;
        ++addDialogs;
        markedWhenAsked = marked();
        EXPECT_EQ(add->deviceCount(), 1);
        askedFor = add->deviceLabel()->text();
        knownWhenAsked = add->knownDevices();
        add->show();
        add->loginEdit()->setText("admin");
        add->passwordEdit()->setText("s3cret");
        add->slotClickedMenuButton(QAddDeviceDlg::ButtonOk);
        EXPECT_FALSE(add->isVisible()) << "registering the only device closes the dialog";
        return 0;
    };
    PanelSeams::Scope scope(seams);
    // The whole run, the answer to the modal dialog included, is over when this call returns, so
    // the results can be checked at once.
    dialog->slotClickedMenuButton(QDiscoveryDlg::ButtonAddDevice);

    EXPECT_EQ(addDialogs, 1);
    EXPECT_EQ(markedWhenAsked, (QStringList{"ip", "known", "zc"}));
    EXPECT_EQ(askedFor, "other - " + sim.device("other").address);
    EXPECT_TRUE(knownWhenAsked.isEmpty()) << "a refused fetch builds no record to remember";
    // "zc" and "ip" come from the run with the default login; the third signal is the registration
    // made in the add-device dialog, passed on by the search dialog. "known" gives none.
    ASSERT_EQ(emitted.size(), 3);
    EXPECT_EQ(emitted.at(0).record->GetAddress(), zeroConfOf(sim.device("zc"))) << "registered where it answered";
    EXPECT_EQ(emitted.at(0).record->GetZeroConfAddress(), zeroConfOf(sim.device("zc")));
    EXPECT_EQ(emitted.at(1).record->GetAddress(), sim.device("ip").address)
        << "its zero-configuration address gave 102";
    EXPECT_EQ(emitted.at(2).record->GetAddress(), sim.device("other").address);
    for (const Emitted &e : qAsConst(emitted))
        EXPECT_EQ(e.code, 0);
    EXPECT_EQ(marked(), (QStringList{"ip", "known", "other", "zc"}));
    EXPECT_TRUE(reached("known").isEmpty()) << "a marked row is skipped without a request";
    EXPECT_TRUE(dialog->registeredMacs().contains(sim.device("other").mac));
    // The first request logged shows where each device was reached: "zc" at 127.0.2.N, "ip" at
    // 127.0.1.N.
    EXPECT_EQ(reached("zc").first(), zeroConfOf(sim.device("zc")) + " /cgi-bin/deviceinfo.cgi");
    EXPECT_EQ(reached("ip").first(), sim.device("ip").address + " /cgi-bin/deviceinfo.cgi");
    EXPECT_EQ(dialog->loadingDialog(), nullptr);
}

TEST_F(RegisterTest, AVendorZeroRecorderIsCutTo32ChannelsAndAFailedWebLoginIsRemembered)
{
    // "wide" reports 64 channels, twice what the record may hold. "locked" gives its device
    // information but refuses the login on its web page.
    startSim({"name=wide,channel=0,family=SNModel2,channels=64", "name=locked,channel=0,fault=pagelogin"});
    list({found(sim.device("wide")), found(sim.device("locked"))});
    QMap<QString, QString> known;
    PanelSeams seams;
    // Returns without entering a login, so "locked" stays unregistered and only "wide" is emitted.
    seams.runModal = [&](QDialog *modal) {
        if (auto *add = qobject_cast<QAddDeviceDlg *>(modal))
            known = add->knownDevices();
        return 0;
    };
    PanelSeams::Scope scope(seams);
    dialog->slotPopupMenu(QDeviceTblView::MenuAddDevice);

    ASSERT_EQ(emitted.size(), 1);
    const TySpDeviceInfo wide = emitted.first().record;
    // Both the channel limit and the child records actually built must be cut from 64 to 32.
    EXPECT_EQ(wide->GetDeviceMaxChannel(), 32);
    EXPECT_EQ(wide->GetChildCount(), 32);
    EXPECT_EQ(sim.lines("REQ wide GET"), QStringList{"REQ wide GET /setup.cgi?setup_code=1040100"});
    // The map is keyed by MAC address and gets an entry once a record has been built, even if a
    // later step fails. A refused fetch, which comes before that, leaves it empty.
    ASSERT_EQ(known.size(), 1) << "built, then refused on its web page";
    EXPECT_TRUE(known.contains(sim.device("locked").mac));
}

TEST_F(RegisterTest, ClosingTheWaitNoticeOpensNoAddDeviceDialogAndARebootStillWorks)
{
    // "c1" has another password, so a run that was not stopped would end by asking for its login
    // in the add-device dialog.
    startSim({"name=c1,channel=0,password=other", "name=c2,channel=0", "name=c3,channel=0"});
    list({found(sim.device("c1")), found(sim.device("c2")), found(sim.device("c3"))});
    PanelSeams seams;
    seams.runModal = [](QDialog *modal) {
        EXPECT_FALSE(qobject_cast<QAddDeviceDlg *>(modal)) << "the run was stopped";
        return 0;
    };
    PanelSeams::Scope scope(seams);
    bool closed = false;
    {
        // Must exist before the call below, which blocks until the run ends. The inner scope
        // destroys it before the reboot part starts.
        Poller closer([&] {
            QLoaddingDlg *wait = dialog->loadingDialog();
            // The notice may not exist or be shown yet; returning false tries again on the next
            // turn of the loop.
            if (!wait || !wait->isVisible())
                return false;
            wait->closeButton()->click();
            closed = true;
            return true;
        });
        dialog->registerCheckedDevices();
    }
    ASSERT_TRUE(closed);
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_TRUE(reached("c2").isEmpty()) << "stopped before the next device";
    EXPECT_EQ(dialog->loadingDialog(), nullptr);

    // Checks rows 1 and 2 and clears row 0, so the reboot goes to "c2" and "c3" and leaves out
    // "c1".
    for (int row = 1; row < 3; ++row)
        dialog->deviceTable()->deviceModel()->setChecked(row, 0, true);
    dialog->deviceTable()->deviceModel()->setChecked(0, 0, false);
    dialog->requestReboot();
    // Waits for the last device in the list; the line of "c2", which comes earlier, is then read
    // without a wait of its own.
    ASSERT_TRUE(sim.waitForLines("REQ c3 system.cgi", 1));
    EXPECT_EQ(sim.lines("REQ c2 system.cgi"), QStringList{"REQ c2 system.cgi action=reboot"});
}

// --- the add-device dialog ----------------------------------------------------

namespace {

// One row of the table below: the login typed for a simulated device, and the message, codes and
// pages it must lead to. Empty codes mean that no signal is sent; empty pages mean that the
// attempt never asked for a web page.
struct Outcome {
    const char *name;
    const char *device;  // simulator device
    QString loginId;
    QString password;
    // Changes the listed record (a port, the channel), null for none.
    std::function<void(DEVICE_INFO_T &)> adjust;
    const char *message;
    QList<int> codes;  // emitted, in order
    QStringList pages;  // web pages the device served or refused, in order
};

} // namespace

TEST_F(RegisterTest, TheAddDeviceDialogReportsEachOutcome)
{
    startSim({"name=cam,channel=0", "name=onv,channel=1", "name=odd,channel=0,vendor=1,family=XModel,channels=4",
              "name=h,channel=0,vendor=1,family=HModel", "name=e,channel=0,vendor=1,family=EModel",
              "name=sn,channel=0,vendor=1,family=SNModel", "name=sn2,channel=0,vendor=1,family=SNModel2",
              "name=locked,channel=0,fault=pagelogin", "name=gone,channel=0,fault=page404",
              "name=sdk,channel=2,vendor=2,type=1", "name=unk,channel=0,fault=unknownmodel"});
    const QString user = DiscoverySim::user();
    const QString pass = DEVICE_INFO::DefaultPassword();
    // Two messages differ only in their full stop. "Invalid User ID or Password." belongs to a
    // refused fetch and comes without a signal; the text without the stop belongs to a failed web
    // page and comes with code 103 or 109.
    const Outcome outcomes[] = {
        {"a refused fetch", "cam", user, "wrong", nullptr, "Invalid User ID or Password.", {}, {}},
        {"a model the library does not serve", "unk", user, pass, nullptr, "The model does not support.", {}, {}},
        {"no device service at the address", "onv", user, pass,
         [](DEVICE_INFO_T &r) { r.channel = 0; }, "The model does not support.", {}, {}},
        {"an unbuildable model", "odd", user, pass, nullptr, "The model does not support.", {}, {}},
        {"nothing listens, twice", "cam", user, pass,
         [](DEVICE_INFO_T &r) {
             r.httpPort = 1;
             SetDeviceInfoText(r.zeroConfAddress, QStringLiteral("127.0.3.1"));
         },
         "Connect Failed.", {}, {}},
        {"an empty password", "cam", user, QString(), nullptr, "Please enter your Login ID and Password.", {}, {}},
        {"an empty ID", "cam", QString(), pass, nullptr, "Please enter your Login ID and Password.", {}, {}},
        {"channel 1: an empty ID", "onv", QString(), QString(), nullptr, "Please enter your Login ID and Password.",
         {}, {}},
        {"channel 1: an empty password is tried", "onv", user, QString(), nullptr, "Invalid User ID or Password.",
         {}, {}},
        {"the web page refuses the login", "locked", user, pass, nullptr, "Invalid User ID or Password", {103},
         {"/system/network.php"}},
        {"the web page is missing", "gone", user, pass, nullptr, "Invalid User ID or Password", {109},
         {"/system/network.php"}},
        {"HModel", "h", user, pass, nullptr, "", {0}, {"/system/network.php"}},
        {"EModel", "e", user, pass, nullptr, "", {0}, {"/admin/network.html"}},
        {"SNModel", "sn", user, pass, nullptr, "", {0}, {"/setup.php?setup_code=1040100"}},
        {"SNModel2", "sn2", user, pass, nullptr, "", {0}, {"/setup.cgi?setup_code=1040100"}},
        {"ONVIF: no page", "onv", user, pass, nullptr, "", {0}, {}},
        {"SDK: no page", "sdk", user, pass, nullptr, "", {0}, {}},
    };
    for (const Outcome &o : outcomes) {
        SCOPED_TRACE(o.name);
        // The log keeps growing over all the cases, so its length is noted here and only the lines
        // after it count for this case.
        const int before = sim.lines().size();
        DEVICE_INFO_T r = found(sim.device(o.device));
        if (o.adjust)
            o.adjust(r);
        QAddDeviceDlg add;
        add.setDevSearch(&search);
        add.setModelListFolder(catalogueDir());
        add.setDevices({r});
        QList<int> codes;
        QObject::connect(&add, &QAddDeviceDlg::signalDeviceRegister, &sink,
                         [&codes](TySpDeviceInfo, DEVICE_INFO_T, int code) { codes << code; });
        // Shown before OK is pressed; otherwise the visibility check below could not tell a closed
        // dialog from one never opened.
        add.show();
        add.loginEdit()->setText(o.loginId);
        add.passwordEdit()->setText(o.password);
        add.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);
        EXPECT_EQ(add.messageLabel()->text(), o.message);
        EXPECT_EQ(codes, o.codes);
        EXPECT_EQ(add.isVisible(), !o.codes.contains(0)) << "a registration closes the dialog";
        // Checked for every outcome, so a failed or rejected attempt must also leave the dialog
        // ready for another try.
        EXPECT_FALSE(add.isRunning());
        EXPECT_TRUE(add.button(QAddDeviceDlg::ButtonOk)->isEnabled());
        QStringList pages;
        const QStringList lines = sim.lines().mid(before);
        for (const QString &l : lines) {
            const QStringList parts = l.split(QLatin1Char(' '));
            // Keeps the GET requests for web pages and drops the device information and ONVIF
            // service calls, which belong to the fetch before the page.
            if (parts.size() >= 5 && parts.at(0) == "CONN" && parts.at(3) == "GET"
                && !parts.at(4).startsWith("/cgi-bin/") && !parts.at(4).startsWith("/onvif/"))
                pages << parts.at(4);
        }
        // The login goes after the device's challenge: one page, asked twice.
        pages.removeDuplicates();
        EXPECT_EQ(joined(pages), joined(o.pages));
    }
}

TEST_F(RegisterTest, AnSNModel2RecorderIsRetriedAtItsIpAddress)
{
    // The device answers at both addresses, but its setup page fails at the zero-configuration
    // one, so only the IP address can complete the registration.
    startSim({"name=rec,channel=0,vendor=1,family=SNModel2,zeroconf=both,fault=zeroconfnopage"});
    const SimDevice d = sim.device("rec");
    QAddDeviceDlg add;
    add.setDevSearch(&search);
    add.setModelListFolder(catalogueDir());
    add.setDevices({found(d, true)});
    // The record changes after its first report: its address as reported.
    QStringList outcomes;
    QObject::connect(&add, &QAddDeviceDlg::signalDeviceRegister, &sink,
                     [&](TySpDeviceInfo record, DEVICE_INFO_T, int code) {
                         // Stores the address as text while the signal is being handled; reading
                         // it from the record afterwards would give the final address for both
                         // reports.
                         outcomes << QStringLiteral("%1 %2").arg(code).arg(record->GetAddress());
                     });
    add.loginEdit()->setText(DiscoverySim::user());
    add.passwordEdit()->setText(DEVICE_INFO::DefaultPassword());
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);

    // One press of OK gives two signals: 102 for the zero-configuration address, tried first, then
    // 0 for the IP address.
    EXPECT_EQ(outcomes, (QStringList{"102 " + zeroConfOf(d), "0 " + d.address}));
    // REQ lines show the page requested once, while the CONN lines read by reached() show attempts
    // at both addresses.
    EXPECT_EQ(sim.lines("REQ rec GET"), QStringList{"REQ rec GET /setup.cgi?setup_code=1040100"});
    const QStringList pages = reached("rec").filter("/setup.cgi");
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages.first().startsWith(zeroConfOf(d)));
    EXPECT_TRUE(pages.last().startsWith(d.address + " "));
}

TEST_F(RegisterTest, TheKnownDeviceMapRestoresTheIdentifierAndTheListMovesOn)
{
    startSim({"name=locked,channel=0,fault=pagelogin", "name=a,channel=0", "name=b,channel=0"});
    const QString uuid = QStringLiteral("{5ea4c400-0000-0000-0000-00000000abcd}");
    QAddDeviceDlg add;
    add.setDevSearch(&search);
    add.setModelListFolder(catalogueDir());
    // Set before OK is pressed, so the record built for this MAC address takes the remembered
    // identifier and not a new one.
    add.setKnownDevices({{sim.device("locked").mac, uuid}});
    add.setDevices({found(sim.device("locked")), found(sim.device("a")), found(sim.device("b"))});
    // The dialog is not shown yet, so isVisible() would be false for any button; isVisibleTo()
    // tells whether this one will appear with it.
    EXPECT_TRUE(add.button(QAddDeviceDlg::ButtonNext)->isVisibleTo(&add));
    QList<Emitted> outcomes;
    QObject::connect(&add, &QAddDeviceDlg::signalDeviceRegister, &sink,
                     [&](TySpDeviceInfo record, DEVICE_INFO_T, int code) { outcomes.append({record, code}); });
    add.show();
    add.loginEdit()->setText(DiscoverySim::user());
    add.passwordEdit()->setText(DEVICE_INFO::DefaultPassword());
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);
    // Guards the first() calls below, which need a list that is not empty.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.first().code, 103);
    EXPECT_EQ(outcomes.first().record->GetUuid(), uuid);
    EXPECT_EQ(add.currentIndex(), 0) << "a failure keeps the device current";

    // Next, next: the last one; next again stays there.
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonNext);
    // The index goes from 0 to 1 to 2, and the third press leaves it at 2.
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonNext);
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonNext);
    EXPECT_EQ(add.currentIndex(), 2);
    EXPECT_TRUE(add.messageLabel()->text().isEmpty()) << "moving clears the message";
    add.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes.last().code, 0);
    // A registered device leaves the list: with "b" at index 2 removed, two remain, and the index
    // drops to 1, which is "a".
    EXPECT_EQ(add.deviceCount(), 2);
    EXPECT_EQ(add.currentIndex(), 1) << "after the last one, the new last one";
    EXPECT_EQ(add.deviceLabel()->text(), "a - " + sim.device("a").address);
    // The dialog closes only when its last device is registered; here "locked" and "a" are still
    // waiting.
    EXPECT_TRUE(add.isVisible());
}

TEST_F(RegisterTest, TheDeviceLabelNamesTheZeroConfigurationAddressOnlyWhenItDiffers)
{
    // The three cases are no second address, one that differs only in letter case and counts as
    // the same, and one that differs and is added after a comma.
    struct Case {
        const char *ip;
        const char *zeroConf;
        const char *label;
    } cases[] = {
        {"192.168.1.5", "", "Door - 192.168.1.5"},
        {"fe80::1:ab", "FE80::1:AB", "Door - fe80::1:ab"},
        {"192.168.1.5", "169.254.1.5", "Door - 192.168.1.5, 169.254.1.5"},
    };
    for (const Case &c : cases) {
        DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
        SetDeviceInfoText(r.deviceName, QStringLiteral("Door"));
        SetDeviceInfoText(r.ipAddress, QString::fromLatin1(c.ip));
        SetDeviceInfoText(r.zeroConfAddress, QString::fromLatin1(c.zeroConf));
        EXPECT_EQ(QAddDeviceDlg::deviceText(r), c.label);
    }
    QAddDeviceDlg one;
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    one.setDevices({r});
    // With one device there is nowhere to move, so neither arrow is offered.
    EXPECT_FALSE(one.button(QAddDeviceDlg::ButtonPrevious)->isVisibleTo(&one));
    EXPECT_FALSE(one.button(QAddDeviceDlg::ButtonNext)->isVisibleTo(&one));
    QAddDeviceDlg none;
    // With an empty list OK has to return before it checks the login or touches a current device,
    // so no message appears.
    none.setDevices({});
    none.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);
    EXPECT_TRUE(none.messageLabel()->text().isEmpty()) << "nothing to register";
}

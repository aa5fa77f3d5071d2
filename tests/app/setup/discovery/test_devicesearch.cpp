// The device search dialog over the real search library and the LAN
// discovery simulator on loopback: the listing as devices answer, the
// range filter, the registered marks, the maintenance requests and the IP
// assignment, with the modal dialogs answered through the panel seams.
#include "../setupfixture.h"

#include <discovery_sim.h>

#include <devsearch/devsearch.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/discovery/qassignipdlg.h>
#include <setup/discovery/qdevicetblview.h>
#include <setup/discovery/qdiscoverydlg.h>
#include <setup/discovery/qloginquestiondlg.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivoracombobox.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>
#include <widgets/psbutton.h>
#include <widgets/textcolorbutton.h>
#include <widgets/vkmenu.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using discoverytest::DiscoverySim;
using discoverytest::SimDevice;
using ORVALITEV2::PanelSeams;

namespace {

DEVICE_INFO_T record(const QString &ip, const QString &mac, const QString &zeroConf = QString(), int channel = 0,
                     const QString &model = QStringLiteral("IPC-A100"))
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, QStringLiteral("Device ") + ip);
    SetDeviceInfoText(r.modelName, model);
    SetDeviceInfoText(r.ipAddress, ip);
    SetDeviceInfoText(r.zeroConfAddress, zeroConf);
    SetDeviceInfoText(r.macAddress, mac);
    SetDeviceInfoText(r.secondId, QStringLiteral("urn:uuid:") + ip);
    r.valid = 1;
    r.reportKind = 1;
    r.channel = quint8(channel);
    return r;
}

// A simulated device as the search would have listed it.
DEVICE_INFO_T record(const SimDevice &d)
{
    // The general overload fills the common fields, then the simulator's name and ports replace
    // its defaults. A channel 2 device gets its listening port as the RTSP port too, since
    // maintenance requests reach such a device through that port.
    DEVICE_INFO_T r = record(d.address, d.mac, QString(), d.channel);
    SetDeviceInfoText(r.deviceName, d.name);
    r.httpPort = d.httpPort;
    r.httpsPort = 443;
    r.rtspPort = d.channel == 2 ? d.httpPort : 554;
    return r;
}

// Reads the display text of one column, row by row, so the tests compare what the table shows and
// not what the record holds.
QStringList column(QDeviceTblView *table, int col)
{
    QStringList out;
    for (int row = 0; row < table->deviceCount(); ++row)
        out << table->model()->index(row, col).data().toString();
    return out;
}

// Lists compare as one text, so a failure shows it.
std::string joined(const QStringList &list)
{
    return list.join(QLatin1String(" | ")).toStdString();
}

// The IP addresses of the listed rows, in order.
QStringList addresses(QDeviceTblView *table)
{
    QStringList out;
    for (int row = 0; row < table->deviceCount(); ++row)
        out << DeviceInfoText(table->getDeviceInfo(table->model()->index(row, 0)).ipAddress);
    return out;
}

// Strips the blanks an address edit may hold between its dots, so an empty range reads "...". The
// text is passed by value because QString::remove changes the string in place.
QString plain(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// Runs f on every turn of the event loop until it returns true.
class Poller : public QObject
{
public:
    explicit Poller(std::function<bool()> f) : m_f(std::move(f))
    {
        // A zero interval fires whenever the event loop has nothing else to handle, also in a
        // nested loop. This is how a test can act on a dialog while the call that opened it has
        // not yet returned. What f captures must outlive the poller.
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

// Owns the registration page and lets it build the search dialog, so the tests run on the same
// wiring as the page. The dialog deletes itself when closed, which is why it is held in a QPointer
// and not in an owning pointer.
class SearchDialogTest : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        // Built over the skin and container the fixture has just set.
        ownerPage = std::make_unique<QDeviceRegisterGroupDlg>();
    }
    void TearDown() override
    {
        // If the test closed the dialog, the pointer is already null and the delete does nothing.
        // Dialog, page and base fixture go in the reverse order of their making, as each relies on
        // the one before.
        delete dialog.data();
        ownerPage.reset();
        SetupSkinTest::TearDown();
    }

    QDeviceRegisterGroupDlg &owner() { return *ownerPage; }

    // The dialog as the registration page sets it up, not yet shown.
    QDiscoveryDlg *open(DevSearch *search)
    {
        // The page must know the search object before it makes the dialog.
        owner().setDevSearch(search);
        dialog = owner().makeDiscoveryDialog();
        return dialog;
    }

    // Outlives page and dialog: both are freed in TearDown, and members are destroyed only after
    // that.
    DevSearch search;
    std::unique_ptr<QDeviceRegisterGroupDlg> ownerPage;
    QPointer<QDiscoveryDlg> dialog;
};

} // namespace

// --- listing over the simulator --------------------------------------------

TEST_F(SearchDialogTest, ListsTheDevicesAsTheyAnswer)
{
    DiscoverySim sim;
    // Expected from these six: channel 0 lists cam1 and cam2 but not zwq0, whose model starts with
    // "ZWQ-"; channel 1 lists onv1 and zwq1; nvr1 on channel 2 appears in neither list.
    ASSERT_TRUE(sim.start({"--device", "name=cam1,channel=0", "--device", "name=cam2,channel=0", "--device",
                           "name=zwq0,channel=0,model=ZWQ-100", "--device", "name=onv1,channel=1", "--device",
                           "name=zwq1,channel=1,model=ZWQ-200", "--device", "name=nvr1,channel=2"}));
    // Has to be set before the dialog is shown, because showing it starts the search.
    search.SetTransport(sim.transport());
    QDiscoveryDlg *d = open(&search);
    QDeviceTblView *table = d->deviceTable();
    EXPECT_EQ(d->countLabel()->text(), "0 items found.");
    // The search thread emits the reports; collect them on this thread, as
    // the dialog receives them, so nothing is read while it is written.
    QList<DEVICE_INFO_T> reports;
    // Declared after reports and so destroyed before it, which cuts the connection while the list
    // still exists. As the receiver it also decides the thread: a queued call runs where sink
    // lives.
    QObject sink;
    QObject::connect(
        &owner(), &QDeviceRegisterGroupDlg::signalDiscovery, &sink,
        [&reports](DEVICE_INFO_T record) { reports << record; }, Qt::QueuedConnection);

    d->show();
    EXPECT_EQ(d->currentChannel(), 0) << "the search starts at once on \"IP Device\"";
    ASSERT_TRUE(orvtest::waitUntil([&] { return table->deviceCount() == 2; }, 10000));
    EXPECT_EQ(d->countLabel()->text(), "2 items found.");
    // The devices may answer in any order, so the names are sorted before they are compared.
    QStringList names = column(table, 2);
    names.sort();
    EXPECT_EQ(names, QStringList({"Device 01", "Device 02"})) << "ZWQ- models are dropped on channel 0";

    // A repeated report refreshes its row (which unchecks it), not the count.
    table->deviceModel()->setChecked(0, 0, true);
    ASSERT_EQ(table->getCheckedRows().size(), 1);
    // Only reports collected from here on count. A repeat that came in before the row was checked
    // proves nothing.
    const int before = reports.size();
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            // Kind 2 marks a repeated report. Having collected one is not enough, since the dialog
            // may receive it later than this list does, so the wait goes on until the check is
            // gone as well.
            for (int i = before; i < reports.size(); ++i)
                if (reports.at(i).reportKind == 2)
                    return table->deviceModel()->checkedIndexes(0).isEmpty();
            return false;
        },
        10000));
    EXPECT_EQ(table->deviceCount(), 2);
    EXPECT_EQ(d->countLabel()->text(), "2 items found.");

    // "Onvif Device": the table starts again with the ONVIF devices only.
    d->channelSelector()->setCurrentIndex(1);
    EXPECT_EQ(d->currentChannel(), 1);
    // Read before the event loop runs again, so no answer for the new channel can have been
    // delivered yet.
    EXPECT_EQ(table->deviceCount(), 0) << "the switch clears the table";
    ASSERT_TRUE(orvtest::waitUntil([&] { return table->deviceCount() == 2; }, 10000));
    QStringList models = column(table, 1);
    models.sort();
    EXPECT_EQ(models, QStringList({"OnvifCam-2", "ZWQ-200"})) << "a ZWQ- model is listed on channel 1";
    for (int row = 0; row < table->deviceCount(); ++row)
        EXPECT_EQ(table->getDeviceInfo(table->model()->index(row, 0)).channel, 1);

    d->close();
    QApplication::processEvents();
    // A deferred delete is not carried out by processEvents() at the loop level that posted it, so
    // it is sent explicitly here. Without this the dialog would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "deleted on close";
    EXPECT_FALSE(search.IsStartSearch()) << "closing stops the search";
}

TEST_F(SearchDialogTest, ChannelsOfferedByBrand)
{
    // The top byte of the brand code decides. 12 gives three channels like code 0, and 13 gives
    // two, whether the lower bits are 0 or 5.
    struct Case {
        quint32 brandCode;
        int channels;
    } const cases[] = {{0, 3}, {(12u << 24) | 1, 3}, {(13u << 24) | 0, 2}, {(13u << 24) | 5, 2}};
    for (const Case &c : cases) {
        CLIENT_INFO_STRUCT info;
        info.brand_code = c.brandCode;
        // Set before the dialog is built, as the channel list is read right after construction;
        // hence a new dialog for each case.
        config.setClientInfo(info);
        QDiscoveryDlg search(nullptr);
        EXPECT_EQ(search.channelSelector()->items().size(), c.channels) << std::hex << c.brandCode;
    }
}

// --- range filter ------------------------------------------------------------

TEST_F(SearchDialogTest, RangeFilter)
{
    // One run of the filter: the bounds typed, the records reported, the addresses expected in the
    // table, and the text "to" holds once "from" has been typed.
    struct Case {
        const char *name;
        bool checked;
        const char *from, *to;
        QList<DEVICE_INFO_T> found;
        QStringList listed;  // IP addresses, in order
        const char *toAfter;
    };
    const QList<DEVICE_INFO_T> lan = {record("192.168.0.15", "00:00:00:00:00:01"),
                                      record("192.168.0.21", "00:00:00:00:00:02"),
                                      record("10.9.9.9", "00:00:00:00:00:03", "192.168.0.12")};
    const Case cases[] = {
        {"unchecked lists all", false, "192.168.0.10", "192.168.0.20", lan,
         {"192.168.0.15", "192.168.0.21", "10.9.9.9"}, "192.168.0.20"},
        {"checked range", true, "192.168.0.10", "192.168.0.20", lan, {"192.168.0.15", "10.9.9.9"},
         "192.168.0.20"},
        {"unsigned bounds", true, "100.0.0.1", "200.0.0.1",
         {record("150.1.1.1", "01"), record("99.0.0.1", "02"), record("200.0.0.2", "03"), record("200.0.0.1", "04")},
         {"150.1.1.1", "200.0.0.1"}, "200.0.0.1"},
        {"blank range lists all", true, "", "", lan, {"192.168.0.15", "192.168.0.21", "10.9.9.9"}, "..."},
        {"from above to raises to", true, "10.0.5.20", "10.0.1.10",
         {record("10.0.5.100", "01"), record("10.0.6.1", "02"), record("10.0.5.19", "03")}, {"10.0.5.100"},
         "10.0.5.255"},
        {"malformed address is hidden", true, "10.0.0.1", "10.0.0.9",
         {record("10.0.0", "01"), record("", "02"), record("10.0.0.5", "03")}, {"10.0.0.5"}, "10.0.0.9"},
    };
    for (const Case &c : cases) {
        QDiscoveryDlg search(nullptr);
        search.rangeCheckBox()->setChecked(c.checked);
        EXPECT_EQ(search.fromEdit()->isEnabled(), c.checked) << c.name;
        // "to" first: typing "from" is what raises "to".
        search.toEdit()->setText(QString::fromLatin1(c.to));
        search.fromEdit()->setText(QString::fromLatin1(c.from));
        EXPECT_EQ(plain(search.toEdit()->text()), c.toAfter) << c.name;
        search.onSearchButton();  // takes both bounds; no search object, no search
        // Feeding the slot directly needs neither network nor waiting: the table can be read as
        // soon as the loop ends.
        for (const DEVICE_INFO_T &r : c.found)
            search.slotDiscovery(r);
        EXPECT_EQ(joined(addresses(search.deviceTable())), joined(c.listed)) << c.name;
    }
}

TEST_F(SearchDialogTest, ResultsOfAnotherChannelOrInvalidOnesAreIgnored)
{
    // A new dialog stands on channel 0, and each of the four records breaks just one condition for
    // being listed.
    QDiscoveryDlg search(nullptr);
    DEVICE_INFO_T other = record("10.0.0.1", "01", QString(), 1);
    DEVICE_INFO_T invalid = record("10.0.0.2", "02");
    invalid.valid = 0;
    DEVICE_INFO_T kind3 = record("10.0.0.3", "03");
    kind3.reportKind = 3;
    // A repeat may refresh a row but not create one, so without an earlier first report it has no
    // effect.
    DEVICE_INFO_T repeatedUnknown = record("10.0.0.4", "04");
    repeatedUnknown.reportKind = 2;
    for (const DEVICE_INFO_T &r : {other, invalid, kind3, repeatedUnknown})
        search.slotDiscovery(r);
    EXPECT_EQ(search.deviceTable()->deviceCount(), 0);
    EXPECT_EQ(search.countLabel()->text(), "0 items found.");
}

// --- registered marks --------------------------------------------------------

TEST_F(SearchDialogTest, MarksRegisteredDevices)
{
    // A fresh UUID for each call keeps the two registered devices apart even though one has no
    // MAC.
    auto device = [](const QString &address, const QString &mac) {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetUuid(QUuid::createUuid().toString());
        // A type the page's firmware poller leaves alone: nothing goes out to these addresses.
        d->SetDeviceType(3);
        d->SetAddress(address);
        d->SetMacAddress(mac);
        return d;
    };
    REQUIRE_SKIN();
    for (const TySpDeviceInfo &d : {device("10.0.0.7", "00:1A:2B:00:00:07"), device("10.0.0.8", "")})
        ASSERT_TRUE(owner().showDevice(d, 0));
    QDiscoveryDlg *d = open(&search);
    // The device without a MAC adds no entry here, so it can be recognised by its address alone.
    EXPECT_EQ(d->registeredMacs(), QStringList({"00:1A:2B:00:00:07"}));

    struct Case {
        DEVICE_INFO_T found;
        bool registered;
    } const cases[] = {
        {record("10.0.0.70", "00:1A:2B:00:00:07"), true},  // by MAC, wherever it is now
        {record("10.0.0.7", "00:1A:2B:00:00:99"), false},  // a MAC decides over the address
        {record("10.0.0.8", ""), true},                    // no MAC: the owner has the address
        {record("10.0.0.9", "", "10.0.0.8"), true},        // ... or its zero-configuration one
        {record("10.0.0.10", ""), false},
        {record("10.0.0.11", "00:1a:2b:00:00:07"), false},  // the list compares case-sensitively
    };
    QDeviceTblView *table = d->deviceTable();
    for (const Case &c : cases)
        d->slotDiscovery(c.found);
    // A full count shows that no record was merged into another's row. The loop below depends on
    // it, since it uses the row number as the index into cases.
    ASSERT_EQ(table->deviceCount(), int(std::size(cases)));
    for (int row = 0; row < table->deviceCount(); ++row) {
        const bool registered = cases[row].registered;
        EXPECT_EQ(table->getDeviceInfo(table->model()->index(row, 0)).registered, registered ? 1 : 0) << row;
        EXPECT_EQ(table->model()->index(row, 6).data().toString(), registered ? "Registered" : "Not Registered")
            << row;
        EXPECT_EQ(table->model()->flags(table->model()->index(row, 0)).testFlag(Qt::ItemIsEnabled), !registered)
            << row;
        // Tried on all six rows; the three registered ones refuse the check, which leaves the
        // three counted below.
        table->deviceModel()->setChecked(row, 0, true);
    }
    EXPECT_EQ(table->getCheckedRows().size(), 3) << "registered rows cannot be checked";
}

// --- the table ----------------------------------------------------------------

TEST_F(SearchDialogTest, TableRowsAndMenu)
{
    // A table on its own, without a dialog around it, so that row handling and menu are tested
    // without search or filter.
    QDeviceTblView table(nullptr, 1, &container);
    DEVICE_INFO_T a = record("10.0.0.1", "", "169.254.0.1");
    SetDeviceInfoText(a.secondId, "urn:uuid:a");
    DEVICE_INFO_T b = record("10.0.0.2", "");
    SetDeviceInfoText(b.secondId, "urn:uuid:b");
    // Row -1 appends: a becomes row 0 and b row 1, as the address column below confirms.
    table.insertDiscoveredDevice(-1, a);
    table.insertDiscoveredDevice(-1, b);
    EXPECT_EQ(column(&table, 3), QStringList({"10.0.0.1 , 169.254.0.1", "10.0.0.2"}));
    // An empty text is shown as "-", and the row keeps that "-" as its value, which matters for
    // the matching below.
    EXPECT_EQ(column(&table, 4), QStringList({"-", "-"}));
    EXPECT_EQ(column(&table, 5), QStringList({"-", "-"}));

    // Without a MAC the second identifier tells the rows apart, once the
    // record carries the "-" the row holds.
    DEVICE_INFO_T again = b;
    SetDeviceInfoText(again.deviceName, "renamed");
    EXPECT_FALSE(table.addDiscoveredDevice(again)) << "an empty MAC matches no row";
    // Now the MAC equals what both rows hold, and the second identifier "urn:uuid:b" picks the
    // second row. The count below shows that neither call added a row.
    SetDeviceInfoText(again.macAddress, "-");
    EXPECT_TRUE(table.addDiscoveredDevice(again));
    EXPECT_EQ(column(&table, 2), QStringList({"Device 10.0.0.1", "renamed"}));
    EXPECT_EQ(table.deviceCount(), 2);

    // Nothing checked: the selected rows.
    table.selectRow(1);
    ASSERT_EQ(table.getCheckedRows().size(), 1);
    EXPECT_EQ(table.getCheckedRows().first().row(), 1);
    // An invalid index is allowed: it yields a record with the default login filled in.
    EXPECT_EQ(DeviceInfoText(table.getDeviceInfo(QModelIndex()).loginId), "admin");
    EXPECT_EQ(DeviceInfoText(table.getDeviceInfo(QModelIndex()).password), DEVICE_INFO::DefaultPassword());

    // Collects the ids in menu order. An entry that opens a sub-menu is replaced by the sub-menu's
    // entries, and separators are left out.
    QList<int> ids;
    for (QAction *action : table.contextMenu()->actions()) {
        if (action->menu())
            for (QAction *sub : action->menu()->actions())
                ids << sub->data().toInt();
        else if (!action->isSeparator())
            ids << action->data().toInt();
    }
    EXPECT_EQ(ids, QList<int>({0, 2, 11, 12, 13}));

    // A right click on a row runs the menu; the chosen entry, also one of
    // the sub-menu's, goes out by its id. Over empty space nothing runs.
    QAction *restart = nullptr;
    for (QAction *action : table.contextMenu()->actions())
        if (action->menu())
            restart = action->menu()->actions().value(1);
    // value(1) gives a null pointer if the sub-menu has fewer than two entries, so this is checked
    // before the entry is used.
    ASSERT_TRUE(restart);
    int menus = 0;
    PanelSeams seams;
    // Stands in for the blocking popup: it counts the call and answers at once with the chosen
    // entry. The scope below keeps the replacement in force until the test ends.
    seams.execMenu = [&](QMenu *, const QPoint &) {
        ++menus;
        return restart;
    };
    PanelSeams::Scope scope(seams);
    QSignalSpy chosen(&table, &QDeviceTblView::signalPopupMenu);
    // A fixed size, high enough that y = 280 falls below the two rows and still inside the
    // viewport.
    table.resize(600, 300);
    table.show();
    const QPoint onRow = table.visualRect(table.model()->index(0, 2)).center();
    QContextMenuEvent onRowEvent(QContextMenuEvent::Mouse, onRow, table.viewport()->mapToGlobal(onRow));
    // Sent to the viewport, not to the table, because that is the widget on which a scroll area
    // receives its context menu events.
    QApplication::sendEvent(table.viewport(), &onRowEvent);
    QContextMenuEvent belowEvent(QContextMenuEvent::Mouse, QPoint(10, 280), table.viewport()->mapToGlobal(QPoint(10, 280)));
    QApplication::sendEvent(table.viewport(), &belowEvent);
    EXPECT_EQ(menus, 1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), int(QDeviceTblView::MenuRestart));
    table.clearDevices();
    EXPECT_EQ(table.deviceCount(), 0);
}

// --- maintenance -------------------------------------------------------------

class MaintenanceTest : public SearchDialogTest
{
protected:
    // The transport is set before the dialog is opened, and device entries may carry their own
    // password in place of the common one.
    void startSim(const QStringList &devices)
    {
        QStringList args = {"--password", "kvrtq"};
        for (const QString &d : devices)
            args << "--device" << d;
        ASSERT_TRUE(sim.start(args));
        search.SetTransport(sim.transport());
        open(&search);
    }
    // Appends the records in the order given and then checks all rows. That order matters, since
    // the requests go out in table order.
    void list(const QList<DEVICE_INFO_T> &records)
    {
        for (const DEVICE_INFO_T &r : records)
            dialog->addSearchResult(r, true);
        for (int row = 0; row < dialog->deviceTable()->deviceCount(); ++row)
            dialog->deviceTable()->deviceModel()->setChecked(row, 0, true);
    }
    // The requests that reached the devices, without the probes.
    QStringList requests()
    {
        // A login the device refused stays in the result, so a wrong password shows up as a
        // difference in the comparisons and not just as a missing request.
        QStringList out;
        for (const QString &l : sim.lines())
            // A refused first try without credentials is the challenge.
            if ((l.startsWith("REQ ") && !l.contains(" Probe "))
                || (l.startsWith("AUTHFAIL ") && !l.endsWith(" no-credentials")))
                out << l;
        return out;
    }

    DiscoverySim sim;
};

TEST_F(MaintenanceTest, RestartGoesToEveryCheckedDeviceInTableOrder)
{
    startSim({"name=c1,channel=0", "name=c2,channel=0", "name=c3,channel=0"});
    // Listed as c2, c3, c1, so the order of the requests can come from the table only and not from
    // the simulator's own list.
    list({record(sim.device("c2")), record(sim.device("c3")), record(sim.device("c1"))});
    int questions = 0;
    PanelSeams seams;
    seams.runModal = [&](QDialog *) {
        ++questions;
        return 0;
    };
    PanelSeams::Scope scope(seams);
    QStringList waitTexts;
    // Looks at the wait notice while the request below is still running. Only the first sight is
    // kept, hence "0 / 3", followed by "1" for modal. It returns false throughout, so it keeps
    // polling until the test ends.
    Poller watch([&] {
        if (QLoaddingDlg *wait = dialog->loadingDialog())
            if (wait->isVisible() && waitTexts.isEmpty())
                waitTexts << wait->textLabel()->text() << QString::number(wait->isModal());
        return false;
    });

    dialog->slotPopupMenu(QDeviceTblView::MenuRestart);
    ASSERT_TRUE(sim.waitForLines("REQ", 3));
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ c2 system.cgi action=reboot", "REQ c3 system.cgi action=reboot",
                                       "REQ c1 system.cgi action=reboot"})));
    EXPECT_EQ(waitTexts, QStringList({"Restart device(s) 0 / 3", "1"}));
    EXPECT_EQ(questions, 0) << "no login question for channel 0";
    EXPECT_EQ(dialog->loadingDialog(), nullptr) << "the wait notice goes at the end";
}

TEST_F(MaintenanceTest, EachRequestKind)
{
    startSim({"name=c1,channel=0"});
    list({record(sim.device("c1"))});
    // The check set by list() serves both requests; it does not have to be set again in between.
    dialog->slotPopupMenu(QDeviceTblView::MenuReset);
    dialog->slotPopupMenu(QDeviceTblView::MenuDefault);
    dialog->slotPopupMenu(99);  // no such entry
    ASSERT_TRUE(sim.waitForLines("REQ c1 system", 2));
    // The exact comparison also proves that the unknown entry 99 sent nothing.
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ c1 system.cgi action=reset", "REQ c1 system.cgi action=default"})));
}

TEST_F(MaintenanceTest, AnOnvifFirstRowAsksForTheLoginOnceForAll)
{
    // All three take a password other than the simulator's common one, so the two channel 0
    // devices answer as well only if the typed login is used for them too.
    startSim({"name=o1,channel=1,password=onv1f", "name=c1,channel=0,password=onv1f",
              "name=c2,channel=0,password=onv1f"});
    list({record(sim.device("o1")), record(sim.device("c1")), record(sim.device("c2"))});
    int questions = 0;
    bool beforeAnyRequest = false;
    PanelSeams seams;
    seams.runModal = [&](QDialog *modal) {
        auto *question = qobject_cast<QLoginQuestionDlg *>(modal);
        EXPECT_TRUE(question);
        // EXPECT_TRUE does not end the function, so a dialog of another type is declined here
        // before the pointer is used.
        if (!question)
            return 0;
        ++questions;
        // Recorded while the question is open, which shows that it comes before the first request
        // and not between two.
        beforeAnyRequest = requests().isEmpty();
        question->loginEdit()->setText("admin");
        question->passwordEdit()->setText("onv1f");
        question->okButton()->click();
        return 1;
    };
    PanelSeams::Scope scope(seams);
    dialog->requestReboot();
    ASSERT_TRUE(sim.waitForLines("REQ", 3));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(beforeAnyRequest);
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ o1 SystemReboot", "REQ c1 system.cgi action=reboot",
                                       "REQ c2 system.cgi action=reboot"})))
        << "the typed login reached all three";
}

TEST_F(MaintenanceTest, AChannelTwoDeviceIsAddressedOnItsRtspPort)
{
    startSim({"name=n1,channel=2", "name=c1,channel=0"});
    // Nothing listens on port 1: only the right port reaches the device.
    DEVICE_INFO_T nvr = record(sim.device("n1"));
    // The real port is put in the RTSP field and port 1 in the HTTP field; the camera below has it
    // the other way round. Choosing the wrong field for either device would lose its request.
    nvr.rtspPort = sim.device("n1").httpPort;
    nvr.httpPort = 1;
    DEVICE_INFO_T camera = record(sim.device("c1"));
    camera.rtspPort = 1;
    list({nvr, camera});
    dialog->requestReboot();
    ASSERT_TRUE(sim.waitForLines("REQ", 2));
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ n1 system.cgi action=reboot", "REQ c1 system.cgi action=reboot"})));
}

TEST_F(MaintenanceTest, ClosingTheWaitNoticeStopsBeforeTheNextDevice)
{
    startSim({"name=c1,channel=0", "name=c2,channel=0", "name=c3,channel=0"});
    list({record(sim.device("c1")), record(sim.device("c2")), record(sim.device("c3"))});
    bool closed = false;
    {
        // Closes the notice the first time it is visible and then stops. The block ends the poller
        // once the request has returned, so the second run below is left alone.
        Poller closer([&] {
            QLoaddingDlg *wait = dialog->loadingDialog();
            if (!wait || !wait->isVisible())
                return false;
            wait->closeButton()->click();
            closed = true;
            return true;
        });
        dialog->requestReboot();
    }
    ASSERT_TRUE(closed);
    ASSERT_TRUE(sim.waitForLines("REQ", 1));
    // The request already under way for c1 is completed; the stop takes effect before c2.
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ c1 system.cgi action=reboot"})));

    // The next request runs through again.
    for (int row = 0; row < 3; ++row)
        dialog->deviceTable()->deviceModel()->setChecked(row, 0, true);
    dialog->requestReboot();
    // Four lines in total: one from the stopped run and three from this one. mid(1) below leaves
    // out the first.
    ASSERT_TRUE(sim.waitForLines("REQ", 4));
    EXPECT_EQ(requests().size(), 4);
    EXPECT_EQ(joined(requests().mid(1)), joined(QStringList({"REQ c1 system.cgi action=reboot", "REQ c2 system.cgi action=reboot",
                                              "REQ c3 system.cgi action=reboot"})));
}

TEST_F(MaintenanceTest, NothingWithoutRowsOrSearchObject)
{
    startSim({"name=c1,channel=0"});
    PanelSeams seams;
    // Any modal dialog fails the test, as neither half should get as far as a question.
    seams.runModal = [](QDialog *) -> int {
        ADD_FAILURE() << "no dialog without rows";
        return 0;
    };
    PanelSeams::Scope scope(seams);
    // First half: a search object but no rows. The second half below has a checked row but no
    // search object. Both actions must return without effect in each.
    dialog->requestReboot();
    dialog->assignIpAddresses();
    list({record(sim.device("c1"))});
    dialog->setDevSearch(nullptr);
    dialog->requestReboot();
    dialog->assignIpAddresses();
    EXPECT_EQ(dialog->loadingDialog(), nullptr);
    EXPECT_TRUE(requests().isEmpty());
}

// --- IP assignment -------------------------------------------------------------

TEST_F(MaintenanceTest, AssignsAddressesInSequence)
{
    startSim({"name=c1,channel=0", "name=c2,channel=0", "name=c3,channel=0"});
    list({record(sim.device("c1")), record(sim.device("c2")), record(sim.device("c3"))});

    struct Case {
        const char *name;
        const char *ip, *mask, *gateway;
        bool dhcp, cancel;
    } const refused[] = {
        {"cancel", "192.168.1.50", "255.255.255.0", "192.168.1.1", false, true},
        {"blank edits", "", "", "", false, false},
        {"blank gateway", "192.168.1.50", "255.255.255.0", "", false, false},
        {"blank last part", "192.168.1.", "255.255.255.0", "192.168.1.1", false, false},
        {"part above 255", "192.168.1.999", "255.255.255.0", "192.168.1.1", false, false},
        {"blank mask part", "192.168.1.50", "255.255..0", "192.168.1.1", false, false},
        {"dhcp", "192.168.1.50", "255.255.255.0", "192.168.1.1", true, false},
    };
    // The seam captures this variable by reference, so assigning a new case before a call changes
    // what the dialog is given.
    Case current = refused[0];
    bool several = false;
    int shown = 0;
    PanelSeams seams;
    seams.runModal = [&](QDialog *modal) {
        auto *assign = qobject_cast<QAssignIpDlg *>(modal);
        EXPECT_TRUE(assign) << current.name;
        if (!assign)
            return 0;
        ++shown;
        // The section for a single device is hidden when several are checked. isVisibleTo()
        // answers this before the dialog is shown, when isVisible() would be false for any child.
        several = !assign->deviceSection()->isVisibleTo(assign);
        // Shown before the typing, so anything done to the fields on showing comes before the
        // texts of the case.
        assign->show();
        assign->ipEdit()->setText(current.ip);
        assign->subnetEdit()->setText(current.mask);
        assign->gatewayEdit()->setText(current.gateway);
        assign->dhcpCheckBox()->setChecked(current.dhcp);
        (current.cancel ? assign->cancelButton() : assign->okButton())->click();
        return current.cancel ? 0 : 1;
    };
    PanelSeams::Scope scope(seams);
    for (const Case &c : refused) {
        current = c;
        dialog->slotPopupMenu(QDeviceTblView::MenuAssignIp);
    }
    // The dialog came up once for each refused case, so the absence of requests is due to the
    // input and not to a dialog that never opened.
    EXPECT_EQ(shown, int(std::size(refused)));
    EXPECT_TRUE(several);

    // The last part goes up by one for each row: c1 gets .50, c2 .51 and c3 .52, with mask and
    // gateway unchanged.
    current = {"three", "192.168.1.50", "255.255.255.0", "192.168.1.1", false, false};
    dialog->assignIpAddresses();
    ASSERT_TRUE(sim.waitForLines("REQ", 3));
    EXPECT_EQ(joined(requests()), joined(QStringList({"REQ c1 network.cgi ip=192.168.1.50 mask=255.255.255.0 gateway=192.168.1.1",
                                       "REQ c2 network.cgi ip=192.168.1.51 mask=255.255.255.0 gateway=192.168.1.1",
                                       "REQ c3 network.cgi ip=192.168.1.52 mask=255.255.255.0 gateway=192.168.1.1"})))
        << "nothing went out before";

    // Past 255 in the last part: that device and the rest get nothing.
    current = {"carry", "10.0.0.254", "255.0.0.0", "10.0.0.1", false, false};
    dialog->assignIpAddresses();
    // Five is the three earlier requests plus two: c1 gets .254 and c2 .255, while c3 would need
    // 256. mid(3) leaves out the earlier three.
    ASSERT_TRUE(sim.waitForLines("REQ", 5));
    EXPECT_EQ(joined(requests().mid(3)), joined(QStringList({"REQ c1 network.cgi ip=10.0.0.254 mask=255.0.0.0 gateway=10.0.0.1",
                                              "REQ c2 network.cgi ip=10.0.0.255 mask=255.0.0.0 gateway=10.0.0.1"})));
}

// Smart Discovery in the device tree: a whole run of the real engine over
// the discovery simulator (button, placeholder, rows, log, wizard,
// finish); found and checked devices against a scripted engine (rows,
// login codes, moved devices, only the first panel's tree); and the
// registration of a recorder whose session runs over the test plug-in.
#include "treefixture.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <discovery_sim.h>
#include <pditestcontrol.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <setup/discovery/easyinstall.h>
#include <setup/discovery/easyinstalllogin.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/animateimage.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/widgetfactory.h>

#include <QFile>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSignalSpy>
#include <QSqlQuery>

#include <algorithm>

#include <mutex>

namespace {

using namespace UI;
using treetest::TreeHub;

// Hands the engine to the trees through setEasyInstall; its callback has nothing to do here and
// answers 0. Trees built on the same container share the same engine.
class TestContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// The engine with the device check scripted by address.
class ScriptedEngine : public QEasyInstallEx
{
public:
    ScriptedEngine() : QEasyInstallEx(QGlobalConfig::instance()) {}
    // The defaults describe a refusal with code 102, which is also what an address without a
    // scripted answer gets.
    struct Answer {
        bool ok = false;
        int code = 102;
        QString mac;
    };
    // Records the connection, then answers from the script. The code is set in both outcomes,
    // while the device stays null on a refusal. On success a new QDeviceInfo goes out through
    // info, carrying the scripted MAC and the address that was asked for.
    bool checkDevice(_CONNECTION_INFO_T *connection, quint8, QDeviceInfo **info, int *code,
                     const QString &) override
    {
        Answer answer;
        {
            // Recording the call and copying the answer happen under one lock; the rest works on
            // the copy. The test can therefore script and count while a check runs on another
            // thread.
            std::lock_guard<std::mutex> lock(mutex);
            seen << *connection;
            answer = answers.value(connection->address);
        }
        *info = nullptr;
        *code = answer.code;
        if (!answer.ok)
            return false;
        auto *device = new QDeviceInfo;
        device->setMacName(answer.mac);
        device->setIpAddress(connection->address);
        *info = device;
        return true;
    }
    // Lets a test wait for the nth check. A check is counted when it begins, so its result may not
    // have reached the tree yet.
    int checks() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    _CONNECTION_INFO_T lastSeen() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Needs at least one recorded check, as last() must not be called on an empty list.
        return seen.last();
    }

    // Guards both answers and seen. Tests lock it themselves when they write an answer; it is
    // mutable so that the const readers can lock it too.
    mutable std::mutex mutex;
    QMap<QString, Answer> answers;
    QList<_CONNECTION_INFO_T> seen;
};

// Sessions of registered devices over the recording plug-in.
class PluginSessions : public treetest::NoServices
{
public:
    int createSession(int type, const QString &key, qint64 model) override
    {
        CPDIManage *session = CPDIManageRegistry::Instance()->Create(type, key, int(model), false);
        // A session that could not be created is reported as -1, so a valid index is zero or more.
        return session ? session->GetIndex() : -1;
    }
};

// Adds what a discovery needs around a tree: a logged-in user, an activity log in a file of its
// own, and a header with the discovery button. Trees are local to each test, so they are gone
// before TearDown runs and before these members are destroyed.
class DiscoveryTree : public TreeHub
{
protected:
    void SetUp() override
    {
        TreeHub::SetUp();
        // A failed ASSERT leaves only the function it stands in, so the base SetUp can fail and
        // still return here.
        if (HasFatalFailure())
            return;
        login(0);
        logPath = folder + QStringLiteral("/activeLogDatabase.db3");
        log = std::make_unique<Database::QActiveLogDatabase>();
        log->start();
        ASSERT_TRUE(log->open(logPath, QStringLiteral("QSQLITE")));
        log->createTables();
        // The hub gets the log only once the file is open and its tables exist.
        hub()->setActiveLogDatabase(log.get());
    }
    void TearDown() override
    {
        // Address checks may still be running after a test's tree is gone. They must end before
        // the log is withdrawn from the hub and freed, and before the base class takes down the
        // rest.
        VkDeviceTreeView::waitForAddressChecks(30000);
        hub()->setActiveLogDatabase(nullptr);
        log.reset();
        TreeHub::TearDown();
    }
    // (code, user) of the discovery lines of the activity log, read from the file.
    QList<QPair<int, QString>> logLines()
    {
        // The lines are read back from the file through a second connection, so whatever the log
        // still holds has to be written first.
        EXPECT_TRUE(log->waitForFlush(10000));
        QList<QPair<int, QString>> lines;
        {
            // The database handle and the query live in an inner block, because Qt wants no user
            // of a connection left when removeDatabase is called on its name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logcheck"));
            db.setDatabaseName(logPath);
            EXPECT_TRUE(db.open());
            QSqlQuery q(QStringLiteral("SELECT log, user FROM tlb_log ORDER BY seq"), db);
            while (q.next()) {
                const int code = q.value(0).toInt();
                // Other activity is logged as well, so only the start and stop codes are kept.
                if (code == VkDeviceTreeView::kLogDiscoveryStart || code == VkDeviceTreeView::kLogDiscoveryStop)
                    lines << qMakePair(code, q.value(1).toString());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("logcheck"));
        return lines;
    }
    // The section header with its "Smart Discovery" button, as the side panel builds it.
    QIvoraButton *attachHeader(VkDeviceTreeView &tree)
    {
        header = std::make_unique<QVkToolBoxHeader>(&host, nullptr, false);
        QIvoraButton *button = createButton(8, 22, 22, QString(), 86, kImageButton, header.get());
        // The same text is later passed to slotHeaderButtonClicked to press this button.
        button->setObjectName(QStringLiteral("Smart Discovery"));
        header->addButton(button);
        tree.setToolBoxHeader(header.get());
        return button;
    }
    // Returns the skin's own pixmap, so tests can tell by comparing pointers which image a button
    // shows.
    QPixmap *buttonNormal(quint32 id) const { return skin->get_button_image(id)->normal; }
    // A device as a search reports it: type 0, not registered and without login data. The model
    // name takes the last two characters of the MAC, so one ending in 0b is called "Model-0b". The
    // one web port is used for the web server, setup and HTTP ports.
    static TySpDeviceInfo found(const QString &mac, const QString &address, int streamPort = 554, int webPort = 80)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(0);
        device->SetModelName(QStringLiteral("Model-") + mac.right(2));
        device->SetMacAddress(mac);
        device->SetAddress(address);
        device->SetStreamPort(streamPort);
        device->SetWebserverPort(webPort);
        device->SetSetupPort(webPort);
        device->SetHttpPort(webPort);
        return device;
    }
    // Lists only top-level rows, in model order, which is enough to see where the placeholder
    // stands.
    static QStringList topTexts(VkDeviceTreeView &tree)
    {
        QStringList texts;
        for (int r = 0; r < tree.itemModel()->rowCount(); ++r)
            texts << tree.itemModel()->item(r)->text();
        return texts;
    }

    QString logPath;
    std::unique_ptr<Database::QActiveLogDatabase> log;
    TestContainer container;
    QWidget host;
    // Declared after the host, its parent, so it is destroyed before it.
    std::unique_ptr<QVkToolBoxHeader> header;
};

// ---- a whole run of the real engine ------------------------------------------------

class DiscoveryRun : public DiscoveryTree
{
protected:
    // The engine goes first, then the search singleton, which was given the simulator's transport.
    // The simulator is a member and so still exists at both steps.
    void TearDown() override
    {
        engine.reset();
        DevSearchsingleton<DevSearch>::ReleaseInstance();
        DiscoveryTree::TearDown();
    }
    discoverytest::DiscoverySim sim;
    std::unique_ptr<QEasyInstallEx> engine;
};

TEST_F(DiscoveryRun, aRunShowsFoundDevicesRegistersTheIdentifiedAndEndsClean)
{
    // Two simulated devices: "plain" accepts the login, "wrong" is set to refuse it. Together they
    // cover both ways a found device can go.
    ASSERT_TRUE(sim.start({QStringLiteral("--device"), QStringLiteral("name=plain,channel=0,zeroconf=none"),
                           QStringLiteral("--device"),
                           QStringLiteral("name=wrong,channel=0,zeroconf=none,fault=wronglogin")}));
    // The transport has to be in place before the engine is made and the search starts, so that
    // the search talks to the simulator.
    DevSearchsingleton<DevSearch>::getInstance()->SetTransport(sim.transport(true));
    engine = std::make_unique<QEasyInstallEx>(QGlobalConfig::instance());
    engine->setSearchTime(3000);
    container.setEasyInstall(engine.get());
    VkDeviceTreeView tree(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    QIvoraButton *button = attachHeader(tree);
    tree.rebuildTree();

    QString prefilledId, prefilledPassword;
    ORVALITEV2::PanelSeams seams;
    // Takes the place of a modal dialog's loop. It notes what the login dialog was filled with,
    // types the simulator's password and presses OK, then returns 1. Other dialogs get 0 and are
    // left alone.
    seams.runModal = [&](QDialog *dialog) {
        auto *login = qobject_cast<QEasyInstallLogin *>(dialog);
        if (!login)
            return 0;
        prefilledId = login->loginIdEdit()->text();
        prefilledPassword = login->passwordEdit()->text();
        login->passwordEdit()->setText(discoverytest::DiscoverySim::password());
        login->slotClickedBtnOk();
        return 1;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    tree.slotHeaderButtonClicked(QStringLiteral("Smart Discovery"));

    EXPECT_EQ(prefilledId, QStringLiteral("admin"));
    EXPECT_EQ(prefilledPassword, DEVICE_INFO::DefaultPassword());
    ASSERT_TRUE(VkDeviceTreeView::isEasyInstallRunning());
    // The button shows image 87 during a run and goes back to 86 when the search is over.
    EXPECT_EQ(button->statePixmap(0), buttonNormal(87));
    ASSERT_TRUE(tree.smartDiscoveryRow());
    EXPECT_EQ(tree.smartDiscoveryRow()->toolTip(), QStringLiteral("Loading~"));
    ASSERT_TRUE(VkDeviceTreeView::discoveryAnimation());
    EXPECT_EQ(VkDeviceTreeView::discoveryAnimation()->frameCount(), 8);

    // Both appear before the placeholder; "plain" passes the check, "wrong" waits for the wizard.
    const QString plainMac = sim.device(QStringLiteral("plain")).mac;
    const QString wrongMac = sim.device(QStringLiteral("wrong")).mac;
    // The wizard opens when the search has ended and a device is left without a working login, so
    // its appearance is the sign to wait for. By then "plain" is registered and "wrong" is not.
    ASSERT_TRUE(orvtest::waitUntil([&] { return tree.loginDialog() != nullptr; }, 60000));
    QStandardItemModel *model = tree.itemModel();
    ASSERT_EQ(model->rowCount(), 3);
    // Found devices are put in front of the placeholder, so with two of them it stands at index 2.
    EXPECT_EQ(model->item(2), tree.smartDiscoveryRow());
    EXPECT_FALSE(VkDeviceTreeView::isEasyInstallRunning());
    EXPECT_EQ(button->statePixmap(0), buttonNormal(86));
    const TySpDeviceInfo registered = hub()->getDeviceInfoByMac(plainMac);
    ASSERT_TRUE(registered);
    EXPECT_FALSE(hub()->getDeviceInfoByMac(wrongMac));

    QEasyInstallLogin *wizard = tree.loginDialog();
    EXPECT_EQ(wizard->mode(), 1);
    EXPECT_EQ(wizard->loginIdEdit()->text(), QStringLiteral("admin"));
    // The wizard offers the default password again, not the one typed when the run was started.
    EXPECT_EQ(wizard->passwordEdit()->text(), DEVICE_INFO::DefaultPassword());
    ASSERT_EQ(wizard->deviceList().size(), 1);
    EXPECT_EQ(wizard->deviceList().first()->GetMacAddress(), wrongMac);
    // Leaves the wizard without logging in. That ends the run: the placeholder and the row of
    // "wrong" both go, and only the registered device stays.
    wizard->done(0);

    ASSERT_TRUE(orvtest::waitUntil([&] { return !tree.smartDiscoveryRow(); }));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->item(0)->data(TreeRole::Key).toString(), registered->GetUuid());
    // The icon depends on the registered type: 24 for a recorder, 6 for others.
    EXPECT_EQ(iconOf(model->item(0)), DEVICE_INFO::IsRecorderType(registered->GetDeviceType()) ? 24 : 6);
    EXPECT_EQ(tree.itemModel()->count(), 1);
    EXPECT_TRUE(tree.foundDevices().isEmpty());
    EXPECT_FALSE(engine->isRunning());
    // One start and one stop line for the whole run, in this order, both under the user who was
    // logged in.
    EXPECT_EQ(logLines(), (QList<QPair<int, QString>>{{25, "level0"}, {26, "level0"}}));
}

// ---- against the scripted engine --------------------------------------------------------

class ScriptedTree : public DiscoveryTree
{
protected:
    void SetUp() override
    {
        DiscoveryTree::SetUp();
        container.setEasyInstall(&engine);
    }
    // Destroyed only after TearDown, which has waited for the address checks that call into it.
    ScriptedEngine engine;
};

TEST_F(ScriptedTree, foundDevicesGetRowsBeforeThePlaceholderUnlessRegisteredThere)
{
    // Registered with the same ports that found() uses by default, so the second report below
    // matches it completely and the third differs only in its address.
    TySpDeviceInfo known = addDevice(QStringLiteral("Known"), 2);
    known->SetMacAddress(QStringLiteral("00:00:00:00:00:0a"));
    known->SetAddress(QStringLiteral("127.0.0.7"));
    known->SetStreamPort(554);
    known->SetWebserverPort(80);
    VkDeviceTreeView tree(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    tree.rebuildTree();
    tree.slotEasyInstallStart();
    tree.addSmartDiscoveryRow();

    // Three reports: an unknown MAC gets a row, a registered device at its known address is
    // ignored, and the same device at another address is noted without a row. That makes one new
    // row but two entries in foundDevices.
    tree.slotDiscoveryDevice(found(QStringLiteral("00:00:00:00:00:0b"), QStringLiteral("127.0.0.8")));
    tree.slotDiscoveryDevice(found(QStringLiteral("00:00:00:00:00:0a"), QStringLiteral("127.0.0.7")));
    tree.slotDiscoveryDevice(found(QStringLiteral("00:00:00:00:00:0a"), QStringLiteral("127.0.0.9")));

    EXPECT_EQ(topTexts(tree), (QStringList{"Known", "Model-0b", "Smart Discovery"}));
    QStandardItem *row = tree.itemModel()->item(1);
    EXPECT_EQ(iconOf(row), 12);
    EXPECT_EQ(row->data(TreeRole::Kind).toInt(), ItemKind::Device);
    // An unregistered device has no key yet; the key arrives with the registration.
    EXPECT_TRUE(row->data(TreeRole::Key).toString().isEmpty());
    // Known and Model-0b are counted, the placeholder is not.
    EXPECT_EQ(tree.itemModel()->count(), 2);
    // The one at a new address is noted, without a row of its own.
    EXPECT_EQ(tree.foundDevices().size(), 2);
    // Whether a run is going on is shared by all device trees, so it is ended here and does not
    // reach the next test.
    tree.slotEasyInstallStop();
}

TEST_F(ScriptedTree, loginCodesSetTheConnectionState)
{
    VkDeviceTreeView tree(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    const TySpDeviceInfo device = found(QStringLiteral("00:00:00:00:00:0c"), QStringLiteral("127.0.0.12"));
    // Kept because code 104 has to leave the state as it was.
    const int initial = device->GetConnectStatus();
    tree.slotEasyInstallStart();
    tree.addSmartDiscoveryRow();
    tree.slotDiscoveryDevice(device);
    // Finishing with a device that is not registered opens the wizard, which the attempts below go
    // through.
    tree.slotFinishDiscovery();
    QEasyInstallLogin *wizard = tree.loginDialog();
    ASSERT_TRUE(wizard);

    // Code 104 comes first, while the state is still untouched. Then 102 gives state 3 and 103
    // gives 2; 555, a code with no state of its own here, ends at 2 as well.
    const struct {
        int code;
        int state;
    } rows[] = {{104, initial}, {102, 3}, {103, 2}, {555, 2}};
    int attempt = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        {
            std::lock_guard<std::mutex> lock(engine.mutex);
            engine.answers[device->GetAddress()] = {false, row.code, {}};
        }
        // Each attempt uses its own password, try0, try1 and so on, so the last recorded
        // connection can be tied to this pass.
        emit wizard->signalTryDeviceLogin(device, QStringLiteral("admin"), QStringLiteral("try%1").arg(attempt));
        ASSERT_TRUE(orvtest::waitUntil([&] { return engine.checks() == attempt + 1; }));
        ++attempt;
        // The wait above ends when the check has begun; this lets its result arrive before the
        // state is read.
        settle();
        EXPECT_EQ(device->GetConnectStatus(), row.state);
        EXPECT_EQ(device->GetDiscoveryFailure(), row.code);
        EXPECT_EQ(wizard->noticeText(), QEasyInstallLogin::failReasonText(row.code));
        // The counter has already moved on, so the password of this pass carries the number one
        // below it.
        EXPECT_EQ(engine.lastSeen().password, QStringLiteral("try%1").arg(attempt - 1));
    }
    tree.stopEasyInstall();
}

TEST_F(ScriptedTree, aMovedDeviceMovesOnlyWhenItsOwnLoginFindsItsMac)
{
    // Only a successful login that returns the device's own MAC may move it. Another MAC means a
    // different device answers at that address, and a refusal proves nothing, so both leave
    // everything as it was.
    const struct {
        const char *name;
        ScriptedEngine::Answer answer;
        bool moves;
    } rows[] = {
        {"its MAC", {true, 0, QStringLiteral("00:00:00:00:00:0d")}, true},
        {"another MAC", {true, 0, QStringLiteral("00:00:00:00:00:ee")}, false},
        {"refused", {false, 103, {}}, false},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString mac = QStringLiteral("00:00:00:00:00:0d");
        TySpDeviceInfo known = addRecorder(QStringLiteral("Moved%1").arg(n), 2);
        known->SetMacAddress(mac);
        known->SetAddress(QStringLiteral("127.0.0.20"));
        known->SetID(QStringLiteral("owner"));
        known->SetPassword(QStringLiteral("own-pw"));
        // Gives .30, .31 and .32 in turn, so each pass looks up its own answer. The recorder's
        // name above uses n before it is raised.
        const QString newAddress = QStringLiteral("127.0.1.%1").arg(30 + n++);
        {
            std::lock_guard<std::mutex> lock(engine.mutex);
            engine.answers[newAddress] = row.answer;
        }
        const int webPortBefore = known->GetWebserverPort();
        QStringList channelAddresses;
        for (const TySpDeviceInfo &channel : known->GetChildren())
            channelAddresses << channel->GetAddress();
        VkDeviceTreeView tree(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                              QGlobalConfig::instance());
        tree.rebuildTree();
        const int rowsBefore = tree.itemModel()->rowCount();
        // Connected before the report goes in, so a quick answer is not lost.
        QSignalSpy checked(&tree, &VkDeviceTreeView::signalAddressChecked);
        const TySpDeviceInfo reported = found(mac, newAddress, 8554, 8080);
        reported->SetDeviceType(6);
        tree.slotGetDeviceInfo(reported);
        // Nothing moves before the check has answered.
        EXPECT_EQ(known->GetAddress(), QStringLiteral("127.0.0.20"));
        ASSERT_TRUE(checked.wait(10000));
        // The signal's second argument tells whether the device was moved.
        EXPECT_EQ(checked.first().at(1).toBool(), row.moves);
        EXPECT_EQ(engine.lastSeen().address, newAddress);
        // The check logs in with the registered device's own user and password, not with the
        // defaults of a discovery.
        EXPECT_EQ(engine.lastSeen().loginId, QStringLiteral("owner"));
        EXPECT_EQ(engine.lastSeen().password, QStringLiteral("own-pw"));
        const QString expected = row.moves ? newAddress : QStringLiteral("127.0.0.20");
        EXPECT_EQ(known->GetAddress(), expected);
        EXPECT_EQ(known->GetWebserverPort(), row.moves ? 8080 : webPortBefore);
        QStringList channelsNow;
        for (const TySpDeviceInfo &channel : known->GetChildren())
            channelsNow << channel->GetAddress();
        // The recorder's two channels hold the address too and have to follow it, or stay along
        // with it.
        EXPECT_EQ(channelsNow, row.moves ? (QStringList{newAddress, newAddress}) : channelAddresses);
        EXPECT_EQ(tree.itemModel()->rowCount(), rowsBefore);
        // The next pass registers the same MAC again, so this recorder has to leave the hub first,
        // or a lookup by MAC could find the wrong one.
        hub()->deleteDevice(known, true);
    }
}

TEST_F(ScriptedTree, onlyTheFirstPanelsTreeTakesResults)
{
    VkDeviceTreeView first(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                           QGlobalConfig::instance());
    VkDeviceTreeView second(nullptr, &container, false, QGlobalConfig::instance(), QGlobalConfig::instance(),
                            QGlobalConfig::instance());
    // Both trees show the same rows, so if both took a result it would be entered twice.
    ASSERT_EQ(first.itemModel(), second.itemModel());
    const int before = hub()->getDeviceList(true).size();
    const TySpDeviceInfo device = found(QStringLiteral("00:00:00:00:00:0f"), QStringLiteral("127.0.0.15"));
    // Sent by the shared engine instead of calling a slot, so both trees have the chance to react.
    // One row and an empty list in the second tree show that only the first did.
    emit engine.signalDiscoveryDevice(device);
    settle();
    EXPECT_EQ(first.itemModel()->rowCount(), 1);
    EXPECT_EQ(second.foundDevices().size(), 0);

    // A second report of the same MAC, now with a type, is what registers the device. The row then
    // carries the key of the object found first, so that object was registered and not this one.
    const TySpDeviceInfo reported = found(QStringLiteral("00:00:00:00:00:0f"), QStringLiteral("127.0.0.15"));
    reported->SetDeviceType(2);
    emit engine.signalGetDeviceInfo(reported);
    settle();
    EXPECT_EQ(hub()->getDeviceList(true).size(), before + 1);
    ASSERT_TRUE(hub()->getDeviceInfoByMac(QStringLiteral("00:00:00:00:00:0f")));
    EXPECT_EQ(first.itemModel()->item(0)->data(TreeRole::Key).toString(), device->GetUuid());
}

// ---- a recorder registered with its session --------------------------------------------

class RecorderRegistration : public ScriptedTree
{
protected:
    // Sets up a plug-in folder with one model and one protocol, then connects hub, session
    // registry and plug-in. The base SetUp may have failed, hence the early return.
    void SetUp() override
    {
        ScriptedTree::SetUp();
        if (HasFatalFailure())
            return;
        plugins = orvtest::makeTempDir(QStringLiteral("plugins"));
        ASSERT_TRUE(QFile::link(orvtest::binDir() + "/pditest.pdi", plugins + "/pditest.pdi"));
        // Model 1 points to protocol 1, and the next file maps protocol 1 to pditest.pdi. A device
        // with model id 1 thus leads to the test plug-in linked above.
        ASSERT_TRUE(orvtest::writeFile(plugins + "/DeviceModels.xml",
                                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n\t<DeviceModel>\n"
                                       "\t\t<DeviceModelID>1</DeviceModelID>\n\t\t<Name>Model 1</Name>\n"
                                       "\t\t<ProtocolID>1</ProtocolID>\n\t\t<UseSearch>true</UseSearch>\n"
                                       "\t</DeviceModel>\n</DeviceModels>\n"));
        ASSERT_TRUE(orvtest::writeFile(plugins + "/Protocols.xml",
                                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n\t<Protocol>\n"
                                       "\t\t<ProtocolID>1</ProtocolID>\n\t\t<Name>pditest</Name>\n"
                                       "\t\t<FileName>pditest</FileName>\n\t\t<FileExtName>pdi</FileExtName>\n"
                                       "\t</Protocol>\n</Protocols>\n"));
        // The folder must be set before the catalogues are loaded, because they are read from
        // there.
        hub()->SetFolder(1, plugins);
        // Only the model and protocol lists are here; the others stay empty.
        hub()->LoadCatalogues();
        CPDIManageRegistry::Instance()->SetConfig(hub());
        hub()->setPDIManageRegistry(CPDIManageRegistry::Instance());
        hub()->setServices(&sessions);
        // Opens the plug-in under its path in this folder, so the functions resolved below control
        // the copy loaded from there.
        control.setFileName(plugins + "/pditest.pdi");
        ASSERT_TRUE(control.load());
        reset = reinterpret_cast<PFN_PDITEST_Reset>(control.resolve("PDITEST_Reset"));
        setReply = reinterpret_cast<PFN_PDITEST_SetReply>(control.resolve("PDITEST_SetReply"));
        getCalls = reinterpret_cast<PFN_PDITEST_GetCalls>(control.resolve("PDITEST_GetCalls"));
        ASSERT_TRUE(reset && setReply && getCalls);
        reset();
    }
    void TearDown() override
    {
        // Sessions are ended while the hub still knows the registry and the plug-in is still
        // loaded.
        CPDIManageRegistry::Instance()->DisconnectAll();
        hub()->setPDIManageRegistry(nullptr);
        // Still null if SetUp stopped before the functions were resolved.
        if (reset)
            reset();
        ScriptedTree::TearDown();
    }
    // Fetches the whole list of recorded calls and counts those with exactly this name.
    int calls(const QString &name) const
    {
        QList<PDITestCall> all;
        getCalls(&all);
        return int(std::count_if(all.cbegin(), all.cend(), [&](const PDITestCall &c) { return c.name == name; }));
    }

    QString plugins;
    PluginSessions sessions;
    QLibrary control;
    PFN_PDITEST_Reset reset = nullptr;
    PFN_PDITEST_SetReply setReply = nullptr;
    PFN_PDITEST_GetCalls getCalls = nullptr;
};

TEST_F(RecorderRegistration, twoNamesForFourChannelsThenCamNumbers)
{
    VkDeviceTreeView tree(nullptr, &container, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    const QString mac = QStringLiteral("00:00:00:00:00:1a");
    const TySpDeviceInfo device = found(mac, QStringLiteral("127.0.0.40"));
    // The device is found first, so the later report has a row and an object to complete.
    tree.slotDiscoveryDevice(device);

    TySpDeviceInfo reported = found(mac, QStringLiteral("127.0.0.40"));
    // Type 11 with model id 1, the one model listed in DeviceModels.xml, and four channels of type
    // 12 numbered from 0.
    reported->SetDeviceType(11);
    reported->SetPdiModelID(1);
    reported->SetDeviceMaxChannel(4);
    for (int c = 0; c < 4; ++c) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetDeviceType(12);
        channel->SetDeviceChannel(c);
        channel->SetDeviceMaxChannel(4);
        reported->AddChild(channel);
    }
    // Two names for four channels, one per line. Channels 0 and 1 take them; the others are named
    // after their number counted from one, with two digits, so channel 2 becomes "Cam 03".
    setReply("PDILIVE_GetStreamName", QStringLiteral("North\nSouth"));
    tree.slotGetDeviceInfo(reported);

    const TySpDeviceInfo registered = hub()->getDeviceInfoByMac(mac);
    // Registration fills in the object that was found first, so the hub returns that same pointer.
    ASSERT_EQ(registered, device);
    QStandardItem *row = tree.itemModel()->item(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(iconOf(row), 24);
    EXPECT_EQ(row->data(TreeRole::Key).toString(), registered->GetUuid());
    QStringList names, stored;
    for (int c = 0; c < row->rowCount(); ++c)
        names << row->child(c)->text();
    EXPECT_EQ(names, (QStringList{"North", "South", "Cam 03", "Cam 04"}));
    // Each channel must also be in the hub by its own key and point back to the recorder. The
    // stored names have to equal those in the tree, in the same order.
    for (const TySpDeviceInfo &channel : registered->GetChildren()) {
        const TySpDeviceInfo inHub = hub()->getDeviceInfo(channel->GetUuid());
        ASSERT_TRUE(inHub);
        EXPECT_EQ(inHub->GetParentUuid(), registered->GetUuid());
        stored << inHub->GetDeviceName();
    }
    EXPECT_EQ(stored, names);
    // Shows that a session was really created, since createSession gives -1 otherwise.
    EXPECT_GE(registered->GetManageID(), 0);
    // One connection serves the recorder and its four channels.
    EXPECT_EQ(calls(QStringLiteral("PDILIVE_Connect")), 1);
}

} // namespace

/*
 * Gives panel tests a running viewer with two main panels, the first window's and a detached
 * one's, and answers in place of the user. SetUp clears the hub, stores known preferences,
 * installs the seams, starts the viewer and closes its login dialog, then empties both tab
 * widgets. From then on message boxes, dialogs, menus and opened links are recorded in lists, and
 * the replies come from values a test can set beforehand. The hub and the viewer are shared by the
 * whole process, so TearDown has to take back what SetUp installed. The remaining functions log
 * users in, add cameras and read back panels, surface calls and stored layouts.
 */
#include "panelhost.h"

#include <os/osfolders.h>
#include <shell/programlogin.h>
#include <testsupport.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace panelhost {

namespace {
// Writes the preferences where the start-up load reads them.
bool writePreference(const PREFERENCE_STRUCT &preference)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    // The folder is worked out in the same way as in SetUp, which has just removed it, so it is
    // created again before the hub is pointed at it and saves there.
    const QString work = hub->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData));
    QDir().mkpath(work);
    hub->setWorkDirectory(work);
    return hub->savePreference(preference);
}
} // namespace

// A failed assertion leaves this function at once. The test body is then skipped but TearDown
// still runs, so TearDown has to cope with a half-finished start.
void PanelHost::SetUp()
{
    // The hub lives as long as the process: nothing of an earlier case.
    hub()->forgetRecords();
    // Nor what it stored: a fresh work folder.
    QDir(hub()->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData))).removeRecursively();
    PREFERENCE_STRUCT preference;
    // The start has to reach the login dialog, because the wait further down counts it. A login
    // without a dialog would leave the count at 0 until the wait runs out.
    preference.auto_login = false;
    preference.auto_restore_enable = false;
    ASSERT_TRUE(writePreference(preference));
    // Switched on before the viewer starts, so that the surfaces made from then on have the
    // recorder that surfaceCalls() reads.
    CDizezarUda::SetRecording(true);

    // Shared between the fixture and the seams, so a test moves the very clock the panels read.
    m_clock = std::make_shared<ORVALITEV2::ManualPanelClock>();
    ORVALITEV2::PanelSeams seams;
    seams.clock = m_clock;
    // The answer is read at the time of the call, so a test may change it between two questions.
    seams.messageBox = [this](int kind, const QString &title, const QString &text, int buttons) {
        messages << AskedMessage{kind, title, text, buttons};
        return messageAnswer;
    };
    // The dialog is never run. modalAnswer gets it, can fill it in and returns the result code;
    // without such a function the dialog counts as rejected.
    seams.runModal = [this](QDialog *dialog) {
        modals << dialog;
        return modalAnswer ? modalAnswer(dialog) : int(QDialog::Rejected);
    };
    // Records the entries first, then looks for the wanted one, so a menu is listed even when
    // nothing is chosen. An empty menuChoice or one that matches no entry gives null, like a menu
    // closed without a choice.
    const auto readMenu = [this](QMenu *menu) -> QAction * {
        const QList<ORVALITEV2::PanelMenuEntry> entries = ORVALITEV2::menuEntries(menu);
        menus << entries;
        const ORVALITEV2::PanelMenuEntry *chosen =
            menuChoice.isEmpty() ? nullptr : ORVALITEV2::findMenuEntry(entries, menuChoice);
        return chosen ? chosen->action : nullptr;
    };
    // The lambda is copied into both seams, as the local one ends with SetUp. Here the caller gets
    // the chosen action and acts on it; popupMenu below returns nothing, so the action is
    // triggered there.
    seams.execMenu = [readMenu](QMenu *menu, const QPoint &) { return readMenu(menu); };
    seams.popupMenu = [readMenu](QMenu *menu, const QPoint &) {
        if (QAction *action = readMenu(menu))
            action->trigger();
    };
    seams.openUrl = [this](const QUrl &url) {
        openedUrls << url;
        return true;
    };
    // An empty name is what a file dialog returns when it is cancelled, so with these three seams
    // no file or folder is ever chosen.
    seams.saveFileName = [](const QString &, const QString &, const QString &) { return QString(); };
    seams.openFileName = [](const QString &, const QString &, const QString &) { return QString(); };
    seams.existingFolder = [](const QString &, const QString &) { return QString(); };
    // In force before the viewer is created, so questions during its start are caught too, and
    // until TearDown resets it.
    m_seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);

    // Only the shell's own start-up questions come through the modal
    // watcher: the login dialog is closed unanswered.
    TabWidget::setMessageFunction([](const QString &) {});
    ORVALITEV2::MainPanel::setRestoreQuestion([] { return 3; });
    m_window = Ovviewer::instance();
    // A pause handles the waiting events once and returns, whatever length was asked for.
    m_window->setPauseFunction([](int) { QCoreApplication::processEvents(); });
    int loginsClosed = 0;
    // Keeps a dialog from being counted again at each tick. The guarded pointer turns null when
    // the dialog is deleted, so a new one at the same address is still recognised as new.
    QPointer<QWidget> lastModal;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != lastModal) {
            lastModal = modal;
            if (auto *loginDialog = qobject_cast<UI::QProgramLogin *>(modal)) {
                ++loginsClosed;
                // Closed from the event loop and not inside the timer's handler. With the dialog
                // as context, the call is dropped if the dialog is deleted first.
                QTimer::singleShot(0, loginDialog, &QWidget::close);
            }
        }
    });
    // Has to tick before start() is called: a login dialog run modally inside it would hold this
    // function up, and only the timer could still reach the dialog.
    watcher.start(10);
    m_window->start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return loginsClosed == 1; }, 5000));
    watcher.stop();
    m_window->resize(1200, 800);
    m_window->show();
    settle();
    m_first = m_window->mainPanelAt(0);
    ASSERT_TRUE(m_first && m_first->tabWidget());
    m_second = m_window->openDetachedPanel();
    ASSERT_TRUE(m_second && m_second->tabWidget());
    settle();
    // Start from empty tab widgets: each test adds the panels it needs.
    m_first->tabWidget()->closeAllDispPanels();
    m_second->tabWidget()->closeAllDispPanels();
    settle();
}

void PanelHost::TearDown()
{
    // What the case's loop would have deleted goes while the window stands;
    // the quit its shut-down asks for is taken, or the next case's dialogs
    // would return at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes before the seams are reset, so a question asked while the window closes is still
    // answered by the fixture.
    Ovviewer::releaseInstance();
    orvtest::takePendingQuit();
    // Both panels belonged to the viewer just released, so the pointers must not be used again.
    m_first = m_second = nullptr;
    TabWidget::setMessageFunction({});
    ORVALITEV2::MainPanel::setRestoreQuestion({});
    m_seams.reset();
    m_clock.reset();
    CDizezarUda::SetRecording(false);
}

// Makes one user for each set of rights and reuses it: rights 5 give the id "u5", and a second
// login(5) finds that user. The three flags open all devices, groups and favourites, so only the
// rights differ between users. False means that adding the user or the login failed.
bool PanelHost::login(quint64 rights)
{
    QGlobalConfig *h = hub();
    const QString id = QStringLiteral("u%1").arg(rights);
    if (!h->getUserInfo(id)) {
        TySpUserInfo user(new USER_STRUCT);
        user->id = id;
        user->password = QStringLiteral("pw");
        user->authority = rights;
        user->all_devices = user->all_device_groups = user->all_favorites = true;
        if (!h->addUser(user, true))
            return false;
    }
    return h->setLoginUser(id, false);
}

void PanelHost::logout()
{
    hub()->setLoginUser(QString(), false);
}

// Returns a null pointer when the hub refuses the camera, so a test should check the result before
// using it.
TySpDeviceInfo PanelHost::addCamera(const QString &name)
{
    TySpDeviceInfo device(new DEVICE_INFO);
    device->SetDeviceType(2);
    device->SetDeviceName(name);
    device->SetAddress(QStringLiteral("127.0.0.1"));
    return hub()->addDevice(device, true, false) ? device : TySpDeviceInfo();
}

// Fills a new folder with the plugin and the two lists that describe it, then lets the hub load
// them. The result is the folder, or an empty string if a file could not be placed; the hub keeps
// its old folder in that case.
QString catalogueTestPlugin(QGlobalConfig *hub, const QString &tag)
{
    const QString folder = orvtest::makeTempDir(tag);
    if (!QFile::link(orvtest::binDir() + "/pditest.pdi", folder + "/pditest.pdi"))
        return {};
    // The parts are tied together by their values: model 1 names protocol 1, and the protocol's
    // file name and extension give "pditest.pdi", the name of the link made above.
    const QByteArray models = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n"
                              "\t<DeviceModel>\n\t\t<DeviceModelID>1</DeviceModelID>\n"
                              "\t\t<Name>Model 1</Name>\n\t\t<ProtocolID>1</ProtocolID>\n"
                              "\t\t<UseSearch>true</UseSearch>\n\t</DeviceModel>\n</DeviceModels>\n";
    const QByteArray protocols = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n"
                                 "\t<Protocol>\n\t\t<ProtocolID>1</ProtocolID>\n"
                                 "\t\t<Name>pditest</Name>\n\t\t<FileName>pditest</FileName>\n"
                                 "\t\t<FileExtName>pdi</FileExtName>\n\t</Protocol>\n</Protocols>\n";
    if (!orvtest::writeFile(folder + "/DeviceModels.xml", models)
        || !orvtest::writeFile(folder + "/Protocols.xml", protocols))
        return {};
    hub->SetFolder(1, folder);
    // Its answer is the last catalogue's, which this folder does not have.
    hub->LoadCatalogues();
    return folder;
}

// Only builds the camera; adding it to a hub is up to the caller. Its model id 1 is the one listed
// by catalogueTestPlugin().
TySpDeviceInfo testPluginCamera(const QString &name, const QString &lowStreamUrl)
{
    TySpDeviceInfo device(new DEVICE_INFO);
    device->SetDeviceType(2);
    device->SetDeviceName(name);
    device->SetPdiModelID(1);
    device->SetProtocolType(2);
    device->SetAddress(QStringLiteral("127.0.0.1"));
    DEVICE_STREAM_ENTRY high;
    high.url = QStringLiteral("rtsp://127.0.0.1:554/high");
    device->AddStream(high);
    DEVICE_STREAM_ENTRY low;
    low.url = lowStreamUrl;
    device->AddStream(low);
    // The streams are named by their position, so this depends on the order above: high was added
    // first and is 0, low is 1.
    device->SetHighStream(0);
    device->SetLowStream(1);
    return device;
}

bool PanelHost::catalogueTestPlugin()
{
    // Done once per fixture. A failed attempt leaves the folder empty, so the next call tries
    // again. The namespace has to be written out, as the member's own name hides the free
    // function.
    if (m_catalogueFolder.isEmpty())
        m_catalogueFolder = panelhost::catalogueTestPlugin(hub(), QStringLiteral("panelhost"));
    return !m_catalogueFolder.isEmpty();
}

TySpDeviceInfo PanelHost::addTestPluginCamera(const QString &name)
{
    // The catalogue comes first, so the model is known when the hub receives the camera.
    if (!catalogueTestPlugin())
        return {};
    TySpDeviceInfo device = testPluginCamera(name);
    return hub()->addDevice(device, true, true) ? device : TySpDeviceInfo();
}

// Null when there is no main panel of that number, which allPanels() relies on to skip it.
TabWidget *PanelHost::tabs(int which) const
{
    ORVALITEV2::MainPanel *main = mainPanel(which);
    return main ? main->tabWidget() : nullptr;
}

QList<ORVALITEV2::DispPanel *> PanelHost::allPanels() const
{
    QList<ORVALITEV2::DispPanel *> panels;
    for (int which : {0, 1}) {
        if (TabWidget *t = tabs(which))
            panels << t->getDispPanelList();
    }
    return panels;
}

// An empty name returns all recorded calls, otherwise only those of that name. A missing panel,
// surface or recorder also gives an empty list, so an empty result alone does not prove that a
// surface was there.
QStringList PanelHost::surfaceCalls(ORVALITEV2::DispPanel *panel, const QString &name)
{
    CDizezarUda *surface = panel ? panel->GetDisplay() : nullptr;
    CDizezarUdaRecorder *recorder = surface ? surface->GetRecorder() : nullptr;
    if (!recorder)
        return {};
    return name.isEmpty() ? recorder->Calls() : recorder->Calls(name);
}

CCustomLayout PanelHost::storedLayouts(QList<TySpLayoutInfo> *rows)
{
    // A second configuration object loads the layouts from storage, so the result shows what was
    // really saved and not what the running hub holds in memory. The row list is optional and may
    // be null.
    QGlobalConfig fresh;
    fresh.loadLayouts();
    if (rows)
        *rows = fresh.getLayoutList();
    return fresh.layoutCatalogue();
}

// Does not sleep, unlike a timed wait: a timer that is not yet due will not fire here. Several
// rounds are useful because handling one event can post others.
void PanelHost::settle(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace panelhost

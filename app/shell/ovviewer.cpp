/*
 * Creates the program's one main window and carries it through its staged start-up. instance()
 * builds the object, start() sets up brand, skin, container and session registry, and init() then
 * runs the stages behind the splash, with buildGui() placing the title bar and the first main
 * panel. The login is queued last and runs once the event loop turns. start() has to precede
 * init(), which relies on the skin and registry set there. The session core and the favourites
 * reach the window through two adapters that forward to it. The panel list is read under
 * m_panelMutex, the singleton pointer through an atomic.
 */
#include "ovviewer.h"
#include "windowmodes.h"

#include <os/osfolders.h>

#include <media/audiocapturesource.h>
#include <panels/vkeventtableitemmodel.h>
#include <session/recordstream.h>

#include "mainpanel.h"
#include "decoderdialogshost.h"
#include "panelshellhost.h"
#include "splashdialog.h"
#include "startupguards.h"
#include "titlebarex.h"

#include "quietdiscovery.h"
#include <common/selfdump.h>
#include <common/singleton.h>
#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <database/configdatabase.h>
#include <database/eventdatabase.h>
#include <devsearch/devsearch.h>
#include <media/audiocapture.h>
#include <media/exportexecuter.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <session/hubsessionservices.h>
#include <session/livedecodepool.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <session/reconnectmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/filedownloader.h>
#include <trees/vkstandarditem.h>
#include <widgets/framelesshelper.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <setup/discovery/easyinstall.h>
#include <setup/registration/dvrnslookup.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTranslator>
#include <QVector>

namespace {
// Serialises building and deleting the window; plain reads use only the atomic. The mutex is not
// recursive and is held during construction, so nothing the constructor runs may call instance().
QMutex s_instanceMutex;
std::atomic<Ovviewer *> s_instance{nullptr};
} // namespace

// --- the seams the session core and the favourites reach the window by ----

class Ovviewer::SessionShell : public ISessionShell
{
public:
    explicit SessionShell(Ovviewer *window) : m_window(window) {}

    QList<ISessionMainPanel *> getMainPanels() const override
    {
        // A new list is needed because a list of MainPanel pointers does not convert to a list of
        // interface pointers, though each pointer does.
        QList<ISessionMainPanel *> panels;
        for (ORVALITEV2::MainPanel *panel : m_window->getMainPanels())
            panels << panel;
        return panels;
    }
    bool IsDoingSetupApply() const override { return m_window->IsDoingSetupApply(); }
    bool startEmergencyRecord(const TySpDeviceInfo &device) override
    {
        return Ovviewer::startEmergencyRecord(device, true);
    }
    void setEmergencyRecordStateAll(const QString &key, bool on) override
    {
        Ovviewer::setEmergencyRecordStateAll(key, on);
    }
    void addEventListItem(const NOTIFY_DEVICE_EVENT &event) override
    {
        // The side panel's event list model, when one exists, takes the
        // record under the container's lock.
        QWriteLocker locker(&m_window->m_eventListLock);
        if (m_window->m_eventListModel)
            m_window->m_eventListModel->slotNewDeviceEvent(event);
    }

private:
    Ovviewer *m_window;
};

// Lets the favourites drive the window through an interface. The back pointer stays valid because
// the window owns this object.
class Ovviewer::FavoriteWindow : public IFavoriteMainWindow
{
public:
    explicit FavoriteWindow(Ovviewer *window) : m_window(window) {}

    void hide() override { m_window->hide(); }
    void show() override { m_window->show(); }
    QList<IFavoriteMainPanel *> getMainPanels() const override
    {
        QList<IFavoriteMainPanel *> panels;
        for (ORVALITEV2::MainPanel *panel : m_window->getMainPanels())
            panels << panel;
        return panels;
    }
    // Panel uids are 16 bits wide, so the number must lie in 0 to 65535; 65536 would turn into 0.
    void deleteMainPanel(int number) override { m_window->DeleteMainPanel(quint16(number)); }
    IFavoriteMainPanel *openMainPanel() override { return m_window->openDetachedPanel(); }

private:
    Ovviewer *m_window;
};

// --- singleton -----------------------------------------------------------

Ovviewer *Ovviewer::instance()
{
    Ovviewer *window = s_instance.load();
    if (!window) {
        QMutexLocker locker(&s_instanceMutex);
        // Looked at again under the lock: two threads may both have seen null above, and the
        // second must take the window the first one built.
        window = s_instance.load();
        if (!window) {
            window = new Ovviewer(nullptr);
            s_instance.store(window);
        }
    }
    return window;
}

void Ovviewer::releaseInstance()
{
    QMutexLocker locker(&s_instanceMutex);
    Ovviewer *window = s_instance.load();
    if (!window)
        return;
    // The pointer is cleared only after the delete, so hasInstance() stays true during the
    // destructor, and code it runs gets this window from instance() without waiting on the mutex
    // held here.
    delete window;
    s_instance.store(nullptr);
}

bool Ovviewer::hasInstance()
{
    return s_instance.load() != nullptr;
}

void Ovviewer::registerMetaTypes()
{
    // Queued signals copy their arguments through the meta-type system, which must know each type
    // by name. Registering a type again returns its existing id, so the constructor may call this
    // for every window.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
    qRegisterMetaType<TySpEventPolicy>("TySpEventPolicy");
    qRegisterMetaType<QList<NOTIFY_DEVICE_EVENT>>("QList< NOTIFY_DEVICE_EVENT >");
    qRegisterMetaType<NOTIFY_DEVICE_EVENT>("NOTIFY_DEVICE_EVENT");
    qRegisterMetaType<VKDEVICE_EVENT_INFO_T>("VKDEVICE_EVENT_INFO_T");
    qRegisterMetaType<SYSTEMINFO_STRUCT>("SYSTEMINFO_STRUCT");
    qRegisterMetaType<USERGROUP_STRUCT>("USERGROUP_STRUCT");
    qRegisterMetaType<LAYOUT_STRUCT>("LAYOUT_STRUCT");
    qRegisterMetaType<PFAVORITE_STRUCT>("PFAVORITE_STRUCT");
    qRegisterMetaType<LPDEVICE_GROUP_INFO>("LPDEVICE_GROUP_INFO");
    qRegisterMetaType<pst_map>("pst_map");
    qRegisterMetaType<pst_map_group>("pst_map_group");
    qRegisterMetaType<pst_map_item_group>("pst_map_item_group");
    qRegisterMetaType<pst_map_item>("pst_map_item");
    // Role 258 of the tree rows through a move inside a tree.
    UI::registerTreeItemTypes();
}

void Ovviewer::notifyDeviceRename(const TySpDeviceInfo &device)
{
    // Works on a copy of the list, so the panel lock is not held while the signals are emitted.
    for (ORVALITEV2::MainPanel *panel : getMainPanels())
        panel->emitDeviceRename(device);
}

// --- construction ----------------------------------------------------------

Ovviewer::Ovviewer(QWidget *parent)
    : QMainWindow(parent),
      m_audioDevice(QAudioDeviceInfo::defaultOutputDevice()),
      m_normalGeometry(0, 0, -1, -1),
      m_sessionShell(new SessionShell(this)),
      m_favoriteWindow(new FavoriteWindow(this)),
      m_pause([](int ms) { waitWithEvents(ms); })
{
    setupUi();
    registerMetaTypes();
    setAttribute(Qt::WA_TranslucentBackground, false);
    setWindowFlags(Qt::FramelessWindowHint);
    installEventFilter(this);
    setAcceptDrops(true);
    // The pool is started before it is published, so whoever fetches it finds its workers set up.
    m_workerPool.Start(kLiveDecodeWorkers, 3);
    SetLiveDecodePool(&m_workerPool);
    // Talk sessions capture the microphone through Qt Multimedia.
    SetAudioCaptureFactory([] { return std::make_unique<CAudioCapture>(); });
    // Each export task gets a session of its own on its device.
    PDICOMMON::singleton<CExportExecuter>::getInstance()->SetSessionFactory(&CPDIManage::CreateExportSession);
    PDICOMMON::singleton<CExportExecuter>::getInstance()->SetConfig(QGlobalConfig::instance());
    // Asks hasInstance() first: looking for the favourites' window must yield null when there is
    // no main window, not create one.
    QFavoriteManager::setMainWindowLocator([]() -> IFavoriteMainWindow * {
        return hasInstance() ? instance()->favoriteWindow() : nullptr;
    });
    installShellPanelHost(true);
    installDecoderDialogsHost(true);
    // With this window as context, the connection ends when the window is destroyed.
    connect(QGlobalConfig::instance(), &QGlobalConfig::ChangeLogginStatus, this, [this](bool loggedIn) {
        if (!loggedIn)
            closeEventPopups();
    });
}

IFavoriteMainWindow *Ovviewer::favoriteWindow() const
{
    return m_favoriteWindow.get();
}

Ovviewer::~Ovviewer()
{
    // The shut-down runs first, while the members and the process-wide hooks are still in place.
    closeWindowEx();
    installShellPanelHost(false);
    installDecoderDialogsHost(false);
    // The pool is a member and is destroyed after this body, so the shared pointer to it has to be
    // withdrawn here.
    SetLiveDecodePool(nullptr);
    SetAudioCaptureFactory(nullptr);
    // Both are null when init() did not get far enough to create them, and deleting null does
    // nothing. A QTranslator removes itself from the application when deleted.
    delete m_translator;
    delete m_selfDump;
}

void Ovviewer::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OvviewerClass"));
    resize(960, 600);
    setMinimumSize(960, 600);
    setSizeIncrement(50, 5);
    setWindowOpacity(1);
    setDocumentMode(true);
    // A placeholder: buildGui() sets the real central widget, and QMainWindow then disposes of
    // this one.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(central->sizePolicy().hasHeightForWidth());
    central->setSizePolicy(policy);
    setCentralWidget(central);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);
    setWindowTitle(QCoreApplication::translate("OvviewerClass", "Ovviewer"));
    QMetaObject::connectSlotsByName(this);
}

QString Ovviewer::translationFileFor(int language)
{
    // The position is the language preference: 0 gives the en file, 6 the fr file, while -1 or 7
    // gives an empty string. Reordering the entries would change the meaning of stored
    // preferences.
    static const char *const files[] = {
        "/translations/ovviewer_en.qm", "/translations/ovviewer_ko.qm",
        "/translations/ovviewer_it.qm", "/translations/ovviewer_ja.qm",
        "/translations/ovviewer_ru.qm", "/translations/ovviewer_de.qm",
        "/translations/ovviewer_fr.qm"};
    if (language < 0 || language >= int(sizeof(files) / sizeof(files[0])))
        return QString();
    return QString::fromLatin1(files[language]);
}

void Ovviewer::pause()
{
    // An empty function skips the wait. init() pauses five times, so the default adds 5 x 1500 =
    // 7500 ms to a start.
    if (m_pause)
        m_pause(kStagePauseMs);
}

void Ovviewer::pump()
{
    QCoreApplication::processEvents();
}

QRect Ovviewer::screenAvailableGeometry() const
{
    // The screen under the window's centre counts. A centre outside every screen falls back to the
    // primary one, and without any screen the result is an empty rectangle.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// --- start-up --------------------------------------------------------------

void Ovviewer::start()
{
    if (m_started)
        return;
    // Set before the work because the pauses process events, and a call arriving then must not
    // start a second run. It also means that a start that stopped for lack of a skin is not
    // repeated.
    m_started = true;
    QGlobalConfig *hub = QGlobalConfig::instance();
    const CLIENT_INFO_STRUCT *brand = hub->getClientInfo();
    const quint32 brandCode = brand->brand_code;
    const int major = brand->brandNumber();

    // Brand number 9 selects theme 1; every other number selects theme 0.
    const int theme = major == 9 ? 1 : 0;
    // Held, not borrowed: another window of the process may still paint with it
    // when this one shuts down.
    GUI_SKIN::CSkinEntry *skin = holdSkin(theme, theme);
    m_holdsSkin = skin != nullptr;
    setSkin(skin);
    // Without a skin there is nothing to draw with: the window stays empty.
    if (!skin)
        return;

    // Codes 0 and 16777216 (1u << 24) keep the built-in names. The names must be set before the
    // server setting is read below.
    if (brandCode != 0 && brandCode != (1u << 24)) {
        QCoreApplication::setOrganizationName(brand->company);
        QCoreApplication::setApplicationName(brand->app_name);
    } else {
        QCoreApplication::setOrganizationName(QStringLiteral("Zelkor SYSTEMS INC"));
        QCoreApplication::setApplicationName(QStringLiteral("VKTv2"));
    }
    // Read under the application's names: the sessions and the manual
    // registration's lookup ask the one server.
    dvrns::applyServerSetting();

    hub->setSkin(skin);
    UI::setCurrentSkin(skin);
    hub->setContainer(this);
    // The registry and the configuration each get a reference to the other, and both are linked
    // before init() brings up the session managers.
    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    registry->SetConfig(hub);
    hub->setPDIManageRegistry(registry);

    if (!m_splash)
        m_splash = new UI::QSplashDialog(nullptr);
    m_splash->setWindowFlags(m_splash->windowFlags() | Qt::SplashScreen
                             | Qt::WindowStaysOnTopHint);
    // start() deletes the splash itself; deletion on close would leave m_splash pointing at a
    // destroyed dialog.
    m_splash->setAttribute(Qt::WA_DeleteOnClose, false);
    m_splash->setAttribute(Qt::WA_AlwaysStackOnTop, true);
    // Wider than the test for the names above: code 16777216 keeps the built-in names but still
    // shows the brand's notice and text colour.
    if (brandCode != 0 || brand->company == QLatin1String("NOBRAND")) {
        m_splash->setNoticeText(brand->copyright);
        m_splash->setTextColor(brand->splash_text_color);
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        m_splash->move(Shell::centredTopLeft(screen->availableGeometry(), m_splash->size()));
    }
    m_splash->show();
    m_splash->setVisible(true);
    m_splash->raise();
    m_splash->setFocus(Qt::OtherFocusReason);

    // The result is not needed here: when no main panel could be made, the lookup of panel 0 below
    // finds null and the login is left out.
    init();

    delete m_splash;
    // Cleared because init() tests this pointer before it writes progress text.
    m_splash = nullptr;

    ORVALITEV2::MainPanel *panel = mainPanelAt(0);
    if (!panel)
        return;
    const PREFERENCE_STRUCT &preference = hub->m_preference;
    // An automatic login without both stored values still needs the dialog.
    const bool silent = preference.auto_login && !preference.auto_login_id.isEmpty()
                        && !preference.auto_login_password.isEmpty();
    // Queued, so the login runs after start() has returned to the event loop. The slots are looked
    // up by name at run time; renaming one in MainPanel would still compile but no login would
    // appear.
    QMetaObject::invokeMethod(panel, silent ? "slotAutoLogin" : "slotProgramLogin",
                              Qt::QueuedConnection);
}

bool Ovviewer::init()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const CLIENT_INFO_STRUCT *brand = hub->getClientInfo();
    // The splash is missing when init() is called without start(); the stages then run without
    // progress text.
    auto stage = [this](const QString &text) {
        if (m_splash)
            m_splash->setProgressText(text);
    };

    stage(tr("Initialization of Data..."));
    pause();
    hub->initialize();

    stage(tr("Initialization of Modules..."));
    pause();
    QDeviceEventManager *events = QDeviceEventManager::instance();
    QDeviceStatusManager *status = QDeviceStatusManager::instance();
    QReconnectManager::Instance();
    // Created once and kept, since the configuration holds a bare pointer to it.
    if (!m_hubServices)
        m_hubServices.reset(new CHubSessionServices(hub));
    hub->setServices(m_hubServices.get());
    // Both managers get their configuration and shell before Start().
    events->SetConfig(hub);
    events->SetShell(m_sessionShell.get());
    status->SetConfig(hub);
    status->SetShell(m_sessionShell.get());
    // A window that ended before this one in the process stopped them.
    events->Start();
    status->Start();

    stage(tr("Initialization of GUI..."));
    pause();

    // The file name starts with a slash and is appended directly to the program's folder: language
    // 1 loads translations/ovviewer_ko.qm below it.
    m_translator = new QTranslator;
    // An unknown language names no file: the load fails and nothing is translated.
    m_translator->load(QCoreApplication::applicationDirPath()
                       + translationFileFor(hub->m_preference.current_language));
    // Installed before buildGui(), so that the widgets made there pick up translated texts.
    QCoreApplication::installTranslator(m_translator);
    pause();

    QApplication::setWindowIcon(QIcon(brand->exec_icon.isEmpty()
                                          ? QStringLiteral(":/OrvaliteV2/images/vkt_icon_256.ico")
                                          : brand->exec_icon));
    setWindowTitle(brand->app_name.isEmpty() ? QStringLiteral("Orvalite2") : brand->app_name);

    // Dumps go to the work directory, never beside the program.
    const QString dumpFolder = hub->getWorkDirectory() + QStringLiteral("/Dump");
    // The folder is made before the dump writer that is pointed at it.
    os::MakeOwnerOnlyFolder(dumpFolder);
    m_selfDump = new CSelfDump(QString(), 0, CSelfDump::DefaultSizeLimit, dumpFolder);

    statusBar()->hide();
    // Brand pictures go into the skin before buildGui() creates widgets that draw from it.
    applyBrandImages();
    installFramelessHelper();
    // Installing a filter that is already installed does not add a second one; it moves it to the
    // front, so the window sees its events before filters added since the constructor.
    installEventFilter(this);

    QPalette pal = palette();
    QColor *background = skin() ? skin()->get_define_color(GUI_SKIN::kColorPanel) : nullptr;
    // Without a skin colour the palette stays as it was.
    if (background)
        pal.setBrush(QPalette::Window, QBrush(*background));
    setPalette(pal);

    // The discovery engine comes before the quiet thread that works on it, and before buildGui().
    m_easyInstall = new QEasyInstallEx(QGlobalConfig::instance(), this);
    m_easyInstall->m_brandCode = brand->brand_code;
    m_easyInstall->setSearchTime(30000);
    // The device trees reach it through the container.
    setEasyInstall(m_easyInstall);
    m_quietDiscovery = std::make_unique<QuietDiscoveryThread>(m_easyInstall);
    m_quietDiscovery->start();

    // On failure the window is not faded in or maximised, and the downloader and auto-save thread
    // are not created.
    if (!buildGui())
        return false;

    stage(tr("Initialization of Internal Process..."));
    pause();

    // fadeIn() also resizes the window to the skin's size, so it must precede the maximising,
    // which would otherwise be undone.
    fadeIn();
    maximizeToAvailable();
    connectEventManager();

    m_fileDownloader = new FileDownloader(hub, hub, hub, nullptr);
    Database::QActiveLogDatabase *log = hub->getActiveLogDatabase();
    if (log)
        log->setStoragePeriod(hub->m_preference.log_storage_period);
    // Assigning to a std::thread that is still joinable ends the program, so a repeated init()
    // keeps the running one. It starts last, when the panels already exist.
    if (!m_autoSaveThread.joinable())
        m_autoSaveThread = std::thread([this] { autoSaveLoop(); });
    return true;
}

void Ovviewer::installFramelessHelper()
{
    m_framelessHelper = new VkFramelessHelper(this);
    m_framelessHelper->manageForResize(this);
    setFramelessHelper(m_framelessHelper);
}

bool Ovviewer::buildGui()
{
    m_titleBar = new ORVALITEV2::TitlebarEx(this, this, 9);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_titleBar, &UI::Titlebar::movePosition, this, &Ovviewer::moveWindow);
    // Before the first maximising this passes mode 0; maximizeToAvailable() later reports mode 2.
    m_titleBar->setMaximizeState(m_windowMode);
    // Uses the menu bar's place, which keeps the title bar above the central widget.
    setMenuWidget(m_titleBar);

    ORVALITEV2::MainPanel *panel = addMainPanel();
    if (!panel)
        return false;
    // Queued, so the login opens after the title bar's own handler has returned.
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::signalProgramLogin, panel,
            &ORVALITEV2::MainPanel::slotProgramLogin, Qt::QueuedConnection);
    connectTitleBarSession(panel);
    connect(QGlobalConfig::instance(), &QGlobalConfig::signalChangeUserConfig, this,
            &Ovviewer::slotChangeUserConfig);
    // Emergency-record errors come from any thread; their boxes open on the
    // GUI thread after the caller has returned.
    connect(this, &Ovviewer::signalERecordError, this, &Ovviewer::slotERecordError,
            Qt::QueuedConnection);
    // The notifier's errors and the window's own signal end in the same slot.
    connect(QERecordNotifier::instance(), &QERecordNotifier::signalERecordError, this,
            &Ovviewer::slotERecordError, Qt::QueuedConnection);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The skin may lack the colour; the line then gets an invalid QColor.
    QColor *lineColor = skin() ? skin()->get_define_color(GUI_SKIN::kColorLine) : nullptr;
    layout->addWidget(createHLine(lineColor ? *lineColor : QColor(), 1));
    layout->addWidget(panel);
    setCentralWidget(central);
    return true;
}

void Ovviewer::applyBrandImages()
{
    const CLIENT_INFO_STRUCT *brand = QGlobalConfig::instance()->getClientInfo();
    GUI_SKIN::CSkinEntry *entry = skin();
    if (!entry)
        return;
    // Takes the pointer by reference, deletes the skin's picture and stores the brand's in its
    // place, so a copy of the old pointer must not be kept. An empty path keeps the skin's
    // picture. A picture that fails to load also keeps it, unless evenNull is set, as for the
    // hover image, which then becomes blank.
    auto replace = [](QPixmap *&slot, const QString &path, bool evenNull) {
        if (path.isEmpty())
            return;
        QPixmap picture(path);
        if (picture.isNull() && !evenNull)
            return;
        delete slot;
        slot = new QPixmap(picture);
    };
    if (GUI_SKIN::BUTTONIMG *menu = entry->get_button_image(GUI_SKIN::kButtonSystemMenu)) {
        replace(menu->normal, brand->menu_normal, false);
        replace(menu->pressed, brand->menu_down, false);
        replace(menu->hover, brand->menu_hover, true);
        replace(menu->disabled, brand->menu_disable, false);
    }
    if (GUI_SKIN::PIXIMG *tab = entry->get_pixmap_image(GUI_SKIN::kPixmapTabMove))
        replace(tab->pixmap, brand->tab_background, false);
    if (GUI_SKIN::PIXIMG *login = entry->get_pixmap_image(GUI_SKIN::kPixmapLoginBanner))
        replace(login->pixmap, brand->login_icon, false);
}

void Ovviewer::fadeIn()
{
    // The animation runs from the event loop, so init() goes on at once. Its default curve is
    // linear: after 1000 of the 2000 ms the opacity is 0.01 + 0.99 / 2 = 0.505.
    m_fadeAnimation = new QPropertyAnimation(this, "windowOpacity");
    m_fadeAnimation->setDuration(2000);
    if (skin())
        resize(skin()->get_coordinate_size(GUI_SKIN::kSizeWindowWidth),
               skin()->get_coordinate_size(GUI_SKIN::kSizeWindowHeight));
    m_fadeAnimation->setStartValue(0.01);
    m_fadeAnimation->setEndValue(1.0);
    m_fadeAnimation->start();
}

void Ovviewer::maximizeToAvailable()
{
    ORVALITEV2::maximiseTo(this, screenAvailableGeometry(), m_previousMode, m_normalGeometry,
                           m_availableGeometry);
    // Mode 2 stands for maximised; the title bar and m_windowMode must carry the same value.
    tellTitleBar(2);
    m_windowMode = 2;
}

void Ovviewer::tellTitleBar(int mode)
{
    // There is no title bar until buildGui() has made one.
    if (m_titleBar)
        m_titleBar->setMaximizeState(mode);
}

// --- main panels -----------------------------------------------------------

QList<ORVALITEV2::MainPanel *> Ovviewer::getMainPanels() const
{
    QMutexLocker locker(&m_panelMutex);
    // Returns a copy, so callers can loop over it without the lock while the list itself changes.
    // The copy does not own the panels.
    return m_mainPanels;
}

ORVALITEV2::MainPanel *Ovviewer::mainPanelAt(int index) const
{
    QMutexLocker locker(&m_panelMutex);
    // The range check and the read share one lock, so the list cannot shrink between them. With
    // two panels, indexes -1 and 2 both give null.
    return index >= 0 && index < m_mainPanels.size() ? m_mainPanels.at(index) : nullptr;
}

void Ovviewer::slotChangeUserConfig(int)
{
    // The lock stays held while the login slot runs. The mutex is recursive, so calls from this
    // thread back into getMainPanels() pass, while other threads wait.
    QMutexLocker locker(&m_panelMutex);
    ORVALITEV2::MainPanel *panel = m_mainPanels.value(0);
    if (panel)
        panel->slotProgramLogin();
}

void Ovviewer::SetDoingSetupApply(bool on)
{
    // Discovery is stopped before the flag goes up. Clearing the flag does not start it again.
    if (on && m_easyInstall)
        m_easyInstall->stopEasyInstall();
    m_doingSetupApply.store(on);
}

void Ovviewer::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

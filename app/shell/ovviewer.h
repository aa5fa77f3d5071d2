// The program's frameless main window, a process-wide singleton: owner of
// the main panels, the discovery engine, the snapshot downloader, the
// crash-dump writer, the live decode pool and the auto-save thread. It runs
// the staged start-up behind the splash, the window modes and the one
// ordered shut-down.
#pragma once

#include <common/threadpool.h>
#include <widgets/ovcontainer.h>

#include <database/eventpolicy.h>
#include <devices/deviceinfo.h>
#include <session/deviceeventmanager.h>

#include <QAudioDeviceInfo>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class CHubSessionServices;
class CSelfDump;
class FileDownloader;
class QEasyInstallEx;
class QuietDiscoveryThread;
class QPropertyAnimation;
class QTranslator;

class QColorEventNotiMessageBox;
class QLoaddingDlg;
class QuickViewDlg;
class VkFramelessHelper;

class IFavoriteMainWindow;
namespace ORVALITEV2 {
class DispPanel;
class MainPanel;
class TitlebarEx;
}
namespace UI {
class QSplashDialog;
}

class Ovviewer : public QMainWindow, public OvContainer
{
    Q_OBJECT

public:
    // Answers of the exit question (the message box's Yes and No).
    static constexpr int kExitConfirmed = 2;
    static constexpr int kExitDeclined = 3;
    static constexpr int kStagePauseMs = 1500;
    static constexpr int kLiveDecodeWorkers = 16;
    // Upper bound of the shut-down's wait for the activity log.
    static constexpr int kLogFlushTimeoutMs = 5000;

    static Ovviewer *instance();
    static void releaseInstance();
    // True while the singleton exists (it is not made by asking).
    static bool hasInstance();
    static void registerMetaTypes();

    explicit Ovviewer(QWidget *parent = nullptr);
    ~Ovviewer() override;

    // The whole start-up; main calls it once.
    void start();
    bool init();
    bool buildGui();

    // Null: the embedded panel (start-up). A display panel lands on the
    // main panel whose tab bar is under the cursor, else in a new detached one.
    ORVALITEV2::MainPanel *addMainPanel(ORVALITEV2::DispPanel *panel = nullptr);
    // Tabs dropped or handed back all at once.
    void attachDisplayPanels(const QList<ORVALITEV2::DispPanel *> &panels);
    // A detached panel without tabs, for a favourite to fill.
    ORVALITEV2::MainPanel *openDetachedPanel();
    QList<ORVALITEV2::MainPanel *> getMainPanels() const;
    ORVALITEV2::MainPanel *mainPanelAt(int index) const;
    // Display tabs of a kind or kind group over every main panel.
    quint16 countPanels(int kind) const;
    IFavoriteMainWindow *favoriteWindow() const;

    // Over every display panel of every main panel.
    static void setAudioMuteAll(bool on);
    static void setMicMuteAll(bool on);
    static void setLayoutButtonEnabledAll(bool on);
    // The custom-layout buttons show on the panel's own main panel only.
    static void setLayoutButtonsOwner(ORVALITEV2::DispPanel *panel);

    ORVALITEV2::TitlebarEx *titleBar() const { return m_titleBar; }
    bool isFirstLogin() const { return m_firstLogin; }
    void setFirstLogin(bool on) { m_firstLogin = on; }

    int confirmExit();
    static void saveRestoreFavorite();

    void setFullScreen(bool on);
    void showPanels(bool fullScreen);

    quint16 containerCallback(int operation, int subOperation, void *pointer,
                              qintptr value) override;
    // Emits signalDeviceRename of every main panel.
    void notifyDeviceRename(const TySpDeviceInfo &device) override;
    // The favourite tree's calls: the side panel's main panel's current tab
    // and the shell's favourite dialogs (ovviewer_favorites.cpp).
    bool isLivePanel(QWidget *sidePanel) const override;
    void runFavorite(QWidget *sidePanel, const FAVORITE_LAYOUT &layout) override;
    void runLayoutSequence(QWidget *sidePanel, const FAVORITE_STRUCT &sequence) override;
    QString createFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *sequence,
                           int *stepIndex) override;
    bool modifyFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                        FAVORITE_STRUCT *sequence) override;
    bool renameFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                        FAVORITE_STRUCT *sequence) override;
    bool removeSequenceStep(QWidget *sidePanel, FAVORITE_STRUCT *sequence, FAVORITE_STRUCT *step) override;
    // The map tree's "Add Map Group" and "Add Map": the map dialogs, modal
    // (ovviewer_maps.cpp); the tree stores what they report.
    QSharedPointer<st_map_group> addMapGroup(QWidget *sidePanel,
                                             const QSharedPointer<st_map_group> &parentGroup) override;
    QSharedPointer<st_map> addMap(QWidget *sidePanel, const QSharedPointer<st_map> &parentMap,
                                  const QList<QSharedPointer<st_map_group>> &groups,
                                  const QString &selectedGroupKey) override;
    // The map view's quick views and "Multi View" window (ovviewer_maps.cpp).
    QSharedPointer<IQuickView> createQuickView(const TySpDeviceInfo &device, bool live,
                                               const QDateTime &start) override;
    void openMultiView(const QList<TySpDeviceInfo> &devices) override;

    // Seams for tests: the pause between start-up stages (the kit's
    // event-processing wait of kStagePauseMs by default) and the exit
    // question (the skinned Yes/No box by default).
    void setPauseFunction(std::function<void(int ms)> pause) { m_pause = std::move(pause); }
    void setExitQuestion(std::function<int()> question) { m_exitQuestion = std::move(question); }

    // For tests and the favourite seams.
    UI::QSplashDialog *splash() const { return m_splash; }
    QEasyInstallEx *easyInstall() const { return m_easyInstall; }
    // The quiet Smart Discovery runs; its pause flag holds them back.
    QuietDiscoveryThread *quietDiscovery() const { return m_quietDiscovery.get(); }
    FileDownloader *fileDownloader() const { return m_fileDownloader; }
    QTranslator *translator() const { return m_translator; }
    QRect normalGeometryRect() const { return m_normalGeometry; }
    QRect availableGeometryRect() const { return m_availableGeometry; }
    int previousMode() const { return m_previousMode; }
    bool isShuttingDown() const { return m_shuttingDown; }
    bool isAutoSaveRunning() const { return m_autoSaveThread.joinable(); }
    CThreadPool *workerPool() { return &m_workerPool; }
    // "Do you want unlock?"; yes brings the lock dialog back.
    void confirmUnlock();
    // The title bar's menu and the panel's lock reach each other (queued).
    void connectTitleBarSession(ORVALITEV2::MainPanel *panel);

    // The translator file for a language preference; empty for an unknown one.
    static QString translationFileFor(int language);

    // Emergency recordings: at most this many run at once, and only while
    // the recording folder's storage has more than kERecordMinimumFreeBytes.
    static constexpr int kMaxEmergencyRecords = 16;
    static constexpr qint64 kERecordMinimumFreeBytes = 104857600;
    static constexpr qint64 kPopupSuppressSeconds = 600;
    // True when a recording now runs for the device; any thread.
    static bool startEmergencyRecord(TySpDeviceInfo device, bool reportErrors);
    static void setEmergencyRecordStateAll(const QString &key, bool on);
    // Puts every disconnected camera and recorder session on the reconnect list.
    static void reconnectDevices();
    // Seam for tests: the available bytes of the storage that holds a folder.
    static void setFreeSpaceQuery(std::function<qint64(const QString &folder)> query);

    // The event popup kinds and their tables.
    enum PopupKind { PopupNetworkLoss = 1, PopupVideoLoss, PopupHddError, PopupTamper, PopupFlame };
    struct PopupEntry {
        QColorEventNotiMessageBox *box = nullptr;
        QDateTime closedAt;
        bool suppressed = false;
    };
    // The device event manager's notices of a device each pop up their kind.
    void showEventPopup(int kind, const TySpDeviceInfo &device);
    // The open popup of a kind for a device key; null for none.
    QColorEventNotiMessageBox *openPopup(int kind, const QString &deviceKey) const;
    QuickViewDlg *quickView() const { return m_quickView; }
    // The event popups close: each names a device the next user may not see.
    void closeEventPopups();
    // The clock of the popup suppression; tests move it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void signalScreenLockChange(bool locked);
    void signalERecordStop(QString key);
    void signalERecordError(int code, QString key, QString fileName);

public slots:
    void moveWindow(QPoint delta);
    void closeWindow();
    void closeWindowEx();
    void setWindowMode(int mode);
    int getWindowMode() const { return m_windowMode; }
    void setMaxMode(bool on);
    void slotChangeUserConfig(int flag);
    void slotScreenLockChange(bool locked);
    void DeleteMainPanel(quint16 uid);
    // True when the cursor is over the tab bar of a main panel other than
    // asker that is not minimised.
    bool IsCursorOnDockWidgetsArea(ORVALITEV2::MainPanel *asker);
    void slotApplyFavorite(const QString &favoriteKey);
    void SetDoingSetupApply(bool on);
    bool IsDoingSetupApply() const { return m_doingSetupApply.load(); }

    void slotPlaySound(QString file);
    void slotEventMessageBox(int result);
    void slotShowEventPopupWindow(TySpDeviceInfo device, int screen, int seconds);
    void slotCloseQuickView();
    void slotDoPtz(TySpDeviceInfo device, TySpEventPolicy policy);
    void slotDoManualTrigger(TySpDeviceInfo device, TySpEventPolicy policy);
    void slotViewEventChannel(int kind, NOTIFY_DEVICE_EVENT event);
    void slotERecordError(int code, QString key, QString detail);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class SessionShell;
    class FavoriteWindow;

    void setupUi();
    void applyBrandImages();
    void installFramelessHelper();
    void tellTitleBar(int mode);
    void fadeIn();
    void maximizeToAvailable();
    void autoSaveLoop();
    // One auto-save step on the GUI thread; stores the next wait.
    void autoSaveTick();
    void pause();
    void pump();
    // A new detached panel around panel (or empty), listed, wired and shown.
    ORVALITEV2::MainPanel *createDetachedPanel(ORVALITEV2::DispPanel *panel);
    void adoptPanel(ORVALITEV2::MainPanel *panel);
    QRect screenAvailableGeometry() const;
    // The device event manager's signals to the window's slots, and back.
    void connectEventManager();
    void disconnectEventManager();
    // Releases a quick view that is not playing.
    void releaseQuickView();

    // Owned; deleted by the shut-down.
    VkFramelessHelper *m_framelessHelper = nullptr;
    QEasyInstallEx *m_easyInstall = nullptr;
    std::unique_ptr<QuietDiscoveryThread> m_quietDiscovery;
    FileDownloader *m_fileDownloader = nullptr;
    mutable QRecursiveMutex m_panelMutex;
    QList<ORVALITEV2::MainPanel *> m_mainPanels;
    ORVALITEV2::TitlebarEx *m_titleBar = nullptr;
    bool m_confirmingUnlock = false;
    QPropertyAnimation *m_fadeAnimation = nullptr;
    QAudioDeviceInfo m_audioDevice;
    std::atomic<bool> m_doingSetupApply{false};
    UI::QSplashDialog *m_splash = nullptr;
    std::thread m_autoSaveThread;
    std::atomic<bool> m_autoSaveStop{false};
    // The wait before the auto-save thread's next step, set on the GUI thread.
    std::atomic<int> m_autoSaveWaitMs{10000};
    quint16 m_nextPanelUid = 0;
    quint8 m_windowMode = 0;
    quint8 m_previousMode = 0;
    bool m_firstLogin = true;
    CThreadPool m_workerPool;
    QRect m_normalGeometry;
    QRect m_availableGeometry;
    CSelfDump *m_selfDump = nullptr;
    QTranslator *m_translator = nullptr;
    bool m_shuttingDown = false;
    bool m_started = false;
    bool m_holdsSkin = false;  // start() took a hold on the process's skin

    std::unique_ptr<SessionShell> m_sessionShell;
    std::unique_ptr<CHubSessionServices> m_hubServices;
    std::unique_ptr<FavoriteWindow> m_favoriteWindow;
    std::function<void(int)> m_pause;
    std::function<int()> m_exitQuestion;

    // One table per popup kind (1 to 5), keyed by device key.
    struct PopupTable {
        mutable QReadWriteLock lock;
        QMap<QString, PopupEntry> entries;
    };
    PopupTable m_popupTables[5];
    QuickViewDlg *m_quickView = nullptr;
    bool m_quickViewOpen = false;
    std::function<QDateTime()> m_clock;
};

// The Devices page of the setup window: device groups on the left, the
// devices of the chosen group on the right, menu buttons and a search box
// above them. Found or typed devices join the working copy at once as
// pending records with temporary negative indexes; leaving the page or the
// window's save writes the differences between the trees and the copy.
// The maintenance commands act on the checked (else selected) devices; a
// background thread keeps the firmware texts current.
#pragma once

#include <devices/deviceinfo.h>
#include <devsearch/devsearch.h>
#include <widgets/loaddingdlg.h>

#include "qaddgroupdlg.h"
#include "qfwupgradedlg.h"

#include <setup/framework/qmenudialog.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class IHubDevices;
class IQuickView;
class QDiscoveryDlg;
class QGroupTreeView;
class QIvoraSearch;
class QManualRegisterDlg;
class QPollingCameraStatus;
class QSetupDeviceTreeView;
class QSignalMapper;

class QDeviceRegisterGroupDlg : public QMenuDialog, public QAddGroupCallback, public IDeviceInfoCallback
{
    Q_OBJECT

public:
    // Ids of the menu buttons, in the order they are made.
    enum ButtonId {
        kAddGroup = 0,
        kModifyGroup = 1,
        kDeleteGroup = 2,
        kDeviceSearch = 3,
        kAddDevice = 4,
        kModifyDevice = 5,
        kDeleteDevice = 6,
        kButtonCount = 7,
    };
    // The passes of the maintenance commands.
    enum Command { kCheck, kRestart, kReset, kDefault };

    explicit QDeviceRegisterGroupDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Stops the poller and any search, and takes the page back as the
    // search's callback.
    ~QDeviceRegisterGroupDlg() override;

    // The process-wide search object unless a test hands another; the page
    // moves its callback along.
    void setDevSearch(DevSearch *search);
    DevSearch *devSearch() const;

    int setConfig(QGlobalConfig *config) override;
    int applyChanges(QGlobalConfig *config, int flag) override;
    void setActive(bool active) override;
    QGlobalConfig *config() const { return m_config; }
    // The running program's devices (not the working copy), for the device dialog.
    void setLiveDevices(IHubDevices *devices) { m_liveDevices = devices; }

    // Written differences; 0 when the trees match the copy.
    int applyDeviceChanges(QGlobalConfig *config);
    int applyGroupChanges(QGlobalConfig *config);

    // The address of every device the main model lists, channels included.
    QStringList getDeviceAddressList() const;
    // The MAC texts of the registered non-channel devices that report one,
    // but the device of key.
    QStringList getMacAddressList(const QString &key = QString()) const;
    QStringList registeredMacs() const { return getMacAddressList(); }

    // Tree operations; false without trees or a device.
    bool addDeviceItem(const TySpDeviceInfo &device, int status, bool currentOnly);
    bool addChannelItem(const TySpDeviceInfo &recorder, const TySpDeviceInfo &channel, bool currentOnly);
    bool addStreamItems(const TySpDeviceInfo &device, bool currentOnly);
    bool isExistDevice(const TySpDeviceInfo &device) const;
    bool updateDeviceItem(const TySpDeviceInfo &device);
    bool setDeviceStatus(const TySpDeviceInfo &device, int code);
    bool showDevice(const TySpDeviceInfo &device, int status);
    // A probe or registration code as a row shows it: 0, 2 for a refused login, else 1.
    static int shownStatus(int code);

    // Groups.
    bool addAllGroup();
    bool addGroupItem(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group, bool main = false);
    bool updateGroupItem(const TySpDeviceGroupInfo &oldGroup, const TySpDeviceGroupInfo &newGroup);
    void selectGroup(const QString &key);
    bool addGroup();
    bool modifyGroup();
    bool deleteGroup();
    QString allGroupKey() const { return m_allGroupKey; }
    void getGroupDeviceList(QString groupKey, QMap<int, TySpDeviceInfo> *devices) override;

    // Dialogs. The make functions set a dialog up as the page opens it.
    QDiscoveryDlg *makeDiscoveryDialog();
    void openDiscovery();
    QManualRegisterDlg *makeManualRegisterDialog(bool modify);
    void openManualRegister(int id);
    void deleteDevices();
    void openQuickView();
    QList<QSharedPointer<IQuickView>> quickViews() const { return m_quickViews; }

    // Maintenance.
    void checkDevices();
    void restartDevices();
    void resetDevices();
    void defaultDevices();
    void checkDevice(const TySpDeviceInfo &device);
    int checkDeviceConnection(const TySpDeviceInfo &device);
    int checkOnvifDevice(const TySpDeviceInfo &device);
    void refreshDeviceConfig(const TySpDeviceInfo &device);
    void openDeviceWebPage();
    void upgradeFirmware();
    QLoaddingDlg *loadingDialog() const { return m_loadingDialog; }
    QFwUpgradeDlg *upgradeDialog() const { return m_upgradeDialog; }

    QGroupTreeView *groupTree() const { return m_groupTree; }
    QSetupDeviceTreeView *deviceTree() const { return m_deviceTree; }
    QIvoraSearch *searchWidget() const { return m_search; }
    QWidget *menuButton(int id) const;
    QPollingCameraStatus *poller() const { return m_poller; }

    void OnNotify(quint32 value1, quint32 value2) override;
    // On the search's thread: a copy goes out queued.
    void OnDeviceInfo(const DEVICE_INFO_T *info) override;

signals:
    void clicked(int id);
    void signalDiscovery(DEVICE_INFO_T devInfo);

public slots:
    void slotClickedMenuButton(int id);
    void slotSearchEditButton();
    void slotCurrentGroupChanged(QString strGroupId);
    void slotDeviceRegister(TySpDeviceInfo pDeviceInfo, int status);
    void slotDeviceMenualRegister(TySpDeviceInfo pDeviceInfo, int status);
    void slotDeviceModify(TySpDeviceInfo pDeviceInfo, int status);
    void slotPopupMenu(int menuType);
    void slotCheckDevice(TySpDeviceInfo pDevInfo);
    void slotExitLoadDialog();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initUI();
    bool initWidgets();
    bool initSearchWidget();
    bool initMenuButtons();
    bool initTreeViews();
    void registerDevice(const TySpDeviceInfo &device, int status, bool found);
    // The devices of the checked rows (else the selected ones), taken
    // before anything can re-sort the rows.
    QList<TySpDeviceInfo> selectedDevices() const;
    void runPass(Command command);
    // 1 counted, 0 not counted, -1 the pass ends.
    int runCommand(Command command, const TySpDeviceInfo &device);
    void setWindowActive(bool active);

    QIvoraSearch *m_search = nullptr;
    QSignalMapper *m_mapper = nullptr;
    QPollingCameraStatus *m_poller = nullptr;
    QGroupTreeView *m_groupTree = nullptr;
    QSetupDeviceTreeView *m_deviceTree = nullptr;
    QPointer<QFwUpgradeDlg> m_upgradeDialog;
    QPointer<DevSearch> m_devSearch;
    QMap<int, TySpDeviceInfo> m_groupDeviceMap;
    QGlobalConfig *m_config = nullptr;
    IHubDevices *m_liveDevices = nullptr;
    QWidget *m_modifyGroupButton = nullptr;
    QWidget *m_deleteGroupButton = nullptr;
    QPointer<QLoaddingDlg> m_loadingDialog;
    bool m_cancel = false;
    QString m_allGroupKey;
    QList<QSharedPointer<IQuickView>> m_quickViews;
};

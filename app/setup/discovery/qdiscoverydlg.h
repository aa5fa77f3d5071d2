// "Device Search": lists the devices on the LAN as they answer the search,
// narrows them to an address range, marks the registered ones, and sends
// the checked ones a reset, restart or factory default, or new addresses in
// sequence. Results reach slotDiscovery queued from the opener, which is
// the search's callback, so they are handled on the GUI thread.
//
// The long operations run inside their slot, one device after another,
// letting events run between devices; the wait notice's close button stops
// them before the next device.
#pragma once

#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/framework/setupdialogframe.h>

#include <devices/deviceinfo.h>
#include <devsearch/devsearch.h>

#include <common/httprequest.h>

#include <widgets/loaddingdlg.h>

#include <QPointer>
#include <QStringList>

class QColorIpEdit;
class QDeviceTblView;
class QIvoraButton;
class QIvoraCombobox;
class QLabel;
class QShowEvent;

namespace UI {
class QColorCheckBox;
class QColorComboBox;
}

class QDiscoveryDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    enum ButtonId { ButtonSearch = 0, ButtonAddDevice = 1, ButtonClose = 2 };
    // What a maintenance request asks of the devices.
    enum Maintenance { MaintenanceReset, MaintenanceReboot, MaintenanceFactoryDefault };
    // The web check's wait during a registration run.
    static constexpr int kWebLoginTimeoutMs = 3000;

    explicit QDiscoveryDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Stops a running search.
    ~QDiscoveryDlg() override;

    void setRegisteredMacs(const QStringList &macs) { m_registeredMacs = macs; }
    QStringList registeredMacs() const { return m_registeredMacs; }
    void setOwnerDialog(QDeviceRegisterGroupDlg *owner) { m_owner = owner; }
    void setDevSearch(DevSearch *search) { m_devSearch = search; }
    DevSearch *devSearch() const { return m_devSearch; }
    // Where "ModelList.xml" is read from; empty: the program's folder.
    void setModelListFolder(const QString &folder) { m_modelListFolder = folder; }

    void startSearch();
    void restartSearch();
    void onSearchButton();
    bool passesIpFilter(const QString &address) const;
    void addSearchResult(DEVICE_INFO_T record, bool isNew);

    void requestReset();
    void requestReboot();
    void requestFactoryDefault();
    void assignIpAddresses();
    // Registers the checked devices with the default login; those that
    // refuse it go on to "Add device" at the end.
    void registerCheckedDevices();
    int checkWebLogin(const TySpDeviceInfo &record);

    quint8 currentChannel() const { return m_currentChannel; }
    quint32 rangeFrom() const { return m_rangeFrom; }
    quint32 rangeTo() const { return m_rangeTo; }
    QDeviceTblView *deviceTable() const { return m_table; }
    QIvoraCombobox *channelSelector() const { return m_channelSelector; }
    UI::QColorCheckBox *rangeCheckBox() const { return m_rangeCheck; }
    QColorIpEdit *fromEdit() const { return m_fromEdit; }
    QColorIpEdit *toEdit() const { return m_toEdit; }
    QLabel *countLabel() const { return m_countLabel; }
    QIvoraButton *button(int id) const { return id >= 0 && id < 3 ? m_buttons[id] : nullptr; }
    QLoaddingDlg *loadingDialog() const { return m_loadingDialog; }

    // "a.b.c.d" as a·2^24 + b·2^16 + c·2^8 + d; an empty or non-numeric part
    // counts as 0. False with fewer than four parts.
    static bool addressNumber(const QString &text, quint32 *number);

signals:
    void signalDeviceRegister(TySpDeviceInfo device, int result);

public slots:
    void slotPopupMenu(int id);
    void slotClickedMenuButton(int id) override;
    void slotDiscoverySelectChange();
    void slotSearchSelectChange(int index);
    void slotDiscovery(DEVICE_INFO_T record);
    void slotCheckChanged(int state);
    void slotIpFilterFromTextChanged(const QString &text);
    void slotIpFilterToTextChanged(const QString &text);
    void slotExitLoadDialog();
    // An outcome of "Add device".
    void slotDeviceRegister(TySpDeviceInfo record, DEVICE_INFO_T found, int result);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool buildWidgets();
    void runMaintenance(Maintenance kind);
    // The login question for a first device of the ONVIF channel; the
    // search is stopped while the devices are contacted.
    void askLogin(const DEVICE_INFO_T &first, QString *loginId, QString *password);
    _CONNECTION_INFO_T connectionOf(const DEVICE_INFO_T &record, bool maintenance, const QString &loginId,
                                    const QString &password) const;
    void updateCount();
    void showLoadingDialog(const QString &text);
    void closeLoadingDialog();
    void noteRegistered(const TySpDeviceInfo &record, const DEVICE_INFO_T &found);

    // Not owned; the search object may go first.
    QPointer<DevSearch> m_devSearch;
    QDeviceTblView *m_table = nullptr;
    QIvoraButton *m_buttons[3] = {};
    UI::QColorCheckBox *m_rangeCheck = nullptr;
    QIvoraCombobox *m_channelSelector = nullptr;
    UI::QColorComboBox *m_modeSelector = nullptr;
    QColorIpEdit *m_fromEdit = nullptr;
    QColorIpEdit *m_toEdit = nullptr;
    QLabel *m_rangeSeparator = nullptr;
    QLabel *m_countLabel = nullptr;
    QStringList m_registeredMacs;
    QString m_modelListFolder;
    quint32 m_rangeFrom = 0;
    quint32 m_rangeTo = 0;
    bool m_running = false;
    quint8 m_currentChannel = 0;
    QPointer<QDeviceRegisterGroupDlg> m_owner;
    QPointer<QLoaddingDlg> m_loadingDialog;
    bool m_cancel = false;
};

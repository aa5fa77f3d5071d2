// "Add device" / "Modify device": a device whose address, ports and login
// the operator types in. The form follows the chosen device family; OK
// checks it, copies it into the edited record, runs the connection check
// and hands the record with the check's status to the opener by signal.
// The dialog stores nothing itself.
#pragma once

#include <setup/framework/setupdialogframe.h>

#include <common/httprequest.h>
#include <devices/deviceinfo.h>
#include <devices/modellist.h>

#include <QPointer>
#include <QStringList>

#include <functional>

class DevSearch;
class IHubDevices;
class QDeviceInfo;
class QColorLineEdit;
class QIvoraButton;
class QIvoraCombobox;
class QIvoraLineEdit;
class QIvoraRadioBox;
class QLabel;
class QLoaddingDlg;

namespace UI {
class QColorCheckBox;
}

class QManualRegisterDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    enum ButtonId { ButtonTest = 0, ButtonLoad = 1, ButtonOk = 2, ButtonCancel = 3 };
    enum Family {
        FamilyRecorder = 0,
        FamilyIpCamera = 1,
        FamilyOnvifCamera = 2,
        FamilyNrs = 3,
        FamilyRecorderA = 4,
        FamilyNvrCamera = 5,
        FamilyRecorderB = 6,
        FamilyRecorderC = 7,
    };
    enum ConnectionType { ConnectionNone = 0, ConnectionDvrns = 1, ConnectionP2p = 2 };

    QManualRegisterDlg(QWidget *parent, Qt::WindowFlags flags, bool modify);
    ~QManualRegisterDlg() override;

    // The running program's devices, whose certificate trust a ticked SSL
    // box resets at once; null: only the edited record's pin is cleared.
    void setLiveDevices(IHubDevices *devices) { m_liveDevices = devices; }
    // Kept for the opener; nothing here reads them.
    void setOwner(QObject *owner) { m_owner = owner; }
    void setRegisteredMacs(const QStringList &macs) { m_registeredMacs = macs; }
    QStringList registeredMacs() const { return m_registeredMacs; }

    // -1: modify mode without a record; -2: no record could be made; 1 otherwise.
    int setDeviceInfo(TySpDeviceInfo record);
    TySpDeviceInfo deviceInfo() const { return m_record; }

    // Copies the form into the edited record.
    void applyForm();
    void onOk();
    // 0 registered (whatever the check said: registeredStatus()), 107 refused.
    int registerDevice();
    int registeredStatus() const { return m_registeredStatus; }
    // The check's status; the record is handed on whatever it said.
    int modifyDevice();
    // The channel records of a recorder, made afresh.
    void addChildRecords(const TySpDeviceInfo &record);
    // The children take the parent's connection values.
    void updateChildRecords(const TySpDeviceInfo &record);

    // 0 reached and logged in; 102, 103, 107, 108 or 109 otherwise.
    int checkConnection(TySpDeviceInfo record);
    int checkOnvifConnection(TySpDeviceInfo record);
    // 0 with the recorder's current address from the DVRNS server, or 108.
    int lookupDvrnsAddress(TySpDeviceInfo record, QString &address);
    // -1 while more bytes may complete the reply; 0 with the address; 108.
    static int parseDvrnsReply(const QByteArray &reply, QString &address);
    void testConnection();
    // "Load": fills the record and the form from what the device reports.
    void loadDeviceInfo();
    void presetFamilyFromDiscovery(QDeviceInfo *info, bool onvif);
    void applyDiscoveredInfo(TySpDeviceInfo record, QDeviceInfo *info);
    // Where "ModelList.xml" is read from; empty: the program's folder.
    void setModelListFolder(const QString &folder) { m_modelListFolder = folder; }

    // The family a device type is shown as.
    static int familyOfDeviceType(int deviceType);
    // The text "Test Connection" shows for a check status.
    static QString statusText(int status);
    // The web page a model type's login is checked at; empty when unknown.
    static QString loginPage(const QString &modelType);

    bool isModify() const { return m_modify; }
    int layoutFamily() const { return m_layoutFamily; }
    // The chosen family, or the laid-out one when none is chosen.
    int currentFamily() const;
    int connectionType() const;

    QIvoraButton *button(int id) const { return id >= 0 && id < 4 ? m_buttons[id] : nullptr; }
    QIvoraCombobox *familyList() const { return m_family; }
    QIvoraCombobox *protocolList() const { return m_protocol; }
    QIvoraCombobox *highStreamList() const { return m_highStream; }
    QIvoraCombobox *lowStreamList() const { return m_lowStream; }
    QIvoraCombobox *channelList() const { return m_channel; }
    QIvoraLineEdit *nameEdit() const { return m_name; }
    QIvoraLineEdit *addressEdit() const { return m_address; }
    QIvoraLineEdit *setupPortEdit() const { return m_setupPort; }
    QIvoraLineEdit *videoPortEdit() const { return m_videoPort; }
    QIvoraLineEdit *onvifUriEdit() const { return m_onvifUri; }
    QIvoraLineEdit *searchPortEdit() const { return m_searchPort; }
    QIvoraLineEdit *dvrnsUserEdit() const { return m_dvrnsUser; }
    QIvoraLineEdit *loginIdEdit() const { return m_loginId; }
    QIvoraLineEdit *passwordEdit() const { return m_password; }
    QColorLineEdit *idEdit() const { return m_idEdit; }
    QLabel *idLabel() const { return m_idLabel; }
    UI::QColorCheckBox *sslBox() const { return m_ssl; }
    UI::QColorCheckBox *useDvrnsBox() const { return m_useDvrns; }
    QIvoraRadioBox *radio(int type) const { return type >= 0 && type < 3 ? m_radios[type] : nullptr; }
    QWidget *group(int index) const { return index >= 0 && index < 5 ? m_groups[index] : nullptr; }
    QWidget *onvifRow() const { return m_onvifRow; }
    QWidget *searchPortRow() const { return m_searchRow; }
    QWidget *useDvrnsRow() const { return m_useDvrnsRow; }
    QWidget *dvrnsUserRow() const { return m_dvrnsUserRow; }
    QWidget *connectionBlock() const { return m_connectionBlock; }

    // Who asks the device for its information; may be null.
    QPointer<DevSearch> devSearch;

signals:
    void signalDeviceRegister(TySpDeviceInfo pDevInfo, int status);
    void signalDeviceModify(TySpDeviceInfo pDevInfo, int status);

public slots:
    void slotClickedMenuButton(int id) override;
    void slotDeviceTypeChanged();
    void slotDvrnsStateChanged(int state);
    void sltSdkMidRadioSelected(bool bSelected);
    void slotConnectProtocolChanged() {}
    void slotHighStreamChanged() {}
    void slotLowStreamChanged() {}
    void slotNvrChannelChanged() {}

protected:
    QList<int> separatorRows() const override;

private:
    IHubDevices *m_liveDevices = nullptr;
    bool buildWidgets();
    bool buildButtons();
    bool buildFields();
    void fillLists();
    QLabel *fieldLabel(const QString &text, int width);
    void layoutDeviceGroup();
    void layoutStreamGroup();
    bool layoutRecorderGroup();
    void layoutLoginGroup();
    void layoutButtonGroup();
    void arrangeForm(int family);
    void fillChannels(const QList<int> &counts, int selected);
    void fillStreams(int count);
    void selectConnectionType(int type);
    void showWaitNotice();
    void closeWaitNotice();
    bool loadCatalog();
    // The model type a report names, and its family's type and ids; false
    // when the family is unknown and the device has several channels.
    bool applyReportedModel(DEVICE_INFO &record, const QDeviceInfo &info);
    // What one DVRNS lookup sends, and where.
    struct DvrnsQuery {
        QByteArray request;
        QString host;
        quint16 port = 0;
    };
    static DvrnsQuery dvrnsQuery(const DEVICE_INFO &record);
    // The blocking network steps, run on a worker thread.
    static int askDvrns(const DvrnsQuery &query, QString &address);
    static int webCheck(_CONNECTION_INFO_T connection, const QString &page);
    // Runs work on a thread of its own while the GUI thread goes on with
    // its events (the wait notice, repaints, timers); returns its status.
    int waitOnWorker(const std::function<int()> &work);
    void closeEvent(QCloseEvent *event) override;

    bool m_modify = false;
    int m_layoutFamily = -1;
    TySpDeviceInfo m_record;
    QObject *m_owner = nullptr;
    QStringList m_registeredMacs;

    QIvoraButton *m_buttons[4] = {};
    QIvoraCombobox *m_family = nullptr;
    QIvoraCombobox *m_protocol = nullptr;
    QIvoraCombobox *m_highStream = nullptr;
    QIvoraCombobox *m_lowStream = nullptr;
    QIvoraCombobox *m_channel = nullptr;
    QIvoraLineEdit *m_name = nullptr;
    QIvoraLineEdit *m_address = nullptr;
    QIvoraLineEdit *m_setupPort = nullptr;
    QIvoraLineEdit *m_videoPort = nullptr;
    QIvoraLineEdit *m_onvifUri = nullptr;
    QIvoraLineEdit *m_searchPort = nullptr;
    QIvoraLineEdit *m_dvrnsUser = nullptr;
    QIvoraLineEdit *m_loginId = nullptr;
    QIvoraLineEdit *m_password = nullptr;
    QColorLineEdit *m_idEdit = nullptr;
    UI::QColorCheckBox *m_ssl = nullptr;
    // The operator clicked the SSL box since the record was loaded.
    bool m_sslClicked = false;
    UI::QColorCheckBox *m_useDvrns = nullptr;
    QIvoraRadioBox *m_radios[3] = {};
    QLabel *m_idLabel = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_setupPortLabel = nullptr;
    QLabel *m_videoPortLabel = nullptr;
    QWidget *m_groups[5] = {};
    QWidget *m_onvifRow = nullptr;
    QWidget *m_searchRow = nullptr;
    QWidget *m_channelRow = nullptr;
    QWidget *m_useDvrnsRow = nullptr;
    QWidget *m_dvrnsUserRow = nullptr;
    QWidget *m_connectionBlock = nullptr;
    QPointer<QLoaddingDlg> m_waitNotice;
    ModelListCatalog m_catalog;
    QString m_modelListFolder;
    bool m_busy = false;
    int m_registeredStatus = 0;
    bool m_closeWhenIdle = false;
};

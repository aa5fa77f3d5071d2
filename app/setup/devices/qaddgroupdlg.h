// The device-group dialog of the Devices page: the parent group, the name
// and the member devices of a group being added or modified. It writes
// nothing itself; its opener reads the accepted flag and the results.
#pragma once

#include <setup/framework/setupdialogframe.h>

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QMap>
#include <QString>

class QCmnSetupTblView;
class QIvoraCombobox;
class QIvoraLineEdit;
class QIvoraSearch;

// What the dialog asks its opener: the devices of a group (empty key: every device).
class QAddGroupCallback
{
public:
    virtual ~QAddGroupCallback() = default;
    virtual void getGroupDeviceList(QString groupKey, QMap<int, TySpDeviceInfo> *devices) = 0;
};

class QAddGroupDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    QAddGroupDlg(QWidget *parent, QAddGroupCallback *callback, bool modify);
    ~QAddGroupDlg() override;

    // Once, before the dialog runs: the groups to choose the parent from
    // (the All Group is left out), the proposed parent and the edited group.
    void setGroups(const QList<TySpDeviceGroupInfo> &groups, const QString &parentKey, const QString &groupKey);

    bool isAccepted() const { return m_accepted; }
    bool isModify() const { return m_modify; }
    TySpDeviceGroupInfo getGroupInfo() const { return m_group; }
    TySpDeviceGroupInfo getParentGroupInfo() const { return m_parent; }
    QMap<int, TySpDeviceInfo> selectedDevices() const { return m_selected; }
    QMap<int, TySpDeviceInfo> allDevices() const { return m_allDevices; }
    // The member map: the smallest free index from 0, and the selected
    // table. Passing 64 channels in all is warned of, once.
    void addSelectedDevice(const TySpDeviceInfo &device);
    // The first member with the device's identifier leaves map and table.
    void removeSelectedDevice(const TySpDeviceInfo &device);
    // A channel counts 1, any other device its channel records.
    static int channelCount(const TySpDeviceInfo &device);

    QIvoraCombobox *groupCombo() const { return m_combo; }
    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraSearch *searchBox() const { return m_search; }
    QCmnSetupTblView *deviceTable() const { return m_deviceTable; }
    QCmnSetupTblView *selectedTable() const { return m_selectedTable; }

public slots:
    void slotOkButton();
    void slotCancelButton();
    void slotGroupSelectChanged();
    void slotSearchEditButton();
    // row as the device table shows it.
    void slotCheckClicked(int row, bool checked);
    void slotCheckAllRow();

protected:
    QList<int> separatorRows() const override;

private:
    bool buildTables();

    QAddGroupCallback *m_callback;
    bool m_modify;
    bool m_accepted = false;
    QString m_allGroupKey;
    TySpDeviceGroupInfo m_group;
    TySpDeviceGroupInfo m_parent;
    QMap<int, TySpDeviceInfo> m_selected;
    QMap<int, TySpDeviceInfo> m_allDevices;
    QIvoraCombobox *m_combo = nullptr;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraSearch *m_search = nullptr;
    QCmnSetupTblView *m_deviceTable = nullptr;
    QCmnSetupTblView *m_selectedTable = nullptr;
};


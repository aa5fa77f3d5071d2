// The table of devices found on the LAN, as the device search dialog fills
// it: one row per device with a check box, model, name, address, MAC,
// firmware and whether it is registered already. A registered row is drawn
// disabled and cannot be checked. The rows are keyed by MAC text, or by the
// device's second identifier when it reports no MAC ("-").
#pragma once

#include <devsearch/deviceinfot.h>
#include <setup/tables/qsetuptablebase.h>
#include <setup/tables/setuplistmodel.h>

#include <QFont>
#include <QList>
#include <QModelIndexList>
#include <QMutex>
#include <QPen>
#include <QStandardItemModel>
#include <QTableView>

class OvContainer;

namespace GUI_SKIN {
class CSkinEntry;
}
class QVkContextMenu;

// Roles of the rows: the check state in column 0 (0 or 2), the device
// record in column 4; the second-colour row flag of the setup tables.
enum DeviceListRole : int {
    kDeviceCheckRole = Qt::UserRole + 1,
    kDeviceRecordRole = Qt::UserRole + 1,
    kDeviceRowFlagRole = Qt::UserRole + 6,
};

class QDeviceListModel : public QSetupListModel
{
    Q_OBJECT

public:
    QDeviceListModel(QObject *parent, int columnCount, int mode, OvContainer *container);
    ~QDeviceListModel() override;

    void applySkin();
    // row -1 appends.
    void insertDevice(int row, DEVICE_INFO_T record);
    // False when the device is not listed (no row is added).
    bool updateDevice(DEVICE_INFO_T record);
    bool findDevice(const DEVICE_INFO_T &record, QModelIndex *found) const;
    bool updateRegisterState(const DEVICE_INFO_T &record);
    QModelIndexList checkedIndexes(int column) const;
    // Only an enabled cell changes.
    void setChecked(int row, int column, bool checked);
    void removeAllRows();

private:
    static QString addressText(const DEVICE_INFO_T &record);
    static Qt::ItemFlags rowFlags(const DEVICE_INFO_T &record);

    int m_mode;
    QMutex m_mutex;
};

class QDeviceListHeaderView;
class QDeviceItemDelegate;

class QDeviceTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    // Context menu ids.
    enum MenuId { MenuAddDevice = 0, MenuAssignIp = 2, MenuReset = 11, MenuRestart = 12, MenuDefault = 13 };
    static constexpr int kRowHeight = 34;

    // mode 1: the discovery columns.
    QDeviceTblView(QWidget *parent, int mode, OvContainer *container);
    ~QDeviceTblView() override;

    void insertDiscoveredDevice(int row, DEVICE_INFO_T record);
    // Refreshes a listed device's row; false when it is not listed.
    bool addDiscoveredDevice(DEVICE_INFO_T record);
    // A default record (login "admin", the default device password) for a
    // row without one.
    DEVICE_INFO_T getDeviceInfo(const QModelIndex &index) const;
    // The checked rows, or the selected ones when none is checked.
    QModelIndexList getCheckedRows() const;
    int deviceCount() const;
    void clearDevices();
    void updateColumnWidths() override;
    void fitColumns() { updateColumnWidths(); }

    QDeviceListModel *deviceModel() const { return m_model; }
    QVkContextMenu *contextMenu() const { return m_contextMenu; }
    QDeviceListHeaderView *deviceHeader() const { return m_header; }
    int mode() const { return m_mode; }
    int hoveredRow() const { return m_hoveredRow; }

public slots:
    void slotSelectAllCheckBox(bool bCheck);

    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The table takes part in no drag and drop.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    int sizeHintForColumn(int column) const override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QDeviceListModel *m_model = nullptr;
    QVkContextMenu *m_contextMenu = nullptr;
    quint8 m_mode;
    int m_hoveredRow = -1;
    QDeviceListHeaderView *m_header = nullptr;
    QDeviceItemDelegate *m_delegate = nullptr;
};

// A record that stands for no device: zeroed, with the default login.
DEVICE_INFO_T defaultDeviceInfoT();

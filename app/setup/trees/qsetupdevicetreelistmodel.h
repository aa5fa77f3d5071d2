// The rows of one set of devices in the setup device tree: top-level device
// rows, channel and monitor rows under recorders and decoders, stream rows
// under cameras; and the proxy that filters the top-level rows by a search
// expression. Rows find their devices again by the record's run-time id.
#pragma once

#include <devices/deviceinfo.h>
#include <setup/tables/setupfilterproxy.h>

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QModelIndexList>
#include <QStandardItemModel>

#include <array>
#include <memory>

class OvContainer;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupDeviceTreeListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    // Item roles of the setup device tree.
    static constexpr int kCheckRole = 257;      // int: 2 checked, 0 unchecked
    static constexpr int kDeviceRole = 266;     // TySpDeviceInfo, or a stream entry
    static constexpr int kImageRole = 286;      // QSetupDeviceTreeImageItem
    static constexpr int kStatusRole = 296;     // icon variant 0, 1, 2
    static constexpr int kChildRole = 306;      // bool: row placed under a parent
    static constexpr int kShowCheckRole = 316;  // bool: box even without children

    QSetupDeviceTreeListModel(QObject *parent, int columns, int mode, const QString &name,
                              OvContainer *container);
    ~QSetupDeviceTreeListModel() override;

    bool loadSkinIcon();
    QString name() const { return m_name; }
    int mode() const { return m_mode; }
    QIcon branchIcon() const { return m_branchIcon; }
    // The mode whose row layout applies: above 6 as mode 0.
    static int layoutMode(int mode) { return mode > 6 ? 0 : mode; }
    // Column of the device record: 3 in the multi-column modes, else 0.
    static int deviceColumn(int mode) { return layoutMode(mode) <= 1 ? 3 : 0; }
    int deviceColumn() const { return deviceColumn(m_mode); }

    // findItem gives the first cell of the device's row, findDeviceCell the
    // cell of its record.
    QStandardItem *findItem(const TySpDeviceInfo &device) const;
    QStandardItem *findDeviceCell(const TySpDeviceInfo &device) const;
    bool isExistDevice(const TySpDeviceInfo &device) const;

    // False when the device has a row already.
    bool addDevice(const TySpDeviceInfo &device, int status);
    bool addDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel);
    void addStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry);
    bool isExistStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry) const;

    bool updateDevice(const TySpDeviceInfo &device);
    bool setDeviceStatus(const TySpDeviceInfo &device, int status);
    // A reason the device cannot be used as registered (its row shows the
    // failed status and says why in its tool tip); empty clears it.
    bool setDeviceProblem(const TySpDeviceInfo &device, const QString &reason);
    bool setDeviceCheckState(const TySpDeviceInfo &device, bool checked);
    bool setCheckState(const QModelIndex &index, bool checked);
    // Checked rows in row order; with children, a row's checked children follow it.
    QModelIndexList getCheckedIndexes(bool includeChildren) const;

    void removeDevice(const TySpDeviceInfo &device);
    void clear();

private:
    // The search of findItem; deviceCell picks the cell a top-level match gives.
    QStandardItem *search(const TySpDeviceInfo &device, bool deviceCell) const;
    // Rows by their device's key, so a look-up does not walk the whole tree.
    void remember(const TySpDeviceInfo &device, QStandardItem *first);
    // Drops the entries of rows that are about to go, with their children.
    void forgetRows(const QModelIndex &parent, int first, int last);
    // Rows moved or replaced in ways the entries do not follow: a miss walks
    // the rows from now on.
    void forgetAll();
    // A new cell of the tree's look: a copy of a prototype holding the
    // alignment and flags, which saves growing each cell's data one by one.
    QStandardItem *makeCell(const QString &text, int alignment) const;
    // Copies of the five cells of a channel row in the multi-column layouts
    // before the channel's own values; child: the row sits under its parent.
    QList<QStandardItem *> channelCells(bool child);

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QIcon m_branchIcon;
    QString m_name;
    quint8 m_mode;
    // The first cell of each device's row; an entry goes with its row. Plain
    // pointers: thousands of persistent indexes made loading and closing the
    // page slow.
    QHash<QString, QStandardItem *> m_rows;
    std::unique_ptr<QStandardItem> m_leftCell;
    std::unique_ptr<QStandardItem> m_centreCell;
    std::array<std::array<std::unique_ptr<QStandardItem>, 5>, 2> m_channelCells;
    // A row was added without a key: a miss walks the rows after all.
    bool m_unkeyedRows = false;
};

class QSetupDeviceTreeListProxyModel : public QSetupTreeFilterProxy
{
public:
    using QSetupTreeFilterProxy::QSetupTreeFilterProxy;
};

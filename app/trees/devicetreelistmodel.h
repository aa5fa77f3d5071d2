// The rows of the device status tree: one top-level row per device and,
// under a recorder, one row per channel, in ten columns (model, name,
// address, MAC address, bit rate, frame rate, resolution, codec, recording
// state, firmware) read from the device record and its live status record.
// The proxy filters the top-level rows by a regular expression.
#pragma once

#include <devices/deviceinfo.h>
#include <devsearch/deviceinfot.h>
#include <devsearch/qdeviceinfo.h>

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

// A resolution name or size as the size text ("1080P" -> "1920X1080");
// any other text unchanged.
QString resolutionText(const QString &text);

class QDeviceTreeListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Role {
        kRecordRole = Qt::UserRole + 10,  // the row's record, on column 3
        kStatusItemRole = Qt::UserRole + 30,  // QTreeStatusImageItem, on column 0
        kStatusIndexRole = Qt::UserRole + 40,  // 0..4, on column 0
        kPlacedRole = Qt::UserRole + 50,  // channel rows: under their device's row
    };
    static constexpr int kRecordColumn = 3;
    static constexpr int kColumnCount = 10;

    // flag is kept for the view's sake and changes nothing.
    QDeviceTreeListModel(QObject *parentView, int columns, bool flag, const QString &key,
                         UI::CSkinHolder *context);
    ~QDeviceTreeListModel() override;

    // The status index of a connection status: device rows (and updated
    // channel rows), and channel rows at creation.
    static int deviceStatusIndex(int connectStatus);
    static int channelStatusIndex(int connectStatus);

    // Nothing when the model already has a row for the device; status is
    // not used (the record's own connection status counts).
    void addDevice(const TySpDeviceInfo &device, int status);
    // Under the device's row, else at the top level; a present channel is
    // updated instead.
    void addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel);
    bool updateDevice(const TySpDeviceInfo &device);
    bool updateDeviceStatus(const TySpDeviceInfo &device, quint8 status);
    bool updateChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel);

    // Column 0 of a matching top-level row, column 3 of a matching child
    // row, or null.
    QStandardItem *findDeviceItem(const TySpDeviceInfo &device) const;
    // Column 3 of the matching row, or null.
    QStandardItem *findDeviceDataItem(const TySpDeviceInfo &device) const;
    bool containsDevice(const TySpDeviceInfo &device) const;
    int countDevice(const TySpDeviceInfo &device) const;
    void removeDevice(const TySpDeviceInfo &device);
    void removeIndex(const QModelIndex &index);
    void clearAll();
    // Rows carry no check state.
    bool setRowChecked(const QModelIndex &index, bool on);

    // Rows whose record is a discovered device, a plain device record or a
    // stream (role 266 on column 3). A discovered device is known by its
    // MAC name, a plain record by its name field, a stream by its stream
    // and channel numbers. The set variants store into column 0 of the
    // first matching row; false when none matches.
    bool setDiscoveredDevice(QDeviceInfo *device);
    bool setDeviceRecord(const DEVICE_INFO_T &record);
    bool containsDiscoveredDevice(QDeviceInfo *device) const;
    bool containsStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &stream) const;
    // The status panel holds none of these rows: adding changes nothing.
    void addDiscoveredDevice(QDeviceInfo *device);
    void addDiscoveredStream(QDeviceInfo *device, const DEVICE_STREAM_ENTRY &stream);
    void addDeviceRecord(const DEVICE_INFO_T &record);

    QString key() const { return m_key; }
    bool isDefault() const { return m_isDefault; }
    void setIsDefault(bool on) { m_isDefault = on; }
    QIcon expandIcon() const { return m_expandIcon; }

private:
    QList<QStandardItem *> buildRow() const;
    // Writes the status-record columns 4..8; updated: column 8 "Yes"/"No".
    void writeStatusCells(QStandardItem *parent, int row, const TySpDeviceInfo &device,
                          bool updated) const;
    void writeDeviceRow(QStandardItem *parent, int row, const TySpDeviceInfo &device,
                        int statusIndex, bool updated);
    int updatedStatusIndex(const TySpDeviceInfo &device, int index) const;
    bool rewriteDevice(const TySpDeviceInfo &device, int statusIndex);
    QStandardItem *cell(QStandardItem *parent, int row, int column) const;
    // The first row in search order whose record is the device, by the
    // identifier index; the linear search when the index entry is stale.
    QStandardItem *findRecord(const QString &uuid) const;
    QStandardItem *scanRecord(const QString &uuid) const;
    // Column 3 of the first top-level or child row whose record matches.
    template <typename Match>
    QStandardItem *scanRows(Match matches) const;
    QStandardItem *findDiscovered(const QString &macName) const;
    void noteRecord(QStandardItem *dataItem);
    void forgetRows(const QModelIndex &parent, int first, int last);

    UI::CSkinHolder *m_context;
    GUI_SKIN::CSkinEntry *m_skin;
    QFont m_font;
    bool m_isDefault = false;
    QIcon m_expandIcon;
    QString m_key;
    // Identifier -> column-3 item of its row. add refuses a present device,
    // so an identifier has one row and the first match is that row.
    mutable QHash<QString, QPersistentModelIndex> m_rows;
};

class QDeviceTreeItemProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QDeviceTreeItemProxyModel(QObject *parent = nullptr);
    ~QDeviceTreeItemProxyModel() override;

signals:
    // The first cell of an accepted top-level row that matched.
    void signalExpandIndex(const QModelIndex &sourceIndex, bool expand);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

/*
 * Holds devices as top-level rows and their channels as child rows, and filters them by text
 * through a proxy. A row's record sits in its kRecordColumn cell, and a map from record id to
 * persistent index finds that cell again; an index that no longer fits is repaired by scanning the
 * rows. Adding a row builds its cells, appends them, fills in the texts and only then enters it in
 * the map, since an item has no index before it is in the model. Updates look the row up by id,
 * store the newer record and rewrite the cells from it and from the live status held by the event
 * manager.
 */
#include "devicetreelistmodel.h"

#include "treestatusimageitem.h"

#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <skin/skinentry.h>
#include <widgets/skinholder.h>

#include <QPixmap>
#include <skin/skinids.h>

namespace {
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignCenter;
// No editable flag: cells can be selected and dragged but not typed into.
constexpr Qt::ItemFlags kFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
// Button images of the expand arrow: collapsed, expanded.

const QString kDash = QStringLiteral("-");
// What an empty model name shows; the record itself keeps its empty text.
const QString kNoModel = QStringLiteral("   -");

QString dashIfEmpty(const QString &text) { return text.isEmpty() ? kDash : text; }
// Zero counts as not known: a bitrate of 0 shows as "-", 25 as "25".
QString dashIfZero(int value) { return value == 0 ? kDash : QString::number(value); }

TySpDevStatus statusOf(const TySpDeviceInfo &device)
{
    // Stays null for a null device, so callers test the result before reading it.
    TySpDevStatus status;
    if (device)
        QDeviceEventManager::instance()->FindDeviceStatus(device->GetUuid(), status);
    return status;
}

TySpDeviceInfo recordOf(const QStandardItem *item)
{
    // A null item, or a cell that holds no such record, gives a null record rather than a failure.
    return item ? item->data(QDeviceTreeListModel::kRecordRole).value<TySpDeviceInfo>()
                : TySpDeviceInfo();
}

void addPixmap(QIcon &icon, const QPixmap *pixmap, QIcon::Mode mode, QIcon::State state)
{
    if (pixmap && !pixmap->isNull())
        icon.addPixmap(*pixmap, mode, state);
}
} // namespace

QString resolutionText(const QString &text)
{
    static const struct {
        const char *size;
        const char *name;
    } names[] = {
        {"2592X1944", "1944P"}, {"2048X1536", "QXGA"},  {"1920X1080", "1080P"},
        {"1600X1200", "UXGA"},  {"1280X1024", "SXGA"},  {"1280X960", "QUADVGA"},
        {"1280X720", "720P"},   {"1024X768", "XGA"},    {"704X576", "576P"},
        {"704X480", "480P"},    {"640X480", "VGA"},     {"640X360", "VGAWIDE"},
        {"352X288", "CIFP"},    {"352X240", "CIFN"},    {"320X240", "QVGA"},
    };
    // Either spelling leads to the size: "1080P" and "1920X1080" both return "1920X1080". The
    // comparison is case sensitive, and a text not in the table, such as "1920x1080", comes back
    // unchanged.
    for (const auto &n : names) {
        if (text == QLatin1String(n.size) || text == QLatin1String(n.name))
            return QString::fromLatin1(n.size);
    }
    return text;
}

QDeviceTreeListModel::QDeviceTreeListModel(QObject *parentView, int columns, bool flag,
                                           const QString &key, UI::CSkinHolder *context)
    : QStandardItemModel(0, columns, parentView), m_context(context),
      m_skin(context ? context->skin() : nullptr), m_key(key)
{
    Q_UNUSED(flag);
    // The static makes the registration run once per process, however many models are created.
    static const bool registered = [] {
        qRegisterMetaType<QDeviceInfo *>("QDeviceInfo*");
        qRegisterMetaType<DEVICE_INFO_T>("DEVICE_INFO_T");
        qRegisterMetaType<DEVICE_STREAM_ENTRY>("DEVICE_STREAM_INFO");
        return true;
    }();
    Q_UNUSED(registered);
    // Without a skin the expand icon stays null, and the delegate then draws no arrow and leaves
    // no room for one.
    if (!m_skin)
        return;
    // Off is the collapsed state and On the expanded one; the delegate picks the pixmap by the
    // same rule, and by Selected or Normal for the row.
    if (const GUI_SKIN::BUTTONIMG *closed = m_skin->get_button_image(GUI_SKIN::kButtonTreeClosed)) {
        addPixmap(m_expandIcon, closed->normal, QIcon::Normal, QIcon::Off);
        addPixmap(m_expandIcon, closed->fifth, QIcon::Selected, QIcon::Off);
    }
    if (const GUI_SKIN::BUTTONIMG *open = m_skin->get_button_image(GUI_SKIN::kButtonTreeOpen)) {
        addPixmap(m_expandIcon, open->normal, QIcon::Normal, QIcon::On);
        addPixmap(m_expandIcon, open->fifth, QIcon::Selected, QIcon::On);
    }
}

QDeviceTreeListModel::~QDeviceTreeListModel() = default;

int QDeviceTreeListModel::deviceStatusIndex(int connectStatus)
{
    // Folds the connection states into three picture indexes: 6 gives 1, 5 gives 4, and a state
    // not listed, such as 2, gives 0.
    switch (connectStatus) {
    case 1:
    case 6:
    case 9:
    case 10:
        return 1;
    case 4:
    case 5:
    case 7:
        return 4;
    default:
        return 0;
    }
}

int QDeviceTreeListModel::channelStatusIndex(int connectStatus)
{
    // States 2 and 3 keep their own index for a channel, where a device would get 0.
    if (connectStatus == 2 || connectStatus == 3)
        return connectStatus;
    return deviceStatusIndex(connectStatus);
}

int QDeviceTreeListModel::updatedStatusIndex(const TySpDeviceInfo &device, int index) const
{
    // Only index 1 can change: it becomes 4 while the live status says the device is recording. 4
    // is also what connection states 4, 5 and 7 give.
    if (index != 1)
        return index;
    const TySpDevStatus status = statusOf(device);
    return status && status->IsRecording() ? 4 : 1;
}

// The new items belong to nobody until the caller appends them to the model or to a parent item,
// which then owns them.
QList<QStandardItem *> QDeviceTreeListModel::buildRow() const
{
    QList<QStandardItem *> items;
    items.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c) {
        auto *item = new QStandardItem;
        item->setFlags(kFlags);
        // The first two columns are left aligned, the others centred.
        item->setData(c < 2 ? kLeft : kCentre, Qt::TextAlignmentRole);
        items << item;
    }
    return items;
}

// A null parent stands for the top level. The result is null for a column the model was not given,
// so callers check it before writing.
QStandardItem *QDeviceTreeListModel::cell(QStandardItem *parent, int row, int column) const
{
    return parent ? parent->child(row, column) : item(row, column);
}

// Fills columns 4 to 8 from the live status, not from the record. The row must already be in the
// model, because the cells are reached through it.
void QDeviceTreeListModel::writeStatusCells(QStandardItem *parent, int row,
                                            const TySpDeviceInfo &device, bool updated) const
{
    const TySpDevStatus status = statusOf(device);
    auto set = [&](int column, const QString &text) {
        if (QStandardItem *c = cell(parent, row, column))
            c->setText(text);
    };
    set(4, status ? dashIfZero(status->GetBitrate()) : kDash);
    set(5, status ? dashIfZero(status->GetFrameRate()) : kDash);
    set(6, status ? dashIfEmpty(resolutionText(status->GetResolution())) : kDash);
    set(7, status ? dashIfEmpty(status->GetCodec()) : kDash);
    // The recording column shows a dash on a newly added row and turns to Yes or No at its first
    // update; a missing status then counts as No.
    if (!updated)
        set(8, kDash);
    else
        set(8, status && status->IsRecording() ? tr("Yes") : tr("No"));
}

void QDeviceTreeListModel::writeDeviceRow(QStandardItem *parent, int row,
                                          const TySpDeviceInfo &device, int statusIndex,
                                          bool updated)
{
    // Columns beyond the model's count are skipped, so a narrower model works with the same code.
    auto set = [&](int column, const QString &text) {
        if (QStandardItem *c = cell(parent, row, column))
            c->setText(text);
    };
    // Only the status index of column 0 changes here; its label stays the one addDevice made.
    if (QStandardItem *first = cell(parent, row, 0))
        first->setData(statusIndex, kStatusIndexRole);
    set(1, device->GetDeviceName(true));
    set(2, device->GetAddress());
    set(3, dashIfEmpty(device->GetMacAddress()));
    writeStatusCells(parent, row, device, updated);
    set(9, dashIfEmpty(device->GetFirmware()));
}

void QDeviceTreeListModel::addDevice(const TySpDeviceInfo &device, int status)
{
    Q_UNUSED(status);
    // A device that already has a row, top-level or as a child, is left as it is.
    if (!device || containsDevice(device))
        return;
    QList<QStandardItem *> items = buildRow();
    const QString model = device->GetModelName();
    const QString shownModel = model.isEmpty() ? kNoModel : model;
    QStandardItem *first = items[0];
    first->setText(shownModel);
    first->setIcon(m_expandIcon);
    first->setData(QVariant::fromValue(QTreeStatusImageItem(
                       m_context, shownModel, DEVICE_INFO::IsRecorderType(device->GetDeviceType()))),
                   kStatusItemRole);
    // The record goes in before the row is appended, so noteRecord can read its id from the cell
    // below.
    if (columnCount() > kRecordColumn)
        items[kRecordColumn]->setData(QVariant::fromValue(device), kRecordRole);
    // The count before the append is the index the new row will get.
    const int row = rowCount();
    // From here the model owns the items. Both calls below need the row in place, one to reach its
    // cells and the other to get a valid index.
    appendRow(items);
    writeDeviceRow(nullptr, row, device, deviceStatusIndex(device->GetConnectStatus()), false);
    noteRecord(item(row, kRecordColumn));
}

void QDeviceTreeListModel::addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel)
{
    if (!channel)
        return;
    // A channel that is already listed is refreshed instead of added twice; without a device to
    // look under, it is left alone.
    if (containsDevice(channel)) {
        if (device)
            updateChannel(device, channel);
        return;
    }
    // With no device given, or none listed, the channel becomes a top-level row.
    QStandardItem *parent = device ? findDeviceItem(device) : nullptr;
    const bool placed = parent != nullptr;
    QList<QStandardItem *> items = buildRow();
    const QString name = channel->GetDeviceName(true);
    QStandardItem *first = items[0];
    first->setText(name);
    first->setIcon(m_expandIcon);
    // Channel numbers are stored from zero and shown from one: channel 0 reads " - CH #1".
    first->setData(QVariant::fromValue(QTreeStatusImageItem(
                       m_context, QStringLiteral(" - CH #%1").arg(channel->GetDeviceChannel() + 1),
                       false)),
                   kStatusItemRole);
    first->setData(channelStatusIndex(channel->GetConnectStatus()), kStatusIndexRole);
    // The delegate gives placed cells the alternate background. Under a device this is the whole
    // row; at the top level, only columns 4 to 8.
    for (int c = 0; c < items.size(); ++c)
        items[c]->setData((c >= 4 && c <= 8) || placed, kPlacedRole);
    auto setText = [&](int column, const QString &text) {
        if (column < items.size())
            items[column]->setText(text);
    };
    setText(1, name);
    setText(2, channel->GetAddress());
    setText(3, channel->GetMacAddress());
    setText(9, kDash);
    if (items.size() > kRecordColumn)
        items[kRecordColumn]->setData(QVariant::fromValue(channel), kRecordRole);
    QStandardItem *holder = parent ? parent : invisibleRootItem();
    const int row = holder->rowCount();
    holder->appendRow(items);
    // A null parent makes the helpers address the top level, which is where the row went in that
    // case.
    writeStatusCells(parent, row, channel, false);
    noteRecord(cell(parent, row, kRecordColumn));
}

bool QDeviceTreeListModel::rewriteDevice(const TySpDeviceInfo &device, int statusIndex)
{
    QStandardItem *data = findDeviceDataItem(device);
    if (!data)
        return false;
    // The caller's record may be a newer object with the same id, so the stored one is replaced;
    // later lookups through this row then return the newer one.
    data->setData(QVariant::fromValue(device), kRecordRole);
    writeDeviceRow(data->parent(), data->row(), device, updatedStatusIndex(device, statusIndex),
                   true);
    return true;
}

bool QDeviceTreeListModel::updateDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return false;
    return rewriteDevice(device, deviceStatusIndex(device->GetConnectStatus()));
}

bool QDeviceTreeListModel::updateDeviceStatus(const TySpDeviceInfo &device, quint8 status)
{
    if (!device)
        return false;
    // The status comes from the caller, not from the record's own connection state; the other
    // cells are still written from the record.
    return rewriteDevice(device, deviceStatusIndex(status));
}

bool QDeviceTreeListModel::updateChannel(const TySpDeviceInfo &device,
                                         const TySpDeviceInfo &channel)
{
    if (!device || !channel)
        return false;
    QStandardItem *data = findDeviceDataItem(channel);
    if (!data)
        return false;
    // The record is stored before the parent is checked, so the row can hold the new record even
    // when this returns false.
    data->setData(QVariant::fromValue(channel), kRecordRole);
    // The device's top-level row, row 0 when it has none.
    const QStandardItem *deviceData = findRecord(device->GetUuid());
    const int deviceRow = deviceData && !deviceData->parent() ? deviceData->row() : 0;
    // The channel must be a child of that device's row. One that stands at the top level has no
    // parent item and ends here with false.
    QStandardItem *parent = item(deviceRow, 0);
    if (!parent || data->parent() != parent)
        return false;
    const int row = data->row();
    // After an update the address, MAC and firmware cells of a channel are blank, and its name
    // stands in both column 0 and column 1.
    auto set = [&](int column, const QString &text) {
        if (QStandardItem *c = parent->child(row, column))
            c->setText(text);
    };
    if (QStandardItem *first = parent->child(row, 0)) {
        first->setText(channel->GetDeviceName(true));
        first->setData(updatedStatusIndex(channel, deviceStatusIndex(channel->GetConnectStatus())),
                       kStatusIndexRole);
    }
    set(1, channel->GetDeviceName(true));
    set(2, QString());
    set(3, QString());
    writeStatusCells(parent, row, channel, true);
    set(9, QString());
    return true;
}

// Walks the rows in full, top level and one level of children, which is as deep as the tree goes.
// findRecord comes here only when its stored index fails.
QStandardItem *QDeviceTreeListModel::scanRecord(const QString &uuid) const
{
    auto matches = [&](const QStandardItem *item) {
        const TySpDeviceInfo stored = recordOf(item);
        return stored && stored->GetUuid() == uuid;
    };
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem *data = item(row, kRecordColumn);
        if (matches(data))
            return data;
        // Child rows hang under the first cell, not under the one that holds the record.
        const QStandardItem *first = item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            if (matches(first->child(child, kRecordColumn)))
                return first->child(child, kRecordColumn);
        }
    }
    return nullptr;
}

QStandardItem *QDeviceTreeListModel::findRecord(const QString &uuid) const
{
    // An id without an entry is answered at once, with no scan. A row that was never passed to
    // noteRecord is therefore not found.
    const auto it = m_rows.find(uuid);
    if (it == m_rows.end())
        return nullptr;
    // A persistent index follows its row when others are inserted or removed and turns invalid
    // when the row goes. The id is compared as well, since the cell may have been given another
    // record.
    if (it->isValid()) {
        QStandardItem *data = itemFromIndex(*it);
        const TySpDeviceInfo stored = recordOf(data);
        if (stored && stored->GetUuid() == uuid)
            return data;
    }
    // The row went or was rewritten behind the model's back.
    QStandardItem *found = scanRecord(uuid);
    // Repairs the entry when the row turns up elsewhere and drops it when it does not, so the next
    // lookup of a removed device needs no scan.
    if (found)
        *it = QPersistentModelIndex(indexFromItem(found));
    else
        m_rows.erase(it);
    return found;
}

// Hands matches the raw stored value, so a search can test its type first. Cells can hold kinds of
// record other than the shared one, which scanRecord does not see.
template <typename Match>
QStandardItem *QDeviceTreeListModel::scanRows(Match matches) const
{
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem *data = item(row, kRecordColumn);
        if (data && matches(data->data(kRecordRole)))
            return data;
        const QStandardItem *first = item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            QStandardItem *childData = first->child(child, kRecordColumn);
            if (childData && matches(childData->data(kRecordRole)))
                return childData;
        }
    }
    return nullptr;
}

QStandardItem *QDeviceTreeListModel::findDiscovered(const QString &macName) const
{
    return scanRows([&](const QVariant &stored) {
        // The exact type is checked before the value is taken, so rows with other records are
        // passed over. The held pointer is then read, so the object must live as long as the cell
        // refers to it.
        if (stored.userType() != qMetaTypeId<QDeviceInfo *>())
            return false;
        const QDeviceInfo *held = stored.value<QDeviceInfo *>();
        return held && held->getMacName() == macName;
    });
}

bool QDeviceTreeListModel::setDiscoveredDevice(QDeviceInfo *device)
{
    QStandardItem *data = device ? findDiscovered(device->getMacName()) : nullptr;
    if (!data)
        return false;
    QStandardItem *first = cell(data->parent(), data->row(), 0);
    if (first)
        first->setData(QVariant::fromValue(device), kRecordRole);
    return true;
}

bool QDeviceTreeListModel::setDeviceRecord(const DEVICE_INFO_T &record)
{
    // The name field comes from the LAN: read only up to its width.
    const QString name = DeviceInfoText(record.deviceName);
    QStandardItem *data = scanRows([&](const QVariant &stored) {
        if (stored.userType() != qMetaTypeId<DEVICE_INFO_T>())
            return false;
        const DEVICE_INFO_T held = stored.value<DEVICE_INFO_T>();
        return DeviceInfoText(held.deviceName) == name;
    });
    if (!data)
        return false;
    QStandardItem *first = cell(data->parent(), data->row(), 0);
    if (first)
        first->setData(QVariant::fromValue(record), kRecordRole);
    return true;
}

bool QDeviceTreeListModel::containsDiscoveredDevice(QDeviceInfo *device) const
{
    return device && findDiscovered(device->getMacName());
}

bool QDeviceTreeListModel::containsStream(const TySpDeviceInfo &device,
                                          const DEVICE_STREAM_ENTRY &stream) const
{
    QStandardItem *row = findDeviceItem(device);
    // Streams are looked for only under a top-level row; a device that is itself a child row gives
    // false.
    if (!row || row->parent())
        return false;
    for (int child = 0; child < row->rowCount(); ++child) {
        const QStandardItem *data = row->child(child, kRecordColumn);
        // A missing cell gives an invalid value, whose type never matches, so the loop just goes
        // on.
        const QVariant stored = data ? data->data(kRecordRole) : QVariant();
        if (stored.userType() != qMetaTypeId<DEVICE_STREAM_ENTRY>())
            continue;
        const DEVICE_STREAM_ENTRY held = stored.value<DEVICE_STREAM_ENTRY>();
        // Both ids must agree; the same stream id on another channel is a different stream.
        if (held.streamId == stream.streamId && held.channelId == stream.channelId)
            return true;
    }
    return false;
}

void QDeviceTreeListModel::addDiscoveredDevice(QDeviceInfo *) {}

void QDeviceTreeListModel::addDiscoveredStream(QDeviceInfo *, const DEVICE_STREAM_ENTRY &) {}

void QDeviceTreeListModel::addDeviceRecord(const DEVICE_INFO_T &) {}

// Call this after the row is appended: an item outside the model has no valid index to keep. A
// second row with the same id replaces the earlier entry.
void QDeviceTreeListModel::noteRecord(QStandardItem *dataItem)
{
    const TySpDeviceInfo stored = recordOf(dataItem);
    if (stored)
        m_rows.insert(stored->GetUuid(), QPersistentModelIndex(indexFromItem(dataItem)));
}

QStandardItem *QDeviceTreeListModel::findDeviceItem(const TySpDeviceInfo &device) const
{
    if (!device)
        return nullptr;
    QStandardItem *data = findRecord(device->GetUuid());
    if (!data)
        return nullptr;
    // A top-level device yields its first cell, the one children hang under; a child row yields
    // its record cell. Both give the right row number, which is what removeDevice uses.
    return data->parent() ? data : item(data->row(), 0);
}

QStandardItem *QDeviceTreeListModel::findDeviceDataItem(const TySpDeviceInfo &device) const
{
    return device ? findRecord(device->GetUuid()) : nullptr;
}

bool QDeviceTreeListModel::containsDevice(const TySpDeviceInfo &device) const
{
    return findDeviceDataItem(device) != nullptr;
}

int QDeviceTreeListModel::countDevice(const TySpDeviceInfo &device) const
{
    if (!device)
        return 0;
    const QString uuid = device->GetUuid();
    int count = 0;
    // Counts by walking the top level, not through the map, which holds one entry per id. Child
    // rows are not counted.
    for (int row = 0; row < rowCount(); ++row) {
        const TySpDeviceInfo stored = recordOf(item(row, kRecordColumn));
        if (stored && stored->GetUuid() == uuid)
            ++count;
    }
    return count;
}

// Removing a top-level row takes its channels with it. The map entries stay behind with invalid
// indexes, and findRecord drops each one when its id is next looked up.
void QDeviceTreeListModel::removeDevice(const TySpDeviceInfo &device)
{
    QStandardItem *found = findDeviceItem(device);
    if (!found)
        return;
    if (QStandardItem *parent = found->parent())
        parent->removeRow(found->row());
    else
        removeRow(found->row());
}

// The index must be this model's own; one from the proxy has to be mapped to the source first.
void QDeviceTreeListModel::removeIndex(const QModelIndex &index)
{
    if (index.isValid())
        removeRow(index.row(), index.parent());
}

void QDeviceTreeListModel::clearAll()
{
    // Removing the rows, unlike clear(), keeps the columns and their headers.
    if (rowCount() > 0)
        removeRows(0, rowCount());
    m_rows.clear();
}

bool QDeviceTreeListModel::setRowChecked(const QModelIndex &, bool) { return true; }

QDeviceTreeItemProxyModel::QDeviceTreeItemProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The proxy filters and sorts again when source data changes, so a status update can show or
    // hide a row while a filter is set.
    setDynamicSortFilter(true);
}

QDeviceTreeItemProxyModel::~QDeviceTreeItemProxyModel() = default;

bool QDeviceTreeItemProxyModel::filterAcceptsRow(int sourceRow,
                                                 const QModelIndex &sourceParent) const
{
    // Child rows always pass, so channels appear whenever their device does; a filter that matches
    // only a channel's text does not bring its device up.
    if (sourceParent.isValid())
        return true;
    const QRegExp rx = filterRegExp();
    // A malformed expression hides the top-level rows rather than showing them unfiltered.
    if (!rx.isValid())
        return false;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    // One matching column is enough: a filter found only in the address, column 2, still shows the
    // row.
    for (int c = 0; c < source->columnCount(sourceParent); ++c) {
        const QModelIndex cell = source->index(sourceRow, c, sourceParent);
        if (!cell.isValid())
            return false;
        if (rx.indexIn(cell.data().toString()) != -1) {
            // The index sent is the source model's, so a receiver working on the proxy's view must
            // map it. The cast is needed because this method is const and the signal is not. It is
            // sent again each time the row is filtered and matches.
            emit const_cast<QDeviceTreeItemProxyModel *>(this)->signalExpandIndex(cell, true);
            return true;
        }
    }
    return false;
}

bool QDeviceTreeItemProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return QSortFilterProxyModel::lessThan(left, right);
}

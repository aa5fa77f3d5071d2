/*
 * Builds and edits the rows of the tree as standard items and finds a device's row again through a
 * hash from its key to the row's first cell. The add methods clone prototype cells, and those for
 * devices and channels also enter the row in the hash. Methods that take a device start from
 * search(), which asks the hash and walks the rows only while m_unkeyedRows is set. The hash holds
 * plain pointers, so signals connected in the constructor drop entries before their cells go. The
 * mode decides how many cells a device row has and which one carries the record.
 */
#include "qsetupdevicetreelistmodel.h"

#include "qsetupdevicetreeitemdelegate.h"
#include "setuptreelook.h"

#include <skin/skinentry.h>
#include <widgets/ovcontainer.h>

#include <QRegExp>
#include <QSet>
#include <QVector>

namespace {

// Neither editable nor a drop target: a cell can be selected, dragged and ticked, but not typed
// into.
constexpr Qt::ItemFlags kCellFlags =
    Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
// Qt::AlignVCenter (0x80) joined with Qt::AlignLeft (0x01), as a plain int for the alignment role.
constexpr int kAlignLeft = 0x81;
// The same with Qt::AlignHCenter (0x04); makeCell picks its prototype by comparing with this
// value.
constexpr int kAlignCentre = 0x84;
// The cells show these for empty texts; the records keep their own.
const char *const kNoModel = "   -";
const char *const kNoValue = "-";

// The static runs the lambda once, however many models are built. The stream type goes under a
// string that differs from its C++ name; the type checks below use qMetaTypeId and do not depend
// on that string.
void registerTypes()
{
    static const bool done = [] {
        qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
        qRegisterMetaType<DEVICE_STREAM_ENTRY>("DEVICE_STREAM_INFO");
        qRegisterMetaType<QSetupDeviceTreeImageItem>("QSetupDeviceTreeImageItem");
        return true;
    }();
    Q_UNUSED(done);
}

// Gives a null record when the cell is missing or holds something else. The type test matters
// because a stream row keeps a DEVICE_STREAM_ENTRY under the same role, so such rows read as rows
// without a device.
TySpDeviceInfo deviceOf(const QStandardItem *cell)
{
    if (!cell)
        return {};
    const QVariant v = cell->data(QSetupDeviceTreeListModel::kDeviceRole);
    if (v.userType() != qMetaTypeId<TySpDeviceInfo>())
        return {};
    return v.value<TySpDeviceInfo>();
}

// The caller owns the result. Alignment and flags are part of what clone() copies, so each copy
// starts with both set.
QStandardItem *prototypeCell(int alignment)
{
    auto *cell = new QStandardItem;
    cell->setData(alignment, Qt::TextAlignmentRole);
    cell->setFlags(kCellFlags);
    return cell;
}

QString orDefault(const QString &text, const char *fallback)
{
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// A code outside 1 to 4 gives a null string, which leaves the codec cell of a stream row blank
// instead of showing a dash.
QString codecName(int codec)
{
    switch (codec) {
    case 1:
        return QStringLiteral("MJPEG");
    case 2:
        return QStringLiteral("MPEG4");
    case 3:
        return QStringLiteral("H264");
    case 4:
        return QStringLiteral("H265");
    default:
        return QString();
    }
}

} // namespace

// The mode is narrowed to eight bits, so -1 becomes 255 and layoutMode() then treats it as mode 0.
// The two prototypes must exist before the first row is added, since makeCell only copies them.
QSetupDeviceTreeListModel::QSetupDeviceTreeListModel(QObject *parent, int columns, int mode,
                                                     const QString &name, OvContainer *container)
    : QStandardItemModel(0, columns, parent), m_container(container), m_name(name), m_mode(quint8(mode)),
      m_leftCell(prototypeCell(kAlignLeft)), m_centreCell(prototypeCell(kAlignCentre))
{
    registerTypes();
    loadSkinIcon();
    // Sent while the cells still exist, which forgetRows needs to walk down to the children.
    // Without it an entry would outlive its row and point to a deleted item.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QSetupDeviceTreeListModel::forgetRows);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_rows.clear(); });
    // Losing column 0 would destroy the very cells the entries point to, so the entries are given
    // up and search() walks instead.
    connect(this, &QAbstractItemModel::columnsAboutToBeRemoved, this, &QSetupDeviceTreeListModel::forgetAll);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, &QSetupDeviceTreeListModel::forgetAll);
}

QSetupDeviceTreeListModel::~QSetupDeviceTreeListModel() = default;

// Rows already in the tree are not touched, as their cells hold their own copy of the icon; rows
// made later take the new one. Without a container it returns false and changes nothing.
bool QSetupDeviceTreeListModel::loadSkinIcon()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    // The channel cells hold the icon.
    for (auto &cells : m_channelCells)
        for (auto &cell : cells)
            cell.reset();
    return setuptree::folderIcon(m_skin, m_branchIcon);
}

// Asks the hash first, then, if that gives no answer and m_unkeyedRows is set, walks the top rows
// and their direct children. In the one-column layouts the record's cell and the first cell are
// the same, so deviceCell makes no difference there.
QStandardItem *QSetupDeviceTreeListModel::search(const TySpDeviceInfo &device, bool deviceCell) const
{
    if (!device)
        return nullptr;
    const QString id = device->GetUuid();
    const int column = deviceColumn();
    const auto known = m_rows.constFind(id);
    if (known != m_rows.constEnd()) {
        QStandardItem *first = known.value();
        QStandardItem *cell = first;
        // The hash keeps first cells. In the multi-column layouts the record is in column 3 of the
        // same row, so an entry in row 4 leads to child(4, 3) of its parent. A top-level item has
        // no parent() and hangs on the invisible root.
        if (column != 0) {
            const QStandardItem *parent = first->parent() ? first->parent() : invisibleRootItem();
            cell = parent->child(first->row(), column);
        }
        // A hit counts only if the cell holds this very record or one with the same key; otherwise
        // the search goes on below.
        const TySpDeviceInfo found = deviceOf(cell);
        if (found && (found == device || found->GetUuid() == id))
            return deviceCell ? cell : first;
    }
    // While the flag is clear, a miss in the hash is final. This keeps adding many new devices
    // cheap, since each add asks for the device first.
    if (!m_unkeyedRows)
        return nullptr;
    for (int r = 0; r < rowCount(); ++r) {
        const TySpDeviceInfo top = deviceOf(item(r, column));
        // Rows without a device are skipped with their children.
        if (!top)
            continue;
        if (top->GetUuid() == id)
            return deviceCell ? item(r, column) : item(r, 0);
        QStandardItem *first = item(r, 0);
        if (!first)
            continue;
        // Only direct children are looked at; a stream row among them yields a null record and is
        // passed over.
        for (int j = 0; j < first->rowCount(); ++j) {
            QStandardItem *cell = first->child(j, column);
            const TySpDeviceInfo child = deviceOf(cell);
            if (child && child->GetUuid() == id)
                return deviceCell ? cell : first->child(j, 0);
        }
    }
    return nullptr;
}

// Expects the column 0 cell of a row that is already in the model. A key that is present keeps its
// earlier entry. An empty key is entered too, but also turns on the walk in search().
void QSetupDeviceTreeListModel::remember(const TySpDeviceInfo &device, QStandardItem *first)
{
    const QString id = device->GetUuid();
    if (id.isEmpty())
        m_unkeyedRows = true;
    if (!m_rows.contains(id))
        m_rows.insert(id, first);
}

// Collects the first cells of rows first to last, both included, and of their descendants, then
// erases the entries that point to one of them. It compares pointers, so no record has to be read.
void QSetupDeviceTreeListModel::forgetRows(const QModelIndex &parent, int first, int last)
{
    if (m_rows.isEmpty())
        return;
    const QStandardItem *under = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    // With no item for the parent the rows cannot be identified, so the whole hash is given up.
    if (!under)
        return forgetAll();
    QSet<const QStandardItem *> going;
    QVector<const QStandardItem *> pending;
    for (int r = first; r <= last; ++r)
        if (const QStandardItem *cell = under->child(r, 0))
            pending << cell;
    // Bounded by the rows of the tree: each cell is taken once.
    while (!pending.isEmpty()) {
        const QStandardItem *cell = pending.takeLast();
        going.insert(cell);
        for (int r = 0; r < cell->rowCount(); ++r)
            if (const QStandardItem *child = cell->child(r, 0))
                pending << child;
    }
    // erase() returns the next position, so the loop steps on by itself only when it keeps an
    // entry.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (going.contains(it.value()))
            it = m_rows.erase(it);
        else
            ++it;
    }
}

// Clearing alone would make search() report devices as missing although they have rows; the flag
// makes it walk for them.
void QSetupDeviceTreeListModel::forgetAll()
{
    m_rows.clear();
    m_unkeyedRows = true;
}

// Values other than kAlignCentre get the left prototype. The caller owns the copy until appendRow
// hands it to the model.
QStandardItem *QSetupDeviceTreeListModel::makeCell(const QString &text, int alignment) const
{
    const QStandardItem *prototype = alignment == kAlignCentre ? m_centreCell.get() : m_leftCell.get();
    QStandardItem *cell = prototype->clone();
    cell->setText(text);
    return cell;
}

QStandardItem *QSetupDeviceTreeListModel::findItem(const TySpDeviceInfo &device) const
{
    return search(device, false);
}

QStandardItem *QSetupDeviceTreeListModel::findDeviceCell(const TySpDeviceInfo &device) const
{
    return search(device, true);
}

// A null device gives false, as if it had no row, so the add methods test for null themselves.
bool QSetupDeviceTreeListModel::isExistDevice(const TySpDeviceInfo &device) const
{
    return search(device, false) != nullptr;
}

// Modes 0 and 1 make five cells, the other layouts a single one with the device name. A null
// device, or one that already has a row at the top or as a child, gives false and changes nothing.
bool QSetupDeviceTreeListModel::addDevice(const TySpDeviceInfo &device, int status)
{
    if (!device || isExistDevice(device))
        return false;
    const int mode = layoutMode(m_mode);
    const QString address = device->GetAddress();
    const QString model = orDefault(device->GetModelName(), kNoModel);
    const QString firmware = orDefault(device->GetFirmware(), kNoValue);
    const QString mac = orDefault(device->GetMacAddress(), kNoValue);
    const QString name = device->GetDeviceName(true);

    // The recorder test comes first, so a recorder with PTZ still gets the recorder picture.
    const quint8 kind = DEVICE_INFO::IsRecorderType(device->GetDeviceType()) ? QSetupDeviceTreeImageItem::kRecorder
                        : device->IsPtzEnable()                            ? QSetupDeviceTreeImageItem::kPtzCamera
                                                                           : QSetupDeviceTreeImageItem::kCamera;
    QStandardItem *first = makeCell(model, kAlignLeft);
    first->setData(QVariant::fromValue(device), kDeviceRole);
    if (mode <= 1) {
        // A device row starts unticked, while channelCells starts a channel row ticked.
        first->setData(0, kCheckRole);
        first->setData(QVariant::fromValue(QSetupDeviceTreeImageItem(m_container, model, kind)), kImageRole);
        first->setData(status, kStatusRole);
        first->setData(true, kShowCheckRole);
    } else {
        first->setText(name);
        if (mode == 2)
            first->setData(true, kShowCheckRole);
    }
    first->setData(m_branchIcon, Qt::DecorationRole);

    QList<QStandardItem *> row{first};
    if (mode <= 1) {
        // A missing address or firmware shows as a centred dash and a real one is left-aligned;
        // the MAC is centred either way.
        row << makeCell(name, kAlignLeft)
            << makeCell(orDefault(address, kNoValue), address.isEmpty() ? kAlignCentre : kAlignLeft)
            << makeCell(mac, kAlignCentre)
            << makeCell(firmware, firmware == QLatin1String(kNoValue) ? kAlignCentre : kAlignLeft);
        // deviceColumn() is 3 in these layouts and search() reads the record from there. Without
        // this copy isExistDevice would miss the row and the same device could be added twice.
        row[3]->setData(QVariant::fromValue(device), kDeviceRole);
    }
    appendRow(row);
    remember(device, first);
    return true;
}

// The channel goes under its parent's row, or to the top level when parent is null or has no row.
// kChildRole records which of the two happened.
bool QSetupDeviceTreeListModel::addDeviceItem(const TySpDeviceInfo &parent, const TySpDeviceInfo &channel)
{
    if (!channel || isExistDevice(channel))
        return false;
    const int mode = layoutMode(m_mode);
    QStandardItem *parentCell = parent ? findItem(parent) : nullptr;
    const bool child = parentCell != nullptr;
    const QString name = channel->GetDeviceName(true);

    QList<QStandardItem *> row;
    QStandardItem *first = nullptr;
    if (mode <= 1) {
        // The label is one above the channel number: 0 gives "- CH #1", or "- Monitor #1" for a
        // decoder type under a parent.
        const int number = channel->GetDeviceChannel() + 1;
        const QString label = child && DEVICE_INFO::IsDecoderType(channel->GetDeviceType())
                                  ? QStringLiteral("- Monitor #%1").arg(number)
                                  : QStringLiteral("- CH #%1").arg(number);
        const quint8 kind = channel->IsPtzEnable() ? QSetupDeviceTreeImageItem::kPtzCamera
                                                   : QSetupDeviceTreeImageItem::kCamera;
        // Copies of the cells every channel row shares; only the channel's
        // own values are set.
        row = channelCells(child);
        first = row[0];
        first->setText(name);
        first->setData(QVariant::fromValue(channel), kDeviceRole);
        first->setData(QVariant::fromValue(QSetupDeviceTreeImageItem(m_container, label, kind)), kImageRole);
        row[1]->setText(name);
        row[3]->setData(QVariant::fromValue(channel), kDeviceRole);
    } else {
        first = makeCell(name, kAlignLeft);
        first->setData(QVariant::fromValue(channel), kDeviceRole);
        if (mode == 2)
            first->setData(true, kShowCheckRole);
        first->setData(m_branchIcon, Qt::DecorationRole);
        first->setData(child, kChildRole);
        row << first;
    }
    if (child)
        parentCell->appendRow(row);
    else
        appendRow(row);
    remember(channel, first);
    return true;
}

// Two sets are kept because kChildRole differs between rows under a parent and top-level rows. A
// set is built on first use, and cells[0] stands for the whole set, which holds because
// loadSkinIcon resets the cells together. The clones belong to the caller.
QList<QStandardItem *> QSetupDeviceTreeListModel::channelCells(bool child)
{
    auto &cells = m_channelCells[child ? 1 : 0];
    if (!cells[0]) {
        const struct {
            int alignment;
            const char *text;
        } columns[] = {{kAlignLeft, nullptr},
                       {kAlignLeft, nullptr},
                       {kAlignLeft, "H264 / MPEG4 / MJPEG"},
                       {kAlignCentre, nullptr},
                       {kAlignLeft, nullptr}};
        for (int c = 0; c < 5; ++c) {
            cells[c].reset(prototypeCell(columns[c].alignment));
            cells[c]->setText(columns[c].text ? QString::fromLatin1(columns[c].text) : QString());
            cells[c]->setData(child, kChildRole);
        }
        // Since a channel starts ticked, getCheckedIndexes(true) lists it even when its parent row
        // is not.
        cells[0]->setData(2, kCheckRole);
        cells[0]->setData(0, kStatusRole);
        cells[0]->setData(m_branchIcon, Qt::DecorationRole);
    }
    QList<QStandardItem *> row;
    for (const auto &cell : cells)
        row << cell->clone();
    return row;
}

// Does nothing when the device has no row. It does not look for an equal stream, so ask
// isExistStream first where repeats can occur. Stream rows stay out of m_rows, as they hold no
// device record.
void QSetupDeviceTreeListModel::addStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry)
{
    QStandardItem *parentCell = findItem(device);
    if (!parentCell)
        return;
    // The channel id is shown as it comes, the stream id plus one: channel 2, stream 0 gives "Ch
    // #2 - Strm #1".
    const QString label =
        QStringLiteral("Ch #%1 - Strm #%2").arg(int(entry.channelId)).arg(int(entry.streamId) + 1);
    QStandardItem *first = makeCell(QString(), kAlignLeft);
    first->setData(2, kCheckRole);
    first->setData(QVariant::fromValue(QSetupDeviceTreeImageItem(m_container, label, QSetupDeviceTreeImageItem::kCamera)),
                   kImageRole);
    first->setData(0, kStatusRole);
    first->setData(m_branchIcon, Qt::DecorationRole);
    // Blank only when both parts are missing; "1280x720" at 15 gives "1280x720 @ 15 fps".
    const QString format = entry.resolution.isEmpty() && entry.fps == 0
                               ? QString()
                               : QStringLiteral("%1 @ %2 fps").arg(entry.resolution).arg(int(entry.fps));
    QList<QStandardItem *> row{first,
                               makeCell(QStringLiteral("Stream%1").arg(int(entry.streamId) + 1), kAlignLeft),
                               makeCell(codecName(entry.codecId), kAlignLeft), makeCell(format, kAlignCentre),
                               makeCell(QString(), kAlignCentre)};
    // isExistStream reads the entry back from this column, so the two must stay in step.
    row[3]->setData(QVariant::fromValue(entry), kDeviceRole);
    for (QStandardItem *cell : row)
        cell->setData(true, kChildRole);
    parentCell->appendRow(row);
}

// Stream id and channel id decide; a different codec, resolution or rate still counts as the same
// stream.
bool QSetupDeviceTreeListModel::isExistStream(const TySpDeviceInfo &device, const DEVICE_STREAM_ENTRY &entry) const
{
    QStandardItem *cell = findItem(device);
    if (!cell)
        return false;
    for (int i = 0; i < cell->rowCount(); ++i) {
        const QStandardItem *child = cell->child(i, 3);
        if (!child)
            continue;
        const QVariant v = child->data(kDeviceRole);
        // In the multi-column layouts a channel row holds a device record here. Without this test
        // it would be compared as a default-made entry.
        if (v.userType() != qMetaTypeId<DEVICE_STREAM_ENTRY>())
            continue;
        const DEVICE_STREAM_ENTRY stored = v.value<DEVICE_STREAM_ENTRY>();
        if (stored.streamId == entry.streamId && stored.channelId == entry.channelId)
            return true;
    }
    return false;
}

// The row is found by key, so device may be a newer object with the same key; it then replaces the
// stored record. False means a null device or no row.
bool QSetupDeviceTreeListModel::updateDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return false;
    QStandardItem *cell = findDeviceCell(device);
    if (!cell)
        return false;
    cell->setData(QVariant::fromValue(device), kDeviceRole);
    // The cell's own parent is the recorder's row for a channel, the root otherwise.
    QStandardItem *parent = cell->parent() ? cell->parent() : invisibleRootItem();
    const int row = cell->row();
    // Neighbour cells are tested one by one: the one-column layouts have none, and child() then
    // returns null.
    if (QStandardItem *name = parent->child(row, 1))
        name->setText(device->GetDeviceName(true));
    // A channel stops here, so its columns 2 to 4 keep the shared texts from channelCells.
    if (DEVICE_INFO::IsChildType(device->GetDeviceType()))
        return true;
    if (QStandardItem *address = parent->child(row, 2)) {
        const QString text = device->GetAddress();
        address->setText(orDefault(text, kNoValue));
        if (text.isEmpty())
            address->setData(kAlignCentre, Qt::TextAlignmentRole);
    }
    if (QStandardItem *mac = parent->child(row, 3))
        mac->setText(orDefault(device->GetMacAddress(), kNoValue));
    if (QStandardItem *firmware = parent->child(row, 4)) {
        const QString text = orDefault(device->GetFirmware(), kNoValue);
        firmware->setText(text);
        firmware->setData(text == QLatin1String(kNoValue) ? kAlignCentre : kAlignLeft, Qt::TextAlignmentRole);
    }
    return true;
}

bool QSetupDeviceTreeListModel::setDeviceStatus(const TySpDeviceInfo &device, int status)
{
    QStandardItem *cell = findItem(device);
    if (!cell)
        return false;
    // Only the low byte is stored: 257 becomes 1.
    cell->setData(int(quint8(status)), kStatusRole);
    return true;
}

bool QSetupDeviceTreeListModel::setDeviceProblem(const TySpDeviceInfo &device, const QString &reason)
{
    QStandardItem *cell = findItem(device);
    if (!cell)
        return false;
    // The tool tip of the first cell is the only memory of an earlier problem, so it is read
    // before the loop overwrites it.
    const bool had = !cell->data(Qt::ToolTipRole).toString().isEmpty();
    // Clearing a problem that was never set leaves the row alone; otherwise a status from
    // setDeviceStatus would be reset to 0.
    if (reason.isEmpty() && !had)
        return true;
    QStandardItem *parent = cell->parent() ? cell->parent() : invisibleRootItem();
    // The tip goes on the whole row so that it shows in whichever column the pointer rests. An
    // empty QVariant takes it away.
    for (int column = 0; column < parent->columnCount(); ++column) {
        if (QStandardItem *item = parent->child(cell->row(), column))
            item->setData(reason.isEmpty() ? QVariant() : QVariant(reason), Qt::ToolTipRole);
    }
    cell->setData(reason.isEmpty() ? 0 : 1, kStatusRole);
    return true;
}

bool QSetupDeviceTreeListModel::setDeviceCheckState(const TySpDeviceInfo &device, bool checked)
{
    QStandardItem *cell = findItem(device);
    if (!cell)
        return false;
    cell->setData(checked ? 2 : 0, kCheckRole);
    return true;
}

// The index must come from this model: itemFromIndex gives null for a proxy's index, and the
// result is false.
bool QSetupDeviceTreeListModel::setCheckState(const QModelIndex &index, bool checked)
{
    QStandardItem *cell = itemFromIndex(index);
    if (!cell)
        return false;
    cell->setData(checked ? 2 : 0, kCheckRole);
    return true;
}

// A ticked child is listed whether or not its parent is ticked. The indexes belong to this model,
// not to a proxy on top of it.
QModelIndexList QSetupDeviceTreeListModel::getCheckedIndexes(bool includeChildren) const
{
    QModelIndexList out;
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex top = index(r, 0);
        if (top.data(kCheckRole).toInt() == 2)
            out << top;
        if (!includeChildren)
            continue;
        for (int j = 0; j < rowCount(top); ++j) {
            const QModelIndex child = index(j, 0, top);
            if (child.data(kCheckRole).toInt() == 2)
                out << child;
        }
    }
    return out;
}

void QSetupDeviceTreeListModel::removeDevice(const TySpDeviceInfo &device)
{
    QStandardItem *cell = findItem(device);
    if (!cell)
        return;
    QStandardItem *parent = cell->parent() ? cell->parent() : invisibleRootItem();
    // Deletes the row with its children. The signal sent just before runs forgetRows, so the hash
    // needs no care here.
    parent->removeRow(cell->row());
}

// Hides QStandardItemModel::clear(), which would also drop the columns and headers. That one is
// not virtual, so a call through a base pointer runs the base version.
void QSetupDeviceTreeListModel::clear()
{
    if (rowCount() > 0)
        removeRows(0, rowCount());
}


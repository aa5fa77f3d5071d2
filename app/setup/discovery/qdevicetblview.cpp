/*
 * Keeps the list of found devices in a model of seven columns and shows it in a table with check
 * boxes and a context menu. Each row stores its complete record on the MAC cell, and lookups,
 * updates and getDeviceInfo() all go through that copy. Results come in through the view:
 * addDiscoveredDevice() refreshes a listed device and reports false for an unknown one, which
 * insertDiscoveredDevice() can then add. The registered state decides a row's flags, and those in
 * turn decide whether it can be checked.
 */
#include "qdevicetblview.h"

#include "qdeviceitemdelegate.h"
#include "qdevicelistheaderview.h"

#include <devices/deviceinfo.h>
#include <setup/tables/setuptablescheme.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScrollBar>
#include <QWheelEvent>

#include <iterator>

namespace {

// One weight for each column, in the order of the titles set in the table's constructor.
constexpr int kColumnWeights[] = {4, 17, 21, 17, 11, 18, 11};
// These positions must match the order in which insertDevice() appends its cells.
constexpr int kCheckColumn = 0;
constexpr int kRecordColumn = 4;
constexpr int kStatusColumn = 6;

const Qt::ItemFlags kEnabledFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
// Leaves out ItemIsEnabled, which is what keeps a registered device from being checked in
// setChecked() and in the delegate.
const Qt::ItemFlags kRegisteredFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;

bool isRegistered(const DEVICE_INFO_T &record)
{
    // Only the low byte counts: 0x101 is registered, 0x100 is not.
    return (record.registered & 0xff) != 0;
}

QString statusText(const DEVICE_INFO_T &record)
{
    return isRegistered(record) ? QDeviceListModel::tr("Registered") : QDeviceListModel::tr("Not Registered");
}

// An empty MAC or firmware text shows, and is kept, as "-".
void fillDashes(DEVICE_INFO_T &record)
{
    // The dash goes into the record itself, not just the cell, because findDevice() tests the
    // stored MAC for it.
    if (DeviceInfoText(record.macAddress).isEmpty())
        SetDeviceInfoText(record.macAddress, QStringLiteral("-"));
    if (DeviceInfoText(record.firmware).isEmpty())
        SetDeviceInfoText(record.firmware, QStringLiteral("-"));
}

} // namespace

DEVICE_INFO_T defaultDeviceInfoT()
{
    // Starting point for a row without a stored record: empty apart from the login name and the
    // default password.
    DEVICE_INFO_T record = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(record.loginId, QStringLiteral("admin"));
    SetDeviceInfoText(record.password, DEVICE_INFO::DefaultPassword());
    return record;
}

// --- model ---------------------------------------------------------------

QDeviceListModel::QDeviceListModel(QObject *parent, int columnCount, int mode, OvContainer *container)
    : QSetupListModel(parent, columnCount, container), m_mode(mode)
{
    applySkin();
}

QDeviceListModel::~QDeviceListModel() = default;

void QDeviceListModel::applySkin()
{
    // The font is given to cells as they are inserted; rows already listed keep theirs.
    if (m_skin)
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontTableRow))
            m_font = *font;
}

QString QDeviceListModel::addressText(const DEVICE_INFO_T &record)
{
    const QString ip = DeviceInfoText(record.ipAddress);
    const QString zeroConf = DeviceInfoText(record.zeroConfAddress);
    // Texts A and B give "A , B". The arg() call with several arguments replaces the markers in
    // one pass, so a percent sign in an address is not taken for a marker.
    return zeroConf.isEmpty() ? ip : QStringLiteral("%1%2%3").arg(ip, QStringLiteral(" , "), zeroConf);
}

Qt::ItemFlags QDeviceListModel::rowFlags(const DEVICE_INFO_T &record)
{
    return isRegistered(record) ? kRegisteredFlags : kEnabledFlags;
}

void QDeviceListModel::insertDevice(int row, DEVICE_INFO_T record)
{
    // Must come before the record is stored below, so that the row and its record agree on the
    // dash.
    fillDashes(record);
    const QString firmware = DeviceInfoText(record.firmware);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;

    // Cells are appended in column order: check, model, name, address, MAC, firmware, status.
    // updateDevice() writes to the same positions by number.
    QList<QStandardItem *> cells;
    auto *check = new QStandardItem;
    check->setData(0, kDeviceCheckRole);
    check->setData(false, kDeviceRowFlagRole);
    cells << check;
    auto text = [&cells](const QString &value, Qt::Alignment alignment) {
        auto *cell = new QStandardItem(value);
        cell->setData(int(alignment), Qt::TextAlignmentRole);
        cells << cell;
        return cell;
    };
    text(DeviceInfoText(record.modelName), left);
    text(DeviceInfoText(record.deviceName), left);
    text(addressText(record), left);
    // The MAC cell carries the whole record, under kRecordColumn; findDevice() and getDeviceInfo()
    // read it from there.
    text(DeviceInfoText(record.macAddress), centre)->setData(QVariant::fromValue(record), kDeviceRecordRole);
    text(firmware, firmware == QLatin1String("-") ? centre : left);
    text(statusText(record), left);
    padCells(cells);

    // removeAllRows() takes the same mutex, so a row is not inserted while the list is being
    // cleared.
    QMutexLocker lock(&m_mutex);
    for (QStandardItem *cell : cells) {
        cell->setFlags(rowFlags(record));
        cell->setFont(m_font);
    }
    insertCells(row, cells);
}

bool QDeviceListModel::findDevice(const DEVICE_INFO_T &record, QModelIndex *found) const
{
    const QString mac = DeviceInfoText(record.macAddress);
    const QString key = DeviceInfoText(record.secondId);
    // The match uses the stored records, not the cell texts, and ignores case. On success the
    // index found is handed back through the pointer.
    return findFirstRow(
        kRecordColumn,
        [&](const QModelIndex &cell) {
            const DEVICE_INFO_T listed = cell.data(kDeviceRecordRole).value<DEVICE_INFO_T>();
            const QString listedMac = DeviceInfoText(listed.macAddress);
            if (listedMac.compare(mac, Qt::CaseInsensitive) != 0)
                return false;
            // A real MAC settles the match alone. Rows whose MAC is "-" would all look alike, so
            // for them the second id must be equal too.
            return listedMac != QLatin1String("-")
                   || DeviceInfoText(listed.secondId).compare(key, Qt::CaseInsensitive) == 0;
        },
        found);
}

bool QDeviceListModel::updateDevice(DEVICE_INFO_T record)
{
    QModelIndex found;
    // An unknown device is not added; false tells the caller that the list is unchanged.
    if (!findDevice(record, &found))
        return false;
    const int row = found.row();
    fillDashes(record);
    item(row, 1)->setText(DeviceInfoText(record.modelName));
    item(row, 2)->setText(DeviceInfoText(record.deviceName));
    item(row, 3)->setText(addressText(record));
    // Replaces the stored record as well as the texts, since later lookups and getDeviceInfo()
    // read the record.
    item(row, kRecordColumn)->setData(QVariant::fromValue(record), kDeviceRecordRole);
    item(row, kRecordColumn)->setText(DeviceInfoText(record.macAddress));
    item(row, 5)->setText(DeviceInfoText(record.firmware));
    // Flags, check and status follow from the registered state, so one function sets them for both
    // kinds of update.
    return updateRegisterState(record);
}

// Changes the row's flags, check and status text only; the stored record is left to
// updateDevice().
bool QDeviceListModel::updateRegisterState(const DEVICE_INFO_T &record)
{
    QModelIndex found;
    if (!findDevice(record, &found))
        return false;
    const int row = found.row();
    const Qt::ItemFlags flags = rowFlags(record);
    // A refreshed row is always unchecked.
    item(row, kCheckColumn)->setFlags(flags);
    item(row, kCheckColumn)->setData(0, kDeviceCheckRole);
    // Starts at 1 because the check cell is done above; a position without an item is skipped.
    for (int column = 1; column < columnCount(); ++column)
        if (QStandardItem *cell = item(row, column))
            cell->setFlags(flags);
    item(row, kStatusColumn)->setText(statusText(record));
    return true;
}

QModelIndexList QDeviceListModel::checkedIndexes(int column) const
{
    QModelIndexList out;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex cell = index(row, column);
        // The role holds 0 or 2, and toBool() takes any number but 0 as checked.
        if (cell.data(kDeviceCheckRole).toBool())
            out << cell;
    }
    return out;
}

void QDeviceListModel::setChecked(int row, int column, bool checked)
{
    QStandardItem *cell = item(row, column);
    // Disabled cells are passed over, so selecting all leaves registered devices unchecked.
    if (cell && cell->isEnabled())
        cell->setData(checked ? 2 : 0, kDeviceCheckRole);
}

void QDeviceListModel::removeAllRows()
{
    QMutexLocker lock(&m_mutex);
    // removeRows() keeps the columns, which clear() on the model would drop as well.
    if (rowCount() > 0)
        removeRows(0, rowCount());
}

// --- table ---------------------------------------------------------------

QDeviceTblView::QDeviceTblView(QWidget *parent, int mode, OvContainer *container)
    : QSetupTableBase(parent, container, kRowHeight), m_mode(quint8(mode))
{
    setSortingEnabled(true);
    setAlternatingRowColors(true);
    setDropIndicatorShown(false);
    setMouseTracking(true);

    // Without the grid line the table stays bare: no titles, header,
    // painter, menu or model.
    const QColor gridColour = UI::defineColor(m_skin, GUI_SKIN::kColorText);
    // The model and the menu are then never created, so the methods below test for them before
    // use.
    if (!takeGridPen(&gridColour))
        return;

    const QStringList titles = {QString(), tr("MODEL"), tr("NAME"), tr("ADDRESS"), tr("MAC"), tr("VER"),
                                tr("STATUS")};
    m_header = new QDeviceListHeaderView(this, container);
    m_header->setColumnNames(titles);
    setHorizontalHeader(m_header);
    // The delegate asks the table for its mode while it is being built; m_mode is already set by
    // the initialiser list.
    m_delegate = new QDeviceItemDelegate(this, container);
    setItemDelegate(m_delegate);
    takeRowLook();

    m_contextMenu = new QVkContextMenu(this, container);
    // The id travels as the action's data, which contextMenuEvent() reads back to learn what was
    // chosen.
    auto addEntry = [](QMenu *menu, const QString &text, int id) { menu->addAction(text)->setData(id); };
    addEntry(m_contextMenu, tr("Add Device"), MenuAddDevice);
    m_contextMenu->addSeparator();
    addEntry(m_contextMenu, tr("Assign New IP"), MenuAssignIp);
    auto *maintenance = new QVkContextMenu(tr("Maintenance"), m_contextMenu, container);
    addEntry(maintenance, tr("Reset"), MenuReset);
    addEntry(maintenance, tr("Restart"), MenuRestart);
    addEntry(maintenance, tr("Default"), MenuDefault);
    m_contextMenu->addSubMenu(maintenance);
    m_contextMenu->addSeparator();

    // The column count comes from the titles, so a new title also needs a weight and a cell in
    // insertDevice().
    m_model = new QDeviceListModel(this, titles.size(), mode, container);
    setModel(m_model);

    // Without both check pictures the table keeps its style and watches
    // neither the selection nor the sliders.
    if (!setuptable::installFlatStyle(this, m_skin, true))
        return;
    // Has to follow setModel(), which gives the view a new selection model.
    watchSelection();
    connect(this, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(slotDoubleClicked(QModelIndex)));
    connect(this, SIGNAL(clicked(QModelIndex)), this, SLOT(slotClicked(QModelIndex)));
    // Queued, so the rows change only after the header has finished handling the click that sent
    // the signal.
    connect(m_header, SIGNAL(signalSelectAllCheckBox(bool)), this, SLOT(slotSelectAllCheckBox(bool)),
            Qt::QueuedConnection);
}

QDeviceTblView::~QDeviceTblView() = default;

void QDeviceTblView::insertDiscoveredDevice(int row, DEVICE_INFO_T record)
{
    if (!m_model)
        return;
    // A negative row means append: with 5 rows listed, -1 inserts at 5.
    m_model->insertDevice(row < 0 ? m_model->rowCount() : row, record);
    updateColumnWidths();
}

bool QDeviceTblView::addDiscoveredDevice(DEVICE_INFO_T record)
{
    return m_model && m_model->updateDevice(record);
}

DEVICE_INFO_T QDeviceTblView::getDeviceInfo(const QModelIndex &index) const
{
    if (!m_model || !index.isValid())
        return defaultDeviceInfoT();
    // Any cell of the row will do as index, since only its row is used.
    const QVariant value = m_model->index(index.row(), kRecordColumn).data(kDeviceRecordRole);
    return value.canConvert<DEVICE_INFO_T>() ? value.value<DEVICE_INFO_T>() : defaultDeviceInfoT();
}

QModelIndexList QDeviceTblView::getCheckedRows() const
{
    if (!m_model)
        return {};
    // Checked rows take precedence; only when there are none does the selection count. Either way
    // the indexes lie in column 0.
    const QModelIndexList checked = m_model->checkedIndexes(kCheckColumn);
    return checked.isEmpty() ? selectionModel()->selectedRows(0) : checked;
}

int QDeviceTblView::deviceCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void QDeviceTblView::clearDevices()
{
    if (m_model)
        m_model->removeAllRows();
}

void QDeviceTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, QVector<int>(std::begin(kColumnWeights), std::end(kColumnWeights)),
                              m_fittedWidth);
}

void QDeviceTblView::slotSelectAllCheckBox(bool bCheck)
{
    if (!m_model)
        return;
    // Goes through setChecked() row by row, so its rule for disabled cells holds here too.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setChecked(row, kCheckColumn, bCheck);
}

QSize QDeviceTblView::minimumSizeHint() const
{
    // Names the scroll area's version directly, passing over whatever the table classes in between
    // would answer.
    return QAbstractScrollArea::minimumSizeHint();
}

void QDeviceTblView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
}

void QDeviceTblView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->pos().y());
    // Mouse tracking sends moves without a button held, so repainting is limited to a change of
    // row. Going from row 3 to row 4 repaints; moving on inside row 4 does nothing unless the left
    // button is down. Outside the rows, rowAt() gives -1, which counts as a change once.
    if (row != m_hoveredRow) {
        viewport()->update();
        m_hoveredRow = row;
        QTableView::mouseMoveEvent(event);
    } else if (event->buttons() & Qt::LeftButton) {
        QTableView::mouseMoveEvent(event);
    }
}

void QDeviceTblView::contextMenuEvent(QContextMenuEvent *event)
{
    // No menu opens over the empty area below the rows.
    if (!m_contextMenu || !indexAt(event->pos()).isValid())
        return;
    for (QAction *action : m_contextMenu->actions())
        if (!action->isSeparator())
            action->setText(tr(action->text().toUtf8().constData()));
    // The chosen action, also one of the sub-menu's.
    QAction *chosen = ORVALITEV2::seams::execMenu(m_contextMenu, event->globalPos());
    // Closing the menu without a choice gives null, and an action without an id is ignored.
    if (chosen && chosen->data().isValid())
        slotPopupMenu(chosen->data().toInt());
}

void QDeviceTblView::dragEnterEvent(QDragEnterEvent *event)
{
    QTableView::dragEnterEvent(event);
}

void QDeviceTblView::dragMoveEvent(QDragMoveEvent *event)
{
    QTableView::dragMoveEvent(event);
}

void QDeviceTblView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTableView::dragLeaveEvent(event);
}

// Drops are discarded here and not passed to the base class, so they cannot alter the rows.
void QDeviceTblView::dropEvent(QDropEvent *) {}

int QDeviceTblView::sizeHintForColumn(int column) const
{
    return QTableView::sizeHintForColumn(column);
}

// The cells carry the drag flag, but with this empty override the table does not start a drag.
void QDeviceTblView::startDrag(Qt::DropActions) {}

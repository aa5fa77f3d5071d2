/*
 * Builds, finds, updates and removes the rows of the result tables. Each kind of record has a
 * method that turns it into cells, stores the record, or for a log row its key, under kRecordRole
 * in column 0 and inserts the row. The findRecordRow overloads search that role from the top, and
 * the update, check and remove calls that take a record start from such a search. Adding does not
 * look for an existing row, so a record added twice has two rows and a search finds the upper one.
 */
#include "commontbllistmodel.h"

#include <config/hubinterfaces.h>
#include <widgets/vktabledelegates.h>

#include <QCoreApplication>
#include <QLocale>

#include <memory>

namespace {
constexpr int kCentre = Qt::AlignCenter;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Must stay the position of the ProgressCell in the list addExportRow builds. updateExportRow
// looks for it there with a cast, and would skip it without notice if the cell moved.
constexpr int kProgressColumn = 2;
constexpr quint64 kGiB = quint64(1) << 30;
constexpr quint64 kMiB = quint64(1) << 20;

// Never read at run time. actionText hands translate a variable, which the translation tools
// cannot collect, so the literals are marked here and must match those in actionText.
[[maybe_unused]] const char *const kActionTexts[] = {
    QT_TRANSLATE_NOOP("QCommonTblListModel", "Cancel"),
    QT_TRANSLATE_NOOP("QCommonTblListModel", "Open"),
    QT_TRANSLATE_NOOP("QCommonTblListModel", "Retry"),
};

// The caller owns the new item until insertRow passes it to the model.
QStandardItem *textItem(const QString &text, int alignment)
{
    auto *item = new QStandardItem(text);
    item->setData(alignment, Qt::TextAlignmentRole);
    return item;
}

// The PROGRESSION cell of an export row. It owns the row's progress item,
// so the item goes with the row and with the model.
class ProgressCell : public QStandardItem
{
public:
    explicit ProgressCell(GUI_SKIN::CSkinEntry *skin) : m_progress(new UI::QProgressItem(skin))
    {
        setData(kLeft, Qt::TextAlignmentRole);
    }

    void show(const EXPORT_TASK_INFO &task)
    {
        m_progress->setProgress(task.progress, task.state);
        // The variant holds a bare pointer to the item this cell owns, so a copy of it must not be
        // used once the row is gone. Later calls store the same pointer, which QStandardItem takes
        // as no change and does not signal; updateExportRow emits dataChanged itself.
        setData(QVariant::fromValue(m_progress.get()), Qt::DisplayRole);
    }

private:
    std::unique_ptr<UI::QProgressItem> m_progress;
};

// value() yields a default-made Record when the variant holds another type, so callers test the
// type first.
template <class Record>
Record recordOf(const QVariant &v)
{
    return v.value<Record>();
}
} // namespace

QCommonTblListModel::QCommonTblListModel(QObject *parent, int columnCount, int tableType,
                                         GUI_SKIN::CSkinEntry *skin)
    : QStandardItemModel(0, columnCount, parent), m_skin(skin), m_tableType(tableType)
{
    // The static makes the registration run once, when the first model is constructed, however
    // many models follow.
    static const bool registered = [] {
        qRegisterMetaType<ST_BOOKMARK_SEARCH_DATA>("ST_BOOKMARK_SEARCH_DATA");
        qRegisterMetaType<ST_EVENT_SEARCH_DATA>("ST_EVENT_SEARCH_DATA");
        qRegisterMetaType<ST_POS_EVENT_SEARCH_DATA>("ST_POS_EVENT_SEARCH_DATA");
        qRegisterMetaType<COMMON_INDEX_DATA>("COMMON_INDEX_DATA");
        qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
        EXPORT_TASK_INFO::registerMetaType();
        UI::QProgressItem::registerMetaType();
        return true;
    }();
    Q_UNUSED(registered);
}

QCommonTblListModel::~QCommonTblListModel() = default;

QString QCommonTblListModel::formatDateTime(const QDateTime &time) const
{
    // Rows store the finished text, so the formats have to be set before rows are added; changing
    // them later leaves existing rows as they are.
    return QLocale().toString(time, m_dateFormat + QLatin1Char(' ') + m_timeFormat);
}

QString QCommonTblListModel::sizeText(quint64 bytes)
{
    // The units are binary: 1610612736 bytes give "1.5GB", while one byte below 1 GiB rounds to
    // "1024.0MB". Small sizes round down to "0.0MB".
    if (bytes >= kGiB)
        return QStringLiteral("%1GB").arg(double(bytes) / double(kGiB), 0, 'f', 1);
    return QStringLiteral("%1MB").arg(double(bytes) / double(kMiB), 0, 'f', 1);
}

QString QCommonTblListModel::actionText(int state)
{
    const char *text = nullptr;
    switch (state) {
    case EXPORT_TASK_INFO::Waiting:
    case EXPORT_TASK_INFO::Exporting:
        text = "Cancel";
        break;
    case EXPORT_TASK_INFO::Completed:
        text = "Open";
        break;
    case EXPORT_TASK_INFO::Failed:
        text = "Retry";
        break;
    default:
        return QString();
    }
    return QCoreApplication::translate("QCommonTblListModel", text);
}

// Linear search that stops at the first hit. On a miss at keeps its old value, so callers must
// test the result. The index found is not persistent and goes stale once rows are inserted or
// removed.
template <class Match>
bool QCommonTblListModel::findRow(Match match, QModelIndex &at) const
{
    // The row count is read again after every row.
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        if (match(index.data(kRecordRole))) {
            at = index;
            return true;
        }
    }
    return false;
}

// The type test runs before the conversion. Without it a row of another kind would convert to a
// default record, whose id 0 could pass for a real match.
template <class Record, class Match>
bool QCommonTblListModel::findKindRow(Match match, QModelIndex &at) const
{
    return findRow(
        [&](const QVariant &v) { return v.userType() == qMetaTypeId<Record>() && match(recordOf<Record>(v)); },
        at);
}

// ---- log rows

void QCommonTblListModel::addLogRow(int row, const SEARCH_LOG_ROW &entry)
{
    QList<QStandardItem *> items;
    items << textItem(formatDateTime(entry.time), kCentre) << textItem(entry.name, kCentre)
          << textItem(entry.user, kCentre) << textItem(entry.log, kCentre)
          << textItem(entry.about, kCentre);
    // Only the key is kept, so the entry's other fields cannot be read back from the row except as
    // cell text.
    items.first()->setData(entry.key, kRecordRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const SEARCH_LOG_ROW &entry, QModelIndex &at) const
{
    // Requires a stored int because toInt() gives 0 for a missing or foreign value, which would
    // match an entry whose key is 0.
    return findRow(
        [&](const QVariant &v) { return v.type() == QVariant::Int && v.toInt() == entry.key; },
        at);
}

// ---- bookmark rows

void QCommonTblListModel::addBookmarkRow(int row, const ST_BOOKMARK_SEARCH_DATA &data)
{
    QString deviceName;
    // The name is looked up once, while the row is built, so setDevices has to be called before
    // bookmarks are added. With no device source or no such device the cell stays empty.
    if (const TySpDeviceInfo device = m_devices ? m_devices->getDeviceInfoByIndex(data.deviceIndex) : TySpDeviceInfo())
        deviceName = device->GetDeviceName(true);
    QList<QStandardItem *> items;
    items << textItem(formatDateTime(data.time), kCentre) << textItem(data.name, kCentre)
          << textItem(deviceName, kLeft);
    items.first()->setData(QVariant::fromValue(data), kRecordRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const ST_BOOKMARK_SEARCH_DATA &data,
                                          QModelIndex &at) const
{
    return findKindRow<ST_BOOKMARK_SEARCH_DATA>(
        [&](const ST_BOOKMARK_SEARCH_DATA &own) { return own.bookmarkId == data.bookmarkId; }, at);
}

// ---- event rows

void QCommonTblListModel::addEventRow(int row, const ST_EVENT_SEARCH_DATA &data)
{
    QList<QStandardItem *> items;
    items << textItem(formatDateTime(data.time), kCentre) << textItem(data.eventText, kCentre)
          << textItem(data.deviceText, kLeft);
    items.first()->setData(QVariant::fromValue(data), kRecordRole);
    items.first()->setData(0, kPressedRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const ST_EVENT_SEARCH_DATA &data, QModelIndex &at) const
{
    return findKindRow<ST_EVENT_SEARCH_DATA>(
        [&](const ST_EVENT_SEARCH_DATA &own) {
            // Event records are matched by channel, text and time together, so two events equal in
            // all three count as the same row; ordinal and device text are not compared.
            return own.channelIndex == data.channelIndex && own.eventText == data.eventText &&
                   own.time == data.time;
        },
        at);
}

// ---- POS rows

void QCommonTblListModel::addPosRow(int row, const ST_POS_EVENT_SEARCH_DATA &data)
{
    QList<QStandardItem *> items;
    items << textItem(formatDateTime(data.time), kCentre) << textItem(data.deviceText, kCentre)
          << textItem(data.billText, kLeft);
    items.first()->setData(QVariant::fromValue(data), kRecordRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const ST_POS_EVENT_SEARCH_DATA &data, QModelIndex &at) const
{
    return findKindRow<ST_POS_EVENT_SEARCH_DATA>(
        [&](const ST_POS_EVENT_SEARCH_DATA &own) {
            // The identity alone does not decide: bill text and time must agree as well.
            return own.identity == data.identity && own.billText == data.billText &&
                   own.time == data.time;
        },
        at);
}

// ---- export rows

void QCommonTblListModel::addExportRow(int row, const EXPORT_TASK_INFO &task)
{
    auto *progress = new ProgressCell(m_skin);
    progress->show(task);
    QList<QStandardItem *> items;
    // updateExportRow addresses these cells by position: size 1, progress 2, action 3.
    items << textItem(task.name, kLeft) << textItem(sizeText(task.size), kLeft) << progress
          << textItem(actionText(task.state), kCentre);
    items.first()->setData(QVariant::fromValue(task), kRecordRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const EXPORT_TASK_INFO &task, QModelIndex &at) const
{
    return findKindRow<EXPORT_TASK_INFO>([&](const EXPORT_TASK_INFO &own) { return own.taskId == task.taskId; },
                                         at);
}

bool QCommonTblListModel::updateExportRow(const EXPORT_TASK_INFO &task)
{
    QModelIndex at;
    if (!findRecordRow(task, at))
        return false;
    const int row = at.row();
    // Replaces the stored record too, since finishedExportRows reads the progress from there and
    // not from the progress cell. The name cell is not rewritten.
    item(row, 0)->setData(QVariant::fromValue(task), kRecordRole);
    if (QStandardItem *size = item(row, 1))
        size->setText(sizeText(task.size));
    if (auto *progress = dynamic_cast<ProgressCell *>(item(row, kProgressColumn)))
        progress->show(task);
    if (QStandardItem *action = item(row, 3))
        action->setText(actionText(task.state));
    // Covers the whole row, including the progress cell, whose unchanged pointer gave no signal of
    // its own.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

QModelIndexList QCommonTblListModel::finishedExportRows() const
{
    QModelIndexList out;
    // Runs from the bottom so that the rows can be removed in the order returned. Progress alone
    // decides: a task at 100 is listed whatever its state.
    for (int row = rowCount() - 1; row >= 0; --row) {
        const QModelIndex at = index(row, 0);
        const QVariant v = at.data(kRecordRole);
        if (v.userType() == qMetaTypeId<EXPORT_TASK_INFO>() &&
            recordOf<EXPORT_TASK_INFO>(v).progress >= 100)
            out << at;
    }
    return out;
}

// ---- index rows

void QCommonTblListModel::addIndexRow(int row, const COMMON_INDEX_DATA &data, bool checked)
{
    QList<QStandardItem *> items;
    for (int i = 0; i < data.texts.size(); ++i) {
        auto *item = new QStandardItem(data.texts.at(i));
        // The alignment list may be shorter than the texts: with three texts and one alignment,
        // columns 1 and 2 keep the default.
        if (i < data.alignments.size())
            item->setData(data.alignments.at(i), Qt::TextAlignmentRole);
        items << item;
    }
    // A record without texts still needs a cell to carry it, and first() must not be called on an
    // empty list.
    if (items.isEmpty())
        items << new QStandardItem;
    items.first()->setData(QVariant::fromValue(data), kRecordRole);
    // Read at insertion: setCheckable has to come before the rows. In a model that is not
    // checkable the checked argument has no effect.
    if (m_checkable)
        items.first()->setData(checked ? Qt::Checked : Qt::Unchecked, kCheckRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findRecordRow(const COMMON_INDEX_DATA &data, QModelIndex &at) const
{
    return findKindRow<COMMON_INDEX_DATA>(
        [&](const COMMON_INDEX_DATA &record) {
            const QStringList &own = record.texts;
            // The stored texts need only be the beginning of the searched ones: a row with "A",
            // "B" is found by "A", "B", "C", but not the other way round. A row without texts is
            // refused, as it would otherwise match everything. The key is not compared.
            if (own.isEmpty() || data.texts.size() < own.size())
                return false;
            for (int i = 0; i < own.size(); ++i) {
                if (own.at(i) != data.texts.at(i))
                    return false;
            }
            return true;
        },
        at);
}

// ---- device rows

void QCommonTblListModel::insertDeviceRow(int row, const TySpDeviceInfo &device, bool checked)
{
    auto *item = textItem(device ? device->GetDeviceName(true) : QString(), kLeft);
    item->setData(QVariant::fromValue(device), kRecordRole);
    // A null device is accepted here and counts as having no channels; its row has an empty name.
    item->setData(!device || device->GetChildCount() == 0, kNoChannelsRole);
    if (m_checkable)
        item->setData(checked ? Qt::Checked : Qt::Unchecked, kCheckRole);
    insertRow(row, QList<QStandardItem *>{item});
}

void QCommonTblListModel::addDeviceRow(int row, const TySpDeviceInfo &device)
{
    insertDeviceRow(row, device, false);
}

void QCommonTblListModel::addDeviceRow(int row, const TySpDeviceInfo &device, bool checked)
{
    insertDeviceRow(row, device, checked);
}

bool QCommonTblListModel::findRecordRow(const TySpDeviceInfo &device, QModelIndex &at) const
{
    // Rows holding a null device therefore cannot be found through a record; they can only be
    // reached by index.
    if (!device)
        return false;
    const QString uuid = device->GetUuid();
    return findKindRow<TySpDeviceInfo>(
        [&](const TySpDeviceInfo &own) {
            // Compares the UUID and not the pointer, so a new object for the same device finds the
            // row made from the old one.
            return own && own->GetUuid() == uuid;
        },
        at);
}

bool QCommonTblListModel::updateDeviceRow(const TySpDeviceInfo &device)
{
    QModelIndex at;
    // Also turns away a null device, which the search never finds, so device can be dereferenced
    // below.
    if (!findRecordRow(device, at))
        return false;
    QStandardItem *cell = item(at.row(), 0);
    cell->setText(device->GetDeviceName(true));
    emit dataChanged(index(at.row(), 0), index(at.row(), columnCount() - 1));
    cell->setData(QVariant::fromValue(device), kRecordRole);
    return true;
}

bool QCommonTblListModel::setDeviceRowChecked(const TySpDeviceInfo &device, bool checked)
{
    QModelIndex at;
    return findRecordRow(device, at) && setRowChecked(at, checked);
}

// ---- every kind

bool QCommonTblListModel::setRowChecked(const QModelIndex &index, bool checked)
{
    // kCheckRole is a role of its own and not Qt::CheckStateRole, so Qt's standard item painting
    // shows no check box for it.
    return setData(index, checked ? Qt::Checked : Qt::Unchecked, kCheckRole);
}

QModelIndexList QCommonTblListModel::checkedIndexes(int column) const
{
    QModelIndexList out;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, column);
        // Qt::Checked is 2 and reads as true; Unchecked is 0 and a missing value is invalid, and
        // both read as false. The add methods set the role in column 0 only.
        if (at.data(kCheckRole).toBool())
            out << at;
    }
    return out;
}

QModelIndexList QCommonTblListModel::rowIndexes() const
{
    QModelIndexList out;
    for (int row = rowCount() - 1; row >= 0; --row)
        out << index(row, 0);
    return out;
}

void QCommonTblListModel::removeRowAt(const QModelIndex &index)
{
    // Only the row number counts. An invalid index has row -1, which QStandardItemModel refuses,
    // so nothing is removed.
    removeRow(index.row());
}

void QCommonTblListModel::removeAllRows()
{
    // Unlike clear(), this keeps the columns and their header titles.
    if (rowCount() > 0)
        removeRows(0, rowCount());
}

void QCommonTblListModel::insertStyledRow(int row, const QList<QStandardItem *> &items)
{
    for (QStandardItem *item : items) {
        // Replaces the default flags, so these items can be neither edited nor dropped on. Rows
        // from the add methods do not pass through here and keep the defaults. The list must not
        // contain null items.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        item->setFont(m_font);
    }
    insertRow(row, items);
}

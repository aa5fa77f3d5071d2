#include "commontbllistmodel.h"

#include <QLocale>

namespace {
constexpr int kCentre = Qt::AlignCenter;

QStandardItem *textItem(const QString &text, int alignment)
{
    auto *item = new QStandardItem(text);
    item->setData(alignment, Qt::TextAlignmentRole);
    return item;
}
} // namespace

QCommonTblListModel::QCommonTblListModel(QObject *parent, int columnCount, int tableType,
                                         GUI_SKIN::CSkinEntry *skin)
    : QStandardItemModel(0, columnCount, parent), m_skin(skin), m_tableType(tableType)
{
    static const int registered = qRegisterMetaType<COMMON_INDEX_DATA>("COMMON_INDEX_DATA");
    Q_UNUSED(registered);
}

QString QCommonTblListModel::formatDateTime(const QDateTime &time) const
{
    return QLocale().toString(time, m_dateFormat + QLatin1Char(' ') + m_timeFormat);
}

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

void QCommonTblListModel::addLogRow(int row, const SEARCH_LOG_ROW &entry)
{
    QList<QStandardItem *> items;
    items << textItem(formatDateTime(entry.time), kCentre) << textItem(entry.name, kCentre)
          << textItem(entry.user, kCentre) << textItem(entry.log, kCentre)
          << textItem(entry.about, kCentre);
    items.first()->setData(entry.key, kRecordRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findLogRow(const SEARCH_LOG_ROW &entry, QModelIndex &at) const
{
    return findRow(
        [&](const QVariant &v) { return v.type() == QVariant::Int && v.toInt() == entry.key; },
        at);
}

bool QCommonTblListModel::hasLogRow(const SEARCH_LOG_ROW &entry) const
{
    QModelIndex at;
    return findLogRow(entry, at);
}

bool QCommonTblListModel::removeLogRow(const SEARCH_LOG_ROW &entry)
{
    QModelIndex at;
    return findLogRow(entry, at) && removeRow(at.row());
}

void QCommonTblListModel::addIndexRow(int row, const COMMON_INDEX_DATA &data, bool checked)
{
    QList<QStandardItem *> items;
    for (int i = 0; i < data.texts.size(); ++i) {
        auto *item = new QStandardItem(data.texts.at(i));
        if (i < data.alignments.size())
            item->setData(data.alignments.at(i), Qt::TextAlignmentRole);
        items << item;
    }
    if (items.isEmpty())
        items << new QStandardItem;
    items.first()->setData(QVariant::fromValue(data), kRecordRole);
    if (m_checkable)
        items.first()->setData(checked ? Qt::Checked : Qt::Unchecked, kCheckRole);
    insertRow(row, items);
}

bool QCommonTblListModel::findIndexRow(const COMMON_INDEX_DATA &data, QModelIndex &at) const
{
    return findRow(
        [&](const QVariant &v) {
            const QStringList own = v.value<COMMON_INDEX_DATA>().texts;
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

bool QCommonTblListModel::hasIndexRow(const COMMON_INDEX_DATA &data) const
{
    QModelIndex at;
    return findIndexRow(data, at);
}

bool QCommonTblListModel::removeIndexRow(const COMMON_INDEX_DATA &data)
{
    QModelIndex at;
    return findIndexRow(data, at) && removeRow(at.row());
}

bool QCommonTblListModel::setRowChecked(const QModelIndex &index, bool checked)
{
    return setData(index, checked ? Qt::Checked : Qt::Unchecked, kCheckRole);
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
    removeRow(index.row());
}

void QCommonTblListModel::removeAllRows()
{
    if (rowCount() > 0)
        removeRows(0, rowCount());
}

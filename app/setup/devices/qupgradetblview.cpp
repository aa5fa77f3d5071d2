/*
 * Shows firmware upgrades as rows of name, address and progress. The view turns away a guid it
 * already has and passes the record to the model, which keeps it in the address cell under
 * kRecordRole and puts a pointer to a progress item in the third cell. An update finds the row by
 * guid, changes that item in place and announces the row, whereupon the delegate fetches the
 * pointer and lets the item draw itself. The progress cell owns the item, so the pointer is good
 * only as long as the row exists.
 */
#include "qupgradetblview.h"

#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/setuptablescheme.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include <memory>

namespace {

// One weight for each column, in column order; they add up to 100.
const QVector<int> kWeights = {27, 28, 45};
const Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
constexpr int kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kNameColumn = 0;
constexpr int kAddressColumn = 1;
constexpr int kProgressColumn = 2;

// The progress cell of a row, which owns the row's progress item.
class QUpgradeProgressCell : public QStandardItem
{
public:
    // The display role holds a bare pointer for the delegate to find. Ownership stays with
    // m_progress, which frees the item when the model deletes the cell.
    explicit QUpgradeProgressCell(QUpgradeProgressItem *progress) : m_progress(progress)
    {
        setData(QVariant::fromValue(progress), Qt::DisplayRole);
    }
    QUpgradeProgressItem *progress() const { return m_progress.get(); }

private:
    std::unique_ptr<QUpgradeProgressItem> m_progress;
};

} // namespace

// --- progress item -----------------------------------------------------------

QUpgradeProgressItem::QUpgradeProgressItem(OvContainer *container) : m_container(container)
{
    // Without a container or skin the item still tracks progress but has no icons or colours of
    // its own. The font is optional, whereas one missing icon also leaves the colours unset.
    m_skin = container ? container->skin() : nullptr;
    if (!m_skin)
        return;
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_font = *font;
    const GUI_SKIN::PIXIMG *success = m_skin->get_pixmap_image(GUI_SKIN::kPixmapExportDone);
    const GUI_SKIN::PIXIMG *failure = m_skin->get_pixmap_image(GUI_SKIN::kPixmapExportFailed);
    if (!success || !failure)
        return;
    setIcons(success->pixmap, failure->pixmap);
    const QColor *completed = m_skin->get_skin_text_color(GUI_SKIN::kTextUpgradeDone);
    const QColor *failed = m_skin->get_skin_text_color(GUI_SKIN::kTextUpgradeFailed);
    setColors(completed ? *completed : QColor(), failed ? *failed : QColor(), QColor(6, 15, 22),
              QColor(24, 113, 188));
}

void QUpgradeProgressItem::setProgress(int percent, bool success)
{
    // Keeps the value within the range that paint() relies on: -5 becomes 0 and 130 becomes 100.
    // An outcome shows only at 100, so a failure has to be passed with 100 to be seen as one.
    m_progress = percent < 0 ? 0 : std::min(percent, 100);
    m_success = success;
}

bool QUpgradeProgressItem::setIcons(const QPixmap *success, const QPixmap *failure)
{
    if (!success || !failure)
        return false;
    // Takes copies, so the item doesn't depend on the caller's pixmaps afterwards.
    m_successPixmap = *success;
    m_failurePixmap = *failure;
    return true;
}

void QUpgradeProgressItem::setColors(const QColor &completed, const QColor &failed, const QColor &trough,
                                     const QColor &fill)
{
    m_completedColor = completed;
    m_failedColor = failed;
    m_troughColor = trough;
    m_fillColor = fill;
}

QRect QUpgradeProgressItem::troughRect(const QRect &cell)
{
    // A cell 300 wide and 34 high gives a trough 240 wide and 12 high, starting 30 from the left
    // and 11 from the top.
    return cell.adjusted(30, 11, -30, -11);
}

QRect QUpgradeProgressItem::fillRect(const QRect &trough, int progress)
{
    // The fill stays one pixel inside the trough on each side. In a trough 240 wide, 50 percent
    // gives 119 of 238 pixels. At 0 percent, or in a trough too narrow for its border, the width
    // falls below 0.1 and the null rectangle tells paint() to draw no fill.
    const double w = trough.width() - 2;
    const double g = std::min(progress / 100.0 * w, w);
    if (g < 0.1)
        return QRect();
    return QRect(trough.left() + 1, trough.top() + 1, int(g), trough.height() - 2);
}

void QUpgradeProgressItem::paint(QPainter *painter, const QStyleOptionViewItem &option) const
{
    // Saved and restored here so that font, pen and antialiasing don't carry over into what the
    // delegate draws next.
    painter->save();
    painter->setFont(m_font);
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (m_progress < 100) {
        const QRect trough = troughRect(r);
        painter->fillRect(trough, m_troughColor);
        const QRect fill = fillRect(trough, m_progress);
        if (!fill.isNull())
            painter->fillRect(fill, m_fillColor);
    } else {
        // The latest record decides: a failure reported after a success
        // shows as failed.
        QRect area = r.adjusted(30, 0, -30, 0);
        // The failure icon's height centres whichever icon is drawn: 16 pixels in a row of 34
        // leave 9 above it.
        const int c = (r.height() - m_failurePixmap.height()) / 2;
        QString text;
        if (m_success) {
            painter->setPen(m_completedColor);
            if (!m_successPixmap.isNull())
                painter->drawPixmap(area.left(), r.top() + c, m_successPixmap);
            // The class is no QObject, so both outcome texts are looked up in the "QObject"
            // translation context.
            text = QObject::tr("Completed");
        } else {
            painter->setPen(m_failedColor);
            if (!m_failurePixmap.isNull())
                painter->drawPixmap(area.left(), r.top() + c, m_failurePixmap);
            text = QObject::tr("Failed");
        }
        // The success icon's width is used for both outcomes, so "Completed" and "Failed" start at
        // the same place. Only the left edge moves; the right one keeps its margin.
        area.setLeft(area.left() + m_successPixmap.width() + 6);
        painter->drawText(area, kLeftMiddle, text);
    }
    painter->restore();
}

// --- model -------------------------------------------------------------------

QUpgradeListModel::QUpgradeListModel(QObject *parent, int columnCount, OvContainer *container)
    : QSetupListModel(parent, columnCount, container)
{
    m_font = QApplication::font();
}

QUpgradeListModel::~QUpgradeListModel() = default;

// Doesn't look for a duplicate guid and expects a real row number; the view sees to both before it
// calls.
void QUpgradeListModel::addUpgradeInfo(int row, UPGRADE_INFO_T info)
{
    auto *name = new QStandardItem(info.name);
    auto *address = new QStandardItem(info.address);
    // The whole record is attached to the address cell. Searches by guid and the view's
    // upgradeInfoAt() read it from there, so it must stay in this column.
    address->setData(QVariant::fromValue(info), kRecordRole);
    auto *progress = new QUpgradeProgressItem(m_container);
    progress->setProgress(info.progress, info.success != 0);
    auto *cell = new QUpgradeProgressCell(progress);
    QList<QStandardItem *> cells = {name, address, cell};
    for (QStandardItem *item : cells) {
        item->setData(kLeftMiddle, Qt::TextAlignmentRole);
        item->setFlags(kRowFlags);
        item->setFont(m_font);
    }
    insertCells(row, cells);
}

// Only the guid is compared, so a record with a new name or progress still finds its row. A null
// index is allowed when just the answer matters, as in containsUpgradeInfo().
bool QUpgradeListModel::findUpgradeInfo(const UPGRADE_INFO_T &info, QModelIndex *index) const
{
    return findFirstRow(
        kAddressColumn,
        [&](const QModelIndex &cell) { return cell.data(kRecordRole).value<UPGRADE_INFO_T>().guid == info.guid; },
        index);
}

bool QUpgradeListModel::containsUpgradeInfo(UPGRADE_INFO_T info) const
{
    return findUpgradeInfo(info, nullptr);
}

QUpgradeProgressItem *QUpgradeListModel::progressItem(int row) const
{
    // A row out of range gives an invalid index and so an empty value, which ends as null. The
    // pointer is borrowed and must not be deleted or kept past the row's removal.
    const QVariant value = index(row, kProgressColumn).data(Qt::DisplayRole);
    return value.canConvert<QUpgradeProgressItem *>() ? value.value<QUpgradeProgressItem *>() : nullptr;
}

// Refreshes what the row shows but not the record under kRecordRole, which stays as it was added.
// The guid in it therefore keeps matching later updates.
bool QUpgradeListModel::updateUpgradeInfo(UPGRADE_INFO_T info)
{
    QModelIndex found;
    if (!findUpgradeInfo(info, &found))
        return false;
    const int row = found.row();
    item(row, kNameColumn)->setText(info.name);
    item(row, kAddressColumn)->setText(info.address);
    QUpgradeProgressItem *progress = progressItem(row);
    if (progress)
        progress->setProgress(info.progress, info.success != 0);
    // The progress item was changed behind an unchanged pointer, which the model can't notice, so
    // the whole row is announced by hand to get it repainted.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    if (QStandardItem *cell = item(row, kProgressColumn))
        cell->setData(QVariant::fromValue(progress), Qt::DisplayRole);
    return true;
}

QModelIndexList QUpgradeListModel::checkedIndexes(int column) const
{
    return setuptable::checkedCells(this, column, kRecordRole);
}

// --- row painter ---------------------------------------------------------------

void QUpgradeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // A copy, because textRect() is given a pointer to it and the caller's option is const.
    QStyleOptionViewItem item(option);
    const QRect text = textRect(&item, index);
    QCmnSetupTableStyledItemDelegate::paint(painter, item, index);

    // There is no save() in this method: the restore() at its end counts on the one made in this
    // call, so the two must stay paired.
    beginCellText(painter, option.state & QStyle::State_Selected);
    if (index.column() == kProgressColumn) {
        const QVariant value = index.data(Qt::DisplayRole);
        // The exact type is checked before the pointer is taken, so a cell holding anything else,
        // or a null item, draws no progress.
        if (value.userType() == qMetaTypeId<QUpgradeProgressItem *>())
            if (QUpgradeProgressItem *progress = value.value<QUpgradeProgressItem *>())
                progress->paint(painter, item);
    } else {
        drawCellText(painter, item, text, index.data(Qt::DisplayRole).toString(), 30, index);
    }
    painter->restore();
}

// --- view --------------------------------------------------------------------

QUpgradeTblView::QUpgradeTblView(QWidget *parent, OvContainer *container)
    : QSetupTableBase(parent, container, kRowHeight)
{
    qRegisterMetaType<UPGRADE_INFO_T>("UPGRADE_INFO_T");
    qRegisterMetaType<QUpgradeProgressItem *>("QUpgradeProgressItem*");
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAlternatingRowColors(false);
    setMouseTracking(true);
    // Stopping here leaves the model and header null, which is why the methods below test m_model
    // first.
    if (!takeGridPen())
        return;

    const QStringList titles = {tr("NAME"), tr("ADDRESS"), tr("PROGRESSION")};
    m_header = new QCmnHeaderView(this, container, false);
    m_header->setColumnNames(titles);
    setHorizontalHeader(m_header);
    setItemDelegate(new QUpgradeItemDelegate(this, container));
    takeRowLook();
    m_model = new QUpgradeListModel(this, titles.size(), container);
    setModel(m_model);
    setuptable::installFlatStyle(this, m_skin, false);
    setuptable::repaintOnSliders(this);
}

QUpgradeTblView::~QUpgradeTblView() = default;

void QUpgradeTblView::addUpgradeInfo(int row, const UPGRADE_INFO_T &info)
{
    // A known guid is ignored without touching its row; new values for it have to go through
    // updateUpgradeInfo().
    if (!m_model || m_model->containsUpgradeInfo(info))
        return;
    // With three rows present, -1 becomes row 3, just after the last one.
    m_model->addUpgradeInfo(row < 0 ? m_model->rowCount() : row, info);
    updateColumnWidths();
}

bool QUpgradeTblView::updateUpgradeInfo(const UPGRADE_INFO_T &info)
{
    return m_model && m_model->updateUpgradeInfo(info);
}

UPGRADE_INFO_T QUpgradeTblView::upgradeInfoAt(const QModelIndex &index) const
{
    if (!m_model || !index.isValid())
        return UPGRADE_INFO_T();
    // Moves to the address column of the same row, so an index from whichever column was clicked
    // will do.
    const QVariant value = m_model->index(index.row(), kAddressColumn).data(QUpgradeListModel::kRecordRole);
    return value.canConvert<UPGRADE_INFO_T>() ? value.value<UPGRADE_INFO_T>() : UPGRADE_INFO_T();
}

int QUpgradeTblView::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void QUpgradeTblView::removeRow(const QModelIndex &index)
{
    // Removing the row deletes its cells, and with them the stored record and the progress item.
    if (m_model && index.isValid())
        m_model->removeRow(index.row());
}

void QUpgradeTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, kWeights, m_fittedWidth);
}

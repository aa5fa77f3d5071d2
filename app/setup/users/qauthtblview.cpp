/*
 * Shows a fixed list of rights as a table with a check box, a name and a description in each row.
 * The model keeps the check state in column 0 and the right's bit in column 1, and finds rows by
 * that bit, so sorting does not disturb the lookups. The delegate draws the box and toggles it on
 * a mouse release, writing straight to the model. The view sets up header, delegate and model in
 * its constructor, and its methods forward to the model or do nothing when there is none.
 * Select-all comes from the header and passes over disabled rows.
 */
#include "qauthtblview.h"

#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/setuptablescheme.h>

#include <config/rights.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include <iterator>

namespace {

// QT_TRANSLATE_NOOP only marks the texts for the translation tools and leaves them in the source
// language. translated() looks them up at run time, so the context name must be the same in both
// places.
const AUTHORITY_ENTRY kAuthorities[] = {
    {Rights::kLive, QT_TRANSLATE_NOOP("QAuthListModel", "Live"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Real-time video surveillance")},
    {Rights::kPtz, QT_TRANSLATE_NOOP("QAuthListModel", "PTZ"),
     QT_TRANSLATE_NOOP("QAuthListModel", "PTZ control function")},
    {Rights::kAudio, QT_TRANSLATE_NOOP("QAuthListModel", "Audio"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Audio In / Out Control")},
    {Rights::kEmergencyRecording, QT_TRANSLATE_NOOP("QAuthListModel", "Emergency Recording"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using Emergency Recording")},
    {Rights::kSnapshot, QT_TRANSLATE_NOOP("QAuthListModel", "Snap Shot"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using the snapshot feature")},
    {Rights::kPlayback, QT_TRANSLATE_NOOP("QAuthListModel", "Playback"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using the playback functions")},
    {Rights::kBackup, QT_TRANSLATE_NOOP("QAuthListModel", "Backup"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using video backup feature")},
    {Rights::kStatus, QT_TRANSLATE_NOOP("QAuthListModel", "Status"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using status view")},
    {Rights::kLog, QT_TRANSLATE_NOOP("QAuthListModel", "Log"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using log view")},
    {Rights::kLogBackup, QT_TRANSLATE_NOOP("QAuthListModel", "Log Backup"),
     QT_TRANSLATE_NOOP("QAuthListModel", "Using log backup")},
};

// Relative weights for the check, name and description columns. They add up to 97, so they are not
// percentages.
const QVector<int> kWeights = {7, 35, 55};
const Qt::ItemFlags kEnabledFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
// Without ItemIsEnabled the row stays in place, but editorEvent refuses to toggle it and
// select-all leaves it out.
const Qt::ItemFlags kDisabledFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
constexpr int kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;

QString translated(const char *text)
{
    return QCoreApplication::translate("QAuthListModel", text);
}

} // namespace

const AUTHORITY_ENTRY *authorityEntries(int *count)
{
    if (count)
        *count = int(std::size(kAuthorities));
    return kAuthorities;
}

// Compares the whole value, not single bits, so a combination such as 0x3 finds no entry.
const AUTHORITY_ENTRY *findAuthorityEntry(quint64 bit)
{
    for (const AUTHORITY_ENTRY &entry : kAuthorities)
        if (entry.bit == bit)
            return &entry;
    return nullptr;
}

// --- model ---------------------------------------------------------------

QAuthListModel::QAuthListModel(QObject *parent, int columnCount, OvContainer *container)
    : QSetupListModel(parent, columnCount, container)
{
    if (m_skin)
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontTableRow))
            m_font = *font;
}

QAuthListModel::~QAuthListModel() = default;

void QAuthListModel::addAuthority(int row, quint64 authority, bool checked)
{
    const AUTHORITY_ENTRY *entry = findAuthorityEntry(authority);
    if (!entry)
        return;
    auto *check = new QStandardItem;
    // The state is kept as 2 or 0 under a role of its own. As Qt's CheckStateRole stays unset, the
    // standard item painting adds no second box beside the one the delegate draws.
    check->setData(checked ? 2 : 0, kCheckRole);
    auto *name = new QStandardItem(translated(entry->name));
    // The bit on the name cell is the row's identity: findAuthority and authorityAt both read it
    // from column 1.
    name->setData(QVariant::fromValue<quint64>(entry->bit), kAuthorityRole);
    name->setData(kLeftMiddle, Qt::TextAlignmentRole);
    auto *description = new QStandardItem(translated(entry->description));
    description->setData(kLeftMiddle, Qt::TextAlignmentRole);
    QList<QStandardItem *> cells = {check, name, description};
    for (QStandardItem *cell : cells) {
        cell->setFlags(kEnabledFlags);
        cell->setFont(m_font);
    }
    insertCells(row, cells);
}

bool QAuthListModel::findAuthority(quint64 authority, QModelIndex *index) const
{
    return findFirstRow(
        1,
        [&](const QModelIndex &cell) {
            const QVariant value = cell.data(kAuthorityRole);
            // A cell without the role would convert to 0, so without the isValid test a search for
            // 0 would match it.
            return value.isValid() && value.toULongLong() == authority;
        },
        index);
}

// Changes the flags of all cells so that the row is enabled or disabled as a whole. Because the
// check is cleared in both directions, a caller that wants a row enabled and checked must enable
// it first and call setAuthorityChecked afterwards.
bool QAuthListModel::setAuthorityEnabled(quint64 authority, bool enabled)
{
    QModelIndex found;
    if (!findAuthority(authority, &found))
        return false;
    for (int column = 0; column < columnCount(); ++column)
        if (QStandardItem *cell = item(found.row(), column))
            cell->setFlags(enabled ? kEnabledFlags : kDisabledFlags);
    setChecked(found.row(), 0, false);
    return true;
}

// Writes through the model's setData, which tells the views to repaint. It does not look at the
// flags, so it also works on a disabled row; callers that must spare such rows test for it
// themselves.
void QAuthListModel::setChecked(int row, int column, bool checked)
{
    const QModelIndex cell = index(row, column);
    if (cell.isValid())
        setData(cell, checked ? 2 : 0, kCheckRole);
}

bool QAuthListModel::setAuthorityChecked(quint64 authority, bool checked)
{
    QModelIndex found;
    if (!findAuthority(authority, &found))
        return false;
    setChecked(found.row(), 0, checked);
    return true;
}

bool QAuthListModel::isChecked(int row) const
{
    // A row out of range gives an invalid index, whose data converts to 0, so the answer is false.
    return index(row, 0).data(kCheckRole).toInt() == 2;
}

bool QAuthListModel::hasAuthority(quint64 authority) const
{
    return findAuthority(authority, nullptr);
}

QModelIndexList QAuthListModel::checkedIndexes(int column) const
{
    return setuptable::checkedCells(this, column, kCheckRole);
}

// --- row painter -----------------------------------------------------------

QRect QAuthItemDelegate::checkBoxRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    // Called for its effect on item, whose rectangle is used next. paint prepares its box in the
    // same way, so the area that takes the click matches the box on screen; a change to one needs
    // the same change in the other.
    textRect(&item, index);
    QStyleOptionButton box;
    box.rect = item.rect;
    box.direction = item.direction;
    return optionStyle(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, nullptr);
}

void QAuthItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    QRect text = textRect(&item, index);
    // The base class paints the cell's ground first; the box or the text goes on top of it.
    QCmnSetupTableStyledItemDelegate::paint(painter, item, index);

    QStyle *style = optionStyle(option);
    beginCellText(painter, option.state & QStyle::State_Selected, index.flags() & Qt::ItemIsEnabled);
    if (index.column() == 0) {
        QStyleOptionButton box;
        box.rect = item.rect;
        box.direction = item.direction;
        box.state = QStyle::State_Enabled
                    | (index.data(QAuthListModel::kCheckRole).toInt() == 2 ? QStyle::State_On : QStyle::State_Off);
        if (option.state & QStyle::State_MouseOver)
            box.state |= QStyle::State_MouseOver;
        style->drawControl(QStyle::CE_CheckBox, &box, painter, nullptr);
    } else {
        drawCellText(painter, item, text, item.text, 10, index);
    }
    // Closes the painter state that beginCellText opened, so the code between the two must not
    // return early.
    painter->restore();
}

bool QAuthItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Acting on the release means that a press which starts a drag does not toggle the box by
    // itself. The type test also makes the cast to QMouseEvent below valid.
    if (event->type() != QEvent::MouseButtonRelease || index.column() != 0
        || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    if (checkBoxRect(option, index).contains(static_cast<QMouseEvent *>(event)->pos()))
        model->setData(index, index.data(QAuthListModel::kCheckRole).toInt() == 2 ? 0 : 2,
                       QAuthListModel::kCheckRole);
    // False after a toggle too, so the view goes on to handle the release in its usual way.
    return false;
}

// --- view ------------------------------------------------------------------

QAuthTblView::QAuthTblView(QWidget *parent, OvContainer *container) : QSetupTableBase(parent, container, kRowHeight)
{
    setSortingEnabled(true);
    // Rows can be dragged out; the table takes no drops.
    setAcceptDrops(true);
    // In Qt this call switches off both dragging and accepting drops, which undoes the
    // setAcceptDrops above. setDragEnabled has to follow it, or rows could no longer be dragged.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setAlternatingRowColors(false);
    setMouseTracking(true);
    // Returning here leaves m_model and m_header null, which is why the public methods test
    // m_model first.
    if (!takeGridPen())
        return;

    // The number of titles becomes the model's column count. It has to agree with the three cells
    // addAuthority builds and the three entries of kWeights.
    const QStringList titles = {QString(), tr("FUNCTION"), tr("DESCRIBED")};
    m_header = new QCmnHeaderView(this, container, true);
    m_header->setColumnNames(titles);
    setHorizontalHeader(m_header);
    setItemDelegate(new QAuthItemDelegate(this, container));
    takeRowLook();
    m_model = new QAuthListModel(this, titles.size(), container);
    setModel(m_model);

    if (!setuptable::installFlatStyle(this, m_skin, true))
        return;
    watchSelection();
    // Queued, so the rows change only after control is back in the event loop and the header has
    // finished with the click.
    connect(m_header, SIGNAL(signalSelectAllCheckBox(bool)), this, SLOT(slotSelectAllCheckBox(bool)),
            Qt::QueuedConnection);
}

QAuthTblView::~QAuthTblView() = default;

void QAuthTblView::addAuthority(int row, quint64 authority, bool checked)
{
    if (!m_model)
        return;
    m_model->addAuthority(row < 0 ? m_model->rowCount() : row, authority, checked);
    updateColumnWidths();
}

void QAuthTblView::setAuthorityEnabled(quint64 authority, bool enabled)
{
    if (m_model)
        m_model->setAuthorityEnabled(authority, enabled);
}

void QAuthTblView::setAuthorityChecked(quint64 authority, bool checked)
{
    if (m_model)
        m_model->setAuthorityChecked(authority, checked);
}

int QAuthTblView::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

// The answer is 0 without a model, for a row out of range and for a cell without a bit. No named
// right has the value 0, so callers can take it as "none".
quint64 QAuthTblView::authorityAt(int row) const
{
    if (!m_model)
        return 0;
    const QVariant value = m_model->index(row, 1).data(QAuthListModel::kAuthorityRole);
    bool ok = false;
    const quint64 bit = value.toULongLong(&ok);
    return ok ? bit : 0;
}

bool QAuthTblView::isChecked(int row) const
{
    return m_model && m_model->isChecked(row);
}

void QAuthTblView::removeRow(const QModelIndex &index)
{
    if (m_model && index.isValid())
        m_model->removeRow(index.row());
}

void QAuthTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, kWeights, m_fittedWidth);
}

void QAuthTblView::slotSelectAllCheckBox(bool bCheck)
{
    if (!m_model)
        return;
    // item() may be null for a cell that was never set, so it is tested before its flags are read.
    // Skipped rows keep the cleared check that disabling gave them.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row, 0) && m_model->item(row, 0)->isEnabled())
            m_model->setChecked(row, 0, bCheck);
}

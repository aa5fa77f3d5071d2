/*
 * Keeps a list of records in a model, shows it through a search filter and paints each row with
 * its own delegate. A record added through the view is first looked up by identity, then stored in
 * a single cell that carries its text, its payload and, in a checkable list, its check state.
 * Reading a record back maps the shown row through the filter to the model and unpacks the
 * payload. A click on a check box goes from the delegate to the model and then by signal to the
 * parent page. The constructor builds header, painter, model and filter in that order and may stop
 * early, so the methods that use these members test them for null.
 */
#include "qcmnsetuptblview.h"

#include "qcmnheaderview.h"
#include "setuptablescheme.h"

#include <devsearch/qdeviceinfo.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWheelEvent>

namespace {

const QVector<int> kWeights = {100};
// Neither editable nor user-checkable: no text editor opens on a row, and the check state lives in
// kCheckRole, where the delegate draws and toggles it itself.
const Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
constexpr int kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
// The box sits this far in from the cell's text rectangle.
constexpr int kBoxInset = 17;

// The static local runs the lambda once, when the first model is built; later models find the
// types already registered.
void registerPayloads()
{
    static const bool registered = [] {
        qRegisterMetaType<QDeviceInfo *>("QDeviceInfo*");
        qRegisterMetaType<TySpFavoriteInfo>("TySpFavoriteInfo");
        qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

// --- model -------------------------------------------------------------------

QCmnSetupListModel::QCmnSetupListModel(QObject *parent, int columnCount, OvContainer *container)
    : QSetupListModel(parent, columnCount, container)
{
    registerPayloads();
}

QCmnSetupListModel::~QCmnSetupListModel() = default;

QString QCmnSetupListModel::rowText(const TySpDeviceInfo &device)
{
    return device ? device->GetDeviceName(true) : QString();
}

QString QCmnSetupListModel::rowText(const TySpFavoriteInfo &favorite)
{
    return favorite ? favorite->favorite_key : QString();
}

QString QCmnSetupListModel::rowText(QDeviceInfo *discovered)
{
    return discovered ? discovered->getModelFullName() : QString();
}

// One role holds all three kinds of record, so the type is tested before unpacking. An invalid
// index, or a cell with another kind of record, gives an empty pointer instead of a wrong one.
TySpDeviceInfo QCmnSetupListModel::deviceOf(const QModelIndex &index)
{
    const QVariant value = index.data(kRecordRole);
    return value.canConvert<TySpDeviceInfo>() ? value.value<TySpDeviceInfo>() : TySpDeviceInfo();
}

TySpFavoriteInfo QCmnSetupListModel::favoriteOf(const QModelIndex &index)
{
    const QVariant value = index.data(kRecordRole);
    return value.canConvert<TySpFavoriteInfo>() ? value.value<TySpFavoriteInfo>() : TySpFavoriteInfo();
}

QDeviceInfo *QCmnSetupListModel::discoveredOf(const QModelIndex &index)
{
    const QVariant value = index.data(kRecordRole);
    return value.canConvert<QDeviceInfo *>() ? value.value<QDeviceInfo *>() : nullptr;
}

// The match is by identifier and not by pointer, so a fresh object for the same device finds the
// old row. The index may be null, as containsRow passes it, when only the yes or no matters.
bool QCmnSetupListModel::findRow(const TySpDeviceInfo &device, QModelIndex *index) const
{
    if (!device)
        return false;
    const QString uuid = device->GetUuid();
    return findFirstRow(
        0,
        [&](const QModelIndex &cell) {
            const TySpDeviceInfo held = deviceOf(cell);
            return held && held->GetUuid() == uuid;
        },
        index);
}

bool QCmnSetupListModel::findRow(const TySpFavoriteInfo &favorite, QModelIndex *index) const
{
    if (!favorite)
        return false;
    return findFirstRow(
        0,
        [&](const QModelIndex &cell) {
            const TySpFavoriteInfo held = favoriteOf(cell);
            return held && held->favorite_key == favorite->favorite_key;
        },
        index);
}

// Identity here is the model's full name alone: two discovered units of the same model count as
// one record, and addRecord on the view skips the second.
bool QCmnSetupListModel::findRow(QDeviceInfo *discovered, QModelIndex *index) const
{
    if (!discovered)
        return false;
    const QString name = discovered->getModelFullName();
    return findFirstRow(
        0,
        [&](const QModelIndex &cell) {
            const QDeviceInfo *held = discoveredOf(cell);
            return held && held->getModelFullName() == name;
        },
        index);
}

// Text, payload and check state all sit in the one cell, so removing the row removes them
// together. The font is copied in at this point; a later setRowFont reaches only rows inserted
// after it.
void QCmnSetupListModel::insertRecordRow(int row, const QString &text, const QVariant &record)
{
    auto *item = new QStandardItem(text);
    // Set only in a checkable list, so setCheckable has to come before the first row. Where the
    // role is unset it reads as 0, which counts as unchecked.
    if (m_checkable)
        item->setData(0, kCheckRole);
    item->setData(record, kRecordRole);
    item->setData(kLeftMiddle, Qt::TextAlignmentRole);
    item->setFlags(kRowFlags);
    item->setFont(m_font);
    QList<QStandardItem *> cells = {item};
    insertCells(row, cells);
}

void QCmnSetupListModel::addRow(int row, const TySpDeviceInfo &device)
{
    insertRecordRow(row, rowText(device), QVariant::fromValue(device));
}

void QCmnSetupListModel::addRow(int row, const TySpFavoriteInfo &favorite)
{
    insertRecordRow(row, rowText(favorite), QVariant::fromValue(favorite));
}

void QCmnSetupListModel::addRow(int row, QDeviceInfo *discovered)
{
    insertRecordRow(row, rowText(discovered), QVariant::fromValue(discovered));
}

// Replaces text and payload in the existing cell, so the row's place, check state, font and flags
// survive. The index must come from this model, since itemFromIndex returns null for any other.
bool QCmnSetupListModel::rewriteRow(const QModelIndex &found, const QString &text, const QVariant &record)
{
    QStandardItem *cell = itemFromIndex(found);
    if (!cell)
        return false;
    cell->setText(text);
    // Covers the whole row, from column 0 to the last one, and not just the cell that changed.
    emit dataChanged(index(found.row(), 0), index(found.row(), columnCount() - 1));
    cell->setData(record, kRecordRole);
    return true;
}

// The lookup uses the identifier, so a renamed device still finds its row and gets the new name
// and the new payload. With no matching row nothing is added and the result is false.
bool QCmnSetupListModel::updateRow(const TySpDeviceInfo &device)
{
    QModelIndex found;
    return findRow(device, &found) && rewriteRow(found, rowText(device), QVariant::fromValue(device));
}

bool QCmnSetupListModel::updateRow(const TySpFavoriteInfo &favorite)
{
    QModelIndex found;
    return findRow(favorite, &found) && rewriteRow(found, rowText(favorite), QVariant::fromValue(favorite));
}

// Rows match by full name, which is also the shown text, so what really changes here is the stored
// pointer.
bool QCmnSetupListModel::updateRow(QDeviceInfo *discovered)
{
    QModelIndex found;
    return findRow(discovered, &found)
           && rewriteRow(found, rowText(discovered), QVariant::fromValue(discovered));
}

// Walks the model's own rows, so those hidden by the filter change too. The first refused write
// ends the loop, and rows before it keep their new state; an empty list gives true.
bool QCmnSetupListModel::setAllChecked(bool checked)
{
    for (int row = 0; row < rowCount(); ++row)
        if (!setData(index(row, 0), checked ? 2 : 0, kCheckRole))
            return false;
    return true;
}

// Expects an index of this model; one from the filter has to be mapped to its source first.
bool QCmnSetupListModel::setChecked(const QModelIndex &index, bool checked)
{
    return setData(index, checked ? 2 : 0, kCheckRole);
}

// The row is counted in the model and not as shown: if the filter hides row 0, the first visible
// row is row 1 here.
bool QCmnSetupListModel::isRowChecked(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    return index(row, 0).data(kCheckRole).toBool();
}

QModelIndexList QCmnSetupListModel::checkedIndexes(int column) const
{
    return setuptable::checkedCells(this, column, kCheckRole);
}

// Removes the rows alone; the model's clear() would drop the columns and their titles as well.
void QCmnSetupListModel::clearRows()
{
    if (rowCount() > 0)
        removeRows(0, rowCount());
}

void QCmnSetupListModel::removeRowAt(int row)
{
    removeRow(row);
}

// --- filter ------------------------------------------------------------------


// --- row painter ---------------------------------------------------------------

QCmnSetupTblItemDelegate::QCmnSetupTblItemDelegate(QCmnSetupTblView *view, OvContainer *container)
    : QCmnSetupTableStyledItemDelegate(view, true, container), m_table(view)
{
}

QCmnSetupTblItemDelegate::~QCmnSetupTblItemDelegate() = default;

// There is no check box widget in the cell, so the style is asked where the indicator would lie in
// one that starts 17 pixels in: for a cell whose left edge is at 0, the style gets a rectangle
// starting at 17.
QRect QCmnSetupTblItemDelegate::checkBoxRect(const QStyleOptionViewItem &option) const
{
    QStyleOptionViewItem item(option);
    item.rect.setLeft(item.rect.left() + kBoxInset);
    item.text = QStringLiteral("Dummy");
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_CheckBoxIndicator, &item, widget);
}

// The base class paints first and the contents go on top; the other way round its row fill would
// cover them. Only column 0 gets contents, as the text and the payload are there.
void QCmnSetupTblItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // Filled in on a copy, because the untouched option still goes to the base class, which
    // prepares its own.
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    if (m_table && m_table->horizontalHeader()->visualIndex(index.column()) == 0)
        text.setLeft(text.left() + 1);

    // The painter is shared by all cells the view draws, so the font and pen set here are undone
    // by the restore at the end.
    painter->save();
    painter->setFont(m_font);
    QCmnSetupTableStyledItemDelegate::paint(painter, option, index);
    const bool selected = option.state & QStyle::State_Selected;
    // Set after the base class has painted, so that whatever pen it used does not colour the text.
    painter->setPen(cellTextColor(selected));
    if (index.column() == 0) {
        // Cut at the right end whatever elide mode the view has, with 4 pixels kept free: a
        // 200-pixel rectangle elides at 196.
        const QString shown = QFontMetrics(m_font).elidedText(item.text, Qt::ElideRight, text.width() - 4);
        if (m_checkable) {
            QStyleOptionButton box;
            box.rect = text.adjusted(kBoxInset, 0, 0, 0);
            box.direction = item.direction;
            box.palette = item.palette;
            // A check box label takes its colour from the palette's WindowText and not from the
            // painter's pen, so the text colour has to be put there.
            box.palette.setBrush(QPalette::All, QPalette::WindowText, m_textColors[0]);
            box.state = QStyle::State_Enabled
                        | (index.data(QCmnSetupListModel::kCheckRole).toInt() == 2 ? QStyle::State_On
                                                                                   : QStyle::State_Off);
            // A selected row shows its box in the style's hover look.
            if (selected)
                box.state |= QStyle::State_MouseOver;
            box.text = shown;
            box.fontMetrics = QFontMetrics(m_font);
            style->drawControl(QStyle::CE_CheckBox, &box, painter, nullptr);
        } else {
            // The 10-pixel indent is taken from the side where reading starts, so in a
            // right-to-left layout it comes off the right edge.
            if (item.direction == Qt::RightToLeft)
                text.setRight(text.right() - 10);
            else
                text.setLeft(text.left() + 10);
            style->drawItemText(painter, text, index.data(Qt::TextAlignmentRole).toInt(), item.palette, true, shown,
                                QPalette::NoRole);
        }
    }
    painter->restore();
}

// The type test comes first because the cast to QMouseEvent further down is only valid for a mouse
// event. Returning false even after a toggle lets the view go on with its normal handling of the
// click.
bool QCmnSetupTblItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    if (!m_checkable || !checkBoxRect(option).contains(static_cast<QMouseEvent *>(event)->pos()))
        return false;
    // A stored 2 becomes 0, and anything else, an unset role included, becomes 2. The model passed
    // in is the one the view shows, the filter, which forwards the write to the source.
    const bool checked = index.data(QCmnSetupListModel::kCheckRole).toInt() != 2;
    model->setData(index, checked ? 2 : 0, QCmnSetupListModel::kCheckRole);
    emit signalCheckClicked(index.row(), checked);
    return false;
}

// --- view --------------------------------------------------------------------

QCmnSetupTblView::QCmnSetupTblView(QWidget *parent, OvContainer *container, bool checkable)
    : QSetupTableBase(parent, container, kRowHeight)
{
    setSortingEnabled(false);
    setAlternatingRowColors(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setMouseTracking(true);
    const QColor separator = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    // Stopping here leaves header, painter, model and filter null; the view then reports 0 rows
    // and ignores added records.
    if (!takeGridPen(&separator))
        return;

    const QStringList titles = {QStringLiteral("NAME")};
    m_header = new QCmnHeaderView(this, container, false);
    m_header->setColumnNames(titles);
    setHorizontalHeader(m_header);

    m_painter = new QCmnSetupTblItemDelegate(this, container);
    m_painter->setCheckable(checkable);
    setItemDelegate(m_painter);
    // The connection is made by name at run time, so the slot is looked up first; a page without
    // it would otherwise cause a failed connect and a warning. The signature must be in normalised
    // form, without a space after the comma.
    if (parent && parent->metaObject()->indexOfSlot("slotCheckClicked(int,bool)") >= 0)
        connect(m_painter, SIGNAL(signalCheckClicked(int, bool)), parent, SLOT(slotCheckClicked(int, bool)));

    takeRowLook();
    // Hidden but still in use: it keeps the column's geometry, and the painters ask it for the
    // visual index.
    m_header->hide();

    m_model = new QCmnSetupListModel(this, titles.size(), container);
    m_model->setCheckable(checkable);
    m_filter = new QCmnSetupListProxyModel(this);
    // Rows are added and changed in m_model, while the view sees only the filter. Indexes from the
    // view therefore belong to the filter and need sourceIndex before they reach the model.
    m_filter->setSourceModel(m_model);
    setModel(m_filter);

    // Stopping here leaves a filled-in table, but without the event filter, so Ctrl+A no longer
    // emits selectionAll.
    if (!setuptable::installFlatStyle(this, m_skin, checkable))
        return;
    setuptable::repaintOnSliders(this);
    // The table filters its own events, which lets eventFilter see a key press before the normal
    // key handling does.
    installEventFilter(this);
}

QCmnSetupTblView::~QCmnSetupTblView() = default;

// Counts the model's rows, including those the filter hides, so it can exceed the number of rows
// on screen.
int QCmnSetupTblView::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void QCmnSetupTblView::clearRows()
{
    if (m_model)
        m_model->clearRows();
}

void QCmnSetupTblView::removeRowAt(int row)
{
    if (m_model)
        m_model->removeRowAt(row);
}

bool QCmnSetupTblView::isRowChecked(int row) const
{
    return m_model && m_model->isRowChecked(row);
}

void QCmnSetupTblView::setAllChecked(bool checked)
{
    if (m_model)
        m_model->setAllChecked(checked);
}

void QCmnSetupTblView::setBackgroundColor(const QColor &colour)
{
    m_backgroundColor = colour;
}

bool QCmnSetupTblView::setRowColors(const QColor &normal, const QColor &flagged, const QColor &selected,
                                    const QColor &fourth)
{
    if (!m_painter)
        return false;
    m_painter->setRowColors(normal, flagged, selected, fourth);
    return true;
}

void QCmnSetupTblView::updateColumnWidths()
{
    setuptable::spreadColumns(this, kWeights, m_fittedWidth);
}

// Accepts an index of the filter or of the model and gives the model's cell in column 0, where the
// payload is kept. If the filter shows only model row 5, shown row 0 becomes row 5. An index of
// some other model gives an invalid one, which the readers turn into an empty record.
QModelIndex QCmnSetupTblView::sourceIndex(const QModelIndex &index) const
{
    if (!m_model || !index.isValid())
        return QModelIndex();
    const QModelIndex source = index.model() == m_filter ? m_filter->mapToSource(index) : index;
    return source.model() == m_model ? m_model->index(source.row(), 0) : QModelIndex();
}

// A row out of range makes the filter return an invalid index, and that ends as an empty record,
// so callers test the result and not the row.
TySpDeviceInfo QCmnSetupTblView::deviceAt(int row) const
{
    return m_filter ? deviceAtIndex(m_filter->index(row, 0)) : TySpDeviceInfo();
}

TySpFavoriteInfo QCmnSetupTblView::favoriteAt(int row) const
{
    return m_filter ? favoriteAtIndex(m_filter->index(row, 0)) : TySpFavoriteInfo();
}

QDeviceInfo *QCmnSetupTblView::discoveredDeviceAt(int row) const
{
    return m_filter ? discoveredDeviceAtIndex(m_filter->index(row, 0)) : nullptr;
}

TySpDeviceInfo QCmnSetupTblView::deviceAtIndex(const QModelIndex &index) const
{
    return QCmnSetupListModel::deviceOf(sourceIndex(index));
}

TySpFavoriteInfo QCmnSetupTblView::favoriteAtIndex(const QModelIndex &index) const
{
    return QCmnSetupListModel::favoriteOf(sourceIndex(index));
}

QDeviceInfo *QCmnSetupTblView::discoveredDeviceAtIndex(const QModelIndex &index) const
{
    return QCmnSetupListModel::discoveredOf(sourceIndex(index));
}

// The text is taken as a regular expression without regard to case: "cam" matches "CAM", and a dot
// stands for any character. An empty search matches everything and so brings all rows back.
void QCmnSetupTblView::slotKeyboardSearch(QString search)
{
    if (m_filter)
        m_filter->setFilterRegExp(QRegExp(search, Qt::CaseInsensitive, QRegExp::RegExp));
}

// Only reports Ctrl+A; the event is still handed on to the base class. The modifier is tested as a
// bit, so Ctrl+Shift+A counts too.
bool QCmnSetupTblView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
            emit selectionAll();
    }
    return QTableView::eventFilter(watched, event);
}

// Goes straight to the scroll area's hint, past the nearer base classes, so the minimum does not
// depend on the rows.
QSize QCmnSetupTblView::minimumSizeHint() const
{
    return QAbstractScrollArea::minimumSizeHint();
}

bool QCmnSetupTblView::hasRows() const
{
    return rowCount() > 0;
}
